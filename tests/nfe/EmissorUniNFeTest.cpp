// The folder-exchange emitter against the UniNFe stand-in on temporary folders. The stand-in runs
// in-process and polls its sending folder every 200 ms of the test's clock, as the real program
// would, so staged answers (late, written in two steps, first empty) meet the emitter's checks
// and nothing waits in real time.
#include "EmissorNFeTeste.h"
#include "DFeTestSupport.h"
#include "NotasFixture.h"
#include "SefazSimTeste.h"
#include "UniNFeSim.h"
#include "core/ClassErrors.h"
#include "nfe/EmissorUniNFe.h"
#include "nfe/FxNFe.h"
#include "nfe/RegistrarEmissor.h"
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <ctime>
#include <utility>

using namespace emissorteste;

namespace {

// The machine's zone for a scope.
class TFuso {
public:
    explicit TFuso(const char *tz) : m_antes(qgetenv("TZ")), m_tinha(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", tz);
        tzset();
    }
    ~TFuso()
    {
        if (m_tinha) qputenv("TZ", m_antes);
        else qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_antes;
    bool m_tinha;
};

class EmissorUniNFeTest : public EmissorFixture {
protected:
    void SetUp() override
    {
        EmissorFixture::SetUp();
        TEmissorNFeFactory::Registrar(1, &TEmissorUniNFe::GetInstance);
        relogio.set(notasteste::kAgora);
        for (const char *p : {"envio", "enviadas", "erro", "retorno", "aguardando", "estado"}) QDir().mkpath(pasta(p));
        DadosEmpresa.Enviar = pasta("envio") + "/";
        DadosEmpresa.Enviadas = pasta("enviadas") + "/";
        DadosEmpresa.Recusadas = pasta("erro") + "/";
        DadosEmpresa.Retorno = pasta("retorno") + "/";
        DadosEmpresa.Aguardando = pasta("aguardando") + "/";
        DadosEmpresa.CodCidade = "3550308";
        config("NFe", "pastaSchemas", TestEnv::schemaDir() + "/nfe-4.00");
        QString erro;
        ASSERT_TRUE(identidade.loadPem(dfetest::pki("client.pem"), dfetest::pki("client.key"), &erro)) << erro.toStdString();
        ASSERT_TRUE(confianca.carregar(dfetest::pki("client-cas.pem"), &erro)) << erro.toStdString();
        qr.idCsc = "000001";
        qr.csc = "CSC0123456789ABCDEF";
        relogio.onAdvance = [this](int ms) { avancar(ms); };
    }
    void TearDown() override
    {
        relogio.onAdvance = nullptr;
        EmissorFixture::TearDown();
    }
    QString pasta(const QString &p) const { return home.file("uni/" + p); }

    void avancar(int ms)
    {
        agenda.avancar(ms);
        if (parado) return;   // UniNFe not running: nothing is taken
        desdeVarredura += ms;
        if (desdeVarredura < 200) return;
        desdeVarredura = 0;
        varrer();
    }
    // One poll of the stand-in; the requests it finds are kept first, and `durante` runs once.
    void varrer()
    {
        for (const QFileInfo &i : QDir(pasta("envio")).entryInfoList(QDir::Files)) {
            const QByteArray b = dfetest::lerArquivo(i.filePath());
            pedidos[i.fileName()] = b;
            TestEnv::keepDocument("nfe", "uninfe/" + i.fileName(), b);
        }
        if (durante) std::exchange(durante, nullptr)();
        fsim::Relogio agora;
        agora.fixar(relogio.now().toString(Qt::ISODate));
        UniNFeSim sim({pasta("envio"), pasta("enviadas"), pasta("erro"), pasta("retorno"), pasta("aguardando")}, "yyyymm",
                      *estado, fsim::Controle(pasta("controle.txt")), pasta("diario.jsonl"), agora, identidade, confianca,
                      qr, TestEnv::schemaDir() + "/nfe-4.00");
        sim.entregar = [this](const fsim::Entrega &e) { entregas.entregar(e); };
        sim.varrer();
        agenda.avancar(0);
        if (depois) std::exchange(depois, nullptr)();
    }
    void controle(const QByteArray &texto) { arquivo(pasta("controle.txt"), texto); }
    QList<QJsonObject> diario() const
    {
        QList<QJsonObject> l;
        for (const QByteArray &linha : dfetest::lerArquivo(pasta("diario.jsonl")).split('\n'))
            if (!linha.isEmpty()) l << QJsonDocument::fromJson(linha).object();
        return l;
    }
    // The fields the stand-in read from the last request whose name ends so.
    QJsonObject campos(const QString &fim) const
    {
        QJsonObject c;
        for (const QJsonObject &j : diario())
            if (j.value("arquivo").toString().endsWith(fim)) c = j.value("campos").toObject();
        return c;
    }
    TEmissorNFe &emissor()
    {
        TEmissorNFe *e = obter();
        EXPECT_TRUE(e);
        return *e;
    }
    // The realistic NFC-e loaded into the component (added to what is loaded when `somar`); its key.
    QString carregarNota(TEmissorNFe &e, bool somar = false)
    {
        fis::TNFe n;
        notasteste::preencherNFCe(n);
        const QString caminho = home.file("tmp/") + n.infNFe.ID.mid(3) + "-nfe.xml";
        arquivo(caminho, notasteste::assinada(n));
        if (somar) EXPECT_TRUE(e.GetFxNFe().NotasFiscais().LoadFromFile(caminho));
        else EXPECT_FALSE(e.LerArquivoXML(caminho).HasError);
        return n.infNFe.ID.mid(3);
    }
    QString periodo(const QString &nome) const { return pasta("enviadas/202403/") + nome; }
    // A send the stand-in authorises; the stored note stays loaded.
    QString enviarAutorizada(TEmissorNFe &e)
    {
        const QString chave = carregarNota(e);
        const TReturnBoolean r = e.Enviar(1, false, true);
        EXPECT_FALSE(r.HasError) << r.Mensage.toStdString();
        return chave;
    }

