#pragma once
// The device's own signing key: an RSA key and a self-signed certificate made in the state
// folder on first use (key.pem, cert.pem). Signs CF-e documents (enveloped XML-DSig of infCFe,
// Canonical XML 1.0, RSA-SHA256) and the QR-code text.
#include <string>

namespace satsim {

class TAssinador {
public:
    explicit TAssinador(std::string pasta) : m_pasta(std::move(pasta)) {}

    // Makes the key and certificate when missing; false (with erro) when that fails.
    bool garantirChaves(std::string &erro);
    // `xml` is a CFe or CFeCanc document without a signature; the result carries the Signature
    // element after infCFe, whose Id attribute is `id`. Empty with erro on failure.
    std::string assinarDocumento(const std::string &xml, const std::string &id, std::string &erro);
    // Base64 of the RSA-SHA256 signature of the bytes.
    std::string assinarTexto(const std::string &texto, std::string &erro);

private:
    std::string m_pasta;
};

} // namespace satsim
