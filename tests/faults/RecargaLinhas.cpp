// The top-up's posting of a sale the provider confirmed (from the sale window and from
// "Pendentes", both through LancarVendaRecarga), against the database as a peer: the posting
// once, whatever the COMMIT met, and "não foi lançada" told only of a posting the server does not
// hold.
#include "Matriz.h"
#include "core/Clock.h"
#include "core/ConfigTable.h"
#include "core/DataModule.h"
#include "core/Globais.h"
#include "access/ControleAcesso.h"
#include "support/RepasseBanco.h"
#include "support/ScriptedUser.h"
#include "support/TestDatabase.h"
#include "support/TestEnv.h"
#include "topup/LancamentoRecarga.h"

#include <gtest/gtest.h>

namespace {
using F = TRepasseBanco::Falha;
// What the cashier is expected to be told once the fault has hit the COMMIT: nothing (Gravada),
// that the posting failed (NaoGravada), or that its fate could not be established (Incerta).
enum class TFim { Gravada, NaoGravada, Incerta };

// Runs one fault scenario. The connection under test reaches the server through the relay, while
// db checks the tables without using that connection. fim only changes the expected dialogue: the
// final counts are the same in every scenario, because each must end with a single posting.
void lancamento(F falha, TFim fim)
{
    TTestHome home;
    TTestDatabase db;
    ASSERT_DB(db);
    TManualClock relogio{QDateTime(QDate(2026, 12, 15), QTime(10, 0))};
    Clock::install(&relogio);
    const QString usuario = QStringLiteral("mr_") + db.name();
    ASSERT_TRUE(db.runSql(QStringLiteral("CREATE USER '%1'@'127.0.0.1' IDENTIFIED BY 'pw'; GRANT ALL ON `%2`.* TO '%1'@'127.0.0.1';"
                                         "INSERT INTO tipo_pg (codTipoPg, descricao) VALUES ('01', 'DINHEIRO');"
                                         "INSERT INTO caixas (idCaixa, descricao) VALUES (3, 'RECARGA');")
                              .arg(usuario, db.name())));
    TRepasseBanco repasse(db.port());
    ASSERT_GT(repasse.porta(), 0);
    TConexao via;
    TConexao::Params p;
    p.host = QStringLiteral("127.0.0.1");
    p.port = repasse.porta();
    p.user = usuario;
    p.password = QStringLiteral("pw");
    p.database = db.name();
    ASSERT_TRUE(via.open(p)) << via.lastErrorText().toStdString();
    SetConexaoDados(&via);
    TDM1::GetInstance().UsarConexao(&via);   // the payment types the posting reads
    Operador::Definir(QStringLiteral("5"), QStringLiteral("ANA"));
    // Undoes the global set-up even when a later ASSERT returns early. It is declared after db,
    // relogio and via, so it is destroyed before them and no global is left pointing at a dead
    // object.
    struct Fim {
        QString usuario;
        const TTestDatabase &db;
        ~Fim()
        {
            TDM1::GetInstance().UsarConexao(nullptr);
            SetConexaoDados(nullptr);
            Clock::install(nullptr);
            db.runSql(QStringLiteral("DROP USER IF EXISTS '%1'@'127.0.0.1';").arg(usuario));
        }
    } fimDoTeste{usuario, db};

    topup::TContaRecarga conta;
    conta.IdCaixa = 3;
    conta.CodContasCaixa = QStringLiteral("REC");
    topup::TVendaRecargaConfirmada venda;
    venda.Compra = 7;
    // Larger than 4294967295, so a 32-bit integer anywhere on the way would corrupt it.
    venda.CodOnline = 9000000007;
    venda.Valor = Currency::parse(QStringLiteral("15"));
    venda.Historico = QStringLiteral("Venda de recarga: CLARO 15 | COD ONLINE: 9000000007");
    venda.Produto = QStringLiteral("plano CLARO 15");

    TScriptedUser u;
    // The Yes answer asks for another attempt, so the count of one below also covers the retry.
    if (fim == TFim::NaoGravada)
        u.expectMessage(QStringLiteral("Ocorreu um erro ao lançar conta: Sem conexão com o banco de dados."), IUserInteraction::IdYes);
    if (fim == TFim::Incerta) {
        // Refused only now, since via.open above had to get through the relay.
        repasse.recusarLigacoes(true);
        // The cashier answers once the server can be reached again: the same key asks first.
        u.expectMessage(QStringLiteral("Não foi possível saber se a venda de recarga foi lançada no caixa: "), IUserInteraction::IdYes)
            .then([&] { repasse.recusarLigacoes(false); });
    }
    // Armed last, so that opening the connection and the rest of the set-up cannot use up the
    // fault.
    repasse.armar(falha);
    EXPECT_TRUE(topup::LancarVendaRecarga(via, conta, venda, QStringLiteral("Recarga")));
    // Proves the fault really struck, and once; otherwise the Gravada scenario would pass on an
    // undisturbed COMMIT.
    EXPECT_EQ(repasse.cortados(), 1);
    EXPECT_TRUE(u.allConsumed());
    // No dialogue beyond the scripted one: a lost reply whose posting is found on the server must
    // stay silent.
    EXPECT_EQ(u.seen().size(), fim == TFim::Gravada ? 0 : 1) << u.messages().join('\n').toStdString();
    // Posted once: one receivable and its cash-book row.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT CONCAT(COUNT(*), ' ', IFNULL(SUM(valor), 0)) FROM contas WHERE idCaixa = 3")),
              QStringLiteral("1 15"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM livro_caixa WHERE idCaixa = 3")),
              QStringLiteral("1"));
}

// Keep this above linhas, whose rows copy it during static initialisation, which follows the order
// of definition.
const QString kCaminho = QStringLiteral("Recarga: lançamento no caixa (venda e Pendentes)");
// Each row pairs the labels of a case with the scenario that runs it. The lost reply appears
// twice: with the server reachable the outcome can be looked up silently, without it the cashier
// has to be asked.
const matriz::TRegistro linhas{
    {kCaminho, matriz::par::Commit, matriz::falha::RespostaPerdida, matriz::passo::Nenhum,
     [] { lancamento(F::RespostaPerdida, TFim::Gravada); }},
    {kCaminho, matriz::par::Commit, matriz::falha::CaiuAntes, QStringLiteral("\"Deseja tentar lançar novamente?\" Sim"),
     [] { lancamento(F::CaiAntes, TFim::NaoGravada); }},
    {kCaminho, matriz::par::Commit, matriz::falha::CommitAtrasado, QStringLiteral("\"Deseja tentar lançar novamente?\" Sim"),
     [] { lancamento(F::CommitAtrasado, TFim::NaoGravada); }},
    {kCaminho, matriz::par::Commit, QStringLiteral("resposta perdida, consulta sem servidor"),
     QStringLiteral("\"Deseja tentar lançar novamente?\" Sim"), [] { lancamento(F::RespostaPerdida, TFim::Incerta); }},
};
}
