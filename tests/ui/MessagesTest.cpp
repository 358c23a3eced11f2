/*
 * Drives the real message, password, timed and status windows and checks their captions, sizes,
 * focus and return codes. A modal window blocks its caller, so a test first gives whileModal an
 * action and then opens the window; the action runs while it is up, reads it and can end it by a
 * click, a key or ticks. RealDialogs installs those windows and replaces the countdown's timer
 * with calls to Tick(), while TScriptedUser supplies prepared answers. The ids are those of
 * Windows: 1 for OK, 2 for Cancel, 6 for Yes and 7 for No.
 */
#include "UiTestHelpers.h"

#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "core/ErrorReport.h"
#include "core/Mensagens.h"
#include "support/ScriptedUser.h"
#include "ui/DialogInteraction.h"
#include "ui/EditEx.h"
#include "ui/FonteMensagem.h"
#include "ui/FrmMensagemTime.h"
#include "ui/FrmStatus.h"
#include "ui/InputSenha.h"
#include "ui/UiSetup.h"

#include <QAction>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <gtest/gtest.h>

namespace {

// The real dialogs installed for one test, with the countdown driven by hand.
struct RealDialogs {
    TDialogInteraction dialogs;
    RealDialogs()
    {
        UserInteraction::install(&dialogs);
        TfrmMensagemTime::setManualTicks(true);
    }
    // Both settings are global. Undoing them here covers a test that a failed ASSERT ends early,
    // so that no later test meets a pointer to the destroyed dialogs object.
    ~RealDialogs()
    {
        UserInteraction::install(nullptr);
        TfrmMensagemTime::setManualTicks(false);
    }
};

// Opens a timed message, runs act on it while it is shown and returns the id it closed with. act
// is expected to bring the window to its end, since the call does not return before that.
int timed(TTipoMensagem kind, int seconds, bool blockAll, const std::function<void(TfrmMensagemTime *)> &act)
{
    // Has to be set up before the call below, which blocks until the window closes.
    whileModal([act](QWidget *) {
        TfrmMensagemTime *f = TfrmMensagemTime::current();
        ASSERT_NE(f, nullptr);
        act(f);
    });
    return MensagemTime(QStringLiteral("Mensagem de teste"), QStringLiteral("Teste"), seconds, nullptr, kind, blockAll);
}

} // namespace

TEST(MsgBox, DefaultButtonCaptionsAndIds)
{
    RealDialogs real;
    struct Case { int flags; bool defaultFirst; QString caption; QString expectDefault; QString expectTitle; QString click; int id; };
    // The flags add an icon and a set of buttons: 36 is 32 for the question icon plus 4 for Yes
    // and No, and 32 + 1 is a question with OK and Cancel. With an empty caption the title comes
    // from the icon: 16 gives "Erro", 64 "Informação" and 32 "Confirme". A false defaultFirst
    // moves the default to the second button.
    const Case cases[] = {
        {36, true, "Confirme", "Sim", "Confirme", "Sim", 6},
        {36, false, "Confirme", "Não", "Confirme", "Não", 7},
        {16, true, "", "OK", "Erro", "OK", 1},
        {64, true, "", "OK", "Informação", "OK", 1},
        {32 + 1, true, "", "OK", "Confirme", "Cancelar", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flags);
        // The box is gone once MsgBox returns, so its texts are copied out while it is open and
        // compared afterwards.
        QString seenDefault, seenTitle, seenText;
        whileModal([&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            ASSERT_NE(box, nullptr);
            seenDefault = box->defaultButton()->text();
            seenTitle = box->windowTitle();
            seenText = box->text();
            // The buttons are found by caption, so the click also proves that the translated text
            // belongs to the expected id.
            for (QAbstractButton *b : box->buttons())
                if (b->text() == c.click) b->click();
        });
        EXPECT_EQ(MsgBox("linha 1\rlinha 2", c.caption, c.flags, c.defaultFirst), c.id);
        EXPECT_EQ(seenDefault, c.expectDefault);
        EXPECT_EQ(seenTitle, c.expectTitle);
        // Callers separate lines with a carriage return, which the box has to show as a line feed.
        EXPECT_EQ(seenText, "linha 1\nlinha 2");
    }
}

