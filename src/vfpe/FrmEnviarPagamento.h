#pragma once
// "Enviar Pagamento": sends one card payment of an issued receipt to the fiscal payment validator
// (once, 50 ms after the window shows), shows the answer and lets the operator complete the card
// data. Accepted means FormaPgto holds the validator's payment id and the card data; the caller
// owns FormaPgto. Nothing escapes its handlers: failures are shown and the window stays open.
#include <QDialog>
#include <QTimer>

class ISat;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TConexao;
class TFormaPgtoDto;

enum class TTipoEnvio { tePOSIntegrado, tePOSManual, teManualContigencia };

class TfrmEnviarPagamento : public QDialog {
    Q_OBJECT
public:
    TfrmEnviarPagamento(TConexao &conexao, ISat &sat, QWidget *parent = nullptr);
    ~TfrmEnviarPagamento() override;

    TFormaPgtoDto *FormaPgto = nullptr;
    TTipoEnvio TipoEnvio = TTipoEnvio::teManualContigencia;

    // The send step the timer runs once.
    void TimerEnviaPagamentoTimer();
    // The field checks in their order; fills the defaults of empty boxes.
    bool ValidarCampos();
    void BtnOkClick();
    void BtnCancelarClick();

    QTimer TimerEnviaPagamento;
    QLineEdit *EditIdPagamento, *edtRetorno, *edtCodigoAutorizacao, *edtCodigoPagamento, *edtInstituicaoFinanceira,
        *edtBin, *edtDonoCartao, *medtDataExpiracao, *edtUltimosQuatroDigitos, *edtValorPagamento;
    QSpinBox *seParcelas;
    QComboBox *cbTipo;
    QPushButton *BtnOk, *BtnCancelar;

protected:
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void preencher();
    void enviar();
    void erro(const QString &texto);

    TConexao &m_con;
    ISat &m_sat;
    int fIdMaquineta = 0;
};
