#include "core/ClassErrors.h"
#include "core/ConfigIni.h"
#include "core/ConfigTable.h"
#include "core/ErrorLog.h"
#include "support/CommitRecusado.h"
#include "support/ConflitoInjetado.h"
#include "support/ContadoresSessao.h"
#include "support/TestDatabase.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>
#include <functional>
#include <gtest/gtest.h>

// With the server stopped, every read and write of the settings says only that the connection is
// gone (its prefix and the driver's text go to the error log); a commit the server refuses keeps
// the server's words.
TEST(ConfigTable, AStoppedServerSaysTheConnectionIsGone)
{
    TTestHome home;
    TPrivateServer servidor;
    ASSERT_TRUE(servidor.ok());
    auto db = servidor.database();
    ASSERT_DB(*db);
    TConexao &c = db->conexao();
    SetConfig("InfoGeral", "Chave", 1, c, true);
    {
        TCommitRecusado recusado(c);
        ASSERT_TRUE(recusado.ok());
        try {
            SetConfig("InfoGeral", "Chave", 2, c, true);
            ADD_FAILURE();
        } catch (const EMavoError &e) {
            EXPECT_TRUE(e.message().startsWith("Erro SetConfig.\rXAER_RMFAIL")) << e.message().toStdString();
        }
    }
    EXPECT_EQ(GetConfig("InfoGeral", "Chave", 0, c).toInt(), 1);
    servidor.stop();
    struct Caso { const char *nome; std::function<void()> operacao; QString prefixo; };
    const Caso casos[] = {
        {"GetConfig", [&] { GetConfig("InfoGeral", "Chave", 0, c); }, "Erro GetConfig.\r"},
        {"GetConfigs", [&] { GetConfigs("InfoGeral", {"Chave", "Outra"}, 0, c); }, "Erro GetConfig.\r"},
        {"SetConfig", [&] { SetConfig("InfoGeral", "Chave", 3, c, true); }, "Erro SetConfig.\r"},
    };
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.nome);
        const QString esperado = "Sem conexão com o banco de dados.";
        try {
            k.operacao();
            ADD_FAILURE();
        } catch (const EMavoError &e) {
            EXPECT_EQ(e.message(), esperado);
        }
        // The prefix and the driver's text go to the error log.
        QFile log(ArquivoLogErro());
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QString registrado = QString::fromUtf8(log.readAll());
        EXPECT_TRUE(registrado.contains(k.prefixo + esperado)) << registrado.toStdString();
        EXPECT_TRUE(registrado.contains(QRegularExpression(QRegularExpression::escape(esperado) + "\r[^\r\n]+")))
            << registrado.toStdString();
    }
}

// The settings writer that commits owns its transaction: a conflict with another station's
// (at a cluster node, its commit of the same key) repeats the write; without the commit the caller
// owns the transaction and gets the Portuguese text.
TEST(ConfigTable, ACommittingWriteIsRepeatedAfterAConflict)
{
    TTestDatabase db;
    ASSERT_DB(db);
    ASSERT_TRUE(db.runSql(GatilhoConflito(QStringLiteral("configuracoes"))));
    TConexao &c = db.conexao();
    QSqlQuery q(c.database());
    ASSERT_TRUE(q.exec(QStringLiteral("SET @conflitos = 2")));
    const long long antes = ConflitoBanco::RepeticoesFeitas();
    SetConfig("InfoGeral", "Chave", 7, c, true);
    EXPECT_EQ(ConflitoBanco::RepeticoesFeitas() - antes, 2);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT CONCAT(grupo, '/', chave, '=', valor) FROM configuracoes")), QStringLiteral("INFOGERAL/CHAVE=7"));

    ASSERT_TRUE(q.exec(QStringLiteral("SET @conflitos = 1")));
    try {
        SetConfig("InfoGeral", "Outra", 8, c, false);
        ADD_FAILURE() << "no error";
    } catch (const EMavoError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Erro SetConfig.\rA gravação no banco de dados conflitou com a de outra estação. Tente novamente."));
    }
    EXPECT_EQ(ConflitoBanco::RepeticoesFeitas() - antes, 2);
}

