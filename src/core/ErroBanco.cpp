#include "core/ErroBanco.h"

#include "core/ClassErrors.h"
#include "core/ErrorLog.h"

#include <QSqlDriver>
#include <QSqlError>

namespace ErroBanco {

QString semConexao() { return QStringLiteral("Sem conexão com o banco de dados."); }

bool ehSemConexao(const QString &texto)
{
    const QString s = semConexao();
    return texto == s || texto.endsWith(QLatin1Char('\r') + s);
}

bool semLink(const QSqlError &erro, const QSqlDriver *driver)
{
    // Client-side codes 2000..2999: the server could not be reached or the link was lost.
    const int codigo = erro.nativeErrorCode().toInt();
    return (driver && !driver->isOpen()) || erro.type() == QSqlError::ConnectionError || (codigo >= 2000 && codigo < 3000) ||
           erro.text().trimmed().isEmpty();
}

void registrar(const QString &where, const QString &detail)
{
    try {
        GravarLogErro(detail.isEmpty() ? where : where + QLatin1Char('\r') + detail, false);
    } catch (...) {
        // A log that cannot be written must not replace the error being reported.
    }
}

QString wrap(const QString &where, const QString &caught)
{
    if (!ehSemConexao(caught)) return ErrorChain::wrap(where, caught);
    registrar(where, caught);
    return caught;
}

QString wrapColon(const QString &where, const QString &caught)
{
    if (!ehSemConexao(caught)) return ErrorChain::wrapColon(where, caught);
    registrar(where, caught);
    return caught;
}

} // namespace ErroBanco
