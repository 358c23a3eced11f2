/*
 * Drives a fiscal device through an interchangeable model object, m_sat, and turns its text
 * replies into typed state. A program picks a model with SetModelo, calls Inicializar, and then
 * issues commands. Each device function passes through comando, which brackets the model call with
 * iniciaComando and finalizaComando and leaves the parsed reply in m_resposta. The return code
 * then decides whether a decoder runs, loading reply fields into m_cfe, m_cfeCanc, or m_status and
 * m_rede. Later steps such as cancelling, printing and mailing work on those models, so they
 * depend on what an earlier command or the program put there.
 */
#include "sat/FxSAT.h"

#include "core/Clock.h"
#include "fiscal_xml/TextoXML.h"
#include "mail/MailSender.h"
#include "sat/FxSATClass.h"
#include "sat/FxSATMFe.h"
#include "sat/Integrador.h"
#include "sat/SatExtrato.h"

#include <QBuffer>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QIODevice>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>

namespace {

// Written to the log in place of activation codes, with a fixed length that tells nothing about
// the real one.
const QString kAsteriscos = QStringLiteral("********");
// Put in front of outgoing requests by paraUTF8 and of sale replies that lack a declaration by
// decodificarVenda.
const QByteArray kDeclaracaoUTF8 = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");

// Accepts digits only, so an empty text, a sign or a space gives false. Callers trim first and can
// then call toInt, which can still fail on a number too large for int.
bool ehInteiro(const QString &s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (!c.isDigit())
            return false;
    return true;
}

// Drops punctuation and keeps the digits in order, so "12.345.678/0001-95" becomes
// "12345678000195". A text without digits gives an empty string.
QString somenteDigitos(const QString &s)
{
    QString r;
    for (QChar c : s)
        if (c.isDigit())
            r += c;
    return r;
}

// Reads in base 10, so leading zeros do not matter: "06000" gives 6000, which is why return codes
// can be compared as plain numbers. Empty, non-numeric or overflowing text gives 0, the same as a
// real zero.
int inteiro(const QString &s)
{
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    return ok ? v : 0;
}

// yyyymmddhhnnss; a bare yyyymmdd (what some devices send for the certificate dates) is read too.
QDateTime dataHora(const QString &s)
{
    const QString t = s.trimmed();
    // The length decides the format: "20240131" has 8 digits and becomes midnight of that day.
    if (t.size() == 8 && ehInteiro(t)) {
        const QDate d = QDate::fromString(t, QStringLiteral("yyyyMMdd"));
        return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime();
    }
    // An empty or malformed field gives an invalid QDateTime rather than an error, which
    // TFxSATStatus uses to mean no date.
    return QDateTime::fromString(t, QStringLiteral("yyyyMMddHHmmss"));
}

// The request XML as UTF-8: one that declares UTF-8 in its first 50 characters goes as it is,
// any other gets the UTF-8 declaration in front.
QByteArray paraUTF8(const QString &xml)
{
    static const QRegularExpression declara(QStringLiteral("encoding.*utf-8"));
    // Lower-casing lets one pattern match both "UTF-8" and "utf-8". The usual declaration is 38
    // characters long, so it fits in the 50 examined.
    if (declara.match(xml.left(50).toLower()).hasMatch())
        return xml.toUtf8();
    return kDeclaracaoUTF8 + xml.toUtf8();
}

// Looks for the opening mark anywhere in the bytes, then for the closing one after it. Starting at
// i + 2 keeps "<?>" from counting, since its question mark would otherwise serve both marks.
bool temDeclaracao(const QByteArray &xml)
{
    const qsizetype i = xml.indexOf("<?");
    return i >= 0 && xml.indexOf("?>", i + 2) >= 0;
}

// Reads the whole file into memory. Any failure to open it raises the same message, whether the
// file is absent or merely unreadable.
QByteArray lerArquivo(const QString &arquivo)
{
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly))
        throw EFxSATErro(QStringLiteral("Arquivo não encontrado: ") + arquivo);
    return f.readAll();
}

} // namespace

// ---- configuration objects -------------------------------------------------------------------

TFxSATConfig::TFxSATConfig(TFxSAT *dono)
{
    // The owner is only checked, not stored, so this object keeps no pointer back to the
    // component.
    if (!dono)
        throw EFxSATErro(QStringLiteral("Dono de TFxSATConfig deve ser TFxSAT"));
}

// The two branches leave other code pages alone: with 1252 set, passing false keeps 1252.
void TFxSATConfig::SetEhUTF8(bool v)
{
    if (v)
        PaginaDeCodigo = 65001;
    else if (PaginaDeCodigo == 65001)
        PaginaDeCodigo = 0;
}

TFxSATConfigArquivos::TFxSATConfigArquivos(TFxSAT *dono)
{
    if (!dono)
        throw EFxSATErro(QStringLiteral("Dono de TFxSATConfig deve ser TFxSAT"));
}

// ---- reply and status ------------------------------------------------------------------------