    std::unique_ptr<fsim::Estado> estado = std::make_unique<fsim::Estado>(pasta("estado"));
    fsim::Identidade identidade;
    fsim::Confianca confianca;   // the stand-in's trusted authorities
    fsim::DadosQrCode qr;
    fsim::AgendaManual agenda;
    fsim::Entregador entregas{agenda};
    int desdeVarredura = 0;
    QMap<QString, QByteArray> pedidos;   // every request the stand-in found, by file name
    bool parado = false;                 // the stand-in polls nothing while the clock runs
    std::function<void()> durante;
    std::function<void()> depois;        // runs once, after the next poll's answers are written
};

TEST_F(EmissorUniNFeTest, TheProgramsRegistrationMakesItTheDefaultEmitter)
{
    TEmissorNFeFactory::Registrar(1, nullptr);
    nfe::registrarEmissor();
    EXPECT_TRUE(dynamic_cast<TEmissorUniNFe *>(obter()));
}

TEST_F(EmissorUniNFeTest, FoldersAreCheckedUnlessOnlyMailIsWanted)
{
    struct Caso {
        const char *nome;
        QString TEmpresa::*campo;
        QString mensagem;
    };
    const QList<Caso> casos = {
        {"sending", &TEmpresa::Enviar, "Informe a pasta de envio do UniNFe."},
        {"stored", &TEmpresa::Enviadas, "Informe a pasta para armazenar as NFe enviadas do UniNFe."},
        {"error", &TEmpresa::Recusadas, "Informe a pasta de erro do UniNFe."},
        {"reply", &TEmpresa::Retorno, "Informe a pasta de retorno do UniNFe."},
        {"waiting", &TEmpresa::Aguardando, "Informe a pasta de aguardando do UniNFe."},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        const QString antes = DadosEmpresa.*c.campo;
        DadosEmpresa.*c.campo = home.file("sumiu/");
        TScriptedUser usuario;
        usuario.expectMessage(c.mensagem);
        EXPECT_EQ(obter(), nullptr);
        EXPECT_TRUE(usuario.allConsumed());
        EXPECT_TRUE(obter(TTipoVendaXML::toNFe, EmissorNFe::TTipoOperacao::toEnvioEmail));
        DadosEmpresa.*c.campo = antes;
    }
    config("NFe", "pastaSchemas", "");
    {
        TScriptedUser usuario;
        usuario.expectMessage("Informe a pasta dos schemas da NFe.");
        EXPECT_EQ(obter(), nullptr);
    }
    config("NFe", "pastaSchemas", TestEnv::schemaDir() + "/nfe-4.00");
    struct Certificado {
        const char *tipo;
        QString mensagem;
    };
    for (const Certificado &c : QList<Certificado>{{"0", "Selecione o caminho do certificado em Manutenção >> Configurações >> NF-e"},
                                                   {"1", "Selecione um certificado em Manutenção >> Configurações >> NF-e"}}) {
        SCOPED_TRACE(c.tipo);
        config("NFe", "TipoCertificado", c.tipo);
        TScriptedUser usuario;
        usuario.expectMessage(c.mensagem);
        EXPECT_EQ(obter(TTipoVendaXML::toNFe, EmissorNFe::TTipoOperacao::toDownload), nullptr);
        EXPECT_TRUE(obter(TTipoVendaXML::toNFe, EmissorNFe::TTipoOperacao::toEmissao));
    }
}

TEST_F(EmissorUniNFeTest, ChecksComeBeforeAnyFile)
{
    TEmissorNFe &e = emissor();
    EXPECT_EQ(e.Enviar(1, false, true).Mensage, "Adicione no mínimo uma NF-e");
    EXPECT_EQ(e.VerificarNFe().Mensage, "Informe uma NFe para verificar");
    EXPECT_EQ(e.CancelarNFe(QString(20, 'x')).Mensage, "Informe uma NFe para cancelamento");
    carregarNota(e);
    struct Caso {
        const char *nome;
        std::function<QString()> executar;
        QString mensagem;
    };
    const QString motivo = QStringLiteral("O motivo para cancelamento da NFe deve ter no mínimo 15 caracteres e no máximo 1000 caracteres.");
    const QString texto = QStringLiteral("O texto deve conter no mínimo 15 e no máximo 1000 caracteres.");
    const QList<Caso> casos = {
        // The length counts the text before trimming: 13 letters and two blanks would pass.
        {"motive of 14", [&] { return e.CancelarNFe(QString(14, 'a')).Mensage; }, motivo},
        {"motive of 1001", [&] { return e.CancelarNFe(QString(1001, 'a')).Mensage; }, motivo},
        {"letter sequence 0", [&] { return e.CartaCorrecaoEletronica(0, QString(20, 'a')).Mensage; },
         "O número seguencial de evento deve ser maior ou igual a um."},
        {"letter text of 14", [&] { return e.CartaCorrecaoEletronica(1, QString(14, 'a')).Mensage; }, texto},
        {"letter text of 1001", [&] { return e.CartaCorrecaoEletronica(1, QString(1001, 'a')).Mensage; }, texto},
        {"void without CNPJ", [&] { return e.InutilizarSequencia("", "justificativa", 65, 1, 1, 2).Mensage; }, "Informe o CNPJ."},
        {"void without justification", [&] { return e.InutilizarSequencia("11222333000181", "", 65, 1, 1, 2).Mensage; },
         "Informe a Justificativa."},
        {"void model 54", [&] { return e.InutilizarSequencia("11222333000181", "j", 54, 1, 1, 2).Mensage; }, "Informe o Modelo."},
        {"void series -1", [&] { return e.InutilizarSequencia("11222333000181", "j", 65, -1, 1, 2).Mensage; }, "Informe a Série."},
        {"void first number 0", [&] { return e.InutilizarSequencia("11222333000181", "j", 65, 1, 0, 2).Mensage; },
         "Informe o número inicial."},
        {"void last number 0", [&] { return e.InutilizarSequencia("11222333000181", "j", 65, 1, 1, 0).Mensage; },
         "Informe o número final."},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(c.executar(), c.mensagem);
    }
    // Two notes: the events and the look-up need exactly one.
    carregarNota(e, true);
    ASSERT_EQ(e.GetFxNFe().NotasFiscais().Count(), 2);
    EXPECT_EQ(e.CancelarNFe(QString(20, 'x')).Mensage, "Informe uma NFe para cancelamento");
    EXPECT_EQ(e.CartaCorrecaoEletronica(1, QString(20, 'x')).Mensage, "Informe uma NFe para carta de correção");
    EXPECT_EQ(e.VerificarNFe().Mensage, "Informe uma NFe para verificar");
    EXPECT_TRUE(pedidos.isEmpty());
    EXPECT_TRUE(QDir(pasta("envio")).isEmpty());
    EXPECT_EQ(relogio.elapsedMs(), 0);
}

TEST_F(EmissorUniNFeTest, SendAuthorisedThenADuplicateIsLookedUpAndFiled)
{
    TEmissorNFe &e = emissor();
    const QString chave = carregarNota(e);
    const TReturnBoolean r = e.Enviar(1, false, true);
    ASSERT_FALSE(r.HasError) << r.Mensage.toStdString();
    EXPECT_TRUE(r.Value);
    const QString proc = periodo(chave + "-procNFe.xml");
    EXPECT_EQ(e.ArquivoNota(), proc);
    EXPECT_EQ(e.GetFxNFe().NotasFiscais().GetItem(0).NFe().procNFe.cStat, 100);
    EXPECT_EQ(e.GetCaminhoPelaChave(TTipoXML::txNFe, chave, QString()).Value, proc);
    const QString raiz = dfetest::pki("ca.pem"), ac = dfetest::pki("issuing-ca.pem");
    dfetest::saidaDe("xmlsec1", {"--verify", "--trusted-pem", raiz, "--untrusted-pem", ac, "--id-attr:Id",
                                 "http://www.portalfiscal.inf.br/nfe:infNFe", proc});

    // The same key again, its stored file moved away: the authority answers it is a duplicate.
    ASSERT_TRUE(QFile::rename(proc, home.file("proc-guardado.xml")));
    TEmissorNFe &outra = emissor();
    carregarNota(outra);
    const TReturnBoolean dup = outra.Enviar(1, false, true);
    EXPECT_TRUE(dup.HasError);
    EXPECT_TRUE(outra.DuplicidadeNFe());
    EXPECT_FALSE(outra.SemRespostaDaAutoridade());
    EXPECT_EQ(outra.GetFxNFe().NotasFiscais().Count(), 1);
    const EmissorNFe::TDesfechoEnvio d = EmissorNFe::ConferirEnvio(outra, dup);
    EXPECT_TRUE(d.Autorizada) << d.Mensage.toStdString();
    EXPECT_TRUE(QFile::exists(periodo(chave + "-nfe.xml")));
    EXPECT_TRUE(QFile::exists(proc));
    EXPECT_EQ(outra.GetFxNFe().NotasFiscais().GetItem(0).NFe().procNFe.cStat, 100);
    // A new configuration forgets the duplicate.
    emissor();
    EXPECT_FALSE(outra.DuplicidadeNFe());
}

TEST_F(EmissorUniNFeTest, AProgramThatNeverAnswersEndsEachOperationAfterItsChecks)
{
    struct Caso {
        const char *controle;
        std::function<QString(TEmissorNFe &)> executar;
        qint64 esperaMs;
        QString mensagem;
    };
    const QList<Caso> casos = {
        {"envio mudo", [](TEmissorNFe &e) { return e.Enviar(1, false, true).Mensage; }, 149000,
         "ERRO AO EMITIR NOTA: Tempo de resposta excedido."},
        {"cancelamento mudo", [](TEmissorNFe &e) { return e.CancelarNFe("Cliente desistiu da compra").Mensage; }, 29000,
         "ERRO AO TENTAR CANCELAR: Tempo de resposta excedido."},
        {"cce mudo", [](TEmissorNFe &e) { return e.CartaCorrecaoEletronica(1, "Endereco do destinatario errado").Mensage; }, 29000,
         "ERRO AO TENTAR GERAR CARTA DE CORREÇÃO: Tempo de resposta excedido."},
        {"inutilizacao mudo",
         [](TEmissorNFe &e) { return e.InutilizarSequencia("11222333000181", "Numeracao pulada", 65, 1, 5, 6).Mensage; }, 29000,
         "ERRO AO TENTAR INUTILIZAR SEQUÊNCIA: Tempo de resposta excedido."},
        {"situacao mudo", [](TEmissorNFe &e) { return e.VerificarNFe().Mensage; }, 29000,
         "ERRO AO TENTAR VERIFICAR NFE: Tempo de resposta excedido."},
        {"status mudo", [](TEmissorNFe &e) { return e.ConsultaServico().Mensage; }, 29000,
         "ERRO AO TENTAR CONSULTAR SERVIÇO: Tempo de resposta excedido."},
    };
    TEmissorNFe &e = emissor();
    carregarNota(e);
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.controle);
        controle(QByteArray(c.controle) + "\n");
        const qint64 antes = relogio.elapsedMs();
        EXPECT_EQ(c.executar(e), c.mensagem);
        EXPECT_EQ(relogio.elapsedMs() - antes, c.esperaMs);
        EXPECT_FALSE(TEmissorNFe::EmOperacao());
    }
    EXPECT_TRUE(e.SemRespostaDaAutoridade());   // the look-up went unanswered
}

