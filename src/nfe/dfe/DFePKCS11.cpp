/*
 * Signs with RSA keys that stay inside a PKCS#11 token and builds the TLS identity that goes with
 * them. Loading by serial number keeps the certificate's slot, id and DER, and sets m_doToken;
 * from then on that flag separates the token's path from the PKCS#12 path of the base class.
 * Signing and TLS follow the same order: log in, then look up the private key by slot and id. For
 * TLS the key is wrapped in an OpenSSL RSA object whose private operation calls back into the
 * token.
 */
#define OPENSSL_SUPPRESS_DEPRECATED   // RSA_METHOD: the token's key behind an OpenSSL key for TLS
#include "nfe/dfe/DFePKCS11.h"
#include "fiscal_xml/FxDFeException.h"
#include "nfe/dfe/DFeSSL.h"
#include "nfe/dfe/InteracaoToken.h"
#include <QIODevice>
#include <QSslCertificate>
#include <QSslKey>
#include <mutex>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

using namespace dfe;

namespace {

const QString kFalhaProvedor = QStringLiteral("Falha em obter Provedor de Criptografia do Certificado. Erro: ");

// Works on the serial's magnitude bytes, two hex digits each, so bytes 0A 3F give "0A3F". The
// facade stores NumeroSerie in upper case without blanks, which is what lets the two be compared
// as plain text.
QString serieDe(X509 *cert)
{
    const ASN1_INTEGER *s = X509_get_serialNumber(cert);
    return QByteArray(reinterpret_cast<const char *>(ASN1_STRING_get0_data(s)), ASN1_STRING_length(s)).toHex().toUpper();
}

struct X509Free { void operator()(X509 *x) const { X509_free(x); } };

// d2i_X509 advances the pointer it is given, hence the local p. Bytes that do not parse give null
// and leave entries in OpenSSL's error queue, which the callers clear after their loops.
std::unique_ptr<X509, X509Free> lerDER(const QByteArray &der)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(der.constData());
    return std::unique_ptr<X509, X509Free>(d2i_X509(nullptr, &p, long(der.size())));
}

// The bytes of a signature as long as the modulus, most significant first.
QByteArray noTamanho(QByteArray assinatura, int tamanho)
{
    // RSA results have a fixed length: 254 bytes for a 256-byte modulus get two zero bytes in
    // front. A result already long enough passes unchanged.
    if (assinatura.size() < tamanho)
        assinatura.prepend(QByteArray(tamanho - assinatura.size(), '\0'));
    return assinatura;
}

// ---- The token's key as an OpenSSL key for the TLS handshake: every private operation is a
// C_Sign on the token (PKCS#1 v1.5 of the DigestInfo, or raw RSA of a PSS block).

struct TChaveNoToken {
    // Shared ownership keeps the module loaded while a TLS key still refers to it, even if the
    // back-end has moved to another module.
    std::shared_ptr<TModuloPKCS11> Modulo;
    CK_SLOT_ID Slot;
    QByteArray Id;
};

// Process-wide, set once by chaveTLS and shared by every token key: the slot where an RSA object
// carries its TChaveNoToken, and the method table that redirects its private operation.
int g_indice = -1;
RSA_METHOD *g_metodo = nullptr;

// OpenSSL calls this when the RSA object is freed, which also drops that key's hold on the module.
void liberarChaveNoToken(void *, void *ptr, CRYPTO_EX_DATA *, int, long, void *)
{
    delete static_cast<TChaveNoToken *>(ptr);
}

// Follows OpenSSL's convention for this callback: the number of bytes written to para, or -1. It
// does not log in; IdentidadeTLS has done so before the key is built.
int cifrarComChavePrivada(int tam, const unsigned char *de, unsigned char *para, RSA *rsa, int preenchimento)
{
    auto *c = static_cast<TChaveNoToken *>(RSA_get_ex_data(rsa, g_indice));
    // With PKCS#1 padding the token pads the input itself; without padding it gets a complete
    // block. Any other padding gives 0 and is refused below.
    const CK_MECHANISM_TYPE mec = preenchimento == RSA_PKCS1_PADDING ? CKM_RSA_PKCS
                                  : preenchimento == RSA_NO_PADDING  ? CKM_RSA_X_509
                                                                     : 0;
    if (!c || !mec)
        return -1;
    try {
        CK_FUNCTION_LIST &f = c->Modulo->F();
        const CK_SESSION_HANDLE s = c->Modulo->Sessao(c->Slot).Handle;
        const CK_OBJECT_HANDLE chave = c->Modulo->ChavePrivada(c->Slot, c->Id);
        CK_MECHANISM m{mec, nullptr, 0};
        if (f.C_SignInit(s, &m, chave) != CKR_OK)
            return -1;
        const int tamanho = RSA_size(rsa);
        QByteArray saida(tamanho, '\0');
        CK_ULONG n = CK_ULONG(tamanho);
        if (f.C_Sign(s, const_cast<unsigned char *>(de), CK_ULONG(tam), reinterpret_cast<CK_BYTE_PTR>(saida.data()), &n) !=
            CKR_OK)
            return -1;
        // OpenSSL expects exactly RSA_size bytes in para, so the token's output is cut to its
        // reported length and then padded.
        saida = noTamanho(saida.left(int(n)), tamanho);
        memcpy(para, saida.constData(), size_t(tamanho));
        return tamanho;
    } catch (...) {
        // An exception must not unwind through OpenSSL's C code, so whatever the module throws
        // becomes a plain failure of the handshake.
        return -1;
    }
}

