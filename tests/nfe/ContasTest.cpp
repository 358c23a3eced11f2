// The payments of an assembled note: their sums, the apportioning to the note's total and the
// billing and payment groups they become.
#include "NotasFixture.h"
#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "nfe/Contas.h"
#include "support/QtPrinters.h"
#include <gtest/gtest.h>

using namespace fis;
using namespace notasteste;

namespace {

// Amounts are given as decimal text, so no binary floating-point value enters the expected cents.
Currency C(const char *v) { return Currency::parse(QString::fromLatin1(v)); }

// Returns the new payment by reference, so a test can go on to fill in the card fields that have
// no parameter here.
TConta &conta(TLstContas &l, const char *valor, int tipo = 1, bool aVista = true)
{
    TConta &c = *l.New();
    c.Valor = C(valor);
    c.TipoPagamento = tipo;
    c.AVista = aVista;
    // The new payment is already counted, so the first falls due 30 days after kAgora and the
    // second after 60.
    c.DtVencimento = kAgora.date().addDays(30 * l.Count());
    return c;
}

// The fixtures' notes with their billing and payments taken away.
TNFe semPagamentos(int modelo)
{
    TNFe n;
    modelo == 65 ? preencherNFCe(n) : preencherNFe(n);
    n.pag.Clear();
    n.pag.vTroco = Currency();
    n.Cobr = TCobr();
    return n;
}

TEST(ContasTest, SomasERateioAteOTotalDaNota)
{
    struct Caso {
        const char *nome;
        QList<const char *> valores;
        const char *total;
        QList<const char *> depois;
    };
    // Three payments of 33.33 make 99.99, and the missing 0.01 goes to the first of the equals.
    // For 10.00 and 20.00 against 30.01 it goes to the larger. Where the sum is too high, each is
    // scaled: 60.00, 30.00 and 30.00 make 120.00, and times 100/120 that gives 50.00, 25.00 and
    // 25.00.
    const Caso casos[] = {
        {"99,99 de 100,00", {"50.00", "49.99"}, "100.00", {"50.01", "49.99"}},
        {"três a menos", {"33.33", "33.33", "33.33"}, "100.00", {"33.34", "33.33", "33.33"}},
        // In proportion to the exact values: equal payments stay equal.
        {"a mais", {"60.00", "60.00"}, "100.00", {"50.00", "50.00"}},
        {"a mais, três desiguais", {"60.00", "30.00", "30.00"}, "100.00", {"50.00", "25.00", "25.00"}},
        {"sobra ao maior", {"10.00", "20.00"}, "30.01", {"10.00", "20.01"}},
        {"já igual", {"70.00", "30.00"}, "100.00", {"70.00", "30.00"}},
        {"vazia", {}, "100.00", {}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TLstContas l;
        for (const char *v : c.valores)
            conta(l, v);
        // RatiarContas works towards TotalNota, so the total has to be set before the call.
        l.TotalNota = C(c.total);
        l.RatiarContas();
        QList<Currency> depois, esperado;
        for (const TConta &x : l)
            depois << x.Valor;
        for (const char *v : c.depois)
            esperado << C(v);
        EXPECT_EQ(depois, esperado);
        // An empty list stays empty and its sum cannot reach 100.00, so it is left out of this
        // check.
        if (!l.isEmpty())
            EXPECT_EQ(l.GetTotalConta(), l.TotalNota);
    }

    TLstContas l;
    conta(l, "10.00", 1, true);
    conta(l, "25.50", 15, false);
    l.TotalNota = C("35.50");
    l.TotalDesconto = C("4.50");
    EXPECT_EQ(l.GetTotalConta(), C("35.50"));
    // The split follows the AVista flag given to each payment: 10.00 at sight and 25.50 on term.
    EXPECT_EQ(l.GetAVistaConta(), C("10.00"));
    EXPECT_EQ(l.GetAPrazoConta(), C("25.50"));
    EXPECT_EQ(l.GetLiquidoNota(), C("35.50"));
    // TotalNota is already net of the discount, so the gross value adds it back: 35.50 + 4.50 =
    // 40.00.
    EXPECT_EQ(l.GetBrutoNota(), C("40.00"));
}

TEST(ContasTest, NFeRecebeFaturaDuplicatasEPagamentosQuePassamNasRegras)
{
    TManualClock relogio(kAgora);
    // Fixes the time at kAgora, the same moment from which conta counts the due dates, so the rule
    // check at the end does not depend on the day the test runs.
    Clock::install(&relogio);
    TNFe n = semPagamentos(55);
    TLstContas l;
    conta(l, "12.95", 15, false);
    TConta &cartao = conta(l, "12.95", 3, true);
    cartao.TipoIntegracao = 2;
    cartao.CNPJAdquirente = QStringLiteral("01027058000191");
    cartao.CodigoBandeira = 2;
    cartao.NumeroAutorizacao = QStringLiteral("123456");
    // Two payments of 12.95 make exactly 25.90, so nothing has to be apportioned here.
    l.TotalNota = C("25.90");
    l.PreencherNota(n, 4711, 1);

    EXPECT_EQ(n.Cobr.Fat.nFat, QStringLiteral("4711"));
    EXPECT_EQ(n.Cobr.Fat.vOrig, C("25.90"));
    EXPECT_EQ(n.Cobr.Fat.vLiq, C("25.90"));
    ASSERT_EQ(n.Cobr.Dup.Count(), 2);
    EXPECT_EQ(n.Cobr.Dup[0].nDup, QStringLiteral("001"));
    EXPECT_EQ(n.Cobr.Dup[1].nDup, QStringLiteral("002"));
    EXPECT_EQ(n.Cobr.Dup[1].dVenc.date(), kAgora.date().addDays(60));
    ASSERT_EQ(n.pag.Count(), 2);
    EXPECT_EQ(n.pag[0].tPag, fpBoletoBancario);
    EXPECT_EQ(n.pag[0].indPag, ipPrazo);
    EXPECT_EQ(n.pag[1].tPag, fpCartaoCredito);
    EXPECT_EQ(n.pag[1].indPag, ipVista);
    EXPECT_EQ(n.pag[1].tpIntegra, tiPagNaoIntegrado);
    EXPECT_EQ(n.pag[1].CNPJ, QStringLiteral("01027058000191"));
    EXPECT_EQ(n.pag[1].tBand, bcMasterCard);
    EXPECT_EQ(n.pag[1].cAut, QStringLiteral("123456"));
    EXPECT_EQ(n.pag[0].CNPJ, QString());   // card fields only for cards
    // An empty text means that no business rule rejected the note, so the groups built here also
    // agree with the rest of the fixture.
    EXPECT_EQ(ListarRejeicoesRegrasNegocios(n, kConfigRegras), QString());
    Clock::install(nullptr);
}

TEST(ContasTest, NotaSemContasPagaEmDinheiroOuSemPagamento)
{
    struct Caso {
        int modelo;
        int finNFe;   // as the database stores it
        TfisFormaPagamento tPag;
        const char *vPag;
    };
    // With no payments given, finNFe decides: 1 and 2 yield one cash payment of the whole note, 3
    // and 4 a single "no payment" entry of zero.
    const Caso casos[] = {
        {65, 1, fpDinheiro, "25.90"},
        {55, 2, fpDinheiro, "25.90"},
        {55, 3, fpSemPagamento, "0"},
        {55, 4, fpSemPagamento, "0"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(std::to_string(c.modelo) + " finNFe " + std::to_string(c.finNFe));
        TNFe n = semPagamentos(c.modelo);
        // The list is a fresh temporary with no payment and no total set, so the 25.90 expected
        // below has to come from the note itself.
        TLstContas().PreencherNota(n, 1, c.finNFe);
        ASSERT_EQ(n.pag.Count(), 1);
        EXPECT_EQ(n.pag[0].tPag, c.tPag);
        EXPECT_EQ(n.pag[0].vPag, C(c.vPag));
        EXPECT_EQ(n.Cobr.Dup.Count(), 0);
        EXPECT_EQ(n.Cobr.Fat.nFat, QString());
    }
    // an NFC-e has no billing even with payments
    TNFe n = semPagamentos(65);
    TLstContas l;
    conta(l, "25.90");
    l.PreencherNota(n, 1, 1);
    EXPECT_EQ(n.Cobr.Dup.Count(), 0);
    EXPECT_EQ(n.pag.Count(), 1);
}

TEST(ContasTest, CodigoForaDoLeiauteRecusadoSemTocarANota)
{
    struct Caso {
        int tipo, bandeira;
        QString erro;
    };
    // The first two rows pair a bad payment type with a bandeira of 1, and the last two pair card
    // types with a bad bandeira, so each row has a single cause.
    const Caso casos[] = {
        {6, 1, QStringLiteral(" tPag inválido")},
        {0, 1, QStringLiteral(" tPag inválido")},
        {4, 10, QStringLiteral(" CodigoBandeira inválido")},
        {3, 0, QStringLiteral(" CodigoBandeira inválido")},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.erro.toStdString() + " " + std::to_string(c.tipo) + "/" + std::to_string(c.bandeira));
        TNFe n = semPagamentos(55);
        TLstContas l;
        // If payments were written to the note one by one, this valid one would already be there
        // when the second is refused. The zero counts below rule that out.
        conta(l, "10.00");   // a good one first
        conta(l, "15.90", c.tipo).CodigoBandeira = c.bandeira;
        try {
            l.PreencherNota(n, 1, 1);
            ADD_FAILURE() << "não recusou";
        } catch (const EMavoError &e) {
            // The comparison is exact, including the blank at the start of the message.
            EXPECT_EQ(e.message(), c.erro);
        }
        EXPECT_EQ(n.pag.Count(), 0);
        EXPECT_EQ(n.Cobr.Dup.Count(), 0);
    }
}

} // namespace
