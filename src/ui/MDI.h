#pragma once
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QMdiArea;
struct QMetaObject;

// Window classes by name: feature folders register their windows ("TfrmVendaBalcao", ...),
// the main window and the menus open them by that name.
class TFormRegistry {
public:
    using Factory = std::function<QWidget *(QWidget *parent)>;
    static TFormRegistry &instance();
    void registerForm(const QString &className, Factory factory);
    template <class T> void registerForm(const QString &className)
    {
        registerForm(className, [](QWidget *parent) -> QWidget * { return new T(parent); });
    }
    bool contains(const QString &className) const { return m_factories.contains(className); }
    // Builds a window of the class; throws EMavoError for a name nobody registered.
    QWidget *create(const QString &className, QWidget *parent) const;
    void unregisterForm(const QString &className) { m_factories.remove(className); }

private:
    QHash<QString, Factory> m_factories;
};

// The window manager: one child window per class under the MDI parent, named after its class.
class TMDI {
public:
    explicit TMDI(TFormRegistry *registry = nullptr);
    // The program's one manager.
    static TMDI &instance();

    QWidget *FormPai() const { return m_formPai; }
    // A null parent is reported ("o formulario pai não está definido.") and keeps the old one.
    void SetFormPai(QWidget *form);
    // Names the window made by the last creating call only; see FindForm before configuring it.
    QWidget *FormCriado() const { return m_formCriado; }

    // Creates the child window of the class unless one is open; errors are shown, never raised.
    void CriaForm(const QString &className);
    // The last open child of that class name (exact case), or nullptr.
    QWidget *FindForm(const QString &className) const;
    bool FindForm(const QString &className, const QString &unused) const;
    bool FindForm(const QMetaObject &formClass) const;
    // The caller rule for windows that need configuring: an open window of the class is shown
    // and configured no further; otherwise it is created and `configure` gets the new window.
    // Returns the window shown, or nullptr when creating failed (the error was shown).
    QWidget *AbrirForm(const QString &className, const std::function<void(QWidget *)> &configure = {});
    // Releases the window after its pending events (deferred delete).
    void ApagaForm(QWidget *form);

    // The class name a window was created under (empty for windows we did not create).
    static QString classNameOf(const QWidget *form);
    QList<QWidget *> openForms() const;

private:
    QMdiArea *area() const;
    TFormRegistry *m_registry;
    QPointer<QWidget> m_formPai;
    QPointer<QWidget> m_formCriado;
};
