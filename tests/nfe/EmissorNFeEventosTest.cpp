// The emitter's event steps against the stand-in tax authority: the recipient's manifestation
// through the shared component, and the proof of a real cancellation filed from the component's
// event list.
#include "../fiscal_xml/NFeTestSupport.h"
#include "EmissorNFeTeste.h"
#include "SefazSimTeste.h"
#include "nfe/WebServices.h"

using namespace emissorteste;
using namespace dfetest;

namespace {

class EmissorEventosTest : public EmissorFixture {
protected:
    void SetUp() override
    {
        EmissorFixture::SetUp();
        sim = std::make_unique<simtest::Processo>(SEFAZ_SIM, argumentosSefazSim(dir, "2025-09-10T10:00:00-03:00"));
        ASSERT_TRUE(sim->iniciado()) << sim->saida().constData();
        config("NFe", "TipoCertificado", 0);
        config("NFe", "CaminhoCertificado", pki("client.p12"));
        config("NFe", "SenhaCertificado", "1234");
        config("NFe", "ArquivoCAs", pki("ca.pem"));
        config("NFe", "pastaSchemas", TestEnv::schemaDir() + "/nfe-4.00");
    }
    // The emitter configured for NF-e, its component pointed at the stand-in's service table.
    TEmissorNFe &emissor()
    {
        TEmissorNFe *e = obter(TTipoVendaXML::toNFe);
        EXPECT_TRUE(e);
        TFxNFe &fx = e->GetFxNFe();
        fx.Configuracoes().Arquivos().setIniServicos(dir.filePath("servicos.ini"));
        // The run's shared component keeps the table it read first: this test's stand-in has its own.
        fx.Configuracoes().WebServices().Params.clear();
        fx.CarregarTabelaServicos(false);
        return *e;
    }
    // A sale's NF-e sent through the emitter's component and authorised, left in its list.
    void autorizarNota(TEmissorNFe &e)
    {
        TFxNFe &fx = e.GetFxNFe();
        NotaFiscal &nota = fx.NotasFiscais().Add();
        nfeteste::preencherNotaBase(nota.NFe(), 55);
        nota.NFe().Ide.tpAmb = taHomologacao;
        nota.NFe().Ide.dEmi = Clock::now();
        ASSERT_TRUE(fx.Enviar(1, false, true));
        ASSERT_EQ(nota.cStat(), 100) << nota.Msg().toStdString();
    }
    void controle(const QByteArray &texto) { gravarArquivo(dir.filePath("controle.txt"), texto); }
    QList<QByteArray> journal() const
    {
        QList<QByteArray> linhas = lerArquivo(dir.filePath("journal.txt")).split('\n');
        linhas.removeAll(QByteArray());
        return linhas;
    }

    QTemporaryDir dir;
    std::unique_ptr<simtest::Processo> sim;
};

} // namespace

TEST_F(EmissorEventosTest, ManifestationGoesToTheNationalServiceAndSucceedsOnlyWith135)
{
    TEmissorNFe &e = emissor();
    // A note another company issued to the shop; the stand-in does not hold it.
    const QString chave = "35261111444777000161550010000012341876543214";
    struct Caso {
        const char *nome, *controle;
        TfisTpEvento tipo;
        bool valor, erro;
        const char *mensagem;
    } casos[] = {
        {"registrada", "evento cstat=135\n", teManifDestCiencia, true, false, "Evento registrado e vinculado a NF-e"},
        {"sem-vinculo", "", teManifDestConfirmacao, false, true, "Evento registrado, mas nao vinculado a NF-e"},
        {"lote-sem-resultado", "evento cstat-lote=128\n", teManifDestDesconhecimento, false, true, "Erro desconhecido"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        controle(c.controle);
        const TReturnBoolean r = e.ManifestacaoDestinario(c.tipo, chave);
        EXPECT_EQ(r.Value, c.valor);
        EXPECT_EQ(r.HasError, c.erro);
        EXPECT_EQ(r.Mensage, c.mensagem);
        EXPECT_TRUE(journal().last().contains("/ws/AN/H/NFeRecepcaoEvento4")) << journal().last().constData();
        const QByteArray enviado = e.GetFxNFe().WebServices().EnvEvento.DadosMsg;
        EXPECT_TRUE(enviado.contains("<cOrgao>91</cOrgao>")) << enviado.constData();
        EXPECT_TRUE(enviado.contains("<CNPJ>11222333000181</CNPJ><chNFe>" + chave.toUtf8() + "</chNFe>"));
    }

    // a batch the authority refuses raises the component's error to the caller
    controle("evento cstat-lote=215\n");
    EXPECT_FALSE(erroDe([&] { e.ManifestacaoDestinario(teManifDestCiencia, chave); }).isEmpty());
}

TEST_F(EmissorEventosTest, ManifestationAfterASaleIsRegistered)
{
    TEmissorNFe &e = emissor();
    ASSERT_NO_FATAL_FAILURE(autorizarNota(e));

    // A supplier's note, not the sale's: the event goes out for it and is registered.
    const QString chave = "35261111444777000161550010000012341876543214";
    controle("evento cstat=135\n");
    const TReturnBoolean r = e.ManifestacaoDestinario(teManifDestCiencia, chave);
    EXPECT_TRUE(r.Value);
    EXPECT_FALSE(r.HasError) << r.Mensage.toStdString();
    EXPECT_EQ(r.Mensage, "Evento registrado e vinculado a NF-e");
    EXPECT_TRUE(journal().last().contains("/ws/AN/H/NFeRecepcaoEvento4")) << journal().last().constData();
    EXPECT_TRUE(e.GetFxNFe().WebServices().EnvEvento.DadosMsg.contains("<chNFe>" + chave.toUtf8() + "</chNFe>"));
}

TEST_F(EmissorEventosTest, ACancellationsProofIsFiledFromTheComponentsEvents)
{
    TEmissorNFe &e = emissor();
    TFxNFe &fx = e.GetFxNFe();
    ASSERT_NO_FATAL_FAILURE(autorizarNota(e));
    NotaFiscal &nota = fx.NotasFiscais()[0];

    fx.EventoNFe().Evento.Clear();
    TInfEvento &ev = fx.EventoNFe().Evento.New()->InfEvento;
    ev.chNFe = nota.NumID();
    ev.tpEvento = teCancelamento;
    ev.dhEvento = Clock::now();
    ev.detEvento.xJust = "Cancelamento por erro de digitacao";
    ASSERT_TRUE(fx.EnviarEvento(1));
    ASSERT_EQ(fx.EventoNFe().Evento.Items(0).RetInfEvento.cStat, 135);

    e.GravarEvento(teCancelamento, QString());
    const QString arquivo = home.file("Enviadas/11222333000181/NFe/202509/") + nota.NumID() + "-eve-canc.xml";
    EXPECT_EQ(e.ArquivoEvento(), arquivo);
    conferirProcEvento(arquivo);
    // and found again by the note's key
    EXPECT_EQ(e.GetCaminhoPelaChave(TTipoXML::txCancelamento, nota.NumID(), QString()).Value, arquivo);
}
