// The Integrador file exchange on the program clock: a fake Integrador answers while the
// exchange "waits", so no test waits in real time.
#include "sat/Integrador.h"
#include "sat/VFPe.h"
#include "support/TestEnv.h"

#include "core/Clock.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <set>

namespace {

// A missing file reads as empty, the same as a file without content.
QByteArray ler(const QString &arq)
{
    QFile f(arq);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns nothing because ASSERT_TRUE needs a void function. Its failure ends this helper only and
// the test goes on. An existing file is replaced.
void gravar(const QString &arq, const QByteArray &b)
{
    QFile f(arq);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(b);
}

// `corpo` is put in as it is, unescaped, so a test can send any XML. The identifier is what the
// component compares with its session number.
QByteArray resposta(int id, const QByteArray &corpo)
{
    return "<Integrador><Identificador><Valor>" + QByteArray::number(id) + "</Valor></Identificador>" + corpo
           + "</Integrador>";
}

// The component on temporary folders with the program clock stopped at a known time; `aoEsperar`
// runs at every step of the clock, as the Integrador would meanwhile.
class IntegradorTest : public ::testing::Test {
protected:
    TTestHome home;
    // File names carry this moment as 20240315102030, which lets tests compare them in full.
    TManualClock relogio{QDateTime(QDate(2024, 3, 15), QTime(10, 20, 30), Qt::UTC)};
    TFxIntegrador integ;
    QString entrada, saida;
    QStringList log;
    // Often holds a lambda with references to locals of the test, so it must not run once the test
    // body has ended.
    std::function<void()> aoEsperar;

    void SetUp() override
    {
        // The tests' own paths end in a slash so that a file name can be appended directly; the
        // component gets the same folders without it.
        entrada = home.file("in/");
        saida = home.file("out/");
        QDir().mkpath(entrada);
        QDir().mkpath(saida);
        integ.SetPastaInput(home.file("in"));
        integ.SetPastaOutput(home.file("out"));
        // Keeps the lines in memory for the checks; `tratado` reports that the line was taken.
        integ.OnGravarLog = [this](const QString &l, bool &tratado) {
            log << l;
            tratado = true;
        };
        Clock::install(&relogio);
        // Looks up aoEsperar at every step instead of copying it, so a test may set or change it
        // after SetUp. An empty one just lets the time pass.
        relogio.onAdvance = [this](int) {
            if (aoEsperar)
                aoEsperar();
        };
    }
    // The installed clock is a member of this fixture, so it must be taken out before the fixture
    // is destroyed.
    void TearDown() override { Clock::install(nullptr); }

    // Lists .tmp files as well as .xml ones; callers that count commands have to tell them apart.
    QStringList comandos() const { return QDir(entrada).entryList({"*"}, QDir::Files, QDir::Name); }
    // Answers each command file with what `corpo` makes of its text, once.
    void responderCom(const std::function<QByteArray(const QString &nome, const QByteArray &comando)> &corpo)
    {
        // `corpo` is copied into the lambda because the parameter is gone by the time the clock
        // moves.
        aoEsperar = [this, corpo] {
            // Only .xml files are taken. A command is first written as .tmp and renamed when
            // complete, so a half-written one is not picked up.
            for (const QString &c : QDir(entrada).entryList({"*.xml"}, QDir::Files)) {
                const QByteArray cmd = ler(entrada + c);
                // Deleting the command is what makes the answer happen once. The reply may have
                // any name, since replies are found by their identifier.
                QFile::remove(entrada + c);
                gravar(saida + c + ".resp.xml", corpo(c, cmd));
            }
        };
    }
    // Fixes the session number, so that file names and the identifiers of replies are known
    // beforehand.
    void sessaoFixa(int n) { integ.OnGetNumeroSessao = [n](int &s) { s = n; }; }
};

} // namespace

TEST_F(IntegradorTest, EnvelopeIsWrittenByteForByteUnderItsName)
{
    sessaoFixa(123);
    QString nomeArquivo;
    QByteArray comando;
    responderCom([&](const QString &n, const QByteArray &c) {
        nomeArquivo = n;
        comando = c;
        // The accents arrive as character references and must come out decoded; of the whole reply
        // only the text of retorno is returned.
        return resposta(123, "<IntegradorResposta><Codigo>AP</Codigo><Valor>MF-e</Valor></IntegradorResposta>"
                             "<Resposta><retorno>123|08000|SAT em opera&#231;&#227;o||</retorno></Resposta>");
    });
    integ.NomeComponente = "MF-e";
    integ.NomeMetodo = "EnviarDadosVenda";
    // Sent as "Sao &amp; Cia": the accent is dropped and the ampersand escaped. The CDATA value on
    // the next line goes out untouched, double blank included.
    integ.SetParametro("codigoDeAtivacao", "São & Cia");
    integ.SetParametro("dadosVenda", "<![CDATA[<CFe><infCFe>a  b</infCFe></CFe>]]>");
    integ.SetParametro("vazio", "x");
    integ.SetParametro("vazio", "");   // an empty value removes the parameter
    // Added to the list directly, past the rule of SetParametro that drops empty values, so this
    // one is sent as an empty Valor element.
    integ.Parametros << "semValor=";
    EXPECT_EQ(integ.Enviar(true), "123|08000|SAT em operação||");
    // The method in lower case, the clock's date and time, then the session number.
    EXPECT_EQ(nomeArquivo, "enviardadosvenda-20240315102030-123.xml");
    // numeroSessao comes first although no line above sets it: Enviar(true) adds it.
    EXPECT_EQ(comando, "<Integrador><Identificador><Valor>123</Valor></Identificador><Componente Nome=\"MF-e\">"
                       "<Metodo Nome=\"EnviarDadosVenda\"><Parametros><Parametro><Nome>numeroSessao</Nome>"
                       "<Valor>123</Valor></Parametro><Parametro><Nome>codigoDeAtivacao</Nome><Valor>Sao &amp; Cia</Valor>"
                       "</Parametro><Parametro><Nome>dadosVenda</Nome><Valor><![CDATA[<CFe><infCFe>a  b</infCFe></CFe>]]>"
                       "</Valor></Parametro><Parametro><Nome>semValor</Nome><Valor/></Parametro></Parametros></Metodo>"
                       "</Componente></Integrador>");
    // The two bars at the end make two empty entries, so the list has five, not three.
    EXPECT_EQ(integ.Respostas(), QStringList({"123", "08000", "SAT em operação", "", ""}));
    // The log shows the order that matters to a reader of the folder: write under .tmp, then
    // rename to .xml.
    EXPECT_TRUE(log.contains("Criando arquivo: " + entrada + "enviardadosvenda-20240315102030-123.tmp"));
    EXPECT_TRUE(log.contains("Renomeando arquivo: " + entrada + "enviardadosvenda-20240315102030-123.tmp para: " + entrada
                             + "enviardadosvenda-20240315102030-123.xml"));
    EXPECT_TRUE(comandos().isEmpty());
    EXPECT_TRUE(QDir(saida).entryList(QDir::Files).isEmpty());

    integ.SetNomeMetodo("ConsultarMFe", true);
    // The flag true puts an H before the name. The name is stored that way, not only sent that
    // way.
    EXPECT_EQ(integ.NomeMetodo, "HConsultarMFe");
    integ.Clear();
    EXPECT_EQ(integ.NumeroSessao(), 0);
    EXPECT_TRUE(integ.Parametros.isEmpty() && integ.NomeComponente.isEmpty());
    // The inner catch checks the message, then throws again so that EXPECT_THROW still sees the
    // type.
    EXPECT_THROW(
        {
            try {
                integ.Enviar(true);
            } catch (const EIntegradorException &e) {
                EXPECT_EQ(e.message(), "NomeMetodo não definido");
                throw;
            }
        },
        EIntegradorException);
    // The error is logged as well as raised, with its class name in front.
    EXPECT_TRUE(log.contains("EIntegradorException: NomeMetodo não definido"));
}

TEST_F(IntegradorTest, SecretsLeaveTheLogAsAsterisks)
{
    sessaoFixa(7);
    responderCom([](const QString &, const QByteArray &) { return resposta(7, "<Resposta><retorno>7|18000|ok||</retorno></Resposta>"); });
    integ.NomeComponente = "MF-e";
    integ.NomeMetodo = "TrocarCodigoDeAtivacao";
    for (const char *p : {"codigoDeAtivacao", "novoCodigo", "confNovoCodigo"})
        integ.SetParametro(p, "segredo-1");
    // These secrets lie inside the CDATA of one parameter, so masking has to work by element name
    // within the value and not only by parameter name. usuario is not a secret and must stay
    // readable.
    integ.SetParametro("dadosConfiguracao", "<![CDATA[<config><codigo>wifi-1</codigo><senha>ppp-1</senha>"
                                            "<proxy_senha>px-1</proxy_senha><usuario>u</usuario></config>|||]]>");
    integ.Enviar(true);
    const QString dados = log.filter("Sessão: 7, Dados: ").join('\n');
    // Without this the checks below would pass on an empty text.
    ASSERT_FALSE(dados.isEmpty());
    for (const char *s : {"segredo-1", "wifi-1", "ppp-1", "px-1"})
        EXPECT_FALSE(dados.contains(s)) << s;
    EXPECT_TRUE(dados.contains("<usuario>u</usuario>"));
    // Eight asterisks for a value of nine characters: the mask does not give away the length.
    EXPECT_TRUE(dados.contains("<Nome>novoCodigo</Nome><Valor>********</Valor>"));

    // a log file when no handler takes the line
    integ.OnGravarLog = nullptr;
    // With no handler set, DoLog writes to this file. The line starts with the time to the
    // millisecond and ends in CR LF; the clock stands still here, so now() gives the same time
    // afterwards.
    integ.ArqLOG = home.file("integrador.log");
    integ.DoLog("linha");
    EXPECT_EQ(ler(integ.ArqLOG), relogio.now().toString("dd/MM/yy hh:mm:ss:zzz").toUtf8() + " - linha\r\n");
}

TEST_F(IntegradorTest, WithoutAnswerTheCommandIsRewrittenEveryFiveSecondsUntilTheTimeOut)
{
    // A time-out of 10 is stretched to 25 seconds, while one of 30 is kept as it is.
    struct Caso {
        int timeout, esperadoSegundos;
    } casos[] = {{10, 25}, {30, 30}};
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.timeout);
        integ.SetTimeout(k.timeout);
        sessaoFixa(9);
        std::set<QString> vistos;
        // Collects every name seen at any step. Each rewrite has a new name, so the set counts
        // files written, however many steps each one lay there.
        aoEsperar = [&] {
            for (const QString &c : comandos())
                vistos.insert(c);
        };
        // The clock is not reset between the cases, so the time spent is a difference.
        const qint64 inicio = relogio.elapsedMs();
        integ.NomeComponente = "MF-e";
        integ.NomeMetodo = "ConsultarMFe";
        try {
            integ.Enviar(true);
            ADD_FAILURE() << "no time-out";
        } catch (const EComandoIntegradorException &e) {
            EXPECT_EQ(e.message(), "Sem Resposta do Integrador");
        }
        const qint64 gasto = relogio.elapsedMs() - inicio;
        EXPECT_GE(gasto, k.esperadoSegundos * 1000);
        // The wait may overrun its limit by less than a second, the grain of its steps.
        EXPECT_LT(gasto, k.esperadoSegundos * 1000 + 1000);
        EXPECT_TRUE(integ.ErroTimeout());
        EXPECT_TRUE(comandos().isEmpty());   // the last file is gone too
        // the first name, then one rewrite about every five seconds with the time as HHNNSS
        int regravados = 0;
        for (const QString &v : vistos) {
            if (v.endsWith(".tmp"))
                continue;
            // The first file is named by date, time and session; a rewrite adds six more digits,
            // which is how the two are told apart below.
            EXPECT_TRUE(QRegularExpression("^consultarmfe-\\d{14}-9(-\\d{6})?\\.xml$").match(v).hasMatch()) << v.toStdString();
            regravados += QRegularExpression("-9-\\d{6}\\.xml$").match(v).hasMatch();
        }
        // For 25 seconds (25 - 1) / 5 gives 4 rewrites, for 30 seconds 5. The one that would fall
        // on the limit itself is not made.
        EXPECT_EQ(regravados, (k.esperadoSegundos - 1) / 5);
        EXPECT_TRUE(log.contains("EComandoIntegradorException: Sem Resposta do Integrador"));
        integ.Parametros.clear();
    }
}