EVP_PKEY *chaveTLS(X509 *cert, std::shared_ptr<TModuloPKCS11> modulo, CK_SLOT_ID slot, const QByteArray &id)
{
    static std::once_flag uma;
    // The table starts as a copy of OpenSSL's software RSA, so public operations still run here
    // and only the private encryption goes to the token.
    std::call_once(uma, [] {
        g_indice = RSA_get_ex_new_index(0, nullptr, nullptr, nullptr, liberarChaveNoToken);
        g_metodo = RSA_meth_dup(RSA_PKCS1_OpenSSL());
        RSA_meth_set1_name(g_metodo, "token PKCS#11");
        RSA_meth_set_priv_enc(g_metodo, cifrarComChavePrivada);
    });
    BIGNUM *n = nullptr, *e = nullptr;
    const EVP_PKEY *pub = X509_get0_pubkey(cert);
    if (!pub || EVP_PKEY_get_bn_param(pub, OSSL_PKEY_PARAM_RSA_N, &n) != 1 ||
        EVP_PKEY_get_bn_param(pub, OSSL_PKEY_PARAM_RSA_E, &e) != 1) {
        // A key that is not RSA has no N or E and ends here. N may already be allocated when E
        // fails; BN_free accepts null for whichever is missing.
        BN_free(n);
        BN_free(e);
        ERR_clear_error();
        return nullptr;
    }
    RSA *rsa = RSA_new();
    // The RSA object takes ownership of n and e. The private exponent is null because it never
    // leaves the token.
    RSA_set0_key(rsa, n, e, nullptr);
    RSA_set_method(rsa, g_metodo);
    RSA_set_ex_data(rsa, g_indice, new TChaveNoToken{std::move(modulo), slot, id});
    EVP_PKEY *chave = EVP_PKEY_new();
    // The EVP_PKEY now owns the RSA object, so releasing the returned key releases the whole
    // chain, TChaveNoToken included.
    EVP_PKEY_assign_RSA(chave, rsa);
    return chave;
}

} // namespace

TDFePKCS11::TDFePKCS11(TDFeSSL &ssl) : TDFeOpenSSL(ssl) {}

// Called here because the base destructor can no longer reach this override, and the logout needs
// m_modulo alive.
TDFePKCS11::~TDFePKCS11() { DescarregarCertificado(); }

// Compares the path at each call, so a changed setting takes effect at the next use.
TModuloPKCS11 &TDFePKCS11::modulo()
{
    if (!m_modulo || m_modulo->Caminho() != m_ssl.ModuloPKCS11())
        m_modulo = TModuloPKCS11::Carregar(m_ssl.ModuloPKCS11());
    return *m_modulo;
}

void TDFePKCS11::CarregarCertificadoDeNumeroSerie()
{
    const QString serie = m_ssl.NumeroSerie();
    for (const TObjetoCertificado &c : modulo().Certificados()) {
        auto cert = lerDER(c.DER);
        if (!cert || serieDe(cert.get()) != serie)
            continue;
        // m_cert is an owned raw pointer: the previous certificate is freed before release() hands
        // over the new one. The first match in the module's list wins.
        X509_free(m_cert);
        m_cert = cert.release();
        m_doToken = true;
        m_slot = c.Slot;
        m_id = c.Id;
        m_der = c.DER;
        return;
    }
    ERR_clear_error();
    throw EFxDFeException(QStringLiteral("Certificado Série: \"") + serie + QStringLiteral("\", não encontrado!"));
}

void TDFePKCS11::PreencherDadosCertificado()
{
    if (!m_doToken)
        return;   // PKCS#12 bytes: filled while loading
    if (!m_cert)
        throw EFxDFeException(QStringLiteral("Certificado Digital não Carregado!"));
    dfe::LerDadosX509(m_cert, m_dados);
    if (!m_ssl.Senha().isEmpty())
        apresentarSenha();
    // A3 when the token holds the certificate's key; until the first login that cannot be seen
    // (private objects are hidden), and the certificate being on a token says as much.
    m_dados.Tipo = tpcA3;
    // A key lookup that fails only changes the type to tpcDesconhecido; the certificate stays
    // loaded.
    try {
        if (modulo().Sessao(m_slot).Login != TLogin::Nenhum)
            modulo().ChavePrivada(m_slot, m_id);
    } catch (const EFxDFeException &) {
        m_dados.Tipo = tpcDesconhecido;
    }
}

