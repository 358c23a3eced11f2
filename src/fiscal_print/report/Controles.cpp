/*
 * Measures and paints the controls of a report band. A control first tells the height it needs,
 * and desenhar then paints it with the caller's QPainter in the area it was given. Text controls
 * share their flags and take the font through fonteParaPintor. QR codes and barcodes are worked
 * out anew from their text at each drawing, and nothing is painted when that text cannot be
 * encoded. Drawing leaves the control unchanged, so one control can be painted repeatedly.
 */
#include "fiscal_print/report/Controles.h"

#include "fiscal_print/report/Medida.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace fimp::rel {

namespace {

int flagsDeTexto(Qt::Alignment a, bool quebrar) { return int(a) | (quebrar ? int(Qt::TextWordWrap) : 0); }

} // namespace

void TRotulo::desenhar(QPainter &p, const QRectF &area, const TPaginaAtual &) const
{
    p.setPen(Cor);
    p.setFont(fonteParaPintor(p, Fonte));
    p.drawText(area, flagsDeTexto(Alinhamento, false), Texto);
}

double TMemo::alturaNecessaria() const
{
    const QFontMetricsF fm(Fonte, &dispositivoDeMedida());
    // The huge height leaves only the width to limit the text. The flags match those in desenhar,
    // so measuring and painting wrap by the same rule.
    const QRectF r = fm.boundingRect(QRectF(0, 0, Area.width(), 1e7), flagsDeTexto(Alinhamento, true), Texto);
    // Rounded up so that no part of a pixel is lost, and never less than the designed height.
    return std::max(Area.height(), std::ceil(r.height()));
}

void TMemo::desenhar(QPainter &p, const QRectF &area, const TPaginaAtual &) const
{
    p.setPen(Cor);
    p.setFont(fonteParaPintor(p, Fonte));
    p.drawText(area, flagsDeTexto(Alinhamento, true), Texto);
}

QString TNumeroPagina::texto(const TPaginaAtual &pg) const
{
    QString t = Texto;
    return t.replace(QStringLiteral("%1"), QString::number(pg.pagina)).replace(QStringLiteral("%2"), QString::number(pg.paginas));
}

void TNumeroPagina::desenhar(QPainter &p, const QRectF &area, const TPaginaAtual &pg) const
{
    p.setPen(Cor);
    p.setFont(fonteParaPintor(p, Fonte));
    p.drawText(area, flagsDeTexto(Alinhamento, false), texto(pg));
}

void TLinha::desenhar(QPainter &p, const QRectF &area, const TPaginaAtual &) const
{
    QPen pen(Cor, Espessura, Pontilhada ? Qt::DotLine : Qt::SolidLine);
    p.setPen(pen);
    // The rule runs through the middle of its area; a square area counts as horizontal.
    if (area.width() >= area.height()) {
        const double y = area.center().y();
        p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
    } else {
        const double x = area.center().x();
        p.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
    }
}

void TMoldura::desenhar(QPainter &p, const QRectF &area, const TPaginaAtual &) const
{
    // NoPen is needed for zero, since Qt draws a pen of width 0 as a one-pixel line.
    p.setPen(Espessura > 0 ? QPen(Cor, Espessura) : QPen(Qt::NoPen));
    p.setBrush(Preenchimento.isValid() ? QBrush(Preenchimento) : QBrush(Qt::NoBrush));
    // A pen paints half its width on each side of the path, so moving in by half keeps the frame
    // inside its area.
    const double m = Espessura / 2;
    p.drawRect(area.adjusted(m, m, -m, -m));
}

double TImagem::alturaNecessaria() const
{
    return AutoTamanho && !Imagem.isNull() ? Imagem.height() : Area.height();
}