// A sale or a cancellation the Integrador leaves in the folder is never written again: it may
// have read the file already and run it after our delete. The exchange waits it out and ends as
// a time-out (a lost reply), its file removed.
TEST_F(IntegradorTest, ASaleOrACancellationIsWrittenOnceWhateverTheWait)
{
    // Both spellings of each method are listed, so the rule must also recognise the names with H.
    for (const char *metodo : {"EnviarDadosVenda", "HEnviarDadosVenda", "CancelarUltimaVenda", "HCancelarUltimaVenda"}) {
        SCOPED_TRACE(metodo);
        integ.Clear();
        sessaoFixa(9);
        // Emptied for each method, because the last check looks for a line that must be absent.
        log.clear();
        std::set<QString> vistos;
        aoEsperar = [&] {
            for (const QString &c : comandos())
                vistos.insert(c);
        };
        integ.NomeComponente = "MF-e";
        // Assigned directly, so the name is used exactly as listed.
        integ.NomeMetodo = QString::fromLatin1(metodo);
        try {
            integ.Enviar(true);
            ADD_FAILURE() << "no time-out";
        } catch (const EComandoIntegradorException &e) {
            EXPECT_EQ(e.message(), "Sem Resposta do Integrador");
        }
        EXPECT_TRUE(integ.ErroTimeout());
        int xml = 0;
        for (const QString &v : vistos)
            xml += v.endsWith(".xml");
        // One .xml name in the whole wait means one write; on failure the names seen are printed.
        EXPECT_EQ(xml, 1) << QStringList(vistos.begin(), vistos.end()).join(' ').toStdString();
        EXPECT_TRUE(comandos().isEmpty());
        // This line belongs to the delete before a rewrite. The file's final removal, checked
        // above, must happen without it.
        EXPECT_FALSE(log.join('\n').contains("Apagando arquivo não processado")) << log.join('\n').toStdString();
    }
}

