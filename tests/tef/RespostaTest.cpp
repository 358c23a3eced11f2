/*
 * Checks how the raw lines of a payment answer become typed properties, instalments and totals. A
 * test stores fields either through the response, which escapes the text and numbers repeated
 * fields, or directly in its Conteudo when it needs an exact sequence. ConteudoToProperty must
 * then run before the properties are compared. The pending list test skips the lines and sets the
 * amounts by hand.
 */
#include "core/Windows1252.h"
#include "tef/TEFResposta.h"

#include <gtest/gtest.h>

namespace {
// Amounts are parsed from text, so the expected values are exact decimals.
Currency C(const char *s) { return Currency::parse(QString::fromLatin1(s)); }
}

TEST(TEFRespostaTest, CliSiTefFieldsRepeatAndEscape)
{
    TFxTEFDRespCliSiTef r;
    r.GravaInformacao(121, QStringLiteral("primeira"));
    r.GravaInformacao(121, QStringLiteral("LINHA 1\nLINHA\r\n2"));
    // Field 600 keeps both values, at sequences 001 and 002, while the second value of field 121
    // replaced the first at sequence 000.
    r.GravaInformacao(600, QStringLiteral("10012027"));
    r.GravaInformacao(600, QStringLiteral("10022027"));
    r.GravaInformacao(131, QStringLiteral("CRÉDITO"));
    // Line breaks and accented letters are stored as \x and two hex digits, so a value with
    // several lines still fits on one line of the file. É becomes \xC9, its Windows-1252 byte.
    EXPECT_EQ(r.Conteudo.Conteudo(),
              QStringList({"121-000 = LINHA 1\\x0ALINHA\\x0D\\x0A2", "131-000 = CR\\xC9DITO", "600-001 = 10012027",
                           "600-002 = 10022027"}));
    // Only a complete pair of hex digits is decoded: \x41 gives A, while \x4 and \xZZ stay as they
    // were.
    EXPECT_EQ(TEFDesescapar(QStringLiteral("a\\x4\\xZZ\\x41")), QStringLiteral("a\\x4\\xZZA"));

    r.ConteudoToProperty();
    // A lone LF and a CR LF each count as one line break, so the receipt has three lines and no
    // blank one.
    EXPECT_EQ(r.ImagemComprovante1aVia, QStringList({"LINHA 1", "LINHA", "2"}));
    EXPECT_EQ(r.Instituicao, QStringLiteral("CRÉDITO"));
    EXPECT_EQ(r.QtdLinhasComprovante, 3);
    EXPECT_TRUE(r.Confirmar);
}

TEST(TEFRespostaTest, PaymentKindOfField100)
{
    using P = TFxTEFRespParceladoPor;
    using O = TFxTEFRespTipoOperacao;
    // The first two digits choose the card kind, 01 for debit and 02 for credit; the next two
    // choose the form of payment. "0203" is therefore credit with parcADM and "0202" credit with
    // parcLoja. "01" alone reads as paid at sight, and "0309" is neither debit nor credit.
    struct Caso {
        const char *valor;
        bool debito, credito;
        P parcelado;
        O operacao;
    } casos[] = {
        {"0203", false, true, P::parcADM, O::opParcelado},
        {"01", true, false, P::parcNenhum, O::opAvista},
        {"0202", false, true, P::parcLoja, O::opParcelado},
        {"0101", true, false, P::parcNenhum, O::opPreDatado},
        {"0309", false, false, P::parcNenhum, O::opOutras},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.valor);
        TFxTEFDRespCliSiTef r;
        r.GravaInformacao(100, QString::fromLatin1(c.valor));
        r.ConteudoToProperty();
        EXPECT_EQ(r.ModalidadePagto, QString::fromLatin1(c.valor));
        EXPECT_EQ(r.Debito, c.debito);
        EXPECT_EQ(r.Credito, c.credito);
        EXPECT_EQ(r.ParceladoPor, c.parcelado);
        EXPECT_EQ(r.TipoOperacao, c.operacao);
    }
}

