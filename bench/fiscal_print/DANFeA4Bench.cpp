// The A4 DANFE of a 150-item NF-e saved as PDF (preparation, layout of its pages and the PDF),
// beside QPdfWriter drawing the same texts and frames straight at the places the layout gave
// them; then 300 items beside 150. Medians of the ratios of rounds measured one after the other.
#include "Plano.h"
#include "Tempo.h"
#include "fiscal_print/FxNFeDANFeRLClass.h"
#include "fiscal_print/FxNFeDANFeRLRetrato.h"
#include "fiscal_xml/ChaveAcesso.h"
#include "fiscal_xml/NFe.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

using namespace fimp;
using benchfp::direto;
using benchfp::mediana;
using benchfp::ms;

namespace {

Currency C(const char *t) { return Currency::parse(QString::fromLatin1(t)); }

void nota(fis::TNFe &n, int itens)
{
    n.infNFe.SetVersao(4.0);
    const QDateTime emissao(QDate(2024, 5, 20), QTime(9, 15), Qt::OffsetFromUTC, -3 * 3600);
    n.Ide.modelo = 55;
    n.Ide.serie = 1;
    n.Ide.nNF = 1234;
    n.Ide.dEmi = emissao;
    n.Ide.natOp = QStringLiteral("VENDA DE MERCADORIA");
    n.infNFe.ID = QStringLiteral("NFe") + MontarChaveAcesso(35, QStringLiteral("11222333000181"), 1, 55, 10203040, 1, 1234, emissao);
    n.Emit.xNome = QStringLiteral("DISTRIBUIDORA EXEMPLO LTDA");
    n.Emit.CNPJCPF = QStringLiteral("11222333000181");
    n.Dest.xNome = QStringLiteral("COMPRADORA MODELO S.A.");
    n.Dest.CNPJCPF = QStringLiteral("44555666000199");
    for (int k = 1; k <= itens; ++k) {
        fis::TDetCollectionItem *d = n.Det.New();
        d->Prod.cProd = QStringLiteral("P%1").arg(k, 4, 10, QLatin1Char('0'));
        d->Prod.xProd = QStringLiteral("PRODUTO DE TESTE NUMERO %1").arg(k);
        d->Prod.NCM = QStringLiteral("84713012");
        d->Prod.CFOP = QStringLiteral("5102");
        d->Prod.uCom = QStringLiteral("UN");
        d->Prod.qCom = C("2");
        d->Prod.vUnCom = 50;
        d->Prod.vProd = C("100");
        d->Imposto.ICMS.vBC = C("100");
        d->Imposto.ICMS.pICMS = C("18");
        d->Imposto.ICMS.vICMS = C("18");
    }
    n.procNFe.cStat = 100;
}

// The layout of a form built the way the component builds it, for the plan of the reference.
class TFormulario : public TfrlDANFeRLRetrato {
public:
    void preparar() { Preparar(); }
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    fis::TNFe n150, n300;
    nota(n150, 150);
    nota(n300, 300);
    fimp::TFxNFeDANFeRL danfe;
    danfe.MostraStatus = false;
    const QString arquivo = dir.filePath(QStringLiteral("danfe.pdf"));
    auto salvar = [&](fis::TNFe &n) { TfrlDANFeRL::SalvarPDF(danfe, n, arquivo); };
    TFormulario f;
    f.fpNFe = &n150;
    f.fpDANFe = &danfe;
    f.preparar();
    const benchfp::TPlano pl = benchfp::plano(f.RLNFe.paginar());
    salvar(n150);   // fonts and caches warmed before the first round
    direto(arquivo, pl);
    std::vector<double> d, a, b, sobreDireto, dobro;
    for (int i = 0; i < 11; ++i) {
        const double td = ms([&] { direto(arquivo, pl); });
        const double ta = ms([&] { salvar(n150); });
        const double tb = ms([&] { salvar(n300); });
        d.push_back(td);
        a.push_back(ta);
        b.push_back(tb);
        sobreDireto.push_back(ta / td);
        dobro.push_back(tb / ta);
    }
    std::printf("QPdfWriter direct, 150-item DANFE (%d pages): %.2f ms\n", int(pl.paginas.size()), mediana(d));
    std::printf("DANFE to PDF, 150 items: %.2f ms\nDANFE to PDF, 300 items: %.2f ms\n", mediana(a), mediana(b));
    std::printf("ratio DANFE / direct, 150 items: %.2f (goal <= 3.00)\n", mediana(sobreDireto));
    std::printf("ratio 300 / 150 items: %.2f (goal <= 2.20)\n", mediana(dobro));
    return 0;
}
