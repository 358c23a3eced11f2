/*
 * Holds the station's settings in memory as one object, loaded from an ini file and written back
 * key by key. Building the object fills its fields through lerTudo, which opens the file once and
 * converts each text. A setter writes its key first and stores the field after, so a write that
 * throws leaves the old value in memory. Connection values go through the settings cipher and the
 * REST password through the secret store; reader and setter must agree on section, key and format.
 * GetInstance builds the object at first use; after DeleteInstance the next use loads it again.
 */
#include "core/ConfigIni.h"

#include "core/ClassErrors.h"
#include "core/IniFile.h"
#include "core/Mensagens.h"
#include "core/SecretStore.h"
#include "core/SettingsCipher.h"

using namespace ConfigRules;

namespace {
// Owns the one settings object. No lock guards it, so the first GetInstance must have finished
// before other threads ask for the object.
std::unique_ptr<TConfigIni> g_instance;

const QString kConnection = QStringLiteral("Connection");
const QString kServidor = QStringLiteral("Servidor");
const QString kInfoGeral = QStringLiteral("InfoGeral");
// Spelt with a small i, apart from kInfoGeral: ultimaChecagemAtualizacao and alertaRAC are both
// read and written under this one. Change the constant for a key in its setter and in lerTudo
// together, or the key may be looked for where it was not written.
const QString kinfoGeral = QStringLiteral("infoGeral");
const QString kMini = QStringLiteral("MiniImpressora");
const QString kMatricial = QStringLiteral("ImpressaoMatricial");
const QString kVendas = QStringLiteral("vendas");
const QString kComprovante = QStringLiteral("comprovante_entrega_parcial");
const QString kSincserv = QStringLiteral("sincserv");
const QString kEmail = QStringLiteral("Email");
const QString kECF = QStringLiteral("ECF");
const QString kConcentrador = QStringLiteral("concentrador");
const QString kPdv = QStringLiteral("pdv");
const QString kTerminal = QStringLiteral("Terminal");
const QString kTEF = QStringLiteral("TEF");
const QString kSAT = QStringLiteral("SAT");
const QString kBalanca = QStringLiteral("BALANCA");
const QString kNFE = QStringLiteral("NFE");
const QString kREST = QStringLiteral("AcessoREST");
QString n(int v) { return QString::number(v); }

// Typed reads over one opened file, used by lerTudo alone. Strict numbers, booleans and ciphered
// texts go through converter, so their errors say where the bad value stands; plain texts are
// returned as the file object gives them.
struct Leitor {
    IniFile::TArquivo arquivo;

    // The key comes as a plain C string and is widened as Latin-1, so key names here must stay
    // within that character set.
    QString texto(const QString &secao, const char *chave, const QString &padrao) const
    {
        return arquivo.read(secao, QString::fromLatin1(chave), padrao);
    }
    template <class F>
    auto converter(const QString &secao, const char *chave, const QString &padrao, F f) const
    {
        const QString t = texto(secao, chave, padrao);
        try {
            return f(t);
        } catch (const EMavoError &e) {
            // The error is raised anew as a plain EMavoError with the place put before the text,
            // so a more specific class thrown by f is lost here: a caller cannot tell an
            // EParamError from others. Exceptions outside the EMavoError family pass through
            // without the place.
            throw EMavoError(onde(arquivo.caminho(), secao, QString::fromLatin1(chave)) + e.message());
        }
    }
    int estrito(const QString &secao, const char *chave, const QString &padrao) const
    {
        // The namespace has to be written out: inside this struct the bare name finds the member
        // function, which hides the ConfigRules one. The same holds for booleano below.
        return converter(secao, chave, padrao, [](const QString &t) { return ConfigRules::estrito(t); });
    }
    bool booleano(const QString &secao, const char *chave, const QString &padrao) const
    {
        return converter(secao, chave, padrao, [](const QString &t) { return ConfigRules::booleano(t); });
    }
    // Key and alphabet must be those the setter gave Criptografar, or the stored text does not
    // come back as it was. A missing key is not treated apart: the empty default goes to
    // Descriptografar too.
    QString cifrado(const QString &secao, const char *chave, int key, int alfabeto) const
    {
        return converter(secao, chave, {}, [&](const QString &t) { return Descriptografar(t, key, alfabeto); });
    }
};
}

// ---- TConectorZeos

