/*
 * Runs SQL with named parameters by rewriting each name to a positional "?" and binding the values
 * in the order the marks occur. Setting the text parses it and discards the old result, while the
 * values live apart from it, keyed by name. Running checks the connection and the parameters
 * before the statement goes out, then leaves the result for row-by-row reading. A failed run or an
 * unknown column raises ESqlError, whose text and number are worked out here from the driver's
 * error.
 */
#include "core/Query.h"

#include "core/Currency.h"
#include "core/ErroBanco.h"

#include <QDate>
#include <QDateTime>

// A native code that is not a number converts to 0, the number also given to failures raised here
// without the server.
ESqlError::ESqlError(const QSqlError &e) : EMavoError(sqlErrorText(e)), m_number(e.nativeErrorCode().toInt())
{
    ConflitoBanco::Notar(m_number);
}

QString sqlErrorText(const QSqlError &e)
{
    // Tested before the link check, so a repeatable conflict returns its own text and registers
    // nothing in ErroBanco.
    if (ConflitoBanco::Repetivel(e.nativeErrorCode().toInt())) return ConflitoBanco::Texto();
    if (ErroBanco::semLink(e, nullptr)) {
        ErroBanco::registrar(ErroBanco::semConexao(), e.text().trimmed());
        return ErroBanco::semConexao();
    }
    const QString db = e.databaseText().trimmed();
    return db.isEmpty() ? e.text().trimmed() : db;
}

namespace {
bool isNameStart(QChar c) { return c.isLetter() || c == u'_'; }
bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }
}

TQuery::TQuery(TConexao *aConexao) : m_conexao(aConexao) {}

void TQuery::SetSQL(const QString &aText)
{
    m_sql = aText;
    m_positional.clear();
    m_occurrences.clear();
    m_names.clear();
    m_query = QSqlQuery();
    // ":nome" outside quotes, backquotes and comments becomes "?"; "::" and ":=" stay.
    const qsizetype n = aText.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = aText.at(i);
        if (c == u'\'' || c == u'"' || c == u'`') {
            const qsizetype start = i++;
            while (i < n) {
                // A backslash hides the next character, so 'it\'s :x' stays one literal; inside
                // backquotes it is an ordinary character.
                if (aText.at(i) == u'\\' && c != u'`') { i += 2; continue; }
                if (aText.at(i) == c) {
                    // A doubled quote does not close the literal: 'a'':b' holds no parameter.
                    if (i + 1 < n && aText.at(i + 1) == c) { i += 2; continue; }
                    ++i;
                    break;
                }
                ++i;
            }
            // A backslash as the last character pushes i to n + 1, so the end is capped at n; an
            // unclosed literal runs to the end of the text.
            m_positional += aText.mid(start, std::min(i, n) - start);
        } else if ((c == u'-' && i + 2 < n && aText.at(i + 1) == u'-' && aText.at(i + 2).isSpace()) || c == u'#') {
            const qsizetype end = aText.indexOf(u'\n', i);
            const qsizetype stop = end < 0 ? n : end;
            m_positional += aText.mid(i, stop - i);
            i = stop;
        } else if (c == u'/' && i + 1 < n && aText.at(i + 1) == u'*') {
            const qsizetype end = aText.indexOf(QLatin1String("*/"), i + 2);
            const qsizetype stop = end < 0 ? n : end + 2;
            m_positional += aText.mid(i, stop - i);
            i = stop;
        } else if (c == u':' && i + 1 < n && isNameStart(aText.at(i + 1)) && (i == 0 || aText.at(i - 1) != u':')) {
            qsizetype j = i + 1;
            while (j < n && isNameChar(aText.at(j))) ++j;
            const QString name = aText.mid(i + 1, j - i - 1);
            m_occurrences << name;
            // Names are kept once, occurrences each time: "a = :x OR b = :x AND c = :y" gives
            // names x, y but occurrences x, x, y, one for each "?".
            if (!m_names.contains(name)) m_names << name;
            m_positional += u'?';
            i = j;
        } else {
            m_positional += c;
            ++i;
        }
    }
}

void TQuery::SetParam(const QString &aName, const QVariant &aValue)
{
    QVariant v = aValue;
    if (v.metaType() == QMetaType::fromType<Currency>()) v = v.value<Currency>().toPlainString();
    else if (v.metaType().id() == QMetaType::QDate && !v.toDate().isValid()) v = QVariant(QMetaType::fromType<QDate>());
    else if (v.metaType().id() == QMetaType::QDateTime && !v.toDateTime().isValid())
        v = QVariant(QMetaType::fromType<QDateTime>());
    m_values.insert(aName, v);
}

void TQuery::SetNull(const QString &aName)
{
    // The invalid variant still counts as a value, so `run` accepts the name and binds a NULL.
    m_values.insert(aName, QVariant());
}

void TQuery::run()
{
    if (!m_conexao || !m_conexao->isOpen()) throw ESqlError(QStringLiteral("Sem conexão com o banco de dados."), 0);
    for (const QString &name : std::as_const(m_names))
        if (!m_values.contains(name)) throw ESqlError(QStringLiteral("O parâmetro \"%1\" não recebeu valor.").arg(name), 0);
    m_query = QSqlQuery(m_conexao->database());
    // Has to be set before the statement executes; rows can then be read only forwards, which is
    // all `Next` needs.
    m_query.setForwardOnly(true);
    bool ok;
    if (m_occurrences.isEmpty()) {
        ok = m_query.exec(m_positional);
    } else {
        ok = m_query.prepare(m_positional);
        if (ok) {
            for (const QString &name : std::as_const(m_occurrences)) {
                const QVariant v = m_values.value(name);
                // An unset variant binds as NULL of the text type.
                m_query.addBindValue(v.isValid() ? v : QVariant(QMetaType::fromType<QString>()));
            }
            ok = m_query.exec();
        }
    }
    if (!ok) throw ESqlError(m_query.lastError());
}

void TQuery::ExecSQL()
{
    run();
}

void TQuery::Open()
{
    run();
}

bool TQuery::Next()
{
    return m_query.next();
}

QVariant TQuery::Value(const QString &aColumn) const
{
    // QSqlRecord ignores case in names and gives the first match, so a second column of the same
    // name is reachable only by index.
    const int i = m_query.record().indexOf(aColumn);
    if (i < 0) throw ESqlError(QStringLiteral("A coluna \"%1\" não existe no resultado.").arg(aColumn), 0);
    return m_query.value(i);
}

bool TQuery::IsNull(const QString &aColumn) const
{
    const int i = m_query.record().indexOf(aColumn);
    if (i < 0) throw ESqlError(QStringLiteral("A coluna \"%1\" não existe no resultado.").arg(aColumn), 0);
    return m_query.isNull(i);
}