void TFxSATResposta::SetRetornoStr(const QString &texto)
{
    *this = TFxSATResposta();
    // The object was reset just above, so nothing from an earlier reply survives. The argument
    // must not be this object's own RetornoStr(), which that reset would empty before it is read
    // here.
    m_retornoStr = texto;
    RetornoLst = texto.split(QLatin1Char('|'));
    if (RetornoLst.size() > 1) {
        numeroSessao = inteiro(RetornoLst[0]);
        codigoDeRetorno = inteiro(RetornoLst[1]);
    }
    // k is the index of the message field, which moves by one when the optional error code is
    // present.
    int k = 2;
    if (RetornoLst.size() >= 3) {
        const QString campo = RetornoLst[2].trimmed();
        // Only a field of exactly four digits counts as the error code. In "12|6000|0001|Ok|0|X"
        // it gives codigoDeErro 1 and k = 3; in "12|6000|Ok|0|X" the third field is already the
        // message and k stays 2.
        if (campo.size() == 4 && ehInteiro(campo)) {
            codigoDeErro = campo.toInt();
            k = 3;
        }
    }
    // Three fields are read from k on, so index k + 2 must exist: at least 5 fields without an
    // error code, 6 with one.
    if (RetornoLst.size() > k + 2) {
        mensagemRetorno = RetornoLst[k].trimmed();
        codigoSEFAZ = inteiro(RetornoLst[k + 1]);
        mensagemSEFAZ = RetornoLst[k + 2].trimmed();
    } else {
        // A reply too short for the three message fields is kept whole as the message, so the
        // caller still has something to show.
        mensagemRetorno = texto;
    }
}

namespace {
// Returns the position of the matching text as the enum value, so each table below must list its
// texts in the order of its enumerators. Adding or moving an enumerator means changing the table
// too.
template <class E, size_t N>
E deTexto(const QString &s, const QString (&textos)[N])
{
    for (size_t i = 0; i < N; ++i)
        if (s.trimmed().compare(textos[i], Qt::CaseInsensitive) == 0)
            return E(i);
    return E(0);
}
const QString kLan[] = {QStringLiteral("CONECTADO"), QStringLiteral("NAO_CONECTADO")};
const QString kBateria[] = {QStringLiteral("ALTO"), QStringLiteral("MEDIO"), QStringLiteral("BAIXO")};
const QString kEstado[] = {QStringLiteral("DESBLOQUEADO"), QStringLiteral("BLOQUEIO_SEFAZ"),
                           QStringLiteral("BLOQUEIO_CONTRIBUINTE"), QStringLiteral("BLOQUEIO_AUTONOMO"),
                           QStringLiteral("BLOQUEIO_DESATIVACAO")};
}

// Tests for the first text only, so an empty or unknown one gives lanNAO_CONECTADO. This differs
// from the other two conversions, which fall back to their first value.
TFxSATStatusLan StrToStatusLan(const QString &s)
{
    return s.trimmed().compare(kLan[0], Qt::CaseInsensitive) == 0 ? lanCONECTADO : lanNAO_CONECTADO;
}
TFxSATNivelBateria StrToNivelBateria(const QString &s) { return deTexto<TFxSATNivelBateria>(s, kBateria); }
TFxSATEstadoOperacao StrToEstadoOperacao(const QString &s) { return deTexto<TFxSATEstadoOperacao>(s, kEstado); }
// Here and in the next two functions the enum value indexes the table without a bounds check, so
// it must be one of the declared enumerators.
QString StatusLanToStr(TFxSATStatusLan v) { return kLan[v]; }
QString NivelBateriaToStr(TFxSATNivelBateria v) { return kBateria[v]; }
QString EstadoOperacaoToStr(TFxSATEstadoOperacao v) { return kEstado[v]; }

// ---- the extract link ------------------------------------------------------------------------

TFxSATExtratoClass::~TFxSATExtratoClass()
{
    // Clears the component's pointer before this object goes away; otherwise TFxSAT would later
    // print through a destroyed extract.
    if (m_sat)
        m_sat->m_extrato = nullptr;
}

void TFxSATExtratoClass::SetFxSAT(TFxSAT *sat)
{
    if (sat == m_sat)
        return;
    // The link is held on both sides, and SetExtrato updates both. Detaching from the old
    // component therefore also clears m_sat here, and attaching below sets it again.
    if (m_sat)
        m_sat->SetExtrato(nullptr);
    if (sat)
        sat->SetExtrato(this);
}

namespace {
// The creators are shared by the whole program, and registering a new one replaces the previous
// one.
SatExtratos::CriadorESCPOS g_criadorESCPOS;
SatExtratos::CriadorFortes g_criadorFortes;
}

void SatExtratos::RegistrarESCPOS(CriadorESCPOS criador) { g_criadorESCPOS = std::move(criador); }
void SatExtratos::RegistrarFortes(CriadorFortes criador) { g_criadorFortes = std::move(criador); }
// Without a registered creator the result is a null pointer, which the caller must check for.
std::unique_ptr<TFxSATExtratoESCPOS> SatExtratos::CriarESCPOS() { return g_criadorESCPOS ? g_criadorESCPOS() : nullptr; }
std::unique_ptr<TFxSATExtratoFortes> SatExtratos::CriarFortes() { return g_criadorFortes ? g_criadorFortes() : nullptr; }

