#include "tef/DPOS.h"
#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "core/ConfigIni.h"
#include "support/ScriptedUser.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {
// Amounts are written with a decimal point: C("12.50") is what the library receives as
// 000000001250, in cents.
Currency C(const char *s) { return Currency::parse(QString::fromLatin1(s)); }

// A debit of 90,00 in three monthly instalments.
TTransacao debitoEmTresParcelas()
{
    TTransacao t;
    t.Tipo = TTipoTransacao::ttDebito;
    t.Valor = C("90");
    t.TipoOperacao = TTipoOperacao::toPA;
    t.NumeroParcelas = 3;
    return t;
}

// The formatters the client uses, for the tests.
class TDPOSAberto : public TDPOS {
public:
    using ATEF::FormataNumero;
    using ATEF::FormataTexto;
    using ATEF::FormataValor;
};
}

// The DPOS client on the stand-in library: a scenario file, the journal of its calls, receipts in
// a folder of a fresh data folder, the station 1, a manual clock in November.
class DPOSTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installed before a client exists, because the instalment dates are worked out from this
        // clock.
        Clock::install(&relogio);
        // Drops the singleton an earlier test may have left, so the settings below go into a new
        // instance.
        TConfigIni::DeleteInstance();
        QDir().mkpath(cupons());
        TTEF &cfg = TConfigIni::GetInstance().TEF();
        cfg.SetBibliotecaDPOS(QStringLiteral(DPOS_STANDIN_LIB));
        cfg.SetCaminhoCupom(cupons());
        cfg.SetPDV(1);
        qputenv("MAVO_STANDIN_SCRIPT", home.file(QStringLiteral("cenario.txt")).toLocal8Bit());
        qputenv("MAVO_STANDIN_JOURNAL", home.file(QStringLiteral("diario.txt")).toLocal8Bit());
        // Gives a test without a script of its own the three base lines, so its first transaction
        // is 000123.
        cenario({});
    }
    void TearDown() override
    {
        qunsetenv("MAVO_STANDIN_SCRIPT");
        qunsetenv("MAVO_STANDIN_JOURNAL");
        TConfigIni::DeleteInstance();
        // The installed clock is a member of this fixture and is destroyed with it, so the global
        // pointer has to be dropped here.
        Clock::install(nullptr);
    }
    QString cupons() const { return home.file(QStringLiteral("cupons")); }
    // Replaces the whole scenario: WriteOnly truncates the file, so lines of an earlier call are
    // gone and only the three base lines come back by themselves. A failed ASSERT leaves just this
    // method, and the test goes on.
    void cenario(const QStringList &linhas)
    {
        QFile f(home.file(QStringLiteral("cenario.txt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((QStringList({"controle=123", "pasta=" + cupons(), "pdv=1"}) + linhas).join(QLatin1Char('\n')).toUtf8());
    }
    // A journal that does not exist yet reads as an empty list, which is how a test shows that no
    // call reached the library.
    QStringList diario() const
    {
        QFile f(home.file(QStringLiteral("diario.txt")));
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Takes a pattern, not a plain name. The anchor and the word boundary keep ConfirmaCartao from
    // matching ConfirmaCartaoCredito, while "ConfirmaCartao\\w+" gathers the entry points of the
    // separate kinds.
    QStringList chamadas(const QString &entrada) const { return diario().filter(QRegularExpression("^" + entrada + "\\b")); }

    TTestHome home;
    // A date late in November makes three monthly instalments cross the end of the year: December,
    // January, February.
    TManualClock relogio{QDateTime(QDate(2026, 11, 20), QTime(15, 0))};
};

TEST_F(DPOSTest, CreditPassesFixedWidthFieldsAndRecordsTheTransaction)
{
    // The log fields come back through ObtemLogUltimaTransacao and are converted on the way: the
    // validity 2812 has the year first and is read as 12/28, the network 12 becomes Paggo, the
    // brand 12 becomes 4, and the discount 150 is 1,50.
    cenario({"log.ultimos4=4321", "log.validade=2812", "log.autorizacao=654321", "log.rede=12", "log.desconto=000000000150",
             "log.bandeira=12", "log.cnpj=01027058000191", "log.dono=MARIA DA SILVA"});
    TDPOS tef;
    TTransacao t;
    t.NomeFormaPG = QStringLiteral("[3] CRÉDITO");
    t.Valor = C("12.50");
    t.TipoOperacao = TTipoOperacao::toFL;
    t.NumeroParcelas = 3;
    ASSERT_TRUE(tef.EfetuaTransacao(t));
    // Each field has a fixed width: 12.50 goes as 1250 cents filled to twelve digits, the coupon
    // number that was not set as 000000, and three instalments as 03. The log is read twice after
    // the payment, plain and extended.
    EXPECT_EQ(diario(), QStringList({"TransacaoCartaoCreditoCompleta [000000001250] [000000] [] [FL] [03] [000000000000] "
                                     "[000000000000] [N] [] -> 0 000123",
                                     "ObtemLogUltimaTransacao []", "ObtemLogUltimaTransacao [LOGESTENDIDO]"}));
    EXPECT_EQ(tef.NumControle(), "000123");
    EXPECT_EQ(tef.GetDesconto(), C("1.50"));

    const TDadosNFCe d = tef.GetDadosNFCe();
    EXPECT_EQ(d.UltimosQuatroDigitos, "4321");
    EXPECT_EQ(d.DataExpiracao, "12/28");
    EXPECT_EQ(d.NumeroAutorizacao, "654321");
    EXPECT_EQ(d.InstituicaoFinanceira, "Paggo");
    EXPECT_EQ(d.Bandeira, 4);
    EXPECT_EQ(d.CNPJ, "01027058000191");
    EXPECT_EQ(d.DonoCartao, "MARIA DA SILVA");
    EXPECT_EQ(d.BinCartao, "000000");

    TListaTransacoesEfetuadas &lista = tef.GetTransacoesEfetuadas();
    ASSERT_EQ(lista.Count(), 1);
    EXPECT_EQ(lista[0]->NumeroControle, "000123");
    // The recorded amount is net of the discount: 12.50 less 1.50 is 11. The receipt below still
    // shows the 1250 cents that were sent.
    EXPECT_EQ(lista[0]->ValorOperacao, C("11"));
    EXPECT_EQ(lista[0]->QtdeParcelas, 3);
    EXPECT_EQ(lista[0]->FormaPgto, t.NomeFormaPG);
    EXPECT_FALSE(lista[0]->ImpressoCCD);
    EXPECT_EQ(lista[0]->Comprovante1Via, QStringList({"COMPROVANTE CREDITO", "CONTROLE 000123", "VALOR 000000001250"}));
    // The list is on disk before the confirmation, so a run killed at this point leaves a trace
    // for the next start.
    EXPECT_TRUE(QFile::exists(home.file(QStringLiteral("ListaTransacoesEfetuadas.ini"))));

    // The sale receipt of control 123 at station 1 is 000123.001.
    EXPECT_EQ(tef.GetImpressao(QStringLiteral("123")), lista[0]->Comprovante1Via);
    // The confirmation takes the kind and the control number, and the kind selects the entry
    // point: credit ends in ConfirmaCartaoCredito.
    EXPECT_TRUE(tef.Confirmacao(TTipoTransacao::ttCredito, QStringLiteral("000123")));
    EXPECT_EQ(chamadas("ConfirmaCartaoCredito"), QStringList({"ConfirmaCartaoCredito [000123] -> 0"}));
    EXPECT_FALSE(tef.AguardandoPinpad());
}

TEST_F(DPOSTest, DebitInstalmentsGoOneCallEachWithTheirDates)
{
    TDPOS tef;
    TTransacao t = debitoEmTresParcelas();
    ASSERT_TRUE(tef.EfetuaTransacao(t));
    // No date was given, so the client derives them from the clock: from 20 November, the first
    // day of each of the next three months. Each call carries the whole 90,00, the count 03 and
    // its own instalment number, and gets a control number of its own.
    EXPECT_EQ(chamadas("TransacaoCartaoDebitoCompleta"),
              QStringList({"TransacaoCartaoDebitoCompleta [000000009000] [000000] [] [PC] [03] [01] [01122026] "
                           "[000000000000] [000000000000] [N] [] -> 0 000123",
                           "TransacaoCartaoDebitoCompleta [000000009000] [000000] [] [PC] [03] [02] [01012027] "
                           "[000000000000] [000000000000] [N] [] -> 0 000124",
                           "TransacaoCartaoDebitoCompleta [000000009000] [000000] [] [PC] [03] [03] [01022027] "
                           "[000000000000] [000000000000] [N] [] -> 0 000125"}));
    // Every instalment is kept, so each is confirmed and its receipt printed.
    TListaTransacoesEfetuadas &lista = tef.GetTransacoesEfetuadas();
    ASSERT_EQ(lista.Count(), 3);
    EXPECT_EQ(lista[0]->NumeroControle, "000123");
    EXPECT_EQ(lista[2]->NumeroControle, "000125");
    // The amount sent is the total each time, but the recorded ones must add up to 90 and not to
    // 270.
    EXPECT_EQ(lista[0]->ValorOperacao + lista[1]->ValorOperacao + lista[2]->ValorOperacao, C("90"));
    EXPECT_EQ(lista[2]->Comprovante1Via.value(1), "CONTROLE 000125");
    EXPECT_EQ(tef.NumControle(), "000125");

    // With a date in the transaction and a single instalment, that date is sent as it is: 5
    // December goes as 05122026.
    t.TipoOperacao = TTipoOperacao::toPD;
    t.NumeroParcelas = 1;
    t.Data = QDate(2026, 12, 5);
    ASSERT_TRUE(tef.EfetuaTransacao(t));
    // The journal still holds the three calls of the series above, so the last one is checked.
    EXPECT_TRUE(chamadas("TransacaoCartaoDebitoCompleta").last().contains(QStringLiteral("[PD] [01] [01] [05122026]")));
}

TEST_F(DPOSTest, ARefusedDebitInstalmentUndoesTheEarlierOnesAndRecordsNothing)
{
    // The list of codes is used one per call: the first instalment gets 0 and the second 11. The
    // third is then not attempted, which is why two calls are expected.
    cenario({"retorno.TransacaoCartaoDebitoCompleta=0,11"});
    TDPOS tef;
    TTransacao t = debitoEmTresParcelas();
    EXPECT_FALSE(tef.EfetuaTransacao(t));
    EXPECT_EQ(chamadas("TransacaoCartaoDebitoCompleta").size(), 2);
    // Nothing else of the sale is open here, so the client can let the library undo at once.
    // FinalizaTransacao without a prior confirmation undoes 000123.
    EXPECT_EQ(chamadas("FinalizaTransacao"), QStringList({"FinalizaTransacao -> 0"}));
    EXPECT_EQ(chamadas("Desfeita"), QStringList({"Desfeita [000123] DEBITO"}));
    EXPECT_EQ(tef.GetTransacoesEfetuadas().Count(), 0);
    // A series that failed must not leave a file either, or the next start would take it for a
    // pending payment.
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("ListaTransacoesEfetuadas.ini"))));
}

