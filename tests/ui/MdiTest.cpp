/*
 * Checks the manager that opens registered forms as child windows of an MDI area. A form is asked
 * for by class name, built by its registered factory and placed in a sub-window, and a class that
 * already has a window is not built again. The fixture supplies an empty area, two factories that
 * count what they build and one that throws. The main window has to be passed to SetFormPai()
 * before a form can be created, and failures come out as user messages instead of exceptions.
 */
#include "UiTestHelpers.h"

#include "core/ClassErrors.h"
#include "support/ScriptedUser.h"
#include "ui/MDI.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <gtest/gtest.h>

namespace {

// A type of its own, so that a dynamic_cast can prove the templated registerForm built this class
// and not a bare QWidget.
class TfrmTesteA : public QWidget {
public:
    explicit TfrmTesteA(QWidget *parent = nullptr) : QWidget(parent) {}
};

struct MdiFixture : ::testing::Test {
    // Declared ahead of mdi, which is constructed with its address; members are destroyed in
    // reverse order, so the registry also outlives it.
    TFormRegistry registry;
    TMDI mdi{&registry};
    QMainWindow main;
    // setCentralWidget() passes the area to main, which deletes it together with its child
    // windows.
    QMdiArea *area = new QMdiArea;
    int built = 0;

    void SetUp() override
    {
        main.setCentralWidget(area);
        main.resize(800, 600);
        main.show();
        // The count tells a newly built form from a reused one, which the window pointers alone
        // would not show after a release.
        auto counting = [this](QWidget *) -> QWidget * { ++built; return new QWidget; };
        registry.registerForm("TfrmVendaBalcao", counting);
        registry.registerForm("TlstOperadores", counting);
        registry.registerForm("TfrmQuebrada", [](QWidget *) -> QWidget * { throw EMavoError("sem conexão"); });
    }
    // Deferred deletions wait for an event loop, which these tests do not run. Sending them by
    // hand lets a QPointer show whether the widget is really gone.
    void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

} // namespace

TEST_F(MdiFixture, OneWindowPerClassAndTheActiveWindowStays)
{
    mdi.SetFormPai(&main);
    mdi.CriaForm("TfrmVendaBalcao");
    QWidget *venda = mdi.FormCriado();
    ASSERT_NE(venda, nullptr);
    EXPECT_EQ(venda->objectName(), "TfrmVendaBalcao");
    mdi.CriaForm("TlstOperadores");
    QWidget *lista = mdi.FormCriado();
    QMdiSubWindow *active = area->activeSubWindow();
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->widget(), lista);

    // The class already has a window, so nothing is built, no sub-window is added, and the list
    // opened last stays active.
    mdi.CriaForm("TfrmVendaBalcao");
    EXPECT_EQ(built, 2);
    EXPECT_EQ(area->subWindowList().size(), 2);
    EXPECT_EQ(area->activeSubWindow(), active);
    // Only a creating call names its window: a caller configuring the window asks FindForm first.
    EXPECT_EQ(mdi.FormCriado(), lista);
    EXPECT_EQ(mdi.FindForm("TfrmVendaBalcao"), venda);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    int configured = 0;
    // Unlike CriaForm, AbrirForm brings an existing window to the front. The callback is meant for
    // new windows, so it is skipped here.
    EXPECT_EQ(mdi.AbrirForm("TfrmVendaBalcao", [&](QWidget *) { ++configured; }), venda);
    EXPECT_EQ(configured, 0);
    EXPECT_EQ(area->activeSubWindow()->widget(), venda);
    // Once released, the class counts as closed: the next AbrirForm builds another window and runs
    // the callback exactly once.
    mdi.ApagaForm(lista);
    QWidget *nova = mdi.AbrirForm("TlstOperadores", [&](QWidget *w) { ++configured; w->setProperty("x", 1); });
    ASSERT_NE(nova, nullptr);
    EXPECT_NE(nova, lista);
    EXPECT_EQ(configured, 1);
}

TEST_F(MdiFixture, ReleasedWindowCanBeCreatedAgain)
{
    mdi.SetFormPai(&main);
    mdi.CriaForm("TfrmVendaBalcao");
    QPointer<QWidget> first = mdi.FormCriado();
    mdi.ApagaForm(first);
    // The form can no longer be found right after its release, even before the pending deletion
    // has run.
    EXPECT_FALSE(mdi.FindForm("TfrmVendaBalcao", QString()));
    flushDeletes();
    EXPECT_TRUE(first.isNull());
    mdi.CriaForm("TfrmVendaBalcao");
    EXPECT_EQ(built, 2);
    EXPECT_NE(mdi.FormCriado(), nullptr);

    // Closing the child window destroys it too.
    QPointer<QWidget> second = mdi.FormCriado();
    area->subWindowList().first()->close();
    flushDeletes();
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(mdi.FindForm("TfrmVendaBalcao"), nullptr);
}