// ---- the component ---------------------------------------------------------------------------

TFxSAT::TFxSAT() : m_config(this), m_configArquivos(this), m_sat(std::make_unique<TFxSATClass>(this)) {}

TFxSAT::~TFxSAT()
{
    // The extract is borrowed and may outlive the component, so its back pointer is cleared
    // instead of the object being deleted.
    if (m_extrato)
        m_extrato->m_sat = nullptr;
    // Left to automatic destruction, m_sat would go after the members declared below it, such as
    // m_respostaComando. Resetting it here lets the model shut down while the component is still
    // whole.
    m_sat.reset();   // unloads the library and gives the Integrador its handlers back
}

void TFxSAT::SetModelo(TFxSATModelo v)
{
    if (v == m_modelo)
        return;
    // Both refusals come before the reset, so a rejected change leaves the current model in place.
    if (m_inicializado)
        throw EFxSATErro(QStringLiteral("Não é possível mudar o Modelo com o SAT Inicializado"));
    if (v == mfe_Integrador_XML && !m_integrador)
        throw EFxSATErro(QStringLiteral("Componente FxIntegrador não atribuido a FxSAT"));
    // The old model is destroyed before the new one is built, so the two never exist side by side.
    m_sat.reset();
    switch (v) {
    case satDinamico_cdecl: m_sat = std::make_unique<TFxSATDinamico_cdecl>(this); break;
    case satDinamico_stdcall: m_sat = std::make_unique<TFxSATDinamico_stdcall>(this); break;
    case mfe_Integrador_XML: m_sat = std::make_unique<TFxSATMFe_integrador_XML>(this); break;
    // satNenhum gets the base class, so m_sat still points to an object and SAT() can be
    // dereferenced.
    default: m_sat = std::make_unique<TFxSATClass>(this); break;
    }
    m_modelo = v;
}

void TFxSAT::SetNomeDLL(const QString &v)
{
    if (v == m_nomeDLL)
        return;
    QString n = v.trimmed();
    // An empty value becomes "libsat.so" and "/opt/sat/" becomes "/opt/sat/libsat.so", while
    // "/opt/sat/other.so" is kept as given.
    if (n.isEmpty() || n.endsWith(QLatin1Char('/')) || n.endsWith(QLatin1Char('\\')) || QFileInfo(n).fileName().isEmpty()) {
        if (!n.isEmpty() && !n.endsWith(QLatin1Char('/')) && !n.endsWith(QLatin1Char('\\')))
            n += QLatin1Char('/');
        n += QStringLiteral("libsat.so");
    }
    m_nomeDLL = n;
}

void TFxSAT::SetExtrato(TFxSATExtratoClass *extrato)
{
    if (extrato == m_extrato)
        return;
    if (m_extrato)
        m_extrato->m_sat = nullptr;
    m_extrato = extrato;
    if (extrato) {
        // An extract serves one component at a time. If another one holds it, that component's
        // pointer is cleared first, so that it cannot later unlink or use an extract it no longer
        // owns.
        if (extrato->m_sat && extrato->m_sat != this)
            extrato->m_sat->m_extrato = nullptr;
        extrato->m_sat = this;
    }
}

QString TFxSAT::codigoDeAtivacao() const
{
    QString c;
    if (OnGetcodigoDeAtivacao)
        OnGetcodigoDeAtivacao(c);
    return c;
}

QString TFxSAT::signAC() const
{
    QString c;
    if (OnGetsignAC)
        OnGetsignAC(c);
    return c;
}

void TFxSAT::Inicializar()
{
    if (m_inicializado)
        return;
    if (m_modelo == satNenhum)
        throw EFxSATErro(QStringLiteral("Modelo de SAT não definido"));
    // If the model raises here, m_inicializado is still false and Inicializar can be called again.
    m_sat->Inicializar();
    DoLog(QStringLiteral("FxSAT.Inicializado"));
    // Must be set before the version check below, because that check runs a device command and
    // iniciaComando refuses commands while this is false.
    m_inicializado = true;
    m_aguardando = false;
    m_prefixoCFe = QStringLiteral("CFe");
    // The device is asked for its layout version only when the program has set none. With the
    // default of 0.07 no command is sent; with 0 the version read from the device is stored. The
    // negated form also catches NaN.
    if (!(m_config.infCFe_versaoDadosEnt > 0))
        m_config.infCFe_versaoDadosEnt = verificarVersaoSAT(0);
}

