#pragma once
// The in-process emitter against the stand-in tax authority: the shop of the emitter tests (São
// Paulo, production) with the test PKI's certificate file and its password kept protected, the
// repository's schemas, the stand-in started with the shop's CSC and checking every message against
// the schemas; its journal tells what reached it.
#include "../fiscal_xml/NFeTestSupport.h"
#include "DFeTestSupport.h"
#include "EmissorNFeTeste.h"
#include "SefazSimTeste.h"
#include "core/SecretStore.h"
#include "fiscal_xml/TimeZone.h"
#include "nfe/EmissorFxNFe.h"
#include "nfe/WebServices.h"
#include "support/ScriptedUser.h"
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace emissorteste {

// The in-process emitter (kind 0) on the connection's settings: production, the repository's
// schemas, the test PKI's certificate file with its password kept protected. The shop's folders
// are made.
inline void configurarEmissorFx(TConexao &conexao)
{
    DadosEmpresa.Ambiente = 1;
    QDir().mkpath(DadosEmpresa.Enviadas);
    QDir().mkpath(DadosEmpresa.Retorno);
    const auto config = [&conexao](const char *chave, const QVariant &valor) {
        SetConfig(QStringLiteral("NFe"), QLatin1String(chave), valor, conexao, true);
    };
    config("EmissorNFe", "0");
    // The notes' moments at the state's offset whatever the machine's zone, as the demo shop.
    config("ModoFusoHorario", "1");
    config("pastaSchemas", TestEnv::schemaDir() + "/nfe-4.00/");
    config("TipoCertificado", "0");
    config("CaminhoCertificado", dfetest::pki("client.p12"));
    config("SenhaCertificado", ProtegerSegredo("1234", TEscopoSegredo::Loja));
    config("ArquivoCAs", dfetest::pki("ca.pem"));
}

// The stand-in authority with its state in `dir`, its clock at `agora`, the shop's CSC.
inline std::unique_ptr<simtest::Processo> iniciarSefazSim(const QTemporaryDir &dir, const QString &agora)
{
    return std::make_unique<simtest::Processo>(
        SEFAZ_SIM, dfetest::argumentosSefazSim(dir, agora) + QStringList{"--csc", "CSC0123456789ABCDEF"});
}

// Points the emitter's component at the stand-in started in `dir`; the component keeps it for the run.
inline void apontarParaSim(TEmissorNFe &e, const QTemporaryDir &dir)
{
    TConfiguracoesNFe &c = e.GetFxNFe().Configuracoes();
    c.Arquivos().setIniServicos(dir.filePath("servicos.ini"));
    c.WebServices().TimeZoneConf.setModoDeteccao(tzTabelaUF);
}

class EmissorFxNFeFixture : public EmissorFixture {
protected:
    void SetUp() override
    {
        EmissorFixture::SetUp();
        if (HasFatalFailure()) return;
        relogio.set(QDateTime(QDate(2026, 12, 15), QTime(15, 0), Qt::UTC));
        ObterTimeZoneConf().setModoDeteccao(tzTabelaUF);
        configurarEmissorFx(db.conexao());
        TEmissorNFeFactory::Registrar(0, &TEmissorFxNFe::GetInstance);
        iniciarSim();
    }
    void TearDown() override
    {
        sim.reset();
        ObterTimeZoneConf().setModoDeteccao(tzSistema);
        EmissorFixture::TearDown();
    }
    void iniciarSim()
    {
        sim = iniciarSefazSim(dir, "2026-12-15T12:00:00-03:00");
        ASSERT_TRUE(sim->iniciado()) << sim->saida().constData();
    }
    void controle(const QByteArray &texto) { dfetest::gravarArquivo(dir.filePath("controle.txt"), texto); }

    // The emitter through the factory, pointed at the stand-in.
    TEmissorFxNFe &emissor(TTipoVendaXML tipo = TTipoVendaXML::toNFCe)
    {
        TEmissorNFe *e = obter(tipo);
        EXPECT_TRUE(e);
        apontarParaSim(*e, dir);
        return *static_cast<TEmissorFxNFe *>(e);
    }
    TFxNFe &fx() { return TEmissorNFe::Instancia()->GetFxNFe(); }
    QHash<int, QDateTime> m_emissao;   // each note number's instant of issue

    // A complete NFC-e of the shop, number n, as the only loaded note.
    NotaFiscal &novaNota(int n, int modelo = 65)
    {
        fx().NotasFiscais().Clear();
        NotaFiscal &nota = fx().NotasFiscais().Add();
        nfeteste::preencherNotaBase(nota.NFe(), modelo);
        // Issued now, at the shop's offset (-03:00) as the program writes it: the authority refuses an
        // NFC-e issued more than five minutes before. The same number built again is the same note
        // (a resend after a lost reply), so it keeps its first instant and its digest.
        if (!m_emissao.contains(n)) m_emissao.insert(n, Clock::now().toOffsetFromUtc(-3 * 3600));
        nota.NFe().Ide.dEmi = m_emissao.value(n);
        nota.NFe().Ide.nNF = n;
        nota.NFe().Ide.cNF = 10203040 + n;
        return nota;
    }

    // One journal line per request that reached the stand-in.
    QList<QJsonObject> journal() const
    {
        QList<QJsonObject> linhas;
        for (const QByteArray &l : dfetest::lerArquivo(dir.filePath("journal.txt")).split('\n'))
            if (!l.trimmed().isEmpty()) linhas << QJsonDocument::fromJson(l).object();
        return linhas;
    }
    QStringList servicos() const
    {
        QStringList s;
        for (const QJsonObject &o : journal()) s << o.value("servico").toString();
        return s;
    }
    // The body the stand-in received for a journal line.
    QByteArray corpo(const QJsonObject &linha) const
    {
        return dfetest::lerArquivo(dir.filePath("estado") + "/" + linha.value("corpo").toString());
    }
    // The first element `nome` of a received body, as a document of its own for the outside checkers.
    QString mensagemRecebida(const QJsonObject &linha, const QString &nome, const QString &arquivo)
    {
        QByteArray b = corpo(linha);
        const qsizetype ini = b.indexOf("<" + nome.toUtf8() + " ");
        const QByteArray fim = "</" + nome.toUtf8() + ">";
        const qsizetype ate = b.indexOf(fim, ini);
        const QString caminho = dir.filePath(arquivo);
        dfetest::gravarArquivo(caminho, ini < 0 || ate < 0 ? QByteArray() : b.mid(ini, ate + fim.size() - ini));
        return caminho;
    }
    // xmllint's verdict on a file against a schema of the repository's copy ("" when valid).
    static QString validar(const QString &arquivo, const QString &xsd)
    {
        const simtest::Saida s =
            simtest::executar("xmllint", {"--noout", "--schema", TestEnv::schemaDir() + "/nfe-4.00/" + xsd, arquivo});
        return s.rc == 0 ? QString() : QString::fromUtf8(s.err);
    }
    // A filed note: an nfeProc that passes its schema and whose signature the outside checker verifies.
    void conferirArquivada(const QString &arquivo, const QString &nomeGuardado)
    {
        SCOPED_TRACE(arquivo.toStdString());
        const QByteArray xml = dfetest::lerArquivo(arquivo);
        ASSERT_TRUE(xml.contains("<nfeProc")) << xml.left(300).constData();
        TestEnv::keepDocument("nfe", nomeGuardado, xml);
        EXPECT_EQ(validar(arquivo, "procNFe_v4.00.xsd"), QString());
        const simtest::Saida assinatura = simtest::executar(
            "xmlsec1", {"--verify", "--trusted-pem", dfetest::pki("ca.pem"), "--untrusted-pem", dfetest::pki("issuing-ca.pem"),
                        "--id-attr:Id", "http://www.portalfiscal.inf.br/nfe:infNFe", arquivo});
        EXPECT_EQ(assinatura.rc, 0) << assinatura.err.constData();
    }
    // Where the loaded note is filed.
    QString arquivoDaNota(TEmissorNFe &e, const QString &chave)
    {
        return e.GetCaminhoPelaChave(TTipoXML::txNFe, chave, QString()).Value;
    }

    QTemporaryDir dir;
    std::unique_ptr<simtest::Processo> sim;
    TScriptedUser usuario;   // no box may come up unasked
};

} // namespace emissorteste