TEST(TEFRespostaTest, AmountsCardDataAndInternalLines)
{
    TFxTEFDRespCliSiTef r;
    // The 899 lines are internal data, written straight into Conteudo at a chosen sequence.
    r.Conteudo.GravaInformacao(899, 100, QStringLiteral("CRT"));
    r.Conteudo.GravaInformacao(899, 101, QStringLiteral("37"));
    r.Conteudo.GravaInformacao(899, 102, QStringLiteral("143005"));
    r.Conteudo.GravaInformacao(899, 103, QStringLiteral("10000"));
    r.Conteudo.GravaInformacao(899, 3, QStringLiteral("2"));
    // Both amounts are in cents: 20 withdrawn here, and a discount of 5 in field 4029 below.
    r.GravaInformacao(130, QStringLiteral("2000"));
    r.GravaInformacao(4029, QStringLiteral("500"));
    r.GravaInformacao(134, QStringLiteral("000123"));
    r.GravaInformacao(105, QStringLiteral("20261216143005"));
    r.GravaInformacao(950, QStringLiteral("01027058000191"));
    r.GravaInformacao(1190, QStringLiteral("4321"));
    r.GravaInformacao(501, QStringLiteral("0"));
    r.ConteudoToProperty();
    EXPECT_EQ(r.ValorTotal, C("115"));   // 100 + 20 - 5
    EXPECT_EQ(r.Saque, C("20"));
    EXPECT_EQ(r.Desconto, C("5"));
    EXPECT_EQ(r.Header(), "CRT");
    EXPECT_EQ(r.ID(), 37);
    EXPECT_EQ(r.DocumentoVinculado, "143005");
    EXPECT_EQ(r.OrdemPagamento(), 2);
    // The NSU is kept as text, so its leading zeros survive.
    EXPECT_EQ(r.NSU, "000123");
    EXPECT_EQ(r.DataHoraTransacaoHost, QDateTime(QDate(2026, 12, 16), QTime(14, 30, 5)));
    EXPECT_EQ(r.NFCeSAT.CNPJCredenciadora, "01027058000191");
    EXPECT_EQ(r.NFCeSAT.UltimosQuatroDigitos, "4321");
    EXPECT_EQ(r.TipoPessoa, QLatin1Char('J'));
    EXPECT_FALSE(r.Confirmar);

    // A copy reads the same lines again.
    TFxTEFDRespCliSiTef copia;
    // The path is stored without the surrounding spaces, as the copy shows below.
    r.SetArqBackup(QStringLiteral("  /tmp/x.tef "));
    copia.Assign(r);
    EXPECT_EQ(copia.ValorTotal, C("115"));
    EXPECT_EQ(copia.ArqBackup(), "/tmp/x.tef");
    EXPECT_EQ(copia.TipoGP, TFxTEFDTipo::gpCliSiTef);

    // Clear empties the lines and the values but keeps TipoGP.
    r.Clear();
    EXPECT_EQ(r.ValorTotal, Currency());
    EXPECT_EQ(r.Conteudo.Count(), 0);
    EXPECT_EQ(r.TipoPessoa, QLatin1Char(' '));
    EXPECT_EQ(r.TipoGP, TFxTEFDTipo::gpCliSiTef);
}