// A box is as wide as its title as the window manager shows it (the program's name appended) plus
// the title bar's icon and buttons, however short its text: "Venda Ba… PDV 5.0" is never cut.
TEST(MsgBox, BoxesAreAsWideAsTheirTitleWithTheProgramsNameAndButtons)
{
    RealDialogs real;
    // The display name belongs to the whole application, so the old one is kept and put back at
    // the end for the other tests.
    const QString antes = QGuiApplication::applicationDisplayName();
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Mavo PDV 5.0"));
    QFont fonte = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    fonte.setBold(true);
    // The least width accepted is the title with the program's name in the bold title font plus 3
    // * 24 = 72 pixels.
    const auto minimo = [&fonte](const QString &titulo) {
        return QFontMetrics(fonte).horizontalAdvance(titulo + QStringLiteral(" \u2014 Mavo PDV 5.0")) + 3 * 24;
    };
    struct Caso {
        const char *nome;
        QString titulo;
        std::function<void()> abrir;
    };
    // The boxes come from three different calls, MsgBox, InputBoxSenha and inputQuery, so the
    // width rule is checked on each of these paths and not on one dialog class.
    const Caso casos[] = {
        {"question", QStringLiteral("Venda Balcão"),
         [] { MsgBox(QStringLiteral("Deseja fazer o suprimento?"), QStringLiteral("Venda Balcão"), 36, true); }},
        {"notice", QStringLiteral("Fechamento de Caixa"), [] { MsgBox(QStringLiteral("Ok."), QStringLiteral("Fechamento de Caixa"), 64, true); }},
        {"password", QStringLiteral("Liberação de Desconto"),
         [] { InputBoxSenha(QStringLiteral("Liberação de Desconto"), QStringLiteral("Senha:"), QString()); }},
        {"input", QStringLiteral("Cancelamento da NFC-e"), [] {
             QString v;
             UserInteraction::instance().inputQuery(QStringLiteral("Cancelamento da NFC-e"), QStringLiteral("Motivo:"), v);
         }},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // Starts below a possible width, so the comparison fails if no window was measured.
        int largura = -1;
        whileModal([&largura](QWidget *modal) {
            ASSERT_NE(modal, nullptr);
            largura = modal->width();
        });
        c.abrir();
        EXPECT_GE(largura, minimo(c.titulo));
    }
    QGuiApplication::setApplicationDisplayName(antes);
}

TEST(MsgBox, ScriptSeesTheSecondButtonFlag)
{
    TScriptedUser user;
    user.expectMessage("Deseja Imprimir o comprovante?", IUserInteraction::IdNo);
    EXPECT_EQ(MsgBox("Deseja Imprimir o comprovante?", "Confirme", 36, false), 7);
    ASSERT_EQ(user.seen().size(), 1);
    // Asking for the second button as default adds 256 to the flags, so the script sees 36 + 256 =
    // 292 where the caller passed 36.
    EXPECT_EQ(user.seen().first().flags, 36 + 256);
}

TEST(MensagemTime, NoticeWithoutCountdownClosesAtOnce)
{
    RealDialogs real;
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        // Starts as true so that the final check fails if the action never ran; a notice of zero
        // seconds must have no timer running.
        bool timer = true;
        EXPECT_EQ(timed(TTipoMensagem::tmAviso, 0, false, [&](TfrmMensagemTime *f) {
                      timer = f->TimerActive();
                      EXPECT_TRUE(f->BtnSair()->isEnabled());
                      EXPECT_TRUE(f->ImgAviso()->isVisible());
                      EXPECT_FALSE(f->ImgPergunta()->isVisible());
                      press(f, key);
                  }),
                  7);
        EXPECT_FALSE(timer);
    }
    // Enter, Escape and a click on Sair lead to the same result, 7, so a caller cannot tell how a
    // notice was closed.
    EXPECT_EQ(timed(TTipoMensagem::tmAviso, 0, false, [](TfrmMensagemTime *f) { f->BtnSair()->click(); }), 7);
}

