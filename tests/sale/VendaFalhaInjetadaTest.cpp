// Finishing a sale when the server refuses a row or a setting is missing: nothing of the sale
// stays, the controller is as before, and the retry then finishes it as a first attempt would.
#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "sale/Venda.h"
#include "support/TestDatabase.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

QString scalar(TConexao &c, const QString &sql)
{
    QSqlQuery q(c.database());
    if (!q.exec(sql) || !q.next()) return QStringLiteral("<none>");
    return q.value(0).isNull() ? QStringLiteral("NULL") : q.value(0).toString();
}

TEST(VendaFalhaInjetada, RefusedRowOrMissingSettingLeavesNothingAndTheRetrySucceeds)
{
    struct Caso {
        const char *nome;
        const char *falha;      // SQL that makes the finishing fail
        const char *desfazer;   // SQL that puts it right
        const char *mensagem;   // part of the failure's message
    };
    const std::vector<Caso> casos = {
        {"contas recusada",
         "DELIMITER //\nCREATE TRIGGER recusa_conta BEFORE INSERT ON contas FOR EACH ROW"
         " BEGIN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'conta recusada'; END//\nDELIMITER ;\n",
         "DROP TRIGGER recusa_conta", "conta recusada"},
        {"itens recusado",
         "DELIMITER //\nCREATE TRIGGER recusa_itens BEFORE INSERT ON itens FOR EACH ROW"
         " BEGIN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'item da movimentacao recusado'; END//\nDELIMITER ;\n",
         "DROP TRIGGER recusa_itens", "item da movimentacao recusado"},
        {"conta do caixa ausente", "DELETE FROM configuracoes WHERE chave = 'CODCONTASCAIXAVENDA'",
         "INSERT INTO configuracoes VALUES ('INFOGERAL', 'CODCONTASCAIXAVENDA', '1.01.001')", ""},
    };
    const QStringList tabelas = {"vendas", "itens_vendas", "movimentacao", "itens", "contas"};
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TManualClock clock{QDateTime(QDate(2026, 12, 15), QTime(16, 0))};
        Clock::install(&clock);
        TTestDatabase db;
        ASSERT_DB(db);
        ASSERT_TRUE(db.runSql(QStringLiteral(
            "INSERT INTO produtos (idProduto, nome, tpManufatura, cstICMS, pICMS, cstPIS, cstCOFINS, cstIPI, codCfop, un, ncm)"
            " VALUES (1, 'P1', 'T', '00', 18, '01', '01', '99', '5102', 'UN', '09012100');"
            "INSERT INTO produtos_estoque (idProduto, idEstoque, estoque) VALUES (1, 1, 100);"
            "INSERT INTO tipo_pg (codTipoPg, descricao, parcelado, tPag) VALUES ('01', 'DINHEIRO', 'N', 1);"
            "INSERT INTO configuracoes VALUES ('INFOGERAL', 'CODCONTASCAIXAVENDA', '1.01.001');")));
        TVenda::SetEstacao({1, QStringLiteral("3"), QStringLiteral("OPERADOR3"), false});
        const auto contagem = [&] {
            QStringList r;
            for (const QString &t : tabelas) r << t + "=" + scalar(db.conexao(), "SELECT COUNT(*) FROM " + t);
            return r;
        };

        TVenda venda(&db.conexao(), TModoVenda::VendaBalcao);
        auto it = std::make_unique<TItemVendaDto>();
        it->IdProduto = 1;
        it->Nome = QStringLiteral("P1");
        it->Tipo = QStringLiteral("P");
        it->IdEstoque = 1;
        it->Qtde = Currency::parse(QStringLiteral("2"));
        it->ValUn = Currency::parse(QStringLiteral("10"));
        venda.AddItem(std::move(it));
        auto l = std::make_shared<TFormaPgtoDto>();
        l->CodTipoPg = QStringLiteral("01");
        l->SetTipoNFCe(TTipoNFCe::Dinheiro);
        l->Tipo = TTipoFormaPgto::Entrada;
        l->Valor = Currency::parse(QStringLiteral("25"));
        auto lista = std::make_shared<TListaFormaPgto>();
        lista->Add(l);
        venda.SetPagamento(lista);
        db.conexao().Commit();

        ASSERT_TRUE(db.runSql(QString::fromUtf8(c.falha)));
        const QStringList antes = contagem();
        db.conexao().Commit();
        // A refused step comes back as a failed result or is raised, after the undo in both cases.
        QString mensagem;
        try {
            auto falhou = venda.PreFinalizar(TTipoEmissaoDocumento::dNaoFiscal);
            EXPECT_TRUE(falhou.HasError);
            mensagem = falhou.HasError ? falhou.Mensage : QStringLiteral("<aceito>");
        } catch (const EMavoError &e) {
            mensagem = e.message();
        }
        EXPECT_TRUE(mensagem.contains(QString::fromUtf8(c.mensagem))) << mensagem.toStdString();
        db.conexao().Commit();   // the window's later commit must not store half a sale
        EXPECT_EQ(contagem(), antes);
        EXPECT_EQ(venda.GetDados()->IdVenda, 0);
        EXPECT_EQ(venda.GetDados()->Status, TStatusVenda::svAberta);
        EXPECT_EQ(venda.GetIdMovimentacao(), 0);
        EXPECT_EQ(venda.GetTroco(), Currency::parse(QStringLiteral("5")));

        db.conexao().Commit();   // the counts' reads end, so the schema change is not kept waiting
        ASSERT_TRUE(db.runSql(QString::fromUtf8(c.desfazer)));
        auto r = venda.PreFinalizar(TTipoEmissaoDocumento::dNaoFiscal);
        ASSERT_FALSE(r.HasError) << r.Mensage.toStdString();
        db.conexao().Commit();
        EXPECT_EQ(scalar(db.conexao(), QStringLiteral("SELECT COUNT(*) FROM vendas WHERE status = 'F'")), QStringLiteral("1"));
        EXPECT_EQ(scalar(db.conexao(), QStringLiteral("SELECT SUM(valor) FROM contas WHERE tpOrigem = 'MOV' AND idOrigem = %1")
                                           .arg(venda.GetIdMovimentacao())),
                  QStringLiteral("20"));
        TVenda::SetEstacao({});
        Clock::install(nullptr);
    }
}

} // namespace
