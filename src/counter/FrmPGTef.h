#pragma once
#include "counter/FrmOperacaoCartao.h"

#include <QDate>

class QLabel;
class QListWidget;
class QStackedWidget;
class TEditEx;

// "Tipo de Operação" for one card payment on the integrated card client (InstanciaTEF): the
// operator picks the kind of operation and, when it is to be chosen, the instalments; OK runs
// the transaction. Result Accepted when the client made it (ValorDesconto then holds the
// acquirer's discount), Rejected when cancelled, refused or failed.
class TfrmPGTef : public TfrmOperacaoCartao {
    Q_OBJECT
public:
    explicit TfrmPGTef(QWidget *parent = nullptr);
    ~TfrmPGTef() override;

    Currency ValorOperacao;
    TTipoTransacao TipoCD = TTipoTransacao::ttCredito;
    int QtdeParcelas = 1;   // 1 single payment, 2 or more fixed by the payment type, 0 to be chosen
    QString NomeFormaPG;
    QDate Data;             // a valid date allows a post-dated debit
    Currency ValorParcelas;   // out
    Currency ValorDesconto;   // out

    void BtnOkClick() override;
    void BtnCancelarClick() override;
    // Presses OK by itself when the list holds a single item.
    void Timer1Timer() override;

    QListWidget *ListaOperacoes() const { return lstOperacao; }
    TEditEx *EdtParcelas() const { return edtParcelas; }
    bool PaginaParcelas() const;

protected:
    void showEvent(QShowEvent *e) override;
    bool tecla(QObject *alvo, QKeyEvent *k) override;

private:
    void preparar();
    void habilitarBotoes(bool on);
    TTipoOperacao tipoOperacao(int parcelas) const;

    bool PrimeiraVez = true;
    bool fPreparado = false;
    QStackedWidget *pgPaginas = nullptr;
    QListWidget *lstOperacao = nullptr;
    TEditEx *edtParcelas = nullptr;
    QWidget *pnlMensagem = nullptr;
    QLabel *lblMensagem = nullptr;
};
