#pragma once
// The stand-in mail server as the emitter's mail tests meet it: STARTTLS with a certificate of its
// own (the mail client trusts it through `cert`), the shop's login loja/s3nha; and the shop's mail
// settings pointing at it.
#include "SmtpStandin.h"
#include "core/ConfigTable.h"
#include "core/SecretStore.h"
#include <QTemporaryDir>

class TCaixaDeEmail {
public:
    QTemporaryDir pasta;
    const QString cert = pasta.filePath("cert.pem");
    TSmtpStandin sink{pasta.filePath("caixa")};

    // Listening on 127.0.0.1; false when its certificate or its port failed.
    bool iniciar()
    {
        const QString chave = pasta.filePath("key.pem");
        if (!TSmtpStandin::gerarCertificado(cert, chave) || !sink.setCertificado(cert, chave)) return false;
        sink.setCredenciais("loja", "s3nha");
        return sink.iniciar();
    }
    // The shop's mail settings on `conexao`: this server, its login, the shop as sender.
    void configurarLoja(TConexao &conexao) const
    {
        const auto config = [&conexao](const char *chave, const QVariant &valor) {
            SetConfig(QStringLiteral("Email"), QLatin1String(chave), valor, conexao, true);
        };
        config("ServidorSMTP", "127.0.0.1");
        config("PortaEmail", QString::number(sink.serverPort()));
        config("UsuarioEmail", "loja");
        config("SenhaEmail", ProtegerSegredo("s3nha", TEscopoSegredo::Loja));
        config("EmailRemetente", "nfe@loja.test");
        config("NomeRemetente", "Loja Mavo");
    }
};