// The Integrador takes a command between the program's check and its delete: the delete fails,
// and the command is never written a second time (the Integrador would run it twice); the reply
// is still waited for and read.
TEST_F(IntegradorTest, ACommandTakenWhileItIsBeingDeletedIsNotWrittenAgain)
{
    sessaoFixa(9);
    QStringList apagados;
    QByteArray tomado;
    // Takes the place of the component's own delete. It reads and removes the file as the
    // Integrador would, then returns false to say that the delete did not succeed.
    integ.OnApagarComando = [&](const QString &arquivo) {
        apagados << arquivo;
        tomado = ler(arquivo);
        QFile::remove(arquivo);   // the Integrador's, a moment before ours
        return false;
    };
    std::set<QString> vistos;
    // Minus one means that no reply is planned yet.
    qint64 respondeEm = -1;
    aoEsperar = [&] {
        for (const QString &c : comandos())
            vistos.insert(c);
        // The reply comes 15 seconds after the command was taken. That is three rewrite intervals,
        // so a component that still rewrote would show a second file.
        if (!tomado.isEmpty() && respondeEm < 0)
            respondeEm = relogio.elapsedMs() + 15000;
        // Written only while the folder is empty, so a reply still waiting to be read is not
        // written over.
        if (respondeEm >= 0 && relogio.elapsedMs() >= respondeEm && QDir(saida).isEmpty())
            gravar(saida + "resp.xml", resposta(9, "<IntegradorResposta><Codigo>AP</Codigo></IntegradorResposta>"
                                                   "<Resposta><retorno>9|08000|SAT em operacao||</retorno></Resposta>"));
    };
    integ.NomeComponente = "MF-e";
    integ.NomeMetodo = "ConsultarMFe";
    EXPECT_EQ(integ.Enviar(true), "9|08000|SAT em operacao||");
    // After the failed delete there is no second try, for there is no new file to delete.
    EXPECT_EQ(apagados.size(), 1);
    EXPECT_FALSE(tomado.isEmpty());
    int xml = 0;
    for (const QString &v : vistos)
        xml += v.endsWith(".xml");
    EXPECT_EQ(xml, 1) << QStringList(vistos.begin(), vistos.end()).join(' ').toStdString();
    EXPECT_TRUE(comandos().isEmpty());
    EXPECT_TRUE(log.contains("Arquivo não apagado, aguardando a resposta: " + *apagados.begin()));
}

