/*
 * Loads PKCS#11 modules and talks to the tokens behind them. Carregar hands out one shared object
 * per path; Certificados and ChavePrivada then reach a token through Sessao, which keeps an open
 * session per slot in m_sessoes and replaces one that has died. Conferir turns a failing return
 * code into an exception and first drops the session of a vanished token, so that the next call
 * starts afresh. Free functions choose the signing mechanism for a digest and word the outcome of
 * a login.
 */
#include "nfe/dfe/ModuloPKCS11.h"
#include "fiscal_xml/FxDFeException.h"
#include <QMutex>
#include <dlfcn.h>

namespace dfe {

namespace {

const QString kSemProvedor =
    QStringLiteral("Provedor de Criptografia não encontrado. Verifique a configuração do Certificado");

// These codes mean that the session held for the slot is useless. Other failures, such as a wrong
// PIN, leave it in place.
bool tokenSumiu(CK_RV rv)
{
    return rv == CKR_DEVICE_REMOVED || rv == CKR_TOKEN_NOT_PRESENT || rv == CKR_SESSION_HANDLE_INVALID ||
           rv == CKR_SESSION_CLOSED || rv == CKR_SLOT_ID_INVALID || rv == CKR_TOKEN_NOT_RECOGNIZED;
}

// PKCS#11 text fields have a fixed width, are filled with blanks and carry no terminator, so the
// length must come from the caller.
QString textoPadded(const unsigned char *p, int n)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(p), n).trimmed();
}

// Asks twice: a null pValue makes the module answer only the length, then the second call fills a
// buffer of that size. An absent or unreadable attribute gives the same empty array as an empty
// value.
QByteArray atributo(CK_FUNCTION_LIST &f, CK_SESSION_HANDLE s, CK_OBJECT_HANDLE o, CK_ATTRIBUTE_TYPE tipo)
{
    CK_ATTRIBUTE a{tipo, nullptr, 0};
    // CK_UNAVAILABLE_INFORMATION is the largest unsigned value and must be caught before it is
    // used as a size.
    if (f.C_GetAttributeValue(s, o, &a, 1) != CKR_OK || a.ulValueLen == CK_UNAVAILABLE_INFORMATION)
        return QByteArray();
    QByteArray v(qsizetype(a.ulValueLen), '\0');
    a.pValue = v.data();
    return f.C_GetAttributeValue(s, o, &a, 1) == CKR_OK ? v : QByteArray();
}

} // namespace

// Pads to eight hexadecimal digits: CKR_PIN_INCORRECT, 0xA0, becomes "000000A0".
QString Hexa8(unsigned long codigo) { return QStringLiteral("%1").arg(codigo, 8, 16, QLatin1Char('0')).toUpper(); }