TEST_F(EmissorUniNFeTest, AReplyStillBeingWrittenIsReadOnlyOnceWhole)
{
    struct Caso {
        const char *controle;
        qint64 esperaMs;   // the whole file lies there after 1.2 s; the checks are a second apart
    };
    for (const Caso &c : QList<Caso>{{"envio escrita=duas-etapas", 2000}, {"envio vazio=1", 2000}, {"envio", 1000}}) {
        SCOPED_TRACE(c.controle);
        controle(QByteArray(c.controle) + "\n");
        // A state of its own, so the same key is authorised again.
        estado = std::make_unique<fsim::Estado>(pasta(QStringLiteral("estado-") + QString::number(relogio.elapsedMs())));
        TEmissorNFe &e = emissor();
        carregarNota(e);
        const qint64 antes = relogio.elapsedMs();
        const TReturnBoolean r = e.Enviar(1, false, true);
        EXPECT_FALSE(r.HasError) << r.Mensage.toStdString();
        EXPECT_EQ(relogio.elapsedMs() - antes, c.esperaMs);
        ASSERT_EQ(e.GetFxNFe().NotasFiscais().Count(), 1);
        EXPECT_EQ(e.GetFxNFe().NotasFiscais().GetItem(0).NFe().procNFe.cStat, 100);
        QFile::remove(e.ArquivoNota());
    }

    // A refusal whose last file, the note in the error folder, comes in two steps.
    TEmissorNFe &e = emissor();
    const QString chave = carregarNota(e);
    controle("envio escrita=duas-etapas\n");
    const TReturnBoolean dup = e.Enviar(1, false, true);
    EXPECT_TRUE(dup.HasError);
    EXPECT_TRUE(e.DuplicidadeNFe());
    ASSERT_EQ(e.GetFxNFe().NotasFiscais().Count(), 1);
    EXPECT_EQ(e.GetFxNFe().NotasFiscais().GetItem(0).NumID(), chave);

    // The service status, first an empty reply, then one in two steps.
    for (const char *c : {"status vazio=1\n", "status escrita=duas-etapas\n"}) {
        SCOPED_TRACE(c);
        controle(c);
        const TReturnBoolean s = e.ConsultaServico();
        EXPECT_FALSE(s.HasError) << s.Mensage.toStdString();
        EXPECT_TRUE(s.Value);
    }
}

