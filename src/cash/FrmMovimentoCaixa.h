#pragma once
#include "cash/ControleCaixa.h"
#include "core/Currency.h"
#include "core/GravacaoMarcada.h"

#include <QDialog>
#include <QString>
#include <functional>

class QFormLayout;
class QLineEdit;
class QPushButton;
class TComboBoxEx2;
class TConexao;
class TEditNumericEx;

// The shared look of the register's movement windows: captioned fields, "OK" and "Cancelar";
// Enter runs OK and Escape cancels wherever the focus is.
class TfrmMovimentoCaixa : public QDialog {
    Q_OBJECT
public:
    TfrmMovimentoCaixa(TConexao &conexao, TControleCaixa &controle, QWidget *parent);
    QPushButton *BtnOk() const { return btnOk; }
    QPushButton *BtnCancelar() const { return btnCancelar; }

public slots:
    void BtnOkClick();

protected:
    // One try of OK; errors are caught by BtnOkClick.
    virtual void Confirmar() = 0;
    virtual QString NomeClasse() const = 0;
    void Terminar();   // after the fields were added: keys and layout
    void Erro(const QString &texto, QWidget *foco = nullptr, int icone = 16);
    // Posts (lancar: false when it refused, having said why, and nothing it wrote stays) and
    // commits with the write's mark (core/GravacaoMarcada.h); repeated from the posting when the
    // server aborts it for a conflict with another station. Once stored (committed, or its mark
    // found after a lost answer), the voucher the posting named prints from the committed rows (a
    // printer's failure is shown; the movement stays stored) and the window closes with
    // `resultado`. An outcome still unknown is told, and the next OK asks the server before
    // anything else (ConferirPendente). True when stored; a refused commit raises.
    bool LancarConfirmando(const std::function<bool(TComprovanteCaixa &)> &lancar, int resultado);
    // The unknown movement settled: true when this OK ends there (told unknown again, or found
    // stored: its voucher printed and the window closed).
    bool ConferirPendente();
    // "a sangria foi gravada": what the unknown outcome's sentence names.
    virtual QString Movimento() const = 0;
    // Runs an event handler; an error is logged and shown, and the window stays open.
    void Protegido(const QString &handler, const std::function<void()> &f);
    QString Config(const QString &chave, const QString &padrao = QString());
    void CarregarOperadores(TComboBoxEx2 *cb);
    void CarregarTiposPg(TComboBoxEx2 *cb, const QString &primeiro = QString());
    bool eventFilter(QObject *o, QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

    TConexao &fConexao;
    TControleCaixa &fControle;
    TGravacaoMarcada fGravacao;     // this window's movement: its mark survives to the next OK
    TComprovanteCaixa fPendente;    // the voucher of the movement whose outcome is unknown
    int fResultadoPendente = 0;     // and the window's result once it is found stored
    QFormLayout *form;
    QPushButton *btnOk, *btnCancelar;

private:
    QString textoIncerto() const;
    void imprimir(const TComprovanteCaixa &comprovante);
};

// Cash to the central register; in closing mode everything that is left.
class TfrmSangria : public TfrmMovimentoCaixa {
    Q_OBJECT
public:
    TfrmSangria(TConexao &conexao, TControleCaixa &controle, QWidget *parent = nullptr);
    TComboBoxEx2 *cbOperador;
    TComboBoxEx2 *cbTipoSangria;
    TEditNumericEx *edtValor;
    Currency vLimiteSangria;
    bool fFechamentoCaixa = false;
    Currency ValorTotal;
    // At closing: the count's rows, in the balance and posted with the withdrawal.
    TLinhasBatimento fBatimento;
    // The result when everything was withdrawn.
    static constexpr int mrTudo = 14;

public slots:
    void TipoSangriaChange();

protected:
    void showEvent(QShowEvent *e) override;
    void Confirmar() override;
    QString NomeClasse() const override { return QStringLiteral("TfrmSangria"); }
    QString Movimento() const override { return QStringLiteral("a sangria foi gravada"); }
};

// Cash from the central register.
class TfrmSuprimento : public TfrmMovimentoCaixa {
    Q_OBJECT
public:
    TfrmSuprimento(TConexao &conexao, TControleCaixa &controle, QWidget *parent = nullptr);
    TComboBoxEx2 *cbOperador;
    TComboBoxEx2 *cbTipoSuprimento;
    QLineEdit *edtValor;

protected:
    void showEvent(QShowEvent *e) override;
    void Confirmar() override;
    QString NomeClasse() const override { return QStringLiteral("TfrmSuprimento"); }
    QString Movimento() const override { return QStringLiteral("o suprimento foi gravado"); }
};

// An expense paid out of the register.
class TfrmLancaDespesa : public TfrmMovimentoCaixa {
    Q_OBJECT
public:
    TfrmLancaDespesa(TConexao &conexao, TControleCaixa &controle, QWidget *parent = nullptr);
    QLineEdit *edtDescricao;
    QLineEdit *edtValor;
    TComboBoxEx2 *cbContaCaixa;
    TComboBoxEx2 *cbTipoDespesa;
    Currency vLimiteDespesa;

protected:
    void showEvent(QShowEvent *e) override;
    void Confirmar() override;
    QString NomeClasse() const override { return QStringLiteral("TfrmLancaDespesa"); }
    QString Movimento() const override { return QStringLiteral("a despesa foi gravada"); }
};
