// The window's commit after finishing is lost (the link to the server drops): finishing again
// writes one whole sale or nothing, never a sale without its header; and with the server out
// of reach every failure says so.
#include "sale/Venda.h"
#include "AmbienteVenda.h"
#include "core/ErrorLog.h"
#include "support/TestDatabase.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

const char *const kLoja =
    "INSERT INTO produtos (idProduto, nome, tpManufatura, cstICMS, pICMS, cstPIS, cstCOFINS, cstIPI, codCfop, un, ncm)"
    " VALUES (1, 'CAFE', 'T', '00', 18, '01', '01', '99', '5102', 'UN', '09012100');"
    "INSERT INTO tipo_pg (codTipoPg, descricao, parcelado, tPag) VALUES ('01', 'DINHEIRO', 'N', 1);"
    "INSERT INTO aidfs (idAidf, AIDF, especie, serie, ultimoNumero, numFinal) VALUES (1, 'NFCE', 'NFCe', 1, 0, 999);"
    "INSERT INTO configuracoes VALUES ('INFOGERAL', 'CODCONTASCAIXAVENDA', '1.01.001');";

class VendaConfirmacao : public ::testing::Test {
protected:
    TTestHome home;   // the error log's folder
    void SetUp() override
    {
        ASSERT_DB(db);
        ASSERT_TRUE(db.runSql(QString::fromLatin1(kLoja)));
        VendaDeDoisCafes(venda);
    }
    void derrubarConexao()
    {
        const qint64 id = db.conexao().connectionId();
        ASSERT_GT(id, 0);
        auto admin = db.newConnection();
        QSqlQuery q(admin->database());
        ASSERT_TRUE(q.exec(QStringLiteral("KILL %1").arg(id)));
    }
    // sales:items:movements:items of movements:receivables, and how many hang on a sale row.
    QString gravado()
    {
        return db.scalar(QStringLiteral(
            "SELECT CONCAT_WS(':', (SELECT COUNT(*) FROM vendas), (SELECT COUNT(*) FROM itens_vendas),"
            " (SELECT COUNT(*) FROM movimentacao), (SELECT COUNT(*) FROM itens), (SELECT COUNT(*) FROM contas),"
            " (SELECT COUNT(*) FROM itens_vendas i JOIN vendas v USING (idVenda)),"
            " (SELECT COUNT(*) FROM movimentacao m JOIN vendas v USING (idVenda)),"
            " (SELECT GROUP_CONCAT(ultimoNumero) FROM aidfs))"));
    }

    TAmbienteVenda amb;
    TTestDatabase db;
    TVenda venda{&db.conexao(), TModoVenda::VendaBalcao};
};