TEST_F(EmissorUniNFeTest, ErrorTextsAreDecodedAndShownAsEachOperationSays)
{
    const QByteArray texto = "Falha na valida&ccedil;&atilde;o: IE &amp; CNPJ &lt;divergentes&gt;";
    const QString lido = QStringLiteral("Falha na validação: IE & CNPJ <divergentes>");
    struct Caso {
        const char *operacao;
        std::function<QString(TEmissorNFe &)> executar;
        QString mensagem;
        QString caixa;   // caption of the box that shows the text; none when empty
    };
    const QList<Caso> casos = {
        {"envio", [](TEmissorNFe &e) { return e.Enviar(1, false, true).Mensage; }, lido, ""},
        {"cancelamento", [](TEmissorNFe &e) { return e.CancelarNFe("Cliente desistiu da compra").Mensage; },
         "Erro ao Enviar Cancelamento", "Cancelamento"},
        {"cce", [](TEmissorNFe &e) { return e.CartaCorrecaoEletronica(2, "Endereco do destinatario errado").Mensage; },
         "Erro ao Enviar Carta de correção", "Carta de Correção"},
        {"inutilizacao",
         [](TEmissorNFe &e) { return e.InutilizarSequencia("11222333000181", "Numeracao pulada", 65, 1, 5, 6).Mensage; },
         "Erro ao Enviar Inutilização", "Inutilização"},
        {"situacao", [](TEmissorNFe &e) { return e.VerificarNFe().Mensage; }, "Erro ao Consultar NFe\r" + lido, ""},
        {"status", [](TEmissorNFe &e) { return e.ConsultaServico().Mensage; }, "Erro ao Consultar Serviço\r" + lido, ""},
    };
    TEmissorNFe &e = emissor();
    carregarNota(e);
    config("NFe", "idLote", "7");
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.operacao);
        controle(QByteArray(c.operacao) + " erro=\"" + texto + "\"\n");
        TScriptedUser usuario;
        if (!c.caixa.isEmpty()) usuario.expectMessage(lido);
        EXPECT_EQ(c.executar(e), c.mensagem);
        EXPECT_TRUE(usuario.allConsumed());
        if (!c.caixa.isEmpty()) {
            ASSERT_EQ(usuario.seen().size(), 1);
            EXPECT_EQ(usuario.seen()[0].text, lido);
            EXPECT_EQ(usuario.seen()[0].caption, c.caixa);
            EXPECT_EQ(usuario.seen()[0].flags, 16);
        }
    }
    EXPECT_EQ(ConfigTexto(GetConfig("NFe", "idLote", "", db.conexao())), "7");

    // An error text that is still empty is waited for.
    controle("status vazio=1 erro=\"Servico paralisado\"\n");
    const qint64 antes = relogio.elapsedMs();
    EXPECT_EQ(e.ConsultaServico().Mensage, "Erro ao Consultar Serviço\rServico paralisado");
    EXPECT_EQ(relogio.elapsedMs() - antes, 2000);
}

TEST_F(EmissorUniNFeTest, UnreadableRepliesRaiseTheirTextAndMoveNothing)
{
    TEmissorNFe &e = emissor();
    const QString chave = carregarNota(e);
    struct Caso {
        const char *nome;
        const char *controle;
        std::function<void()> deixar;   // what the program leaves once it took the request
        std::function<void()> executar;
        QString mensagem;
        QString fica;   // a file that must stay where it is
    };
    const QString canc = pasta("retorno/") + chave + "-ret-env-canc.xml";
    const QString erroCce = pasta("erro/") + chave + "-01-env-cce.xml";
    const QList<Caso> casos = {
        {"refusal whose status is no number", "cancelamento mudo\n",
         [&] { arquivo(canc, "<retEnvEvento><retEvento><infEvento><cStat>abc</cStat><xMotivo>x</xMotivo></infEvento></retEvento></retEnvEvento>"); },
         [&] { e.CancelarNFe("Cliente desistiu da compra"); }, "'abc' não é um valor inteiro válido", canc},
        {"error-folder request without its text", "cce mudo\n", [&] { arquivo(erroCce, "<envEvento/>"); },
         [&] { e.CartaCorrecaoEletronica(1, "Endereco do destinatario errado"); },
         "Arquivo não encontrado: " + pasta("retorno/") + chave + "-01-ret-env-cce.err", erroCce},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        controle(c.controle);
        durante = c.deixar;
        try {
            c.executar();
            ADD_FAILURE() << "no error";
        } catch (const EMavoError &erro) {
            EXPECT_EQ(QString::fromUtf8(erro.what()), c.mensagem);
        }
        EXPECT_TRUE(QFile::exists(c.fica));
        EXPECT_FALSE(TEmissorNFe::EmOperacao());
    }
}

TEST_F(EmissorUniNFeTest, AStoredNoteWhoseProtocolIsNoAuthorisationIsAFailure)
{
    TEmissorNFe &e = emissor();
    const QString chave = enviarAutorizada(e);
    // The stored note as if its protocol were a denial; left there, it ends the next wait at once.
    const QString proc = periodo(chave + "-procNFe.xml");
    QByteArray b = dfetest::lerArquivo(proc);
    const int prot = b.indexOf("<protNFe");
    ASSERT_GT(prot, 0);
    QByteArray protocolo = b.mid(prot);
    protocolo = QString::fromUtf8(protocolo)
                    .replace(QRegularExpression("<cStat>\\d+</cStat>"), "<cStat>302</cStat>")
                    .replace(QRegularExpression("<xMotivo>[^<]*</xMotivo>"), "<xMotivo>Uso Denegado: Irregularidade fiscal do destinatario</xMotivo>")
                    .toUtf8();
    arquivo(proc, b.left(prot) + protocolo);
    controle("envio mudo\n");
    TEmissorNFe &outra = emissor();
    carregarNota(outra);
    const qint64 antes = relogio.elapsedMs();
    const TReturnBoolean r = outra.Enviar(1, false, true);
    EXPECT_TRUE(r.HasError);
    EXPECT_FALSE(r.Value);
    EXPECT_EQ(r.Mensage, "302 - Uso Denegado: Irregularidade fiscal do destinatario");
    EXPECT_EQ(relogio.elapsedMs(), antes);
    EXPECT_FALSE(outra.DuplicidadeNFe());
    // The number is spent: the sale files the note and never gives it back.
    EXPECT_TRUE(outra.DenegadaNFe());
    EXPECT_FALSE(outra.SemRespostaDaAutoridade());
    EXPECT_EQ(outra.CStatEnvio(), 302);
}

