// The DANFE base and the NFC-e base: the texts of item columns and additional information, the
// payment description, the link to the NF-e component, the refused entry points and the PDF folder.
#include "fiscal_print/FxNFeDANFEClass.h"
#include "core/Clock.h"
#include "nfe/FxNFe.h"
#include "NFCeDeTeste.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace fimp;
using namespace nfceteste;

namespace {

// Separator expected between the two lines of a stacked column, as in "UN" over "CX". The cases
// join it explicitly, so a bare "\n" in the output would fail them.
const QString kCRLF = QStringLiteral("\r\n");

// The base as a layout that provides nothing but a failing print.
class TDANFeFalho : public TFxNFeDANFCEClass {
public:
    // The refusal messages end with this name, which is how the tests tell which layout refused.
    QString NomeClasse() const override { return QStringLiteral("TDANFeFalho"); }
    // Copy of Cancelada taken while printing, because the flag itself is already back to false
    // when the caller regains control.
    bool cancelada = false;
    void ImprimirDANFE(fis::TNFe *) override
    {
        // Has to come before the throw, otherwise nothing would show that the flag was set during
        // the print.
        cancelada = Cancelada;
        throw EMavoError(QStringLiteral("sem papel"));
    }
};

} // namespace

// Runs a table of cases in sequence over one report and one note. Settings changed by a case stay
// in force for the following ones, so moving, removing or inserting a case can change what later
// cases see.
TEST(DANFeBase, TextosDosConstrutores)
{
    fis::TNFe n;
    // The cases rely on this filling leaving two items: index 0 is the product ARROZ TIPO 1, index
    // 1 has no infAdProd, and index 2 is already out of range.
    preencher(n);
    // The outer spaces must disappear, and the semicolon must turn into a line break or into " -
    // ", depending on QuebraLinhaEmDetalhamentos.
    n.Det.Items(0).infAdProd = QStringLiteral("  LOTE A;VALIDADE 12/2025 ");
    fis::TobsContCollectionItem *o = n.InfAdic.obsCont.New();
    o->xCampo = QStringLiteral("PEDIDO");
    o->xTexto = QStringLiteral("123");
    o = n.InfAdic.obsCont.New();
    o->xCampo = QStringLiteral("VENDEDOR");
    o->xTexto = QStringLiteral("ANA");
    fis::TobsFiscoCollectionItem *f = n.InfAdic.obsFisco.New();
    f->xCampo = QStringLiteral("REGIME");
    f->xTexto = QStringLiteral("ESPECIAL");
    for (const char *proc : {"0001", "0002"}) {
        fis::TprocRefCollectionItem *p = n.InfAdic.procRef.New();
        p->nProc = QString::fromLatin1(proc);
        // The last digit picks the origin: "0001" gets ipSEFAZ and "0002" gets ipJusticaFederal,
        // so two different origin texts are covered.
        p->indProc = proc[3] == '1' ? ipSEFAZ : ipJusticaFederal;
    }

    TFxDFeDANFeReport d;
    struct Caso {
        const char *nome;
        // Changes d or n through reference captures, so its effect outlives the case. An empty one
        // means the case runs with the state inherited from those above it.
        std::function<void()> ajuste;
        // Kept as a function so the text is produced after ajuste has run; a plain string would be
        // computed while the table is being built, with the initial settings.
        std::function<QString()> texto;
        QString esperado;
    };
    // An example of inherited state: "nome: fantasia" adjusts nothing and gets FANTASIA only
    // because the case before it turned ImprimeNomeFantasia on. Some expected values are derived:
    // the nine digits 123456789 are padded to 00123456789 and print as 001.234.567-89; the net
    // total is 1234.5 - 0.5 = 1.234,00. The fisco text gains "; " only when infCpl has content and
    // the text does not already end in a semicolon.
    const std::vector<Caso> casos = {
        {"codigo: GTIN desligado", [&] {}, [&] { return d.ManterCodigo(QStringLiteral("7891234567895"), QStringLiteral(" 123 ")); }, "123"},
        {"codigo: GTIN ligado", [&] { d.ImprimeCodigoEan = true; }, [&] { return d.ManterCodigo(QStringLiteral(" 7891234567895 "), QStringLiteral("123")); },
         "7891234567895"},
        {"codigo: SEM GTIN", [&] {}, [&] { return d.ManterCodigo(QStringLiteral("SEM GTIN"), QStringLiteral("123")); }, "123"},
        {"codigo: GTIN em branco", [&] {}, [&] { return d.ManterCodigo(QStringLiteral("   "), QStringLiteral("123")); }, "123"},
        {"nome: fantasia desligada", [&] {}, [&] { return d.ManterNomeImpresso(QStringLiteral("RAZAO"), QStringLiteral("FANTASIA")); }, "RAZAO"},
        {"nome: fantasia vazia", [&] { d.ImprimeNomeFantasia = true; }, [&] { return d.ManterNomeImpresso(QStringLiteral("RAZAO"), QString()); }, "RAZAO"},
        {"nome: fantasia", [&] {}, [&] { return d.ManterNomeImpresso(QStringLiteral("RAZAO"), QStringLiteral("FANTASIA")); }, "FANTASIA"},
        {"unidades", [&] {}, [&] { return d.ManterUnidades(QStringLiteral(" UN "), QStringLiteral(" CX ")); }, "UN" + kCRLF + "CX"},
        {"unidade tributavel vazia", [&] {}, [&] { return d.ManterUnidades(QStringLiteral("UN"), QStringLiteral("  ")); }, "UN"},
        {"quantidade tributavel zero", [&] {}, [&] { return d.ManterQuantidades(2, 0); }, "2,00"},
        {"duas quantidades", [&] {}, [&] { return d.ManterQuantidades(2, 1.5); }, "2,00" + kCRLF + "1,50"},
        {"dois valores unitarios", [&] {}, [&] { return d.ManterValoresUnitarios(10, 0.5); }, "10,00" + kCRLF + "0,50"},
        {"infAdProd na descricao", [&] {}, [&] { return d.ManterinfAdProd(n, 0); }, kCRLF + "LOTE A" + kCRLF + "VALIDADE 12/2025"},
        {"infAdProd com tracos", [&] { d.QuebraLinhaEmDetalhamentos = false; }, [&] { return d.ManterinfAdProd(n, 0); },
         " - LOTE A - VALIDADE 12/2025"},
        {"xProd com infAdProd", [&] {}, [&] { return d.ManterXProd(n, 0); }, "ARROZ TIPO 1 - LOTE A - VALIDADE 12/2025"},
        {"item sem infAdProd", [&] { d.QuebraLinhaEmDetalhamentos = true; }, [&] { return d.ManterinfAdProd(n, 1); }, ""},
        {"infAdProd separado", [&] { d.ExibeInforAdicProduto = infSeparadamente; }, [&] { return d.ManterinfAdProd(n, 0); }, ""},
        {"infAdProd nenhum", [&] { d.ExibeInforAdicProduto = infNenhum; }, [&] { return d.ManterinfAdProd(n, 0); }, ""},
        {"indice fora: infAdProd", [&] { d.ExibeInforAdicProduto = infDescricao; }, [&] { return d.ManterinfAdProd(n, 2); }, ""},
        {"indice fora: xProd", [&] {}, [&] { return d.ManterXProd(n, -1) + d.ManterXProd(n, 2); }, ""},
        {"observacoes do contribuinte", [&] {}, [&] { return d.ManterInfContr(n); }, "PEDIDO: 123;VENDEDOR: ANA; "},
        {"observacoes desligadas", [&] { d.ImprimeInfContr = false; }, [&] { return d.ManterInfContr(n); }, ""},
        {"observacoes do fisco", [&] {}, [&] { return d.ManterObsFisco(n); }, "REGIME: ESPECIAL; "},
        {"processos", [&] {}, [&] { return d.ManterProcreferenciado(n); },
         "PROCESSO OU ATO CONCESSÓRIO Nº: 0001 - ORIGEM: SEFAZ;PROCESSO OU ATO CONCESSÓRIO Nº: 0002 - ORIGEM: JUSTIÇA FEDERAL; "},
        {"fisco sem complementar", [&] { n.InfAdic.infAdFisco = QStringLiteral("ICMS DIFERIDO"); }, [&] { return d.ManterInfAdFisco(n); }, "ICMS DIFERIDO"},
        {"fisco com complementar", [&] { n.InfAdic.infCpl = QStringLiteral("OBS"); }, [&] { return d.ManterInfAdFisco(n); }, "ICMS DIFERIDO; "},
        {"fisco terminado em ;", [&] { n.InfAdic.infAdFisco = QStringLiteral("ICMS;"); }, [&] { return d.ManterInfAdFisco(n); }, "ICMS;"},
        {"fisco vazio", [&] { n.InfAdic.infAdFisco.clear(); }, [&] { return d.ManterInfAdFisco(n); }, ""},
        {"documento CNPJ", [&] {}, [&] { return d.TrataDocumento(QStringLiteral("11222333000181")); }, " CNPJ: 11.222.333/0001-81"},
        {"documento CPF", [&] {}, [&] { return d.TrataDocumento(QStringLiteral("123456789")); }, " CPF: 001.234.567-89"},
        {"documento vazio", [&] {}, [&] { return d.TrataDocumento(QString()); }, ""},
        {"total liquido", [&] {}, [&] { return d.ManterVprod(1234.5, 0.5); }, "1.234,00"},
        {"total bruto", [&] { d.ImprimeTotalLiquido = false; }, [&] { return d.ManterVprod(1234.5, 0.5); }, "1.234,50"},
        {"CST no regime normal", [&] {}, [&] { return d.ManterCst(crtRegimeNormal, csosn102, cst20); }, "20"},
        {"CSOSN no Simples", [&] {}, [&] { return d.ManterCst(crtSimplesNacional, csosn102, cst20); }, "102"},
        {"tributos do item desligados", [&] {}, [&] { return d.ManterdvTotTrib(3.21); }, "0,00"},
        {"tributos do item", [&] { d.ExibeTotalTributosItem = true; }, [&] { return d.ManterdvTotTrib(3.21); }, "3,21"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // Must precede the call to texto, which reads the state set here. The check below does not
        // abort the loop, so a failing case still leaves its settings for the next ones.
        c.ajuste();
        EXPECT_EQ(c.texto(), c.esperado);
    }
}

// Checks how type, brand and authorization are joined. The space after the type and the one after
// the brand remain even when the brand is left out, hence the two trailing spaces in "Dinheiro  ".
// An empty set gives an empty text, without those spaces.
TEST(DANFeBase, DescricaoDosPagamentos)
{
    TFxNFeDANFCEClass d;
    fis::TpagCollectionItem p;
    struct Caso {
        const char *nome;
        TfisFormaPagamento tPag;
        TtpIntegra integra;
        const char *cAut;
        TDescricaoPagamentos conjunto;
        QString esperado;
    };
    const TDescricaoPagamentos padrao = TDescricaoPagamentos(icaTipo) | icaBandeira;
    // Adds the authorization, which appears as "- Aut: A1B2" after the brand and only for card
    // payments that carry a code: the meal voucher has "99" and still prints none.
    const TDescricaoPagamentos tudo = padrao | icaAutorizacao;
    const std::vector<Caso> casos = {
        {"dinheiro", fpDinheiro, tiNaoInformado, "", padrao, "Dinheiro  "},
        {"credito integrado", fpCartaoCredito, tiPagIntegrado, "A1B2", padrao, "Cartão de Crédito Visa "},
        {"credito com autorizacao", fpCartaoCredito, tiPagIntegrado, "A1B2", tudo, "Cartão de Crédito Visa - Aut: A1B2"},
        {"credito nao integrado com autorizacao", fpCartaoCredito, tiPagNaoIntegrado, "77", tudo, "Cartão de Crédito Visa - Aut: 77"},
        {"debito sem integracao nem autorizacao", fpCartaoDebito, tiPagNaoIntegrado, "", tudo, "Cartão de Débito  "},
        {"vale refeicao", fpValeRefeicao, tiPagIntegrado, "99", tudo, "Vale Refeição  "},
        {"conjunto vazio", fpCartaoCredito, tiPagIntegrado, "99", TDescricaoPagamentos(), ""},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        p.tPag = c.tPag;
        p.tpIntegra = c.integra;
        // Visa is set for every case, cash included. A missing brand in the expected text
        // therefore comes from the payment type, or from a card that is neither integrated nor
        // authorized, and not from an empty field.
        p.tBand = bcVisa;
        p.cAut = QString::fromLatin1(c.cAut);
        d.DescricaoPagamentos = c.conjunto;
        EXPECT_EQ(d.ManterDescricaoPagamentos(p), c.esperado);
    }
}

// The two options exclude each other, but both may be off, which is also the initial state.
TEST(DANFeBase, UmaOuDuasLinhasNuncaAmbas)
{
    TFxNFeDANFCEClass d;
    EXPECT_FALSE(d.ImprimeEmUmaLinha());
    EXPECT_FALSE(d.ImprimeEmDuasLinhas());
    d.setImprimeEmUmaLinha(true);
    // Turning this one on must turn the other off without a separate call.
    d.setImprimeEmDuasLinhas(true);
    EXPECT_FALSE(d.ImprimeEmUmaLinha());
    EXPECT_TRUE(d.ImprimeEmDuasLinhas());
    // Turning it off does not bring back the one-line option that was on before it.
    d.setImprimeEmDuasLinhas(false);
    EXPECT_FALSE(d.ImprimeEmUmaLinha());
    EXPECT_FALSE(d.ImprimeEmDuasLinhas());
    // From here on the values are constructor defaults, since the setters called above concern
    // other options.
    EXPECT_EQ(d.LarguraBobina, 302);
    EXPECT_EQ(d.EspacoFinal, 38);
    EXPECT_EQ(d.TipoDANFE(), tiRetrato);
    EXPECT_EQ(d.ImprimeTributos, trbNormal);
}

TEST(DANFeBase, EntradasQueOLayoutNaoTemRecusam)
{
    TDANFeFalho d;
    EXPECT_EQ(erroDe([&] { d.ImprimirINUTILIZACAO(); }), QStringLiteral("ImprimirINUTILIZACAO não implementado em: TDANFeFalho"));
    EXPECT_EQ(erroDe([&] { d.ImprimirEVENTOPDF(); }), QStringLiteral("ImprimirEVENTOPDF não implementado em: TDANFeFalho"));
    // The plain base is used directly, so its own class name has to appear in the message.
    TFxDFeDANFeReport base;
    EXPECT_EQ(erroDe([&] { base.ImprimirDANFE(); }), QStringLiteral("ImprimirDANFE não implementado em: TFxDFeDANFeReport"));
    // The cancelled print sees Cancelada and leaves it false even when it fails.
    EXPECT_EQ(erroDe([&] { d.ImprimirDANFECancelado(); }), QStringLiteral("sem papel"));
    EXPECT_TRUE(d.cancelada);
    // If the flag survived the exception, the next ordinary print from the same object would still
    // be marked as cancelled.
    EXPECT_FALSE(d.Cancelada);
}

// The link is kept on both sides, and can be made from either one; each change must leave the two
// pointers in agreement.
TEST(DANFeBase, LigacaoComOComponenteNFe)
{
    TFxNFe fx, outro;
    TFxDFeDANFeReport d;
    d.setFxNFeComponente(&fx);
    EXPECT_EQ(d.FxNFe(), &fx);
    EXPECT_EQ(fx.DANFE(), &d);
    // A QObject of another type is refused with an error, and the refusal must leave the existing
    // link to fx untouched.
    QObject estranho;
    EXPECT_EQ(erroDe([&] { d.setFxNFeComponente(&estranho); }), QStringLiteral("FxDANFE.NFE deve ser do tipo TFxNFe"));
    EXPECT_EQ(d.FxNFe(), &fx);
    // Linking from the component side moves the report: d now points to outro, and fx has to let
    // go of it.
    outro.setDANFE(&d);
    EXPECT_EQ(d.FxNFe(), &outro);
    EXPECT_EQ(fx.DANFE(), nullptr);
    {
        // Destroyed at the end of the block while d is still alive, so the report must drop its
        // pointer instead of keeping one to a dead object.
        TFxNFe breve;
        d.SetFxNFe(&breve);
    }
    EXPECT_EQ(d.FxNFe(), nullptr);
}

TEST(DANFeBase, PastaDoPdfPelaNotaCarregada)
{
    QTemporaryDir dir;
    // The trailing slash matters because the expected paths append the subfolders directly to this
    // text.
    const QString pasta = dir.path() + QStringLiteral("/pdf/");
    TFxDFeDANFeReport d;
    // Without a component the folder comes back unchanged, and the same holds below for a
    // component that has no note loaded.
    EXPECT_EQ(d.CalcularPathPDF(pasta), pasta);
    TFxNFe fx;
    d.SetFxNFe(&fx);
    EXPECT_EQ(d.CalcularPathPDF(pasta), pasta);
    preencher(fx.NotasFiscais().Add().NFe());
    TArquivosConfNFe &a = fx.Configuracoes().Arquivos();
    a.SepararPorCNPJ = true;
    a.setSepararPorMes(true);
    a.AdicionarLiteral = true;
    // Set to January 2025, a month different from the note's, so the folder name reveals which
    // date was used.
    TManualClock relogio(QDateTime(QDate(2025, 1, 2), QTime(9, 0)));
    Clock::install(&relogio);
    // Uninstalls the clock on any exit from the test. Being declared after relogio it is destroyed
    // first, so the global clock is never left pointing to a destroyed object.
    struct Volta { ~Volta() { Clock::install(nullptr); } } volta;
    // The parts follow the order CNPJ, year and month, then model. With EmissaoPathNFe still off
    // the month comes from the clock, giving 202501.
    EXPECT_EQ(d.CalcularPathPDF(pasta), pasta + QStringLiteral("11222333000181/202501/NFCe"));
    // Switches the month to the note's emission date, so 202501 becomes 202403 while the rest of
    // the path stays the same.
    a.EmissaoPathNFe = true;
    const QString esperado = pasta + QStringLiteral("11222333000181/202403/NFCe");
    EXPECT_EQ(d.CalcularPathPDF(pasta), esperado);
    // Nothing in the test creates the subfolders, so the path calculation itself must have made
    // them.
    EXPECT_TRUE(QDir(esperado).exists());
}
