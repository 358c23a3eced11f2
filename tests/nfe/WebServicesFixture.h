#pragma once
// The NF-e component against the stand-in tax authority: a process of the test with its control
// file, journal and service table, the component configured as the program does with the test
// PKI's client certificate, on a test clock; NFC-e of the shop built here.
#include "../fiscal_xml/NFeTestSupport.h"
#include "DFeTestSupport.h"
#include "SefazSimTeste.h"
#include "core/AppPaths.h"
#include "core/Clock.h"
#include "fiscal_xml/TimeZone.h"
#include "nfe/FxNFe.h"
#include "nfe/WebServices.h"
#include "support/TestEnv.h"
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace dfetest;

class WebServicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppPaths::setDataDir(dados.path());
        Clock::install(&relogio);
        ObterTimeZoneConf().setModoDeteccao(tzTabelaUF);
        iniciarSim();
        TConfiguracoesNFe &c = fx.Configuracoes();
        c.WebServices().TimeZoneConf.setModoDeteccao(tzTabelaUF);
        c.Arquivos().setIniServicos(dir.filePath("servicos.ini"));
        c.Arquivos().setPathSchemas(TestEnv::schemaDir() + "/nfe-4.00");
        c.Arquivos().setPathSalvar(dados.path() + "/Docs/");
        c.Arquivos().Salvar = false;
        c.Geral().setIdCSC("1");
        c.Geral().setCSC("CSC0123456789ABCDEF");
        c.Geral().setSSLLib(libOpenSSL);
        c.Certificados().setArquivoPFX(pki("client.p12"));
        c.Certificados().setSenha("1234");
        c.Certificados().setArquivoCAs(pki("ca.pem"));
        c.WebServices().setUF("SP");
        c.WebServices().Ambiente = taProducao;
        c.WebServices().AguardarConsultaRet = 1000;
        fx.OnGerarLog = [this](const QString &m, bool &) {
            log << m;
            if (m == "Inicio TNFeRetRecepcao")
                consultas << Clock::elapsedMs();
        };
        fx.OnStatusChange = [this](QObject *) { estados << fx.Status(); };
    }
    void TearDown() override
    {
        ObterTimeZoneConf().setModoDeteccao(tzSistema);
        Clock::install(nullptr);
        AppPaths::setDataDir(QString());
    }
    void iniciarSim()
    {
        sim = std::make_unique<simtest::Processo>(SEFAZ_SIM, argumentosSefazSim(dir, "2026-12-15T12:00:00-03:00"));
        ASSERT_TRUE(sim->iniciado()) << sim->saida().constData();
    }
    void controle(const QByteArray &texto) { gravarArquivo(dir.filePath("controle.txt"), texto); }
    QList<QByteArray> journal() const
    {
        QList<QByteArray> linhas = lerArquivo(dir.filePath("journal.txt")).split('\n');
        linhas.removeAll(QByteArray());
        return linhas;
    }
    // An event of the shop on a note, added to the component's batch.
    TInfEvento &novoEvento(const QString &chave, TfisTpEvento tipo, int seq = 1)
    {
        TInfEvento &ev = fx.EventoNFe().Evento.New()->InfEvento;
        ev.chNFe = chave;
        ev.tpEvento = tipo;
        ev.nSeqEvento = seq;
        ev.CNPJ = "11222333000181";
        ev.dhEvento = QDateTime(QDate(2026, 12, 15), QTime(11, 59), Qt::OffsetFromUTC, -3 * 3600);   // after its note, before the clock
        return ev;
    }
    // A complete NFC-e (or, with model 55, NF-e) of the shop, number n, added to the list.
    NotaFiscal &novaNota(int n, int modelo = 65)
    {
        fx.Configuracoes().Geral().setModeloDF(modelo == 55 ? moNFe : moNFCe);
        NotaFiscal &nota = fx.NotasFiscais().Add();
        nfeteste::preencherNotaBase(nota.NFe(), modelo);
        // Issued two minutes before the stand-in's clock (12:00 -03:00): it refuses an NFC-e issued more than
        // five minutes before. An instant, as the program's notes carry one.
        nota.NFe().Ide.dEmi = QDateTime(QDate(2026, 12, 15), QTime(11, 58), Qt::OffsetFromUTC, -3 * 3600);
        nota.NFe().Ide.nNF = n;
        nota.NFe().Ide.cNF = 10203040 + n;
        return nota;
    }
    // The console program's settings for this stand-in and the given model.
    QString iniCli(const char *modelo)
    {
        const QString ini = dir.filePath("nfe-cli.ini");
        gravarArquivo(ini, QString("[Certificado]\nArquivoPFX=%1\nArquivoCAs=%2\n[Arquivos]\nIniServicos=%3\nPathSchemas=%4\n"
                                   "PathSalvar=%5\n[WebServices]\nUF=SP\nAmbiente=1\n[Geral]\nModelo=%6\nIdCSC=1\n")
                               .arg(pki("client.p12"), pki("ca.pem"), dir.filePath("servicos.ini"),
                                    TestEnv::schemaDir() + "/nfe-4.00", dados.path() + "/cli", modelo)
                               .toUtf8());
        return ini;
    }
    QString salvo(const QString &nome) const { return dados.path() + "/Docs/" + nome; }
    // The authorised document is kept and checked by the outside tools: schema and signature.
    void conferirNfeProc(NotaFiscal &nota, const QString &nome)
    {
        const QByteArray xml = nota.XMLOriginal();
        ASSERT_TRUE(xml.contains("<nfeProc")) << xml.left(300).constData();
        TestEnv::keepDocument("nfe", nome, xml);
        const QString arquivo = dados.path() + "/" + nome;
        gravarArquivo(arquivo, xml);
        const simtest::Saida esquema = simtest::executar(
            "xmllint", {"--noout", "--schema", TestEnv::schemaDir() + "/nfe-4.00/procNFe_v4.00.xsd", arquivo});
        EXPECT_EQ(esquema.rc, 0) << esquema.err.constData();
        const simtest::Saida assinatura = simtest::executar(
            "xmlsec1", {"--verify", "--trusted-pem", pki("ca.pem"), "--untrusted-pem", pki("issuing-ca.pem"),
                        "--id-attr:Id", "http://www.portalfiscal.inf.br/nfe:infNFe", arquivo});
        EXPECT_EQ(assinatura.rc, 0) << assinatura.err.constData();
    }

    // The signed NFe element of a note, as a copy without its protocol would be loaded.
    static QString nfeAssinada(NotaFiscal &nota)
    {
        const QByteArray x = nota.XMLOriginal();
        const qsizetype ini = x.indexOf("<NFe");
        return QString::fromUtf8(x.mid(ini, x.indexOf("</NFe>") + 6 - ini));
    }
    // A cancellation event of the shop posted straight to the stand-in (curl, signed by xmlsec1).
    void cancelarNaSefaz(const QString &chave, const QString &nProt)
    {
        const QByteArray evento = simtest::assinar(
            simtest::eventoTemplate(chave, "110111", 1,
                                    "<nProt>" + nProt.toUtf8() + "</nProt><xJust>Cancelamento por erro de digitacao</xJust>",
                                    "11222333000181", "35", "1", Clock::now().toOffsetFromUtc(-3 * 3600).toString(Qt::ISODate)),
            "infEvento");
        const QByteArray msg = "<envEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><idLote>9</idLote>" +
                               simtest::semDeclaracao(evento) + "</envEvento>";
        const QString raiz = chave.mid(20, 2) == "65" ? "ws-nfce" : "ws";   // each model has its own service
        const simtest::Http h = simtest::postar(QString("https://127.0.0.1:%1/%2/SP/P/NFeRecepcaoEvento4").arg(sim->porta()).arg(raiz),
                                                simtest::envelope("NFeRecepcaoEvento4", msg),
                                                simtest::acao("NFeRecepcaoEvento4", "/nfeRecepcaoEvento"));
        ASSERT_EQ(simtest::campo(h.corpo, "cStat", 1), "135") << h.corpo.constData();
    }

    QTemporaryDir dados, dir;
    TManualClock relogio{QDateTime(QDate(2026, 12, 15), QTime(15, 0), Qt::UTC)};
    std::unique_ptr<simtest::Processo> sim;
    TFxNFe fx;
    QStringList log;
    QList<qint64> consultas;   // program clock at each receipt query
    QList<TStatusFxNFe> estados;
};

