// Generated cash sales finished on the real server: the receivables add up to what was paid
// less the change, each in whole cents.
#include "core/Clock.h"
#include "sale/Venda.h"
#include "support/TestDatabase.h"

#include <QSqlQuery>
#include <gtest/gtest.h>
#include <random>

namespace {

TEST(VendaRecebiveis, GeneratedSalesPostWhatWasPaidLessTheChange)
{
    TManualClock clock{QDateTime(QDate(2026, 12, 15), QTime(16, 0))};
    Clock::install(&clock);
    TTestDatabase db;
    ASSERT_DB(db);
    ASSERT_TRUE(db.runSql(QStringLiteral(
        "INSERT INTO produtos (idProduto, nome, tpManufatura, cstICMS, pICMS, cstPIS, cstCOFINS, cstIPI, codCfop, un, ncm)"
        " VALUES (1, 'P1', 'T', '00', 18, '01', '01', '99', '5102', 'UN', '09012100');"
        "INSERT INTO produtos_estoque (idProduto, idEstoque, estoque) VALUES (1, 1, 100000);"
        "INSERT INTO tipo_pg (codTipoPg, descricao, parcelado, tPag) VALUES ('01', 'DINHEIRO', 'N', 1), ('02', 'OUTROS', 'N', 99);"
        "INSERT INTO configuracoes VALUES ('INFOGERAL', 'CODCONTASCAIXAVENDA', '1.01.001');")));
    TVenda::SetEstacao({1, QStringLiteral("3"), QStringLiteral("OPERADOR3"), false});

    std::mt19937 gerador(20261215);   // fixed seed: a failure repeats
    auto ate = [&](int n) { return int(gerador() % unsigned(n)); };
    for (int rodada = 0; rodada < 25; ++rodada) {
        TVenda venda(&db.conexao(), TModoVenda::VendaBalcao);
        const int itens = 1 + ate(4);
        for (int i = 0; i < itens; ++i) {
            auto it = std::make_unique<TItemVendaDto>();
            it->IdProduto = 1;
            it->Nome = QStringLiteral("P1");
            it->Tipo = QStringLiteral("P");
            it->IdEstoque = 1;
            it->Qtde = Currency::fromRaw((1 + ate(3000)) * 10);     // 0,001 to 3,000
            it->ValUn = Currency::fromRaw((1 + ate(99999)) * 10);  // up to 99,999
            venda.AddItem(std::move(it));
        }
        if (ate(2)) venda.SetValDesconto(Currency::fromRaw(ate(100) * 100), false);
        const Currency total = venda.GetDados()->GetTotal(true, true, true);
        // Cents paid: part in cash, the rest in another kind, sometimes more cash than owed.
        const qint64 centavos = (total.raw() + 99) / 100;
        const qint64 emDinheiro = centavos == 0 ? 0 : ate(int(centavos) + 1);
        const qint64 troco = ate(3) == 0 ? ate(5000) : 0;
        auto lista = std::make_shared<TListaFormaPgto>();
        Currency pago;
        const auto linha = [&](const char *cod, TTipoNFCe tipo, qint64 cents) {
            auto l = std::make_shared<TFormaPgtoDto>();
            l->CodTipoPg = QString::fromLatin1(cod);
            l->SetTipoNFCe(tipo);
            l->Tipo = TTipoFormaPgto::Entrada;
            l->Valor = Currency::fromRaw(cents * 100);
            pago += l->Valor;
            lista->Add(l);
        };
        linha("01", TTipoNFCe::Dinheiro, emDinheiro + troco);
        if (centavos - emDinheiro > 0) linha("02", TTipoNFCe::Outros, centavos - emDinheiro);
        venda.SetPagamento(lista);
        auto r = venda.PreFinalizar(TTipoEmissaoDocumento::dNaoFiscal);
        ASSERT_FALSE(r.HasError) << rodada << ": " << r.Mensage.toStdString();
        db.conexao().Commit();

        QSqlQuery q(db.conexao().database());
        q.prepare(QStringLiteral("SELECT valor FROM contas WHERE tpOrigem = 'MOV' AND idOrigem = :id"));
        q.bindValue(QStringLiteral(":id"), venda.GetIdMovimentacao());
        ASSERT_TRUE(q.exec());
        Currency soma;
        while (q.next()) {
            const Currency v = Currency::parse(q.value(0).toString());
            EXPECT_EQ(v.raw() % 100, 0) << rodada << ": " << q.value(0).toString().toStdString();
            soma += v;
        }
        EXPECT_FALSE(soma.isZero()) << rodada;
        EXPECT_EQ(soma, pago - venda.GetTroco()) << rodada << " paid " << pago.toString().toStdString() << " change "
                                                 << venda.GetTroco().toString().toStdString();
    }
    TVenda::SetEstacao({});
    Clock::install(nullptr);
}

} // namespace