TEST_F(EmissorUniNFeTest, EventsRaiseTheBatchOnlyWhenAuthorisedAndTextsReachTheProgramIntact)
{
    TEmissorNFe &e = emissor();
    const QString chave = enviarAutorizada(e);
    config("NFe", "idLote", "41");

    // A correction letter with sequence 3, then one the program refuses.
    const TReturnInteger cce = e.CartaCorrecaoEletronica(3, QStringLiteral("  Endereço do destinatário: Rua Sete, nº 10  "));
    EXPECT_FALSE(cce.HasError) << cce.Mensage.toStdString();
    EXPECT_EQ(cce.Value, 135);
    EXPECT_EQ(cce.Mensage, "Carta de correção HOMOLOGADA");
    EXPECT_TRUE(pedidos.contains(chave + "-03-env-cce.xml"));
    EXPECT_EQ(e.ArquivoEvento(), periodo(chave + "_03-procEventoNFe.xml"));
    EXPECT_EQ(e.GetCaminhoPelaChave(TTipoXML::txCCe, chave, "3").Value, e.ArquivoEvento());
    // Trimmed, accents replaced, "º" a blank.
    EXPECT_EQ(campos("-03-env-cce.xml").value("xCorrecao").toString(), "Endereco do destinatario: Rua Sete, n  10");
    EXPECT_EQ(campos("-03-env-cce.xml").value("nSeqEvento").toString(), "3");
    EXPECT_EQ(ConfigTexto(GetConfig("NFe", "idLote", "", db.conexao())), "42");
    db.conexao().Rollback();
    EXPECT_EQ(ConfigTexto(GetConfig("NFe", "idLote", "", db.conexao())), "41");

    controle("cce cstat=573\n");
    const TReturnInteger recusada = e.CartaCorrecaoEletronica(4, QStringLiteral("Endereco do destinatario errado"));
    EXPECT_TRUE(recusada.HasError);
    EXPECT_EQ(recusada.Value, 573);
    EXPECT_TRUE(recusada.Mensage.startsWith("Carta de correção RECUSADA\r")) << recusada.Mensage.toStdString();
    EXPECT_GT(recusada.Mensage.size(), QString("Carta de correção RECUSADA\r").size());
    EXPECT_EQ(ConfigTexto(GetConfig("NFe", "idLote", "", db.conexao())), "41");
    controle("");

    // The cancellation: "<" escaped on its way, "&" a blank as every accent-stripped text.
    const TReturnInteger canc = e.CancelarNFe(QStringLiteral("Cliente desistiu <da> compra & devolveu"));
    EXPECT_FALSE(canc.HasError) << canc.Mensage.toStdString();
    EXPECT_EQ(canc.Value, 135);
    EXPECT_EQ(canc.Mensage, "CANCELAMENTO HOMOLOGADO");
    EXPECT_EQ(ConfigTexto(GetConfig("NFe", "idLote", "", db.conexao())), "42");
    EXPECT_EQ(e.ArquivoEvento(), periodo(chave + "_110111_01-procEventoNFe.xml"));
    EXPECT_EQ(campos("-env-canc.xml").value("xJust").toString(), "Cliente desistiu <da> compra   devolveu");
    const TReturnInteger outra = e.CancelarNFe(QStringLiteral("Cliente desistiu da compra de novo"));
    QFile::remove(periodo(chave + "_110111_01-procEventoNFe.xml"));
    const TReturnInteger dupla = e.CancelarNFe(QStringLiteral("Cliente desistiu da compra de novo"));
    EXPECT_TRUE(dupla.HasError);
    EXPECT_TRUE(dupla.Mensage.startsWith("CANCELAMENTO RECUSADO\r")) << dupla.Mensage.toStdString();
    EXPECT_NE(dupla.Value, 135);
    EXPECT_EQ(outra.Value, 135);   // the stored event left from before ends the wait at once

    // A void whose justification holds markup characters and accents, kept as written.
    const QString just = QStringLiteral("Numeração pulada <erro> & corrigida");
    const TReturnBoolean inu = e.InutilizarSequencia("11.222.333/0001-81", just, 65, 1, 50, 52);
    EXPECT_FALSE(inu.HasError) << inu.Mensage.toStdString();
    EXPECT_TRUE(inu.Value);
    const QString id = "ID352411222333000181650010000000500000000" "52";
    EXPECT_TRUE(pedidos.contains(id + "-ped-inu.xml"));
    EXPECT_TRUE(QFile::exists(periodo(id + "-procInutNFe.xml")));
    EXPECT_EQ(campos("-ped-inu.xml").value("xJust").toString(), just);
    EXPECT_EQ(campos("-ped-inu.xml").value("finsDeLinha").toString(), "CRLF");
    QFile::remove(periodo(id + "-procInutNFe.xml"));
    const TReturnBoolean inuRecusada = e.InutilizarSequencia("11222333000181", just, 65, 1, 50, 52);
    EXPECT_TRUE(inuRecusada.HasError);
    EXPECT_TRUE(inuRecusada.Mensage.startsWith("Inutilização RECUSADA\r")) << inuRecusada.Mensage.toStdString();
}

TEST_F(EmissorUniNFeTest, RequestFilesEqualTheirGoldenCopies)
{
    TFuso fuso("America/Sao_Paulo");
    TEmissorNFe &e = emissor();
    const QString chave = enviarAutorizada(e);
    config("NFe", "idLote", "41");
    struct Caso {
        QString arquivo, golden;
        std::function<void()> executar;
    };
    const QString id = "ID352411222333000181650010000000500000000" "52";
    const QList<Caso> casos = {
        {chave + "-03-env-cce.xml", "cce.xml", [&] { e.CartaCorrecaoEletronica(3, "Endereço do destinatário: Rua Sete, 10"); }},
        {chave + "-env-canc.xml", "canc.xml", [&] { e.CancelarNFe("Cliente desistiu <da> compra"); }},
        {id + "-ped-inu.xml", "inu.xml", [&] { e.InutilizarSequencia("11.222.333/0001-81", "Numeração pulada <erro> & corrigida", 65, 1, 50, 52); }},
        {chave + "-ped-sit.xml", "sit.xml", [&] { e.VerificarNFe(); }},
        {"20240315T102100-ped-sta.xml", "sta.xml", [&] { e.ConsultaServico(); }},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.golden.toStdString());
        relogio.set(notasteste::kAgora);
        c.executar();
        ASSERT_TRUE(pedidos.contains(c.arquivo));
        const QByteArray golden = dfetest::lerArquivo(TestEnv::sourceDir() + "/tests/nfe/pedidos-uninfe/" + c.golden);
        ASSERT_FALSE(golden.isEmpty());
        EXPECT_EQ(pedidos.value(c.arquivo).toStdString(), golden.toStdString());
    }
}