TEST_F(IntegradorTest, RepliesAreMatchedBySessionOrTheNfceNotice)
{
    sessaoFixa(55);
    // Already there before the exchange with session 55 starts, so the component meets a foreign
    // reply first and must pass over it.
    gravar(saida + "outra.xml", resposta(56, "<Resposta><retorno>56|08000|outra||</retorno></Resposta>"));
    bool escrito = false;
    aoEsperar = [&] {
        // Late enough for the exchange to be waiting already, and written once.
        if (!escrito && relogio.elapsedMs() > 300) {
            gravar(saida + "certa.xml", resposta(55, "<Resposta><retorno>55|08000|certa||</retorno></Resposta>"));
            escrito = true;
        }
    };
    integ.NomeComponente = "MF-e";
    integ.NomeMetodo = "ConsultarMFe";
    EXPECT_EQ(integ.Enviar(true), "55|08000|certa||");
    EXPECT_EQ(QDir(saida).entryList(QDir::Files), QStringList{"outra.xml"});   // another session's reply stays

    sessaoFixa(56);   // a later exchange with that number takes it
    // Nobody answers during this exchange: the only possible source is the reply left over from
    // before.
    aoEsperar = nullptr;
    integ.Parametros.clear();
    EXPECT_EQ(integ.Enviar(true), "56|08000|outra||");

    sessaoFixa(57);
    integ.Parametros.clear();
    // The identifier is 1 while the session is 57, so nothing but the text NFCE HABILITADA can
    // make the component accept it.
    gravar(saida + "nfce.xml", resposta(1, "<IntegradorResposta><Codigo>AP</Codigo><Valor>NFCE HABILITADA</Valor>"
                                           "</IntegradorResposta>"));
    integ.Enviar(true);
    EXPECT_EQ(integ.ComandoIntegrador().IntegradorResposta.Valor, "NFCE HABILITADA");
    EXPECT_TRUE(QDir(saida).entryList(QDir::Files).isEmpty());
}

