#include "core/ConfigTable.h"

#include "core/ClassErrors.h"
#include "core/Connection.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {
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
    const QVariant v = valor.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(textoDoValor(valor));
    QSqlQuery q(conexao.database());
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM configuracoes WHERE grupo = ? AND chave = ?"));
    q.addBindValue(g);
    q.addBindValue(k);
    executar(q);
    const bool existe = q.next() && q.value(0).toInt() > 0;
    QSqlQuery w(conexao.database());
    if (existe) {
        w.prepare(QStringLiteral("UPDATE configuracoes SET valor = ? WHERE grupo = ? AND chave = ?"));
        w.addBindValue(v);
        w.addBindValue(g);
        w.addBindValue(k);
    } else {
        w.prepare(QStringLiteral("INSERT INTO configuracoes (grupo, chave, valor) VALUES (?, ?, ?)"));
        w.addBindValue(g);
        w.addBindValue(k);
        w.addBindValue(v);
    }
    executar(w);
}
}

QVariant GetConfig(const QString &grupo, const QString &chave, const QVariant &padrao, TConexao &conexao)
{
    try {
        if (!conexao.isOpen()) throw EMavoError(QStringLiteral("A conexão com o banco de dados está fechada."));
        QSqlQuery q(conexao.database());
        q.prepare(QStringLiteral("SELECT valor FROM configuracoes WHERE grupo = ? AND chave = ?"));
        q.addBindValue(grupo.toUpper());
        q.addBindValue(chave.toUpper());
        executar(q);
        if (!q.next() || q.value(0).isNull()) return padrao;
        return q.value(0);
    } catch (const EMavoError &e) {
        throw EMavoError(QStringLiteral("Erro GetConfig.\r") + e.message());
    }
}

QVariantList GetConfigs(const QString &grupo, const QStringList &chaves, const QVariant &padrao, TConexao &conexao)
{
    try {
        if (!conexao.isOpen()) throw EMavoError(QStringLiteral("A conexão com o banco de dados está fechada."));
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
            const int i = q.value(0).toInt() - 1;
            if (i < 0 || i >= chaves.size() || lido[i]) continue;
            lido[i] = true;
            if (!q.value(1).isNull()) valores[i] = q.value(1);
        }
        return valores;
    } catch (const EMavoError &e) {
        throw EMavoError(QStringLiteral("Erro GetConfig.\r") + e.message());
    }
}

void SetConfig(const QString &grupo, const QString &chave, const QVariant &valor, TConexao &conexao, bool commit)
{
    try {
        if (!conexao.isOpen()) throw EMavoError(QStringLiteral("A conexão com o banco de dados está fechada."));
        // Committing, the write is its own transaction: a conflict with another station repeats it.
        if (commit) {
            ConflitoBanco::Repetir(conexao, [&] {
                gravarConfig(grupo, chave, valor, conexao);
                if (!conexao.Commit()) throw EMavoError(conexao.lastErrorText());
                return true;
            });
            return;
        }
        gravarConfig(grupo, chave, valor, conexao);
    } catch (const EMavoError &e) {
        throw EMavoError(QStringLiteral("Erro SetConfig.\r") + e.message());
    }
}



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
TConexao *g_conexaoDados = nullptr;
}

TConexao &ConexaoDados()
{
    if (!g_conexaoDados) throw EMavoError(QStringLiteral("A conexão do módulo de dados não foi criada."));
    return *g_conexaoDados;
}

void SetConexaoDados(TConexao *conexao) { g_conexaoDados = conexao; }