QString TConectorZeos::Secao() const { return m_tipo == TTipoConector::tcLocal ? kConnection : kServidor; }
// The section comes from Secao(), so the same setter serves both connectors: "Connection" for the
// local one, "Servidor" for the other. Alphabet 2 is the one lerTudo reads this key with.
void TConectorZeos::SetDatabase(const QString &v) { GravarIni(Secao(), QStringLiteral("Database"), {}, Criptografar(v, m_key, 2)); m_database = v; }
// The host name is the one connection value ciphered with alphabet 3; the others use 2. lerTudo
// makes the same distinction, so a change here needs one there.
void TConectorZeos::SetHostName(const QString &v) { GravarIni(Secao(), QStringLiteral("HostName"), {}, Criptografar(v, m_key, 3)); m_hostName = v; }
void TConectorZeos::SetPassword(const QString &v) { GravarIni(Secao(), QStringLiteral("Password"), {}, Criptografar(v, m_key, 2)); m_password = v; }
// The port is turned into decimal text before it is ciphered, so 3307 is enciphered as the four
// characters "3307". lerTudo undoes the steps in reverse: decipher first, then make the number.
void TConectorZeos::SetPort(int v) { GravarIni(Secao(), QStringLiteral("Port"), {}, Criptografar(n(v), m_key, 2)); m_port = v; }
void TConectorZeos::SetUser(const QString &v) { GravarIni(Secao(), QStringLiteral("User"), {}, Criptografar(v, m_key, 2)); m_user = v; }

// ---- TMiniImpressora

void TMiniImpressora::SetFabricante(int v) { GravarIni(kMini, QStringLiteral("fabricante"), {}, n(v)); m_fabricante = v; }
void TMiniImpressora::SetImpressora(const QString &v) { GravarIni(kMini, QStringLiteral("impressora"), {}, v); m_impressora = v; }
void TMiniImpressora::SetPorta(const QString &v) { GravarIni(kMini, QStringLiteral("porta"), {}, v); m_porta = v; }
void TMiniImpressora::SetBaudRate(int v) { GravarIni(kMini, QStringLiteral("baudrate"), {}, n(v)); m_baudRate = v; }
void TMiniImpressora::SetKeyCode1(int v) { GravarIni(kMini, QStringLiteral("keyCode1"), {}, n(v)); m_keyCode1 = v; }
void TMiniImpressora::SetKeyCode2(int v) { GravarIni(kMini, QStringLiteral("keyCode2"), {}, n(v)); m_keyCode2 = v; }
// Booleans are stored in the form textoBool gives, and the next load reads them with the strict
// booleano, which must accept both of its texts.
void TMiniImpressora::SetLogoLateral(bool v) { GravarIni(kMini, QStringLiteral("logoLateral"), {}, textoBool(v)); m_logoLateral = v; }
void TMiniImpressora::SetQRCodeLateral(bool v) { GravarIni(kMini, QStringLiteral("qrCodeLateral"), {}, textoBool(v)); m_qrCodeLateral = v; }
void TMiniImpressora::SetMensagem(const QString &v) { GravarIni(kMini, QStringLiteral("mensagem"), {}, v); m_mensagem = v; }

// ---- TImpressoraMatricial

void TImpressoraMatricial::SetTipo(int v) { GravarIni(kMatricial, QStringLiteral("usar"), {}, n(v)); m_tipo = v; }
// The port is kept as text, while the type set just above is stored under the key "usar", not
// under a name like the field's.
void TImpressoraMatricial::SetPorta(const QString &v) { GravarIni(kMatricial, QStringLiteral("porta"), {}, v); m_porta = v; }

// ---- TECF