double TFxSAT::verificarVersaoSAT(double desejada)
{
    // Fills m_resposta and, on code 10000, m_status, where the layout version is then read.
    ConsultarStatusOperacional();
    if (m_resposta.codigoDeRetorno != 10000)
        throw EFxSATErro(QStringLiteral("VerificarVersaoSAT: Erro ao ConsultarStatusOperacional"));
    QString texto = m_status.VER_LAYOUT.trimmed();
    // A device may write the decimal part with a comma: "0,08" becomes "0.08", which the C locale
    // reads the same way on any machine.
    texto.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    double versao = QLocale::c().toDouble(texto, &ok);
    if (!ok)
        versao = -1;
    if (!(versao > 0))
        throw EFxSATErro(QStringLiteral("VerificarVersaoSAT: Falha ao ler versão do SAT"));
    // A desired version of 0 skips this minimum check, so the call from Inicializar accepts any
    // positive version.
    if (desejada > 0 && versao < desejada)
        throw EFxSATErro(QStringLiteral("VerificarVersaoSAT: SAT não suporta a versão [%1]")
                             .arg(QString::number(desejada, 'f', 2)));
    return versao;
}

void TFxSAT::DesInicializar()
{
    if (!m_inicializado)
        return;
    // The flag drops only after the model has shut down, so if this raises the component still
    // counts as initialised.
    m_sat->DesInicializar();
    DoLog(QStringLiteral("FxSAT.DesInicializado"));
    m_inicializado = false;
    // Status, reply and network data are cleared, but m_cfe and m_cfeCanc keep their content and
    // can still be printed or mailed.
    m_status.Clear();
    m_resposta = TFxSATResposta();
    m_rede.Clear();
}

// ---- the command frame -----------------------------------------------------------------------

void TFxSAT::iniciaComando(const QString &log)
{
    if (!m_inicializado)
        throw EFxSATErro(QStringLiteral("FxSAT não foi inicializado corretamente"));
    // refused before anything of the waiting command changes
    if (m_aguardando)
        throw EFxSATErro(QStringLiteral("SAT ocupado!\r\nAguardando resposta da sessão %1").arg(m_numeroSessao));
    // Draws a number from 0 to 999998. The handler receives it by reference and may replace it or
    // leave it as it is.
    int n = int(QRandomGenerator::global()->bounded(999999));
    if (OnGetNumeroSessao)
        OnGetNumeroSessao(n);
    m_comandoLog = log;
    // Cleared for each command so that a session number from an earlier query is not accepted as
    // this command's answer; comando sets it again afterwards when needed.
    m_sessaoAVerificar = 0;
    m_numeroSessao = n;
    m_respostaComando.clear();
    DoLog(QStringLiteral("NumeroSessao: %1").arg(n)
          + (m_comandoLog.isEmpty() ? QString() : QStringLiteral(" - Comando: ") + m_comandoLog));
    // Set last, so an exception from the session number handler does not leave the component
    // marked as busy.
    m_aguardando = true;
}

QString TFxSAT::decodificar(const QByteArray &bytes) const
{
    switch (m_config.PaginaDeCodigo) {
    case 0: return DecodificarBytes(bytes);
    case 65001: return QString::fromUtf8(bytes);
    case 1252: return CP1252ParaTexto(bytes);
    default: {
        // Builds the codec name from the number, so 850 asks for "CP850". If Qt has no such codec,
        // the bytes are decoded as if no code page had been set.
        QStringDecoder d(QByteArray("CP" + QByteArray::number(m_config.PaginaDeCodigo)).constData());
        return d.isValid() ? QString(d(bytes)) : DecodificarBytes(bytes);
    }
    }
}

void TFxSAT::finalizaComando(const QByteArray &resposta)
{
    m_respostaComando = decodificar(resposta);
    // Released before the reply is parsed, so a decoder that raises on a short reply does not
    // block the next command.
    m_aguardando = false;
    m_comandoLog.clear();
    DoLog(QStringLiteral("NumeroSessao: %1").arg(m_numeroSessao)
          + (m_respostaComando.isEmpty() ? QString() : QStringLiteral(" - Resposta:") + m_respostaComando));
    m_resposta.SetRetornoStr(m_respostaComando);
    const int devolvida = m_resposta.numeroSessao;
    // With 500 sent and 320 being looked up, a reply for 320 is logged as recovered and one for 77
    // as an error. A mismatch is only logged; the reply is still used.
    if (devolvida != m_numeroSessao && devolvida != m_sessaoAVerificar)
        DoLog(QStringLiteral("   ERRO: Sessao retornada pelo SAT [%1], diferente da enviada [%2].").arg(devolvida).arg(m_numeroSessao));
    else if (devolvida != m_numeroSessao && m_sessaoAVerificar != 0)
        DoLog(QStringLiteral("   Sessao [%1] recuperada com sucesso").arg(devolvida));
}

// The callable runs before this returns, which is why the device functions can let their lambdas
// capture arguments and locals by reference.
QString TFxSAT::comando(const QString &log, const std::function<QByteArray()> &chamada, int sessaoAVerificar)
{
    iniciaComando(log);
    // Must follow iniciaComando, which resets the field. The default of -1 leaves it at 0, meaning
    // no other session is expected.
    if (sessaoAVerificar >= 0)
        m_sessaoAVerificar = sessaoAVerificar;
    QByteArray resposta;
    try {
        resposta = chamada();
    } catch (...) {
        // Finishing with an empty reply clears the waiting flag and empties m_resposta, so the
        // caller sees the exception and not the previous command's data.
        finalizaComando(QByteArray());
        throw;
    }
    finalizaComando(resposta);
    return m_respostaComando;
}