// The lock is held through loading and initialising, so two threads asking for the same path get
// one object. The path is compared as text: two spellings of one file count as two entries.
std::shared_ptr<TModuloPKCS11> TModuloPKCS11::Carregar(const QString &caminho)
{
    static QMutex trava;
    static std::map<QString, std::shared_ptr<TModuloPKCS11>> carregados;
    QMutexLocker l(&trava);
    auto it = carregados.find(caminho);
    if (it != carregados.end())
        return it->second;
    std::shared_ptr<TModuloPKCS11> m(new TModuloPKCS11);
    m->m_caminho = caminho;
    // RTLD_NOW makes unresolved symbols fail here instead of at a later call; RTLD_LOCAL keeps
    // apart the C_ functions that different modules export under the same names.
    m->m_lib = dlopen(caminho.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    auto obter = m->m_lib ? reinterpret_cast<CK_C_GetFunctionList>(dlsym(m->m_lib, "C_GetFunctionList")) : nullptr;
    if (!obter || obter(&m->m_f) != CKR_OK || !m->m_f)
        throw EFxDFeException(kSemProvedor);
    CK_C_INITIALIZE_ARGS args{};
    // With no mutex callbacks given, this flag lets the module lock with the system's own
    // primitives when several threads call it.
    args.flags = CKF_OS_LOCKING_OK;
    const CK_RV rv = m->m_f->C_Initialize(&args);
    // Another user of the library in this process may have initialised it first; that is as good
    // as doing it here.
    if (rv != CKR_OK && rv != CKR_CRYPTOKI_ALREADY_INITIALIZED)
        throw EFxDFeException(kSemProvedor);
    // Stored only after success, so a failed load is tried again on the next call.
    carregados[caminho] = m;
    return m;
}

// Kept until the process ends: a module may be finalised only once every user is gone, and the
// run's logins belong to it.
TModuloPKCS11::~TModuloPKCS11() = default;

// Needs no login and skips a token that fails, so one bad token does not hide the others. With no
// token present the list is empty; only a failure to list the slots raises.
QList<TObjetoCertificado> TModuloPKCS11::Certificados()
{
    QList<TObjetoCertificado> lista;
    CK_ULONG n = 0;
    if (m_f->C_GetSlotList(CK_TRUE, nullptr, &n) != CKR_OK)
        throw EFxDFeException(kSemProvedor);
    std::vector<CK_SLOT_ID> fendas(n);
    if (n && m_f->C_GetSlotList(CK_TRUE, fendas.data(), &n) != CKR_OK)
        throw EFxDFeException(kSemProvedor);
    // The second call rewrites n with the slots really returned, which may be fewer if a token was
    // pulled out in between.
    fendas.resize(n);
    for (CK_SLOT_ID slot : fendas) {
        TSessaoToken *s = nullptr;
        try {
            s = &Sessao(slot);
        } catch (const EFxDFeException &) {
            continue;   // a token that went away while being listed
        }
        CK_OBJECT_CLASS classe = CKO_CERTIFICATE;
        CK_CERTIFICATE_TYPE tipo = CKC_X_509;
        CK_ATTRIBUTE filtro[] = {{CKA_CLASS, &classe, sizeof classe}, {CKA_CERTIFICATE_TYPE, &tipo, sizeof tipo}};
        if (m_f->C_FindObjectsInit(s->Handle, filtro, 2) != CKR_OK)
            continue;
        CK_OBJECT_HANDLE objs[64];
        CK_ULONG achados = 0;
        std::vector<CK_OBJECT_HANDLE> todos;
        // Reads batches of 64 until one comes back empty: 70 certificates take three calls, giving
        // 64, 6 and 0.
        while (m_f->C_FindObjects(s->Handle, objs, 64, &achados) == CKR_OK && achados > 0)
            todos.insert(todos.end(), objs, objs + achados);
        // A session runs one search at a time; left open, this one would make the next
        // C_FindObjectsInit fail.
        m_f->C_FindObjectsFinal(s->Handle);
        for (CK_OBJECT_HANDLE o : todos) {
            TObjetoCertificado c;
            c.Slot = slot;
            c.DER = atributo(*m_f, s->Handle, o, CKA_VALUE);
            c.Id = atributo(*m_f, s->Handle, o, CKA_ID);
            c.RotuloToken = s->Rotulo;
            // An entry without DER is dropped, while one without CKA_ID stays with an empty Id.
            if (!c.DER.isEmpty())
                lista << c;
        }
    }
    return lista;
}

// A cached session is probed before use, since the token may have been removed or logged out
// meanwhile. The reference points into m_sessoes: it stays good while other slots are added, but
// not after Esquecer, or a Conferir that forgets this slot.
TSessaoToken &TModuloPKCS11::Sessao(CK_SLOT_ID slot)
{
    auto it = m_sessoes.find(slot);
    if (it != m_sessoes.end()) {
        CK_SESSION_INFO info{};
        const CK_RV rv = m_f->C_GetSessionInfo(it->second.Handle, &info);
        if (rv == CKR_OK) {
            // Logged out from elsewhere in the program (another back-end of the same token).
            if (info.state == CKS_RO_PUBLIC_SESSION || info.state == CKS_RW_PUBLIC_SESSION)
                it->second.Login = TLogin::Nenhum;
            return it->second;
        }
        m_sessoes.erase(it);
    }
    CK_TOKEN_INFO token{};
    Conferir(m_f->C_GetTokenInfo(slot, &token), slot,
             QStringLiteral("Falha em obter Provedor de Criptografia do Certificado. Erro: "));
    TSessaoToken s;
    // CKF_SERIAL_SESSION is mandatory in PKCS#11; without CKF_RW_SESSION the session is read-only.
    Conferir(m_f->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &s.Handle), slot,
             QStringLiteral("Falha em obter Provedor de Criptografia do Certificado. Erro: "));
    s.Rotulo = textoPadded(token.label, sizeof token.label);
    s.CaminhoProtegido = token.flags & CKF_PROTECTED_AUTHENTICATION_PATH;
    CK_SESSION_INFO info{};
    if (m_f->C_GetSessionInfo(s.Handle, &info) == CKR_OK &&
        (info.state == CKS_RO_USER_FUNCTIONS || info.state == CKS_RW_USER_FUNCTIONS))
        s.Login = TLogin::Digitado;   // the application's login of an earlier session still holds
    // Entered in the map last, so a failure above leaves no half-made session behind.
    return m_sessoes[slot] = s;
}

void TModuloPKCS11::Esquecer(CK_SLOT_ID slot) { m_sessoes.erase(slot); }

// On failure this does not return, so callers may go on without testing. The slot is forgotten
// before the throw, which also ends references to its session.
void TModuloPKCS11::Conferir(CK_RV rv, CK_SLOT_ID slot, const QString &texto)
{
    if (rv == CKR_OK)
        return;
    if (tokenSumiu(rv))
        Esquecer(slot);
    throw EFxDFeException(texto + Hexa8(rv));
}

