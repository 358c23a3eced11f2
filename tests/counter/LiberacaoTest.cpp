// The supervisor's release in the closing dialog: a guessed password's late answer shows a live
// window that takes no keys meanwhile.
#include "FinalizaVendaFixture.h"
#include "support/StatusGravado.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>

namespace {
// Counts the keys that reach the object it watches.
class TContaTeclas : public QObject {
public:
    int teclas = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::KeyPress) ++teclas;
        return false;
    }
};
} // namespace

// From the fourth wrong try the answer comes late: meanwhile the status says so, the wait cursor
// shows, and a Return typed then (sent at once, or queued) reaches no window, so it dismisses no
// box unread; "Senha errada." is then shown, and the next key works again.
TEST_F(FinalizaVendaTest, AThrottledGuessSaysSoAndDropsTheKeysTypedDuringItsWait)
{
    senha("SenhaDesconto", "4321");
    TStatusGravado status;
    ProgressDisplay::install(&status);
    abrir();
    TScriptedUser u;
    TContaTeclas conta;
    QWidget *focoNaEspera = nullptr;
    QStringList statusNaEspera;
    bool cursorNaEspera = false;
    for (int i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        u.expectPassword(QStringLiteral("110%1").arg(i)).expectMessage(QStringLiteral("Senha errada."));
        if (i == 4) {
            clock.onAdvance = [&](int) {
                if (focoNaEspera) return;
                focoNaEspera = QApplication::focusWidget();
                if (status.aberto) statusNaEspera = status.textos.mid(status.textos.size() - 1);
                const QCursor *c = QGuiApplication::overrideCursor();
                cursorNaEspera = c && c->shape() == Qt::WaitCursor;
                if (!focoNaEspera) return;
                focoNaEspera->installEventFilter(&conta);
                QTest::keyClick(focoNaEspera, Qt::Key_Return);
                QCoreApplication::postEvent(focoNaEspera, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
                QCoreApplication::postEvent(focoNaEspera, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier));
            };
        }
        digitar("edtpDesconto", QStringLiteral("10"));
        EXPECT_TRUE(u.allConsumed()) << u.messages().join(QLatin1Char('|')).toStdString();
    }
    clock.onAdvance = nullptr;
    QCoreApplication::processEvents();
    ASSERT_NE(focoNaEspera, nullptr);
    focoNaEspera->removeEventFilter(&conta);
    EXPECT_EQ(statusNaEspera, QStringList{QStringLiteral("Fechar Venda | Verificando a senha, aguarde...")});
    EXPECT_TRUE(cursorNaEspera);
    EXPECT_EQ(conta.teclas, 0);
    EXPECT_FALSE(status.aberto);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(aberto());
    EXPECT_EQ(texto("edtvDesconto"), QStringLiteral("0,00"));
    ProgressDisplay::install(nullptr);
}
