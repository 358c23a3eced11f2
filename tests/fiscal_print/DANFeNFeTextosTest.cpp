// The A4 DANFE's texts of an item's specific details, its approximate taxes and the box of
// complementary information, and the settings that shape them.
#include "fiscal_print/FxNFeDANFEDetalhes.h"
#include "NFeDeTeste.h"

#include <functional>
#include <gtest/gtest.h>

using namespace fimp;
using namespace nfeteste;

namespace {

// The line break the texts use. Most detail blocks both begin and end with one, so two blocks in a
// row show a doubled S in the expected values.
const QString S = QStringLiteral("\r\n");

// Builds a key in which the model and the number vary and the rest is fixed. The model inside the
// key is what tells a referenced NF-e (55) from an NFC-e (65).
QString chaveDeModelo(int modelo, int nNF)
{
    return MontarChaveAcesso(35, QStringLiteral("11222333000181"), 1, modelo, 10203040, 1, nNF, kEmissao);
}

} // namespace

// The cases share one note and one layout and run in order, each changing what the previous one
// left. Moving or removing a case therefore changes the results of those after it.
TEST(DANFeNFeTextos, DetalhesDoItem)
{
    fis::TNFe n;
    preencher(n, 1);
    fis::TProd &p = n.Det.Items(0).Prod;
    TFxNFeDANFEClass d;
    // The text is a function, not a value, so that it is produced after the case's adjustment. The
    // expected string, in contrast, is fixed when the table is built.
    struct Caso {
        const char *nome;
        std::function<void()> ajuste;
        std::function<QString()> texto;
        QString esperado;
    };
    const std::vector<Caso> casos = {
        {"vehicle without chassis: nothing, whatever the set", [&] { p.veicProd.xCor = QStringLiteral("AZUL"); d.DetVeiculos = TDetVeiculos::todos(dv_tpRest); },
         [&] { return d.ManterVeiculos(n, 0); }, QString()},
        {"vehicle with the default set",
         [&] {
             // Undoes the full set of the previous case by copying the set of a new object. The
             // colour name AZUL is also left over from that case, and it is printed now that there
             // is a chassis.
             d.DetVeiculos = TFxNFeDANFEClass().DetVeiculos;
             p.veicProd.chassi = QStringLiteral("9BWZZZ377VT004251");
             p.veicProd.nSerie = QStringLiteral("S123");
             p.veicProd.tpComb = QStringLiteral("02");
             p.veicProd.nMotor = QStringLiteral("M77");
             p.veicProd.anoMod = 2024;
             p.veicProd.anoFab = 2023;
             // The colour code is filled in but is not in the default set, so the expected text
             // has no line for it.
             p.veicProd.cCor = QStringLiteral("01");
         },
         [&] { return d.ManterVeiculos(n, 0); },
         S + QStringLiteral("CHASSI: 9BWZZZ377VT004251") + S + QStringLiteral("NOME DA COR: AZUL") + S + QStringLiteral("NÚMERO DE SÉRIE: S123") + S
             + QStringLiteral("COMBUSTÍVEL: ") + TipoCombustivelToDescricao(QStringLiteral("02")) + S + QStringLiteral("NÚMERO DO MOTOR: M77") + S
             + QStringLiteral("ANO DO MODELO: 2024") + S + QStringLiteral("ANO DE FABRICAÇÃO: 2023") + S},
        {"medicine from layout 4.00: the ANVISA code even with an empty set, no lot",
         [&] {
             // Lot and price are filled in too, yet neither appears. From layout 4.00 the ANVISA
             // code is printed without consulting the set.
             fis::TmedCollectionItem *m = p.med.New();
             m->cProdANVISA = QStringLiteral("1234567890123");
             m->nLote = QStringLiteral("L1");
             m->vPMC = C("35.9");
             d.DetMedicamentos = TDetMedicamentos();
         },
         [&] { return d.ManterMedicamentos(n, 0); }, S + QStringLiteral("C.P. ANVISA 1234567890123") + S},
        {"medicine below 4.00: lot, quantity, dates and price by the set",
         [&] {
             // Lowering the version switches the same medicine to the older form. The next case
             // puts 4.0 back, and the later test of the whole item text depends on that.
             n.infNFe.SetVersao(3.1);
             fis::TmedCollectionItem &m = p.med.Items(0);
             m.qLote = C("10");
             // With the emission on 20/05/2024, 30 days before is 20/04/2024 and 365 days after is
             // 20/05/2025, the dates expected below.
             m.dFab = kEmissao.addDays(-30);
             m.dVal = kEmissao.addDays(365);
             d.DetMedicamentos = TDetMedicamentos::todos(dm_vPMC);
         },
         [&] { return d.ManterMedicamentos(n, 0); },
         S + QStringLiteral("LOTE: L1") + S + QStringLiteral("QTD: 10,000") + S + QStringLiteral("FAB: 20/04/2024") + S + QStringLiteral("VAL: 20/05/2025") + S
             + QStringLiteral("PMC: R$35,90") + S},
        {"arm with its four details",
         [&] {
             n.infNFe.SetVersao(4.0);
             fis::TarmaCollectionItem *a = p.arma.New();
             a->tpArma = taUsoRestrito;
             a->nSerie = QStringLiteral("A1");
             a->nCano = QStringLiteral("C1");
             a->descr = QStringLiteral("PISTOLA");
         },
         [&] { return d.ManterArma(n, 0); },
         S + QStringLiteral("TIPO DE ARMA: 1-USO RESTRITO") + S + QStringLiteral("No. SÉRIE ARMA: A1") + S + QStringLiteral("No. SÉRIE CANO: C1") + S
             + QStringLiteral("DESCRIÇÃO ARMA: PISTOLA") + S},
        {"fuel without a pump nozzle: no meter lines",
         [&] {
             p.comb.cProdANP = 320102001;
             p.comb.UFcons = QStringLiteral("SP");
             // A pump number alone does not bring out the meter. The nozzle decides, and it is
             // still zero here.
             p.comb.encerrante.nBomba = 3;
         },
         [&] { return d.ManterCombustivel(n, 0); }, S + QStringLiteral("CÓD. PRODUTO ANP: 320102001") + S + QStringLiteral("UF DE CONSUMO: SP") + S},
        {"fuel with CIDE and a meter without pump: the pump line alone is left out",
         [&] {
             p.comb.CODIF = QStringLiteral("CF9");
             p.comb.qTemp = C("40.5");
             p.comb.CIDE.qBCProd = C("40.5");
             p.comb.CIDE.vAliqProd = C("0.1");
             p.comb.CIDE.vCIDE = C("4.05");
             // Clears pump 3 from the previous case. The nozzle now brings out the meter block,
             // and a pump of zero drops its own line and no other.
             p.comb.encerrante = {};
             p.comb.encerrante.nBico = 2;
             p.comb.encerrante.nTanque = 1;
             // Meter readings print with three decimals (1.000,500), while fuel quantities and the
             // CIDE rate print with four (40,5000 and 0,1000).
             p.comb.encerrante.vEncIni = C("1000.5");
             p.comb.encerrante.vEncFin = C("1041");
         },
         [&] { return d.ManterCombustivel(n, 0); },
         S + QStringLiteral("CÓD. PRODUTO ANP: 320102001") + S + QStringLiteral("AUTORIZAÇÃO/CODIF: CF9") + S
             + QStringLiteral("QTD. FATURADA TEMP. AMBIENTE: 40,5000") + S + QStringLiteral("UF DE CONSUMO: SP") + S
             + QStringLiteral("BASE DE CÁLCULO CIDE: 40,5000") + S + QStringLiteral("ALÍQUOTA CIDE: 0,1000") + S + QStringLiteral("VALOR CIDE: 4,05") + S
             + QStringLiteral("ENCERRANTE") + S + QStringLiteral("BICO: 2") + S + QStringLiteral("TANQUE: 1") + S + QStringLiteral("NO INÍCIO: 1.000,500") + S
             + QStringLiteral("NO FINAL: 1.041,000") + S},
        {"lot tracking without aggregation code",
         [&] {
             // The aggregation code is left empty, so it gets no line. This lot quantity prints
             // with two decimals, unlike the three of the medicine's lot.
             fis::TRastroCollectionItem *r = p.rastro.New();
             r->nLote = QStringLiteral("R9");
             r->qLote = C("3");
             r->dFab = kEmissao;
             r->dVal = kEmissao.addYears(1);
         },
         [&] { return d.ManterRastro(n, 0); },
         S + QStringLiteral("LOTE: R9") + S + QStringLiteral("QTD: 3,00") + S + QStringLiteral("FAB: 20/05/2024") + S + QStringLiteral("VAL: 20/05/2025") + S},
        {"lot tracking with an empty set: nothing", [&] { d.DetRastros = TDetRastros(); }, [&] { return d.ManterRastro(n, 0); }, QString()},
        {"an index outside the items: nothing", [] {}, [&] { return d.ManterVeiculos(n, 5) + d.ManterCombustivel(n, -1) + d.ManterValAprox(n, 1); }, QString()},
        {"approximate taxes over the product value",
         [&] {
             // The default base is the product's value: 12.50 over 100.00 is 12.50%.
             d.ExibeTotalTributosItem = true;
             n.Det.Items(0).Imposto.vTotTrib = C("12.5");
         },
         [&] { return d.ManterValAprox(n, 0); }, S + QStringLiteral("Val Aprox Tributos: 12,50 (12,50%)")},
        {"approximate taxes over the note's share, freight and IPI included",
         [&] {
             // The base becomes the item's share of the note: 100 + 20 freight + 5 IPI = 125, and
             // 12.50 over 125 is 10.00%.
             d.setTributosPercentual(ptValorNF);
             p.vFrete = C("20");
             n.Det.Items(0).Imposto.IPI.vIPI = C("5");
         },
         [&] { return d.ManterValAprox(n, 0); }, S + QStringLiteral("Val Aprox Tributos: 12,50 (10,00%)")},
        {"approximate taxes of an item without value: no percentage rather than a division by zero",
         [&] {
             // Back to the product's value as the base, now zero. The amount is still printed and
             // the percentage in brackets disappears.
             d.setTributosPercentual(ptValorProdutos);
             p.vProd = Currency();
         },
         [&] { return d.ManterValAprox(n, 0); }, S + QStringLiteral("Val Aprox Tributos: 12,50")},
        {"the item's additional text in the override's order",
         [&] {
             // Restores the value of 100 that the previous case cleared. Freight and IPI stay set,
             // but with this base they no longer count, so the percentage is 12.50 again.
             p.vProd = C("100");
             d.DetRastros = TDetRastros{dr_nLote};
             d.DetArmamentos = TDetArmamentos{da_nSerie};
             d.DetMedicamentos = TDetMedicamentos();
             // One field is chosen for fuel, yet the meter block is expected as well: it depends
             // on the nozzle, not on this set. The ANVISA code likewise prints with the medicine
             // set empty.
             d.DetCombustiveis = TDetCombustiveis{dc_UFCons};
             d.DetVeiculos = TDetVeiculos{dv_chassi};
             n.Det.Items(0).infAdProd = QStringLiteral("OBS");
         },
         [&] { return d.ManterinfAdProd(n, 0); },
         S + QStringLiteral("OBS") + S + QStringLiteral("Val Aprox Tributos: 12,50 (12,50%)") + S + QStringLiteral("CHASSI: 9BWZZZ377VT004251") + S + S
             + QStringLiteral("C.P. ANVISA 1234567890123") + S + S + QStringLiteral("LOTE: R9") + S + S
             + QStringLiteral("No. SÉRIE ARMA: A1") + S + S + QStringLiteral("UF DE CONSUMO: SP") + S + QStringLiteral("ENCERRANTE") + S
             + QStringLiteral("BICO: 2") + S + QStringLiteral("TANQUE: 1") + S + QStringLiteral("NO INÍCIO: 1.000,500") + S
             + QStringLiteral("NO FINAL: 1.041,000") + S},
        {"specific details switched off", [&] { d.ImprimeDetalhamentoEspecifico = false; }, [&] { return d.ManterinfAdProd(n, 0); },
         S + QStringLiteral("OBS") + S + QStringLiteral("Val Aprox Tributos: 12,50 (12,50%)")},
    };
    // The adjustment must run before the text is asked for, and SCOPED_TRACE names the case, since
    // failures would otherwise all point to the same line.
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        c.ajuste();
        EXPECT_EQ(c.texto(), c.esperado);
    }
}