TEST_F(EmissorUniNFeTest, EventTimesCarryTheZonesStandardOffset)
{
    struct Caso {
        const char *tz;
        QDateTime agora;
        QString dhEvento;
    };
    const QList<Caso> casos = {
        // São Paulo kept daylight saving until 2019: at -02:00 the event still says -03:00.
        {"America/Sao_Paulo", QDateTime(QDate(2018, 12, 15), QTime(12, 0), Qt::UTC), "2018-12-15T10:00:00-03:00"},
        {"America/Sao_Paulo", QDateTime(QDate(2024, 3, 15), QTime(13, 21), Qt::UTC), "2024-03-15T10:21:00-03:00"},
        {"UTC", QDateTime(QDate(2024, 3, 15), QTime(13, 21), Qt::UTC), "2024-03-15T13:21:00+00:00"},
        {"Asia/Kolkata", QDateTime(QDate(2024, 3, 15), QTime(13, 21), Qt::UTC), "2024-03-15T18:51:00+05:30"},
        {"America/Manaus", QDateTime(QDate(2024, 3, 15), QTime(13, 21), Qt::UTC), "2024-03-15T09:21:00-04:00"},
    };
    TEmissorNFe &e = emissor();
    carregarNota(e);
    controle("cancelamento mudo\n");
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.tz);
        TFuso fuso(c.tz);
        relogio.set(c.agora);
        e.CancelarNFe("Cliente desistiu da compra");
        const QByteArray pedido = pedidos.value(e.GetFxNFe().NotasFiscais().GetItem(0).NumID() + "-env-canc.xml");
        const QRegularExpressionMatch m = QRegularExpression("<dhEvento>([^<]*)</dhEvento>").match(QString::fromUtf8(pedido));
        EXPECT_EQ(m.captured(1), c.dhEvento);
    }
}

TEST_F(EmissorUniNFeTest, StoredPathsAndPeriodFoldersFollowTheSubfolderFormat)
{
    const QDateTime t(QDate(2025, 2, 3), QTime(4, 5, 6));
    struct Caso {
        QString formato, esperado;
    };
    for (const Caso &c : QList<Caso>{{"yyyymm", "202502"}, {"yyyy-mm-dd", "2025-02-03"}, {"yymmdd_hhnnss", "250203_040506"},
                                      {"MM-YYYY", "02-2025"}}) {
        SCOPED_TRACE(c.formato.toStdString());
        EXPECT_EQ(TEmissorUniNFe::FormatarSubPasta(c.formato, t), c.esperado);
    }
    TEmissorNFe &e = emissor();
    const QString chave = QStringLiteral("3525071122233300018165001000000042100000042") + "0";
    EXPECT_EQ(e.GetCaminhoPelaChave(TTipoXML::txCCe, chave, "3").Value, pasta("enviadas/202507/") + chave + "_03-procEventoNFe.xml");
    EXPECT_EQ(e.GetCaminhoPelaChave(TTipoXML::txCancelamento, chave, "").Value,
              pasta("enviadas/202507/") + chave + "_110111_01-procEventoNFe.xml");
    const TReturnString curta = e.GetCaminhoPelaChave(TTipoXML::txNFe, chave.left(43), "");
    EXPECT_TRUE(curta.HasError);
    EXPECT_EQ(curta.Mensage, "A chave deve conter 44 caracteres");
    // A key whose month is no month: the current date names the folder.
    const QString semMes = QStringLiteral("3525991122233300018165001000000042100000042") + "0";
    EXPECT_EQ(e.GetCaminhoPelaChave(TTipoXML::txNFe, semMes, "").Value, pasta("enviadas/202403/") + semMes + "-procNFe.xml");
    for (const char *p : {"202501", "202502", "202503", "202504"}) QDir().mkpath(pasta("enviadas/") + p);
    const TReturnList<QString> r = e.GetXMLsPeriodo(QDate(2025, 1, 31), QDate(2025, 3, 1));
    EXPECT_FALSE(r.HasError);
    EXPECT_EQ(*r.Value, (QList<QString>{pasta("enviadas/202501/"), pasta("enviadas/202502/"), pasta("enviadas/202503/")}));
    EXPECT_TRUE(e.GetXMLsPeriodo(QDate(2023, 1, 1), QDate(2023, 2, 1)).HasError);
}

