#pragma once
#include "printers/MiniImpressora.h"

#include <memory>

class TFxPosPrinter;

// Thermal receipt printers that speak ESC/POS: each buffered line is written in the receipt tag
// language and handed to the ESC/POS component, which checks the printer's state before printing.
class TPosPrinter : public AMiniImpressora {
public:
    TPosPrinter();
    ~TPosPrinter() override;
    bool Imprimir(bool LimparBuffer) override;
    void CarregarImagem(const QString &) override {}
    void AddTexto(const QString &Texto, const TFonteMiniImpressora *Fonte) override;
    void AddCodigoBarras(const QString &CodigoBarras, TCodigoBarras Tipo) override;
    void AddCorte() override { lTexto << QStringLiteral("</corte_total>"); }
    void AddImagem() override { lTexto << QStringLiteral("</ce></logo></ae>"); }
    void LimparBuf() override { lTexto.clear(); }
    void AbrirGaveta() override;

    int TimeSleep = 50;
    bool PularLinha = false;
    // The caller's text printed as it is: every "<" goes out as a one-character block the
    // decoder copies without reading tags, so a product or customer name cannot cut, open the
    // drawer or change the layout.
    static QString TextoLiteral(const QString &texto);

protected:
    void VerificarRetorno(qint16) override {}
    // Settings of one model: component model, serial parameters, pause, blank lines, the logo's
    // key pair when the station sets none, and the code page (pc850 unless said).
    void configurar(int modelo, const QString &params, int timeSleep, bool pularLinha, int kc1, int kc2, int pagina = -1);

private:
    std::unique_ptr<TFxPosPrinter> m_pos;
};

class TBematechPos : public TPosPrinter { public: TBematechPos(); };
class TEpsonPos : public TPosPrinter { public: TEpsonPos(); };
class TDarumaPos : public TPosPrinter { public: TDarumaPos(); };
class TElginPos : public TPosPrinter { public: TElginPos(); };
class TTancaPos : public TPosPrinter { public: TTancaPos(); };
