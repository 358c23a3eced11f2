#pragma once
#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QTimer;
class QVariantAnimation;
class TConexao;

// The status line that start-up steps write to (the splash's, or none).
void SetLabelStatus(QLabel *label);
// Sets the text, pauses (through the clock, so tests do not wait) and lets pending events run.
void AtualizarStatusSplash(const QString &texto);
// The pause after each status text (100 ms; 0 in tests and benchmarks).
void SetPausaStatusSplash(int ms);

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
    // Obtains the cash-register singleton with the connection (the cash control is above core).
    std::function<void(TConexao &)> obterControleCaixa;
    void ChkBanco();
};