TEST_F(MdiFixture, FindFormComparesTheExactClassName)
{
    mdi.SetFormPai(&main);
    EXPECT_EQ(mdi.FindForm("TfrmVendaBalcao"), nullptr);
    EXPECT_FALSE(mdi.FindForm("TfrmVendaBalcao", "x"));
    registry.registerForm<TfrmTesteA>("TfrmTesteA");
    mdi.CriaForm("TfrmVendaBalcao");
    // Names that differ only in case do not match, with or without the second argument.
    EXPECT_EQ(mdi.FindForm("tfrmvendabalcao"), nullptr);
    EXPECT_FALSE(mdi.FindForm("TFRMVENDABALCAO", ""));
    EXPECT_TRUE(mdi.FindForm("TfrmVendaBalcao", ""));
    mdi.CriaForm("TfrmTesteA");
    EXPECT_NE(dynamic_cast<TfrmTesteA *>(mdi.FindForm("TfrmTesteA")), nullptr);
}

TEST_F(MdiFixture, FailuresAreShownAndCreateNothing)
{
    TScriptedUser user;
    // The messages belong, in order, to a create without a parent, a null parent, a factory that
    // throws and an unregistered name.
    user.expectMessage("Erro em CriarLst:\rO formulario PAI não foi informado")
        .expectMessage("o formulario pai não está definido.")
        .expectMessage("Erro em CriarLst:\rsem conexão")
        .expectMessage("Erro em CriarLst:\rA tela TfrmDesconhecida não está registrada.");
    mdi.CriaForm("TfrmVendaBalcao");
    EXPECT_EQ(built, 0);
    mdi.SetFormPai(nullptr);
    EXPECT_EQ(mdi.FormPai(), nullptr);
    mdi.SetFormPai(&main);
    mdi.CriaForm("TlstOperadores");
    QWidget *before = mdi.FormCriado();
    mdi.CriaForm("TfrmQuebrada");
    mdi.CriaForm("TfrmDesconhecida");
    // The two failed creations leave FormCriado() at the last form that was built, and the check
    // below makes sure no wait cursor stays behind.
    EXPECT_EQ(mdi.FormCriado(), before);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    ASSERT_EQ(user.seen().size(), 4);
    EXPECT_EQ(user.seen().at(0).caption, "MDI");
    // 16 is the error icon and 64 the information icon: a failed creation is an error, a null
    // parent only a notice.
    EXPECT_EQ(user.seen().at(0).flags, 16);
    EXPECT_EQ(user.seen().at(1).flags, 64);
    EXPECT_EQ(area->subWindowList().size(), 1);
}

// The frame may take its final size after the first child opened: a child we centred follows the
// middle of the new area, one the user moved stays where it was put.
TEST_F(MdiFixture, ACentredChildFollowsTheFramesNewSizeUntilTheUserMovesIt)
{
    mdi.SetFormPai(&main);
    mdi.CriaForm("TfrmVendaBalcao");
    auto *centrada = qobject_cast<QMdiSubWindow *>(mdi.FormCriado()->parentWidget());
    mdi.CriaForm("TlstOperadores");
    auto *movida = qobject_cast<QMdiSubWindow *>(mdi.FormCriado()->parentWidget());
    ASSERT_TRUE(centrada && movida);
    // Centred again at its new size by the next resize of the frame, as a fresh child would be.
    centrada->resize(200, 100);
    movida->resize(200, 100);
    // Moving the window by hand is what takes it out of the centring; resizing alone does not.
    movida->move(10, 20);

    main.resize(1000, 700);
    // The new size reaches the area and its children through events, so these have to run before
    // positions are read.
    QCoreApplication::processEvents();
    const QRect vista = area->viewport()->rect();
    // Centres are whole pixels, so an odd width against an even one can differ by one without
    // being off centre.
    EXPECT_LE(std::abs(centrada->geometry().center().x() - vista.center().x()), 1)
        << centrada->geometry().x() << " de " << centrada->width() << " em " << vista.width();
    EXPECT_LE(std::abs(centrada->geometry().center().y() - vista.center().y()), 1)
        << centrada->geometry().y() << " de " << centrada->height() << " em " << vista.height();
    EXPECT_EQ(movida->pos(), QPoint(10, 20));
}