TEST(MensagemTime, TextTakesTheCallersFontAndColour)
{
    RealDialogs real;
    TFonteMensagem fonte;
    fonte.fonte.setBold(true);
    fonte.fonte.setPixelSize(16);
    fonte.cor = Qt::red;
    // The label is destroyed with its window, so its font and colour are copied out and compared
    // after the call.
    QFont vista;
    QColor cor;
    whileModal([&](QWidget *) {
        TfrmMensagemTime *f = TfrmMensagemTime::current();
        ASSERT_NE(f, nullptr);
        vista = f->LabelMensagem()->font();
        cor = f->LabelMensagem()->palette().color(QPalette::WindowText);
        f->BtnSair()->click();
    });
    EXPECT_EQ(MensagemTime(QStringLiteral("Aviso"), QStringLiteral("Teste"), 0, &fonte, TTipoMensagem::tmAviso, false), 7);
    EXPECT_TRUE(vista.bold());
    EXPECT_EQ(vista.pixelSize(), 16);
    EXPECT_EQ(cor, QColor(Qt::red));
}

// The closing's notice of pending NFC-e, in its bold 16 px, is wider than the screen on one line:
// it wraps and stays on the screen, its text whole above the buttons; a short notice keeps one line.
TEST(MensagemTime, LongNoticeWrapsAndStaysOnTheScreen)
{
    RealDialogs real;
    TFonteMensagem fonte;
    fonte.fonte.setBold(true);
    fonte.fonte.setPixelSize(16);
    const struct {
        const char *nome;
        QString texto;
        bool umaLinha;
    } casos[] = {
        {"curta", QStringLiteral("Caixa aberto."), true},
        {"NFC-e pendentes", QStringLiteral("foram detectadas 1 NFCe's em aberto, por favor vá em Estoque >> Saída no Estoque e "
                                           "emita manualmente essas NFCe's."),
         false},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        QRect janela, tela, rotulo, barra;
        int altura = 0, alturaDoTexto = 0, linha = 0;
        QString visto;
        whileModal([&](QWidget *) {
            TfrmMensagemTime *f = TfrmMensagemTime::current();
            ASSERT_NE(f, nullptr);
            // A top-level window's geometry is in screen coordinates, so it can be compared
            // directly with the screen's free area, which leaves out panels and taskbars.
            janela = f->geometry();
            tela = f->screen()->availableGeometry();
            QLabel *l = f->LabelMensagem();
            rotulo = l->geometry();
            // The parent of the button is the bar that holds the buttons; its top edge is the
            // limit the text may reach.
            barra = f->BtnSair()->parentWidget()->geometry();
            altura = l->height();
            // The height a wrapped label needs depends on its width, so it is asked for the width
            // it really has. An unwrapped one needs only its size hint.
            alturaDoTexto = l->wordWrap() ? l->heightForWidth(l->width()) : l->sizeHint().height();
            linha = l->fontMetrics().height();
            visto = l->text();
            f->BtnSair()->click();
        });
        EXPECT_EQ(MensagemTime(c.texto, QStringLiteral("NFCe's Pendentes"), 0, &fonte, TTipoMensagem::tmAviso, false), 7);
        EXPECT_EQ(visto, c.texto);
        EXPECT_TRUE(tela.contains(janela)) << janela.x() << "," << janela.y() << " " << janela.width() << "x" << janela.height();
        // The label's position is relative to the window, so it is checked against a rectangle of
        // the window's size that starts at 0,0.
        EXPECT_TRUE(QRect(QPoint(0, 0), janela.size()).contains(rotulo));
        EXPECT_LE(rotulo.bottom(), barra.top());
        EXPECT_GE(altura, alturaDoTexto);
        // A label lower than two text lines holds a single one. The check works both ways: the
        // short notice must stay on one line and the long one must take more.
        EXPECT_EQ(altura < 2 * linha, c.umaLinha) << altura << " / " << linha;
    }
}

