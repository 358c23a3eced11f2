#pragma once
#include "core/Currency.h"
#include "tef/TEF.h"

#include <QDialog>
#include <QTimer>

class QKeyEvent;
class QPushButton;
class QVBoxLayout;

// What the two card dialogs ("Tipo de Operação") share: the frame without border icons, the
// "OK"/"Cancelar" bar, Enter = OK and Esc = Cancelar seen before the controls, and the 5 ms
// timer that runs once after showing (tests run it by hand, through Timer1Timer).
class TfrmOperacaoCartao : public QDialog {
    Q_OBJECT
public:
    virtual void BtnOkClick() = 0;
    virtual void BtnCancelarClick() = 0;
    virtual void Timer1Timer() = 0;
    static void setManualTimer(bool manual);
    void reject() override { BtnCancelarClick(); }

protected:
    TfrmOperacaoCartao(const QString &nome, QWidget *parent);
    // Adds the button bar under the contents and sees the keys of every child made so far.
    void montarBotoes(QVBoxLayout *raiz);
    // Starts the timer unless tests run it.
    void iniciarTimer();
    // A key of the dialog's own (Enter, Esc) on the given control; true when handled.
    virtual bool tecla(QObject *alvo, QKeyEvent *k);
    bool eventFilter(QObject *o, QEvent *e) override;

    QTimer m_timer;
    QPushButton *btnOk = nullptr, *btnCancelar = nullptr;
};

// "Tipo de Operação - Cartão Crédito R$ 50,00": the card dialogs' caption.
QString TituloOperacaoCartao(TTipoTransacao tipo, Currency valor);