TEST(TEFRespostaTest, InstalmentsFromFieldsOrComputedTheLastTakingTheRest)
{
    TFxTEFDRespCliSiTef r;
    r.Conteudo.GravaInformacao(899, 103, QStringLiteral("10000"));
    r.GravaInformacao(105, QStringLiteral("20261216143005"));
    r.GravaInformacao(505, QStringLiteral("3"));
    r.GravaInformacao(134, QStringLiteral("777"));
    r.ConteudoToProperty();
    ASSERT_EQ(r.Parcelas.size(), 3u);
    const QDate host(2026, 12, 16);
    // 100 / 3 is rounded to 33.33; the last instalment takes 100 - 66.66 = 33.34, so the sum stays
    // exact.
    const Currency valores[] = {C("33.33"), C("33.33"), C("33.34")};
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n + 1);
        EXPECT_EQ(r.Parcelas[size_t(n)].Valor, valores[n]);
        // With no dates in the answer, due dates fall every 30 days from the host's date: 15
        // January, 14 February and 16 March 2027.
        EXPECT_EQ(r.Parcelas[size_t(n)].Vencimento, host.addDays(30 * (n + 1)));
        // With no NSU per instalment, each one takes that of the payment.
        EXPECT_EQ(r.Parcelas[size_t(n)].NSUParcela, "777");
    }

    // Given dates and values: 140 at sequence 1, 140 + 508 days later, 524 and 525.
    TFxTEFDRespCliSiTef d;
    d.Conteudo.GravaInformacao(899, 103, QStringLiteral("10001"));
    // The count comes from field 511 here and from field 505 above.
    d.GravaInformacao(511, QStringLiteral("2"));
    d.Conteudo.GravaInformacao(140, 1, QStringLiteral("10012027"));
    d.Conteudo.GravaInformacao(140, 2, QStringLiteral("10022027"));
    // Five days are added to the second date: 10 February becomes 15 February.
    d.Conteudo.GravaInformacao(508, 2, QStringLiteral("5"));
    d.Conteudo.GravaInformacao(524, 1, QStringLiteral("6000"));
    d.Conteudo.GravaInformacao(525, 2, QStringLiteral("4001"));
    d.ConteudoToProperty();
    ASSERT_EQ(d.Parcelas.size(), 2u);
    EXPECT_EQ(d.Parcelas[0].Vencimento, QDate(2027, 1, 10));
    EXPECT_EQ(d.Parcelas[0].Valor, C("60"));
    EXPECT_EQ(d.Parcelas[1].Vencimento, QDate(2027, 2, 15));
    EXPECT_EQ(d.Parcelas[1].Valor, C("40.01"));

    // Half a cent goes to the even cent: 0,05 in two is 0,02 (0,025), the last 0,03.
    TFxTEFDRespCliSiTef m;
    m.Conteudo.GravaInformacao(899, 103, QStringLiteral("005"));
    m.GravaInformacao(505, QStringLiteral("2"));
    m.ConteudoToProperty();
    ASSERT_EQ(m.Parcelas.size(), 2u);
    EXPECT_EQ(m.Parcelas[0].Valor, C("0.02"));
    EXPECT_EQ(m.Parcelas[1].Valor, C("0.03"));
}

TEST(TEFRespostaTest, PendingListTotals)
{
    TFxTEFDRespostasPendentes l;
    // The base response class is enough here, since the list totals only use these four
    // properties.
    const auto resp = [](const char *total, const char *saque, const char *desconto, int ordem) {
        auto r = std::make_unique<TFxTEFDResp>();
        r->ValorTotal = C(total);
        r->Saque = C(saque);
        r->Desconto = C(desconto);
        r->SetOrdemPagamento(ordem);
        return r;
    };
    l.Add(resp("30", "0", "1.25", 0));
    l.Add(resp("50", "10", "0.75", 1));
    // The withdrawal is taken off: 30 + (50 - 10) = 70.
    EXPECT_EQ(l.TotalPago(), C("70"));
    // The discounts are added up and given as a negative amount: -(1.25 + 0.75).
    EXPECT_EQ(l.TotalDesconto(), C("-2"));
    l.SaldoAPagar = C("100");
    EXPECT_EQ(l.SaldoRestante(), C("68.75"));   // only the unregistered one: 30 + 1,25 requested

    TFxTEFDRespostasPendentes um;
    um.Add(resp("30", "0", "0", 0));
    um.SaldoAPagar = C("100");
    EXPECT_EQ(um.SaldoRestante(), C("70"));
}