TEST_F(IntegradorTest, UsefulTextOfTheReplyTable)
{
    // Each row has either `esperado` or `erro`, with nullptr for the other. Rows expecting the
    // whole text repeat the envelope that resposta() builds for identifier 1, so a change there
    // must be made here too.
    struct Caso {
        const char *nome;
        QByteArray corpo;
        const char *esperado;      // nullptr: Enviar raises `erro`
        const char *erro;
    } casos[] = {
        {"EE returns the whole text", "<IntegradorResposta><Codigo>EE</Codigo><Valor>x</Valor></IntegradorResposta>"
                                      "<Erro><Valor>a|b</Valor></Erro>",
         "<Integrador><Identificador><Valor>1</Valor></Identificador><IntegradorResposta><Codigo>EE</Codigo>"
         "<Valor>x</Valor></IntegradorResposta><Erro><Valor>a|b</Valor></Erro></Integrador>", nullptr},
        {"retorno first", "<Resposta a=\"1\"><retorno>1|2</retorno></Resposta>", "1|2", nullptr},
        {"Resposta without retorno", "<Resposta>texto &amp; mais</Resposta>", "texto & mais", nullptr},
        {"backslash and quote dropped", "<Resposta><retorno>\\\"1|09000</retorno></Resposta>", "1|09000", nullptr},
        {"an Erro element only", "<IntegradorResposta><Codigo>ER</Codigo></IntegradorResposta><Erro>falhou</Erro>",
         nullptr, "<Erro>falhou</Erro>"},
        {"nothing useful: the whole text", "<IntegradorResposta><Codigo>AP</Codigo></IntegradorResposta>",
         "<Integrador><Identificador><Valor>1</Valor></Identificador><IntegradorResposta><Codigo>AP</Codigo>"
         "</IntegradorResposta></Integrador>", nullptr},
    };
    sessaoFixa(1);
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.nome);
        // Holds `k` by reference, which is enough because the exchange ends within the same pass
        // of the loop.
        responderCom([&](const QString &, const QByteArray &) { return resposta(1, k.corpo); });
        integ.Parametros.clear();
        integ.NomeComponente = "MF-e";
        integ.NomeMetodo = "M";
        try {
            // With false no numeroSessao parameter is added, yet the session number still goes
            // into the envelope and matches the reply.
            const QString r = integ.Enviar(false);
            // Fatal, so that a row expecting an error does not go on to build a text from a null
            // pointer.
            ASSERT_NE(k.esperado, nullptr) << "no error";
            EXPECT_EQ(r, QString::fromUtf8(k.esperado));
            // The split applies to whatever text is returned, even XML: in the EE row it cuts a|b
            // in the middle of the Valor element.
            EXPECT_EQ(integ.Respostas(), r.split('|'));
        } catch (const EIntegradorException &e) {
            ASSERT_EQ(k.esperado, nullptr) << e.message().toStdString();
            EXPECT_EQ(e.message(), k.erro);
            // The text of the exception stays available from the component after it has been
            // caught.
            EXPECT_EQ(integ.ErroResposta(), k.erro);
        }
    }
}