// ---- what a reply carries --------------------------------------------------------------------

void TFxSAT::exigirCampos(int minimo)
{
    // The minimum is a count, not an index: asking for 7 makes RetornoLst[6] valid. The decoders
    // call this before touching any field.
    if (m_resposta.RetornoLst.size() < minimo)
        throw EFxSATRespostaIncompleta(QStringLiteral("Resposta do SAT incompleta (sessão %1, código %2).")
                             .arg(m_numeroSessao)
                             .arg(m_resposta.codigoDeRetorno));
}

void TFxSAT::decodificarVenda()
{
    exigirCampos(7);
    QByteArray xml = QByteArray::fromBase64(m_resposta.RetornoLst[6].trimmed().toLatin1());
    // The declaration is added only when the decoded XML has none, so the model is given a sale
    // document that starts with one.
    if (!temDeclaracao(xml))
        xml.prepend(kDeclaracaoUTF8);
    m_cfe.SetXMLString(xml);
}

void TFxSAT::decodificarCancelamento()
{
    exigirCampos(7);
    m_cfeCanc.SetXMLString(QByteArray::fromBase64(m_resposta.RetornoLst[6].trimmed().toLatin1()));
}

void TFxSAT::decodificarTeste()
{
    // The test reply carries its XML one field earlier than a sale does. It goes into the same
    // m_cfe, replacing any sale held there.
    exigirCampos(6);
    m_cfe.SetXMLString(QByteArray::fromBase64(m_resposta.RetornoLst[5].trimmed().toLatin1()));
}

void TFxSAT::decodificarStatus()
{
    exigirCampos(27);
    const QStringList &f = m_resposta.RetornoLst;
    m_status.Clear();
    m_status.NSERIE = f[5];
    // Network fields go to m_rede, not m_status. A status query therefore overwrites settings the
    // program had placed in Rede but not yet sent.
    m_rede.tipoLan = fisrede::StrToTipoLan(f[6]);
    m_rede.lanIP = f[7];
    m_status.LAN_MAC = f[8];
    m_rede.lanMask = f[9];
    m_rede.lanGW = f[10];
    m_rede.lanDNS1 = f[11];
    m_rede.lanDNS2 = f[12];
    m_status.STATUS_LAN = StrToStatusLan(f[13]);
    m_status.NIVEL_BATERIA = StrToNivelBateria(f[14]);
    m_status.MT_TOTAL = f[15];
    m_status.MT_USADA = f[16];
    m_status.DH_ATUAL = dataHora(f[17]);
    m_status.VER_SB = f[18];
    m_status.VER_LAYOUT = f[19];
    m_status.ULTIMO_CFe = f[20];
    m_status.LISTA_INICIAL = f[21];
    // LISTA_FINAL is optional, and its presence moves the later fields by one. With 27 fields k
    // stays 22 and the operating state is f[26]; with 28 k becomes 23 and the state is f[27].
    int k = 22;
    if (f.size() >= 28)
        m_status.LISTA_FINAL = f[k++];
    m_status.DH_CFe = dataHora(f[k]);
    m_status.DH_ULTIMA = dataHora(f[k + 1]);
    m_status.CERT_EMISSAO = dataHora(f[k + 2]);
    m_status.CERT_VENCIMENTO = dataHora(f[k + 3]);
    const QString estado = f[k + 4].trimmed();
    // The state may come as a number or as text. A number above the last enumerator, such as 9,
    // gives opDESBLOQUEADO, as does an unknown text.
    if (ehInteiro(estado)) {
        const int e = estado.toInt();
        m_status.ESTADO_OPERACAO = e >= 0 && e <= opBLOQUEIO_DESATIVACAO ? TFxSATEstadoOperacao(e) : opDESBLOQUEADO;
    } else {
        m_status.ESTADO_OPERACAO = StrToEstadoOperacao(estado);
    }
}

// ---- device functions ------------------------------------------------------------------------

QString TFxSAT::AtivarSAT(int subComando, const QString &CNPJ, int cUF)
{
    const QString cnpj = somenteDigitos(CNPJ);
    return comando(QStringLiteral("AtivarSAT( %1, %2, %3 )").arg(subComando).arg(cnpj).arg(cUF),
                   [&] { return m_sat->AtivarSAT(subComando, cnpj.toUtf8(), cUF); });
}

QString TFxSAT::AssociarAssinatura(const QString &CNPJvalue, const QString &assinaturaCNPJs)
{
    const QString cnpj = somenteDigitos(CNPJvalue);
    // Both values go into a single arg call, so a percent sequence inside the first is not
    // mistaken for a placeholder.
    return comando(QStringLiteral("AssociarAssinatura( %1, %2 )").arg(cnpj, assinaturaCNPJs),
                   [&] { return m_sat->AssociarAssinatura(cnpj.toUtf8(), assinaturaCNPJs.toUtf8()); });
}

