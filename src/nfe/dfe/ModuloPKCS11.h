#pragma once
#include "nfe/dfe/DFeSSLTipos.h"
#include <QByteArray>
#include <QList>
#include <QString>
#include <map>
#include <memory>
#include <p11-kit/pkcs11.h>

// A PKCS#11 module loaded once per process and never finalised, with one session per token kept
// for the whole run: a token stays logged in across certificate unloads, as a platform's PIN cache
// would. Errors are EFxDFeException with the texts the operator knows from the certificate stores.
namespace dfe {

// How the token's session was logged in.
enum class TLogin { Nenhum, Senha, Digitado };

struct TSessaoToken {
    CK_SESSION_HANDLE Handle = CK_INVALID_HANDLE;
    TLogin Login = TLogin::Nenhum;
    QString Rotulo;
    bool CaminhoProtegido = false;   // a PIN pad: login without a PIN
};

struct TObjetoCertificado {
    CK_SLOT_ID Slot = 0;
    QByteArray Id;    // CKA_ID, shared with the private key
    QByteArray DER;
    QString RotuloToken;
};

class TModuloPKCS11 {
public:
    // The module of that path (shared by every back-end of the process).
    static std::shared_ptr<TModuloPKCS11> Carregar(const QString &caminho);
    ~TModuloPKCS11();

    CK_FUNCTION_LIST &F() const { return *m_f; }
    const QString &Caminho() const { return m_caminho; }
    // The certificates of every token present, token by token.
    QList<TObjetoCertificado> Certificados();
    // The token's session, opened on first use; a removed token fails.
    TSessaoToken &Sessao(CK_SLOT_ID slot);
    // Forgets a session the token no longer has (removed or closed).
    void Esquecer(CK_SLOT_ID slot);
    // Checks a return code: a removed token forgets its session; any failure raises `texto` + code.
    void Conferir(CK_RV rv, CK_SLOT_ID slot, const QString &texto);
    CK_OBJECT_HANDLE ChavePrivada(CK_SLOT_ID slot, const QByteArray &id);
    QList<CK_MECHANISM_TYPE> Mecanismos(CK_SLOT_ID slot);

private:
    TModuloPKCS11() = default;
    QString m_caminho;
    void *m_lib = nullptr;
    CK_FUNCTION_LIST *m_f = nullptr;
    std::map<CK_SLOT_ID, TSessaoToken> m_sessoes;
};

// "" when the login passed; otherwise the operator's text for that PKCS#11 return code.
QString TextoErroPIN(CK_RV rv);
QString Hexa8(unsigned long codigo);

// How a digest is signed on a token with those mechanisms: the combined mechanism, else the
// DigestInfo of a software digest through raw PKCS#1 (CKM_RSA_PKCS); Mecanismo 0 when neither.
struct TEscolhaAssinatura {
    CK_MECHANISM_TYPE Mecanismo = 0;
    bool DigestInfo = false;   // the digest is computed here and wrapped in its DigestInfo
    bool valida() const { return Mecanismo != 0; }
};
TEscolhaAssinatura EscolherMecanismo(TSSLDgst digest, const QList<CK_MECHANISM_TYPE> &oferecidos);
// The DER DigestInfo prefix of a digest, "" for one without.
QByteArray PrefixoDigestInfo(TSSLDgst digest);

} // namespace dfe