// The library undoes every unconfirmed transaction at once: with a card of the sale already
// approved, a refused instalment leaves its series' made ones open and out of the list, for the
// end of the sale (after it confirms what it recorded) or its cancellation to undo.
TEST_F(DPOSTest, ARefusedDebitInstalmentAfterAnotherCardUndoesOnlyItsOwnSeries)
{
    // Both cases begin alike, with a credit card approved and a debit series refused at its second
    // instalment. They differ in whether the credit is confirmed before the final undo, which
    // decides if 000123 is undone along with 000124.
    const struct {
        const char *nome;
        bool finalizada;
        QStringList desfeitas;
    } casos[] = {
        {"finished", true, {"Desfeita [000124] DEBITO"}},
        {"cancelled", false, {"Desfeita [000123] CREDITO", "Desfeita [000124] DEBITO"}},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        // Calls are counted per case, so the journal of the previous one has to go first.
        QFile::remove(home.file(QStringLiteral("diario.txt")));
        cenario({"retorno.TransacaoCartaoDebitoCompleta=0,11"});
        TDPOS tef;
        // The kind is left at its default, which goes out as credit. It takes 000123, so the first
        // debit instalment is 000124.
        TTransacao credito;
        credito.Valor = C("60");
        ASSERT_TRUE(tef.EfetuaTransacao(credito));
        EXPECT_FALSE(tef.EfetuaTransacao(debitoEmTresParcelas()));
        EXPECT_EQ(chamadas("TransacaoCartaoDebitoCompleta").size(), 2);
        // An undo at this point would take the approved credit too, so the client must not ask for
        // it by itself.
        EXPECT_TRUE(chamadas("FinalizaTransacao").isEmpty());
        TListaTransacoesEfetuadas &lista = tef.GetTransacoesEfetuadas();
        ASSERT_EQ(lista.Count(), 1);
        EXPECT_EQ(lista[0]->NumeroControle, "000123");

        // As the counter ends the sale: each recorded card confirmed, then what is left undone.
        if (c.finalizada) EXPECT_TRUE(tef.Confirmacao(lista[0]->Tipo, lista[0]->NumeroControle));
        // Undoes whatever is still open, so the order matters: called before the confirmation, it
        // would also undo the recorded card.
        EXPECT_TRUE(tef.FinalizaTransacao());
        EXPECT_EQ(chamadas("ConfirmaCartaoCredito"),
                  c.finalizada ? QStringList({"ConfirmaCartaoCredito [000123] -> 0"}) : QStringList());
        EXPECT_EQ(chamadas("Desfeita"), c.desfeitas);
    }
}

