// Generated counter sales, orders and mobile sales finished on the real server with every
// payment kind: the receivables add up to what was paid less the change (an order: to its
// total), each in whole cents.
#include "core/Clock.h"
#include "sale/Calculo.h"
#include "sale/PlanoVendasDto.h"
#include "sale/Venda.h"
#include "support/TestDatabase.h"

#include <QSqlQuery>
#include <gtest/gtest.h>
#include <algorithm>
#include <iterator>
#include <random>

namespace {

// Each of the 45 rounds draws a random sale, pays it, finishes it and compares the credit rows
// posted in contas with an amount worked out beside it. The round number picks the mode in turn
// (counter, order, mobile), so each gets 15 rounds. The payment lines are built by a lambda that
// also adds up esperado; the counter and order modes then replace that sum by their own rule. The
// clock, the station and the product stock are shared by the rounds, while the sale, plan and
// payment list are new in each.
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
        "INSERT INTO tipo_pg (codTipoPg, descricao, parcelado, tPag) VALUES ('01', 'DINHEIRO', 'N', 1), ('02', 'OUTROS', 'N', 99),"
        " ('03', 'CHEQUE', 'N', 2), ('04', 'CREDITO', 'S', 3), ('05', 'DEBITO', 'N', 4), ('06', 'LOJA', 'N', 5),"
        " ('10', 'VALE ALIM', 'N', 10), ('11', 'VALE REF', 'N', 11), ('12', 'PRESENTE', 'N', 12), ('13', 'COMBUSTIVEL', 'N', 13);"
        "INSERT INTO configuracoes VALUES ('INFOGERAL', 'CODCONTASCAIXAVENDA', '1.01.001');")));
    TVenda::SetEstacao({1, QStringLiteral("3"), QStringLiteral("OPERADOR3"), false});

    std::mt19937 gerador(20261215);   // fixed seed: a failure repeats
    // Gives 0 to n - 1, so n must be above zero. Each call consumes the generator, so adding,
    // removing or moving a draw changes the sales that follow it.
    auto ate = [&](int n) { return int(gerador() % unsigned(n)); };
    struct Tipo { const char *cod; TTipoNFCe kind; };
    const Tipo tipos[] = {{"01", TTipoNFCe::Dinheiro}, {"02", TTipoNFCe::Outros}, {"03", TTipoNFCe::Cheque},
                          {"04", TTipoNFCe::CartaoCredito}, {"05", TTipoNFCe::CartaoDebito}, {"06", TTipoNFCe::CreditoLoja},
                          {"10", TTipoNFCe::ValeAlimentacao}, {"11", TTipoNFCe::ValeRefeicao},
                          {"12", TTipoNFCe::ValePresente}, {"13", TTipoNFCe::ValeCombustivel}};
    const int nTipos = int(std::size(tipos));
    for (int rodada = 0; rodada < 45; ++rodada) {
        const TModoVenda modo = rodada % 3 == 0 ? TModoVenda::VendaBalcao : rodada % 3 == 1 ? TModoVenda::Pedidos : TModoVenda::Mobile;
        TVenda::SetEstacao({1, QStringLiteral("3"), QStringLiteral("OPERADOR3"), false, ate(2) == 0});
        TVenda venda(&db.conexao(), modo);
        const int itens = 1 + ate(4);
        for (int i = 0; i < itens; ++i) {
            auto it = std::make_unique<TItemVendaDto>();
            it->IdProduto = 1;
            it->Nome = QStringLiteral("P1");
            it->Tipo = QStringLiteral("P");
            it->IdEstoque = 1;
            // Raw units are ten-thousandths: the smallest draw, 100 * 10 = 1000, is 0,1000.
            it->Qtde = Currency::fromRaw((100 + ate(2900)) * 10);     // 0,100 to 3,000
            it->ValUn = Currency::fromRaw((1000 + ate(99000)) * 10);  // 1,000 to 99,999
            venda.AddItem(std::move(it));
        }
        // The cheapest possible sale is 0,100 x 1,000 = 0,10, so this discount cannot use up the
        // whole total.
        if (ate(2)) venda.SetValDesconto(Currency::fromRaw(ate(10) * 100), false);   // at most 0,09
        // The plan of an order (and the instalment intervals of a mobile sale).
        auto plano = std::make_shared<TPlanoVendasDto>();
        plano->IdPlanoVenda = 1;
        const int parcelas = 1 + ate(6);
        QStringList dias;
        // One to six intervals, each 15, 30, 45 or 60 days; they are joined with a backslash into
        // the plan's text.
        for (int i = 0; i < parcelas; ++i) dias << QString::number(15 * (1 + ate(4)));
        plano->Intervalo = dias.join(QLatin1Char('\\'));
        plano->EntradaMin = Currency(ate(5) * 10);
        plano->CodTipoPgEnt = QString::fromLatin1(tipos[ate(nTipos)].cod);
        plano->CodTipoPgPar = QString::fromLatin1(tipos[ate(nTipos)].cod);
        plano->BaixarEntrada = ate(2) ? QStringLiteral("S") : QStringLiteral("N");
        if (modo != TModoVenda::VendaBalcao) venda.SetPlanoVenda(plano);
        const Currency total = venda.GetDados()->GetTotal(true, true, true);
        // Cents paid: part in one kind, the rest in another, sometimes more cash than owed;
        // a mobile sale may leave a part to instalments (its line holds one of them).
        const qint64 centavos = (total.raw() + 99) / 100;
        const qint64 primeira = centavos == 0 ? 0 : ate(int(centavos) + 1);
        // About one counter sale in three gets up to 49,99 on top; the other modes pay no excess.
        const qint64 troco = modo == TModoVenda::VendaBalcao && ate(3) == 0 ? ate(5000) : 0;
        auto lista = std::make_shared<TListaFormaPgto>();
        Currency esperado;
        // Adds a line to the list and its worth to esperado in one step, so the two cannot drift
        // apart.
        const auto linha = [&](const Tipo &t, qint64 cents, TTipoFormaPgto papel, int n) {
            auto l = std::make_shared<TFormaPgtoDto>();
            l->CodTipoPg = QString::fromLatin1(t.cod);
            l->SetTipoNFCe(t.kind);
            l->Tipo = papel;
            l->Valor = Currency::fromRaw(cents * 100);
            l->QtdeParcelas = n;
            if (n > 0) l->SetVencimento(Clock::today().addDays(ate(40)));
            // The value is taken as that of one instalment: 10,00 in 3 counts as 30,00. An entry
            // has n = 0 and counts once.
            esperado += l->Valor * Currency((long long)std::max(n, 1));
            lista->Add(l);
        };
        // An excess goes on tipos[0], cash, since it has to come back as change. The line is added
        // even when its share is zero.
        linha(troco > 0 ? tipos[0] : tipos[ate(nTipos)], primeira + troco, TTipoFormaPgto::Entrada, 0);
        const qint64 resto = centavos - primeira;
        if (resto > 0) {
            // With at least one cent per instalment, the division below for mobile sales cannot
            // give a zero value.
            const bool parcelar = modo != TModoVenda::Pedidos && ate(2) == 0 && resto >= parcelas;
            if (!parcelar) linha(tipos[ate(nTipos)], resto, TTipoFormaPgto::Entrada, 0);
            else if (modo == TModoVenda::VendaBalcao) linha(tipos[ate(nTipos)], resto, TTipoFormaPgto::Parcela, parcelas);
            else linha(tipos[ate(nTipos)], resto / parcelas, TTipoFormaPgto::Parcela, parcelas);
        }
        if (modo == TModoVenda::VendaBalcao) {
            // The counter's instalment line holds the whole amount.
            esperado = Currency();
            for (const auto &l : *lista) esperado += l->Valor;
        }
        // Has to be set before SetPagamento takes the list, and is cleared again before the sale
        // is finished.
        venda.PagamentoParcial = modo == TModoVenda::Mobile;   // a mobile line may hold one instalment of several
        venda.SetPagamento(lista);
        venda.PagamentoParcial = false;
        auto r = venda.PreFinalizar(TTipoEmissaoDocumento::dNaoFiscal);
        ASSERT_FALSE(r.HasError) << rodada << ": " << r.Mensage.toStdString();
        ASSERT_FALSE(venda.Confirmar().HasError);
        // An order is measured by its own total rounded to cents, not by the lines, whose sum was
        // rounded up.
        if (modo == TModoVenda::Pedidos) esperado = TCalculo::Arredondamento(-2, venda.GetDados()->GetTotal(true, true, true));
        else esperado -= venda.GetTroco();

        QSqlQuery q(db.conexao().database());
        q.prepare(QStringLiteral("SELECT valor FROM contas WHERE tpOrigem = 'MOV' AND idOrigem = :id AND tipo = 'C'"));
        q.bindValue(QStringLiteral(":id"), venda.GetIdMovimentacao());
        ASSERT_TRUE(q.exec());
        Currency soma;
        while (q.next()) {
            const Currency v = Currency::parse(q.value(0).toString());
            // Whole cents are multiples of 100 raw units: 12300 (1,23) passes, 12345 (1,2345) does
            // not.
            EXPECT_EQ(v.raw() % 100, 0) << rodada << ": " << q.value(0).toString().toStdString();
            soma += v;
        }
        // Keeps a round that posts nothing from passing when the expected amount is zero too.
        EXPECT_FALSE(soma.isZero()) << rodada;
        EXPECT_EQ(soma, esperado) << rodada << " mode " << int(modo) << " expected " << esperado.toString().toStdString();
    }
    TVenda::SetEstacao({});
    // The installed pointer refers to the local clock, so it is taken out before that object goes
    // out of scope.
    Clock::install(nullptr);
}

} // namespace
