/*
 * Shows a notice or a question with a countdown on its buttons. The caller sets text, kind and
 * interval, then run() opens the window modally; the first show sizes it and starts the clock, and
 * Tick() counts the seconds. At zero the two automatic kinds close themselves, while the other two
 * unlock their buttons and wait. One global pointer marks the open window, from construction to
 * destruction.
 */
#include "ui/FrmMensagemTime.h"

#include "ui/FonteMensagem.h"
#include "ui/WindowPlacement.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>

namespace {
// Set by the constructor and cleared by the destructor, so a window counts as open even before it
// is shown.
TfrmMensagemTime *g_current = nullptr;
// When true the timer is not started and the countdown moves only by calls to Tick().
bool g_manualTicks = false;
// The codes given to done(). They leave out 0, QDialog's own rejection, so that run() can tell it
// from a pressed button.
enum { ResultOk = 1, ResultCancel = 2 };

bool canPress(QPushButton *b) { return b->isVisible() && b->isEnabled(); }
}

TfrmMensagemTime *TfrmMensagemTime::current() { return g_current; }
void TfrmMensagemTime::setManualTicks(bool manual) { g_manualTicks = manual; }

TfrmMensagemTime::TfrmMensagemTime(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_label(new QLabel(this)), m_imgAviso(new QLabel(this)), m_imgPergunta(new QLabel(this)),
      m_barMensagem(new QWidget(this)), m_barPergunta(new QWidget(this)),
      m_sair(new QPushButton(QStringLiteral("Sair"), m_barMensagem)),
      m_cancel(new QPushButton(QStringLiteral("Cancelar"), m_barPergunta)),
      m_ok(new QPushButton(QStringLiteral("Ok"), m_barPergunta)), m_timer(new QTimer(this))
{
    g_current = this;
    setObjectName(QStringLiteral("TfrmMensagemTime"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(13);
    setFont(f);
    setMinimumSize(200, 140);
    m_label->setObjectName(QStringLiteral("lMensagem"));
    m_imgAviso->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(64, 64));
    m_imgPergunta->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(64, 64));
    for (QLabel *img : {m_imgAviso, m_imgPergunta}) {
        img->setGeometry(0, 0, 64, 64);
        img->hide();
    }
    m_sair->setToolTip(QStringLiteral("Sair"));
    m_cancel->setToolTip(QStringLiteral("Cancelar e Sair"));
    m_ok->setToolTip(QStringLiteral("Salvar e Sair"));
    // With auto-default on, Enter would press the focused button instead of reaching
    // keyPressEvent(), which picks the button by the kind of message.
    for (QPushButton *b : {m_sair, m_cancel, m_ok}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    auto *lm = new QHBoxLayout(m_barMensagem);
    lm->addStretch();
    lm->addWidget(m_sair);
    auto *lp = new QHBoxLayout(m_barPergunta);
    lp->addStretch();
    lp->addWidget(m_cancel);
    lp->addWidget(m_ok);
    m_barMensagem->hide();
    m_barPergunta->hide();

    connect(m_ok, &QPushButton::clicked, this, [this] { done(ResultOk); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(ResultCancel); });
    connect(m_sair, &QPushButton::clicked, this, [this] {
        m_timer->stop();
        done(ResultCancel);
    });
    // One tick a second, so the interval is a number of seconds.
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &TfrmMensagemTime::Tick);
}

TfrmMensagemTime::~TfrmMensagemTime()
{
    if (g_current == this) g_current = nullptr;
}

QString TfrmMensagemTime::Mensagem() const { return m_label->text(); }
void TfrmMensagemTime::SetMensagem(const QString &text)
{
    m_label->setText(QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')));
}
// Call it before the window is shown, since the size is measured with this font only once.
void TfrmMensagemTime::SetMessageFont(const TFonteMensagem &font)
{
    m_label->setFont(font.fonte);
    if (!font.cor.isValid()) return;
    QPalette p = m_label->palette();
    p.setColor(QPalette::WindowText, font.cor);
    m_label->setPalette(p);
}

// Tells whether the countdown is on, which with manual ticks is true although the timer stands
// still.
bool TfrmMensagemTime::TimerActive() const { return m_running; }

bool TfrmMensagemTime::isQuestion() const
{
    return m_tipo == TTipoMensagem::tmPergunta || m_tipo == TTipoMensagem::tmPerguntaAutomatico;
}

void TfrmMensagemTime::setCaptions(int remaining)
{
    m_sair->setText(QStringLiteral("Sair (%1s)").arg(remaining));
    m_ok->setText(QStringLiteral("Ok (%1s)").arg(remaining));
}

void TfrmMensagemTime::layoutContents()
{
    const int barH = 40;
    // Both bars share the bottom strip, as only one is visible: in a window 140 high they start at
    // 100.
    m_barMensagem->setGeometry(0, height() - barH, width(), barH);
    m_barPergunta->setGeometry(0, height() - barH, width(), barH);
}

void TfrmMensagemTime::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    layoutContents();
}

void TfrmMensagemTime::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // A later show must neither restart the countdown nor move the window.
    if (m_shown) return;
    m_shown = true;
    // One line while it fits the screen; a longer text wraps at the screen's width, so the
    // whole of it is read.
    const int margem = 74;
    const QScreen *tela = screen();
    // A screen with 1920 usable pixels leaves 1920 - 74 - 40 = 1806 for the text; below 200 it
    // does not go.
    const int maxima = tela ? std::max(200, tela->availableGeometry().width() - margem - 40) : 1000;
    const QString texto = m_label->text();
    // The huge rectangle prevents wrapping, so this is the width of the longest line, with the
    // text's own breaks kept.
    const int umaLinha = m_label->fontMetrics().boundingRect(QRect(0, 0, 100000, 100000), 0, texto).width() + 2;
    m_label->setWordWrap(true);
    m_label->move(70, 5);
    const int largura = std::min(umaLinha, maxima);
    // heightForWidth() needs word wrap switched on before; the font's height is the least the
    // label gets.
    m_label->resize(largura, std::max(m_label->heightForWidth(largura), m_label->fontMetrics().height()));
    // The 50 extra pixels hold the 5 above the label, the 40 of the bar and a gap of 5. A label of
    // 300 x 16 gives a window of 374 x 140.
    resize(std::max(200, m_label->width() + margem), std::max(140, m_label->height() + 50));
    WindowPlacement::centreOnMainWindow(this);
    m_ticks = 0;
    // An interval of 0 means no countdown: nothing is locked and the window stays until a button
    // is pressed.
    if (m_intervalo != 0) {
        m_running = true;
        if (!g_manualTicks) m_timer->start();
        // The plain kinds lock their closing button so that the message is read; the automatic
        // ones leave it free to close early.
        if (m_tipo == TTipoMensagem::tmAviso) m_sair->setEnabled(false);
        if (m_tipo == TTipoMensagem::tmPergunta) m_ok->setEnabled(false);
        setCaptions(m_intervalo);
        m_cancel->setEnabled(!m_bloquear);
    }
    const bool question = isQuestion();
    // The bars are shown before the focus is chosen, because canPress() refuses a button that is
    // not visible.
    m_imgAviso->setVisible(!question);
    m_barMensagem->setVisible(!question);
    m_imgPergunta->setVisible(question);
    m_barPergunta->setVisible(question);
    layoutContents();
    QPushButton *focus = nullptr;
    switch (m_tipo) {
    case TTipoMensagem::tmPergunta: focus = m_cancel; break;
    case TTipoMensagem::tmPerguntaAutomatico: focus = m_ok; break;
    case TTipoMensagem::tmAvisoAutomatico: focus = m_sair; break;
    // A plain notice gives no focus here: with a countdown its only button is still locked.
    case TTipoMensagem::tmAviso: break;
    }
    if (focus && canPress(focus)) focus->setFocus();
}

