/*
 * Exercises the configuration singleton TConfigIni against INI files laid down byte by byte:
 * defaults, setters, tolerated and refused values, text encodings, file permissions and the REST
 * password. A test points the global ArquivoConfig at a file, or leaves it empty to get the
 * default path, writes the content it needs and then calls GetInstance, which reads it.
 * ArquivoConfig, the singleton and the machine serial are process-wide state, so the fixture
 * resets all three around each test. To show that a value reached the disk, a test either reads
 * the raw bytes back or deletes the instance and builds another from the same file.
 */
#include "core/ClassErrors.h"
#include "core/ConfigIni.h"
#include "core/Conversion.h"
#include "core/ErrorLog.h"
#include "core/IniFile.h"
#include "core/MachineId.h"
#include "core/SecretStore.h"
#include "core/SettingsCipher.h"
#include "support/ScriptedUser.h"
#include "support/TestEnv.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>

namespace {
// Gives the raw bytes, with no line end translation, so that CRLF and encodings can be compared
// exactly. A file that cannot be opened yields an empty array, the same as an empty file.
QByteArray ler(const QString &f)
{
    QFile in(f);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// Replaces the whole content, since WriteOnly truncates. The bytes go out untranslated, and the
// file is flushed and closed when the local QFile goes out of scope, so a read right after the
// call sees all of them.
void gravar(const QString &f, const QByteArray &b)
{
    QFile out(f);
    // A failed ASSERT returns from this helper only; the test that called it is marked as failed
    // but carries on.
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(b);
}

// A fresh data folder, ArquivoConfig cleared and no singleton.
struct ConfigFixture : ::testing::Test {
    // Google Test builds a new fixture object for each test, so no file is carried over from one
    // test to the next.
    TTestHome home;
    void SetUp() override
    {
        // An instance left by an earlier test would be handed out again by GetInstance, and the
        // file of this test would not be read.
        TConfigIni::DeleteInstance();
        ArquivoConfig.clear();
        // A fixed serial makes what is stored under the machine's identity readable again later in
        // the same test; the REST password test changes it on purpose.
        SetSerialMaquinaOverride("MAQUINA-TESTE");
    }
    void TearDown() override
    {
        // Runs after a failed assertion too, so the next test does not inherit the instance, the
        // path or the serial.
        TConfigIni::DeleteInstance();
        ArquivoConfig.clear();
        ResetSerialMaquina();
    }
    // The path that GetInstance is expected to choose when ArquivoConfig is empty.
    QString arquivo() const { return home.file("QXRT5.cfg"); }
};
}

TEST_F(ConfigFixture, EveryDefaultOnAMissingFile)
{
    // ArquivoConfig is empty here, so GetInstance has to fill in the default path itself. Reading
    // alone must not create the file, which is why its absence is checked before any setter runs.
    TConfigIni &c = TConfigIni::GetInstance();
    EXPECT_EQ(ArquivoConfig.toStdString(), arquivo().toStdString());
    EXPECT_TRUE(c.NewConfig());
    EXPECT_FALSE(QFile::exists(arquivo()));
    using V = QVariant;
    // Pairs a label with a getter. The label only names the entry in a failure message; the getter
    // runs later, in the loop, and captures c by reference, so the instance must outlive the
    // table.
    const std::vector<std::pair<const char *, std::function<V()>>> padroes = {
        {"Connection/Database", [&] { return V(c.ConectorLocal().Database()); }},
        {"Connection/Port", [&] { return V(c.ConectorLocal().Port()); }},
        {"Servidor/HostName", [&] { return V(c.ConectorServidor().HostName()); }},
        {"Servidor/Port", [&] { return V(c.ConectorServidor().Port()); }},
        {"Servidor/User", [&] { return V(c.ConectorServidor().User()); }},
        {"ultimaChecagemAtualizacao", [&] { return V(c.UltChecAtualizacao()); }},
        {"sincronizar", [&] { return V(c.Sincronizar()); }},
        {"idCaixa", [&] { return V(c.IdCaixa()); }},
        {"alertaRAC", [&] { return V(c.AlertaRAC()); }},
        {"fabricante", [&] { return V(c.MiniImpressora().Fabricante()); }},
        {"impressora", [&] { return V(c.MiniImpressora().Impressora()); }},
        {"porta", [&] { return V(c.MiniImpressora().Porta()); }},
        {"keyCode1", [&] { return V(c.MiniImpressora().KeyCode1()); }},
        {"keyCode2", [&] { return V(c.MiniImpressora().KeyCode2()); }},
        {"baudrate", [&] { return V(c.MiniImpressora().BaudRate()); }},
        {"logoLateral", [&] { return V(c.MiniImpressora().LogoLateral()); }},
        {"qrCodeLateral", [&] { return V(c.MiniImpressora().QRCodeLateral()); }},
        {"mensagem", [&] { return V(c.MiniImpressora().Mensagem()); }},
        {"BaixaAutomatica", [&] { return V(c.BaixaAutomatica()); }},
        {"ImpComprovante", [&] { return V(c.ImpComprovante()); }},
        {"PreVisualizarCFeNFCe", [&] { return V(c.PreVisualizarCFeNFCe()); }},
        {"BackupAutomatico", [&] { return V(c.BackupAutomatico()); }},
        {"ImpressaoMatricial/usar", [&] { return V(c.ImpressoraMatricial().Tipo()); }},
        {"ImpressaoMatricial/porta", [&] { return V(c.ImpressoraMatricial().Porta()); }},
        {"TelaInicial", [&] { return V(c.TelaInicial()); }},
        {"GerarEntrega", [&] { return V(c.GerarEntrega()); }},
        {"TipoBalanca", [&] { return V(c.TipoBalanca()); }},
        {"gerar_comprovante", [&] { return V(c.GerarComprovante()); }},
        {"gerar_resumo_cliente", [&] { return V(c.GerarResumoCliente()); }},
        {"gerar_resumo_produto", [&] { return V(c.GerarResumoProduto()); }},
        {"servicename", [&] { return V(c.ServOnline().ServiceName()); }},
        {"servicedescription", [&] { return V(c.ServOnline().ServiceDescription()); }},
        {"tempoIntervalo", [&] { return V(c.ServOnline().TempoIntervalo()); }},
        {"LogSinc", [&] { return V(c.ServOnline().LogSinc()); }},
        {"UltimoEnvio", [&] { return V(c.ServOnline().UltimoEnvio()); }},
        {"ECF/porta", [&] { return V(c.ECF().Porta()); }},
        {"ECF/impressora", [&] { return V(c.ECF().Impressora()); }},
        {"ECF/mensagem", [&] { return V(c.ECF().Mensagem()); }},
        {"ECF/baud", [&] { return V(c.ECF().Baud()); }},
        {"ECF/data", [&] { return V(c.ECF().Data()); }},
        {"ECF/parity", [&] { return V(c.ECF().Parity()); }},
        {"ECF/stop", [&] { return V(c.ECF().Stop()); }},
        {"ECF/handShake", [&] { return V(c.ECF().HandShake()); }},
        {"ECF/hardFlow", [&] { return V(c.ECF().HardFlow()); }},
        {"ECF/softFlow", [&] { return V(c.ECF().SoftFlow()); }},
        {"ECF/COOCancelavel", [&] { return V(c.ECF().COOCancelavel()); }},
        {"ECF/Subtotal1", [&] { return V(c.ECF().Subtotal1().toPlainString()); }},
        {"ECF/Subtotal2", [&] { return V(c.ECF().Subtotal2().toPlainString()); }},
        {"ECF/EmitidoLX", [&] { return V(c.ECF().EmitidoLX()); }},
        {"concentrador/modelo", [&] { return V(c.Concentrador().Modelo()); }},
        {"concentrador/porta", [&] { return V(c.Concentrador().Porta()); }},
        {"concentrador/ip", [&] { return V(c.Concentrador().IP()); }},
        {"concentrador/gravaLog", [&] { return V(c.Concentrador().GravaLog()); }},
        {"TelaECFAberta", [&] { return V(c.TelaECFAberta()); }},
        {"estoqueTempoReal", [&] { return V(c.Pdv().EstoqueTempoReal()); }},
        {"Terminal/modelo", [&] { return V(int(c.Terminal().Modelo())); }},
        {"Terminal/porta", [&] { return V(c.Terminal().Porta()); }},
        {"Terminal/comutadora", [&] { return V(c.Terminal().Comutadora()); }},
        {"AtivarTEF", [&] { return V(c.TEF().AtivarTEF()); }},
        {"TEF/Tipo", [&] { return V(c.TEF().Tipo()); }},
        {"CaminhoCupom", [&] { return V(c.TEF().CaminhoCupom()); }},
        {"TEF/PDV", [&] { return V(c.TEF().PDV()); }},
        {"EnderecoIP", [&] { return V(c.TEF().EnderecoIP()); }},
        {"NumeroTerminal", [&] { return V(c.TEF().NumeroTerminal()); }},
        {"PortaPinPad", [&] { return V(c.TEF().PortaPinPad()); }},
        {"NumeroSessao", [&] { return V(c.SAT().NumeroSessao()); }},
        {"BALANCA/Modelo", [&] { return V(int(c.Balanca().Modelo())); }},
        {"BALANCA/Porta", [&] { return V(c.Balanca().Porta()); }},
        {"BALANCA/Baud", [&] { return V(c.Balanca().Baud()); }},
        {"BALANCA/Data", [&] { return V(c.Balanca().Data()); }},
        {"BALANCA/Parity", [&] { return V(int(c.Balanca().Parity())); }},
        {"BALANCA/Stop", [&] { return V(int(c.Balanca().Stop())); }},
        {"BALANCA/HandShake", [&] { return V(int(c.Balanca().HandShake())); }},
        {"UsarUniDANFE", [&] { return V(c.NFE().UsarUniDANFE()); }},
        {"CaminhoUniDANFE", [&] { return V(c.NFE().CaminhoUniDANFE()); }},
        {"AcessoREST/Porta", [&] { return V(c.AcessoREST().Porta()); }},
        {"AcessoREST/Senha", [&] { return V(c.AcessoREST().Senha()); }},
        {"AcessoREST/Usuario", [&] { return V(c.AcessoREST().Usuario()); }},
        {"AcessoREST/GravaLog", [&] { return V(c.AcessoREST().GravaLog()); }},
        {"BloquearFinalizacao", [&] { return V(c.BloquearFinalizacao()); }},
    };
    const QDate zero = ZeroDate();
    // Matched to padroes by position alone: the tenth value, 3, belongs to the tenth getter,
    // "fabricante". A setting added to or moved in one list needs the same change at the same
    // place in the other. Amounts are compared as plain text, and several enums as their int
    // value, to suit the literals here.
    const std::vector<V> esperados = {
        V(QString()), V(3306), V(QString()), V(3306), V(QString()), V(zero), V(false), V(0), V(zero),
        V(3), V(QString()), V(QStringLiteral("COM0")), V(-1), V(-1), V(9600), V(false), V(true),
        V(QStringLiteral("Volte Sempre!!!")), V(true), V(true), V(false), V(true), V(0), V(QString()), V(0), V(false),
        V(0), V(true), V(false), V(true), V(QStringLiteral("PelvanorMonitor")),
        V(QStringLiteral("Pelvanor Monitor - Quirelanto")), V(10), V(false), V(zero), V(0), V(-1), V(QString()),
        V(115200), V(8), V(2), V(0), V(2), V(true), V(false), V(0), V(QStringLiteral("0")), V(QStringLiteral("0")),
        V(false), V(0), V(QStringLiteral("0")), V(QStringLiteral("127.0.0.1")), V(false), V(false), V(true), V(0),
        V(QString()), V(false), V(false), V(0), V(QString()), V(1), V(QStringLiteral("127.0.0.1")),
        V(QStringLiteral("SE000001")), V(0), V(0), V(0), V(QStringLiteral("COM1")), V(9600), V(8), V(0), V(0), V(0),
        V(false), V(QString()), V(8082), V(QString()), V(QString()), V(false), V(false),
    };
    // ASSERT rather than EXPECT, because the loop indexes esperados with the size of padroes and
    // would run past its end if the lists differed.
    ASSERT_EQ(padroes.size(), esperados.size());
    for (size_t i = 0; i < padroes.size(); ++i)
        EXPECT_EQ(padroes[i].second(), esperados[i]) << padroes[i].first;
    // The two getters differ when nothing is stored: NumeroSessao gives 0, as in the table, while
    // GetNumeroSessao gives 1.
    EXPECT_EQ(c.SAT().GetNumeroSessao(), 1);
    // The first setter creates the file.
    c.ConectorServidor().SetHostName("localhost");
    EXPECT_TRUE(QFile::exists(arquivo()));
}

TEST_F(ConfigFixture, SetterChangesOnlyItsLineAndNewSingletonReadsIt)
{
    // Has to be set before GetInstance, which reads the file that ArquivoConfig names at that
    // moment.
    ArquivoConfig = home.file("loja.cfg");
    // CRLF line ends and amounts with a decimal comma: both must survive a write.
    const QByteArray antes =
        "[InfoGeral]\r\nidCaixa=2\r\n[MiniImpressora]\r\nkeyCode1=1\r\nkeyCode2=2\r\n[ECF]\r\nSubtotal1=1,5\r\nSubtotal2=7\r\n";
    gravar(ArquivoConfig, antes);
    TConfigIni &c = TConfigIni::GetInstance();
    EXPECT_FALSE(c.NewConfig());
    EXPECT_EQ(c.ECF().Subtotal1(), Currency::parse("1.5"));
    c.MiniImpressora().SetKeyCode1(5);
    // Kept in step with the file: each setter is mirrored by one replace, and the whole content is
    // then compared. That catches a changed line end, a reordered key or a rewritten neighbour,
    // not just a wrong value.
    QByteArray esperado = antes;
    esperado.replace("keyCode1=1", "keyCode1=5");
    EXPECT_EQ(ler(ArquivoConfig).toStdString(), esperado.toStdString());
    c.ECF().SetSubtotal2(Currency::parse("2.25"));
    // 2.25 is written with a comma, "2,25", the form in which Subtotal1 was read above.
    esperado.replace("Subtotal2=7", "Subtotal2=2,25");
    EXPECT_EQ(ler(ArquivoConfig).toStdString(), esperado.toStdString());
    // These settings have no line in the file yet, and some not even a section, so the setters
    // must add them.
    c.SetUltChecAtualizacao(QDate(2024, 5, 31));
    c.ConectorServidor().SetPassword(" senha com blanks ");
    c.ConectorServidor().SetPort(3307);
    c.SetSincronizar(true);
    c.AcessoREST().SetSenha("rest-secreta");
    c.Balanca().SetModelo(TFxBALModelo::balToledoTi420);   // the last of the 30 models, stored by ordinal
    // The new section comes out with CRLF, like the rest of the file, and its first key directly
    // below the header.
    EXPECT_TRUE(ler(ArquivoConfig).contains("[BALANCA]\r\nModelo=29\r\n")) << ler(ArquivoConfig).toStdString();
    // Both passwords must be absent in clear from the file, yet the new instance further down has
    // to give them back unchanged.
    EXPECT_FALSE(ler(ArquivoConfig).contains("rest-secreta"));
    EXPECT_FALSE(ler(ArquivoConfig).contains("senha com"));

    // From here on the values can only come from the file, not from the object that set them. The
    // reference c belongs to the instance deleted here, so the checks go through d.
    TConfigIni::DeleteInstance();
    TConfigIni &d = TConfigIni::GetInstance();
    EXPECT_EQ(d.MiniImpressora().KeyCode1(), 5);
    EXPECT_EQ(d.ECF().Subtotal2(), Currency::parse("2.25"));
    EXPECT_EQ(d.ECF().Subtotal1(), Currency::parse("1.5"));
    EXPECT_EQ(d.UltChecAtualizacao(), QDate(2024, 5, 31));
    // The leading and trailing blanks are part of the password and must not be trimmed on the way
    // through the file.
    EXPECT_EQ(d.ConectorServidor().Password().toStdString(), " senha com blanks ");
    EXPECT_EQ(d.ConectorServidor().Port(), 3307);
    // The server's port was set to 3307; the local connector has its own and stays at the default.
    EXPECT_EQ(d.ConectorLocal().Port(), 3306);
    EXPECT_TRUE(d.Sincronizar());
    EXPECT_EQ(d.AcessoREST().Senha().toStdString(), "rest-secreta");
    EXPECT_EQ(d.Balanca().Modelo(), TFxBALModelo::balToledoTi420);
}

TEST_F(ConfigFixture, ReadingRulesAndMixedCaseNames)
{
    // The same key that TConfigIni deciphers with, so the test can prepare enciphered values for
    // its own file.
    const int k = ChaveConfig();
    ArquivoConfig = home.file("regras.cfg");
    // Section and key names are deliberately spelled in another case than the program's. Port,
    // HostName and SINCRONIZAR are filled with enciphered text, Port with a word that is not a
    // number, and Senha is left in clear.
    const QString texto = QStringLiteral(
        "[infogeral]\nIDCAIXA=12\nalertarac=45443\nultimaChecagemAtualizacao=x\n"
        "[TEF]\ntipo=5\n[miniimpressora]\nFabricante=abc\nLOGOLATERAL=1\nqrcodelateral=false\n"
        "[Servidor]\nPort=%1\nHostName=%2\n[connection]\nSINCRONIZAR=%3\n[AcessoREST]\nSenha=antiga em claro\n")
                              .arg(Criptografar("abc", k, 2), Criptografar("db.loja", k, 3), Criptografar("N", k, 2));
    gravar(ArquivoConfig, texto.toUtf8());
    TConfigIni &c = TConfigIni::GetInstance();
    EXPECT_EQ(c.IdCaixa(), 12);
    // A date may be stored as a day count from 30 December 1899: 45443 days later is 31 May 2024.
    EXPECT_EQ(c.AlertaRAC(), QDate(2024, 5, 31));
    // Text that is no date reads as the zero date and raises no error.
    EXPECT_EQ(c.UltChecAtualizacao(), ZeroDate());
    // The stored 5 is not passed on; the getter gives 0.
    EXPECT_EQ(c.TEF().Tipo(), 0);
    EXPECT_EQ(c.MiniImpressora().Fabricante(), 0);   // bad text 0, missing 3
    EXPECT_TRUE(c.MiniImpressora().LogoLateral());
    EXPECT_FALSE(c.MiniImpressora().QRCodeLateral());
    // Port deciphers to "abc", which is no number, so the default 3306 is used instead of an
    // error.
    EXPECT_EQ(c.ConectorServidor().Port(), 3306);
    EXPECT_EQ(c.ConectorServidor().HostName().toStdString(), "db.loja");
    EXPECT_FALSE(c.Sincronizar());
    // A REST password kept in clear is returned as it stands rather than rejected as
    // undecipherable.
    EXPECT_EQ(c.AcessoREST().Senha().toStdString(), "antiga em claro");
    // The same section under another spelling is the same section.
    c.SetIdCaixa(4);
    // One occurrence means the existing line was changed and no second key was appended. The line
    // keeps the spelling it had in the file.
    EXPECT_EQ(ler(ArquivoConfig).count("idcaixa") + ler(ArquivoConfig).count("IDCAIXA"), 1);
    EXPECT_TRUE(ler(ArquivoConfig).contains("IDCAIXA=4"));
}

TEST_F(ConfigFixture, StrictFailuresAbortAndRetry)
{
    ArquivoConfig = home.file("estrito.cfg");
    // Start of the message for a bad value, which goes on to name the section and key.
    const std::string onde = "TConfigIni.GetInstance: Arquivo de configuração " + ArquivoConfig.toStdString() + ", ";
    // Start of the message for a file that is unusable as a whole. The loop below also uses it to
    // tell these cases from those of a bad value.
    const std::string arquivo = "TConfigIni.GetInstance: O arquivo " + ArquivoConfig.toStdString();
    // A file cut inside the enciphered password, which would read as a shorter one.
    const QByteArray inteiro = "[Servidor]\r\nPassword=" + Criptografar("S3nh@Forte!", ChaveConfig(), 2).toUtf8() +
                               "\r\n[InfoGeral]\r\nidCaixa=3\r\n";
    // Stops one character before the line end that precedes [InfoGeral], so the last character of
    // the enciphered password is lost along with everything after it.
    const QByteArray cortado = inteiro.left(inteiro.indexOf("\r\n[InfoGeral]") - 1);
    struct Caso { const char *nome; QByteArray conteudo; std::string erro; };
    // Contents with zero bytes need an explicit length, as a plain literal would end at the first
    // zero. The two cut files differ in where they stop: 0xC3 opens a two-byte UTF-8 character
    // whose second byte is gone, while the cut password is whole characters with no line end. In
    // the last case the valid UTF-8 in mensagem settles the encoding, so a lone 0xFF is an error
    // and not a code page character.
    const Caso casos[] = {
        {"inteiro", "[MiniImpressora]\nkeyCode1=x\n", onde + "[MiniImpressora] keyCode1: 'x' não é um valor inteiro válido"},
        {"vazio", "[MiniImpressora]\nkeyCode1=\n", onde + "[MiniImpressora] keyCode1: '' não é um valor inteiro válido"},
        {"booleano", "[MiniImpressora]\nlogoLateral=talvez\n", onde + "[MiniImpressora] logoLateral: 'talvez' não é um valor booleano válido"},
        {"cifra", "[Servidor]\nHostName=#\n", onde + "[Servidor] HostName: Password Contem um caractere inválido (#)"},
        {"binário", QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0", 10), arquivo + " não é um arquivo de texto (byte 0x02 na linha 1)."},
        {"UTF-16", QByteArray("\xff\xfe[\0S\0e\0r\0v\0i\0d\0o\0r\0]\0", 20), arquivo + " não é um arquivo de texto (UTF-16)."},
        {"cauda de zeros", QByteArray("[InfoGeral]\nidCaixa=3\n\0\0\0\0", 27), arquivo + " não é um arquivo de texto (byte 0x00 na linha 3)."},
        {"zero num valor", QByteArray("[InfoGeral]\nidCaixa=3\n[Servidor]\nHostName=ab\0cd\n", 48),
         arquivo + " não é um arquivo de texto (byte 0x00 em [Servidor] HostName)."},
        {"cortado num caractere", "[MiniImpressora]\nmensagem=Promo\xc3", arquivo + " está incompleto (cortado no meio de um caractere em [MiniImpressora] mensagem)."},
        {"cortado sem fim de linha", cortado, arquivo + " está incompleto (cortado sem fim de linha em [Servidor] Password)."},
        {"byte solto num arquivo UTF-8", "[MiniImpressora]\nmensagem=Promo\xc3\xa7\xc3\xa3o\n[InfoGeral]\nidCaixa=3\xff\n",
         arquivo + " tem um caractere inválido (byte 0xFF em [InfoGeral] idCaixa)."},
    };
    // No DeleteInstance is called between cases: a GetInstance that throws must leave no instance
    // behind, or the next case would get that one and its file would go unread.
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        gravar(ArquivoConfig, c.conteudo);
        try {
            TConfigIni::GetInstance();
            ADD_FAILURE() << c.nome;
        } catch (const EMavoError &e) {
            // The whole message is compared, since it tells the user which file, section and key
            // to look at.
            EXPECT_EQ(e.message().toStdString(), c.erro);
        }
        // A file that is not text is not written over either.
        if (c.erro.rfind(arquivo, 0) == 0) {
            // Built directly, as there is no singleton after the failure. Its setter must refuse
            // as well, and the bytes on disk must stay exactly as they were.
            TMiniImpressora m;
            EXPECT_THROW(m.SetKeyCode1(1), EMavoError);
            EXPECT_EQ(ler(ArquivoConfig), c.conteudo);
        }
    }
    // A last line that holds no value needs no line end.
    gravar(ArquivoConfig, "[MiniImpressora]\nkeyCode1=8\n; fim");
    // Also shows the retry: after all the failures above, a good file loads in the same process.
    EXPECT_EQ(TConfigIni::GetInstance().MiniImpressora().KeyCode1(), 8);
    try {
        TConfigIni::Create();
    } catch (const EMavoError &e) {
        EXPECT_EQ(e.message().toStdString(), "Para obter um TConfigIni invoque o método GetIntance");
    }
}

TEST_F(ConfigFixture, OneReadOfTheFileAnOlderInstallationsCodePageAndOwnerOnlyWrites)
{
    ArquivoConfig = home.file("loja.cfg");
    QByteArray conteudo = "[MiniImpressora]\nmensagem=Promo\xe7\xe3o\n";   // Latin-1, as Windows kept it
    // Puts idCaixa at the far end of a long file, so a read for every setting would be costly; the
    // counter below demands a single one.
    for (int i = 0; i < 20000; ++i) conteudo += "; linha de comentario " + QByteArray::number(i) + "\n";
    conteudo += "[InfoGeral]\nidCaixa=7\n";
    gravar(ArquivoConfig, conteudo);
    // Opened to group and others on purpose, so that the tightening done by the next write can be
    // seen.
    QFile::setPermissions(ArquivoConfig, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    // A running count, so only the difference across GetInstance means anything.
    const int antes = IniFile::leituras();
    TConfigIni &c = TConfigIni::GetInstance();
    EXPECT_EQ(IniFile::leituras() - antes, 1);
    EXPECT_EQ(c.MiniImpressora().Mensagem(), QStringLiteral("Promoção"));
    EXPECT_EQ(c.IdCaixa(), 7);
    // It holds the database password: whoever else uses the machine reads nothing of it.
    c.ConectorServidor().SetPassword("segredo");
    // Qt may report the current user's rights beside the owner's, so the User bits are masked out.
    // What remains must be the owner's read and write and nothing for group or others.
    EXPECT_EQ(QFile::permissions(ArquivoConfig) & ~(QFile::ReadUser | QFile::WriteUser), QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(TConfigIni::GetInstance().MiniImpressora().Mensagem(), QStringLiteral("Promoção"));   // still there, now UTF-8
    // The old instance is dropped after the path changes, so the next GetInstance starts from a
    // file that does not exist and the setter has to create it with the narrow permissions from
    // the start.
    ArquivoConfig = home.file("nova.cfg");
    TConfigIni::DeleteInstance();
    TConfigIni::GetInstance().SetIdCaixa(2);   // a new file
    EXPECT_EQ(QFile::permissions(ArquivoConfig) & ~(QFile::ReadUser | QFile::WriteUser), QFile::ReadOwner | QFile::WriteOwner);
}

// A file of the Windows code page is read as Windows-1252, not Latin-1: the euro sign, the
// typographic quotes and the dash are characters, not controls, and stay so when another key is written.
TEST_F(ConfigFixture, AWindowsCodePageFileKeepsItsEuroQuotesAndDashes)
{
    ArquivoConfig = home.file("loja.cfg");
    gravar(ArquivoConfig, "[MiniImpressora]\r\nmensagem=\x80 \x93Oferta\x94 \x96 caf\xe9\r\n[InfoGeral]\r\nidCaixa=7\r\n");
    // Byte by byte: 0x80 is the euro sign, 0x93 and 0x94 the double quotes, 0x96 the dash and 0xE9
    // the accented e.
    const QString esperada = QStringLiteral("\u20ac \u201cOferta\u201d \u2013 caf\u00e9");
    EXPECT_EQ(TConfigIni::GetInstance().MiniImpressora().Mensagem(), esperada);
    TConfigIni::GetInstance().SetIdCaixa(3);
    // Writing idCaixa turns the whole file into UTF-8, mensagem included: the single byte 0x80
    // becomes the three bytes E2 82 AC.
    EXPECT_TRUE(ler(ArquivoConfig).contains(esperada.toUtf8())) << ler(ArquivoConfig).toStdString();
    TConfigIni::DeleteInstance();
    // The second load must recognise the file as UTF-8; decoding it as the code page again would
    // garble each of these characters.
    EXPECT_EQ(TConfigIni::GetInstance().MiniImpressora().Mensagem(), esperada);
    EXPECT_EQ(TConfigIni::GetInstance().IdCaixa(), 3);
}

TEST_F(ConfigFixture, RestPasswordKeptUnderAnotherMachineIsAskedForAgain)
{
    ArquivoConfig = home.file("rest.cfg");
    // Stored while the fixture's serial, MAQUINA-TESTE, is in force.
    TConfigIni::GetInstance().AcessoREST().SetSenha("rest-secreta");
    TConfigIni::DeleteInstance();
    // Set while no instance exists, so that the next one reads the stored password under the other
    // serial, as if the file had been copied to another machine.
    SetSerialMaquinaOverride("OUTRA-MAQUINA");
    const QString texto = "O valor de AcessoREST/Senha não pôde ser lido nesta máquina e precisa ser informado novamente.";
    {
        TScriptedUser user;
        // Must be registered before GetInstance, because the message appears while the file is
        // loaded. The allConsumed check straight afterwards shows that it does not wait for the
        // first use of the password.
        user.expectMessage(texto);
        TConfigIni &c = TConfigIni::GetInstance();
        EXPECT_TRUE(user.allConsumed());
        try {
            // Loading goes on without the password, but asking for it throws, so a caller cannot
            // mistake a lost password for an empty one.
            c.AcessoREST().Senha();
            ADD_FAILURE() << "an empty password passed for the stored one";
        } catch (const ESegredoIlegivel &e) {
            EXPECT_EQ(e.message(), texto);
        }
        // Storing a new password under the present serial clears the condition, and the getter
        // works again on the same instance.
        c.AcessoREST().SetSenha("nova");
        EXPECT_EQ(c.AcessoREST().Senha(), QStringLiteral("nova"));
    }
    // The same text must also be in the error log, not just on the screen.
    EXPECT_TRUE(QString::fromUtf8(ler(ArquivoLogErro())).contains(texto));
}

TEST_F(ConfigFixture, SatSessionNumberReadAfresh)
{
    ArquivoConfig = home.file("sat.cfg");
    gravar(ArquivoConfig, "[InfoGeral]\nidCaixa=1\n");
    TConfigIni &c = TConfigIni::GetInstance();
    // With no number stored, the loaded value is 0 and the fresh read gives 1.
    EXPECT_EQ(c.SAT().NumeroSessao(), 0);
    EXPECT_EQ(c.SAT().GetNumeroSessao(), 1);
    gravar(ArquivoConfig, "[sat]\nNumeroSessao=41\n");   // changed by another program
    // The instance was loaded before the file was rewritten, so 41 can only come from a new read.
    // The section is now spelled in lower case and is still found.
    EXPECT_EQ(c.SAT().GetNumeroSessao(), 41);
    c.SAT().SetNumeroSessao(42);
    // The setter updates the loaded value and the file together, so both getters agree on 42.
    EXPECT_EQ(c.SAT().NumeroSessao(), 42);
    EXPECT_EQ(c.SAT().GetNumeroSessao(), 42);
    gravar(ArquivoConfig, "[SAT]\nNumeroSessao=z\n");
    // A missing number gives 1, but an unreadable one throws instead of falling back to it.
    EXPECT_THROW(c.SAT().GetNumeroSessao(), EMavoError);
}