// The library keeps each transaction with its kind: a confirmation through another kind's entry
// point, or of a number it does not hold open, is refused and confirms nothing.
TEST_F(DPOSTest, AConfirmationThroughAnotherKindsEntryPointIsRefused)
{
    TDPOS tef;
    TTransacao t;
    t.Tipo = TTipoTransacao::ttVoucher;
    t.Valor = C("15");
    ASSERT_TRUE(tef.EfetuaTransacao(t));
    // Each wrong kind must raise and leave the voucher open, otherwise the right confirmation
    // after the loop would fail.
    for (TTipoTransacao outro : {TTipoTransacao::ttCredito, TTipoTransacao::ttDebito}) {
        try {
            tef.Confirmacao(outro, QStringLiteral("000123"));
            // ADD_FAILURE lets the loop go on to the other kind, where FAIL would end the test.
            ADD_FAILURE() << "confirmed through another kind";
        } catch (const EMavoError &e) {
            EXPECT_EQ(e.message(), "TDPOS.Confirmacao\rTransação não efetuada.");
        }
    }
    EXPECT_TRUE(tef.Confirmacao(TTipoTransacao::ttVoucher, QStringLiteral("000123")));
    EXPECT_THROW(tef.Confirmacao(TTipoTransacao::ttVoucher, QStringLiteral("000123")), EMavoError);   // no longer open
    // The voucher is confirmed by now, so this undo finds nothing open and the journal shows no
    // Desfeita.
    EXPECT_TRUE(tef.FinalizaTransacao());
    EXPECT_TRUE(chamadas("Desfeita").isEmpty());
    // All four attempts reach the library, the refused ones too. It answers 11 both for the wrong
    // kind and for a number that is already confirmed.
    EXPECT_EQ(chamadas("ConfirmaCartao\\w+"), QStringList({"ConfirmaCartaoCredito [000123] -> 11", "ConfirmaCartaoDebito [000123] -> 11",
                                                 "ConfirmaCartaoVoucher [000123] -> 0", "ConfirmaCartaoVoucher [000123] -> 11"}));
}

