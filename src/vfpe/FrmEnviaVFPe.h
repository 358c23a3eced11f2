#pragma once
// "Enviar Pagamento Fiscal": lists the receipts (CF-e, NFC-e) of a period whose card payments the
// fiscal payment validator has not been told of, and reports one chosen payment (OK) or one of
// every listed receipt ("Transmitir Todos"). A reported payment's receivable rows take the
// validator's payment id and leave the list; each action commits on its own. The opener sets the
// property "Connector" (a TConexao *) before showing it; the validator is the program's SAT
// interface (InstanciaSat). Nothing escapes the handlers.
#include <QDialog>
#include <QString>

class QDateTimeEdit;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TConexao;
class TFormaPgtoVFPe;

class TfrmEnviaVFPe : public QDialog {
    Q_OBJECT
public:
    explicit TfrmEnviaVFPe(QWidget *parent = nullptr);
    ~TfrmEnviaVFPe() override;

    TConexao *Conector() const;

    void AtualizarLista();
    void btnSolicitanteClick();
    // The period becomes today (from midnight); the list follows.
    void btnHojeClick();
    // Back to every customer ("TODOS").
    void btnTodosClientesClick();
    void BtnOkClick();
    void btnEmitirTodosClick();

    QDateTimeEdit *dpInicio, *dpFim;
    QLineEdit *edtCliente;
    QPushButton *btnHoje, *btnSolicitante, *btnTodosClientes, *btnEmitirTodos, *BtnOk, *BtnCancelar;
    QTableWidget *DBGrid1;

protected:
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    struct TRecibo {
        qint64 idMovimentacao = 0;
        QString numero, chave;
    };
    bool verificarConfiguracao();
    bool SelecionarPagamento(const TRecibo &recibo, TFormaPgtoVFPe &linha);
    void GravarContas(const TFormaPgtoVFPe &linha);
    bool reciboSelecionado(TRecibo &r) const;
    void respostaFiscalRecusada(const TRecibo &r, const QString &resposta);
    void commit();

    int m_idCliente = 0;   // 0: every customer
    bool m_mostrado = false;
};
