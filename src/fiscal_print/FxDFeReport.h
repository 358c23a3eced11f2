#pragma once
#include "fiscal_xml/Conversao.h"

#include <QString>

namespace fimp {

// Decimal places of quantities and unit values on every layout: counts (clamped) or patterns.
class TCasasDecimais {
public:
    TDetFormato Formato = tdetInteger;   // tdetMascara: the patterns below
    int qCom() const { return m_qCom; }
    void setQCom(int casas);                       // clamped to 0..4
    void setQuantidade(int casas, const QString &mascara) { setQCom(casas); MaskqCom = mascara; }
    // Unit prices by the pattern (",0.00##": two places at least, up to four as the item holds
    // them); quantities then print by MaskqCom.
    void setValorUnitario(int casas, const QString &mascara) { setVUnCom(casas); MaskvUnCom = mascara; Formato = tdetMascara; }
    int vUnCom() const { return m_vUnCom; }
    void setVUnCom(int casas);                     // clamped to 0..10
    QString MaskqCom = QStringLiteral(",0.00");
    QString MaskvUnCom = QStringLiteral(",0.00");

private:
    int m_qCom = 2;
    int m_vUnCom = 2;
};

// Where a DANFE layout places its logo; any positive value moves and sizes it (pixels).
struct TExpandeLogoMarcaConfig {
    int Altura = 0;
    int Esquerda = 0;
    int Topo = 0;
    int Largura = 0;
    bool Dimensionar = false;
    bool Esticar = true;
};

// The base of every fiscal print component: printer, copies, preview, PDF folder and name, logo,
// margins, decimal places and the two number formats every layout uses. Setters store the value
// as given except NumCopias, PathPDF and NomeDocumento. Nothing here raises.
class TFxDFeReport {
public:
    TFxDFeReport() = default;
    virtual ~TFxDFeReport() = default;
    TFxDFeReport(const TFxDFeReport &) = delete;
    TFxDFeReport &operator=(const TFxDFeReport &) = delete;

    // The folder PDF files go under; the CF-e and DANFE bases add their own sub-folders.
    virtual QString CalcularPathPDF(const QString &pasta) { return pasta; }
    // An integral quantity prints bare ("1000") unless decimals are forced.
    virtual QString FormatarQuantidade(double valor, bool forcarDecimais);
    virtual QString FormatarValorUnitario(double valor);

    QString Impressora;                // printer queue; empty: the default printer
    QString NomeDocumento() const { return m_nomeDocumento; }
    // Trimmed; a folder in it goes to PathPDF; ".pdf" added to a name without extension; a
    // value with no file name changes nothing.
    void setNomeDocumento(const QString &nome);
    int NumCopias() const { return m_numCopias; }
    void setNumCopias(int copias);     // a negative count is ignored; 0 is kept
    bool MostraPreview = true;
    bool MostraSetup = false;          // the print dialog
    bool MostraStatus = true;          // the report engine's progress
    // The stored folder with a trailing "/"; when none, "pdf" in the data folder. With
    // UsaSeparadorPathPDF it passes through CalcularPathPDF.
    QString PathPDF();
    // Trimmed; a full file name is split into this folder and NomeDocumento; empty changes nothing.
    void setPathPDF(const QString &caminho);
    // The last PDF or HTML file a layout wrote; set only by the layout that wrote it.
    QString ArquivoPDF() const { return m_arquivoPDF; }
    void setArquivoPDF(const QString &arquivo) { m_arquivoPDF = arquivo; }
    bool UsaSeparadorPathPDF = false;
    QString Logo;                      // a file name, or the picture's bytes themselves
    QString Sistema = QStringLiteral("Documento impresso pelo sistema de automação comercial");
    QString Usuario;
    QString Fax;
    QString Site;
    QString Email;
    double MargemInferior = 8.0;       // millimetres, as the three below
    double MargemSuperior = 8.0;
    double MargemEsquerda = 6.0;
    double MargemDireita = 5.1;
    bool ExpandeLogoMarca = false;
    TExpandeLogoMarcaConfig ExpandeLogoMarcaConfig;
    TCasasDecimais CasasDecimais;
    bool AlterarEscalaPadrao = false;
    int NovaEscala = 96;               // pixels per inch
    bool FormularioContinuo = false;   // a roll: the report-engine layouts make the page unlimited

    // The text with every occurrence of `palavra` between `tag` and its closing tag ("<n>" and
    // "</n>"): a name or label in bold in a block of receipt-printer text.
    static QString DestacarTexto(const QString &texto, const QString &palavra, const QString &tag);

private:
    QString m_nomeDocumento;
    int m_numCopias = 1;
    QString m_pathPDF;
    QString m_arquivoPDF;
};

} // namespace fimp
