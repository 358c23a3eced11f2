/*
 * Checks how the TEF manager settles pending transactions, limits payment amounts and prints
 * reports. The test manager writes its confirmations (CNF) and undoes (NCN) to a list, and the
 * fixture supplies the state of the register, the backup files, the messages and a manual clock. A
 * test sets the register's state and the files first, makes one call, then compares the calls,
 * messages and remaining files. With the register in a sale, pending files are undone; with it
 * free, they are confirmed.
 */
#include "GerenciadorTeste.h"
#include "core/ErrorLog.h"

#include <QFile>

namespace {
Currency C(const char *s) { return Currency::parse(QString::fromLatin1(s)); }
}

class TEFGerenciadorTest : public TEFFixture {};

TEST_F(TEFGerenciadorTest, OwnerMustBeTheComponent)
{
    // An owner of another type has to be refused in the constructor, before a manager exists.
    QObject outro;
    try {
        TGerenciadorTeste g(&outro);
        FAIL() << "no error";
    } catch (const EFxTEFDErro &e) {
        EXPECT_EQ(e.message(), "TFxTEFDClass deve ser criado por TFxTEFD");
    }
    EXPECT_EQ(gerenciador->IDSeq(), 36000);   // seconds since midnight at 10:00
}

TEST_F(TEFGerenciadorTest, RegisterInSaleUndoesEachFileOnce)
{
    backup(1, QStringLiteral("111"), QStringLiteral("100000"));
    backup(2, QStringLiteral("222"), QStringLiteral("100001"));
    gerenciador->VerificarTransacoesPendentesClass(true);
    // Unconfirmed files are brought forward from the end, so the last comes first.
    EXPECT_EQ(gerenciador->chamadas, QStringList({"NCN 222 100001 100.00", "NCN 111 100000 100.00"}));
    EXPECT_TRUE(arquivos().isEmpty());
    // When all files could be undone and removed, the operator is not told anything.
    EXPECT_TRUE(mensagens.isEmpty());
}

TEST_F(TEFGerenciadorTest, FreeRegisterConfirmsAndShowsEveryNSU)
{
    // "L" is the free register: the receipt is finished, so pending payments are confirmed, in the
    // order of the files and not from the end as in an undo.
    estado = QStringLiteral("L");
    backup(1, QStringLiteral("111"), QStringLiteral("100000"));
    backup(2, QStringLiteral("222"), QStringLiteral("100001"));
    int vistas = 0;
    // The handler sees the list while it is still filled. After the call it is empty, so a count
    // taken there would be 0.
    tef.OnDepoisConfirmarTransacoes = [&](TFxTEFRespostasPendentes &l) { vistas = l.Count(); };
    gerenciador->VerificarTransacoesPendentesClass(true);
    EXPECT_EQ(gerenciador->chamadas, QStringList({"CNF 111 100000", "CNF 222 100001"}));
    EXPECT_EQ(vistas, 2);
    EXPECT_EQ(tef.RespostasPendentes().Count(), 0);
    EXPECT_TRUE(arquivos().isEmpty());
    EXPECT_EQ(mensagens, QStringList({"0|Transação TEF efetuada.\r\nFavor reimprimir último Cupom.\r\nNSU: 111\r\nNSU: "
                                      "222\r\n\r\n(Para Cielo utilizar os 6 últimos dígitos.)"}));
}

