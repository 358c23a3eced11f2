#pragma once
#include "printers/MiniImpressora.h"

#include <memory>

class QPrinter;

// Receipt printers installed in the system's print spooler (CUPS): text lines drawn with a
// monospaced font; barcodes, images, cuts and the drawer give nothing on paper.
class TSpooler : public AMiniImpressora {
public:
    TSpooler();
    ~TSpooler() override;
    bool Imprimir(bool LimparBuffer) override;
    void CarregarImagem(const QString &Arquivo) override { sImagem = Arquivo; }
    void AddTexto(const QString &Texto, const TFonteMiniImpressora *Fonte) override;
    void AddCodigoBarras(const QString &CodigoBarras, TCodigoBarras Tipo) override;
    void AddCorte() override {}
    void AddImagem() override;
    void LimparBuf() override { lTexto.clear(); }
    void AbrirGaveta() override {}

    QString NomeImpressora() const { return m_impressora; }
    // The text of a line as drawn: density "1" 57 columns, "3" 24, else 48; alignment "C" centres
    // with leading blanks, "D" right-aligns, "E" leaves it.
    static QString PrepararLinha(const QString &texto, QChar densidade, QChar alinhamento);

protected:
    void VerificarRetorno(qint16) override {}

private:
    QString sImagem;
    QString m_impressora;
    int Y = 0;
};

// Behaves exactly as TSpooler.
class TElginSpooler : public TSpooler {
public:
    using TSpooler::TSpooler;
};