TEST_F(IntegradorTest, ASecondExchangeWhileOneWaitsFailsAndLeavesItAlone)
{
    sessaoFixa(31);
    QString ocupado;
    bool tentou = false;
    TEnviarPagamento pagamento;
    // The second call comes from inside the wait of the first, on the same object and thread.
    aoEsperar = [&] {
        if (!tentou) {
            // Set before the call, so that a clock step inside it would not start another attempt.
            tentou = true;   // a timer firing inside the wait
            try {
                integ.EnviarPagamento(pagamento);
            } catch (const EIntegradorException &e) {
                ocupado = e.message();
            }
        } else if (relogio.elapsedMs() > 1000 && QDir(saida).isEmpty()) {
            // Takes the waiting command, as the Integrador would, before answering. The first
            // exchange must still end normally after the refused one.
            for (const QString &c : comandos())
                if (c.endsWith(".xml"))
                    QFile::remove(entrada + c);
            gravar(saida + "r.xml", resposta(31, "<Resposta><retorno>31|08000|ok||</retorno></Resposta>"));
        }
    };
    integ.NomeComponente = "MF-e";
    integ.NomeMetodo = "ConsultarMFe";
    EXPECT_EQ(integ.Enviar(true), "31|08000|ok||");
    EXPECT_EQ(ocupado, "Integrador ocupado: aguardando resposta da sessão 31") << ocupado.toStdString();
    // The second request is turned down before it gets a session number, so the caller's object is
    // left unchanged.
    EXPECT_EQ(pagamento.Identificador, 0);
    EXPECT_FALSE(integ.AguardandoResposta());
}

TEST_F(IntegradorTest, MissingFoldersGiveTheCreationErrorOrTheTimeOut)
{
    sessaoFixa(4);
    // Without an input folder the command cannot be written, and the error comes at that point,
    // not as a time-out.
    integ.SetPastaInput(home.file("nao-existe"));
    integ.NomeComponente = "MF-e";
    integ.NomeMetodo = "ConsultarMFe";
    try {
        integ.Enviar(true);
        ADD_FAILURE();
    } catch (const EComandoIntegradorException &e) {
        // Only the start is compared, since the rest of the name depends on the time.
        EXPECT_TRUE(e.message().startsWith("Erro ao criar o arquivo: " + home.file("nao-existe/consultarmfe-")));
    }
    integ.SetPastaInput(home.file("in"));
    // Now the command can be written but no reply can ever be seen. The exchange runs into its
    // time-out and still removes its command.
    integ.SetPastaOutput(home.file("nao-existe"));
    integ.Parametros.clear();
    EXPECT_THROW(integ.Enviar(true), EComandoIntegradorException);
    EXPECT_TRUE(integ.ErroTimeout());
    EXPECT_TRUE(comandos().isEmpty());
}

TEST_F(IntegradorTest, AReplyUnreadableForAMomentIsReadAgain)
{
    sessaoFixa(8);
    bool posto = false;
    aoEsperar = [&] {
        if (!posto && !comandos().isEmpty()) {
            posto = true;
            // A symbolic link to a file that does not exist: the name is taken, but opening it
            // fails.
            QFile::link(saida + "ninguem", saida + "r.xml");   // the name is there, the file is not yet
        } else if (posto && relogio.elapsedMs() > 1200 && QFileInfo(saida + "r.xml").isSymLink()) {
            // Removes the link itself; the real reply then takes over its name.
            QFile::remove(saida + "r.xml");
            gravar(saida + "r.xml", resposta(8, "<Resposta><retorno>8|08000|ok||</retorno></Resposta>"));
        }
    };
    integ.NomeComponente = "MF-e";
    integ.NomeMetodo = "ConsultarMFe";
    EXPECT_EQ(integ.Enviar(true), "8|08000|ok||");
    // The new attempt must come soon after the file becomes readable at 1.2 seconds, well before
    // five seconds have passed.
    EXPECT_LT(relogio.elapsedMs(), 5000);
}

