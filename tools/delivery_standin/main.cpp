// delivery_standin: see README.md.
#include "DeliveryStandIn.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QSslKey>
#include <cstdio>
#include <unistd.h>

// Returns 2 when the certificate or key file cannot be opened and 3 when listening fails. The
// parent process learns the port from the "pronto" line.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    const QCommandLineOption porta("porta", "porta em 127.0.0.1 (0: uma livre)", "n", "0"), cert("cert", "certificado PEM", "arquivo"),
        chave("chave", "chave PEM", "arquivo"), diario("diario", "pasta do diário", "pasta");
    p.addOptions({porta, cert, chave, diario});
    // Ends the program by itself on the help option or an unknown one.
    p.process(app);

    TDeliveryStandIn s(p.value(diario));
    QFile c(p.value(cert)), k(p.value(chave));
    if (!c.open(QIODevice::ReadOnly) || !k.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "certificado ou chave ilegível\n");
        return 2;
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(c.readAll(), QSsl::Pem));
    tls.setPrivateKey(QSslKey(k.readAll(), QSsl::Rsa, QSsl::Pem));
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);   // the platforms ask no client certificate
    if (!s.http().listenTls(tls, quint16(p.value(porta).toUInt()))) {
        std::fprintf(stderr, "não foi possível escutar: %s\n", qPrintable(s.http().errorString()));
        return 3;
    }
    // With port 0 the system picks one, so the real number is read back from the server rather
    // than from the option.
    std::printf("pronto %u\n", unsigned(s.http().port()));
    // Standard output into a pipe is block-buffered; without the flush a waiting parent would not
    // see the line.
    std::fflush(stdout);

    // Control lines on standard input, one answer line each; end of input ends the stand-in.
    QByteArray entrada;
    QSocketNotifier leitor(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&leitor, &QSocketNotifier::activated, &app, [&] {
        char buf[4096];
        // A read may bring part of a line or several lines. `entrada` keeps the unfinished tail
        // between calls: "status ifood 7\npend" runs the first command and holds "pend".
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            app.quit();
            return;
        }
        entrada.append(buf, int(n));
        int fim;
        while ((fim = entrada.indexOf('\n')) >= 0) {
            const QByteArray linha = entrada.left(fim);
            entrada.remove(0, fim + 1);
            // A blank line gets no answer line, which matters to a caller that counts answers.
            if (linha.trimmed().isEmpty()) continue;
            const QByteArray r = s.controlar(linha);
            std::printf("%s\n", r.constData());
            std::fflush(stdout);
        }
    });
    return app.exec();
}
