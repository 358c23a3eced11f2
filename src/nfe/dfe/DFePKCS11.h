#pragma once
#include "nfe/dfe/DFeOpenSSL.h"
#include "nfe/dfe/ModuloPKCS11.h"
#include <memory>

// Certificate back-end of the PKCS#11 tokens (A3 cards and tokens) through the module named by the
// facade's ModuloPKCS11. A certificate is found by its serial number among the tokens present, or
// picked in a dialog; signatures are made on the token, digests here. A PIN in the facade's Senha
// is presented at each load and forgotten on unload; with Senha empty the PIN is asked once per
// token per run, at the key's first use, and the token stays logged in (the PIN itself is not kept).
// PKCS#12 bytes load as in the OpenSSL back-end.
class TDFePKCS11 : public TDFeOpenSSL {
public:
    explicit TDFePKCS11(TDFeSSL &ssl);
    ~TDFePKCS11() override;

    QString NomeClasse() const override { return QStringLiteral("TDFePKCS11"); }
    void CarregarCertificadoDeNumeroSerie() override;
    void PreencherDadosCertificado() override;
    void DescarregarCertificado() override;
    QByteArray CalcHash(QIODevice *stream, TSSLDgst digest, bool assina) override;
    QString SelecionarCertificado() override;
    TIdentidadeTLS IdentidadeTLS() override;

private:
    dfe::TModuloPKCS11 &modulo();
    void apresentarSenha();
    void garantirLogin();
    void entrar(CK_SLOT_ID slot, const QByteArray &pin, dfe::TLogin como);
    QByteArray assinarNoToken(QIODevice *stream, TSSLDgst digest);

    std::shared_ptr<dfe::TModuloPKCS11> m_modulo;
    bool m_doToken = false;   // the loaded certificate is a token's (else PKCS#12 bytes)
    CK_SLOT_ID m_slot = 0;
    QByteArray m_id;
    QByteArray m_der;
};
