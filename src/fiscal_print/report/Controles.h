#pragma once
#include "fiscal_print/QRCodeImagem.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>
#include <memory>
#include <vector>

class QPainter;

// The printable parts of a band. Positions and sizes are report pixels (96 per inch) from the
// band's top left corner; fonts are sized in points.
namespace fimp::rel {

struct TPaginaAtual {
    int pagina = 1;    // within its own report of a chained job
    int paginas = 1;
};

class TControle {
public:
    virtual ~TControle() = default;
    QRectF Area;
    bool Visivel = true;
    // The height the control needs at its width (memos grow with their text).
    virtual double alturaNecessaria() const { return Area.height(); }
    // `area` is where it lands on the page, already grown.
    virtual void desenhar(QPainter &p, const QRectF &area, const TPaginaAtual &pg) const = 0;
    // What an HTML export shows of it; empty for drawings.
    virtual QString texto(const TPaginaAtual &) const { return QString(); }
    virtual bool ehTexto() const { return false; }
    // A copy as the control stands now: a laid-out page keeps what a handler set for that print.
    virtual std::unique_ptr<TControle> copia() const = 0;
    QFont Fonte;
    Qt::Alignment Alinhamento = Qt::AlignLeft | Qt::AlignTop;
    QColor Cor = Qt::black;   // of texts and rules
};

class TRotulo : public TControle {
public:
    std::unique_ptr<TControle> copia() const override { return std::make_unique<TRotulo>(*this); }
    QString Texto;
    void desenhar(QPainter &p, const QRectF &area, const TPaginaAtual &pg) const override;
    QString texto(const TPaginaAtual &) const override { return Texto; }
    bool ehTexto() const override { return true; }
};

// Wraps at its width and grows downwards to hold all its lines.
class TMemo : public TRotulo {
public:
    std::unique_ptr<TControle> copia() const override { return std::make_unique<TMemo>(*this); }
    double alturaNecessaria() const override;
    void desenhar(QPainter &p, const QRectF &area, const TPaginaAtual &pg) const override;
};

// "%1" the page number, "%2" the page count, both of its own report.
class TNumeroPagina : public TRotulo {
public:
    std::unique_ptr<TControle> copia() const override { return std::make_unique<TNumeroPagina>(*this); }
    TNumeroPagina() { Texto = QStringLiteral("%1"); }
    void desenhar(QPainter &p, const QRectF &area, const TPaginaAtual &pg) const override;
    QString texto(const TPaginaAtual &pg) const override;
};

// A rule along the longer side of its area, solid or dotted.
class TLinha : public TControle {
public:
    std::unique_ptr<TControle> copia() const override { return std::make_unique<TLinha>(*this); }
    bool Pontilhada = false;
    double Espessura = 1;
    void desenhar(QPainter &p, const QRectF &area, const TPaginaAtual &pg) const override;
};

class TMoldura : public TControle {
public:
    std::unique_ptr<TControle> copia() const override { return std::make_unique<TMoldura>(*this); }
    double Espessura = 1;      // 0: no frame
    QColor Preenchimento;      // the inside; none when unset
    void desenhar(QPainter &p, const QRectF &area, const TPaginaAtual &pg) const override;
};

class TImagem : public TControle {
public:
    std::unique_ptr<TControle> copia() const override { return std::make_unique<TImagem>(*this); }
    QImage Imagem;
    bool AutoTamanho = false;   // the area takes the picture's own size
    bool Esticar = false;       // fills the area, proportions lost
    bool Dimensionar = false;   // as large as the area allows with its proportions, enlarged too
    bool Centralizar = false;
    double alturaNecessaria() const override;
    void desenhar(QPainter &p, const QRectF &area, const TPaginaAtual &pg) const override;
};

// A QR code scaled to its area without smoothing, so modules stay sharp.
class TImagemQRCode : public TControle {
public:
    std::unique_ptr<TControle> copia() const override { return std::make_unique<TImagemQRCode>(*this); }
    QString Texto;
    TQRCodeEncoding Encoding = qrUTF8NoBOM;
    void desenhar(QPainter &p, const QRectF &area, const TPaginaAtual &pg) const override;
};

// Code 128, set C: a digit string of even length, bars spread over the area's width.
class TCodigoBarras128C : public TControle {
public:
    std::unique_ptr<TControle> copia() const override { return std::make_unique<TCodigoBarras128C>(*this); }
    QString Digitos;
    void desenhar(QPainter &p, const QRectF &area, const TPaginaAtual &pg) const override;
};

// The module widths (bar, space, bar, ...) of Code 128 C for `digitos`: start, pairs, check
// symbol and stop; empty when the text is not an even number of digits.
std::vector<int> ModulosCode128C(const QString &digitos);

} // namespace fimp::rel