void TECF::SetImpressora(int v) { GravarIni(kECF, QStringLiteral("impressora"), {}, n(v)); m_impressora = v; }
// This port is a number, unlike the text ports of the two printers above; lerTudo reads it with
// leniente and falls back on 0.
void TECF::SetPorta(int v) { GravarIni(kECF, QStringLiteral("porta"), {}, n(v)); m_porta = v; }
void TECF::SetMensagem(const QString &v) { GravarIni(kECF, QStringLiteral("mensagem"), {}, v); m_mensagem = v; }
void TECF::SetBaud(int v) { GravarIni(kECF, QStringLiteral("baud"), {}, n(v)); m_baud = v; }
void TECF::SetData(int v) { GravarIni(kECF, QStringLiteral("data"), {}, n(v)); m_data = v; }
void TECF::SetParity(int v) { GravarIni(kECF, QStringLiteral("parity"), {}, n(v)); m_parity = v; }
void TECF::SetStop(int v) { GravarIni(kECF, QStringLiteral("stop"), {}, n(v)); m_stop = v; }
void TECF::SetHandShake(int v) { GravarIni(kECF, QStringLiteral("handShake"), {}, n(v)); m_handShake = v; }
void TECF::SetHardFlow(bool v) { GravarIni(kECF, QStringLiteral("hardFlow"), {}, textoBool(v)); m_hardFlow = v; }
void TECF::SetSoftFlow(bool v) { GravarIni(kECF, QStringLiteral("softFlow"), {}, textoBool(v)); m_softFlow = v; }
void TECF::SetCOOCancelavel(int v) { GravarIni(kECF, QStringLiteral("COOCancelavel"), {}, n(v)); m_cooCancelavel = v; }
// Amounts go out through textoMoeda and come back through moeda in lerTudo. The two have to stay a
// pair, since the text in the file is all that is left of the amount after a restart.
void TECF::SetSubtotal1(Currency v) { GravarIni(kECF, QStringLiteral("Subtotal1"), {}, textoMoeda(v)); m_subtotal1 = v; }
void TECF::SetSubtotal2(Currency v) { GravarIni(kECF, QStringLiteral("Subtotal2"), {}, textoMoeda(v)); m_subtotal2 = v; }
void TECF::SetEmitidoLX(bool v) { GravarIni(kECF, QStringLiteral("EmitidoLX"), {}, textoBool(v)); m_emitidoLX = v; }

// ---- TConcentrador, TPdv, TTerminal

void TConcentrador::SetModelo(int v) { GravarIni(kConcentrador, QStringLiteral("modelo"), {}, n(v)); m_modelo = v; }
// Kept as text although its default in lerTudo is "0", so a device name is stored just as well as
// a number.
void TConcentrador::SetPorta(const QString &v) { GravarIni(kConcentrador, QStringLiteral("porta"), {}, v); m_porta = v; }
void TConcentrador::SetIP(const QString &v) { GravarIni(kConcentrador, QStringLiteral("ip"), {}, v); m_ip = v; }
void TConcentrador::SetGravaLog(bool v) { GravarIni(kConcentrador, QStringLiteral("gravaLog"), {}, textoBool(v)); m_gravaLog = v; }
void TPdv::SetEstoqueTempoReal(bool v) { GravarIni(kPdv, QStringLiteral("estoqueTempoReal"), {}, textoBool(v)); m_estoqueTempoReal = v; }
// The file holds the enumerator's number, not its name. Renumbering or reordering TFxTERModelo
// would therefore change what existing files mean. The enums of the scale further down are stored
// the same way.
void TTerminal::SetModelo(TFxTERModelo v) { GravarIni(kTerminal, QStringLiteral("modelo"), {}, n(int(v))); m_modelo = v; }
void TTerminal::SetPorta(const QString &v) { GravarIni(kTerminal, QStringLiteral("porta"), {}, v); m_porta = v; }
void TTerminal::SetComutadora(bool v) { GravarIni(kTerminal, QStringLiteral("comutadora"), {}, textoBool(v)); m_comutadora = v; }

// ---- TTEF

void TTEF::SetAtivarTEF(bool v) { GravarIni(kTEF, QStringLiteral("AtivarTEF"), {}, textoBool(v)); m_ativar = v; }
// The number is not checked here: the limit is applied when lerTudo loads it, where a value above
// 1 turns into 0.
void TTEF::SetTipo(int v) { GravarIni(kTEF, QStringLiteral("Tipo"), {}, n(v)); m_tipo = v; }
void TTEF::SetCaminhoCupom(const QString &v) { GravarIni(kTEF, QStringLiteral("CaminhoCupom"), {}, v); m_caminhoCupom = v; }
void TTEF::SetPDV(int v) { GravarIni(kTEF, QStringLiteral("PDV"), {}, n(v)); m_pdv = v; }
void TTEF::SetEnderecoIP(const QString &v) { GravarIni(kTEF, QStringLiteral("EnderecoIP"), {}, v); m_enderecoIP = v; }
void TTEF::SetNumeroTerminal(const QString &v) { GravarIni(kTEF, QStringLiteral("NumeroTerminal"), {}, v); m_numeroTerminal = v; }
void TTEF::SetPortaPinPad(int v) { GravarIni(kTEF, QStringLiteral("PortaPinPad"), {}, n(v)); m_portaPinPad = v; }
void TTEF::SetBibliotecaDPOS(const QString &v) { GravarIni(kTEF, QStringLiteral("BibliotecaDPOS"), {}, v); m_bibliotecaDPOS = v; }
void TTEF::SetBibliotecaSiTef(const QString &v) { GravarIni(kTEF, QStringLiteral("BibliotecaSiTef"), {}, v); m_bibliotecaSiTef = v; }

