// Finishing orders (under a sales plan) and mobile sales on the real server: which payment
// lines settle at once, which stay open receivables and when they fall due, and instalments
// in whole cents that add up to what they stand for.
#include "sale/PlanoVendasDto.h"
#include "sale/Venda.h"
#include "AmbienteVenda.h"
#include "support/TestDatabase.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

// Both test files have this helper; being in an unnamed namespace, the two do not clash when
// linked together.
Currency C(const char *s) { return Currency::parse(QString::fromLatin1(s)); }

// The least a sale needs to finish here: a product with tax data, a client, the payment types and
// the cash account, without which posting the receivables is refused.
const char *const kLoja =
    "INSERT INTO produtos (idProduto, nome, tpManufatura, cstICMS, pICMS, cstPIS, cstCOFINS, cstIPI, codCfop, un, ncm)"
    " VALUES (1, 'CAFE', 'T', '00', 18, '01', '01', '99', '5102', 'UN', '09012100');"
    "INSERT INTO pessoas (idPessoa, razaoSocial) VALUES (9, 'CLIENTE9');"
    "INSERT INTO tipo_pg (codTipoPg, descricao, parcelado, tPag) VALUES ('01', 'DINHEIRO', 'N', 1), ('02', 'CHEQUE', 'N', 2),"
    " ('03', 'CREDITO', 'S', 3), ('04', 'DEBITO', 'N', 4), ('05', 'LOJA', 'N', 5), ('10', 'VALE', 'N', 10),"
    " ('99', 'OUTROS', 'N', 99);"
    "INSERT INTO configuracoes VALUES ('INFOGERAL', 'CODCONTASCAIXAVENDA', '1.01.001');";

// Members are built in the order declared, so the sale environment with its fixed date is in place
// before the database.
class VendaPedidoMobile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_DB(db);
        ASSERT_TRUE(db.runSql(QString::fromLatin1(kLoja)));
    }
    // The sale's receivables: type:status:value:due date, in posting order.
    QString contas(qint64 mov)
    {
        // CONCAT_WS skips NULL fields, so a posting without a due date would show as a shorter
        // entry instead of turning the whole entry into NULL.
        return db.scalar(QStringLiteral("SELECT GROUP_CONCAT(CONCAT_WS(':', codTipoPg, status, valor, dtVencimento)"
                                        " ORDER BY idConta SEPARATOR ' | ') FROM contas WHERE tpOrigem = 'MOV' AND idOrigem = %1")
                             .arg(mov));
    }
    TAmbienteVenda amb;   // 15/12/2026
    TTestDatabase db;
};

