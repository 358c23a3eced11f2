// topup_standin: see README.md.
#include "TopupStandIn.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <cstdio>

// Returns 2 when the certificate or key file cannot be opened, 3 when the port cannot be listened
// on, and otherwise the event loop's exit code.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    const QCommandLineOption porta("porta", "porta em 127.0.0.1", "n", "4443"), cert("cert", "certificado PEM", "arquivo"),
        chave("chave", "chave PEM", "arquivo"), modo("modo", "modo de falha", "modo", "normal"),
        codigo("codigo-falha", "o modo vale só para este código", "n", "-1"), pendente("pendente-apos", "consultas até pendente", "n", "1"),
        login("login", "loja_primaria esperada", "t"), nome("nome", "nome_primario esperado", "t"), senha("senha", "senha_primaria esperada", "t"),
        diario("diario", "pasta do diário", "pasta");
    p.addOptions({porta, cert, chave, modo, codigo, pendente, login, nome, senha, diario});
    p.process(app);

    TTopupStandIn::Opcoes o;
    o.modo = p.value(modo);
    o.codigoFalha = p.value(codigo).toInt();
    o.pendenteApos = p.value(pendente).toInt();
    o.login = p.value(login);
    o.nome = p.value(nome);
    o.senha = p.value(senha);
    o.diario = p.value(diario);
    TTopupStandIn s(o);

    QFile c(p.value(cert)), k(p.value(chave));
    // Neither option has a default, so leaving one out gives an empty file name, which fails to
    // open and ends the program here.
    if (!c.open(QIODevice::ReadOnly) || !k.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "certificado ou chave ilegível\n");
        return 2;
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(c.readAll(), QSsl::Pem));
    // The key is read as RSA in PEM form; a key of another algorithm does not load through this
    // constructor.
    tls.setPrivateKey(QSslKey(k.readAll(), QSsl::Rsa, QSsl::Pem));
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);   // the provider asks no client certificate
    if (!s.http().listenTls(tls, quint16(p.value(porta).toUInt()))) {
        std::fprintf(stderr, "não foi possível escutar: %s\n", qPrintable(s.http().errorString()));
        return 3;
    }
    std::printf("pronto %u\n", unsigned(s.http().port()));
    // Output to a pipe is block-buffered, so without the flush a process waiting for the "pronto"
    // line would not see it while the event loop runs.
    std::fflush(stdout);
    return app.exec();
}