QString TFxSAT::AtualizarSoftwareSAT()
{
    return comando(QStringLiteral("AtualizarSoftwareSAT"), [&] { return m_sat->AtualizarSoftwareSAT(); });
}

QString TFxSAT::BloquearSAT()
{
    return comando(QStringLiteral("BloquearSAT"), [&] { return m_sat->BloquearSAT(); });
}

QString TFxSAT::DesbloquearSAT()
{
    return comando(QStringLiteral("DesbloquearSAT"), [&] { return m_sat->DesbloquearSAT(); });
}

QString TFxSAT::ConsultarSAT()
{
    return comando(QStringLiteral("ConsultarSAT"), [&] { return m_sat->ConsultarSAT(); });
}

QString TFxSAT::ConsultarStatusOperacional()
{
    const QString r = comando(QStringLiteral("ConsultarStatusOperacional"), [&] { return m_sat->ConsultarStatusOperacional(); });
    // On any other code m_status and m_rede keep the values of the last successful query.
    if (m_resposta.codigoDeRetorno == 10000)
        decodificarStatus();
    return r;
}

QString TFxSAT::ComunicarCertificadoICPBRASIL(const QString &certificado)
{
    return comando(QStringLiteral("ComunicarCertificadoICPBRASIL( %1 )").arg(certificado),
                   [&] { return m_sat->ComunicarCertificadoICPBRASIL(certificado.toUtf8()); });
}

QString TFxSAT::ConfigurarInterfaceDeRede(const QString &dadosConfiguracao)
{
    QByteArray xml;
    if (dadosConfiguracao.isEmpty()) {
        xml = m_rede.GetXMLString();
    } else {
        xml = dadosConfiguracao.toUtf8();
        // Rede takes the new settings before the command runs, so it holds them even if the device
        // rejects them.
        m_rede.SetXMLString(xml);
    }
    // The log receives the masked XML, while the model is given the unmasked one.
    return comando(QStringLiteral("ConfigurarInterfaceDeRede( %1 )").arg(MascararXMLRede(QString::fromUtf8(xml))),
                   [&] { return m_sat->ConfigurarInterfaceDeRede(xml); });
}

QString TFxSAT::ConsultarNumeroSessao(int cNumeroDeSessao)
{
    // The number looked up is also passed as the session to verify, because the device may answer
    // with that session's own number instead of the one drawn for this command.
    const QString r = comando(QStringLiteral("ConsultarNumeroSessao( %1 )").arg(cNumeroDeSessao),
                              [&] { return m_sat->ConsultarNumeroSessao(cNumeroDeSessao); }, cNumeroDeSessao);
    // The recovered reply may belong to a sale or to a cancellation, and its code tells which
    // model to load.
    if (m_resposta.codigoDeRetorno == 6000)
        decodificarVenda();
    else if (m_resposta.codigoDeRetorno == 7000)
        decodificarCancelamento();
    return r;
}

QString TFxSAT::EnviarDadosVenda(const QString &dadosVenda)
{
    const QString xml = dadosVenda.trimmed();
    // Checked before comando, so a missing argument draws no session number and sends nothing to
    // the device.
    if (xml.isEmpty())
        throw EFxSATErro(QStringLiteral("Parâmetro: \"dadosVenda\" não informado"));
    const QByteArray utf8 = paraUTF8(xml);
    // The timing lines are logged inside the callable, between the command's own start and reply
    // lines. 1234 ms is logged as 1.234; if the model raises, no time is logged.
    const QString r = comando(QStringLiteral("EnviarDadosVenda( %1 )").arg(xml), [&] {
        DoLog(QStringLiteral("  Inicio do Envio"));
        const qint64 inicio = Clock::elapsedMs();
        const QByteArray resposta = m_sat->EnviarDadosVenda(utf8);
        DoLog(QStringLiteral("  Tempo de Processamento: %1 segundos")
                  .arg(QString::number(double(Clock::elapsedMs() - inicio) / 1000.0, 'f', 3)));
        return resposta;
    });
    if (m_resposta.codigoDeRetorno == 6000)
        decodificarVenda();
    return r;
}

QString TFxSAT::CancelarUltimaVenda(const QString &chave, const QString &dadosCancelamento)
{
    const QString k = chave.trimmed(), xml = dadosCancelamento.trimmed();
    if (k.isEmpty())
        throw EFxSATErro(QStringLiteral("Parâmetro: \"chave\" não informado"));
    if (xml.isEmpty())
        throw EFxSATErro(QStringLiteral("Parâmetro: \"dadosCancelamento\" não informado"));
    const QByteArray utf8 = paraUTF8(xml);
    const QString r = comando(QStringLiteral("CancelarUltimaVenda( %1, %2 )").arg(k, xml),
                              [&] { return m_sat->CancelarUltimaVenda(k.toUtf8(), utf8); });
    if (m_resposta.codigoDeRetorno == 7000)
        decodificarCancelamento();
    return r;
}