// ---- VFP-e -------------------------------------------------------------------------------

TEST_F(IntegradorTest, ValidatorRequestsAreWrittenByteForByte)
{
    TEnviarPagamento p;
    p.Identificador = 12;
    p.ChaveAcessoValidador = "chave";
    p.ChaveRequisicao = "req";
    p.Estabelecimento = "1";
    p.SerialPOS = "pos";
    p.CNPJ = "11222333000181";
    p.ValorTotalVenda = 12.5;
    p.HabilitarMultiplosPagamentos = true;
    p.CodigoMoeda = "BRL";
    p.OrigemPagamento = "Mesa";
    // Needs no exchange: the request builds its own text. The access key goes into Construtor,
    // apart from the method's parameters. IcmsBase was not set and is still sent as 0.00, and
    // flags go out as true or false.
    EXPECT_EQ(p.AsXMLString(),
              "<Integrador><Identificador><Valor>12</Valor></Identificador><Componente Nome=\"VFP-e\">"
              "<Metodo Nome=\"EnviarPagamento\"><Construtor><Parametros><Parametro><Nome>chaveAcessoValidador</Nome>"
              "<Valor>chave</Valor></Parametro></Parametros></Construtor><Parametros><Parametro><Nome>ChaveRequisicao</Nome>"
              "<Valor>req</Valor></Parametro><Parametro><Nome>Estabelecimento</Nome><Valor>1</Valor></Parametro>"
              "<Parametro><Nome>SerialPos</Nome><Valor>pos</Valor></Parametro><Parametro><Nome>Cnpj</Nome>"
              "<Valor>11222333000181</Valor></Parametro><Parametro><Nome>IcmsBase</Nome><Valor>0.00</Valor></Parametro>"
              "<Parametro><Nome>ValorTotalVenda</Nome><Valor>12.50</Valor></Parametro><Parametro>"
              "<Nome>HabilitarMultiplosPagamentos</Nome><Valor>true</Valor></Parametro><Parametro>"
              "<Nome>HabilitarControleAntiFraude</Nome><Valor>false</Valor></Parametro><Parametro><Nome>CodigoMoeda</Nome>"
              "<Valor>BRL</Valor></Parametro><Parametro><Nome>EmitirCupomNFCE</Nome><Valor>false</Valor></Parametro>"
              "<Parametro><Nome>OrigemPagamento</Nome><Valor>Mesa</Valor></Parametro></Parametros></Metodo></Componente>"
              "</Integrador>");
    // The test key changes how amounts are written: 12,5 with a comma and no padding, where any
    // other key here gives 12.50.
    p.ChaveAcessoValidador = TEnviarPagamento::ChaveAcessoValidadorTeste;
    EXPECT_TRUE(p.AsXMLString().contains("<Nome>ValorTotalVenda</Nome><Valor>12,5</Valor>"));
    // Clear() goes back to the defaults, which are not all empty: multiple payments on and
    // currency BRL.
    p.Clear();
    EXPECT_TRUE(p.HabilitarMultiplosPagamentos);
    EXPECT_EQ(p.CodigoMoeda, "BRL");
    EXPECT_TRUE(p.CNPJ.isEmpty());

    TVerificarStatusValidador v;
    // Zero is a valid queue number to send, not a sign to leave the parameter out. Parameter names
    // also differ by request: cnpj here, Cnpj in the payment.
    v.IDFila = 0;
    v.CNPJ = "1";
    EXPECT_TRUE(v.AsXMLString().contains("</Construtor><Parametros><Parametro><Nome>idFila</Nome><Valor>0</Valor>"
                                         "</Parametro><Parametro><Nome>cnpj</Nome><Valor>1</Valor></Parametro>"
                                         "</Parametros></Metodo>"));
    TStatusPagamento s;
    s.ValorPagamento = 7;
    s.UltimosQuatroDigitos = 1234;
    const QByteArray sx = s.AsXMLString();
    EXPECT_TRUE(sx.contains("<Nome>ValorPagamento</Nome><Valor>7.00</Valor>"));
    EXPECT_TRUE(sx.contains("<Metodo Nome=\"EnviarStatusPagamento\">"));
    TRespostaFiscal f;
    // A CDATA value passes through as written, with its bare ampersand, while the plain Bandeira
    // value is escaped.
    f.ImpressaoFiscal = "<![CDATA[<b>CUPOM & CIA</b>]]>";
    f.Bandeira = "Visa & Co";
    const QByteArray fx = f.AsXMLString();
    EXPECT_TRUE(fx.contains("<Nome>ImpressaoFiscal</Nome><Valor><![CDATA[<b>CUPOM & CIA</b>]]></Valor>"));
    EXPECT_TRUE(fx.contains("<Valor>Visa &amp; Co</Valor>"));
}