TEST_F(TEFGerenciadorTest, TwoFilesOfOneDocumentAreUndoneOnceAndAConfirmedOneIsOnlyRemoved)
{
    // Files 1 and 2 share document 100000, so one undo covers both and the one met first from the
    // end, 112, goes out. File 3 is confirmed and is just deleted. File 5 is confirmed as well,
    // but as a cheque it is undone, after the unconfirmed ones.
    backup(1, QStringLiteral("111"), QStringLiteral("100000"));
    backup(2, QStringLiteral("112"), QStringLiteral("100000"));
    backup(3, QStringLiteral("333"), QStringLiteral("100003"), true);   // confirmed: the sale recorded it
    backup(4, QStringLiteral("444"), QStringLiteral("100004"));
    backup(5, QStringLiteral("555"), QStringLiteral("100005"), true, QStringLiteral("CHQ"));   // a cheque is undone all the same
    int desfeitas = 0;
    tef.OnDepoisCancelarTransacoes = [&](TFxTEFRespostasPendentes &l) { desfeitas = l.Count(); };
    gerenciador->CancelarTransacoesPendentesClass();
    EXPECT_EQ(gerenciador->chamadas, QStringList({"NCN 444 100004 100.00", "NCN 112 100000 100.00", "NCN 555 100005 100.00"}));
    // Counts the undoes, not the files: five files led to three.
    EXPECT_EQ(desfeitas, 3);
    EXPECT_TRUE(arquivos().isEmpty());

    // With the register free, a confirmed one is not confirmed again either.
    estado = QStringLiteral("L");
    gerenciador->chamadas.clear();
    backup(1, QStringLiteral("111"), QStringLiteral("100000"), true);
    backup(2, QStringLiteral("222"), QStringLiteral("100001"));
    gerenciador->VerificarTransacoesPendentesClass(true);
    EXPECT_EQ(gerenciador->chamadas, QStringList({"CNF 222 100001"}));
    EXPECT_TRUE(arquivos().isEmpty());
}

TEST_F(TEFGerenciadorTest, BackupCopiesTakeTheFirstFreeNumber)
{
    backup(1, QStringLiteral("1"), QStringLiteral("1"));
    backup(2, QStringLiteral("2"), QStringLiteral("2"));
    TFxTEFDResp &r = tef.Resp();
    r.Clear();
    r.Conteudo.GravaInformacao(899, 100, QStringLiteral("ADM"));
    QString nome;
    gerenciador->CopiarResposta(nome);
    // Numbers 1 and 2 are taken, so the copy gets 3, and its name is also kept in the response.
    EXPECT_EQ(nome, gerenciador->NomeArquivoBackup(3));
    EXPECT_TRUE(nome.endsWith(QStringLiteral("/Fx_CliSiTef_003.tef")));
    EXPECT_EQ(r.ArqBackup(), nome);
    // Frees a number in the middle: the next copy takes the gap at 1 instead of going on to 4.
    QFile::remove(gerenciador->NomeArquivoBackup(1));
    gerenciador->CopiarResposta(nome);
    EXPECT_TRUE(nome.endsWith(QStringLiteral("/Fx_CliSiTef_001.tef")));
    TFxTEFArquivo lido;
    lido.LeArquivo(nome);
    EXPECT_EQ(lido.Conteudo(), QStringList({"899-100 = ADM"}));
}

TEST_F(TEFGerenciadorTest, AFileThatCannotBeDeletedIsLeftForTheNextStartAfterABoundedRetry)
{
    const QString preso = backup(1, QStringLiteral("111"), QStringLiteral("100000"));
    backup(2, QStringLiteral("222"), QStringLiteral("100001"));
    int tentativas = 0;
    // Fails the deletion of this one file. The name is compared first, so attempts on the other
    // file are not counted.
    TEFArquivos::DefinirFalhaApagar([&](const QString &a) { return a == preso && ++tentativas; });
    const qint64 antes = relogio.elapsedMs();
    gerenciador->VerificarTransacoesPendentesClass(true);

    // One undo only, the deletion tried a few times with a pause, then the pass goes on.
    EXPECT_EQ(gerenciador->chamadas, QStringList({"NCN 222 100001 100.00", "NCN 111 100000 100.00"}));
    EXPECT_EQ(tentativas, TFxTEFDClass::MaxTentativas);
    // The pauses lie between the attempts, with none after the last one, hence one pause fewer
    // than attempts.
    EXPECT_EQ(relogio.elapsedMs() - antes, (TFxTEFDClass::MaxTentativas - 1) * tef.EsperaSleep);
    // The other file is gone: one that cannot be deleted does not hold up the rest.
    EXPECT_EQ(arquivos(), QStringList({"Fx_CliSiTef_001.tef"}));
    ASSERT_EQ(mensagens.size(), 1);
    EXPECT_EQ(mensagens[0], "0|A transação TEF NSU: 111 continua pendente e será tratada na próxima inicialização do TEF.");
    QFile log(ArquivoLogErro());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(QStringLiteral("Erro ao apagar o arquivo:")));

    // A confirmation that keeps failing leaves its file too.
    TEFArquivos::DefinirFalhaApagar({});
    mensagens.clear();
    gerenciador->chamadas.clear();
    estado = QStringLiteral("L");
    gerenciador->falharCNF = 99;
    gerenciador->VerificarTransacoesPendentesClass(true);
    // Each attempt is recorded, so the size shows that the retries stop at the limit.
    EXPECT_EQ(gerenciador->chamadas.size(), TFxTEFDClass::MaxTentativas);
    EXPECT_EQ(arquivos(), QStringList({"Fx_CliSiTef_001.tef"}));
    EXPECT_TRUE(mensagens.first().contains(QStringLiteral("NSU: 111 continua pendente")));
}

