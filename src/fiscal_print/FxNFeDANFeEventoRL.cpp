/*
 * Prints the NF-e events, or saves one as PDF, with each event a job of its own. ImprimirEVENTO
 * pairs the linked component's events with their notes and hands each pair to Imprimir. Imprimir
 * and SalvarPDF take the same path: Criar makes the form, the report settings are applied, fpNFe
 * is set, Preparar builds the sheet, and then the job takes the report by pointer. The form
 * therefore has to outlive the job.
 */
#include "fiscal_print/FxNFeDANFeEventoRL.h"

#include "core/ClassErrors.h"
#include "fiscal_print/FxDFeReportFortes.h"
#include "fiscal_print/FxNFeDANFeEventoRLRetrato.h"
#include "fiscal_print/FxNFeDANFeRL.h"
#include "fiscal_print/FxNFeDANFeRLClass.h"
#include "fiscal_print/TextoImpressao.h"
#include "fiscal_print/report/Impressao.h"
#include "fiscal_xml/NFe.h"
#include "nfe/EnvEventoNFe.h"
#include "nfe/FxNFe.h"
#include "nfe/NotasFiscais.h"

namespace fimp {

void TFxNFeDANFeRL::ImprimirEVENTO(fis::TNFe *nfe)
{
    TFxNFe *fx = FxNFe();
    if (!fx)
        throw EFxNFeException(QStringLiteral("Componente FxNFe não atribuído"));
    const TInfEventoCollection &eventos = fx->EventoNFe().Evento;
    TNotasFiscais &notas = fx->NotasFiscais();
    for (int i = 0; i < eventos.Count(); ++i) {
        const TInfEventoCollectionItem &e = eventos.Items(i);
        // Starts afresh for each event, so a note found for one is not carried over to the next. A
        // note given by the caller goes with every event, without comparing keys.
        const fis::TNFe *nota = nfe;
        if (!nfe && notas.Count() > 0) {
            // Digits on both sides, so the letters NF-e puts before the key in ID do not prevent a
            // match. The first match ends the search; with none, nota stays null.
            const QString chave = Digitos(e.InfEvento.chNFe);
            for (int k = 0; k < notas.Count() && !nota; ++k)
                if (Digitos(notas.GetItem(k).NFe().infNFe.ID) == chave)
                    nota = &notas.GetItem(k).NFe();
        }
        TfrlDANFeEventoRL::Imprimir(*this, e, nota);
    }
}

TfrlDANFeEventoRL::TfrlDANFeEventoRL()
{
    RLEvento.LarguraPapelMm = 210;
    RLEvento.AlturaPapelMm = 297;
}

std::unique_ptr<TfrlDANFeEventoRL> TfrlDANFeEventoRL::Criar(TFxNFeDANFeRL &danfe, const TInfEventoCollectionItem &evento)
{
    std::unique_ptr<TfrlDANFeEventoRL> f = std::make_unique<TfrlDANFeEventoRLRetrato>();
    f->fpDANFe = &danfe;
    f->fpEventoNFe = &evento;
    return f;
}

QString TfrlDANFeEventoRL::TituloPDF(const TInfEventoCollectionItem &evento, const fis::TNFe *nfe)
{
    QString numero;
    if (nfe) {
        // Nine digits with leading zeros, which the cuts below rely on: 1234 becomes "000001234"
        // and then "000.001.234".
        numero = QStringLiteral("%1").arg(nfe->Ide.nNF, 9, 10, QLatin1Char('0'));
    } else {
        // Without the note the number is the one its key carries.
        numero = Digitos(evento.InfEvento.chNFe).mid(25, 9).rightJustified(9, QLatin1Char('0'));
    }
    return QStringLiteral("Evento - Nota fiscal nº ") + numero.left(3) + QLatin1Char('.') + numero.mid(3, 3) + QLatin1Char('.') + numero.mid(6, 3);
}

void TfrlDANFeEventoRL::Imprimir(TFxNFeDANFeRL &danfe, const TInfEventoCollectionItem &evento, const fis::TNFe *nfe)
{
    std::unique_ptr<TfrlDANFeEventoRL> f = Criar(danfe, evento);
    TDFeReportFortes::AjustarReport(f->RLEvento, danfe);
    f->fpNFe = nfe;
    f->Preparar();
    rel::TComposicao job;
    job.Relatorios.push_back(&f->RLEvento);
    if (danfe.MostraPreview) {
        rel::Visualizar(job);
        return;
    }
    QString erro;
    // A false result without a text ends quietly; only a text becomes an exception.
    if (!rel::Imprimir(job, &erro) && !erro.isEmpty())
        throw EMavoError(erro);
}

void TfrlDANFeEventoRL::SalvarPDF(TFxNFeDANFeRL &danfe, const TInfEventoCollectionItem &evento, const fis::TNFe *nfe, const QString &arquivo)
{
    std::unique_ptr<TfrlDANFeEventoRL> f = Criar(danfe, evento);
    TDFeReportFortes::AjustarReport(f->RLEvento, danfe);
    TDFeReportFortes::AjustarFiltroPDF(f->RLPDFFilter1, danfe, arquivo);
    f->fpNFe = nfe;
    f->Preparar();
    rel::TComposicao job;
    job.Relatorios.push_back(&f->RLEvento);
    job.Titulo = TituloPDF(evento, nfe);
    if (nfe)
        job.PalavrasChave = TfrlDANFeRL::PalavrasChavePDF(*nfe);
    QString erro;
    if (!rel::SalvarPDF(job, f->RLPDFFilter1, &erro))
        throw EMavoError(erro);
}

} // namespace fimp