// ---- TServOnline, TSATIni, TBalanca, TNFe, TAcessoREST

void TServOnline::SetServiceName(const QString &v) { GravarIni(kSincserv, QStringLiteral("servicename"), {}, v); m_serviceName = v; }
void TServOnline::SetServiceDescription(const QString &v) { GravarIni(kSincserv, QStringLiteral("servicedescription"), {}, v); m_serviceDescription = v; }
void TServOnline::SetTempoIntervalo(int v) { GravarIni(kSincserv, QStringLiteral("tempoIntervalo"), {}, n(v)); m_tempoIntervalo = v; }
void TServOnline::SetLogSinc(bool v) { GravarIni(kSincserv, QStringLiteral("LogSinc"), {}, textoBool(v)); m_logSinc = v; }
// This date lies in the "Email" section, while the other settings of the same class lie in
// "sincserv".
void TServOnline::SetUltimoEnvio(const QDate &v) { GravarIni(kEmail, QStringLiteral("UltimoEnvio"), {}, textoData(v)); m_ultimoEnvio = v; }

void TSATIni::SetNumeroSessao(int v) { GravarIni(kSAT, QStringLiteral("NumeroSessao"), {}, n(v)); m_numeroSessao = v; }
// Asks LerIni at each call instead of returning m_numeroSessao, which holds the number as of the
// load or of the last SetNumeroSessao. The defaults differ too: with the key missing this gives 1,
// while the loaded field holds 0. A conversion error here does not pass through Leitor, so it
// comes without the place in the file.
int TSATIni::GetNumeroSessao() { return estrito(LerIni(kSAT, QStringLiteral("NumeroSessao"), {}, QStringLiteral("1"))); }

void TBalanca::SetModelo(TFxBALModelo v) { GravarIni(kBalanca, QStringLiteral("Modelo"), {}, n(int(v))); m_modelo = v; }
void TBalanca::SetPorta(const QString &v) { GravarIni(kBalanca, QStringLiteral("Porta"), {}, v); m_porta = v; }
void TBalanca::SetBaud(int v) { GravarIni(kBalanca, QStringLiteral("Baud"), {}, n(v)); m_baud = v; }
void TBalanca::SetData(int v) { GravarIni(kBalanca, QStringLiteral("Data"), {}, n(v)); m_data = v; }
// The cast to int gives the text that estrito reads back at the next load; the enumerators'
// numbers are thus part of the file format.
void TBalanca::SetParity(TFxSerialParity v) { GravarIni(kBalanca, QStringLiteral("Parity"), {}, n(int(v))); m_parity = v; }
void TBalanca::SetStop(TFxSerialStop v) { GravarIni(kBalanca, QStringLiteral("Stop"), {}, n(int(v))); m_stop = v; }
void TBalanca::SetHandShake(TFxHandShake v) { GravarIni(kBalanca, QStringLiteral("HandShake"), {}, n(int(v))); m_handShake = v; }

void UConfig::TNFe::SetUsarUniDANFE(bool v) { GravarIni(kNFE, QStringLiteral("UsarUniDANFE"), {}, textoBool(v)); m_usar = v; }
void UConfig::TNFe::SetCaminhoUniDANFE(const QString &v) { GravarIni(kNFE, QStringLiteral("CaminhoUniDANFE"), {}, v); m_caminho = v; }

void TAcessoREST::SetUsuario(const QString &v) { GravarIni(kREST, QStringLiteral("Usuario"), {}, v); m_usuario = v; }
// The password is protected for the Maquina scope before it reaches the file, while the field
// keeps the plain text for Senha(). lerTudo opens it with the same scope, and the two must change
// together.
void TAcessoREST::SetSenha(const QString &v)
{
    GravarIni(kREST, QStringLiteral("Senha"), {}, ProtegerSegredo(v, TEscopoSegredo::Maquina));
    m_senha = v;
    // A new password ends the unreadable state left by the load, so Senha() answers again. It is
    // cleared last: if protecting or writing throws, the old state stands and Senha() goes on
    // refusing.
    m_senhaIlegivel.clear();
}
QString TAcessoREST::Senha() const
{
    // The text kept by lerTudo doubles as the flag: while it is not empty, each call throws it
    // again, so a caller cannot mistake a password that failed to open for one that was never set.
    if (!m_senhaIlegivel.isEmpty()) throw ESegredoIlegivel(m_senhaIlegivel);
    return m_senha;
}
void TAcessoREST::SetPorta(int v) { GravarIni(kREST, QStringLiteral("Porta"), {}, n(v)); m_porta = v; }
void TAcessoREST::SetGravaLog(bool v) { GravarIni(kREST, QStringLiteral("GravaLog"), {}, textoBool(v)); m_gravaLog = v; }