void TImagem::desenhar(QPainter &p, const QRectF &area, const TPaginaAtual &) const
{
    if (Imagem.isNull())
        return;
    QRectF alvo(area.topLeft(), AutoTamanho ? QSizeF(Imagem.size()) : area.size());
    if (!AutoTamanho && !Esticar) {
        // Proportions kept: the picture as large as the area allows, larger than itself only
        // when scaled.
        QSizeF s = QSizeF(Imagem.size());
        // A 200 by 100 picture in a 77 by 50 area becomes 77 by 38.5; one of 20 by 10 keeps its
        // size unless Dimensionar is set.
        if (Dimensionar || s.width() > alvo.width() || s.height() > alvo.height())
            s.scale(alvo.size(), Qt::KeepAspectRatio);
        alvo.setSize(s);
    }
    // An auto-sized picture may differ from its area, so it stays at the top left corner.
    if (Centralizar && !AutoTamanho)
        alvo.moveCenter(area.center());
    p.drawImage(alvo, Imagem);
}

void TImagemQRCode::desenhar(QPainter &p, const QRectF &area, const TPaginaAtual &) const
{
    QImage qr;
    DesenharQRCode(Texto, qr, Encoding);
    if (qr.isNull())
        return;
    const double lado = std::min(area.width(), area.height());
    QRectF alvo(0, 0, lado, lado);
    alvo.moveCenter(area.center());
    // The hint belongs to the shared painter, so it is saved here and restored for the controls
    // painted next.
    const bool suave = p.testRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(alvo, qr);
    p.setRenderHint(QPainter::SmoothPixmapTransform, suave);
}

std::vector<int> ModulosCode128C(const QString &digitos)
{
    // Indexed by symbol value. Each entry but the last has six widths, so every symbol starts on a
    // bar; the seventh width of the stop makes the code end on one.
    static const char *const padroes[] = {
        "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213", "221312",
        "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132", "221231", "213212",
        "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211", "212123", "212321", "232121",
        "111323", "131123", "131321", "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331",
        "132131", "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131", "311123",
        "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111", "111224", "111422", "121124",
        "121421", "141122", "141221", "112214", "112412", "122114", "122411", "142112", "142211", "241211", "221114",
        "413111", "241112", "134111", "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112",
        "421211", "212141", "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
        "113141", "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};
    if (digitos.isEmpty() || digitos.size() % 2 != 0)
        return {};
    // Only ASCII digits pass, which keeps the pair values below between 0 and 99 and inside the
    // table.
    for (QChar c : digitos)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return {};
    std::vector<int> simbolos{105};   // start C
    int soma = 105;
    for (qsizetype k = 0; k < digitos.size(); k += 2) {
        const int v = (digitos[k].unicode() - '0') * 10 + (digitos[k + 1].unicode() - '0');
        // Each pair is weighted by its position, from 1. "1234" gives 105 + 12 * 1 + 34 * 2 = 185,
        // and 185 % 103 makes the check symbol 82.
        soma += v * int(k / 2 + 1);
        simbolos.push_back(v);
    }
    simbolos.push_back(soma % 103);
    simbolos.push_back(106);
    std::vector<int> modulos;
    for (int s : simbolos)
        for (const char *c = padroes[s]; *c; ++c)
            modulos.push_back(*c - '0');
    return modulos;
}

void TCodigoBarras128C::desenhar(QPainter &p, const QRectF &area, const TPaginaAtual &) const
{
    const std::vector<int> m = ModulosCode128C(Digitos);
    int total = 0;
    for (int w : m)
        total += w;
    // An unusable digit string gives no modules; leaving here also avoids dividing by zero.
    if (total == 0)
        return;
    // "1234" takes four symbols of 11 modules and a stop of 13, 57 in all, so an area 114 wide
    // gives bars in steps of 2.
    const double largura = area.width() / total;
    double x = area.left();
    for (size_t k = 0; k < m.size(); ++k) {
        // Even positions are bars and odd ones spaces, which only move x forward.
        if (k % 2 == 0)
            p.fillRect(QRectF(x, area.top(), m[k] * largura, area.height()), Qt::black);
        x += m[k] * largura;
    }
}

} // namespace fimp::rel