void TfrmMensagemTime::Tick()
{
    if (!m_running) return;
    ++m_ticks;
    // With an interval of 5, ticks 1 to 4 show 4 to 1 and the fifth ends the countdown.
    if (m_ticks < m_intervalo) {
        setCaptions(m_intervalo - m_ticks);
        return;
    }
    m_timer->stop();
    m_running = false;
    if (m_tipo == TTipoMensagem::tmPerguntaAutomatico) {
        done(ResultOk);
    } else if (m_tipo == TTipoMensagem::tmAvisoAutomatico) {
        done(ResultCancel);
    } else {
        // This also frees "Cancelar" when it was blocked, so a question can then be refused.
        for (QPushButton *b : {m_sair, m_cancel, m_ok}) b->setEnabled(true);
        m_sair->setText(QStringLiteral("Sair"));
        m_ok->setText(QStringLiteral("Ok"));
        QPushButton *focus = m_barPergunta->isVisible() ? m_ok : m_sair;
        if (canPress(focus)) focus->setFocus();
    }
}

void TfrmMensagemTime::keyPressEvent(QKeyEvent *e)
{
    // click() does nothing on a disabled button, so Enter and Esc cannot get past a locked one.
    // Taking Esc here also keeps QDialog from rejecting the window.
    const bool question = isQuestion();
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        (question ? m_ok : m_sair)->click();
        return;
    case Qt::Key_Escape:
        (question ? m_cancel : m_sair)->click();
        return;
    default:
        break;
    }
    // Alt+F4 and the dialog's own keys close nothing here.
    e->ignore();
}

void TfrmMensagemTime::closeEvent(QCloseEvent *e)
{
    // Only the buttons close this window (Alt+F4 does nothing).
    e->ignore();
}

int TfrmMensagemTime::run()
{
    const int r = exec();
    // "Ok" and "Cancelar" close the window without stopping the timer, so it is stopped here.
    m_timer->stop();
    m_running = false;
    // "Sair" and an automatic notice's timeout both give IdNo; an end without either code gives
    // IdCancel.
    return r == ResultOk ? IUserInteraction::IdYes : r == ResultCancel ? IUserInteraction::IdNo : IUserInteraction::IdCancel;
}