// The outcome of a send as the sale reads it (EmissorNFe::ConferirEnvio): only an authorisation
// finishes the note, a denial spends the number, a duplicate and every answer that is not definite
// (an error text, a refusal chain without its code, another key's protocol, no answer) are looked
// up, and only a refusal lets the number go back: UniNFe took the request, so the authority's 217
// settles nothing. Each row on a state of its own (the same key).
TEST_F(EmissorUniNFeTest, EveryOutcomeOfASendAsTheSaleReadsIt)
{
    struct Caso {
        const char *nome;
        QByteArray controle;        // the send's and the look-up's
        bool jaAutorizada;          // the same note was authorised before
        bool autorizada, denegada, podeCancelar;
        QString ultimo;             // the end of the last request's name the stand-in journalled
        QString mensagem = {};      // part of the reason the sale shows
        bool semCodigo = false;     // the refusal chain's code is lost once written
    };
    const QString envio = "-nfe.xml", situacao = "-ped-sit.xml";
    const QList<Caso> casos = {
        {"authorised", "", false, true, false, false, envio},
        {"authorised out of time (150)", "envio cstat=150\n", false, true, false, false, envio},
        {"denied 110", "envio cstat=110\n", false, false, true, false, envio},
        {"denied 302", "envio cstat=302\n", false, false, true, false, envio},
        {"refused", "envio cstat=778\n", false, false, false, true, envio, "778"},
        {"duplicate, found authorised", "", true, true, false, false, situacao},
        {"duplicate, not at the authority", "situacao cstat=217\n", true, false, false, true, situacao},
        {"duplicate, found denied", "situacao cstat=302\n", true, false, true, false, situacao},
        // A protocol of another key answers for another note: looked up, or settling nothing.
        {"duplicate, found under another key", "situacao protocolo=outra-chave\n", true, false, false, false, situacao,
         "Protocolo recebido para outra chave: "},
        {"stored under another key, found authorised", "envio protocolo=outra-chave\n", false, true, false, false, situacao},
        {"number authorised under another key", "envio cstat=539 xmotivo=\"Rejeicao: Duplicidade de NF-e com diferenca na Chave "
         "de Acesso [chNFe:35240311222333000181650010000009991102030415]\"\n", false, false, false, false, envio,
         "35240311222333000181650010000009991102030415"},
        // Decided and kept, then an error text in place of the answer: looked up.
        {"error text after the authorisation", "envio erro-tardio=\"Falha de comunicacao com a Sefaz\"\n", false, true, false,
         false, situacao},
        {"error text after an authorisation out of time", "envio cstat=150 erro-tardio=\"Falha\"\n", false, true, false, false,
         situacao},
        {"error text after a denial 110", "envio cstat=110 erro-tardio=\"Falha\"\n", false, false, true, false, situacao},
        {"error text after a denial 302", "envio cstat=302 erro-tardio=\"Falha\"\n", false, false, true, false, situacao},
        {"error text after a refusal, not at the authority", "envio cstat=778 erro-tardio=\"Falha\"\n", false, false, false, false,
         situacao, "Falha"},
        {"error text, not at the authority", "envio erro=\"Falha de comunicacao com a Sefaz\"\nsituacao cstat=217\n", false, false,
         false, false, situacao, "Falha de comunicacao com a Sefaz"},
        {"a denial's refusal chain without its code", "envio cstat=302\n", false, false, true, false, situacao, "", true},
        {"a refusal chain without its code, not at the authority", "envio cstat=778\nsituacao cstat=217\n", false, false, false,
         false, situacao, "", true},
        // Nothing answers the send: the look-up decides, and a failed look-up settles nothing; UniNFe
        // took the request, so not even the authority's 217 gives the number back.
        {"no answer, not at the authority", "envio mudo\n", false, false, false, false, situacao},
        {"no answer, look-up error text", "envio mudo\nsituacao erro=\"Servico indisponivel\"\n", false, false, false, false,
         situacao},
        {"no answer, look-up silent", "envio mudo\nsituacao mudo\n", false, false, false, false, situacao},
    };
    int n = 0;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        estado = std::make_unique<fsim::Estado>(pasta(QStringLiteral("estado-desfecho-%1").arg(++n)));
        controle("");
        TEmissorNFe &e = emissor();
        const QString chave = carregarNota(e);
        const QString proc = periodo(chave + "-procNFe.xml");
        if (c.jaAutorizada) {
            ASSERT_FALSE(e.Enviar(1, false, true).HasError);
            QFile::remove(proc);
            carregarNota(e);
        }
        controle(c.controle);
        if (c.semCodigo)
            depois = [this] {
                for (const QFileInfo &i : QDir(pasta("retorno")).entryInfoList({"*-pro-rec.xml"}, QDir::Files))
                    arquivo(i.filePath(), QString::fromUtf8(dfetest::lerArquivo(i.filePath()))
                                              .replace(QRegularExpression("<cStat>\\d+</cStat>(?=<xMotivo>(Uso|Rejei))"), "<cStat></cStat>")
                                              .toUtf8());
            };
        const EmissorNFe::TDesfechoEnvio d = EmissorNFe::ConferirEnvio(e, e.Enviar(1, false, true));
        depois = nullptr;
        EXPECT_EQ(d.Autorizada, c.autorizada) << d.Mensage.toStdString();
        EXPECT_EQ(d.Denegada, c.denegada) << d.Mensage.toStdString();
        EXPECT_EQ(d.PodeCancelar, c.podeCancelar) << d.Mensage.toStdString();
        EXPECT_EQ(d.Mensage.isEmpty(), d.Autorizada) << d.Mensage.toStdString();
        if (!c.mensagem.isEmpty()) {
            EXPECT_TRUE(d.Mensage.contains(c.mensagem)) << d.Mensage.toStdString();
        }
        const QList<QJsonObject> j = diario();
        ASSERT_FALSE(j.isEmpty());
        EXPECT_TRUE(j.last().value("arquivo").toString().endsWith(c.ultimo)) << j.last().value("arquivo").toString().toStdString();
        // UniNFe files the authorised note; after a look-up, and for a denial, this program files it
        // with its protocol.
        EXPECT_EQ(QFile::exists(proc), c.autorizada || c.denegada);
        if (c.autorizada || c.denegada) {
            if (c.autorizada) EXPECT_TRUE(TFxNFe::CstatAutorizado(e.GetFxNFe().NotasFiscais().GetItem(0).NFe().procNFe.cStat));
            const auto nota = estado->registro("notas", chave);
            ASSERT_TRUE(nota);
            EXPECT_TRUE(dfetest::lerArquivo(proc).contains("<nProt>" + nota->value("nProt").toString().toUtf8() + "</nProt>"));
        }
        QFile::remove(proc);
        QFile::remove(periodo(chave + "-nfe.xml"));
    }
}