// As in the item test, the cases run in sequence over one note and one layout, so references,
// payments and switches persist until a later case changes them.
TEST(DANFeNFeTextos, InformacoesComplementares)
{
    fis::TNFe n;
    preencher(n, 1);
    // Removes the payments that came with the filled note. Cash is then added twice, to show that
    // equal forms are listed separately and not summed: 10,00 and 2,00, not 12,00.
    n.pag.Clear();
    for (auto [forma, valor] : {std::pair{fpDinheiro, "10"}, {fpCartaoCredito, "5"}, {fpDinheiro, "2"}}) {
        fis::TpagCollectionItem *p = n.pag.New();
        p->tPag = forma;
        p->vPag = C(valor);
    }
    const QString k1 = chaveDeModelo(55, 1), k2 = chaveDeModelo(55, 2), k3 = chaveDeModelo(65, 3);
    // Splits a key into blocks of four as the printed text does: 44 digits become 11 blocks joined
    // by 10 spaces. The first block gets no leading space.
    auto grupos = [](const QString &k) {
        QString r;
        for (int i = 0; i < k.size(); i += 4)
            r += (i ? QStringLiteral(" ") : QString()) + k.mid(i, 4);
        return r;
    };
    TFxNFeDANFEClass d;
    struct Caso {
        const char *nome;
        std::function<void()> ajuste;
        std::function<QString()> texto;
        QString esperado;
    };
    // The first case relies on the layout's default not being eipAdicionais. The three payments
    // exist already, but nothing is printed until the second case asks for them.
    const std::vector<Caso> casos = {
        {"payments only in the additional information when asked", [] {}, [&] { return d.ManterPagamentos(n); }, QString()},
        {"three payments", [&] { d.ExibeCampoDePagamento = eipAdicionais; }, [&] { return d.ManterPagamentos(n); },
         QStringLiteral("Pagamento(s): (Dinheiro R$10,00, Cartão de Crédito R$5,00, Dinheiro R$2,00)") + S},
        {"two NF-e keys then an NFC-e key: each label once",
         [&] {
             // Two keys of model 55 come before one of model 65. The second shares the label of
             // the first, and the change of model opens a new one.
             for (const QString &k : {k1, k2, k3})
                 n.Ide.NFref.New()->refNFe = k;
         },
         [&] { return d.ManterDocreferenciados(n); },
         QStringLiteral("NFe Ref.:(") + grupos(k1) + QStringLiteral("), (") + grupos(k2) + QStringLiteral("), NFCe Ref.:(") + grupos(k3) + QStringLiteral(")")
             + S},
        {"paper note, producer's note and ECF receipt",
         [&] {
             // Clears the keys so that three other kinds of reference stand alone. The filled
             // group decides the label: RefNF, RefNFP or RefECF. The tax numbers gain their
             // punctuation, and state code 35 prints as SP.
             n.Ide.NFref.Clear();
             fis::TNFrefCollectionItem *r = n.Ide.NFref.New();
             r->RefNF.CNPJ = QStringLiteral("11222333000181");
             r->RefNF.serie = 2;
             r->RefNF.nNF = 77;
             r->RefNF.modelo = 1;
             r = n.Ide.NFref.New();
             r->RefNFP.nNF = 5;
             r->RefNFP.serie = 3;
             r->RefNFP.modelo = QStringLiteral("04");
             r->RefNFP.CNPJCPF = QStringLiteral("12345678909");
             r->RefNFP.IE = QStringLiteral("ISENTO");
             r->RefNFP.cUF = 35;
             r = n.Ide.NFref.New();
             r->RefECF.modelo = ECFModRef2D;
             r->RefECF.nECF = QStringLiteral("001");
             r->RefECF.nCOO = QStringLiteral("000123");
         },
         [&] { return d.ManterDocreferenciados(n); },
         QStringLiteral("NF Ref.:(série: 2 número: 77 emit: 11.222.333/0001-81 modelo: 1), NFP Ref.:(série: 3 número: 5 modelo: 04 emit: "
                        "123.456.789-09 IE: ISENTO UF: SP), ECF Ref.:(modelo: 2D ECF: 001 COO: 000123)")
             + S},
        {"references switched off", [&] { d.ExibeDadosDocReferenciados = false; }, [&] { return d.ManterDocreferenciados(n); }, QString()},
        {"normal emission authorised: no protocol line", [] {}, [&] { return d.ManterProtocolo(n); }, QString()},
        {"FS-DA authorised: the protocol line", [&] { n.Ide.tpEmis = teFSDA; }, [&] { return d.ManterProtocolo(n); },
         QStringLiteral("PROTOCOLO DE AUTORIZAÇÃO DE USO: 135240000054321 20/05/2024 09:15:05")},
        {"SUFRAMA of the recipient", [&] { n.Dest.ISUF = QStringLiteral("123456789"); }, [&] { return d.ManterSuframa(n); },
         QStringLiteral("INSCRIÇÃO SUFRAMA: 123456789")},
        {"DPEC contingency without entry time", [&] { n.Ide.tpEmis = teDPEC; }, [&] { return d.ManterContingencia(n); },
         QStringLiteral("DANFE IMPRESSO EM CONTINGÊNCIA - DPEC REGULARMENTE RECEBIDA PELA RECEITA FEDERAL DO BRASIL;DATA/HORA INÍCIO:  ;"
                        "MOTIVO CONTINGÊNCIA:  ;")},
        {"the whole box: parts in order, every \";\" a line break",
         [&] {
             // Switches off the parts tested above, the references having been turned off earlier,
             // so that four remain: the authority's text, the two lines of the note's own text and
             // the contingency notice. The notice follows the note's text without a break, and
             // offline emission brings no protocol line.
             n.Ide.tpEmis = teOffLine;
             n.Dest.ISUF.clear();
             d.ExibeCampoDePagamento = eipNunca;
             n.InfAdic.infAdFisco = QStringLiteral("FISCO");
         },
         [&] { return d.ManterInformacoesDadosAdicionais(n); },
         QStringLiteral("FISCO") + S + QStringLiteral(" PEDIDO 998877") + S + QStringLiteral("ENTREGAR NO PERIODO DA MANHA")
             + QStringLiteral("DANFE EM CONTINGÊNCIA, IMPRESSO EM DECORRÊNCIA DE PROBLEMAS TÉCNICOS") + S},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        c.ajuste();
        EXPECT_EQ(c.texto(), c.esperado);
    }
}

