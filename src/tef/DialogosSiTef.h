#pragma once
#include "tef/CliSiTef.h"

#include <QDialog>
#include <QTimer>

class ATEF;
class TFxTEFD;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSplitter;

// Results of the SiTef dialogs, as their callers compare them.
enum TResultadoModal { mrNone = 0, mrOk = 1, mrCancel = 2, mrRetry = 4 };

// A menu of the SiTef library: the title in the header, the options in the list; Enter confirms,
// Esc cancels, "&Voltar" returns mrRetry. The first option starts selected.
class TfrmSelecaoTEF : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSelecaoTEF(QWidget *parent = nullptr);
    void reject() override { done(mrCancel); }

    QLabel *Panel1;
    QListWidget *ListBox1;
    QPlainTextEdit *Memo1;   // hidden unless filled
    QPushButton *BitBtn1, *BitBtn2, *BitBtn3;

protected:
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *alvo, QEvent *e) override;

private:
    QWidget *m_splitter;
};

// A value the library asks for: type 500 is typed masked; amounts and CMC-7 accept digits and ","
// only; a maximum length drops further keys and a minimum length keeps the prompt open with a
// message. Enter confirms, Esc cancels, "&Voltar" returns mrRetry.
class TfrmObtemCampoTEF : public QDialog {
    Q_OBJECT
public:
    explicit TfrmObtemCampoTEF(QWidget *parent = nullptr);
    void reject() override { done(mrCancel); }
    void done(int r) override;

    int TipoCampo = 0;
    TFxTEFDCliSiTefOperacaoCampo Operacao = TFxTEFDCliSiTefOperacaoCampo::tcString;
    int TamanhoMinimo = 0, TamanhoMaximo = 0;   // 0: no limit

    QLabel *Panel1;
    QLineEdit *Edit1;
    QPushButton *BitBtn1, *BitBtn2, *BitBtn3;

protected:
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *alvo, QEvent *e) override;
};

// Runs the component's administrative function once it is on screen, lending its panel and label
// to the card client for the library's operator messages; mrOk when the function succeeded,
// mrCancel when it failed or raised (not shown here).
class TfrmSITEFMsg : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSITEFMsg(QWidget *parent = nullptr);
    void reject() override {}   // only the function ends the window

    TFxTEFD *FxTEFD = nullptr;   // not owned
    ATEF *Cliente = nullptr;     // gets the panel and label while the window lives

    QFrame *pMensagem;
    QLabel *lMensagemOperador;
    QTimer Timer1;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void Timer1Timer();
};