// No payment list is set here: the lines come from the plan, a percentage as down payment and the
// rest in equal parts, one per interval.
TEST_F(VendaPedidoMobile, OrdersSettleByThePlanAndPostInstalmentsInCentsByItsIntervals)
{
    struct Caso {
        const char *nome;
        const char *entradaMin;     // percent of the total
        const char *codEnt, *codPar, *baixar;
        const char *contas;
    };
    // With 5 % down, 95 in three is 31.6666 a line. Cents are cut, not rounded, so the postings
    // are 31.66 with the missing 2 cents on the first: 31.68 + 31.66 + 31.66 = 95. A down payment
    // marked S is settled at once; if not, credit falls due a month later and the voucher today.
    const Caso casos[] = {
        // 100,00 in three, no down payment: 33,3333 a line, posted 33,34 + 33,33 + 33,33.
        {"dinheiro em 3 sem entrada", "0", "01", "01", "N",
         "01:A:33.34:2027-01-15 | 01:A:33.33:2027-02-15 | 01:A:33.33:2027-03-15"},
        {"entrada no crédito, baixar na hora", "10", "03", "03", "S",
         "03:P:10:2026-12-15 | 03:A:30:2027-01-15 | 03:A:30:2027-02-15 | 03:A:30:2027-03-15"},
        {"entrada no crédito sem baixar: um mês depois", "10", "03", "01", "N",
         "03:A:10:2027-01-15 | 01:A:30:2027-01-15 | 01:A:30:2027-02-15 | 01:A:30:2027-03-15"},
        {"entrada no débito, baixar na hora", "25", "04", "05", "S",
         "04:P:25:2026-12-15 | 05:A:25:2027-01-15 | 05:A:25:2027-02-15 | 05:A:25:2027-03-15"},
        {"entrada em vale sem baixar", "25", "10", "10", "N",
         "10:A:25:2026-12-15 | 10:A:25:2027-01-15 | 10:A:25:2027-02-15 | 10:A:25:2027-03-15"},
        {"entrada em dinheiro, crédito da loja em 3", "5", "01", "05", "S",
         "01:P:5:2026-12-15 | 05:A:31.68:2027-01-15 | 05:A:31.66:2027-02-15 | 05:A:31.66:2027-03-15"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TVenda venda(&db.conexao(), TModoVenda::Pedidos);
        venda.AddItem(ItemCafe(Currency(1), Currency(100)));
        auto plano = std::make_shared<TPlanoVendasDto>();
        plano->IdPlanoVenda = 1;
        plano->EntradaMin = C(c.entradaMin);
        // The string holds 30\30\30, the backslash being escaped: three intervals, hence three
        // instalments. 30 counts as a calendar month, since 30 days after 15 December would be 14
        // January and not the 15th.
        plano->Intervalo = QStringLiteral("30\\30\\30");
        plano->CodTipoPgEnt = QString::fromLatin1(c.codEnt);
        plano->CodTipoPgPar = QString::fromLatin1(c.codPar);
        plano->BaixarEntrada = QString::fromLatin1(c.baixar);
        venda.SetPlanoVenda(plano);
        venda.SetCliente(9);
        const TReturnBoolean r = venda.PreFinalizar(TTipoEmissaoDocumento::dNaoFiscal);
        ASSERT_FALSE(r.HasError) << r.Mensage.toStdString();
        ASSERT_TRUE(db.conexao().Commit());
        // Earlier cases leave their rows in the table; filtering by this sale's movement keeps
        // them apart.
        EXPECT_EQ(contas(venda.GetIdMovimentacao()).toStdString(), c.contas);
        // Summed in whole cents as an integer, so that the comparison does not depend on how
        // decimals are printed: 100 is 10000.
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT SUM(CAST(ROUND(valor * 100) AS SIGNED)) FROM contas"
                                           " WHERE tpOrigem = 'MOV' AND idOrigem = %1").arg(venda.GetIdMovimentacao())),
                  QStringLiteral("10000"));
    }
}

