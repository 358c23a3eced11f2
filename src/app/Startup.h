#pragma once
#include <QDialog>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QApplication;
class QComboBox;
class QLabel;
class QPushButton;
class QTimer;
class QVariantAnimation;
class TConexao;
class TfrmPrincipal;

// The status line that start-up steps write to (the splash's, or none).
void SetLabelStatus(QLabel *label);
// Sets the text, pauses (through the clock, so tests do not wait) and lets pending events run.
void AtualizarStatusSplash(const QString &texto);
// The pause after each status text (100 ms; 0 in tests and benchmarks).
void SetPausaStatusSplash(int ms);
// The settings the database check and the main window's construction read: start-up reads them
// ahead in one statement (TConfigLida) as soon as the connection is open.
QList<QPair<QString, QString>> ConfiguracoesDaPartida();

// The splash: borderless 500 x 520, an animation played once and the status line.
class TfrmAbertura : public QWidget {
    Q_OBJECT
public:
    explicit TfrmAbertura(QWidget *parent = nullptr);
    QLabel *Label1;
    // How long the animation plays (0 ends it at once).
    static void SetDuracaoAnimacao(int ms);

Q_SIGNALS:
    void animacaoTerminada();

protected:
    void showEvent(QShowEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    QVariantAnimation *fAnimacao;
    qreal fFase = 0;
};

// The choice of the company's configuration file.
class TfrmSelecaoEmpresa : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSelecaoEmpresa(QWidget *parent = nullptr);
    QComboBox *cbEmpresas;
    QPushButton *btnGerar, *btnSair;
    QTimer *TimerFechaForm;
    // The automatic close after one second (tests set 0).
    static void SetIntervaloFechamento(int ms);

public Q_SLOTS:
    void btnGerarClick();

protected:
    void showEvent(QShowEvent *e) override;

private:
    QString fSecao;
    QString fIni;
};

// The start-up check of the database: the company choice, the configuration file, server and
// database versions, the update lock, the shared services. Sets bBancoVerificado.
class TStartupCheck {
public:
    // Obtains the cash-register singleton with the connection (TStartup::Iniciar sets it; a check
    // run by tests leaves the register alone).
    std::function<void(TConexao &)> obterControleCaixa;
    // Called once the data module's connection is open, before its first setting is read.
    std::function<void(TConexao &)> aoConectar;
    void ChkBanco();
};

// The program's main block: splash, company choice, database check, main window, message loop.
class TStartup {
public:
    // Everything before the message loop, once the program's dialogs are installed
    // (ui::installDefaults): the services registered, the schemas installed, the splash played,
    // the database checked and the main window created and shown. None when the check failed or
    // the window could not be made (the reason already shown to the operator).
    static std::unique_ptr<TfrmPrincipal> Iniciar(QApplication &app);
    // The run's singletons released once the main window is gone.
    static void Encerrar();
    // Iniciar, then the message loop until the main window closes.
    static int run(QApplication &app);
};
