/*
 * Opens, finds and releases MDI child windows by class name. TFormRegistry maps each name to a
 * factory; TMDI calls it, wraps the widget in a subwindow and tags the widget with the name, which
 * is how later lookups recognise it. There is no separate list of open windows: openForms reads
 * them from the QMdiArea each time. SetFormPai must have received a widget that is or contains
 * such an area before CriaForm can succeed.
 */
#include "ui/MDI.h"

#include "core/ClassErrors.h"
#include "core/ErrorReport.h"
#include "core/Mensagens.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMetaObject>

#include <algorithm>

namespace {
const char *kClassProperty = "mavoFormClass";
// Marks a window between ApagaForm and its actual deletion, so that openForms skips it and the
// same class can be opened again at once.
const char *kReleasedProperty = "mavoFormReleased";
const char *kCentredAtProperty = "mavoFormCentredAt";   // where we centred it, until the user moves it

void centre(QMdiArea *a, QMdiSubWindow *sub)
{
    if (sub->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) return;
    const QSize vista = a->viewport()->size();
    // The lower bound of 0 keeps the top-left corner of an oversized child in view: a 1000 by 400
    // child in an 800 by 600 viewport goes to (0, 100).
    const QPoint em(std::max(0, (vista.width() - sub->width()) / 2), std::max(0, (vista.height() - sub->height()) / 2));
    sub->move(em);
    sub->setProperty(kCentredAtProperty, em);
}

// The main window may take its final size after a child opened (the start-up's first window
// opens while the frame is still being laid out): a child we centred stays in the middle until
// the user moves it.
class TCentredChildren : public QObject {
public:
    // The viewport owns the filter, so the two go away together.
    explicit TCentredChildren(QMdiArea *a) : QObject(a->viewport()), m_area(a) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize && watched == m_area->viewport())
            for (QMdiSubWindow *sub : m_area->subWindowList()) {
                const QVariant em = sub->property(kCentredAtProperty);
                // The validity test matters: a child that was never centred has no property, and
                // its toPoint() would be (0, 0), matching a child in the corner.
                if (em.isValid() && em.toPoint() == sub->pos()) centre(m_area, sub);
            }
        return false;
    }

private:
    QMdiArea *m_area;
};

void keepCentred(QMdiArea *a)
{
    const char *kWatched = "mavoCentresChildren";
    // CriaForm comes here for each new window; the flag keeps it to one filter per viewport.
    if (a->viewport()->property(kWatched).toBool()) return;
    a->viewport()->setProperty(kWatched, true);
    a->viewport()->installEventFilter(new TCentredChildren(a));
}
}

TFormRegistry &TFormRegistry::instance()
{
    static TFormRegistry registry;
    return registry;
}

// Registering a name again replaces its earlier factory.
void TFormRegistry::registerForm(const QString &className, Factory factory) { m_factories.insert(className, std::move(factory)); }

QWidget *TFormRegistry::create(const QString &className, QWidget *parent) const
{
    const auto it = m_factories.constFind(className);
    if (it == m_factories.constEnd())
        throw EMavoError(QStringLiteral("A tela %1 não está registrada.").arg(className));
    QWidget *w = (*it)(parent);
    if (!w) throw EMavoError(QStringLiteral("A tela %1 não pôde ser criada.").arg(className));
    return w;
}

TMDI::TMDI(TFormRegistry *registry) : m_registry(registry ? registry : &TFormRegistry::instance()) {}

TMDI &TMDI::instance()
{
    static TMDI mdi;
    return mdi;
}

void TMDI::SetFormPai(QWidget *form)
{
    if (form) {
        m_formPai = form;
        return;
    }
    try {
        MsgBox(QStringLiteral("o formulario pai não está definido."), QStringLiteral("MDI"), 64);
    } catch (const std::exception &e) {
        ShowMessage(ErrorChain::wrap(QStringLiteral("TMDI.SetFormPai"), QString::fromUtf8(e.what())));
    }
}