TEST(MensagemTime, NoticeCountdownKeepsSairDisabledUntilTheLastTick)
{
    RealDialogs real;
    QStringList captions;
    const int r = timed(TTipoMensagem::tmAviso, 3, false, [&](TfrmMensagemTime *f) {
        EXPECT_FALSE(f->BtnSair()->isEnabled());
        captions << f->BtnSair()->text();
        // While the countdown runs neither Enter, Escape nor closing the window may end the
        // notice.
        press(f, Qt::Key_Return);
        press(f, Qt::Key_Escape);
        f->close();   // Alt+F4 closes nothing either
        EXPECT_TRUE(f->isVisible());
        f->Tick();
        captions << f->BtnSair()->text();
        f->Tick();
        captions << f->BtnSair()->text();
        press(f, Qt::Key_Escape);
        EXPECT_TRUE(f->isVisible());
        // The third tick takes the count from 1 to 0: the caption loses its seconds, and Sair is
        // enabled and gets the focus, so the Enter that follows closes the window.
        f->Tick();
        captions << f->BtnSair()->text();
        EXPECT_TRUE(f->BtnSair()->isEnabled());
        EXPECT_EQ(f->focusWidget(), f->BtnSair());
        press(f, Qt::Key_Return);
    });
    EXPECT_EQ(r, 7);
    EXPECT_EQ(captions, QStringList({"Sair (3s)", "Sair (2s)", "Sair (1s)", "Sair"}));
}

TEST(MensagemTime, AutomaticKindsAnswerThemselves)
{
    RealDialogs real;
    // Left alone, an automatic question answers Ok: ten ticks use up the ten seconds and the
    // result is 6.
    EXPECT_EQ(timed(TTipoMensagem::tmPerguntaAutomatico, 10, false, [](TfrmMensagemTime *f) {
                  EXPECT_EQ(f->focusWidget(), f->BtnOk());
                  EXPECT_EQ(f->BtnOk()->text(), "Ok (10s)");
                  for (int i = 0; i < 10; ++i) f->Tick();
              }),
              6);
    // The user may still refuse before the time is up, and a click on Cancel then gives 7 at once.
    EXPECT_EQ(timed(TTipoMensagem::tmPerguntaAutomatico, 10, false, [](TfrmMensagemTime *f) {
                  f->Tick();
                  f->BtnCancel()->click();
              }),
              7);
    // With blockAll set the refusal is blocked too: Cancel is disabled and Escape ignored, so the
    // countdown's own answer is the one that ends the window.
    EXPECT_EQ(timed(TTipoMensagem::tmPerguntaAutomatico, 10, true, [](TfrmMensagemTime *f) {
                  EXPECT_FALSE(f->BtnCancel()->isEnabled());
                  press(f, Qt::Key_Escape);
                  EXPECT_TRUE(f->isVisible());
                  for (int i = 0; i < 10; ++i) f->Tick();
              }),
              6);
    // An automatic notice closes itself with the same 7 that Sair returns.
    EXPECT_EQ(timed(TTipoMensagem::tmAvisoAutomatico, 2, false, [](TfrmMensagemTime *f) {
                  EXPECT_EQ(f->focusWidget(), f->BtnSair());
                  f->Tick();
                  f->Tick();
              }),
              7);
}

TEST(MensagemTime, QuestionCountdownHoldsOkButNotCancel)
{
    RealDialogs real;
    // A plain question holds back only the Ok. Enter does nothing, although the focus is on
    // Cancel, while Escape answers 7 without waiting.
    EXPECT_EQ(timed(TTipoMensagem::tmPergunta, 2, false, [](TfrmMensagemTime *f) {
                  EXPECT_EQ(f->focusWidget(), f->BtnCancel());
                  EXPECT_FALSE(f->BtnOk()->isEnabled());
                  press(f, Qt::Key_Return);
                  EXPECT_TRUE(f->isVisible());
                  press(f, Qt::Key_Escape);
              }),
              7);
    // With blockAll both keys are ignored until the two ticks are over. Ok then takes the focus
    // with its plain caption, and Enter gives 6.
    EXPECT_EQ(timed(TTipoMensagem::tmPergunta, 2, true, [](TfrmMensagemTime *f) {
                  press(f, Qt::Key_Escape);
                  press(f, Qt::Key_Return);
                  EXPECT_TRUE(f->isVisible());
                  f->Tick();
                  f->Tick();
                  EXPECT_EQ(f->focusWidget(), f->BtnOk());
                  EXPECT_EQ(f->BtnOk()->text(), "Ok");
                  press(f, Qt::Key_Return);
              }),
              6);
}