// Finds the key by the CKA_ID it shares with its certificate. It does no login: a token that hides
// private objects until then yields no match, and the call ends in the exception for n == 0.
CK_OBJECT_HANDLE TModuloPKCS11::ChavePrivada(CK_SLOT_ID slot, const QByteArray &id)
{
    TSessaoToken &s = Sessao(slot);
    CK_OBJECT_CLASS classe = CKO_PRIVATE_KEY;
    // CK_ATTRIBUTE wants a writable pointer, hence a copy that lives as long as the filter.
    QByteArray copia(id);
    CK_ATTRIBUTE filtro[] = {{CKA_CLASS, &classe, sizeof classe}, {CKA_ID, copia.data(), CK_ULONG(copia.size())}};
    const QString falha = QStringLiteral("Falha em obter Provedor de Criptografia do Certificado. Erro: ");
    Conferir(m_f->C_FindObjectsInit(s.Handle, filtro, 2), slot, falha);
    CK_OBJECT_HANDLE chave = CK_INVALID_HANDLE;
    CK_ULONG n = 0;
    const CK_RV rv = m_f->C_FindObjects(s.Handle, &chave, 1, &n);
    // Closed before rv is checked, because Conferir may throw and would leave the search active on
    // the kept session.
    m_f->C_FindObjectsFinal(s.Handle);
    Conferir(rv, slot, falha);
    if (n == 0)
        throw EFxDFeException(QStringLiteral("O recipiente da chave não pôde ser aberto"));
    return chave;
}

QList<CK_MECHANISM_TYPE> TModuloPKCS11::Mecanismos(CK_SLOT_ID slot)
{
    const QString falha = QStringLiteral("Falha em obter Provedor de Criptografia do Certificado. Erro: ");
    CK_ULONG n = 0;
    Conferir(m_f->C_GetMechanismList(slot, nullptr, &n), slot, falha);
    std::vector<CK_MECHANISM_TYPE> v(n);
    if (n)
        Conferir(m_f->C_GetMechanismList(slot, v.data(), &n), slot, falha);
    v.resize(n);
    return QList<CK_MECHANISM_TYPE>(v.begin(), v.end());
}

// A user already logged in counts as success. Codes without a text of their own show their number,
// so 0xA3 ends in "000000A3".
QString TextoErroPIN(CK_RV rv)
{
    switch (rv) {
    case CKR_OK:
    case CKR_USER_ALREADY_LOGGED_IN:
        return QString();
    case CKR_PIN_INCORRECT:
        return QStringLiteral("O cartão não pode ser acessado porque o PIN errado foi apresentado.");
    case CKR_PIN_LOCKED:
        return QStringLiteral(
            "O cartão não pode ser acessado porque o número máximo de tentativas de entrada de PIN foi atingido");
    default:
        return QStringLiteral("Falha ao Definir PIN do Certificado. Erro: ") + Hexa8(rv);
    }
}

// Prefers a mechanism that hashes on the token. For dgstSHA256, a token offering
// CKM_SHA256_RSA_PKCS gives {CKM_SHA256_RSA_PKCS, false}; one offering just CKM_RSA_PKCS gives
// {CKM_RSA_PKCS, true}.
TEscolhaAssinatura EscolherMecanismo(TSSLDgst digest, const QList<CK_MECHANISM_TYPE> &oferecidos)
{
    CK_MECHANISM_TYPE combinado = 0;
    switch (digest) {
    case dgstMD2: combinado = CKM_MD2_RSA_PKCS; break;
    case dgstMD5: combinado = CKM_MD5_RSA_PKCS; break;
    case dgstSHA:
    case dgstSHA1: combinado = CKM_SHA1_RSA_PKCS; break;
    case dgstSHA256: combinado = CKM_SHA256_RSA_PKCS; break;
    case dgstSHA512: combinado = CKM_SHA512_RSA_PKCS; break;
    case dgstMD4:
    case dgstRMD160: break;
    }
    // The test for 0 matters because 0 is itself a real mechanism number, RSA key pair generation:
    // a token listing it would otherwise match dgstMD4 here and never reach the raw form below.
    if (combinado && oferecidos.contains(combinado))
        return {combinado, false};
    if (!PrefixoDigestInfo(digest).isEmpty() && oferecidos.contains(CKM_RSA_PKCS))
        return {CKM_RSA_PKCS, true};
    return {};
}

// Only the front part: the hash has to follow it directly. The empty answer for dgstRMD160 is what
// leaves EscolherMecanismo without a choice for that digest.
QByteArray PrefixoDigestInfo(TSSLDgst digest)
{
    // AlgorithmIdentifier with NULL parameters, then the OCTET STRING header of the hash.
    switch (digest) {
    case dgstMD2: return QByteArray::fromHex("3020300c06082a864886f70d020205000410");
    case dgstMD4: return QByteArray::fromHex("3020300c06082a864886f70d020405000410");
    case dgstMD5: return QByteArray::fromHex("3020300c06082a864886f70d020505000410");
    case dgstSHA:
    case dgstSHA1: return QByteArray::fromHex("3021300906052b0e03021a05000414");
    case dgstSHA256: return QByteArray::fromHex("3031300d060960864801650304020105000420");
    case dgstSHA512: return QByteArray::fromHex("3051300d060960864801650304020305000440");
    case dgstRMD160: break;
    }
    return QByteArray();
}

} // namespace dfe