QString TFxSAT::CancelarUltimaVenda()
{
    // Rebuilds m_cfeCanc from m_cfe, so m_cfe must still hold the sale to be cancelled.
    CFe2CFeCanc();
    const QByteArray pedido = m_cfeCanc.GerarXML(true);
    return CancelarUltimaVenda(m_cfeCanc.infCFe.chCanc, QString::fromUtf8(pedido));
}

QString TFxSAT::TesteFimAFim(const QString &dadosVenda)
{
    const QString r = comando(QStringLiteral("TesteFimAFim(%1 )").arg(dadosVenda),
                              [&] { return m_sat->TesteFimAFim(dadosVenda.toUtf8()); });
    if (m_resposta.codigoDeRetorno == 9000)
        decodificarTeste();
    return r;
}

QString TFxSAT::TrocarCodigoDeAtivacao(const QString &codigoDeAtivacaoOuEmergencia, int opcao, const QString &novoCodigo)
{
    // Both codes are masked in the log text; the real values go only to the model.
    return comando(QStringLiteral("TrocarCodigoDeAtivacao(%1, %2, %3 )").arg(kAsteriscos).arg(opcao).arg(kAsteriscos), [&] {
        return m_sat->TrocarCodigoDeAtivacao(codigoDeAtivacaoOuEmergencia.toUtf8(), opcao, novoCodigo.toUtf8());
    });
}

QByteArray TFxSAT::extrairLogs()
{
    comando(QStringLiteral("ExtrairLogs"), [&] { return m_sat->ExtrairLogs(); });
    // A rejection, a short reply and an empty log all give an empty array. The callers test the
    // code and the field count again to tell them apart.
    if (m_resposta.codigoDeRetorno != 15000 || m_resposta.RetornoLst.size() <= 5)
        return QByteArray();
    return QByteArray::fromBase64(m_resposta.RetornoLst[5].trimmed().toLatin1());
}

QString TFxSAT::ExtrairLogs(QIODevice &stream)
{
    const QByteArray log = extrairLogs();
    if (m_resposta.codigoDeRetorno == 15000 && m_resposta.RetornoLst.size() > 5) {
        // the log becomes the stream's whole content
        if (!stream.isSequential()) {
            // Rewinding alone would leave the end of a longer earlier log behind the new one, so a
            // file or buffer is emptied too. Sequential devices cannot seek and just receive the
            // bytes.
            stream.seek(0);
            if (auto *arquivo = qobject_cast<QFileDevice *>(&stream))
                arquivo->resize(0);
            else if (auto *buffer = qobject_cast<QBuffer *>(&stream))
                buffer->buffer().clear();
        }
        stream.write(log);
    }
    return m_respostaComando;
}

QString TFxSAT::ExtrairLogs(QStringList &linhas)
{
    const QByteArray log = extrairLogs();
    if (m_resposta.codigoDeRetorno == 15000 && m_resposta.RetornoLst.size() > 5) {
        QString texto = DecodificarBytes(log);
        // Line ends are unified before splitting, so "a\r\nb\r\n" becomes "a", "b" and an empty
        // last item, which is then removed. On a rejection the caller's list is left untouched.
        texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        linhas = texto.split(QLatin1Char('\n'));
        if (!linhas.isEmpty() && linhas.last().isEmpty())
            linhas.removeLast();
    }
    return m_respostaComando;
}

QString TFxSAT::ExtrairLogs(const QString &NomeArquivo)
{
    if (NomeArquivo.trimmed().isEmpty())
        throw EFxSATErro(QStringLiteral("Nome para Arquivo de Log não especificado"));
    QStringList linhas;
    const QString r = ExtrairLogs(linhas);
    // The file is opened only after the device has accepted, so a rejection does not truncate an
    // existing log.
    if (m_resposta.codigoDeRetorno == 15000) {
        QFile f(NomeArquivo);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw EFxSATErro(QStringLiteral("Não foi possível gravar o arquivo: ") + NomeArquivo);
        // Lines are written as UTF-8 with CR LF, whatever line ends the device used.
        for (const QString &l : linhas)
            f.write((l + QStringLiteral("\r\n")).toUtf8());
    }
    return r;
}

// ---- CF-e helpers ----------------------------------------------------------------------------

void TFxSAT::InicializaCFe(fiscfe::TCFe *cfe)
{
    // With a null pointer the component's own sale model is cleared and filled, discarding the
    // sale it held.
    fiscfe::TCFe &c = cfe ? *cfe : m_cfe;
    c.Clear();
    c.ide.CNPJ = m_config.ide_CNPJ;
    c.ide.tpAmb = m_config.ide_tpAmb;
    c.ide.numeroCaixa = m_config.ide_numeroCaixa;
    c.ide.signAC = signAC();
    c.ide.modelo = 59;
    c.Emit.CNPJ = m_config.emit_CNPJ;
    c.Emit.IE = m_config.emit_IE;
    c.Emit.IM = m_config.emit_IM;
    c.Emit.cRegTrib = m_config.emit_cRegTrib;
    c.Emit.cRegTribISSQN = m_config.emit_cRegTribISSQN;
    c.Emit.indRatISSQN = m_config.emit_indRatISSQN;
    // A double cannot hold 0.07 exactly, so the value is rounded to 4 decimal places as it becomes
    // a Currency.
    c.infCFe.versaoDadosEnt = Currency::fromDouble(m_config.infCFe_versaoDadosEnt).roundedHalfEven(4);
}