TEST_F(VendaConfirmacao, ALostCommitThroughTheControllerLetsTheRetryWriteTheWholeSale)
{
    ASSERT_FALSE(venda.PreFinalizar(TTipoEmissaoDocumento::NFCe).HasError);
    derrubarConexao();
    const TReturnBoolean c = venda.Confirmar();
    EXPECT_TRUE(c.HasError);
    EXPECT_TRUE(c.Mensage.startsWith(QStringLiteral("Não foi possível confirmar a venda no banco de dados.\r"))) << c.Mensage.toStdString();
    EXPECT_EQ(gravado(), QStringLiteral("0:0:0:0:0:0:0:0"));
    EXPECT_EQ(venda.GetDados()->Status, TStatusVenda::svAberta);
    EXPECT_EQ(venda.GetIdMovimentacao(), 0);

    ASSERT_TRUE(db.conexao().reconnect());
    const TReturnBoolean r = venda.PreFinalizar(TTipoEmissaoDocumento::NFCe);
    ASSERT_FALSE(r.HasError) << r.Mensage.toStdString();
    ASSERT_FALSE(venda.Confirmar().HasError);
    // One sale with its item, its movement with the number the lost attempt never kept.
    EXPECT_EQ(gravado(), QStringLiteral("1:1:1:1:1:1:1:1"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT CONCAT_WS(':', status, vTotal) FROM vendas")), QStringLiteral("F:20"));
}

TEST_F(VendaConfirmacao, ALostCommitTheControllerWasNotToldOfMakesTheRetryWriteNothing)
{
    ASSERT_FALSE(venda.PreFinalizar(TTipoEmissaoDocumento::NFCe).HasError);
    const qint64 id = venda.GetDados()->IdVenda;
    derrubarConexao();
    EXPECT_FALSE(db.conexao().Commit());
    ASSERT_TRUE(db.conexao().reconnect());
    const TReturnBoolean r = venda.PreFinalizar(TTipoEmissaoDocumento::NFCe);
    EXPECT_TRUE(r.HasError);
    EXPECT_TRUE(r.Mensage.endsWith(QStringLiteral("\rA venda %1 não está gravada no banco de dados.").arg(id)))
        << r.Mensage.toStdString();
    db.conexao().Commit();
    EXPECT_EQ(gravado(), QStringLiteral("0:0:0:0:0:0:0:0"));
}

TEST_F(VendaConfirmacao, WithoutTheServerTheFailureSaysTheConnectionIsGone)
{
    // The sentence alone: the class name and the driver's text go to the error log.
    const QString semConexao = QStringLiteral("Sem conexão com o banco de dados.");
    struct Caso { const char *nome; bool derrubar; };
    for (const Caso &c : {Caso{"conexão derrubada pelo servidor", true}, Caso{"conexão fechada", false}}) {
        SCOPED_TRACE(c.nome);
        if (c.derrubar) derrubarConexao();
        else db.conexao().close();
        const TReturnBoolean r = venda.PreFinalizar(TTipoEmissaoDocumento::NFCe);
        EXPECT_TRUE(r.HasError);
        EXPECT_EQ(r.Mensage, semConexao);
        ASSERT_TRUE(db.conexao().reconnect());
    }
    QFile log(ArquivoLogErro());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString registrado = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(registrado.contains(QRegularExpression(QRegularExpression::escape(semConexao) + QStringLiteral("\r[^\r\n]+"))))
        << registrado.toStdString();
    EXPECT_TRUE(registrado.contains(QStringLiteral("ESQLError\r") + semConexao)) << registrado.toStdString();
}

// The link lost while the numbering waits for the range another station holds: the sale says the
// connection is gone, as every other statement of the sale does.
TEST_F(VendaConfirmacao, TheLinkLostWhileTheNumberingWaitsSaysTheConnectionIsGone)
{
    auto outra = db.newConnection();
    QSqlQuery trava(outra->database());
    ASSERT_TRUE(trava.exec(QStringLiteral("SELECT ultimoNumero FROM aidfs WHERE idAidf = 1 FOR UPDATE")));
    const qint64 id = db.conexao().connectionId();
    ASSERT_GT(id, 0);
    // Drops the sale's link once its numbering waits for the lock in the server's queue. The
    // server renews its list of transactions only when nobody read it for 0.1 s: a pause between looks.
    std::atomic<bool> derrubada{false}, fim{false};
    std::thread vigia([&] {
        auto admin = db.newConnection();
        QSqlQuery q(admin->database());
        q.prepare(QStringLiteral("SELECT COUNT(*) FROM information_schema.INNODB_TRX WHERE trx_mysql_thread_id = ? AND trx_state = 'LOCK WAIT'"));
        while (!fim && !derrubada) {
            q.addBindValue(id);
            if (q.exec() && q.next() && q.value(0).toInt() > 0) {
                QSqlQuery k(admin->database());
                derrubada = k.exec(QStringLiteral("KILL %1").arg(id));
            }
            admin->Commit();
            QThread::msleep(200);
        }
    });
    const TReturnBoolean r = venda.PreFinalizar(TTipoEmissaoDocumento::NFCe);
    fim = true;
    vigia.join();
    ASSERT_TRUE(derrubada);
    EXPECT_TRUE(r.HasError);
    EXPECT_EQ(r.Mensage, QStringLiteral("Sem conexão com o banco de dados."));
    outra->Rollback();
    ASSERT_TRUE(db.conexao().reconnect());
    EXPECT_EQ(gravado(), QStringLiteral("0:0:0:0:0:0:0:0"));
}

} // namespace
