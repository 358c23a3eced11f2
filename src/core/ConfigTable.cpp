/*
 * Reads and writes the rows of the configuracoes table, which are addressed by group and key in
 * upper case and hold their values as text. GetConfig first asks the reads ahead (TConfigLida)
 * alive on the calling thread and queries the server only for a key none of them holds; GetConfigs
 * goes straight to the server. SetConfig drops the key from those reads ahead before writing, so a
 * later read on that thread sees the new value. A missing row and a NULL value both give the
 * caller's default, and ConfigBool turns stored text back into a flag.
 */
#include "core/ConfigTable.h"

#include "core/ClassErrors.h"
#include "core/ComandoPreparado.h"
#include "core/Connection.h"
#include "core/ErroBanco.h"
#include "core/EsperaTrava.h"

#include <QSqlError>
#include <QSet>
#include <QSqlQuery>

namespace {
constexpr int kEsperaS = 10;   // another station's row, at most

// A QVariant would turn a bool into "true" or "false"; the capitalised spelling keeps written
// flags the same as the textual defaults such as "True".
QString textoDoValor(const QVariant &v)
{
    if (v.typeId() == QMetaType::Bool) return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return v.toString();
}

void executar(QSqlQuery &q)
{
    if (!q.exec()) throw EMavoError(TextoErroBanco(q));
}

void gravarConfig(const QString &grupo, const QString &chave, const QVariant &valor, TConexao &conexao)
{
    const QString g = grupo.toUpper(), k = chave.toUpper();
    // A null value is bound as a typed NULL text, so the row stays but reads back as the caller's
    // default.
    const QVariant v = valor.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(textoDoValor(valor));
    QSqlQuery q(conexao.database());
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM configuracoes WHERE grupo = ? AND chave = ?"));
    q.addBindValue(g);
    q.addBindValue(k);
    executar(q);
    // Existence is asked separately because MySQL can report zero affected rows for an UPDATE that
    // sets the value already stored, which would look like a missing row.
    const bool existe = q.next() && q.value(0).toInt() > 0;
    // Another station writing the same row holds it to its commit: waited for in a device wait.
    QSqlQuery w(conexao.database());
    if (existe) {
        w.prepare(EsperaTrava::Fatia() + QStringLiteral("UPDATE configuracoes SET valor = ? WHERE grupo = ? AND chave = ?"));
        w.addBindValue(v);
        w.addBindValue(g);
        w.addBindValue(k);
    } else {
        // Placeholders are positional: here the value is bound last, while the UPDATE above takes
        // it first.
        w.prepare(EsperaTrava::Fatia() + QStringLiteral("INSERT INTO configuracoes (grupo, chave, valor) VALUES (?, ?, ?)"));
        w.addBindValue(g);
        w.addBindValue(k);
        w.addBindValue(v);
    }
    if (EsperaTrava::Executar(w, kEsperaS)) return;
    // 1205 is MySQL's lock wait timeout: the row was still held when the wait ran out, so the user
    // is told of the other station instead of seeing the raw error.
    if (w.lastError().nativeErrorCode() == QLatin1String("1205")) throw EMavoError(ErroBanco::outraEstacao());
    throw EMavoError(TextoErroBanco(w));
}

// The line break keeps the two parts apart: group "AB" with key "C" and group "A" with key "BC"
// give different names.
QString nomeDaChave(const QString &grupo, const QString &chave)
{
    return grupo.toUpper() + QLatin1Char('\n') + chave.toUpper();
}

// The reads ahead alive on this thread, the latest first (a connection is used by one thread).
thread_local TConfigLida *t_lidas = nullptr;
}