// UniNFe leaves the authority's reply beside a registered event or void: it is no refusal. Written
// before the stored document, the stored document is waited for; when that comes too late the
// operation succeeds all the same.
TEST_F(EmissorUniNFeTest, AReplyTellingTheEventRegisteredIsASuccessAlsoWhenTheStoredDocumentIsLate)
{
    TEmissorNFe &e = emissor();
    const QString chave = enviarAutorizada(e);
    struct Caso {
        const char *nome;
        QByteArray controle;
        std::function<TReturnInteger()> executar;
        int valor;
        QString mensagem, documento;
        bool documentoLido;
    };
    const QString id = "ID352411222333000181650010000000500000000" "52";
    auto inutilizar = [&] {
        const TReturnBoolean r = e.InutilizarSequencia("11222333000181", "Numeracao pulada por falha", 65, 1, 50, 52);
        TReturnInteger i;
        i.HasError = r.HasError;
        i.Value = r.Value ? 102 : 0;
        i.Mensage = r.Mensage;
        return i;
    };
    const QList<Caso> casos = {
        {"letter, the document a second after the reply", "cce atraso-documento=1\n",
         [&] { return e.CartaCorrecaoEletronica(1, "Endereco do destinatario errado"); }, 135, "Carta de correção HOMOLOGADA",
         periodo(chave + "_01-procEventoNFe.xml"), true},
        {"letter, the document after the wait", "cce atraso-documento=40\n",
         [&] { return e.CartaCorrecaoEletronica(2, "Endereco do destinatario errado"); }, 135, "Carta de correção HOMOLOGADA",
         periodo(chave + "_02-procEventoNFe.xml"), false},
        {"void, the document after the wait", "inutilizacao atraso-documento=40\n", inutilizar, 102, "", periodo(id + "-procInutNFe.xml"),
         false},
        {"cancellation, the document after the wait", "cancelamento atraso-documento=40\n",
         [&] { return e.CancelarNFe("Cliente desistiu da compra"); }, 135, "CANCELAMENTO HOMOLOGADO",
         periodo(chave + "_110111_01-procEventoNFe.xml"), false},
    };
    config("NFe", "idLote", "10");
    int lote = 10;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        controle(c.controle);
        const QString eventoAntes = e.ArquivoEvento();
        const TReturnInteger r = c.executar();
        EXPECT_FALSE(r.HasError) << r.Mensage.toStdString();
        EXPECT_EQ(r.Value, c.valor);
        if (!c.mensagem.isEmpty()) {
            EXPECT_EQ(r.Mensage, c.mensagem);
        }
        if (c.valor == 135) {
            EXPECT_EQ(ConfigTexto(GetConfig("NFe", "idLote", "", db.conexao())), QString::number(++lote));
        }
        // The stored document, when it came in time, is the event loaded.
        EXPECT_EQ(e.ArquivoEvento() == c.documento, c.documentoLido) << e.ArquivoEvento().toStdString();
        Q_UNUSED(eventoAntes);
        relogio.advance(45000);   // the late document lands
        EXPECT_TRUE(QFile::exists(c.documento));
    }
    // Before: the reply first made the cancellation a refusal of the sale's note.
    EXPECT_TRUE(QFile::exists(pasta("retorno/") + chave + "-ret-env-canc.xml"));
}

// UniNFe registered the cancellation, then an error text came in place of its answer: the sale
// looks the note up at once, finds it cancelled (101) with the registered event and files that
// event where UniNFe keeps it; a look-up that fails too leaves the cancellation unconfirmed, and the
// second attempt looks the note up first, finds it cancelled and sends nothing.
TEST_F(EmissorUniNFeTest, ALostCancellationIsLookedUpAndCompletedWithTheRegisteredEvent)
{
    TEmissorNFe &e = emissor();
    const QString chave = enviarAutorizada(e);
    const QString prova = periodo(chave + "_110111_01-procEventoNFe.xml");
    struct Caso {
        const char *nome;
        QByteArray controle;
        bool cancelada, incerto;
        int cStat;
    };
    const QList<Caso> casos = {
        {"error after the registration, look-up failing", "cancelamento erro-tardio=\"Falha\"\nsituacao erro=\"Servico indisponivel\"\n",
         false, true, 0},
        {"again: found cancelled before any request", "", true, false, 0},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        controle(c.controle);
        TScriptedUser u;
        if (c.incerto) u.expectMessage("Falha");
        const EmissorNFe::TDesfechoCancelamento d = EmissorNFe::ConferirCancelamento(e, "Cliente desistiu da compra");
        EXPECT_TRUE(u.allConsumed());
        EXPECT_EQ(d.Cancelada, c.cancelada) << d.Mensage.toStdString();
        EXPECT_EQ(d.Incerto, c.incerto) << d.Mensage.toStdString();
        EXPECT_EQ(d.CStat, c.cStat);
        const auto nota = estado->registro("notas", chave);
        ASSERT_TRUE(nota);
        EXPECT_TRUE(nota->value("cancelada").toBool());
        EXPECT_FALSE(QFile::exists(prova));
        if (!c.cancelada) continue;
        EXPECT_TRUE(e.GravarEvento(TTipoXML::txCancelamento, QString()));
        ASSERT_TRUE(QFile::exists(prova));
        EXPECT_TRUE(dfetest::lerArquivo(prova).contains("<xJust>Cliente desistiu da compra</xJust>"));
        dfetest::conferirProcEvento(prova);
    }
}

// A cancellation UniNFe does not answer through the wait. Left in the sending folder (UniNFe not
// running) it is taken back, as is the look-up, so UniNFe running once afterwards finds nothing:
// the note stays authorised and the cancellation unconfirmed, told as the station's. Taken by UniNFe
// and never answered, it may still be carried out: told so, and once UniNFe has run it the next
// request finds the note cancelled first and sends nothing.
TEST_F(EmissorUniNFeTest, ACancellationUnansweredThroughTheWaitIsTakenBackOrToldStillWithTheProgram)
{
    TEmissorNFe &e = emissor();
    const QString chave = enviarAutorizada(e);
    const QString pedido = chave + "-env-canc.xml";
    struct Caso {
        const char *nome;
        bool parado;          // UniNFe not running through the wait
        QByteArray controle;
        bool incerto, comOPrograma;
    };
    const Caso casos[] = {
        {"UniNFe idle through the wait", true, "", true, false},
        {"UniNFe takes it and never answers", false, "cancelamento mudo\n", false, true},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        controle(c.controle);
        parado = c.parado;
        pedidos.clear();
        const EmissorNFe::TDesfechoCancelamento d = EmissorNFe::ConferirCancelamento(e, "Cliente desistiu da compra");
        parado = false;
        EXPECT_FALSE(d.Cancelada) << d.Mensage.toStdString();
        EXPECT_EQ(d.Incerto, c.incerto) << d.Mensage.toStdString();
        EXPECT_EQ(d.ComOPrograma, c.comOPrograma) << d.Mensage.toStdString();
        EXPECT_TRUE(d.PorPrograma);
        // No request of the program's stays behind.
        EXPECT_TRUE(QDir(pasta("envio")).entryList(QDir::Files).isEmpty()) << QDir(pasta("envio")).entryList(QDir::Files).join(' ').toStdString();
        controle("");
        if (c.comOPrograma) {
            // UniNFe carries out what it took.
            ASSERT_TRUE(pedidos.contains(pedido));
            arquivo(pasta("envio/") + pedido, pedidos.value(pedido));
        }
        varrer();
        EXPECT_EQ(estado->registro("notas", chave)->value("cancelada").toBool(), c.comOPrograma);
        if (!c.comOPrograma) continue;
        pedidos.clear();
        const EmissorNFe::TDesfechoCancelamento depois = EmissorNFe::ConferirCancelamento(e, "Cliente desistiu da compra");
        EXPECT_TRUE(depois.Cancelada) << depois.Mensage.toStdString();
        EXPECT_FALSE(pedidos.contains(pedido));
        EXPECT_EQ(QDir(pasta("estado/eventos")).entryList({chave + "_110111_*.json"}, QDir::Files).size(), 1);
    }
}

} // namespace