TEST(MensagemTime, SecondCallWhileOneIsShownReturnsZero)
{
    RealDialogs real;
    int inner = -1;
    int windows = 0;
    timed(TTipoMensagem::tmAviso, 0, false, [&](TfrmMensagemTime *f) {
        // Called while the first window is still open. It must return 0 at once, without opening a
        // second window inside the first.
        inner = MensagemTime("outra", "Teste", 0, nullptr, TTipoMensagem::tmAviso, false);
        // The visible windows are counted because a return value of 0 alone would not show that
        // nothing else was opened.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<TfrmMensagemTime *>(w) && w->isVisible()) ++windows;
        f->BtnSair()->click();
    });
    EXPECT_EQ(inner, 0);
    EXPECT_EQ(windows, 1);
    // After the close no window is registered as current, so the next message can be shown.
    EXPECT_EQ(TfrmMensagemTime::current(), nullptr);
}

TEST(MensagemTime, ScriptAnswersTheTimedMessage)
{
    TScriptedUser user;
    // The scripted answer comes back unchanged: IdNo is the 7 expected below.
    user.expectTimed("SAT/MFe desconectado", IUserInteraction::IdNo);
    EXPECT_EQ(MensagemTime("SAT/MFe desconectado", "SAT/MFe", 3, nullptr, TTipoMensagem::tmAviso, true), 7);
}

TEST(InputBoxSenha, KeepsCaseAndFallsBackToTheDefault)
{
    RealDialogs real;
    whileModal([](QWidget *modal) {
        auto *form = qobject_cast<TfrmInputSenha *>(modal);
        ASSERT_NE(form, nullptr);
        TEditEx *edit = form->Edit();
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        EXPECT_EQ(edit->maxLength(), 20);
        EXPECT_EQ(edit->palette().color(QPalette::Text), QColor(Qt::blue));
        // The default text is shown selected, so typing replaces it instead of adding to it.
        EXPECT_EQ(edit->selectedText(), "padrao");
        // Mixed case has to survive here, although a plain TEditEx turns typed letters into
        // capitals.
        typeText(edit, "SeNha1");
        form->BtnOk()->click();
    });
    EXPECT_EQ(InputBoxSenha("Senha", "Digite a senha:", "padrao"), "SeNha1");

    // Cancelling returns the default, so the caller cannot tell it from a confirmed default. With
    // an empty default the result is empty.
    whileModal([](QWidget *modal) { qobject_cast<TfrmInputSenha *>(modal)->BtnCancel()->click(); });
    EXPECT_EQ(InputBoxSenha("Senha", "Digite a senha:", "padrao"), "padrao");
    whileModal([](QWidget *modal) { qobject_cast<TfrmInputSenha *>(modal)->BtnCancel()->click(); });
    EXPECT_EQ(InputBoxSenha("Senha", "Digite a senha:", ""), "");

    QString kept = "antes";
    TScriptedUser user;
    // The query form reports the refusal by its return value and leaves the caller's variable as
    // it was.
    user.expectPassword("x", false);
    EXPECT_FALSE(InputQuerySenha("Senha", "Digite", kept));
    EXPECT_EQ(kept, "antes");
}

TEST(InputBoxSenha, AverageCharacterWidth)
{
    const QFontMetrics fm(QApplication::font());
    const QSize s = TamanhoMedioCaractere(fm);
    // The width is the average over the 52 letters in both cases, and the integer division drops
    // the remainder.
    EXPECT_EQ(s.width(), fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52);
    EXPECT_EQ(s.height(), fm.height());
}