TEST_F(TEFGerenciadorTest, PaymentAmountChecks)
{
    // An empty error means the amount is accepted. The state comes first because the same amount
    // can be valid in one state and refused in another.
    struct Caso {
        const char *nome, *estado, *valor, *erro;
    } casos[] = {
        {"zero after rounding", "V", "0.004", "Valor inválido"},
        {"register free", "L", "10", "ECF deve estar em Estado de \"Venda\", \"Pagamento\" ou \"Não Fiscal\""},
        {"the balance", "P", "40", ""},
        {"a cent above the balance", "P", "40.01", "Operação TEF deve ser limitada ao Saldo restante a Pagar"},
    };
    // The subtotal is 100 and 60 is already approved but pending, so 40 is left to pay: 40 passes
    // and 40.01 does not.
    auto pendente = std::make_unique<TFxTEFDResp>();
    pendente->ValorTotal = C("60");
    tef.RespostasPendentes().Add(std::move(pendente));
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        estado = QString::fromLatin1(c.estado);
        try {
            gerenciador->VerificarValorPagamento(C(c.valor));
            // Reached when nothing was raised, so it fails for a case that expected an error.
            EXPECT_STREQ(c.erro, "");
        } catch (const EFxTEFDErro &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.erro));
        }
    }
    EXPECT_EQ(tef.RespostasPendentes().SaldoAPagar, C("100"));

    // The change allowed is added to the balance: 40 and 10 make 50, which passes, while 50.02 is
    // refused.
    tef.TrocoMaximo = C("10");
    estado = QStringLiteral("V");
    gerenciador->VerificarValorPagamento(C("50"));
    try {
        gerenciador->VerificarValorPagamento(C("50.02"));
        FAIL() << "no error";
    } catch (const EFxTEFDErro &e) {
        EXPECT_EQ(e.message(), "Operação TEF permite Troco Máximo de R$ 10,00");
    }

    // The subtotal arrives from the register as text, so one that is not a number must raise
    // rather than count as zero.
    subTotal = QStringLiteral("sem número");
    try {
        gerenciador->VerificarValorPagamento(C("1"));
        FAIL() << "no error";
    } catch (const EFxTEFDErro &e) {
        EXPECT_EQ(e.message(), "Erro na conversão do Valor Retornado de: OnInfoECF( ineSubTotal)");
    }
}

class TEFRelatorioTest : public TEFFixture {
protected:
    // Builds an administrative response with one or two copies and the NSU 555. ConteudoToProperty
    // comes after the last field, because it carries the contents over into the properties the
    // manager reads.
    void preparar(bool segundaVia)
    {
        TFxTEFDResp &r = tef.Resp();
        r.Clear();
        r.Conteudo.GravaInformacao(899, 100, QStringLiteral("ADM"));
        r.Conteudo.GravaInformacao(121, 0, QStringLiteral("VIA 1"));
        if (segundaVia) r.Conteudo.GravaInformacao(122, 0, QStringLiteral("VIA 2"));
        r.Conteudo.GravaInformacao(134, 0, QStringLiteral("555"));
        r.ConteudoToProperty();
        estado = QStringLiteral("L");
    }
};

TEST_F(TEFRelatorioTest, OneCopyPrintsOneReportAndConfirms)
{
    preparar(false);
    gerenciador->ImprimirRelatorio();
    // With one copy there is no line feed and no request to tear off between opening and closing.
    EXPECT_EQ(comandos, QStringList({"opeAbreGerencial", "opeFechaGerencial"}));
    EXPECT_EQ(vias, QStringList({"1:VIA 1"}));
    EXPECT_TRUE(mensagens.isEmpty());
    // The response has no document number, so a blank is all that follows the NSU.
    EXPECT_EQ(gerenciador->chamadas, QStringList({"CNF 555 "}));
    EXPECT_TRUE(arquivos().isEmpty());
    EXPECT_FALSE(tef.TecladoBloqueado());
}