TEST_F(IntegradorTest, ValidatorExchangesNameTheFileByMethodAndSession)
{
    sessaoFixa(55);
    QString nome;
    QByteArray cmd;
    responderCom([&](const QString &n, const QByteArray &c) {
        nome = n;
        cmd = c;
        // Deliberately loose values: "3x" must read as 3, "10,5" with a comma as 10.5, and an
        // element name in lower case must still be found.
        return resposta(55, "<IntegradorResposta><Codigo>AP</Codigo><Valor>VFP-e</Valor></IntegradorResposta>"
                            "<Resposta><CodigoAutorizacao>99</CodigoAutorizacao><Parcelas>3x</Parcelas>"
                            "<valorpagamento>10,5</valorpagamento><idFila>4</idFila></Resposta>");
    });
    TVerificarStatusValidador v;
    v.ChaveAcessoValidador = "chave-secreta";
    auto r = integ.VerificarStatusValidador(v);
    // Validator files carry only method and session, without the date and time that Enviar puts in
    // its names.
    EXPECT_EQ(nome, "verificarstatusvalidador-55.xml");
    EXPECT_TRUE(log.contains("Criando arquivo: " + entrada + "verificarstatusvalidador-55.tmp"));
    // The session number is written back into the caller's request, and the same number goes into
    // the envelope.
    EXPECT_EQ(v.Identificador, 55);
    EXPECT_TRUE(cmd.contains("<Valor>55</Valor></Identificador>"));
    EXPECT_EQ(r->CodigoAutorizacao, "99");
    EXPECT_EQ(r->Parcelas, 3);
    EXPECT_DOUBLE_EQ(r->ValorPagamento, 10.5);
    EXPECT_EQ(r->IDFila, 4);
    EXPECT_EQ(r->IntegradorResposta.Codigo, "AP");
    // The typed reply keeps the full text it was read from.
    EXPECT_EQ(r->XML(), integ.UltimaResposta().toUtf8());
    // The access key must not show in any log line, neither the one for the call nor the one with
    // the data sent.
    EXPECT_FALSE(log.join('\n').contains("chave-secreta"));
    EXPECT_TRUE(log.filter("VerificarStatusValidador( ").size() == 1);
}

TEST(VFPeRespostas, ReadingRulesTable)
{
    TRespostaPagamento p;
    // No IDPagamento element here: the number is 0 and the message is still read.
    p.SetXML("<Integrador><Resposta><Mensagem>Pagamento enviado com sucesso</Mensagem></Resposta></Integrador>");
    EXPECT_EQ(p.IDPagamento, 0);
    EXPECT_EQ(p.Mensagem, "Pagamento enviado com sucesso");
    p.SetXML("<x><idpagamento>id-42</idpagamento></x>");
    // The element name matches in any case, and the number is taken out of "id-42".
    EXPECT_EQ(p.IDPagamento, 42);
    // The same object is read twice: a field missing from the second text must not keep its value
    // from the first.
    EXPECT_TRUE(p.Mensagem.isEmpty());

    TRetornoRespostaFiscal f;
    // A text without any tags is taken whole as the value.
    f.SetXML("98765");
    EXPECT_EQ(f.IdRespostaFiscal, "98765");
    f.SetXML("<Integrador><IntegradorResposta><Codigo>AP</Codigo></IntegradorResposta><Resposta><retorno>11</retorno>"
             "</Resposta></Integrador>");
    // With tags present only the content of retorno counts, and the usual reply header is read as
    // well.
    EXPECT_EQ(f.IdRespostaFiscal, "11");
    EXPECT_EQ(f.IntegradorResposta.Codigo, "AP");
    TRespostaStatusPagamento s;
    s.SetXML("ok");
    EXPECT_EQ(s.Retorno, "ok");
    // Here too the name of the element is matched whatever its case.
    s.SetXML("<a><RETORNO>x</RETORNO></a>");
    EXPECT_EQ(s.Retorno, "x");
}