TConfigLida::TConfigLida(TConexao &conexao, const QList<QPair<QString, QString>> &chaves)
    : m_conexao(&conexao), m_anterior(t_lidas)
{
    // Linked in before any early return, so the destructor can unlink it in every case. A read
    // ahead that stops early holds no values, and GetConfig then queries key by key.
    t_lidas = this;
    if (chaves.isEmpty() || !conexao.isOpen()) return;
    // The server tells which key a row is, comparing as GetConfig's statement does (any case).
    QStringList casos, grupos;
    QSet<QString> vistos;
    for (int i = 0; i < chaves.size(); ++i) {
        // Each row comes back with the position of its key in the list: with two keys, a row
        // matching the second gives 1. Rows of the same groups that were not asked for give NULL
        // and are filtered out by the outer WHERE.
        casos << QStringLiteral("WHEN grupo = ? AND chave = ? THEN %1").arg(i);
        if (!vistos.contains(chaves[i].first.toUpper())) {
            vistos.insert(chaves[i].first.toUpper());
            grupos << chaves[i].first.toUpper();
        }
    }
    TComandoPreparado comando(conexao.database(), QStringLiteral("SELECT s.i, s.valor FROM (SELECT CASE ") + casos.join(QLatin1Char(' ')) +
                                                      QStringLiteral(" END AS i, valor FROM configuracoes WHERE grupo IN (") +
                                                      QStringList(grupos.size(), QStringLiteral("?")).join(QStringLiteral(", ")) +
                                                      QStringLiteral(")) s WHERE s.i IS NOT NULL"));
    if (!comando.preparado()) return;
    QSqlQuery &q = *comando;
    // Bound in the order the placeholders appear: the pairs of the CASE first, then the groups of
    // the IN list.
    for (const auto &c : chaves) {
        q.addBindValue(c.first.toUpper());
        q.addBindValue(c.second.toUpper());
    }
    for (const QString &g : std::as_const(grupos)) q.addBindValue(g);
    if (!q.exec()) return;
    QHash<QString, QVariant> valores;
    // Every requested key starts with an invalid value, which records "looked for, nothing there".
    // Without these entries an absent key would be queried again at each GetConfig.
    for (const auto &c : chaves) valores.insert(nomeDaChave(c.first, c.second), QVariant());
    while (q.next()) {
        const int i = q.value(0).toInt();
        if (i < 0 || i >= chaves.size() || q.value(1).isNull()) continue;
        valores.insert(nomeDaChave(chaves[i].first, chaves[i].second), q.value(1));
    }
    m_valores = std::move(valores);
}

TConfigLida::~TConfigLida()
{
    // Scoped objects end in reverse order, so this is the latest one.
    if (t_lidas == this) t_lidas = m_anterior;
}

bool TConfigLida::Lida(const TConexao &conexao, const QString &grupo, const QString &chave, QVariant *valor)
{
    const QString nome = nomeDaChave(grupo, chave);
    // The latest read ahead wins; one made for another connection, or lacking the key, is passed
    // over. True with an invalid value means the key is known to be absent.
    for (const TConfigLida *l = t_lidas; l; l = l->m_anterior) {
        if (l->m_conexao != &conexao) continue;
        const auto it = l->m_valores.constFind(nome);
        if (it == l->m_valores.constEnd()) continue;
        *valor = it.value();
        return true;
    }
    return false;
}

void TConfigLida::Esquecer(const TConexao &conexao, const QString &grupo, const QString &chave)
{
    // The entry is removed, not blanked, since a blank one would mean absent and yield the
    // default. It goes from every read ahead of this connection, or an older one would still
    // answer with the old value.
    const QString nome = nomeDaChave(grupo, chave);
    for (TConfigLida *l = t_lidas; l; l = l->m_anterior)
        if (l->m_conexao == &conexao) l->m_valores.remove(nome);
}

QVariant GetConfig(const QString &grupo, const QString &chave, const QVariant &padrao, TConexao &conexao)
{
    try {
        if (!conexao.isOpen()) throw EMavoError(ErroBanco::semConexao());
        QVariant lido;
        if (TConfigLida::Lida(conexao, grupo, chave, &lido)) return lido.isValid() ? lido : padrao;
        QSqlQuery q(conexao.database());
        q.prepare(QStringLiteral("SELECT valor FROM configuracoes WHERE grupo = ? AND chave = ?"));
        q.addBindValue(grupo.toUpper());
        q.addBindValue(chave.toUpper());
        executar(q);
        if (!q.next() || q.value(0).isNull()) return padrao;
        return q.value(0);
    } catch (const EMavoError &e) {
        throw EMavoError(ErroBanco::wrap(QStringLiteral("Erro GetConfig."), e.message()));
    }
}