void TFxSAT::CFe2CFeCanc()
{
    m_cfeCanc.Clear();
    m_cfeCanc.infCFe.versao = m_cfe.infCFe.versao.toDouble();
    // The sale's ID is held without the prefix, and the cancellation key needs it: an ID of "3524"
    // gives "CFe3524".
    m_cfeCanc.infCFe.chCanc = m_prefixoCFe + m_cfe.infCFe.ID;
    m_cfeCanc.infCFe.SetdEmi(m_cfe.ide.dEmi());
    m_cfeCanc.infCFe.SethEmi(m_cfe.ide.hEmi());
    m_cfeCanc.ide.CNPJ = m_cfe.ide.CNPJ;
    m_cfeCanc.ide.signAC = m_cfe.ide.signAC;
    m_cfeCanc.ide.numeroCaixa = m_cfe.ide.numeroCaixa;
    m_cfeCanc.Dest.CNPJCPF = m_cfe.Dest.CNPJCPF;
}

// ---- printing and mail -----------------------------------------------------------------------

void TFxSAT::ImprimirExtrato()
{
    if (!m_extrato)
        throw EFxSATErro(QStringLiteral("Nenhum componente \"FxSATExtrato\" associado"));
    if (m_cfe.infCFe.ID.isEmpty())
        throw EFxSATErro(QStringLiteral("Nenhum CFe carregado na memória"));
    m_extrato->ImprimirExtrato();
}

void TFxSAT::ImprimirExtratoCancelamento()
{
    if (!m_extrato)
        throw EFxSATErro(QStringLiteral("Nenhum componente \"FxSATExtrato\" associado"));
    // Either document is enough here, so this raises only when both are empty, while
    // ImprimirExtrato insists on a sale.
    if (m_cfeCanc.infCFe.ID.isEmpty() && m_cfe.infCFe.ID.isEmpty())
        throw EFxSATErro(QStringLiteral("Nenhum CFeCanc ou CFe carregado na memória"));
    m_extrato->ImprimirExtratoCancelamento();
}

void TFxSAT::EnviarEmail(const QString &sPara, const QString &sAssunto, const QStringList &Anexos,
                         const QStringList &sCC, const QStringList &sMensagem)
{
    if (!MAIL)
        throw EFxSATErro(QStringLiteral("Componente FxMail não associado"));
    QByteArray xml = m_cfe.XMLOriginal();
    // The XML is generated only when the model has no original text, since a rebuilt document need
    // not match the original byte for byte.
    if (xml.isEmpty())
        xml = m_cfe.GerarXML(false);
    EnviarEmail(sPara, sAssunto, xml, Anexos, sCC, sMensagem,
                QStringLiteral("AD") + m_cfe.infCFe.ID + QStringLiteral(".xml"));
}

void TFxSAT::EnviarEmail(const QString &sPara, const QString &sAssunto, const QByteArray &StreamCFe,
                         const QStringList &Anexos, const QStringList &sCC, const QStringList &sMensagem,
                         const QString &NomeArq)
{
    // Tested again because programs can call this overload directly with their own XML and file
    // name.
    if (!MAIL)
        throw EFxSATErro(QStringLiteral("Componente FxMail não associado"));
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    TMailMensagem msg;
    msg.para = {sPara};
    msg.assunto = sAssunto;
    msg.corpoHtml = sMensagem.join(QStringLiteral("\r\n"));
    // The plain body is the HTML with its tags removed: "<b>Oi</b>" gives "Oi". It works on a
    // copy, so corpoHtml keeps its markup, and entities stay as written.
    msg.corpo = QString(msg.corpoHtml).remove(tag);
    msg.anexos.append({NomeArq, StreamCFe});
    // Attachments are read in full before sending, so one that cannot be opened raises and no mail
    // goes out.
    for (const QString &arquivo : Anexos)
        msg.anexos.append({QFileInfo(arquivo).fileName(), lerArquivo(arquivo)});
    msg.copia = sCC;
    QString erro;
    // The sender reports failure through its result and erro, which becomes an exception here.
    if (!TMailSender::EnviarSemTravar(*MAIL, msg, erro))
        throw EFxSATErro(erro);
}

void TFxSAT::DoLog(const QString &linha)
{
    if (ArqLOG.isEmpty())
        return;
    QFile f(ArqLOG);
    // The file is opened and closed for each line, so earlier lines are already written out when a
    // device call hangs or crashes. If it cannot be opened the line is dropped and the command
    // goes on.
    if (f.open(QIODevice::WriteOnly | QIODevice::Append))
        f.write((Clock::now().toString(QStringLiteral("dd/MM/yy hh:mm:ss:zzz")) + QStringLiteral(" - ") + linha
                 + QStringLiteral("\r\n")).toUtf8());
}
