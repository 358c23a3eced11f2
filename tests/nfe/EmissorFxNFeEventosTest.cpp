// The in-process emitter's cancellation, correction letter and the documents addressed to the shop
// (by NSU and by key), against the stand-in tax authority; the waits between distribution requests
// are counted on the test clock.
#include "EmissorFxNFeTeste.h"
#include "nfe/RetDistDFeInt.h"

using namespace emissorteste;

namespace {

class EmissorFxNFeEventosTest : public EmissorFxNFeFixture {
protected:
    // An NF-e of the shop authorised at the stand-in, the only loaded note.
    NotaFiscal &autorizada(TEmissorFxNFe &e, int n)
    {
        NotaFiscal &nota = novaNota(n, 55);
        const TReturnBoolean r = e.Enviar(1, false, true);
        EXPECT_FALSE(r.HasError) << r.Mensage.toStdString();
        return nota;
    }
    // The event message the stand-in received last, against its schema.
    void conferirPedidoEvento(const char *xsd, const QString &nome)
    {
        const QString pedido = mensagemRecebida(journal().last(), "envEvento", nome);
        TestEnv::keepDocument("nfe", nome, dfetest::lerArquivo(pedido));
        EXPECT_EQ(validar(pedido, xsd), QString());
    }
};

TEST_F(EmissorFxNFeEventosTest, CancellationSucceedsForItsCodesAndItsProofIsFiled)
{
    struct Caso {
        const char *nome;
        QByteArray controle;
        int cStat;
        bool sucesso;
    };
    const QList<Caso> casos = {
        {"registered", "", 135, true},
        {"registered out of time", "evento cstat=155\n", 155, true},
        {"refused", "evento cstat=501\n", 501, false},
    };
    int numero = 100;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        controle("");
        TEmissorFxNFe &e = emissor(TTipoVendaXML::toNFe);
        NotaFiscal &nota = autorizada(e, ++numero);
        const QString chave = nota.NumID();
        controle(c.controle);
        const TReturnInteger r = e.CancelarNFe("Cancelamento por erro de digitacao");
        EXPECT_EQ(r.Value, c.cStat);
        EXPECT_EQ(r.HasError, !c.sucesso);
        EXPECT_FALSE(r.Mensage.isEmpty());
        EXPECT_EQ(journal().last().value("servico").toString(), "NFeRecepcaoEvento4");
        conferirPedidoEvento("envEventoCancNFe_v1.00.xsd", QString("emissor-canc-%1-envEvento.xml").arg(c.cStat));
        if (!c.sucesso) continue;
        ASSERT_TRUE(e.GravarEvento(TTipoXML::txCancelamento, QString()));
        const QString prova = e.GetCaminhoPelaChave(TTipoXML::txCancelamento, chave, QString()).Value;
        EXPECT_TRUE(prova.endsWith("/" + chave + "-eve-canc.xml")) << prova.toStdString();
        ASSERT_TRUE(QFileInfo::exists(prova));
        dfetest::conferirProcEvento(prova);
    }
}

TEST_F(EmissorFxNFeEventosTest, CorrectionLetterOfAThousandCharactersIsRegistered)
{
    TEmissorFxNFe &e = emissor(TTipoVendaXML::toNFe);
    autorizada(e, 120);
    const QString texto = QString("Corrigir o endereco de entrega. ").repeated(40).left(1000);
    const TReturnInteger r = e.CartaCorrecaoEletronica(1, texto);
    EXPECT_FALSE(r.HasError) << r.Mensage.toStdString();
    EXPECT_EQ(r.Value, 135);
    conferirPedidoEvento("envCCe_v1.00.xsd", "emissor-cce-envEvento.xml");
    const QByteArray pedido = corpo(journal().last());
    EXPECT_TRUE(pedido.contains("<xCorrecao>" + texto.toUtf8() + "</xCorrecao>"));
    EXPECT_TRUE(pedido.contains("<nSeqEvento>1</nSeqEvento>"));
    EXPECT_TRUE(pedido.contains("<xCondUso>"));

    // Another code than 135 is a failure with that code.
    controle("evento cstat=573\n");
    const TReturnInteger outra = e.CartaCorrecaoEletronica(2, "Corrigir a quantidade do item 1");
    EXPECT_TRUE(outra.HasError);
    EXPECT_EQ(outra.Value, 573);
}

TEST_F(EmissorFxNFeEventosTest, ExchangeErrorsOfEventsReachTheCaller)
{
    struct Caso {
        const char *nome;
        QByteArray controle;
        const char *certificado;
    };
    const QList<Caso> casos = {
        {"HTTP 500", "evento fault=http500\n", "client.p12"},
        {"garbage", "evento fault=garbage\n", "client.p12"},
    };
    int numero = 130;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        controle("");
        TEmissorFxNFe &e = emissor(TTipoVendaXML::toNFe);
        const QString chave = autorizada(e, ++numero).NumID();
        controle(c.controle);
        EXPECT_THROW(e.CancelarNFe("Cancelamento por erro de digitacao"), EFxDFeException);
        EXPECT_THROW(e.CartaCorrecaoEletronica(1, "Corrigir o endereco de entrega"), EFxDFeException);
        EXPECT_FALSE(QFileInfo::exists(e.GetCaminhoPelaChave(TTipoXML::txCancelamento, chave, QString()).Value));
    }
}