TEST_F(DPOSTest, ReturnCodesOfAPayment)
{
    // Code 5 counts as a payment made, just like 0, and stays readable in nRetorno. Code 11
    // raises: a refused credit comes as an exception, while the refused debit series above returns
    // false.
    struct Caso {
        const char *codigo;
        bool feita;
    } casos[] = {{"0", true}, {"5", true}, {"11", false}};
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.codigo);
        cenario({QStringLiteral("retorno.TransacaoCartaoCreditoCompleta=") + QLatin1String(c.codigo)});
        TDPOS tef;
        TTransacao t;
        t.Valor = C("10");
        try {
            EXPECT_TRUE(tef.EfetuaTransacao(t));
            // Reached only when nothing was raised, so a refused code that slipped through as a
            // success fails here.
            EXPECT_TRUE(c.feita);
            EXPECT_EQ(tef.nRetorno, QString::fromLatin1(c.codigo).toInt());
        } catch (const EMavoError &e) {
            EXPECT_FALSE(c.feita);
            EXPECT_EQ(e.message(), "Transação não efetuada.");
        }
        EXPECT_EQ(tef.GetTransacoesEfetuadas().Count(), c.feita ? 1 : 0);
    }
}

TEST_F(DPOSTest, OversizedFieldsAreRefusedBeforeTheCall)
{
    TDPOS tef;
    TTransacao t;
    // Ten thousand million is 1000000000000 cents, thirteen digits for a field of twelve.
    t.Valor = C("10000000000");
    try {
        tef.EfetuaTransacao(t);
        FAIL() << "no error";
    } catch (const EMavoError &e) {
        EXPECT_EQ(e.message(), "Valor acima do limite da transação TEF (9.999.999.999,99).");
    }
    // The highest amount that fits, 999999999999 cents. It passes the first check, so the error
    // that follows comes from the seven digits of the coupon number.
    t.Valor = C("9999999999.99");
    t.COO = 1234567;
    try {
        tef.EfetuaTransacao(t);
        FAIL() << "no error";
    } catch (const EMavoError &e) {
        EXPECT_EQ(e.message(), "Número do cupom acima de 6 dígitos: 1234567.");
    }
    // Both refusals come before the library is called, so there is no transaction to undo.
    EXPECT_TRUE(diario().isEmpty());
}

