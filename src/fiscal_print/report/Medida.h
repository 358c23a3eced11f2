#pragma once
#include <QFont>
#include <QPaintDevice>

class QPainter;

// Report pixels: 96 per inch, whatever the device. Text is measured on one fixed device of that
// resolution, so a layout comes out the same on the screen, a PDF and a printer.
namespace fimp::rel {

constexpr double kPixelsPorPolegada = 96;
inline double mmParaPixels(double mm) { return mm * kPixelsPorPolegada / 25.4; }
inline double pixelsParaMm(double px) { return px * 25.4 / kPixelsPorPolegada; }
// Maps the fonts the layouts name to the installed Liberation fonts; done by dispositivoDeMedida.
void SubstituirFontesDoRelatorio();
// A device of 96 dots per inch to measure and resolve fonts against.
QPaintDevice &dispositivoDeMedida();
// `f` for a painter scaled to report pixels: its points count at 96 per inch, not at the device's.
QFont fonteParaPintor(const QPainter &p, const QFont &f);

} // namespace fimp::rel