TEST_F(EmissorFxNFeEventosTest, DistributionFollowsTheNsusListsEachKeyOnceAndWaitsBetweenRequests)
{
    TEmissorFxNFe &e = emissor(TTipoVendaXML::toNFe);
    // The same NSU may be asked again at once (the service's hour between such requests is not
    // what is tested here).
    controle("distribuicao intervalo=0\n");
    qint64 esperado = 0;
    relogio.onAdvance = [&](int ms) { esperado += ms; };

    // From the start: the fixture's six documents, then the same NSU again to see nothing is left.
    QString ult = "0";
    TReturnList<TresDFe> r = e.GetNFeDistribuicao(ult);
    EXPECT_FALSE(r.HasError) << r.Mensage.toStdString();
    EXPECT_EQ(ult, "6");
    EXPECT_EQ(servicos(), QStringList({"NFeDistribuicaoDFe", "NFeDistribuicaoDFe"}));
    EXPECT_EQ(esperado, 2000);
    // Newest first; the summary and the complete note of one key are one entry; events add nothing.
    ASSERT_EQ(r.Value->size(), 2);
    EXPECT_EQ(r.Value->at(0).chDFe, "35261111444777000161550010000012351876543220");
    EXPECT_EQ(r.Value->at(1).chDFe, "35261111444777000161550010000012341876543214");
    EXPECT_EQ(r.Value->at(1).vNF, Currency::parse("2000.00"));
    const QString primeiro = mensagemRecebida(journal().first(), "distDFeInt", "distDFeInt-0.xml");
    EXPECT_EQ(validar(primeiro, "distDFeInt_v1.01.xsd"), QString());
    EXPECT_TRUE(dfetest::lerArquivo(primeiro).contains("<cUFAutor>35</cUFAutor><CNPJ>11222333000181</CNPJ>"));
    EXPECT_TRUE(dfetest::lerArquivo(primeiro).contains("<ultNSU>000000000000000</ultNSU>"));

    // Nothing new: one request, no wait.
    esperado = 0;
    const qsizetype antes = journal().size();
    ult = "6";
    r = e.GetNFeDistribuicao(ult);
    EXPECT_FALSE(r.HasError);
    EXPECT_TRUE(r.Value->isEmpty());
    EXPECT_EQ(journal().size(), antes + 1);
    EXPECT_EQ(esperado, 0);
    EXPECT_EQ(ult, "6");

    // "123" goes as fifteen digits.
    ult = "123";
    e.GetNFeDistribuicao(ult);
    EXPECT_TRUE(corpo(journal().last()).contains("<ultNSU>000000000000123</ultNSU>"));
}

TEST_F(EmissorFxNFeEventosTest, AnEndlessDistributionStopsAfterFortyNineRequests)
{
    TEmissorFxNFe &e = emissor(TTipoVendaXML::toNFe);
    controle("distribuicao fim=nunca\n");
    // Only the waits between requests move the test clock: 49 requests, 49 waits of 2 s.
    const qint64 inicio = Clock::elapsedMs();
    QString ult = "10";
    const TReturnList<TresDFe> r = e.GetNFeDistribuicao(ult);
    EXPECT_FALSE(r.HasError) << r.Mensage.toStdString();
    EXPECT_EQ(journal().size(), 49);
    EXPECT_EQ(Clock::elapsedMs() - inicio, 98000);
    EXPECT_EQ(ult, "59");
}

TEST_F(EmissorFxNFeEventosTest, DownloadByKey)
{
    TEmissorFxNFe &e = emissor(TTipoVendaXML::toNFe);
    // A bad key is answered without any exchange.
    TReturnString r = e.DownloadNFe("3526111144477700016155001000001234187654321");
    EXPECT_TRUE(r.HasError);
    EXPECT_EQ(r.Mensage, "A chave de acesso deve conter 44 caracteres.");
    EXPECT_TRUE(journal().isEmpty());

    r = e.DownloadNFe("35261111444777000161550010000012341876543214");
    EXPECT_FALSE(r.HasError) << r.Mensage.toStdString();
    EXPECT_TRUE(r.Value.startsWith("<?xml"));
    EXPECT_TRUE(r.Value.contains("<nfeProc"));
    const QString pedido = mensagemRecebida(journal().last(), "distDFeInt", "distDFeInt-chave.xml");
    EXPECT_EQ(validar(pedido, "distDFeInt_v1.01.xsd"), QString());
    EXPECT_TRUE(dfetest::lerArquivo(pedido).contains("<consChNFe><chNFe>35261111444777000161550010000012341876543214</chNFe></consChNFe>"));

    // A key the service has nothing for: its reason and the hint to wait.
    r = e.DownloadNFe(simtest::comDigito("3526121122233300018155001000000999100000099"));
    EXPECT_TRUE(r.HasError);
    EXPECT_EQ(journal().last().value("cStat").toInt(), 137);
    EXPECT_TRUE(r.Mensage.endsWith(", aguarde a Sefaz liberar o documento para download.")) << r.Mensage.toStdString();
    EXPECT_GT(r.Mensage.size(), QString(", aguarde a Sefaz liberar o documento para download.").size());
}

} // namespace