TEST_F(DPOSTest, ReprintCancellationAndOtherOperations)
{
    TDPOS tef;
    // An old receipt is put in place on purpose: if the reprint did not replace it, GetImpressao
    // would return VELHO.
    QFile velho(cupons() + QStringLiteral("/ULTIMO.PRN"));
    ASSERT_TRUE(velho.open(QIODevice::WriteOnly));
    velho.write("VELHO\r\n");
    velho.close();
    ASSERT_TRUE(tef.ReimpressaoCupom());
    EXPECT_EQ(tef.GetImpressao({}), QStringList({"REIMPRESSAO", "ULTIMO COMPROVANTE"}));

    ASSERT_TRUE(tef.CancelamentoPagamento(QStringLiteral("77")));
    // The number to cancel is sent as text, filled with blanks to six positions. The cancellation
    // is a transaction of its own with a new control number, 000123, and the client confirms it
    // without being asked.
    EXPECT_EQ(chamadas("TransacaoCancelamentoPagamento"), QStringList({"TransacaoCancelamentoPagamento [77    ] -> 0 000123"}));
    EXPECT_EQ(chamadas("ConfirmaCartao"), QStringList({"ConfirmaCartao [000123] -> 0"}));
    EXPECT_EQ(tef.NumControle(), "000123");
    EXPECT_EQ(tef.GetImpressao({}).value(0), "COMPROVANTE CANCELAMENTO");

    EXPECT_TRUE(tef.ConsultaParcelas(QStringLiteral("1")));
    EXPECT_TRUE(tef.TransacaoResumoVendas(QStringLiteral("2")));
    EXPECT_TRUE(tef.TransacaoResgatePremio(QStringLiteral("0"), {}));
    // Both fields take six positions: zeros for the "0" and blanks for the empty text.
    EXPECT_EQ(chamadas("TransacaoResgatePremio"), QStringList({"TransacaoResgatePremio [000000] [      ] -> 0"}));

    cenario({"retorno.TransacaoConsultaParcelas=11"});
    try {
        tef.ConsultaParcelas(QStringLiteral("1"));
        FAIL() << "no error";
    } catch (const EMavoError &e) {
        // Here the message carries the method's name before the line break, unlike the refused
        // payment in ReturnCodesOfAPayment.
        EXPECT_EQ(e.message(), "TDPOS.ConsultaParcelas\rTransação não efetuada.");
    }
}

TEST_F(DPOSTest, MissingLibraryOrEntryPoints)
{
    TConfigIni::GetInstance().TEF().SetBibliotecaDPOS(home.file(QStringLiteral("nao-existe.so")));
    TDPOS tef;
    TTransacao t;
    t.Valor = C("10");
    // Without the library each operation has its own outcome: a payment returns false, opening and
    // closing the day return true, and the undo raises, since open transactions could stay behind
    // unnoticed.
    EXPECT_FALSE(tef.EfetuaTransacao(t));
    EXPECT_TRUE(tef.InicializaDia());
    EXPECT_TRUE(tef.FinalizaDia());
    try {
        tef.FinalizaTransacao();
        FAIL() << "no error";
    } catch (const EMavoError &e) {
        EXPECT_EQ(e.message(), "TDPOS.FinalizaTransacao\rTransação não efetuada.");
    }

    // The same client object picks up the new path, so the library is looked up again after a
    // failed load. This one can be loaded but lacks the voucher entry point, and only the call
    // that needs it fails.
    TConfigIni::GetInstance().TEF().SetBibliotecaDPOS(QStringLiteral(DPOS_STANDIN_INCOMPLETO_LIB));
    t.Tipo = TTipoTransacao::ttVoucher;
    try {
        tef.EfetuaTransacao(t);
        FAIL() << "no error";
    } catch (const EMavoError &e) {
        EXPECT_EQ(e.message(), "Transação não efetuada.");
    }
    t.Tipo = TTipoTransacao::ttCredito;
    EXPECT_TRUE(tef.EfetuaTransacao(t));   // the bound entry points still work
    EXPECT_FALSE(diario().isEmpty());
}