TEST(ConfigTable, GetAndSetConfig)
{
    TTestDatabase db;
    ASSERT_DB(db);
    TConexao &c = db.conexao();
    EXPECT_EQ(GetConfig("InfoGeral", "Falta", "padrao", c).toString().toStdString(), "padrao");
    ASSERT_TRUE(db.runSql("INSERT INTO configuracoes VALUES ('NULO', 'K', NULL), ('VAZIO', 'K', '')"));
    EXPECT_EQ(GetConfig("nulo", "k", 7, c).toInt(), 7);
    EXPECT_EQ(GetConfig("Vazio", "K", "padrao", c).toString().toStdString(), "");

    SetConfig("infoGeral", "TipoComissao", 2, c, false);
    EXPECT_EQ(GetConfig("INFOGERAL", "tipocomissao", 0, c).toString().toStdString(), "2");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM configuracoes WHERE grupo = 'INFOGERAL'").toStdString(), "0");   // not committed
    SetConfig("InfoGeral", "TipoComissao", 3, c, true);
    EXPECT_EQ(db.scalar("SELECT CONCAT(grupo, '/', chave, '=', valor) FROM configuracoes WHERE grupo = 'INFOGERAL'").toStdString(),
              "INFOGERAL/TIPOCOMISSAO=3");
    SetConfig("Email", "Ativo", true, c, true);
    EXPECT_EQ(GetConfig("email", "ativo", false, c).toString().toStdString(), "True");
    EXPECT_TRUE(ConfigBool(GetConfig("email", "ativo", false, c), false));
    EXPECT_FALSE(ConfigBool(QVariant("FALSE"), true));

    // Quotes and backslashes are data, never SQL.
    SetConfig("g'rupo", "ch\\ave'; DROP TABLE configuracoes; --", "v'al", c, true);
    EXPECT_EQ(GetConfig("G'RUPO", "CH\\AVE'; DROP TABLE CONFIGURACOES; --", "", c).toString().toStdString(), "v'al");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM configuracoes WHERE grupo = 'G''RUPO'").toStdString(), "1");

    // Several keys at once read as GetConfig reads each one.
    ASSERT_TRUE(db.runSql("INSERT INTO configuracoes VALUES ('VARIAS', 'Misto', 'm'), ('VARIAS', 'NULA', NULL)"));
    const QVariantList v = GetConfigs("varias", {"MISTO", "nula", "falta"}, "padrao", c);
    ASSERT_EQ(v.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(v[i].toString(), GetConfig("varias", QStringList{"MISTO", "nula", "falta"}[i], "padrao", c).toString()) << i;
    EXPECT_EQ(v[0].toString().toStdString(), "m");

    TConexao fechada;
    EXPECT_THROW(GetConfigs("a", {"b"}, 1, fechada), EMavoError);
    try {
        GetConfig("a", "b", 1, fechada);
        ADD_FAILURE();
    } catch (const EMavoError &e) {
        // A closed link is the outage: its sentence alone, without the reader's name.
        EXPECT_EQ(e.message(), QStringLiteral("Sem conexão com o banco de dados."));
    }
    try {
        SetConfig("a", "b", 1, fechada, true);
        ADD_FAILURE();
    } catch (const EMavoError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Sem conexão com o banco de dados."));
    }
}

// Settings read ahead answer every listed key as GetConfig reads it on its own (any case, NULL,
// empty, missing, quotes) without a statement each; keys not listed, other connections and reads
// after it ends go to the server, and a key written meanwhile reads as written.
TEST(ConfigTable, SettingsReadAheadAnswerAsEachReadWould)
{
    TTestDatabase db;
    ASSERT_DB(db);
    TConexao &c = db.conexao();
    ASSERT_TRUE(db.runSql("INSERT INTO configuracoes VALUES ('INFOGERAL', 'MISTO', 'm'), ('INFOGERAL', 'NULA', NULL),"
                          " ('INFOGERAL', 'VAZIA', ''), ('NFCE', 'CFOP', '5405'), ('G''RUPO', 'CH''AVE', 'v''al'),"
                          " ('OUTRO', 'FORA', 'f')"));
    const QList<QPair<QString, QString>> chaves = {{"InfoGeral", "misto"}, {"infogeral", "Nula"}, {"InfoGeral", "Vazia"},
                                                   {"InfoGeral", "Falta"}, {"NFCe", "cfop"},        {"g'rupo", "ch'ave"}};
    QStringList esperado;
    for (const auto &k : chaves) esperado << GetConfig(k.first, k.second, "padrao", c).toString();
    ASSERT_EQ(esperado, QStringList({"m", "padrao", "", "padrao", "5405", "v'al"}));

    auto outra = db.newConnection();
    {
        TContadoresSessao contadores(c);
        const TConfigLida lida(c, chaves);
        EXPECT_EQ(contadores.comandos(), 1) << "one statement for every key";
        contadores.zerar();
        QStringList lido;
        for (const auto &k : chaves) lido << GetConfig(k.first.toUpper(), k.second.toLower(), "padrao", c).toString();
        EXPECT_EQ(lido, esperado);
        EXPECT_EQ(contadores.comandos(), 0) << "the listed keys were read ahead";
        contadores.zerar();
        EXPECT_EQ(GetConfig("Outro", "Fora", "", c).toString().toStdString(), "f");
        EXPECT_EQ(contadores.comandos(), 1) << "a key not listed is read from the server";

        SetConfig("NFCe", "CFOP", "5102", c, false);
        EXPECT_EQ(GetConfig("NFCe", "cfop", "", c).toString().toStdString(), "5102");
        SetConfig("InfoGeral", "Misto", "x", *outra, true);
        EXPECT_EQ(GetConfig("InfoGeral", "Misto", "", *outra).toString().toStdString(), "x") << "another connection reads the server";
    }
    TContadoresSessao contadores(c);
    EXPECT_EQ(GetConfig("InfoGeral", "Misto", "", c).toString().toStdString(), "x");
    EXPECT_EQ(contadores.comandos(), 1) << "after it ends every read goes to the server";
}
