// scale_probe PORT [--baud N] [--data N] [--parity N] [--stop N] [--handshake N]
// Reads one weight through TBalancaFx (model 1) and prints the status, its message and the weight.
// The settings go to a throw-away configuration file, so the station's own file is never touched.
#include "core/BaseConfig.h"
#include "core/ClassErrors.h"
#include "core/ConfigIni.h"
#include "counter/Balanca.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>

namespace {
const char *nome(TTipoSituacao s)
{
    static const char *nomes[] = {"tsNaoConfigurado", "tsOk", "tsSemProduto", "tsPesoInstavel",
                                  "tsPesoNegativo", "tsSobrePeso", "tsSemComunicacao"};
    return nomes[int(s)];
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2 || args.at(1).startsWith(QLatin1Char('-'))) {
        std::fprintf(stderr, "uso: scale_probe PORTA [--baud N] [--data N] [--parity N] [--stop N] [--handshake N]\n");
        return 2;
    }
    QTemporaryDir dir;
    ArquivoConfig = dir.path() + QStringLiteral("/probe.cfg");
    try {
        TBalanca &b = TConfigIni::GetInstance().Balanca();
        b.SetModelo(TFxBALModelo::balENQ);
        b.SetPorta(args.at(1));
        for (int i = 2; i + 1 < args.size(); i += 2) {
            const QString k = args.at(i);
            const int v = args.at(i + 1).toInt();
            if (k == QLatin1String("--baud")) b.SetBaud(v);
            else if (k == QLatin1String("--data")) b.SetData(v);
            else if (k == QLatin1String("--parity")) b.SetParity(TFxSerialParity(v));
            else if (k == QLatin1String("--stop")) b.SetStop(TFxSerialStop(v));
            else if (k == QLatin1String("--handshake")) b.SetHandShake(TFxHandShake(v));
        }
        TBalancaFx &balanca = TBalancaFx::GetInstance(true);
        balanca.Conectar();
        balanca.LerPeso();
        std::printf("%s %s %s\n", nome(balanca.GetSituacao()), balanca.GetMensagem().toUtf8().constData(),
                    balanca.GetPeso().toString(4).toUtf8().constData());
        const bool ok = balanca.GetSituacao() == TTipoSituacao::tsOk;
        TBalancaFx::DeleteInstance();
        return ok ? 0 : 1;
    } catch (const EMavoError &e) {
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        TBalancaFx::DeleteInstance();
        return 3;
    }
}
