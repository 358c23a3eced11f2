/*
 * Runs the SMTP server from the command line until the process is ended, with exit code 2 for
 * wrong usage and 1 for a failed start.
 */
#include "SmtpStandin.h"

#include <QCoreApplication>
#include <QTextStream>

// smtp_standin_server <folder> <port> [user password] [cert.pem key.pem]
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() < 3) {
        QTextStream(stderr) << "uso: smtp_standin_server <pasta> <porta> [usuario senha] [cert.pem key.pem]\n";
        return 2;
    }
    TSmtpStandin server(a.at(1));
    // Arguments are positional, so a certificate can only follow a user and password.
    if (a.size() >= 5) server.setCredenciais(a.at(3), a.at(4));
    if (a.size() >= 7 && !server.setCertificado(a.at(5), a.at(6))) {
        QTextStream(stderr) << "certificado inválido\n";
        return 1;
    }
    if (!server.iniciar(quint16(a.at(2).toUInt()))) {
        QTextStream(stderr) << server.errorString() << "\n";
        return 1;
    }
    // Shows the real port, which matters when 0 was asked for.
    QTextStream(stdout) << "porta " << server.serverPort() << "\n";
    return app.exec();
}
