// The committed sales as the card clients ask them at start-up: a counter sale finished on the real
// server with a card paid in instalments records its control number and amount until it is
// cancelled; a closed connection cannot say.
#include "core/Clock.h"
#include "core/Connection.h"
#include "sale/PagamentosTEFVenda.h"
#include "sale/Venda.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

namespace {
Currency C(const char *s) { return Currency::parse(QString::fromLatin1(s)); }
}

// Commits a cash-and-card sale through TVenda, then looks it up by control number and amount
// through TPagamentosTEFVenda. The lookup must find it only while both match and the sale is not
// cancelled.
TEST(PagamentosTEFVenda, ACardPaymentIsRecordedByItsCommittedSaleUntilTheSaleIsCancelled)
{
    TManualClock clock{QDateTime(QDate(2026, 12, 15), QTime(16, 0))};
    Clock::install(&clock);
    TTestDatabase db;
    ASSERT_DB(db);
    // The sale below depends on these rows: product 1 with stock in idEstoque 1, and payment types
    // '01' and '04', where only '04' is marked parcelado.
    ASSERT_TRUE(db.runSql(QStringLiteral(
        "INSERT INTO produtos (idProduto, nome, tpManufatura, cstICMS, pICMS, cstPIS, cstCOFINS, cstIPI, codCfop, un, ncm)"
        " VALUES (1, 'P1', 'T', '00', 18, '01', '01', '99', '5102', 'UN', '09012100');"
        "INSERT INTO produtos_estoque (idProduto, idEstoque, estoque) VALUES (1, 1, 100000);"
        "INSERT INTO tipo_pg (codTipoPg, descricao, parcelado, tPag) VALUES ('01', 'DINHEIRO', 'N', 1), ('04', 'CREDITO', 'S', 3);"
        "INSERT INTO configuracoes VALUES ('INFOGERAL', 'CODCONTASCAIXAVENDA', '1.01.001');")));
    TVenda::SetEstacao({1, QStringLiteral("3"), QStringLiteral("OPERADOR3"), false});
    qint64 idVenda = 0;
    {
        // The sale lives in its own block and is destroyed before any lookup, so the answers
        // cannot lean on the object. Only idVenda is carried out.
        TVenda venda(&db.conexao(), TModoVenda::VendaBalcao);
        auto it = std::make_unique<TItemVendaDto>();
        it->IdProduto = 1;
        it->Nome = QStringLiteral("P1");
        it->Tipo = QStringLiteral("P");
        it->IdEstoque = 1;
        it->Qtde = Currency(1);
        it->ValUn = C("100");
        venda.AddItem(std::move(it));
        auto lista = std::make_shared<TListaFormaPgto>();
        auto dinheiro = std::make_shared<TFormaPgtoDto>();
        dinheiro->CodTipoPg = QStringLiteral("01");
        dinheiro->SetTipoNFCe(TTipoNFCe::Dinheiro);
        dinheiro->Valor = C("10");
        lista->Add(dinheiro);
        auto cartao = std::make_shared<TFormaPgtoDto>();
        cartao->CodTipoPg = QStringLiteral("04");
        cartao->SetTipoNFCe(TTipoNFCe::CartaoCredito);
        cartao->Tipo = TTipoFormaPgto::Parcela;
        cartao->QtdeParcelas = 3;
        cartao->SetVencimento(Clock::today());
        // 10 in cash plus 90 on the card covers the single item of 100 exactly, so no change is
        // involved.
        cartao->Valor = C("90");
        cartao->TipoIntegracao = 1;
        cartao->NumeroControle = QStringLiteral("000555");
        lista->Add(cartao);
        venda.SetPagamento(lista);
        const auto r = venda.PreFinalizar(TTipoEmissaoDocumento::dNaoFiscal);
        ASSERT_FALSE(r.HasError) << r.Mensage.toStdString();
        ASSERT_FALSE(venda.Confirmar().HasError);
        idVenda = venda.GetDados()->IdVenda;
    }
    ASSERT_GT(idVenda, 0);
    // One card line in three instalments became three contas rows with the same control number.
    // The lookup is still made with the full 90 and must name one sale.
    ASSERT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM contas WHERE NumeroControle = '000555'")).toInt(), 3);

    // Asked on the connection the sale was committed on, as the start asks on the data module's.
    TPagamentosTEFVenda pagamentos(db.conexao());
    using S = IPagamentosTEF::TSituacao;
    struct Caso {
        const char *nome;
        const char *sql;   // run and committed first
        QString controle;
        Currency valor;
        S situacao;
        qint64 venda;
    };
    // The cases run in order on the same database, and the cancellation stays in force once
    // committed, so that case has to remain last.
    const Caso casos[] = {
        {"its control number and amount", "", QStringLiteral("000555"), C("90"), S::Registrado, idVenda},
        {"another amount", "", QStringLiteral("000555"), C("50"), S::Ausente, 0},
        {"another control number", "", QStringLiteral("000556"), C("90"), S::Ausente, 0},
        {"the sale cancelled", "UPDATE vendas SET status = 'C'", QStringLiteral("000555"), C("90"), S::Ausente, 0},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        if (*c.sql) {
            ASSERT_TRUE(db.runSql(QString::fromLatin1(c.sql)));
            ASSERT_TRUE(db.conexao().Commit());
        }
        // Starting from -1, a value no case expects, shows that Consultar also writes the output
        // when nothing is found: it must become 0.
        qint64 achada = -1;
        EXPECT_EQ(pagamentos.Consultar(c.controle, c.valor, achada), c.situacao);
        EXPECT_EQ(achada, c.venda);
    }
    // With the connection closed the answer must be SemResposta, not Ausente, so a caller can tell
    // "not recorded" from "could not ask".
    db.conexao().close();
    qint64 achada = -1;
    EXPECT_EQ(pagamentos.Consultar(QStringLiteral("000555"), C("90"), achada), S::SemResposta);
    // The station and the clock are set globally. The clock is a local of this test, so its
    // pointer must be withdrawn before it goes out of scope.
    TVenda::SetEstacao({});
    Clock::install(nullptr);
}