// On mobile sales the station's flag and the payment type decide together. With the flag on, cash
// and Outros are settled and the rest stays open; with it off, even cash stays open. Credit falls
// due a month later, the other plain lines today.
TEST_F(VendaPedidoMobile, MobileSalesSettleOnlyCashAtOnceAndKeepCardsAsReceivables)
{
    struct Linha { const char *cod; TTipoNFCe tipo; const char *valor; TTipoFormaPgto papel; int parcelas; };
    struct Caso {
        const char *nome;
        bool baixaAutomatica;
        std::vector<Linha> linhas;
        const char *contas;
    };
    const auto E = TTipoFormaPgto::Entrada;
    // The plain cases add up to the sale's 100. In the last one 40 + 2 x 30 does so only once the
    // instalment line is counted twice.
    const Caso casos[] = {
        {"baixa automática: só dinheiro e outros na hora", true,
         {{"01", TTipoNFCe::Dinheiro, "30", E, 0}, {"03", TTipoNFCe::CartaoCredito, "20", E, 0},
          {"04", TTipoNFCe::CartaoDebito, "15", E, 0}, {"05", TTipoNFCe::CreditoLoja, "15", E, 0},
          {"10", TTipoNFCe::ValeAlimentacao, "10", E, 0}, {"99", TTipoNFCe::Outros, "5", E, 0},
          {"02", TTipoNFCe::Cheque, "5", E, 0}},
         "01:P:30:2026-12-15 | 03:A:20:2027-01-15 | 04:A:15:2026-12-15 | 05:A:15:2026-12-15 | "
         "10:A:10:2026-12-15 | 99:P:5:2026-12-15 | 02:A:5:2026-12-15"},
        {"sem baixa automática: tudo em aberto", false,
         {{"01", TTipoNFCe::Dinheiro, "60", E, 0}, {"03", TTipoNFCe::CartaoCredito, "20", E, 0},
          {"10", TTipoNFCe::ValeRefeicao, "20", E, 0}},
         "01:A:60:2026-12-15 | 03:A:20:2027-01-15 | 10:A:20:2026-12-15"},
        // A mobile instalment line holds one instalment; dated from today by the plan's
        // intervals (45 days: a month and 15 days).
        {"parcelas no cartão pelo plano", true,
         {{"01", TTipoNFCe::Dinheiro, "40", E, 0}, {"03", TTipoNFCe::CartaoCredito, "30", TTipoFormaPgto::Parcela, 2}},
         "01:P:40:2026-12-15 | 03:A:30:2027-01-15 | 03:A:30:2027-03-02"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // The station is shared by the class, so it is set again for each case before the sale is
        // built.
        TVenda::SetEstacao({1, QStringLiteral("3"), QStringLiteral("OPERADOR3"), false, c.baixaAutomatica});
        TVenda venda(&db.conexao(), TModoVenda::Mobile);
        venda.AddItem(ItemCafe(Currency(1), Currency(100)));
        auto plano = std::make_shared<TPlanoVendasDto>();
        plano->IdPlanoVenda = 1;
        // Two intervals for two instalments, each counted from the previous due date: 15 January,
        // then a month and 15 days on, 2 March.
        plano->Intervalo = QStringLiteral("30\\45");
        venda.SetPlanoVenda(plano);
        venda.SetCliente(9);
        auto lista = std::make_shared<TListaFormaPgto>();
        for (const Linha &l : c.linhas) {
            auto f = LinhaPgto(l.cod, l.tipo, C(l.valor), l.papel, l.parcelas);
            // Today is just the starting point; the due dates expected above are the plan's
            // intervals added to it.
            if (l.parcelas > 0) f->SetVencimento(Clock::today());
            lista->Add(f);
        }
        // In the instalment case the list adds up to 70 against a sale of 100. The flag is held
        // just for SetPagamento and cleared again before the sale is finished.
        venda.PagamentoParcial = true;   // the instalment line holds one instalment of two
        venda.SetPagamento(lista);
        venda.PagamentoParcial = false;
        const TReturnBoolean r = venda.PreFinalizar(TTipoEmissaoDocumento::dNaoFiscal);
        ASSERT_FALSE(r.HasError) << r.Mensage.toStdString();
        ASSERT_TRUE(db.conexao().Commit());
        EXPECT_EQ(contas(venda.GetIdMovimentacao()).toStdString(), c.contas);
        // Only what was settled reaches the cash book.
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COALESCE(SUM(CAST(ROUND(l.valor * 100) AS SIGNED)), 0) FROM livro_caixa l JOIN contas c"
                                           " ON c.idConta = l.docGerador WHERE c.tpOrigem = 'MOV' AND c.idOrigem = %1")
                                .arg(venda.GetIdMovimentacao())),
                  db.scalar(QStringLiteral("SELECT COALESCE(SUM(CAST(ROUND(valor * 100) AS SIGNED)), 0) FROM contas WHERE status = 'P' AND tpOrigem = 'MOV'"
                                           " AND idOrigem = %1").arg(venda.GetIdMovimentacao())));
    }
}

} // namespace
