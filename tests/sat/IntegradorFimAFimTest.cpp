// The Integrador component against the stand-in Integrador program, on temporary folders.
#include "sat/Integrador.h"
#include "sat/VFPe.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// Component and simulator meet only through the folders in and out. The folder estado belongs to
// the simulator: tests leave instructions there and read its journal. Each test has its own
// process and folders, so faults set by one cannot reach another.
class IntegradorFimAFim : public ::testing::Test {
protected:
    // Declared first and so destroyed last, after the process and the component that use its
    // folders.
    TTestHome home;
    QProcess sim;
    TFxIntegrador integ;

    void SetUp() override
    {
        // The folders must exist before the simulator is started on them.
        for (const char *p : {"in", "out", "estado"})
            QDir().mkpath(home.file(p));
        sim.start(QStringLiteral(INTEGRADOR_SIM), {"--entrada", home.file("in"), "--saida", home.file("out"),
                                                   "--estado", home.file("estado")});
        // The 30 seconds are a limit, not a delay. Commands are sent only after the simulator has
        // said "pronto"; a failure here keeps the test body from running.
        ASSERT_TRUE(sim.waitForReadyRead(30000));
        ASSERT_TRUE(sim.readAll().contains("pronto"));
        integ.SetPastaInput(home.file("in"));
        integ.SetPastaOutput(home.file("out"));
    }
    void TearDown() override
    {
        sim.kill();
        // kill() does not wait, so give the process up to five seconds to end before its folders
        // go away.
        sim.waitForFinished(5000);
    }
    // Replaces the whole control file, so an empty text cancels the fault set before. A failed
    // open leaves only this helper, not the calling test.
    void controle(const QByteArray &linhas)
    {
        QFile f(home.file("estado/controle-integrador.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(linhas);
    }
    QByteArray journal()
    {
        QFile f(home.file("estado/journal-integrador.txt"));
        // A journal not yet written reads as empty, which makes a contains() check fail cleanly.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

} // namespace

TEST_F(IntegradorFimAFim, RawMFeCommandsReachTheSimulatedDevice)
{
    integ.NomeComponente = "MF-e";
    integ.NomeMetodo = "ConsultarMFe";
    const QString r = integ.Enviar(true);
    // Respostas() is the reply cut at "|": entry 0 is the session number and entry 1 the result
    // code.
    EXPECT_EQ(integ.Respostas().value(1), "08000") << r.toStdString();
    EXPECT_EQ(integ.Respostas().value(0).toInt(), integ.NumeroSessao());
    EXPECT_TRUE(journal().contains("|MF-e|ConsultarMFe|" + QByteArray::number(integ.NumeroSessao())));

    integ.Clear();
    integ.NomeComponente = "MF-e";
    // With true the method goes out with an H in front, as IntegradorTest shows for ConsultarMFe.
    integ.SetNomeMetodo("AtivarMFe", true);
    integ.SetParametro("subComando", "1");
    integ.SetParametro("codigoDeAtivacao", "cod");
    integ.SetParametro("CNPJ", "11222333000181");
    integ.SetParametro("cUF", "23");
    integ.Enviar(true);
    EXPECT_EQ(integ.Respostas().value(1), "04000");

    controle("barra_aspas\n");
    integ.Clear();
    integ.NomeComponente = "MF-e";
    integ.NomeMetodo = "ConsultarMFe";
    // startsWith leaves no room for a stray character before the session number, whatever the
    // fault adds to the reply.
    EXPECT_TRUE(integ.Enviar(true).startsWith(QString::number(integ.NumeroSessao()) + "|08000|"));

    integ.Clear();
    integ.NomeComponente = "Outro";
    integ.NomeMetodo = "Qualquer";
    const QString ee = integ.Enviar(true);
    // An EE answer does not raise: Enviar returns the text with its Erro element, and the code is
    // read from the parsed reply.
    EXPECT_EQ(integ.ComandoIntegrador().IntegradorResposta.Codigo, "EE");
    EXPECT_TRUE(ee.contains("<Erro>")) << ee.toStdString();
    EXPECT_TRUE(QDir(home.file("in")).isEmpty());
}

TEST_F(IntegradorFimAFim, FaultsAndChecksOfTheStandIn)
{
    struct Caso {
        const char *nome;
        QByteArray controle;
        // Entries have the form name=value and go straight into Parametros.
        QStringList parametros;   // without numeroSessao: given here when asked
        bool adicionarSessao;
        const char *codigo;
    } casos[] = {
        {"EE error", "erro_ee\n", {}, true, "EE"},
        {"NFCE notice taken whatever its identifier", "nfce_habilitada\n", {}, true, "AP"},
        {"reply unreadable for a moment", "ilegivel 300\n", {}, true, "AP"},
        {"identifier other than numeroSessao", "", {"numeroSessao=1"}, false, "EE"},
        {"CDATA payload on two lines", "", {"dadosVenda=<![CDATA[<CFe>\n</CFe>]]>"}, true, "EE"},
    };
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.nome);
        // Written for every case, the empty text included, so that a fault does not last into the
        // next one.
        controle(k.controle);
        integ.Clear();
        integ.NomeComponente = "MF-e";
        integ.NomeMetodo = "ConsultarMFe";
        integ.Parametros = k.parametros;
        // False in the numeroSessao=1 case: the parameter given stays the only one, and it
        // disagrees with the identifier of the envelope.
        integ.Enviar(k.adicionarSessao);
        EXPECT_EQ(integ.ComandoIntegrador().IntegradorResposta.Codigo, k.codigo) << integ.UltimaResposta().toStdString();
    }
    // Checked after all the cases: refused commands and error replies must be cleared away just
    // like good ones.
    EXPECT_TRUE(QDir(home.file("in")).isEmpty());
    EXPECT_TRUE(QDir(home.file("out")).isEmpty());
}

TEST_F(IntegradorFimAFim, EachValidatorExchange)
{
    {
        // Written while the simulator is already running, before the first validator exchange
        // needs it.
        QFile v(home.file("estado/validador.txt"));
        ASSERT_TRUE(v.open(QIODevice::WriteOnly));
        v.write("chave=7A1E0B64-C29F-4D83-B5E2-90D4F61C3A87\nfila=1\n");
    }
    TEnviarPagamento p;
    p.ChaveAcessoValidador = TEnviarPagamento::ChaveAcessoValidadorTeste;
    p.ValorTotalVenda = 12.5;
    auto rp = integ.EnviarPagamento(p);
    EXPECT_EQ(rp->IDPagamento, 1);
    EXPECT_TRUE(rp->Mensagem.contains("Pagamento enviado com sucesso"));
    EXPECT_EQ(rp->IntegradorResposta.Codigo, "AP");
    // EnviarPagamento stores the session number in the request it is given, so the echoed
    // identifier can be compared with it.
    EXPECT_EQ(rp->IntegradorResposta.Identificador, p.Identificador);

    TVerificarStatusValidador v;
    v.ChaveAcessoValidador = p.ChaveAcessoValidador;
    v.IDFila = 1;
    // The same request is sent twice: the first answer has only a text in Retorno, the second
    // brings the card data.
    EXPECT_EQ(integ.VerificarStatusValidador(v)->Retorno, "queue item");
    auto cartao = integ.VerificarStatusValidador(v);
    EXPECT_EQ(cartao->CodigoAutorizacao, "123456");
    EXPECT_EQ(cartao->UltimosQuatroDigitos, 1111);
    EXPECT_DOUBLE_EQ(cartao->ValorPagamento, 12.5);

    TStatusPagamento s;
    s.ChaveAcessoValidador = p.ChaveAcessoValidador;
    const QString retorno = integ.EnviarStatusPagamento(s)->Retorno;
    // Session 55, for example, would give "5501". The reply is kept in a variable first, so that
    // s.Identificador is read after the call has filled it.
    EXPECT_EQ(retorno, QString::number(s.Identificador) + "01");

    TRespostaFiscal f;
    f.ChaveAcessoValidador = p.ChaveAcessoValidador;
    f.ImpressaoFiscal = "<![CDATA[<linha>CUPOM</linha>]]>";
    const QString id = integ.RespostaFiscal(f)->IdRespostaFiscal;
    EXPECT_EQ(id, QString::number(f.Identificador) + "01");

    // Only the key changes from the accepted payment, so the ER can have no other cause. It comes
    // back as a code, not as an exception.
    p.ChaveAcessoValidador = "errada";
    EXPECT_EQ(integ.EnviarPagamento(p)->IntegradorResposta.Codigo, "ER");
    EXPECT_TRUE(QDir(home.file("in")).isEmpty());
    EXPECT_TRUE(QDir(home.file("out")).isEmpty());
}