// ---- TConfigIni

void TConfigIni::SetUltChecAtualizacao(const QDate &v) { GravarIni(kinfoGeral, QStringLiteral("ultimaChecagemAtualizacao"), {}, textoData(v)); m_ultChecAtualizacao = v; }
void TConfigIni::SetAlertaRAC(const QDate &v) { GravarIni(kinfoGeral, QStringLiteral("alertaRAC"), {}, textoData(v)); m_alertaRAC = v; }
// Stored as a ciphered "S" or "N" beside the local connection's values, with the local connector's
// key and alphabet 2. Reading compares with "S" exactly, so any other deciphered text, a small "s"
// included, counts as false.
void TConfigIni::SetSincronizar(bool v)
{
    GravarIni(kConnection, QStringLiteral("sincronizar"), {}, Criptografar(v ? QStringLiteral("S") : QStringLiteral("N"), m_conectorLocal.m_key, 2));
    m_sincronizar = v;
}
void TConfigIni::SetIdCaixa(int v) { GravarIni(kInfoGeral, QStringLiteral("idCaixa"), {}, n(v)); m_idCaixa = v; }
// Belongs to this class but is kept in the mini printer's section, as are ImpComprovante and
// PreVisualizarCFeNFCe; lerTudo looks for them there.
void TConfigIni::SetBaixaAutomatica(bool v) { GravarIni(kMini, QStringLiteral("BaixaAutomatica"), {}, textoBool(v)); m_baixaAutomatica = v; }
void TConfigIni::SetImpComprovante(bool v) { GravarIni(kMini, QStringLiteral("ImpComprovante"), {}, textoBool(v)); m_impComprovante = v; }
void TConfigIni::SetBackupAutomatico(bool v) { GravarIni(kInfoGeral, QStringLiteral("BackupAutomatico"), {}, textoBool(v)); m_backupAutomatico = v; }
void TConfigIni::SetTelaInicial(int v) { GravarIni(kInfoGeral, QStringLiteral("TelaInicial"), {}, n(v)); m_telaInicial = v; }
// Kept under "vendas" together with BloquearFinalizacao, not in the general section where most of
// the neighbouring settings go.
void TConfigIni::SetGerarEntrega(bool v) { GravarIni(kVendas, QStringLiteral("GerarEntrega"), {}, textoBool(v)); m_gerarEntrega = v; }
void TConfigIni::SetTipoBalanca(int v) { GravarIni(kInfoGeral, QStringLiteral("TipoBalanca"), {}, n(v)); m_tipoBalanca = v; }
void TConfigIni::SetGerarComprovante(bool v) { GravarIni(kComprovante, QStringLiteral("gerar_comprovante"), {}, textoBool(v)); m_gerarComprovante = v; }
void TConfigIni::SetGerarResumoCliente(bool v) { GravarIni(kComprovante, QStringLiteral("gerar_resumo_cliente"), {}, textoBool(v)); m_gerarResumoCliente = v; }
void TConfigIni::SetGerarResumoProduto(bool v) { GravarIni(kComprovante, QStringLiteral("gerar_resumo_produto"), {}, textoBool(v)); m_gerarResumoProduto = v; }
void TConfigIni::SetTelaECFAberta(bool v) { GravarIni(kInfoGeral, QStringLiteral("TelaECFAberta"), {}, textoBool(v)); m_telaECFAberta = v; }
void TConfigIni::SetPreVisualizarCFeNFCe(bool v) { GravarIni(kMini, QStringLiteral("PreVisualizarCFeNFCe"), {}, textoBool(v)); m_preVisualizar = v; }
void TConfigIni::SetBloquearFinalizacao(bool v) { GravarIni(kVendas, QStringLiteral("BloquearFinalizacao"), {}, textoBool(v)); m_bloquearFinalizacao = v; }