// Checks the settings by direct calls with plain numbers, without a note. Several expectations
// depend on the setting made just before them.
TEST(DANFeNFeTextos, ColunaDescontoPercentuaisEConfiguracao)
{
    TFxNFeDANFEClass d;
    struct Caso {
        TfisImprimeDescAcrescItem modo;
        double desconto;
        // With idaiComValor the column follows the amount: 0 hides it and a single cent shows it.
        // The other two modes ignore the amount, so they are tried with the value that would
        // suggest the opposite.
        bool coluna;
    } casos[] = {{idaiSempre, 0, true}, {idaiNunca, 5, false}, {idaiComValor, 0, false}, {idaiComValor, 0.01, true}};
    for (const Caso &c : casos) {
        SCOPED_TRACE(int(c.modo));
        d.ImprimeDescAcrescItem = c.modo;
        EXPECT_EQ(d.ManterColunaDesconto(c.desconto), c.coluna);
    }

    EXPECT_DOUBLE_EQ(d.ManterVDesc(10, 50, 2), 10);
    d.ImprimeDescPorPercentual = true;
    // The result is 10 in both modes by coincidence, as 10 over 2 x 50 is 10%. The next line tells
    // them apart: 10 over 40 is 25%. An item of price zero gives 0 and not a division by zero.
    EXPECT_DOUBLE_EQ(d.ManterVDesc(10, 50, 2), 10);
    EXPECT_DOUBLE_EQ(d.ManterVDesc(10, 40, 1), 25);
    EXPECT_DOUBLE_EQ(d.ManterVDesc(10, 0, 2), 0);

    // With the default base the tax is taken over the second argument, the products' value: 5 over
    // 50 is 10%. The third argument is used once the base is the note's value, where 5 over 100 is
    // 5%.
    EXPECT_DOUBLE_EQ(d.ManterVTribPerc(5, 50, 100), 10);
    d.setTributosPercentualPersonalizado(7.5);   // refused while the base is not custom
    EXPECT_DOUBLE_EQ(d.TributosPercentualPersonalizado(), 0);
    d.setTributosPercentual(ptPersonalizado);
    d.setTributosPercentualPersonalizado(7.5);
    // With the custom base the fixed 7.5 is returned whatever the three amounts are.
    EXPECT_DOUBLE_EQ(d.ManterVTribPerc(5, 50, 100), 7.5);
    d.setTributosPercentual(ptValorNF);
    // Leaving the custom base clears its percentage, so an old value cannot come back if the
    // custom base is chosen again.
    EXPECT_DOUBLE_EQ(d.TributosPercentualPersonalizado(), 0);
    EXPECT_DOUBLE_EQ(d.ManterVTribPerc(5, 50, 100), 5);
    EXPECT_DOUBLE_EQ(d.ManterVTribPerc(5, 50, 0), 0);

    // the defaults of the detail sets
    EXPECT_EQ(TFxNFeDANFEClass().DetVeiculos, (TDetVeiculos{dv_chassi, dv_xCor, dv_nSerie, dv_tpComb, dv_nMotor, dv_anoMod, dv_anoFab}));
    // All eight low bits are set, so by default no detail of the fuel is left out by the set. The
    // vehicle set above is a selection.
    EXPECT_EQ(TFxNFeDANFEClass().DetCombustiveis.bits(), 0xFFu);
}