TEST_F(TEFRelatorioTest, TwoCopiesCloseTheOpenReceiptFirstAndAskToTearOff)
{
    preparar(true);
    // The answers are used up one per question. The first, "G", reports a report still open, which
    // is why a closing command comes before the opening one.
    QStringList estados = {"G", "L", "L"};
    tef.OnInfoECF = [&](TFxTEFDInfoECF, QString &r) { r = estados.isEmpty() ? QStringLiteral("L") : estados.takeFirst(); };
    gerenciador->ImprimirRelatorio();
    EXPECT_EQ(comandos, QStringList({"opeFechaGerencial", "opeAbreGerencial", "opePulaLinhas", "opeFechaGerencial"}));
    EXPECT_EQ(vias, QStringList({"1:VIA 1", "2:VIA 2"}));
    EXPECT_EQ(mensagens, QStringList({"6|Destaque a 2ª Via"}));
}

TEST_F(TEFRelatorioTest, SpecialTextsStayMoreThanFourSeconds)
{
    preparar(false);
    tef.Resp().TextoEspecialOperador = QStringLiteral("AGUARDE");
    const QDateTime inicio = relogio.now();
    gerenciador->ImprimirRelatorio();
    ASSERT_EQ(mensagens.size(), 3);
    EXPECT_EQ(mensagens[0], "2|AGUARDE");
    EXPECT_EQ(mensagens[1], "3|");
    // The second message is the empty one that clears the text. It comes five whole seconds after
    // the start, the first count above four.
    EXPECT_EQ(inicio.secsTo(momentos[1]), 5);
}

TEST_F(TEFRelatorioTest, PrintingFailureAnsweredNoUndoesAndRaises)
{
    preparar(true);
    // A result of 0 from the printing handler means failure, and the answer 7 is the operator's
    // No.
    retornoImpressao = 0;
    respostaMsg = 7;
    try {
        gerenciador->ImprimirRelatorio();
        FAIL() << "no error";
    } catch (const EFxTEFDECF &e) {
        EXPECT_EQ(e.message(), "Impressão de Relatório Falhou");
    }
    EXPECT_EQ(mensagens, QStringList({"1|Erro na impressão.\r\nDeseja tentar novamente ?"}));
    // Between the two blanks stands the empty document number, and a response without an amount
    // gives 0.00.
    EXPECT_EQ(gerenciador->chamadas, QStringList({"NCN 555  0.00"}));
    EXPECT_TRUE(arquivos().isEmpty());
    EXPECT_FALSE(tef.TecladoBloqueado());

    // Yes retries; the second attempt prints.
    mensagens.clear();
    gerenciador->chamadas.clear();
    vias.clear();
    int falhas = 1;
    // Fails the first call only. Copy 1 is then printed again before copy 2 follows, which gives
    // 1, 1, 2.
    tef.OnComandaECFImprimeVia = [&](TFxTEFDTipoRelatorio, int via, const QStringList &, int &r) {
        vias << QString::number(via);
        r = falhas-- > 0 ? 0 : 1;
    };
    respostaMsg = 6;
    gerenciador->ImprimirRelatorio();
    EXPECT_EQ(vias, QStringList({"1", "1", "2"}));
    EXPECT_EQ(gerenciador->chamadas, QStringList({"CNF 555 "}));
}

TEST(TEFLogTest, ControlBytesAreNamed)
{
    EXPECT_EQ(TFxTEFDClass::TraduzirLog(QStringLiteral("A\r\n")), "A[CR][LF]");
    // A control character without a name in the log is shown by its decimal code, and so is a
    // letter outside ASCII: 7f is 127 and é is 233. Plain characters such as x pass unchanged.
    EXPECT_EQ(TFxTEFDClass::TraduzirLog(QStringLiteral("\x02x\x1b\x7fé")), "[STX]x[ESC][127][233]");
}