// The order matters: Secao() picks the section by m_tipo and the ciphered reads need m_key, so
// both connectors must have them before lerTudo runs. When lerTudo throws, no object comes into
// being.
TConfigIni::TConfigIni()
{
    m_conectorLocal.m_tipo = TTipoConector::tcLocal;
    m_conectorServidor.m_tipo = TTipoConector::tcServidor;
    // Both connectors share one key, asked for once. The setters use this copy later, so what they
    // write can be read by a connector built with the same key.
    m_conectorLocal.m_key = m_conectorServidor.m_key = ChaveConfig();
    lerTudo();
}

// Assigns the fields directly instead of calling the setters, so a loaded value is not sent back
// to the file. The first strict value that fails ends the load, and the settings after it are not
// read.
void TConfigIni::lerTudo()
{
    // One read of the file for every key; a value that does not convert names the file and the key.
    const Leitor l{IniFile::TArquivo(ResolverArquivoConfig())};
    // A missing file is not an error: it is noted in m_newConfig and the load goes on, each key
    // then taking its default.
    if (!l.arquivo.existe()) m_newConfig = true;
    // The same five keys are read for each connector from its own section, with the alphabets its
    // setters write: 3 for the host name, 2 for the rest.
    for (TConectorZeos *c : {&m_conectorLocal, &m_conectorServidor}) {
        const QString s = c->Secao();
        const int k = c->m_key;
        c->m_database = l.cifrado(s, "Database", k, 2);
        c->m_hostName = l.cifrado(s, "HostName", k, 3);
        c->m_password = l.cifrado(s, "Password", k, 2);
        // Two steps with different strictness: a text that does not decipher raises an error
        // naming the key, while the number itself goes through leniente, given 3306, MySQL's usual
        // port, to fall back on.
        c->m_port = leniente(l.cifrado(s, "Port", k, 2), 3306);
        c->m_user = l.cifrado(s, "User", k, 2);
    }
    m_ultChecAtualizacao = data(l.texto(kinfoGeral, "ultimaChecagemAtualizacao", QStringLiteral("0")));
    // An exact comparison, so synchronising is on only when the file says so.
    m_sincronizar = l.cifrado(kConnection, "sincronizar", m_conectorLocal.m_key, 2) == QLatin1String("S");
    m_idCaixa = leniente(l.texto(kInfoGeral, "idCaixa", QStringLiteral("0")), 0);
    m_alertaRAC = data(l.texto(kinfoGeral, "alertaRAC", QStringLiteral("0")));

    TMiniImpressora &mi = m_miniImpressora;
    // Two defaults are at work: "3" is the text used when the key is missing, and 0 is what
    // leniente is given for a text it cannot turn into a number. They need not agree, so check
    // both when changing one.
    mi.m_fabricante = leniente(l.texto(kMini, "fabricante", QStringLiteral("3")), 0);
    mi.m_impressora = l.texto(kMini, "impressora", {});
    mi.m_porta = l.texto(kMini, "porta", QStringLiteral("COM0"));
    // Read strictly, unlike fabricante above: a bad number in this key stops the whole load with
    // an error that names it.
    mi.m_keyCode1 = l.estrito(kMini, "keyCode1", QStringLiteral("-1"));
    mi.m_keyCode2 = l.estrito(kMini, "keyCode2", QStringLiteral("-1"));
    mi.m_baudRate = l.estrito(kMini, "baudrate", QStringLiteral("9600"));
    mi.m_logoLateral = l.booleano(kMini, "logoLateral", QStringLiteral("False"));
    mi.m_qrCodeLateral = l.booleano(kMini, "qrCodeLateral", QStringLiteral("True"));
    mi.m_mensagem = l.texto(kMini, "mensagem", QStringLiteral("Volte Sempre!!!"));
    m_baixaAutomatica = l.booleano(kMini, "BaixaAutomatica", QStringLiteral("True"));
    m_impComprovante = l.booleano(kMini, "ImpComprovante", QStringLiteral("True"));
    m_preVisualizar = l.booleano(kMini, "PreVisualizarCFeNFCe", QStringLiteral("False"));
    m_backupAutomatico = l.booleano(kInfoGeral, "BackupAutomatico", QStringLiteral("True"));
    m_impressoraMatricial.m_tipo = leniente(l.texto(kMatricial, "usar", QStringLiteral("0")), 0);
    m_impressoraMatricial.m_porta = l.texto(kMatricial, "porta", {});
    m_telaInicial = leniente(l.texto(kInfoGeral, "TelaInicial", QStringLiteral("0")), 0);
    m_gerarEntrega = l.booleano(kVendas, "GerarEntrega", QStringLiteral("False"));
    m_tipoBalanca = leniente(l.texto(kInfoGeral, "TipoBalanca", QStringLiteral("0")), 0);
    m_gerarComprovante = l.booleano(kComprovante, "gerar_comprovante", QStringLiteral("True"));
    m_gerarResumoCliente = l.booleano(kComprovante, "gerar_resumo_cliente", QStringLiteral("False"));
    m_gerarResumoProduto = l.booleano(kComprovante, "gerar_resumo_produto", QStringLiteral("True"));

    TServOnline &so = m_servOnline;
    so.m_serviceName = l.texto(kSincserv, "servicename", QStringLiteral("PelvanorMonitor"));
    so.m_serviceDescription = l.texto(kSincserv, "servicedescription", QStringLiteral("Pelvanor Monitor - Quirelanto"));
    so.m_tempoIntervalo = leniente(l.texto(kSincserv, "tempoIntervalo", QStringLiteral("10")), 10);
    so.m_logSinc = l.booleano(kSincserv, "LogSinc", QStringLiteral("False"));
    // Read from "Email", where SetUltimoEnvio writes it. With the key missing, data is given "0",
    // so it has to accept that text as well as a date.
    so.m_ultimoEnvio = data(l.texto(kEmail, "UltimoEnvio", QStringLiteral("0")));

    TECF &e = m_ecf;
    e.m_porta = leniente(l.texto(kECF, "porta", QStringLiteral("0")), 0);
    e.m_impressora = leniente(l.texto(kECF, "impressora", QStringLiteral("-1")), -1);
    e.m_mensagem = l.texto(kECF, "mensagem", {});
    e.m_baud = leniente(l.texto(kECF, "baud", QStringLiteral("115200")), 115200);
    e.m_data = leniente(l.texto(kECF, "data", QStringLiteral("8")), 8);
    e.m_parity = leniente(l.texto(kECF, "parity", QStringLiteral("2")), 2);
    e.m_stop = leniente(l.texto(kECF, "stop", QStringLiteral("0")), 0);
    e.m_handShake = leniente(l.texto(kECF, "handShake", QStringLiteral("2")), 2);
    e.m_hardFlow = l.booleano(kECF, "hardFlow", QStringLiteral("True"));
    e.m_softFlow = l.booleano(kECF, "softFlow", QStringLiteral("False"));
    e.m_cooCancelavel = leniente(l.texto(kECF, "COOCancelavel", QStringLiteral("0")), 0);
    e.m_subtotal1 = moeda(l.texto(kECF, "Subtotal1", QStringLiteral("0")));
    e.m_subtotal2 = moeda(l.texto(kECF, "Subtotal2", QStringLiteral("0")));
    e.m_emitidoLX = l.booleano(kECF, "EmitidoLX", QStringLiteral("False"));

    m_concentrador.m_modelo = leniente(l.texto(kConcentrador, "modelo", QStringLiteral("0")), 0);
    m_concentrador.m_porta = l.texto(kConcentrador, "porta", QStringLiteral("0"));
    m_concentrador.m_ip = l.texto(kConcentrador, "ip", QStringLiteral("127.0.0.1"));
    m_concentrador.m_gravaLog = l.booleano(kConcentrador, "gravaLog", QStringLiteral("False"));
    m_telaECFAberta = l.booleano(kInfoGeral, "TelaECFAberta", QStringLiteral("False"));
    m_pdv.m_estoqueTempoReal = l.booleano(kPdv, "estoqueTempoReal", QStringLiteral("True"));
    // The cast does not check the range, so the number in the file has to be one of the
    // enumerators'. A text that is no number is refused before the cast.
    m_terminal.m_modelo = TFxTERModelo(l.estrito(kTerminal, "modelo", QStringLiteral("0")));
    m_terminal.m_porta = l.texto(kTerminal, "porta", {});
    m_terminal.m_comutadora = l.booleano(kTerminal, "comutadora", QStringLiteral("False"));

    TTEF &t = m_tef;
    t.m_ativar = l.booleano(kTEF, "AtivarTEF", QStringLiteral("False"));
    t.m_tipo = leniente(l.texto(kTEF, "Tipo", QStringLiteral("0")), 0);
    // Values above 1 fall back to 0 in memory: Tipo=5 loads as 0 and Tipo=1 stays 1. The file
    // keeps its 5 until SetTipo writes the key again.
    if (t.m_tipo > 1) t.m_tipo = 0;
    t.m_caminhoCupom = l.texto(kTEF, "CaminhoCupom", {});
    t.m_pdv = l.estrito(kTEF, "PDV", QStringLiteral("1"));
    t.m_enderecoIP = l.texto(kTEF, "EnderecoIP", QStringLiteral("127.0.0.1"));
    t.m_numeroTerminal = l.texto(kTEF, "NumeroTerminal", QStringLiteral("SE000001"));
    t.m_portaPinPad = l.estrito(kTEF, "PortaPinPad", QStringLiteral("0"));
    t.m_bibliotecaDPOS = l.texto(kTEF, "BibliotecaDPOS", QStringLiteral("libDPOSDRV.so"));
    t.m_bibliotecaSiTef = l.texto(kTEF, "BibliotecaSiTef", QStringLiteral("libclisitef.so"));

    // A copy as of the load, 0 when the key is missing; GetNumeroSessao does not use it.
    m_sat.m_numeroSessao = l.estrito(kSAT, "NumeroSessao", QStringLiteral("0"));

    TBalanca &b = m_balanca;
    // The scale's numbers are all strict, so one bad entry in this section keeps the settings
    // object from being built.
    b.m_modelo = TFxBALModelo(l.estrito(kBalanca, "Modelo", QStringLiteral("0")));
    b.m_porta = l.texto(kBalanca, "Porta", QStringLiteral("COM1"));
    b.m_baud = l.estrito(kBalanca, "Baud", QStringLiteral("9600"));
    b.m_data = l.estrito(kBalanca, "Data", QStringLiteral("8"));
    b.m_parity = TFxSerialParity(l.estrito(kBalanca, "Parity", QStringLiteral("0")));
    b.m_stop = TFxSerialStop(l.estrito(kBalanca, "Stop", QStringLiteral("0")));
    b.m_handShake = TFxHandShake(l.estrito(kBalanca, "HandShake", QStringLiteral("0")));

    m_nfe.m_usar = l.booleano(kNFE, "UsarUniDANFE", QStringLiteral("False"));
    m_nfe.m_caminho = l.texto(kNFE, "CaminhoUniDANFE", {});

    m_acessoREST.m_porta = l.estrito(kREST, "Porta", QStringLiteral("8082"));
    // Only an unreadable secret is caught, so that one bad password does not stop the load; other
    // errors leave the constructor and reach GetInstance.
    try {
        m_acessoREST.m_senha = AbrirSegredoConfig(l.texto(kREST, "Senha", {}), TEscopoSegredo::Maquina, QStringLiteral("AcessoREST/Senha"));
    } catch (const ESegredoIlegivel &e) {
        // Nothing else reads it at start-up: say so here, and the property refuses to give an empty one.
        m_acessoREST.m_senhaIlegivel = e.message();
        // The message is shown while the object is still being built and g_instance is empty. Code
        // that runs while it is open must not call GetInstance, which would start a second load.
        MsgBox(e.message(), QStringLiteral("Configurações"), 48);
    }
    m_acessoREST.m_usuario = l.texto(kREST, "Usuario", {});
    m_acessoREST.m_gravaLog = l.booleano(kREST, "GravaLog", QStringLiteral("False"));
    m_bloquearFinalizacao = l.booleano(kVendas, "BloquearFinalizacao", QStringLiteral("False"));
}

// Builds the object at the first call and returns the same one afterwards. The pointer is set only
// after the constructor has succeeded, so a failed load leaves it empty and the next call tries
// again, for instance once the file has been corrected.
TConfigIni &TConfigIni::GetInstance()
{
    if (!g_instance) {
        try {
            g_instance.reset(new TConfigIni());
        } catch (const EMavoError &e) {
            // The text grows from the inside out: this prefix, then the file, section and key from
            // converter, then the cause.
            throw EMavoError(QStringLiteral("TConfigIni.GetInstance: ") + e.message());
        }
    }
    return *g_instance;
}

// References obtained from GetInstance are dead after this call and must be fetched again. Values
// given to the setters are not lost, since each was written before its field changed. Calling it
// with no object does nothing.
void TConfigIni::DeleteInstance()
{
    g_instance.reset();
}

// Does not create anything: it throws whenever it is called, pointing the caller to GetInstance as
// the one way to the object.
void TConfigIni::Create()
{
    throw EMavoError(QStringLiteral("Para obter um TConfigIni invoque o método GetIntance"));
}
