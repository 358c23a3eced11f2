/*
 * Supplies the behaviour that the printed layouts of an electronic invoice have in common. Entry
 * points that a layout does not override end in an exception naming the operation and the class.
 * The text builders take values or a note and return what a column or the additional-information
 * block shows, using the switches held by the object. Moments and PDF folders depend on the linked
 * invoice component, and both have a fallback when none is linked.
 */
#include "fiscal_print/FxDFeDANFeReport.h"

#include "core/Clock.h"
#include "fiscal_print/TextoImpressao.h"
#include "fiscal_xml/DataHoraNaRegra.h"
#include "fiscal_xml/NFe.h"
#include "fiscal_xml/ValidacaoFiscal.h"
#include "nfe/FxNFe.h"

#include <QStringList>

namespace fimp {

namespace {

const QString kQuebra = QStringLiteral("\r\n");

QString dinheiro(double v) { return FormatarFloat(QStringLiteral(",0.00"), v); }

// "campo: texto" of each entry joined by ";", and "; " after the last.
template <class Lista>
QString camposETextos(const Lista &lista)
{
    // An empty list returns early, or the join would still leave a lone "; ".
    if (lista.Count() == 0)
        return QString();
    QStringList partes;
    for (int i = 0; i < lista.Count(); ++i)
        partes << lista.Items(i).xCampo + QStringLiteral(": ") + lista.Items(i).xTexto;
    return partes.join(QLatin1Char(';')) + QStringLiteral("; ");
}

} // namespace

QDateTime TFxDFeDANFeReport::NoEstado(const QDateTime &momento, int cUF) const
{
    // A moment written without an offset (an old layout's) is a wall clock: it prints as written.
    if (FusoDaDataHora(momento).isEmpty() && momento.timeSpec() != Qt::LocalTime) return momento;
    // The linked component's own zone setting comes first; without a component the process-wide
    // setting is used. The state code picks the offset under that setting.
    TFxNFe *fx = FxNFe();
    return DataHoraNaRegra(fx ? fx->Configuracoes().WebServices().TimeZoneConf : ObterTimeZoneConf(), UFDoCodigo(cUF), momento);
}

void TFxDFeDANFeReport::setFxNFeComponente(QObject *componente)
{
    // The cast gives null both for a null argument and for an object of another type. Testing the
    // argument as well lets null through to unlink, while a wrong type raises before SetFxNFe is
    // reached.
    auto *fx = dynamic_cast<TFxNFe *>(componente);
    if (componente && !fx)
        throw EFxNFeException(QStringLiteral("FxDANFE.NFE deve ser do tipo TFxNFe"));
    SetFxNFe(fx);
}

void TFxDFeDANFeReport::naoImplementado(const QString &operacao) const
{
    throw EFxNFeException(operacao + QStringLiteral(" não implementado em: ") + NomeClasse());
}

void TFxDFeDANFeReport::ImprimirDANFE(fis::TNFe *) { naoImplementado(QStringLiteral("ImprimirDANFE")); }

void TFxDFeDANFeReport::ImprimirDANFECancelado(fis::TNFe *nfe)
{
    // The flag must be set before the print, since a layout reads it while building, and cleared
    // on both ways out; otherwise the next note would print as cancelled. The exception is passed
    // on after clearing.
    Cancelada = true;
    try {
        ImprimirDANFE(nfe);
    } catch (...) {
        Cancelada = false;
        throw;
    }
    Cancelada = false;
}

void TFxDFeDANFeReport::ImprimirDANFEResumido(fis::TNFe *) { naoImplementado(QStringLiteral("ImprimirDANFEResumido")); }
void TFxDFeDANFeReport::ImprimirDANFEPDF(fis::TNFe *) { naoImplementado(QStringLiteral("ImprimirDANFEPDF")); }
void TFxDFeDANFeReport::ImprimirDANFEResumidoPDF(fis::TNFe *) { naoImplementado(QStringLiteral("ImprimirDANFEResumidoPDF")); }
void TFxDFeDANFeReport::ImprimirEVENTO(fis::TNFe *) { naoImplementado(QStringLiteral("ImprimirEVENTO")); }
void TFxDFeDANFeReport::ImprimirEVENTOPDF(fis::TNFe *) { naoImplementado(QStringLiteral("ImprimirEVENTOPDF")); }
void TFxDFeDANFeReport::ImprimirINUTILIZACAO(fis::TNFe *) { naoImplementado(QStringLiteral("ImprimirINUTILIZACAO")); }
void TFxDFeDANFeReport::ImprimirINUTILIZACAOPDF(fis::TNFe *) { naoImplementado(QStringLiteral("ImprimirINUTILIZACAOPDF")); }

QString TFxDFeDANFeReport::CalcularPathPDF(const QString &pasta)
{
    // PathPDF calls this when UsaSeparadorPathPDF is on. The first loaded note decides the folder,
    // even when another note is the one being printed.
    TFxNFe *fx = FxNFe();
    if (!fx || fx->NotasFiscais().Count() == 0)
        return pasta;
    const fis::TNFe &nfe = fx->NotasFiscais().GetItem(0).NFe();
    TArquivosConfNFe &arquivos = fx->Configuracoes().Arquivos();
    // With EmissaoPathNFe the path goes by the emission date, so printing an old note again uses
    // the same date; otherwise it goes by the clock.
    const QDateTime data = arquivos.EmissaoPathNFe ? nfe.Ide.dEmi : Clock::now();
    QString literal;
    // Model 55 gives "NFe" and 65 gives "NFCe"; for 0 the component is asked. Other models, or the
    // switch off, leave the literal empty.
    if (arquivos.AdicionarLiteral) {
        switch (nfe.Ide.modelo) {
        case 55: literal = QStringLiteral("NFe"); break;
        case 65: literal = QStringLiteral("NFCe"); break;
        case 0: literal = fx->GetNomeModeloDFe(); break;
        default: break;
        }
    }
    return arquivos.GetPath(pasta, literal, nfe.Emit.CNPJCPF, nfe.Emit.IE, data, literal);
}

QString TFxDFeDANFeReport::SeparadorDetalhamentos() const { return QuebraLinhaEmDetalhamentos ? kQuebra : QStringLiteral(" - "); }

QString TFxDFeDANFeReport::ManterCodigo(const QString &scEAN, const QString &scProd) const
{
    // The bar code wins only when it is enabled, present and not the "SEM GTIN" marker; the
    // product code covers the other cases.
    const QString ean = scEAN.trimmed();
    if (ImprimeCodigoEan && !ean.isEmpty() && ean != QLatin1String("SEM GTIN"))
        return ean;
    return scProd.trimmed();
}

QString TFxDFeDANFeReport::ManterNomeImpresso(const QString &sXNome, const QString &sXFant) const
{
    return ImprimeNomeFantasia && !sXFant.isEmpty() ? sXFant : sXNome;
}

QString TFxDFeDANFeReport::ManterUnidades(const QString &sUCom, const QString &sUTrib) const
{
    QString r = sUCom.trimmed();
    if (!sUTrib.trimmed().isEmpty())
        r += kQuebra + sUTrib.trimmed();
    return r;
}

QString TFxDFeDANFeReport::ManterQuantidades(double dQCom, double dQTrib)
{
    QString r = FormatarQuantidade(dQCom, true);
    if (dQTrib > 0)
        r += kQuebra + FormatarQuantidade(dQTrib, true);
    return r;
}

QString TFxDFeDANFeReport::ManterValoresUnitarios(double dVCom, double dVTrib)
{
    QString r = FormatarValorUnitario(dVCom);
    if (dVTrib > 0)
        r += kQuebra + FormatarValorUnitario(dVTrib);
    return r;
}

QString TFxDFeDANFeReport::ManterInfAdFisco(const fis::TNFe &nfe) const
{
    // The closing "; " is there to part this text from infCpl, so it is left out when infCpl is
    // empty or the text already ends in ";".
    const QString &fisco = nfe.InfAdic.infAdFisco;
    if (fisco.isEmpty())
        return QString();
    if (nfe.InfAdic.infCpl.isEmpty() || fisco.endsWith(QLatin1Char(';')))
        return fisco;
    return fisco + QStringLiteral("; ");
}

QString TFxDFeDANFeReport::TrataDocumento(const QString &sCNPJCPF) const
{
    if (sCNPJCPF.isEmpty())
        return QString();
    // Fourteen characters mean a CNPJ; other lengths are labelled CPF. The size is that of the raw
    // text, so it must come without punctuation.
    return (sCNPJCPF.size() == 14 ? QStringLiteral(" CNPJ: ") : QStringLiteral(" CPF: ")) + FormatarCNPJouCPF(sCNPJCPF);
}

QString TFxDFeDANFeReport::ManterinfAdProd(const fis::TNFe &nfe, int inItem) const
{
    if (ExibeInforAdicProduto != infDescricao || inItem < 0 || inItem >= nfe.Det.Count())
        return QString();
    QString t = nfe.Det.Items(inItem).infAdProd.trimmed();
    if (t.isEmpty())
        return QString();
    const QString sep = SeparadorDetalhamentos();
    // The separator both leads the text and replaces each ";": with " - ", "azul;M" becomes " -
    // azul - M", ready to append to the product name.
    return sep + t.replace(QLatin1Char(';'), sep);
}

QString TFxDFeDANFeReport::ManterXProd(const fis::TNFe &nfe, int inItem) const
{
    if (inItem < 0 || inItem >= nfe.Det.Count())
        return QString();
    return nfe.Det.Items(inItem).Prod.xProd + ManterinfAdProd(nfe, inItem);
}

QString TFxDFeDANFeReport::ManterInfCompl(const fis::TNFe &nfe) const { return nfe.InfAdic.infCpl; }

QString TFxDFeDANFeReport::ManterInfContr(const fis::TNFe &nfe) const
{
    return ImprimeInfContr ? camposETextos(nfe.InfAdic.obsCont) : QString();
}

QString TFxDFeDANFeReport::ManterObsFisco(const fis::TNFe &nfe) const { return camposETextos(nfe.InfAdic.obsFisco); }

QString TFxDFeDANFeReport::ManterProcreferenciado(const fis::TNFe &nfe) const
{
    const fis::TprocRefCollection &l = nfe.InfAdic.procRef;
    if (l.Count() == 0)
        return QString();
    QStringList partes;
    for (int i = 0; i < l.Count(); ++i)
        partes << QStringLiteral("PROCESSO OU ATO CONCESSÓRIO Nº: ") + l.Items(i).nProc + QStringLiteral(" - ORIGEM: ")
                      + IndicadorProcessoToDescricao(l.Items(i).indProc);
    return partes.join(QLatin1Char(';')) + QStringLiteral("; ");
}

QString TFxDFeDANFeReport::ManterVprod(double dVProd, double dvDesc) const
{
    // A product value of 10 with a discount of 1.5 prints 8,50 when net and 10,00 when gross.
    return dinheiro(ImprimeTotalLiquido ? dVProd - dvDesc : dVProd);
}

QString TFxDFeDANFeReport::ManterCst(TfisCRT dCRT, TfisCSOSNIcms dCSOSN, TfisCSTIcms dCST) const
{
    return dCRT == crtSimplesNacional ? CSOSNIcmsToStr(dCSOSN) : CSTIcmsToStr(dCST);
}

// With the setting off the column shows 0,00, not a blank.
QString TFxDFeDANFeReport::ManterdvTotTrib(double dvTotTrib) const { return dinheiro(ExibeTotalTributosItem ? dvTotTrib : 0); }

} // namespace fimp
