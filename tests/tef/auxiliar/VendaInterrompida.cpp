// Makes one credit payment through the DPOS client with the data folder given, then is killed
// before the sale could confirm or undo it, as a crash would leave it; with a third argument "cnf"
// the confirmation reaches the library first, and the kill comes before the file could say so.
#include "tef/DPOS.h"
#include "core/AppPaths.h"

#include <QCoreApplication>
#include <csignal>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    AppPaths::setDataDir(QString::fromLocal8Bit(argv[1]));
    TDPOS tef;
    TTransacao t;
    t.NomeFormaPG = QStringLiteral("[3] CARTÃO DE CRÉDITO");
    t.Valor = Currency(50);
    if (!tef.EfetuaTransacao(t)) return 3;
    if (argc > 2 && QByteArray(argv[2]) == "cnf" && !tef.Confirmacao(t.Tipo, tef.NumControle())) return 5;
    std::raise(SIGKILL);
    return 4;
}
