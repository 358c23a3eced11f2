/*
 * Prints electronic invoices on A4 pages or saves each one to a PDF file. The component works out
 * which notes are meant, the one passed in or those loaded in its TFxNFe, and hands them to the
 * static operations of TfrlDANFeRL. These make one form per note, build it with Preparar and put
 * its report in a job. The job holds bare pointers to the reports, so the forms must stay alive
 * until it has run. The paths of the saved files go back to the caller through ArquivoPDF, one per
 * line.
 */
#include "fiscal_print/FxNFeDANFeRL.h"

#include "core/ClassErrors.h"
#include "fiscal_print/FxDFeReportFortes.h"
#include "fiscal_print/FxNFeDANFeRLClass.h"
#include "fiscal_print/FxNFeDANFeRLRetrato.h"
#include "fiscal_print/TextoImpressao.h"
#include "fiscal_print/report/Impressao.h"
#include "fiscal_xml/NFe.h"
#include "nfe/FxNFe.h"
#include "nfe/NotasFiscais.h"

namespace fimp {

namespace {

// Keeps just the digits of the note's ID, dropping a prefix such as "NFe", so that the key can
// serve in a file name.
QString digitosDaChave(const fis::TNFe &nfe)
{
    QString r;
    for (QChar c : nfe.infNFe.ID)
        if (c.isDigit())
            r += c;
    return r;
}

} // namespace

// ---- the component

void TFxNFeDANFeRL::setTipoDANFE(TfisTipoImpressao tipo)
{
    TFxNFeDANFEClass::setTipoDANFE(tipo);
    if (tipo == tiRetrato)
        m_exibeEAN = false;
}

// The portrait kind forces the EAN off here and in setTipoDANFE, so the order of the two setters
// cannot turn it on. Leaving portrait does not restore an earlier value.
void TFxNFeDANFeRL::setExibeEAN(bool v) { m_exibeEAN = TipoDANFE() == tiRetrato ? false : v; }

// The pointers refer to notes owned elsewhere; the list must not outlive them. An empty TFxNFe
// gives an empty list, not an exception.
std::vector<fis::TNFe *> TFxNFeDANFeRL::notas(fis::TNFe *nfe) const
{
    if (nfe)
        return {nfe};
    TFxNFe *fx = FxNFe();
    if (!fx)
        throw EFxNFeException(QStringLiteral("Componente FxNFe não atribuído"));
    std::vector<fis::TNFe *> r;
    for (int i = 0; i < fx->NotasFiscais().Count(); ++i)
        r.push_back(&fx->NotasFiscais().GetItem(i).NFe());
    return r;
}

void TFxNFeDANFeRL::ImprimirDANFE(fis::TNFe *nfe)
{
    const std::vector<fis::TNFe *> lista = notas(nfe);
    if (!lista.empty())
        TfrlDANFeRL::Imprimir(*this, lista);
}

void TFxNFeDANFeRL::ImprimirDANFEPDF(fis::TNFe *nfe)
{
    // Cleared first, so that a failure halfway leaves no paths of an earlier run.
    setArquivoPDF(QString());
    const std::vector<fis::TNFe *> lista = notas(nfe);
    QStringList arquivos;
    const QString nome = NomeDocumento().trimmed();
    for (fis::TNFe *n : lista) {
        QString arquivo = PathPDF();
        if (nome.isEmpty()) {
            arquivo += digitosDaChave(*n) + QStringLiteral("-nfe.pdf");
        } else if (lista.size() == 1) {
            arquivo += nome;
        } else {
            // Several notes under one name would each replace the one before.
            const qsizetype ponto = nome.lastIndexOf(QLatin1Char('.'));
            // The key goes before the extension: "danfe.pdf" becomes "danfe-", the digits and
            // ".pdf". A dot in first place is not taken as the start of an extension.
            arquivo += (ponto > 0 ? nome.left(ponto) : nome) + QLatin1Char('-') + digitosDaChave(*n) + (ponto > 0 ? nome.mid(ponto) : QString());
        }
        TfrlDANFeRL::SalvarPDF(*this, *n, arquivo);
        arquivos << arquivo;
    }
    setArquivoPDF(arquivos.join(QLatin1Char('\n')));
}

// ---- the forms

TfrlDANFeRL::TfrlDANFeRL()
{
    RLNFe.LarguraPapelMm = 210;
    RLNFe.AlturaPapelMm = 297;
}

std::unique_ptr<TfrlDANFeRL> TfrlDANFeRL::Criar(TFxNFeDANFeRL &danfe, fis::TNFe &nfe)
{
    std::unique_ptr<TfrlDANFeRL> f = std::make_unique<TfrlDANFeRLRetrato>();
    f->fpNFe = &nfe;
    f->fpDANFe = &danfe;
    return f;
}

QString TfrlDANFeRL::TituloPDF(const fis::TNFe &nfe)
{
    return QStringLiteral("DANFE - Nota fiscal nº ") + FormatarFloat(QStringLiteral("000,000,000"), nfe.Ide.nNF);
}

QString TfrlDANFeRL::PalavrasChavePDF(const fis::TNFe &nfe)
{
    return QStringLiteral("Número:") + FormatarFloat(QStringLiteral("000,000,000"), nfe.Ide.nNF) + QStringLiteral("; Data de emissão: ")
           + nfe.Ide.dEmi.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral("; Destinatário: ") + nfe.Dest.xNome
           + QStringLiteral("; CNPJ: ") + nfe.Dest.CNPJCPF + QStringLiteral("; Valor total: ")
           + FormatarFloat(QStringLiteral(",0.00"), nfe.Total.ICMSTot.vNF.toDouble());
}

void TfrlDANFeRL::Imprimir(TFxNFeDANFeRL &danfe, const std::vector<fis::TNFe *> &notas)
{
    std::vector<std::unique_ptr<TfrlDANFeRL>> forms;
    rel::TComposicao job;
    for (fis::TNFe *n : notas) {
        forms.push_back(Criar(danfe, *n));
        TfrlDANFeRL &f = *forms.back();
        f.fpAuxDiferencaPDF = 0;
        f.Preparar();
        job.Relatorios.push_back(&f.RLNFe);
    }
    if (forms.empty())
        return;
    TDFeReportFortes::AjustarReport(forms.front()->RLNFe, danfe);
    if (danfe.MostraPreview) {
        rel::Visualizar(job);
        return;
    }
    QString erro;
    // A print that fails without a message ends quietly; SalvarPDF, by contrast, throws on any
    // failure.
    if (!rel::Imprimir(job, &erro) && !erro.isEmpty())
        throw EMavoError(erro);
}

void TfrlDANFeRL::SalvarPDF(TFxNFeDANFeRL &danfe, fis::TNFe &nfe, const QString &arquivo)
{
    std::unique_ptr<TfrlDANFeRL> f = Criar(danfe, nfe);
    TDFeReportFortes::AjustarReport(f->RLNFe, danfe);
    TDFeReportFortes::AjustarFiltroPDF(f->RLPDFFilter1, danfe, arquivo);
    // Set before Preparar, which builds the fields that this difference narrows.
    f->fpAuxDiferencaPDF = 10;
    f->Preparar();
    // The report's own title is the key; the file's document information is the DANFE's.
    rel::TComposicao job;
    job.Relatorios.push_back(&f->RLNFe);
    job.Titulo = TituloPDF(nfe);
    job.PalavrasChave = PalavrasChavePDF(nfe);
    QString erro;
    if (!rel::SalvarPDF(job, f->RLPDFFilter1, &erro))
        throw EMavoError(erro);
}

} // namespace fimp
