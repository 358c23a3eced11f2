#include "UpdateServiceStandIn.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <QTextStream>

// updateservice_standin_server <address-file>
// Answers "no update" on a free 127.0.0.1 port until stopped; the service address the program
// posts to goes to <address-file>, written whole once the port listens.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() != 2) {
        QTextStream(stderr) << "uso: updateservice_standin_server <arquivo-do-endereco>\n";
        return 2;
    }
    TUpdateServiceStandIn servico;
    servico.modo = TUpdateServiceStandIn::Modo::SemAtualizacao;
    if (!servico.listen()) {
        QTextStream(stderr) << "não foi possível escutar em 127.0.0.1\n";
        return 1;
    }
    QSaveFile f(a.at(1));
    if (!f.open(QIODevice::WriteOnly) || f.write(servico.urlServico().toUtf8() + '\n') < 0 || !f.commit()) {
        QTextStream(stderr) << "não foi possível gravar " << a.at(1) << "\n";
        return 1;
    }
    return app.exec();
}