// Tries the parent itself, then a main window's central widget, and only then any area nested
// deeper. The result is nullptr without a parent or an area.
QMdiArea *TMDI::area() const
{
    if (!m_formPai) return nullptr;
    if (auto *a = qobject_cast<QMdiArea *>(m_formPai.data())) return a;
    if (auto *mw = qobject_cast<QMainWindow *>(m_formPai.data()))
        if (auto *a = qobject_cast<QMdiArea *>(mw->centralWidget())) return a;
    return m_formPai->findChild<QMdiArea *>();
}

QString TMDI::classNameOf(const QWidget *form)
{
    return form ? form->property(kClassProperty).toString() : QString();
}

QList<QWidget *> TMDI::openForms() const
{
    QList<QWidget *> out;
    if (QMdiArea *a = area())
        for (QMdiSubWindow *sub : a->subWindowList(QMdiArea::CreationOrder))
            if (QWidget *w = sub->widget(); w && !sub->property(kReleasedProperty).toBool()) out << w;
    return out;
}

void TMDI::CriaForm(const QString &className)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    try {
        QMdiArea *a = area();
        if (!m_formPai || !a) throw EMavoError(QStringLiteral("O formulario PAI não foi informado"));
        // When the class is already open nothing happens and m_formCriado keeps its old value,
        // which AbrirForm relies on.
        if (!FindForm(className)) {
            QWidget *w = m_registry->create(className, nullptr);
            w->setObjectName(className);
            w->setProperty(kClassProperty, className);
            QMdiSubWindow *sub = a->addSubWindow(w);
            // Closing the subwindow destroys it together with the form inside, so the class no
            // longer counts as open.
            sub->setAttribute(Qt::WA_DeleteOnClose);
            m_formCriado = w;
            w->show();
            // In the middle of the frame, not at its top-left corner (a maximised one fills it).
            keepCentred(a);
            centre(a, sub);
        }
    } catch (const EMavoError &e) {
        error = e.message();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("Erro desconhecido.");
    }
    // Restored before the message box, so that the user does not answer it under the wait cursor.
    QApplication::restoreOverrideCursor();
    if (!error.isNull())
        MsgBox(QStringLiteral("Erro em CriarLst:") + QLatin1Char('\r') + error, QStringLiteral("MDI"), 16, true);
}

QWidget *TMDI::FindForm(const QString &className) const
{
    QWidget *found = nullptr;
    // openForms lists in creation order, so the last match is the newest window.
    for (QWidget *w : openForms())
        if (classNameOf(w) == className) found = w;
    return found;
}

bool TMDI::FindForm(const QString &className, const QString &) const { return FindForm(className) != nullptr; }

// className() includes any namespace, so the window must be registered under that full name to be
// found.
bool TMDI::FindForm(const QMetaObject &formClass) const { return FindForm(QString::fromLatin1(formClass.className())) != nullptr; }

QWidget *TMDI::AbrirForm(const QString &className, const std::function<void(QWidget *)> &configure)
{
    if (QWidget *open = FindForm(className)) {
        if (auto *sub = qobject_cast<QMdiSubWindow *>(open->parentWidget())) {
            sub->showNormal();
            if (QMdiArea *a = area()) a->setActiveSubWindow(sub);
        }
        open->show();
        return open;
    }
    // CriaForm reports failure only to the user, so success is judged by m_formCriado having
    // changed. A QPointer is needed here: if the earlier window is destroyed it turns null, and a
    // new window at the same address is not mistaken for it.
    const QPointer<QWidget> before = m_formCriado;
    CriaForm(className);
    QWidget *made = m_formCriado;
    if (!made || made == before || classNameOf(made) != className) return nullptr;
    if (configure) ErrorReport::guard([&] { configure(made); });
    return made;
}

void TMDI::ApagaForm(QWidget *form)
{
    if (form) {
        QWidget *target = form;
        // The subwindow is the one to delete, since it owns the form; deleting the form alone
        // would leave an empty frame.
        if (auto *sub = qobject_cast<QMdiSubWindow *>(form->parentWidget())) target = sub;
        target->setProperty(kReleasedProperty, true);
        target->hide();
        // Deferred, so a form can release itself from one of its own handlers.
        target->deleteLater();
        if (m_formCriado == form) m_formCriado = nullptr;
    }
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}
