#pragma once
#include "core/Mensagens.h"
#include "ui/FonteMensagem.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTimer;
class QWidget;

// The timed notice or question. At most one exists at a time (current()); the countdown
// ticks once a second, or, when manual ticks are on (tests), only through Tick().
class TfrmMensagemTime : public QDialog {
    Q_OBJECT
public:
    explicit TfrmMensagemTime(QWidget *parent = nullptr);
    ~TfrmMensagemTime() override;

    static TfrmMensagemTime *current();
    static void setManualTicks(bool manual);

    TTipoMensagem Tipo() const { return m_tipo; }
    void SetTipo(TTipoMensagem t) { m_tipo = t; }
    QString Mensagem() const;
    void SetMensagem(const QString &text);
    int Intervalo() const { return m_intervalo; }
    void SetIntervalo(int seconds) { m_intervalo = seconds; }
    bool BloquearTudo() const { return m_bloquear; }
    void SetBloquearTudo(bool on) { m_bloquear = on; }
    void SetMessageFont(const TFonteMensagem &font);
    QLabel *LabelMensagem() const { return m_label; }

    QPushButton *BtnOk() const { return m_ok; }
    QPushButton *BtnCancel() const { return m_cancel; }
    QPushButton *BtnSair() const { return m_sair; }
    QLabel *ImgAviso() const { return m_imgAviso; }
    QLabel *ImgPergunta() const { return m_imgPergunta; }
    bool TimerActive() const;

    // One tick of the countdown.
    void Tick();
    // Runs the window modally; 6 Ok, 7 Cancelar/Sair, 2 otherwise.
    int run();

protected:
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    bool isQuestion() const;
    void setCaptions(int remaining);
    void layoutContents();
    TTipoMensagem m_tipo = TTipoMensagem::tmAviso;
    int m_intervalo = 0;
    bool m_bloquear = false;
    int m_ticks = 0;
    bool m_shown = false;
    bool m_running = false;
    QLabel *m_label;
    QLabel *m_imgAviso;
    QLabel *m_imgPergunta;
    QWidget *m_barMensagem;
    QWidget *m_barPergunta;
    QPushButton *m_sair;
    QPushButton *m_cancel;
    QPushButton *m_ok;
    QTimer *m_timer;
};
