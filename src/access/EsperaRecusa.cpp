#include "access/EsperaRecusa.h"

#include "core/DeviceWait.h"
#include "core/EventoEntrada.h"
#include "core/Mensagens.h"

#include <QCoreApplication>
#include <QEvent>
#include <QCursor>
#include <QGuiApplication>

namespace {

// Eats the user's input while it is installed on the application.
class TSemEntrada : public QObject {
public:
    TSemEntrada()
    {
        if (QCoreApplication *app = QCoreApplication::instance()) app->installEventFilter(this);
    }
    ~TSemEntrada() override
    {
        if (QCoreApplication *app = QCoreApplication::instance()) app->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *e) override { return EventoDeEntrada(e->type()); }
};

// The wait cursor and the status for the wait's lifetime, whatever ends it.
class TAvisoEspera {
public:
    explicit TAvisoEspera(const QString &titulo)
    {
        ExibirStatus(titulo, QStringLiteral("Verificando a senha, aguarde..."));
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
            m_cursor = true;
        }
    }
    ~TAvisoEspera()
    {
        if (m_cursor) QGuiApplication::restoreOverrideCursor();
        FecharStatus();
    }
    TAvisoEspera(const TAvisoEspera &) = delete;
    TAvisoEspera &operator=(const TAvisoEspera &) = delete;

private:
    bool m_cursor = false;
};

} // namespace

namespace EsperaRecusa {

void Aguardar(const QString &titulo, int ms)
{
    if (ms <= 0) return;
    TAvisoEspera aviso(titulo);
    TSemEntrada filtro;
    DeviceWait::sleep(ms);
    // The input the device wait left queued is delivered now, into the filter.
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

} // namespace EsperaRecusa
