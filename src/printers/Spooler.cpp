/*
 * Keeps a voucher as marked strings and draws them through QPainter on a printer obtained from
 * SpoolerProvider. AddTexto puts a 13-character style block before the text, and Imprimir cuts
 * that block off again to choose font, density and alignment. PrepararLinha aligns by adding
 * blanks, which works because the font is monospaced. The member Y carries the vertical position
 * through one job and returns to zero on each new page.
 */
#include "printers/Spooler.h"

#include "core/ClassErrors.h"
#include "core/ConfigIni.h"
#include "printers/SpoolerProvider.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>

namespace {
QString blocoFonte(const TFonteMiniImpressora *f)
{
    // The flags stand at the odd positions 1 to 11 and the block is 13 characters long; Imprimir
    // reads by these same positions, so both must change together. Bold and centred gives
    // "<S,N,N,N,2,C>".
    QString b = QStringLiteral("<N,N,N,N,2,E>");
    if (!f) return b;
    auto sn = [](bool v) { return v ? QLatin1Char('S') : QLatin1Char('N'); };
    b[1] = sn(f->Negrito);
    b[3] = sn(f->Italico);
    b[5] = sn(f->Sublinhado);
    b[7] = sn(f->FonteElite);
    b[9] = f->Densidade == Condensado ? QLatin1Char('1') : f->Densidade == Expandido ? QLatin1Char('3') : QLatin1Char('2');
    b[11] = f->Alinhamento == Centralizado ? QLatin1Char('C') : f->Alinhamento == ADireita ? QLatin1Char('D') : QLatin1Char('E');
    return b;
}
}

TSpooler::TSpooler()
{
    fSpooler = true;
    ISpoolerProvider &sp = SpoolerProvider::instance();
    // The spooler's default stays in use unless the configured name is among the installed
    // printers.
    m_impressora = sp.padrao();
    const QString nome = TConfigIni::GetInstance().MiniImpressora().Impressora();
    if (GetIndiceImpressora(nome) >= 0) m_impressora = nome;
}

TSpooler::~TSpooler() { lTexto.clear(); }

void TSpooler::AddTexto(const QString &Texto, const TFonteMiniImpressora *Fonte)
{
    lTexto << QStringLiteral("<Texto>") + blocoFonte(Fonte) + Texto;
}

void TSpooler::AddCodigoBarras(const QString &CodigoBarras, TCodigoBarras Tipo)
{
    lTexto << QStringLiteral("<CodigoBarras><") + NomeCodigoBarras(Tipo) + QStringLiteral(">") + CodigoBarras;
}

void TSpooler::AddImagem() { lTexto << QStringLiteral("<Imagem>") + sImagem; }

QString TSpooler::PrepararLinha(const QString &texto, QChar densidade, QChar alinhamento)
{
    const int largura = densidade == '1' ? 57 : densidade == '3' ? 24 : 48;
    if (alinhamento == 'C') {
        // Ten characters at normal density get (48 - 10) / 2 = 19 leading blanks. Text as wide as
        // the line or wider comes back unchanged, not cut.
        const int n = (largura - int(texto.size())) / 2;
        return n > 0 ? QString(n, ' ') + texto : texto;
    }
    if (alinhamento == 'D') return texto.size() >= largura ? texto : texto.rightJustified(largura, ' ');
    return texto;
}

bool TSpooler::Imprimir(bool LimparBuffer)
{
    const QStringList entradas = lTexto;
    if (LimparBuffer) lTexto.clear();   // emptied also when the job fails
    // Declared before the painter, so that on an exception the painter is destroyed first, while
    // its device still exists.
    std::unique_ptr<QPrinter> printer = SpoolerProvider::instance().criar(m_impressora);
    QPainter p;
    if (!printer || !p.begin(printer.get()))
        throw EMavoError(QStringLiteral("Não foi possível iniciar a impressão na impressora \"%1\".")
                             .arg(m_impressora.isEmpty() ? QStringLiteral("padrão") : m_impressora));
    QFont fonte(QStringLiteral("DejaVu Sans Mono"), 8);
    fonte.setStyleHint(QFont::Monospace);
    p.setFont(fonte);
    const int alturaPagina = printer->height();
    Y = 0;
    auto avancar = [&](int altura) {
        Y += altura;
        // Runs after the advance, so the page changes once Y has passed the bottom edge.
        if (Y > alturaPagina) {
            printer->newPage();
            Y = 0;
        }
    };
    for (const QString &entrada : entradas) {
        if (entrada.contains(QStringLiteral("<Texto>"))) {
            // 7 is the length of "<Texto>"; the 13 characters after it are the style block and the
            // rest is the text.
            const int ini = int(entrada.indexOf(QStringLiteral("<Texto>"))) + 7;
            const QString bloco = entrada.mid(ini, 13);
            const QString texto = entrada.mid(ini + 13);
            auto car = [&bloco](int i) { return i < bloco.size() ? bloco.at(i) : QChar(); };
            QFont f(QStringLiteral("DejaVu Sans Mono"), 8);
            f.setStyleHint(QFont::Monospace);
            f.setBold(car(1) == 'S');
            f.setItalic(car(3) == 'S');
            f.setUnderline(car(5) == 'S');
            f.setStrikeOut(car(7) == 'S');
            const QChar dens = car(9), alin = car(11);
            f.setPointSize(dens == '1' ? 7 : dens == '3' ? 16 : 8);
            p.setFont(f);
            // Measured against the printer, so heights are in the same device units as
            // alturaPagina.
            const QFontMetrics fm(f, printer.get());
            const int altura = fm.height() + 5;
            // Each line of a multi-line entry on its own line; a line that would cross the page
            // edge starts the next page instead of being cut off.
            const QStringList linhas = QString(texto).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split('\n');
            for (int i = 0; i < linhas.size(); ++i) {
                // The test for Y > 0 avoids an empty page when a line is taller than the page
                // itself.
                if (Y > 0 && Y + fm.height() > alturaPagina) {
                    printer->newPage();
                    Y = 0;
                }
                // drawText places the baseline, so the ascent is added to make Y the top of the
                // line.
                p.drawText(0, Y + fm.ascent(), PrepararLinha(linhas[i], dens, alin));
                // Advances between lines only; the step after the last line is made once, below
                // the loop.
                if (i + 1 < linhas.size()) avancar(altura);
            }
            avancar(altura);
        } else {
            // Barcode and image entries leave a blank gap, one line high in the font of the last
            // text drawn.
            avancar(QFontMetrics(p.font(), printer.get()).height() + 5);
        }
    }
    p.end();
    return true;
}