TEST_F(DPOSTest, TablesAndFormatters)
{
    // The codes run from 0001 to 0136 with 128 entries, so there are gaps and a code is not a
    // position in the list.
    EXPECT_EQ(TDPOS::TabelaRedesAut().size(), 128);
    EXPECT_EQ(TDPOS::TabelaRedesAut().first(), "0001=Cielo");
    EXPECT_EQ(TDPOS::TabelaRedesAut().last(), "0136=Sipag");
    // Pairs of the library's brand code and the one of the NFC-e. The numberings differ, as 12
    // becoming 4 shows, and both 4 and 0 end in 99.
    const std::pair<int, int> bandeiras[] = {{1, 1}, {2, 2}, {3, 3}, {4, 99}, {5, 7}, {6, 5}, {9, 8}, {12, 4}, {15, 9}, {23, 6}, {0, 99}};
    for (auto [biblioteca, nfce] : bandeiras) {
        SCOPED_TRACE(biblioteca);
        EXPECT_EQ(TDPOS::BandeiraNFCe(biblioteca), nfce);
    }
    EXPECT_EQ(TDPOSAberto::FormataTexto(QStringLiteral("ABC"), 6), "ABC   ");
    EXPECT_EQ(TDPOSAberto::FormataTexto(QString(36, QLatin1Char('x')), 20), QString(20, QLatin1Char('x')));
    // A number that is too long keeps its leading digits: 1234567 becomes 123456, a different
    // number. That is why a payment checks the coupon number before formatting it.
    EXPECT_EQ(TDPOSAberto::FormataNumero(1234567, 6), "123456");
    EXPECT_EQ(TDPOSAberto::FormataNumero(7, 6), "000007");
    EXPECT_EQ(TDPOSAberto::FormataValor(12, 2, C("12.5")), "000000001250");
}

TEST_F(DPOSTest, FactoryStartsTheClientOfTheStoredKind)
{
    TTEFFactory::Registrar(0, [] { return std::make_shared<TDPOS>(); });
    TConfigIni::GetInstance().TEF().SetTipo(2);   // read back as 0
    // Forces the settings to be read again, so the kind checked is the stored one and not the
    // value just set in memory.
    TConfigIni::DeleteInstance();
    ASSERT_EQ(TConfigIni::GetInstance().TEF().Tipo(), 0);
    std::shared_ptr<ATEF> tef = TTEFFactory::GetTTEF();
    ASSERT_TRUE(std::dynamic_pointer_cast<TDPOS>(tef));
    QStringList ordem;
    for (const QString &l : diario()) ordem << l.section(QLatin1Char(' '), 0, 0);
    // The order is part of the start: what an earlier run left open is finished before the day is
    // opened, and the identification with the station number comes last.
    EXPECT_EQ(ordem, QStringList({"FinalizaTransacao", "InicializaDPOS", "IdentificacaoAutomacaoComercial"}));
    EXPECT_TRUE(chamadas("IdentificacaoAutomacaoComercial").first().contains(QStringLiteral("] [1] -> 0")));

    TConfigIni::GetInstance().TEF().SetTipo(1);   // nobody registered SiTef here
    // A kind without a registered maker gives a null pointer and no exception, so a caller has to
    // test for it.
    EXPECT_EQ(TTEFFactory::GetTTEF(), nullptr);

    TConfigIni::GetInstance().TEF().SetTipo(0);
    TConfigIni::GetInstance().TEF().SetBibliotecaDPOS(home.file(QStringLiteral("nao-existe.so")));
    try {
        TTEFFactory::GetTTEF();
        FAIL() << "no error";
    } catch (const EMavoError &e) {
        // The undo is the first step of the start, so it is the one that fails without the
        // library. The factory puts its own name before the client's message.
        EXPECT_EQ(e.message(), "TTEFFactory.GetTTEF: TDPOS.FinalizaTransacao\rTransação não efetuada.");
    }
}

