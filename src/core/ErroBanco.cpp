/*
 * Builds the database error sentences that must stand alone and recognises them again inside
 * chained error texts. The wrap functions go through prefixar, which either adds the caller's name
 * or logs the chain and returns the bare sentence.
 */
#include "core/ErroBanco.h"

#include "core/ClassErrors.h"
#include "core/ErrorLog.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>

namespace {
// Without a carriage return lastIndexOf gives -1, so mid(0) returns the whole text.
QString ultimaLinha(const QString &texto) { return texto.mid(texto.lastIndexOf(QLatin1Char('\r')) + 1); }
}

namespace ErroBanco {

QString semConexao() { return QStringLiteral("Sem conexão com o banco de dados."); }

bool ehSemConexao(const QString &texto)
{
    const QString s = semConexao();
    return texto == s || texto.endsWith(QLatin1Char('\r') + s);
}

QString outraEstacao() { return QStringLiteral("Outra estação está gravando no banco de dados. Tente novamente."); }

QString numeracaoEmUso(const QString &tipoNota)
{
    return QStringLiteral("Numeração de %1 em uso por outro caixa. Tente novamente.").arg(tipoNota);
}

bool sozinho(const QString &texto)
{
    const QString ultima = ultimaLinha(texto);
    // Must change together with numeracaoEmUso; \S+ matches a note type without blanks.
    static const QRegularExpression numeracao(QStringLiteral("^Numeração de \\S+ em uso por outro caixa\\. Tente novamente\\.$"));
    return ultima == semConexao() || ultima == outraEstacao() || numeracao.match(ultima).hasMatch();
}

bool semLink(const QSqlError &erro, const QSqlDriver *driver)
{
    // Client-side codes 2000..2999: the server could not be reached or the link was lost.
    const int codigo = erro.nativeErrorCode().toInt();
    // A null driver skips the first test. An error with blank text also counts as a lost link.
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

QString prefixar(const QString &prefixo, const QString &caught)
{
    if (!sozinho(caught)) return prefixo + caught;
    // wrap("A.B", "C.D\r" + semConexao()) logs "A.B", "C.D" and the sentence, and returns only the
    // sentence. Trimming drops the prefix's own carriage return, since registrar adds one.
    registrar(prefixo.trimmed(), caught);
    return ultimaLinha(caught);
}

QString wrap(const QString &where, const QString &caught) { return prefixar(where + QLatin1Char('\r'), caught); }

QString wrapColon(const QString &where, const QString &caught) { return prefixar(where + QStringLiteral(": "), caught); }

} // namespace ErroBanco
