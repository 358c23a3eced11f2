// Approves one credit payment through the SiTef manager with the backup folder and library folder
// given, then is killed before the sale could confirm or undo it, as a crash would leave it; with
// a fifth argument "cnf" the confirmation reaches the library first, and the kill comes before its
// backup file could say so.
#include "tef/CliSiTef.h"
#include "tef/TEFComponente.h"

#include <QCoreApplication>
#include <csignal>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4) return 2;
    TFxTEFD tef;
    tef.PathBackup = QString::fromLocal8Bit(argv[1]);
    auto &g = static_cast<TFxTEFDCliSiTef &>(
        tef.AdicionarGerenciador(std::make_unique<TFxTEFDCliSiTef>(&tef, QString::fromLocal8Bit(argv[3]))));
    g.SetPathDLL(QString::fromLocal8Bit(argv[2]));
    g.OnExibeMenu = [](const QString &, const QStringList &, int &item, bool &) { item = 0; };
    g.OnObtemCampo = [](const QString &, int, int, int, TFxTEFDCliSiTefOperacaoCampo, QString &, bool &, bool &) {};
    tef.OnExibeMsg = [](TFxTEFDOperacaoMensagem, const QString &, int &r) { r = 6; };
    tef.OnInfoECF = [](TFxTEFDInfoECF op, QString &r) {
        r = op == TFxTEFDInfoECF::ineEstadoECF ? QStringLiteral("N") : op == TFxTEFDInfoECF::ineSubTotal ? QStringLiteral("50") : QStringLiteral("0");
    };
    tef.OnComandaECF = [](TFxTEFDOperacaoECF, TFxTEFDResp &, int &r) { r = 1; };
    tef.OnComandaECFAbreVinculado = [](const QString &, const QString &, Currency, int &r) { r = 1; };
    tef.OnComandaECFImprimeVia = [](TFxTEFDTipoRelatorio, int, const QStringList &, int &r) { r = 1; };
    tef.OnAguardaResp = [](const QString &, int, bool &) {};
    tef.Inicializar(TFxTEFDTipo::gpCliSiTef);
    if (!tef.CRT(Currency(50), QStringLiteral("02"))) return 3;
    if (argc > 4 && QByteArray(argv[4]) == "cnf") {
        const TFxTEFResp *r = tef.RespostasPendentes().Objects(0);
        tef.CNF(r->Rede, r->NSU, r->Finalizacao, r->DocumentoVinculado);
    }
    std::raise(SIGKILL);
    return 4;
}