TEST(StatusWindows, StatusKeepsShownTextsAndProgressPausesOnTheClock)
{
    TStatusDisplay display;
    ProgressDisplay::install(&display);
    // Pauses are counted on this clock, so the test can check their length without waiting for it.
    TManualClock clock(QDateTime(QDate(2026, 1, 5), QTime(10, 0)));
    Clock::install(&clock);

    // With no window open the calls to close and to advance must do nothing, and the 500 ms pause
    // must be skipped too: the clock stays at 0.
    FecharStatus();
    FecharProgresso();
    AvancarProgresso(500);
    EXPECT_EQ(clock.elapsedMs(), 0);

    // An empty caption on the first call gives the standard one. On a window already open an empty
    // argument means keep what is shown, so the next call changes only the caption.
    ExibirStatus("", "Imprimindo Promissória...");
    ASSERT_NE(display.statusWindow(), nullptr);
    EXPECT_TRUE(display.statusWindow()->isVisible());
    EXPECT_EQ(display.statusWindow()->lbl1()->text(), "Status do componente NFe");
    ExibirStatus("Status do componente SAT/MFe", "");
    EXPECT_EQ(display.statusWindow()->lbl1()->text(), "Status do componente SAT/MFe");
    EXPECT_EQ(display.statusWindow()->lblStatus()->text(), "Imprimindo Promissória...");
    FecharStatus();
    EXPECT_EQ(display.statusWindow(), nullptr);

    ExibirProgresso("Enviando", "Primeira", "Segunda", 3);
    // With the window already open, the empty top text keeps "Primeira" and "Mais" replaces
    // "Segunda". The maximum also stays at the 3 of the first call, not 99.
    ExibirProgresso("Outra", "", "Mais", 99);
    TfrmProgresso *p = display.progressWindow();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->lblTopo()->text(), "Primeira");
    EXPECT_EQ(p->lblMeio()->text(), "Mais");
    EXPECT_EQ(p->Gauge()->maximum(), 3);
    // Each call moves the gauge by one step whatever its pause, so two calls give 2 while the
    // clock advances only by 250 ms.
    AvancarProgresso(250);
    AvancarProgresso(0);
    EXPECT_EQ(p->Gauge()->value(), 2);
    EXPECT_EQ(clock.elapsedMs(), 250);
    FecharProgresso();
    EXPECT_EQ(display.progressWindow(), nullptr);

    // The clock and the display are locals of this test but installed globally, so both are taken
    // out before they are destroyed.
    Clock::install(nullptr);
    ProgressDisplay::install(nullptr);
}

TEST(ErrorReport, HandlerErrorsReachTheErrorBoxNotTheEventLoop)
{
    TScriptedUser user;
    QAction action;
    // Qt does not support exceptions that escape from a slot, so the handler is wrapped: guarded()
    // catches the error and shows it as a message.
    QObject::connect(&action, &QAction::triggered, &action,
                     ErrorReport::guarded([] { throw EParamError("TfrmPrincipal.Teste: falhou"); }));
    QAction silent;
    // EAbortError ends an action without telling the user; no message is expected for it, which is
    // why only two are counted for three handlers.
    QObject::connect(&silent, &QAction::triggered, &silent, ErrorReport::guarded([] { throw EAbortError(""); }));
    QPushButton button;
    // Errors outside the program's own classes, such as std::runtime_error, must reach the user in
    // the same way.
    QObject::connect(&button, &QPushButton::clicked, &button,
                     ErrorReport::guarded([] { throw std::runtime_error("falha simples"); }));
    user.expectMessage("TfrmPrincipal.Teste: falhou").expectMessage("falha simples");
    action.trigger();
    silent.trigger();
    button.click();
    ASSERT_EQ(user.seen().size(), 2);
    EXPECT_EQ(user.seen().at(0).flags, 16);
}

TEST(Translations, QtsOwnTextsInBrazilianPortuguese)
{
    // The translations have to be installed before the lookup. This is the text behind the
    // "Cancelar" button that the MsgBox test looks for.
    ASSERT_TRUE(ui::installPortugueseTranslations(*QCoreApplication::instance()));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancelar");
}