void TDFePKCS11::entrar(CK_SLOT_ID slot, const QByteArray &pin, TLogin como)
{
    TSessaoToken &s = modulo().Sessao(slot);
    // C_Login wants a writable buffer. data() detaches this copy from the caller's PIN, so the
    // wipe below leaves the original intact.
    QByteArray copia(pin);
    // A null PIN asks the token to collect it through its own protected path, such as a reader's
    // keypad.
    CK_RV rv = modulo().F().C_Login(s.Handle, CKU_USER,
                                    copia.isEmpty() ? nullptr : reinterpret_cast<CK_UTF8CHAR_PTR>(copia.data()),
                                    CK_ULONG(copia.size()));
    copia.fill('\0');
    // Login state belongs to the application's whole connection to the token, not to one session,
    // so being logged in already counts as success.
    if (rv == CKR_USER_ALREADY_LOGGED_IN)
        rv = CKR_OK;
    const QString erro = TextoErroPIN(rv);
    if (erro.isEmpty()) {
        s.Login = como;
        return;
    }
    // With the token or session gone, the slot's state is dropped instead of marked, and s is not
    // touched afterwards.
    if (rv == CKR_DEVICE_REMOVED || rv == CKR_TOKEN_NOT_PRESENT || rv == CKR_SESSION_HANDLE_INVALID)
        modulo().Esquecer(slot);
    else
        s.Login = TLogin::Nenhum;
    throw EFxDFeException(erro);
}

// The PIN of Senha, presented at each load: a login of another PIN gives way to it.
void TDFePKCS11::apresentarSenha()
{
    TSessaoToken &s = modulo().Sessao(m_slot);
    // Without this logout, C_Login would answer that the user is already logged in, which entrar
    // takes as success, and a wrong Senha would go unnoticed.
    if (s.Login != TLogin::Nenhum) {
        modulo().F().C_Logout(s.Handle);
        s.Login = TLogin::Nenhum;
    }
    try {
        entrar(m_slot, m_ssl.Senha(), TLogin::Senha);
    } catch (const EFxDFeException &) {
        // Never presented again; the certificate is not loaded yet, so this unloads nothing.
        m_ssl.setSenha(QByteArray());
        throw;
    }
}

// Tries the cheapest source first: an existing login, the token's own keypad, Senha, and last the
// dialog. The TLogin value recorded decides whether unloading logs out.
void TDFePKCS11::garantirLogin()
{
    TSessaoToken &s = modulo().Sessao(m_slot);
    if (s.Login != TLogin::Nenhum)
        return;
    if (s.CaminhoProtegido) {
        entrar(m_slot, QByteArray(), TLogin::Digitado);
        return;
    }
    if (!m_ssl.Senha().isEmpty()) {
        entrar(m_slot, m_ssl.Senha(), TLogin::Senha);
        return;
    }
    QByteArray pin;
    if (!dfe::InteracaoToken().PedirPIN(s.Rotulo, pin))
        throw EFxDFeException(QStringLiteral("PIN não informado."));
    try {
        entrar(m_slot, pin, TLogin::Digitado);
    } catch (...) {
        // The typed PIN is overwritten on both ways out, here on failure and below on success.
        pin.fill('\0');
        throw;
    }
    pin.fill('\0');
}

void TDFePKCS11::DescarregarCertificado()
{
    // Uses m_modulo and not modulo(): setModuloPKCS11 stores the new path before it unloads, so
    // modulo() would switch modules and miss the session to be closed.
    if (m_doToken && m_modulo) {
        try {
            TSessaoToken &s = m_modulo->Sessao(m_slot);
            // Only a login made with Senha is undone; a typed PIN keeps serving later loads.
            if (s.Login == TLogin::Senha) {
                s.Login = TLogin::Nenhum;
                m_modulo->F().C_Logout(s.Handle);
            }
        } catch (const EFxDFeException &) {
            // a token already gone has nothing left to forget
        }
    }
    m_doToken = false;
    m_id.clear();
    m_der.clear();
    TDFeOpenSSL::DescarregarCertificado();
}

QByteArray TDFePKCS11::CalcHash(QIODevice *stream, TSSLDgst digest, bool assina)
{
    if (digest == dgstRMD160)
        throw EFxDFeException(QStringLiteral("Digest ") + NomeDgst(digest) + QStringLiteral(" não suportado em ") +
                              NomeClasse());
    // A bare digest needs neither certificate nor login; the null key selects it.
    if (!assina)
        return dfe::DigestOuAssinatura(stream, digest, nullptr);
    // Loading settles m_doToken, so the choice between token and PKCS#12 must come after it.
    if (!m_doToken && !m_chave)
        CarregarCertificado();
    if (!m_doToken)
        return TDFeOpenSSL::CalcHash(stream, digest, true);
    return assinarNoToken(stream, digest);
}

