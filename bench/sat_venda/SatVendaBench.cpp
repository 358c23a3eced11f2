// Seconds for a 100-item sale through the SAT device back-end (checks, CF-e, filing, the library
// call, decoding and filing the authorised CF-e), beside the stand-in library's EnviarDadosVenda
// called directly with the same sale data, in the same run, on a fresh device each.
#include "core/AppPaths.h"
#include "core/ConfigIni.h"
#include "sat/FxSAT.h"
#include "sat/SatDto.h"
#include "sat/SatFx.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <dlfcn.h>

namespace {

const char *kCodigo = "cod-ativ-1";
const QString kEmitente = QStringLiteral("11222333000181");
const QString kSoftwareHouse = QStringLiteral("16716114000172");
const QString kSignAC = QStringLiteral("c2lnbkFDIGRvIHRlc3Rl");

// The clock's starting point is arbitrary, so only the difference between two readings means
// anything.
double agora()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Adds the 100 items first and the payment last, since the payment takes its value from the total
// of the items.
void preencher(TSATDto &v)
{
    for (int i = 1; i <= 100; ++i) {
        TItemSATDto &it = *v.Itens.Add();
        it.Produto.Codigo = QString::number(i);
        it.Produto.Nome = QStringLiteral("Produto %1").arg(i);
        it.Produto.NCM = QStringLiteral("19059090");
        it.Produto.CFOP = QStringLiteral("5102");
        it.Produto.Unidade = QStringLiteral("UN");
        it.Produto.SetQuantidade(Currency(1 + i % 3));
        // The cents are padded to two digits, so item 7 costs 3.07 and not 3.7; item 100 wraps
        // round to 3.00.
        it.Produto.SetValUnitario(Currency::parse(QStringLiteral("3.%1").arg(i % 100, 2, 10, QLatin1Char('0'))));
        it.Impostos.ICMS.CST = TCstCsosn::csosn102;
        it.Impostos.Lei12741.Nacional = Currency(10);
    }
    TFormaPgtoSATDto &pg = *v.Pagamento.Add();
    pg.Codigo = 1;
    pg.SetValor(v.GetTotal());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home, estado;
    // Data, device state and filed documents all go to temporary directories, which are removed
    // when main returns.
    AppPaths::setDataDir(home.path());
    qputenv("MAVO_SATSIM_DIR", estado.path().toLocal8Bit());

    std::shared_ptr<ISat> sat = TSatFx::GetInstance();
    TConfigSat c;
    c.Modelo = TSatModelo::smDinamico_cdecl;
    c.NomeDLL = QStringLiteral(SATSIM_LIB);
    c.CodigoAtivacao = QString::fromLatin1(kCodigo);
    c.NumeroCaixa = 1;
    c.CnpjSH = kSoftwareHouse;
    c.Emitente.CNPJ = kEmitente;
    c.Emitente.IE = QStringLiteral("111111111111");
    c.EhUTF8 = true;
    c.versaoDadosEnt = QStringLiteral("0.07");
    c.Assinatura = kSignAC;
    c.DirArquivoEnvio = home.filePath(QStringLiteral("CF-e/Env/"));
    c.DirArquivoAut = home.filePath(QStringLiteral("CF-e/Aut/"));
    c.DirArquivoCanc = home.filePath(QStringLiteral("CF-e/Canc/"));
    // Passed by address: c lives until main returns, so it outlasts the use of sat below.
    sat->SetConfigSat(&c);
    sat->Iniciar();
    // Activation and signature are done before the clock starts, so the measured time covers the
    // sale alone.
    sat->Ativar(kEmitente, 35);
    sat->AssociarAssinatura(kEmitente, kSoftwareHouse, kSignAC);

    TSATDto venda;
    preencher(venda);
    const double t0 = agora();
    const bool autorizado = sat->EnviarVenda(&venda);
    const double tVenda = agora() - t0;
    if (!autorizado) {
        std::printf("sale not authorised: %s\n", qPrintable(sat->GetResposta().RetornoStr));
        return 1;
    }
    // the same sale data, as filed, straight into the library
    QDir env(c.DirArquivoEnvio + QDate::currentDate().toString(QStringLiteral("yyyyMM")));
    // The folder is new and has received one sale, so the first entry is the document EnviarVenda
    // has just filed.
    QFile f(env.filePath(env.entryList(QDir::Files).value(0)));
    f.open(QIODevice::ReadOnly);
    const QByteArray dados = f.readAll();
    // RTLD_NOW resolves the symbols here, before the clock starts, so lazy binding does not add to
    // the direct call.
    void *lib = dlopen(SATSIM_LIB, RTLD_NOW | RTLD_LOCAL);
    using Fn = const char *(*)(int, const char *, const char *);
    // dlsym returns an untyped pointer, so Fn must match the exported function's signature
    // exactly; the compiler cannot check it.
    auto enviar = reinterpret_cast<Fn>(dlsym(lib, "EnviarDadosVenda"));
    const double t1 = agora();
    // Uses the same activation code as the configuration above. dados owns the text and stays
    // alive throughout the call.
    const char *r = enviar(900001, kCodigo, dados.constData());
    const double tDireto = agora() - t1;
    std::printf("100-item sale through the back-end: %.3f s\n", tVenda);
    // Prints at most the first 12 characters of the reply. The pointer comes from the library, so
    // it is read before dlclose.
    std::printf("stand-in EnviarDadosVenda directly: %.3f s (%.12s...)\n", tDireto, r ? r : "");
    std::printf("ratio (back-end / direct): %.2f; goal: sale under 0.500 s\n", tVenda / tDireto);
    // Gives up this shared reference first, so it does not keep the object alive past
    // DeleteInstance.
    sat.reset();
    TSat::DeleteInstance();
    TConfigIni::DeleteInstance();
    dlclose(lib);
    return 0;
}
