#pragma once
#include "fiscal_print/FxDFeReport.h"
#include "fiscal_print/report/Relatorio.h"

#include <QFont>
#include <QString>

// What the band-report layouts of fiscal documents share: a print component's settings put onto
// a report, its PDF filter and its logo; a text's font shrunk to fit; a "|"-marked text spread
// over a drawing width. Only AjustarFiltroPDF raises (EMavoError).
namespace fimp {

class TDFeReportFortes {
public:
    TDFeReportFortes() = delete;

    // Progress, print dialog (only when printing without a preview, which has its own), printer
    // and copies; duplex is always off when the report prints.
    static void AjustarReport(rel::TRelatorio &relatorio, const TFxDFeReport &config);
    static void AjustarMargem(rel::TRelatorio &relatorio, const TFxDFeReport &config);
    // A bare name goes to the data folder; missing folders are created.
    static void AjustarFiltroPDF(rel::TFiltroPDF &filtro, const TFxDFeReport &config, const QString &arquivo);
    // A file name, else the bytes of a bitmap; false and an empty image when neither reads.
    static bool CarregarLogo(rel::TImagem &imagem, const QString &logo);
    // Lowers the memo's font a point at a time while its whole text is wider than the memo,
    // never below `tamanhoMinimo` nor below 1 point.
    static void DiminuirFonteSeNecessario(rel::TMemo &memo, int tamanhoMinimo);
    // The widest justification of `texto` at its "|" marks that still fits `largura` pixels.
    static QString EspacejarTextoGrafico(const QString &texto, int largura, const QFont &fonte);
    static void AjustarLogo(rel::TImagem &imagem, const TExpandeLogoMarcaConfig &config);
};

} // namespace fimp