TEST_F(DPOSTest, APaymentOfAKilledRunIsReadAtTheNextStart)
{
    TConfigIni::DeleteInstance();   // the helper reads the same configuration file
    QProcess auxiliar;
    auxiliar.start(QStringLiteral(TEF_VENDA_INTERROMPIDA), {home.path()});
    ASSERT_TRUE(auxiliar.waitForFinished(30000));
    // The helper must die rather than exit, or its normal clean-up could settle the payment and
    // leave nothing to read.
    EXPECT_EQ(auxiliar.exitStatus(), QProcess::CrashExit);
    ASSERT_TRUE(QFile::exists(home.file(QStringLiteral("ListaTransacoesEfetuadas.ini"))));

    TTEFFactory::Registrar(0, [] { return std::make_shared<TDPOS>(); });
    std::shared_ptr<ATEF> tef = TTEFFactory::GetTTEF();
    ASSERT_TRUE(tef);
    TListaTransacoesEfetuadas &lista = tef->GetTransacoesEfetuadas();
    // No IPagamentosTEF is registered in this test, so the payment is handed over in the list,
    // still unsettled. The next test registers one and gets an empty list.
    ASSERT_EQ(lista.Count(), 1);
    EXPECT_EQ(lista[0]->NumeroControle, "000123");
    EXPECT_EQ(lista[0]->ValorOperacao, C("50"));
    EXPECT_EQ(lista[0]->FormaPgto, QStringLiteral("[3] CARTÃO DE CRÉDITO"));
    EXPECT_FALSE(lista[0]->ImpressoCCD);
    // The library's own unconfirmed transaction was finished before the day opened.
    EXPECT_EQ(chamadas("FinalizaTransacao").size(), 1);
}

namespace {
// The committed sales as the card clients ask them at start-up, answering from a script.
class TPagamentosRoteirizados : public IPagamentosTEF {
public:
    explicit TPagamentosRoteirizados(TSituacao s) : resposta(s) {}
    // Notes the question as "000123 50" and fills in sale 7 whatever the answer is. The notices
    // about a confirmed payment name that number.
    TSituacao Consultar(const QString &numeroControle, Currency valor, qint64 &idVenda) override
    {
        perguntas << numeroControle + QLatin1Char(' ') + valor.toPlainString();
        idVenda = 7;
        return resposta;
    }
    TSituacao resposta;
    QStringList perguntas;
};
}

// The start after a killed run asks the committed sales about each unconfirmed payment of the file:
// one its sale recorded is confirmed (once at the library, also when the confirmation had reached
// it before the kill), one no sale records is undone, and with the database silent nothing is
// confirmed nor undone and the file keeps it for the next start; the operator is told each.
TEST_F(DPOSTest, AtTheNextStartAPendingPaymentIsSettledByTheCommittedSales)
{
    using S = IPagamentosTEF::TSituacao;
    TTEFFactory::Registrar(0, [] { return std::make_shared<TDPOS>(); });
    struct Caso {
        const char *nome;
        const char *modo;   // "cnf": killed between the confirmation and the file's rewrite
        S situacao;
        // Counts just the confirmations the library accepted. In the "cnf" case one had already
        // reached it before the kill, so a repeated one may be refused and must not count.
        int confirmacoesAceitas, desfeitas;
        bool arquivoFica;
        QString aviso;
    };
    const QString transacao = QStringLiteral("A transação TEF 000123 (R$ 50,00)");
    const Caso casos[] = {
        {"killed after the sale's commit", "", S::Registrado, 1, 0, false, transacao + " da venda 7 foi confirmada."},
        {"killed between the confirmation and the file's rewrite", "cnf", S::Registrado, 1, 0, false,
         transacao + " da venda 7 foi confirmada."},
        {"no sale records it", "", S::Ausente, 0, 1, false, transacao + " foi desfeita: nenhuma venda a registra."},
        {"the database does not answer", "", S::SemResposta, 0, 0, true,
         transacao + " ficou pendente: o banco de dados não respondeu."},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        QFile::remove(home.file(QStringLiteral("ListaTransacoesEfetuadas.ini")));
        QFile::remove(home.file(QStringLiteral("diario.txt")));
        // These files carry the state of one case into the next. The case of the silent database
        // leaves its payment pending, so all of them are removed before the helper runs.
        QFile::remove(home.file(QStringLiteral("cenario.txt.abertas")));
        TConfigIni::DeleteInstance();   // the helper reads the same configuration file
        QProcess auxiliar;
        QStringList args{home.path()};
        if (*c.modo) args << QString::fromLatin1(c.modo);
        auxiliar.start(QStringLiteral(TEF_VENDA_INTERROMPIDA), args);
        ASSERT_TRUE(auxiliar.waitForFinished(30000));
        EXPECT_EQ(auxiliar.exitStatus(), QProcess::CrashExit);
        ASSERT_TRUE(QFile::exists(home.file(QStringLiteral("ListaTransacoesEfetuadas.ini"))));

        auto pagamentos = std::make_shared<TPagamentosRoteirizados>(c.situacao);
        // Registered before the factory is called, since the client asks about pending payments
        // while it starts.
        IPagamentosTEF::Registrar(pagamentos);
        // Takes the scripted answers out again in its destructor, also when an ASSERT leaves the
        // test early. The registration is global and would otherwise reach later tests.
        struct Retirar {
            ~Retirar() { IPagamentosTEF::Registrar(nullptr); }
        } retirar;
        TScriptedUser u;
        u.expectMessage(c.aviso);
        std::shared_ptr<ATEF> tef = TTEFFactory::GetTTEF();
        ASSERT_TRUE(tef);
        EXPECT_TRUE(u.allConsumed());
        EXPECT_EQ(u.messages(), QStringList{c.aviso});
        EXPECT_EQ(pagamentos->perguntas, QStringList{QStringLiteral("000123 50")});
        EXPECT_EQ(chamadas("ConfirmaCartaoCredito").filter(QStringLiteral("-> 0")).size(), c.confirmacoesAceitas);
        EXPECT_EQ(chamadas("Desfeita").size(), c.desfeitas);
        // Undoing is all or nothing at the library: with the database silent it is never called.
        EXPECT_EQ(chamadas("FinalizaTransacao").size(), c.situacao == S::SemResposta ? 0 : 1);
        EXPECT_EQ(QFile::exists(home.file(QStringLiteral("ListaTransacoesEfetuadas.ini"))), c.arquivoFica);
        // The new sale starts with an empty list even when the payment stays pending. It is then
        // found in the file alone, which is why a separate list reads it below.
        EXPECT_EQ(tef->GetTransacoesEfetuadas().Count(), 0);
        if (c.arquivoFica) {
            TListaTransacoesEfetuadas lista;
            lista.LerArquivo();
            ASSERT_EQ(lista.Count(), 1);
            EXPECT_EQ(lista[0]->NumeroControle, QStringLiteral("000123"));
            EXPECT_FALSE(lista[0]->ImpressoCCD);
        }
    }
}