// The result has one value per key, in the order of chaves, and starts filled with the default so
// that only rows holding a value replace it.
QVariantList GetConfigs(const QString &grupo, const QStringList &chaves, const QVariant &padrao, TConexao &conexao)
{
    try {
        if (!conexao.isOpen()) throw EMavoError(ErroBanco::semConexao());
        QVariantList valores(chaves.size(), padrao);
        if (chaves.isEmpty()) return valores;
        // The server tells which key a row is, matching it as GetConfig's comparison does (any case).
        QStringList marcas(chaves.size(), QStringLiteral("?"));
        QSqlQuery q(conexao.database());
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT s.i, s.valor FROM (SELECT FIELD(chave, ") + marcas.join(QStringLiteral(", "))
                  + QStringLiteral(") AS i, valor FROM configuracoes WHERE grupo = ?) s WHERE s.i > 0"));
        for (const QString &k : chaves) q.addBindValue(k.toUpper());
        q.addBindValue(grupo.toUpper());
        executar(q);
        QList<bool> lido(chaves.size(), false);
        while (q.next()) {
            // FIELD counts from 1 and gives 0 for no match: for keys A and B, a row of B gives 2
            // and lands at index 1.
            const int i = q.value(0).toInt() - 1;
            if (i < 0 || i >= chaves.size() || lido[i]) continue;
            lido[i] = true;
            if (!q.value(1).isNull()) valores[i] = q.value(1);
        }
        return valores;
    } catch (const EMavoError &e) {
        throw EMavoError(ErroBanco::wrap(QStringLiteral("Erro GetConfig."), e.message()));
    }
}

void SetConfig(const QString &grupo, const QString &chave, const QVariant &valor, TConexao &conexao, bool commit)
{
    try {
        if (!conexao.isOpen()) throw EMavoError(ErroBanco::semConexao());
        // Done before the write, so a failed write costs only a fresh query later.
        TConfigLida::Esquecer(conexao, grupo, chave);
        // Committing, the write is its own transaction: a conflict with another station repeats it.
        if (commit) {
            ConflitoBanco::Repetir(conexao, [&] {
                gravarConfig(grupo, chave, valor, conexao);
                if (!conexao.Commit()) throw EMavoError(conexao.lastErrorText());
                return true;
            });
            return;
        }
        // Without commit the write joins the caller's transaction and is not repeated here; the
        // caller must commit it.
        gravarConfig(grupo, chave, valor, conexao);
    } catch (const EMavoError &e) {
        throw EMavoError(ErroBanco::wrap(QStringLiteral("Erro SetConfig."), e.message()));
    }
}



// Accepts a real bool, "True" or "False" in any case, or a whole number where nonzero is true: "1"
// gives true and "0" false. Anything else, including empty text or NULL, gives padrao.
bool ConfigBool(const QVariant &v, bool padrao)
{
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    const QString t = v.toString().trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
    bool ok = false;
    const qlonglong n = t.toLongLong(&ok);
    return ok ? n != 0 : padrao;
}

QString ConfigTexto(const QVariant &v) { return v.isNull() ? QString() : textoDoValor(v); }

namespace {
// Held but not owned: nothing here deletes it, so the connection must outlive its use through
// ConexaoDados.
TConexao *g_conexaoDados = nullptr;
}

// Raises until SetConexaoDados has supplied a connection, and again after it is given null.
TConexao &ConexaoDados()
{
    if (!g_conexaoDados) throw EMavoError(QStringLiteral("A conexão do módulo de dados não foi criada."));
    return *g_conexaoDados;
}

void SetConexaoDados(TConexao *conexao) { g_conexaoDados = conexao; }