QByteArray TDFePKCS11::assinarNoToken(QIODevice *stream, TSSLDgst digest)
{
    // Private objects are hidden until login, so this must precede ChavePrivada.
    garantirLogin();
    TModuloPKCS11 &m = modulo();
    const CK_OBJECT_HANDLE chave = m.ChavePrivada(m_slot, m_id);
    const TEscolhaAssinatura escolha = EscolherMecanismo(digest, m.Mecanismos(m_slot));
    if (!escolha.valida())
        throw EFxDFeException(QStringLiteral("O Provedor de Criptografia não suporta o algoritmo: ") + NomeDgst(digest));
    const int tamanho = EVP_PKEY_get_size(X509_get0_pubkey(m_cert));
    const CK_SESSION_HANDLE s = m.Sessao(m_slot).Handle;
    CK_FUNCTION_LIST &f = m.F();
    CK_MECHANISM mec{escolha.Mecanismo, nullptr, 0};
    m.Conferir(f.C_SignInit(s, &mec, chave), m_slot, kFalhaProvedor);
    QByteArray saida(qMax(tamanho, 1024), '\0');
    CK_ULONG n = CK_ULONG(saida.size());
    // Either the digest is computed here and the token signs prefix plus digest, or the token
    // hashes the stream itself in blocks: 70000 bytes go as 32768, 32768 and 4464.
    if (escolha.DigestInfo) {
        QByteArray dados = PrefixoDigestInfo(digest) + dfe::DigestOuAssinatura(stream, digest, nullptr);
        m.Conferir(f.C_Sign(s, reinterpret_cast<CK_BYTE_PTR>(dados.data()), CK_ULONG(dados.size()),
                            reinterpret_cast<CK_BYTE_PTR>(saida.data()), &n),
                   m_slot, kFalhaProvedor);
    } else {
        stream->seek(0);
        QByteArray bloco(32768, Qt::Uninitialized);
        qint64 lidos = 0;
        while (lidos < stream->size()) {
            const qint64 k = stream->read(bloco.data(), bloco.size());
            if (k <= 0)
                break;
            lidos += k;
            const CK_RV rv = f.C_SignUpdate(s, reinterpret_cast<CK_BYTE_PTR>(bloco.data()), CK_ULONG(k));
            if (rv != CKR_OK) {
                CK_ULONG zero = 0;
                f.C_SignFinal(s, nullptr, &zero);   // ends the operation
                m.Conferir(rv, m_slot, kFalhaProvedor);
            }
        }
        m.Conferir(f.C_SignFinal(s, reinterpret_cast<CK_BYTE_PTR>(saida.data()), &n), m_slot, kFalhaProvedor);
    }
    return noTamanho(saida.left(int(n)), tamanho);
}

// Returns only a serial number; the facade stores it and loads the certificate. Certificates that
// do not parse get no row, so the choice indexes linhas and not the module's list.
QString TDFePKCS11::SelecionarCertificado()
{
    DescarregarCertificado();
    QList<TLinhaCertificado> linhas;
    for (const TObjetoCertificado &c : modulo().Certificados()) {
        auto cert = lerDER(c.DER);
        if (!cert)
            continue;
        TDadosCertificado d;
        dfe::LerDadosX509(cert.get(), d);
        linhas << TLinhaCertificado{d.RazaoSocial.isEmpty() ? d.SubjectName() : d.RazaoSocial, d.DataVenc, d.NumeroSerie};
    }
    ERR_clear_error();
    const int escolhida = dfe::InteracaoToken().EscolherCertificado(linhas);
    // With three rows, anything outside 0 to 2 counts as cancelled and gives an empty string.
    return escolhida >= 0 && escolhida < linhas.size() ? linhas[escolhida].NumeroSerie : QString();
}

TIdentidadeTLS TDFePKCS11::IdentidadeTLS()
{
    if (!m_doToken)
        return TDFeOpenSSL::IdentidadeTLS();
    garantirLogin();
    modulo().ChavePrivada(m_slot, m_id);   // "O recipiente da chave..." before any handshake
    TIdentidadeTLS id;
    id.Certificado = QSslCertificate(m_der, QSsl::Der);
    // QSslKey takes ownership of the handle, so it is not freed here. When chaveTLS gives null,
    // the identity carries the certificate without a key.
    if (EVP_PKEY *chave = chaveTLS(m_cert, m_modulo, m_slot, m_id))
        id.Chave = QSslKey(Qt::HANDLE(chave), QSsl::PrivateKey);
    return id;
}