// A confirmation that never reached the library (it could not be loaded) leaves the transaction
// open there while its sale records it: it is kept owed, and the next undo, which takes every open
// transaction at once, confirms it first; a later undo finds nothing owed.
TEST_F(DPOSTest, AConfirmationThatNeverReachedTheLibraryIsMadeBeforeTheNextUndo)
{
    TDPOS tef;
    TTransacao t;
    t.Valor = C("20");
    ASSERT_TRUE(tef.EfetuaTransacao(t));
    // The path changes after the payment was approved, so the transaction is open at the library
    // while the confirmation cannot get there.
    TConfigIni::GetInstance().TEF().SetBibliotecaDPOS(home.file(QStringLiteral("nao-existe.so")));
    try {
        tef.Confirmacao(TTipoTransacao::ttCredito, QStringLiteral("000123"));
        FAIL() << "no error";
    } catch (const EMavoError &e) {
        EXPECT_EQ(e.message(), "TDPOS.Confirmacao\rA biblioteca DPOS não pôde ser carregada: a confirmação fica guardada e é feita "
                               "antes de qualquer desfazimento.");
    }
    EXPECT_THROW(tef.FinalizaTransacao(), EMavoError);   // still no library: nothing undone
    // The owed confirmation is kept on disk and stays there after the failed undo, so it also
    // outlasts the process.
    EXPECT_TRUE(QFile::exists(TDPOS::ArquivoConfirmacoesDevidas()));

    TConfigIni::GetInstance().TEF().SetBibliotecaDPOS(QStringLiteral(DPOS_STANDIN_LIB));
    // A new object has no memory of the payment, so what it confirms can come only from the file.
    TDPOS outro;   // as after a restart
    EXPECT_TRUE(outro.FinalizaTransacao());
    // One confirmation and no Desfeita: 000123 was confirmed before the undo ran, so the undo had
    // nothing to take.
    EXPECT_EQ(chamadas("ConfirmaCartaoCredito"), QStringList({"ConfirmaCartaoCredito [000123] -> 0"}));
    EXPECT_TRUE(chamadas("Desfeita").isEmpty());
    EXPECT_FALSE(QFile::exists(TDPOS::ArquivoConfirmacoesDevidas()));
    EXPECT_TRUE(outro.FinalizaTransacao());
    EXPECT_EQ(chamadas("ConfirmaCartaoCredito").size(), 1);
}
