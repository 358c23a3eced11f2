/*
 * Builds the consumer invoice receipt for a paper roll and sends it to preview, printer or PDF.
 * The entry points, directly or through one another, fix the note with DefinirNota and then call
 * ExecutarRelatorio, which fills a report through MontarRelatorio; that picks the sale or the
 * cancellation layout. Both layouts stack bands with TMontagem, whose text helpers take a y and
 * return the y below, and the final y becomes the band's height. The note is kept as a pointer in
 * the object, so DefinirNota has to run before a title or layout is built.
 */
#include "fiscal_print/FxNFeDANFCeFortes.h"

#include "core/ClassErrors.h"
#include "fiscal_print/ExtratoTextos.h"
#include "fiscal_print/FxDFeReportFortes.h"
#include "fiscal_print/TextoImpressao.h"
#include "fiscal_print/report/Impressao.h"
#include "fiscal_print/report/Medida.h"
#include "fiscal_print/report/Relatorio.h"
#include "fiscal_xml/NFe.h"
#include "nfe/FxNFe.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

namespace fimp {

using namespace rel;

namespace {

const Currency kZero;
const QString kNaoEnviada = QStringLiteral("NFC-E NÃO ENVIADA PARA SEFAZ");

// Fonts are given in pixels at 96 per inch, as the layout was drawn.
QFont fonte(double pixels, bool negrito = false, bool italico = false)
{
    // At 96 pixels per inch, 12 pixels give 9 points. The size stays fractional: 9 pixels give
    // 6.75 points.
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(pixels * 72.0 / kPixelsPorPolegada);
    f.setBold(negrito);
    f.setItalic(italico);
    return f;
}

// Rounded up, so a line placed under another by this height does not touch it by a fraction of a
// pixel.
double alturaDe(const QFont &f) { return std::ceil(QFontMetricsF(f, &dispositivoDeMedida()).height()); }
double larguraDe(const QString &t, const QFont &f) { return QFontMetricsF(f, &dispositivoDeMedida()).horizontalAdvance(t); }

QString dinheiro(const Currency &v) { return FormatarFloat(QStringLiteral(",0.00"), v.toDouble()); }
// The sign is put in front of the pattern, not taken from the number, so the amount passed must be
// positive.
QString comSinal(const QString &sinal, const Currency &v) { return FormatarFloat(sinal + QStringLiteral(",0.00"), v.toDouble()); }
// 3 with width 3 gives "003"; a longer number such as 1234 is kept in full, not cut.
QString zeros(qint64 v, int n) { return QString::number(v).rightJustified(n, QLatin1Char('0')); }
QString dataHora(const QDateTime &d) { return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : QString(); }

// A ";" in the note's free texts stands for a line break on the receipt.
QString linhas(const QString &t) { return QString(t).replace(QLatin1Char(';'), QLatin1Char('\n')); }

QString enderecoConsumidor(const fis::TDest &d)
{
    const fis::TenderDest &e = d.EnderDest;
    // Blank parts are skipped so the join leaves no double blanks. A consumer without an address
    // gives an empty text, which the sale layout uses to omit the line.
    QStringList partes;
    for (const QString &p : {e.xLgr, e.nro, e.xCpl, e.xBairro, e.xMun})
        if (!p.trimmed().isEmpty())
            partes << p.trimmed();
    return partes.join(QLatin1Char(' '));
}

// Bands one under the other, each built from what it prints; `x` and `w` the area inside the
// band's side margins.
class TMontagem {
public:
    // The usable width is read once, at construction, so MontarRelatorio sets the paper and the
    // margins before a layout creates this object.
    TMontagem(TRelatorio &r, double margem) : m_r(r), x(margem), w(r.larguraUtil() - 2 * margem) {}

    // Height 0 is for bands whose content decides it: the caller adds the elements first and then
    // sets Altura.
    TBanda &banda(double altura = 0, TTipoBanda tipo = tbDetalhe)
    {
        TBanda &b = m_r.adicionarBanda(tipo);
        b.Altura = altura;
        return b;
    }
    TMemo &memo(TBanda &b, double y, const QString &t, const QFont &f, Qt::Alignment a, double mx, double mw)
    {
        // Created one line tall, then stretched by ajustar once text and font are known. A caller
        // that changes the font later must call ajustar again.
        TMemo &m = b.adicionar<TMemo>(QRectF(mx, y, mw, alturaDe(f)));
        m.Texto = t;
        m.Fonte = f;
        m.Alinhamento = a | Qt::AlignTop;
        ajustar(m);
        return m;
    }
    // The memo's area as tall as its wrapped text: the band's height already counts every line,
    // and a shorter area would make the band grow by the extra lines once more.
    static void ajustar(TMemo &m)
    {
        // The height goes back to one line of the current font before measuring, so a memo
        // adjusted a second time starts as a new one does.
        m.Area.setHeight(alturaDe(m.Fonte));
        m.Area.setHeight(m.alturaNecessaria());
    }
    // Text across the area at `y` that wraps; the y under it.
    double texto(TBanda &b, double y, const QString &t, const QFont &f, Qt::Alignment a = Qt::AlignHCenter)
    {
        return y + memo(b, y, t, f, a, x, w).alturaNecessaria();
    }
    // A label at the left and its value at the right of one row.
    double par(TBanda &b, double y, const QString &rotulo, const QString &valor, const QFont &f)
    {
        // Label and value both get the full width and differ in alignment. Either may wrap, so the
        // row is as tall as the taller one.
        const double hr = memo(b, y, rotulo, f, Qt::AlignLeft, x, w).Area.height();
        return y + std::max(hr, memo(b, y, valor, f, Qt::AlignRight, x, w).Area.height());
    }
    void linhaPar(const QString &rotulo, const QString &valor, const QFont &f)
    {
        TBanda &b = banda();
        b.Altura = par(b, 0, rotulo, valor, f);
    }
    // A rule drawn with a 2-pixel pen in an 8-pixel strip; the y under it.
    double regra(TBanda &b, double y)
    {
        // 3 pixels above, 2 of line and 3 below make up the 8 that are returned.
        TLinha &l = b.adicionar<TLinha>(QRectF(x, y + 3, w, 2));
        l.Espessura = 2;
        return y + 8;
    }

    TRelatorio &m_r;
    const double x, w;
};

} // namespace

TFxNFeDANFCeFortes::TFxNFeDANFCeFortes() : FonteLinhaItem(QStringLiteral("Lucida Console")) { FonteLinhaItem.setPointSize(7); }

QString TFxNFeDANFCeFortes::AjustarDescricao(const QString &xProd, const QString &linha, double largura, const QFont &fonte)
{
    // 40 pixels are held back from the width. The description field starts at 10 characters and
    // grows by one until the line reaches the target, so whatever follows the description ends
    // close to the right edge.
    const double alvo = largura - 40;
    if (alvo <= 0)
        return QString();
    const QString descricao = xProd.trimmed();
    QString r;
    // A font whose blanks take no room would never reach the width: stop when the line stops growing.
    double anterior = -1;
    // At n = 12 "Café" is padded with 8 blanks, while a 30-letter name is cut to 12 letters. The
    // first line to reach the target is returned, so even a line with long fixed parts keeps 10
    // characters of description.
    for (int n = 10;; ++n) {
        r = QString(linha).replace(QStringLiteral("[DesProd]"), descricao.left(n).leftJustified(n, QLatin1Char(' ')));
        const double l = larguraDe(r, fonte);
        if (l >= alvo || l <= anterior)
            return r;
        anterior = l;
    }
}

QString TFxNFeDANFCeFortes::EnderecoEmitente() const
{
    const fis::TEmit &e = m_nfe->Emit;
    const fis::TenderEmit &d = e.EnderEmit;
    QString t = d.xLgr;
    // Each separator belongs to the part after it, so a missing part takes its separator away too:
    // "Rua A", "10", no complement, "Centro", "Campinas" and "SP" give "Rua A, 10 Centro -
    // Campinas - SP".
    auto parte = [&t](const QString &sep, const QString &v) {
        if (!v.isEmpty())
            t += sep + v;
    };
    parte(QStringLiteral(", "), d.nro);
    parte(QStringLiteral(" "), d.xCpl);
    parte(QStringLiteral(" "), d.xBairro);
    parte(QStringLiteral(" - "), d.xMun);
    parte(QStringLiteral(" - "), d.UF);
    // The postal code is a number here, and 0 counts as not given.
    if (d.CEP > 0)
        t += QLatin1Char(' ') + FormatarCEP(QString::number(d.CEP));
    parte(QStringLiteral(" Fone: "), d.fone);
    if (!e.IE.isEmpty())
        t += QStringLiteral(" I.E.: ") + FormatarIE(e.IE, d.UF);
    return t;
}

QString TFxNFeDANFCeFortes::IdentificacaoEmitente() const
{
    const fis::TEmit &e = m_nfe->Emit;
    QString t = QStringLiteral("CNPJ:") + e.CNPJCPF;
    if (!e.IE.isEmpty())
        t += QStringLiteral(" IE:") + e.IE;
    if (!e.IM.isEmpty())
        t += QStringLiteral(" IM:") + e.IM;
    return t;
}

void TFxNFeDANFCeFortes::DefinirNota(fis::TNFe *nfe)
{
    // The pointer is kept without taking ownership, so a caller's note must stay alive until the
    // print call ends. A null argument selects the first note of the linked component; with no
    // component linked there is no note to fall back on and the call raises.
    if (nfe) {
        m_nfe = nfe;
        return;
    }
    if (!FxNFe())
        throw EFxNFeException(QStringLiteral("Componente FxNFe não atribuído"));
    m_nfe = &FxNFe()->NotasFiscais().GetItem(0).NFe();
}

void TFxNFeDANFCeFortes::ImprimirDANFE(fis::TNFe *nfe)
{
    DefinirNota(nfe);
    ExecutarRelatorio(false, false, false);
}

void TFxNFeDANFCeFortes::ImprimirDANFEResumido(fis::TNFe *nfe)
{
    DefinirNota(nfe);
    // The second flag leaves out the item rows and their heading; totals, payments and the key
    // still print.
    ExecutarRelatorio(false, true, false);
}

void TFxNFeDANFCeFortes::ImprimirDANFEPDF(fis::TNFe *nfe)
{
    DefinirNota(nfe);
    ExecutarRelatorio(false, false, true);
}

void TFxNFeDANFCeFortes::ImprimirDANFEResumidoPDF(fis::TNFe *nfe)
{
    DefinirNota(nfe);
    ExecutarRelatorio(false, true, true);
}

void TFxNFeDANFCeFortes::ImprimirDANFECancelado(fis::TNFe *nfe)
{
    DefinirNota(nfe);
    // The first argument chooses the cancellation layout. The object's Cancelada flag is separate:
    // it adds the "NFC-e CANCELADA" line in either layout.
    ExecutarRelatorio(true, true, false);
}

// Events share the cancellation layout, here on preview or printer and below as a PDF.
void TFxNFeDANFCeFortes::ImprimirEVENTO(fis::TNFe *nfe) { ImprimirDANFECancelado(nfe); }

void TFxNFeDANFCeFortes::ImprimirEVENTOPDF(fis::TNFe *nfe)
{
    DefinirNota(nfe);
    ExecutarRelatorio(true, true, true);
}

QString TFxNFeDANFCeFortes::TituloRelatorio(bool cancelamento) const
{
    // The caller's document name wins. Otherwise the digits of the note's ID name the file, and
    // "-cancelado" keeps the cancellation PDF from replacing that of the sale.
    if (!NomeDocumento().isEmpty())
        return NomeDocumento();
    return Digitos(m_nfe->infNFe.ID) + (cancelamento ? QStringLiteral("-cancelado") : QString()) + QStringLiteral("-nfe.xml");
}

void TFxNFeDANFCeFortes::MontarRelatorio(TRelatorio &r, bool cancelamento, bool resumido)
{
    r.Titulo = TituloRelatorio(cancelamento);
    // Zero copies or an empty printer name keep the report's defaults.
    if (NumCopias() > 0)
        r.Impressao.Copias = NumCopias();
    if (!Impressora.isEmpty())
        r.Impressao.Impressora = Impressora;
    r.Impressao.MostrarProgresso = MostraStatus;
    // The dialog is for direct prints with no printer chosen: a preview or a configured printer
    // suppresses it.
    r.Impressao.MostrarDialogo = !MostraPreview && Impressora.isEmpty();
    // 96 pixels an inch to millimetres, a half to the even neighbour: 302 gives 80, 275 gives 73.
    r.LarguraPapelMm = std::nearbyint(LarguraBobina / 3.7795275590551181103);
    // No page breaking and no design height: one page as long as the receipt, whatever
    // FormularioContinuo says, so a cutter never parts the items from the closing blocks.
    r.AlturaPapelMm = 0;
    r.SemQuebraDePagina = true;
    r.MargemEsquerdaMm = MargemEsquerda;
    r.MargemDireitaMm = MargemDireita;
    r.MargemSuperiorMm = MargemSuperior;
    r.MargemInferiorMm = MargemInferior;
    // Cancellation takes precedence and ignores resumido. A sale also loses its items when
    // ImprimeItens is off, even if the full receipt was asked for.
    if (cancelamento)
        MontarCancelamento(r);
    else
        MontarVenda(r, resumido || !ImprimeItens);
}

void TFxNFeDANFCeFortes::ExecutarRelatorio(bool cancelamento, bool resumido, bool pdf)
{
    TRelatorio r;
    MontarRelatorio(r, cancelamento, resumido);
    TComposicao job;
    // The job holds the address of the local report, so previewing, printing and saving have to
    // finish before this method returns.
    job.Relatorios = {&r};

    if (!pdf) {
        if (MostraPreview) {
            Visualizar(job);
            return;
        }
        // A failed print raises only when it comes with a message; false with an empty text ends
        // quietly.
        QString erro;
        if (!Imprimir(job, &erro) && !erro.isEmpty())
            throw EMavoError(erro);
        return;
    }

    // A save never leaves the name of an earlier note's file behind: a mail would attach it.
    setArquivoPDF(QString());
    // Checked before the folder is created, so a job without pages leaves no file behind.
    if (job.paginar().empty())
        throw EMavoError(QStringLiteral("Erro ao gerar o DANFE em PDF: nenhuma página gerada"));
    // The title's extension is swapped for ".pdf": "123-nfe.xml" becomes "123-nfe.pdf". Only the
    // part after the last dot is cut, and a title without extension keeps its full name.
    const QFileInfo titulo(r.Titulo);
    const QString nome = PathPDF() + (titulo.suffix().isEmpty() ? titulo.fileName() : titulo.completeBaseName()) + QStringLiteral(".pdf");
    // The folder may not exist yet on a first save.
    QDir().mkpath(QFileInfo(nome).path());
    TFiltroPDF filtro;
    filtro.NomeArquivo = nome;
    filtro.MostrarProgresso = MostraStatus;
    QString erro;
    if (!SalvarPDF(job, filtro, &erro))
        throw EMavoError(erro);
    // Stored only after the save succeeded, so after a failure the path stays empty, as cleared
    // above.
    setArquivoPDF(nome);
}

void TFxNFeDANFCeFortes::MontarVenda(TRelatorio &r, bool resumido)
{
    // Bands are added in print order, from issuer to foot. The texts shared by the two QR code
    // arrangements are prepared once, before either is drawn.
    const fis::TNFe &n = *m_nfe;
    const fis::TEmit &e = n.Emit;
    const fis::TICMSTot &tot = n.Total.ICMSTot;
    TMontagem m(r, mmParaPixels(2));
    const double x = m.x, w = m.w;
    const QFont f7n = fonte(7, true), f8n = fonte(8, true), f9 = fonte(9), f9n = fonte(9, true);
    const bool lateral = ImprimeQRCodeLateral;
    const QString protocolo = n.procNFe.nProt.trimmed();
    const bool homologacao = n.Ide.tpAmb == taHomologacao;
    // Contingency counts as pending only while there is no protocol; once the note has one, the
    // notice goes away although the emission type is unchanged.
    const bool contingenciaPendente = n.Ide.tpEmis != teNormal && protocolo.isEmpty();

    // The issuer, the logo above it or at its left; without a logo the texts are centred.
    {
        TBanda &b = m.banda();
        // The picture is loaded into a temporary first, because the position and alignment of the
        // text depend on whether it loads. A logo that cannot be read gives the centred layout,
        // with no empty frame.
        TImagem logo;
        const bool temLogo = TDFeReportFortes::CarregarLogo(logo, Logo);
        double xt = x, yt = 0;
        if (temLogo) {
            TImagem &img = b.adicionar<TImagem>(QRectF(x, 0, TamanhoLogoWidth, TamanhoLogoHeight));
            img.Imagem = logo.Imagem;
            img.Centralizar = true;
            img.Dimensionar = true;
            img.AutoTamanho = ExpandeLogoMarca;
            // At the left, the text column starts 4 pixels after the logo. Above, the logo is
            // centred and the text starts 2 pixels under the height the image says it needs, not
            // under the configured one.
            if (ImprimeLogoLateral)
                xt = x + TamanhoLogoWidth + 4;
            else {
                img.Area.moveLeft(x + (w - TamanhoLogoWidth) / 2);
                yt = img.alturaNecessaria() + 2;
            }
        }
        const Qt::Alignment a = temLogo ? Qt::AlignLeft : Qt::AlignHCenter;
        const double wt = x + w - xt;
        // Writes one paragraph and moves yt down by its wrapped height, so the order of the calls
        // is the order on paper.
        auto cliche = [&](const QString &t, const QFont &f) { yt += m.memo(b, yt, t, f, a, xt, wt).alturaNecessaria(); };
        if (ImprimeNomeFantasia)
            cliche(e.xFant, fonte(12, true));
        cliche(QStringLiteral("CNPJ: ") + FormatarCNPJ(e.CNPJCPF) + QLatin1Char(' ') + e.xNome, f9);
        cliche(EnderecoEmitente(), f9);
        // A logo at the side may be taller than the text, so its height is the minimum: 60 pixels
        // of text beside an 80-pixel logo give a band of 82.
        b.Altura = std::max(yt, temLogo && ImprimeLogoLateral ? double(TamanhoLogoHeight) : 0.0) + 2;
    }
    {
        TBanda &b = m.banda();
        b.Altura = m.texto(b, 0, QStringLiteral("DOCUMENTO AUXILIAR DA NOTA FISCAL DE CONSUMIDOR ELETRÔNICA"), f7n) + 2;
    }
    if (n.Ide.tpEmis != teNormal || homologacao) {
        QStringList t;
        if (homologacao)
            t << QStringLiteral("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO") << QStringLiteral("SEM VALOR FISCAL");
        if (contingenciaPendente)
            t << QStringLiteral("EMITIDA EM CONTINGÊNCIA") << QStringLiteral("Pendente de Autorização");
        TBanda &b = m.banda();
        // The grey background is added before the text with height 0, because its height is known
        // only after the text has wrapped.
        TMoldura &fundo = b.adicionar<TMoldura>(QRectF(x, 0, w, 0));
        fundo.Espessura = 0;
        fundo.Preenchimento = QColor(Qt::lightGray);
        b.Altura = m.texto(b, 1, t.join(QLatin1Char('\n')), f9n) + 2;
        fundo.Area.setHeight(b.Altura);
    }
    if (!resumido) {
        TBanda &b = m.banda();
        // The heading uses the same justification and right alignment as the items' value row,
        // with the same 10 pixels left free, though in its own font.
        b.Altura = m.texto(b, 0, TDFeReportFortes::EspacejarTextoGrafico(QStringLiteral("#|Cód|Descrição|Qtd|Un|Vl Unit.|Vl Total"), int(w - 10), f9n),
                           f9n, Qt::AlignRight)
                   + 2;
    }

    // Items and their adjustments.
    if (!resumido) {
        const QFont &fi = FonteLinhaItem;
        // An item gets a band of its own, followed by one band for each adjustment it has.
        for (int i = 0; i < n.Det.Count(); ++i) {
            const fis::TProd &p = n.Det.Items(i).Prod;
            const QString numero = zeros(p.nItem, 3), codigo = ManterCodigo(p.cEAN, p.cProd);
            const QString qtd = FormatarQuantidade(p.qCom.toDouble(), false), un = p.uCom.trimmed();
            const QString vun = FormatarValorUnitario(p.vUnCom), total = dinheiro(p.vProd);
            // 2 units at 5.00 give "|2|UN X 5,00|10,00"; the "|" marks are where
            // EspacejarTextoGrafico spreads the columns.
            const QString totais = QLatin1Char('|') + qtd + QLatin1Char('|') + un + QStringLiteral(" X ") + vun + QLatin1Char('|') + total;
            TBanda &b = m.banda();
            double y = 0;
            // With everything on one line the numbers are already in place and "[DesProd]" takes
            // the room that is left, so the description is the part that gets cut.
            if (ImprimeEmUmaLinha()) {
                const QString linha = numero + QLatin1Char(' ') + codigo + QStringLiteral(" [DesProd] ") + qtd + QLatin1Char(' ') + un + QStringLiteral(" X ") + vun
                                      + QLatin1Char(' ') + total;
                y += m.memo(b, y, AjustarDescricao(p.xProd, linha, w, fi), fi, Qt::AlignHCenter, x, w).alturaNecessaria();
            } else {
                QString primeira;
                // Two fixed lines cut the description to the width and leave out the item's extra
                // text. Without that limit the full name wraps and ManterinfAdProd may add the
                // extra text.
                if (ImprimeEmDuasLinhas()) {
                    primeira = AjustarDescricao(p.xProd, numero + QLatin1Char(' ') + codigo + QStringLiteral(" [DesProd]"), w, fi);
                } else {
                    primeira = numero + QLatin1Char(' ') + codigo + QLatin1Char(' ') + p.xProd.trimmed();
                    if (!n.Det.Items(i).infAdProd.trimmed().isEmpty())
                        primeira += ManterinfAdProd(n, i);
                }
                y += m.memo(b, y, primeira, fi, Qt::AlignLeft, x, w).alturaNecessaria();
                y += m.memo(b, y, TDFeReportFortes::EspacejarTextoGrafico(totais, int(w - 10), fi), fi, Qt::AlignRight, x, w).alturaNecessaria();
            }
            b.Altura = y;
            // Turning the item adjustments off does not touch the totals further down, which still
            // list discount, freight and surcharges.
            if (!ImprimeDescAcrescItem)
                continue;
            // Insurance and other expenses print as a single surcharge.
            const Currency acrescimo = p.vSeg + p.vOutro;
            // Each adjustment closes with the net value unless another one follows.
            auto ajuste = [&](const QString &rotulo, const QString &valor, bool liquido, const Currency &vLiquido) {
                TBanda &ba = m.banda();
                double ya = m.par(ba, 0, rotulo, valor, fi);
                if (liquido)
                    ya = m.par(ba, ya, QStringLiteral("Valor Líquido"), dinheiro(vLiquido), fi);
                // The band keeps at least 12 pixels for each row it holds, one or two.
                ba.Altura = std::max(ya, liquido ? 24.0 : 12.0);
            };
            // With a value of 100, discount 10, freight 5 and surcharge 2, the first two rows omit
            // the net value and the last shows 97. With the discount alone, its row shows 90. The
            // conditions look ahead to the rows still to come, so a new kind of adjustment must be
            // added to them as well.
            if (p.vDesc > kZero)
                ajuste(QStringLiteral("Desconto"), comSinal(QStringLiteral("-"), p.vDesc), (p.vFrete + acrescimo) <= kZero, p.vProd - p.vDesc);
            if (p.vFrete > kZero)
                ajuste(QStringLiteral("Frete"), comSinal(QStringLiteral("+"), p.vFrete), acrescimo <= kZero, p.vProd + p.vFrete - p.vDesc);
            if (acrescimo > kZero)
                ajuste(QStringLiteral("Acréscimo"), comSinal(QStringLiteral("+"), acrescimo), true, acrescimo + p.vFrete + p.vProd - p.vDesc);
        }
        m.banda(2);
    }

    // Totals and payments.
    m.linhaPar(QStringLiteral("QTD. TOTAL DE ITENS"), zeros(n.Det.Count(), 3), f9n);
    // The note totals goods and services separately, so the two are added here; this is the amount
    // before discount, freight and surcharges.
    m.linhaPar(QStringLiteral("VALOR TOTAL R$"), dinheiro(tot.vProd + n.Total.ISSQNtot.vServ), f9n);
    if (tot.vDesc > kZero)
        m.linhaPar(QStringLiteral("Descontos R$"), QLatin1Char('-') + dinheiro(tot.vDesc), f9);
    if (tot.vFrete > kZero)
        m.linhaPar(QStringLiteral("Frete R$"), QLatin1Char('+') + dinheiro(tot.vFrete), f9);
    if (tot.vSeg + tot.vOutro > kZero)
        m.linhaPar(QStringLiteral("Acréscimos R$"), QLatin1Char('+') + dinheiro(tot.vSeg + tot.vOutro), f9);
    // Without adjustments this row would repeat the total above, so it is left out.
    if (tot.vFrete + tot.vSeg + tot.vOutro > kZero || tot.vDesc > kZero)
        m.linhaPar(QStringLiteral("VALOR A PAGAR R$"), dinheiro(tot.vNF), f9n);
    m.linhaPar(QStringLiteral("FORMA DE PAGAMENTO"), QStringLiteral("Valor Pago"), f9);
    for (int i = 0; i < n.pag.Count(); ++i)
        m.linhaPar(ManterDescricaoPagamentos(n.pag.Items(i)), dinheiro(n.pag.Items(i).vPag), f9);
    // The change recorded in the note wins; the component's own vTroco fills in only when the note
    // has zero.
    const Currency troco = n.pag.vTroco.isZero() ? vTroco : n.pag.vTroco;
    if (troco > kZero)
        m.linhaPar(QStringLiteral("Troco R$"), dinheiro(troco), f9);

    // Key, consumer and fiscal message.
    const QString via = protocolo.isEmpty() ? QStringLiteral(" Via ") + (ViaConsumidor ? QStringLiteral("Consumidor") : QStringLiteral("Empresa"))
                                            : QString();
    QStringList fiscal;
    if (homologacao)
        fiscal << QStringLiteral("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO") << QStringLiteral("SEM VALOR FISCAL");
    // The processing message goes under the test-environment warning, and the two are handled as
    // one text from here on.
    if (!n.procNFe.xMsg.isEmpty())
        fiscal << n.procNFe.xMsg;
    const QString mensagemFiscal = fiscal.join(QLatin1Char('\n'));
    const QString contingencia = contingenciaPendente ? QStringLiteral("EMITIDA EM CONTINGÊNCIA\nPendente de Autorização") : QString();
    const fis::TDest &d = n.Dest;
    QString idConsumidor, nomeConsumidor;
    // A foreign id comes first, then the tax number. Trimmed text shorter than 12 characters is
    // treated as a CPF, which has 11 digits, and longer text as a CNPJ, which has 14.
    if (!d.idEstrangeiro.isEmpty())
        idConsumidor = QStringLiteral("CONSUMIDOR Id. Estrangeiro: ") + d.idEstrangeiro;
    else if (!d.CNPJCPF.trimmed().isEmpty())
        idConsumidor = d.CNPJCPF.trimmed().size() < 12 ? QStringLiteral("CONSUMIDOR CPF: ") + FormatarCNPJouCPF(d.CNPJCPF.trimmed())
                                                        : QStringLiteral("CONSUMIDOR CNPJ: ") + FormatarCNPJ(d.CNPJCPF);
    // The name is kept only for an identified consumer, so a note with a name but no document
    // prints just the "not identified" text.
    if (idConsumidor.isEmpty())
        idConsumidor = QStringLiteral("CONSUMIDOR NÃO IDENTIFICADO");
    else
        nomeConsumidor = d.xNome.trimmed();
    const QString endereco = enderecoConsumidor(d);
    // Number 1234 prints as "000001234", and series 1 as "001".
    const QString numero = QStringLiteral("NFC-e nº ") + zeros(n.Ide.nNF, 9) + QLatin1Char(' ');
    const QString serie = QStringLiteral("Série ") + zeros(n.Ide.serie, 3) + QLatin1Char(' ');
    // The narrow column beside the QR code needs the parts stacked; at full width they run on and
    // rely on the blanks already at their ends.
    const QString linhaNumero = lateral ? QString(numero + QLatin1Char('\n') + serie + QLatin1Char('\n') + dataHora(NoEstado(n.Ide.dEmi, n.Ide.cUF)) + QLatin1Char('\n') + via)
                                        : QString(numero + serie + dataHora(NoEstado(n.Ide.dEmi, n.Ide.cUF)) + via);
    const QString textoProtocolo = protocolo.isEmpty() ? QString() : QStringLiteral("Protocolo de Autorização: ") + protocolo;
    // A reception date without a protocol prints nothing, so the date does not suggest an
    // authorisation that was not given.
    const QString textoAutorizacao =
        protocolo.isEmpty() || !n.procNFe.dhRecbto.isValid() ? QString() : QStringLiteral("Data de Autorização ") + dataHora(NoEstado(n.procNFe.dhRecbto, n.Ide.cUF));
    {
        TBanda &b = m.banda();
        double y = m.texto(b, 0, QStringLiteral("Consulte pela Chave de Acesso em"), f9n);
        // The address stored in the note comes first. The component is asked only when the note
        // has none, and with neither the text stays empty.
        const QString url = !n.infNFeSupl.urlChave.isEmpty() ? n.infNFeSupl.urlChave
                                                             : FxNFe() ? FxNFe()->GetURLConsultaNFCe(n.Ide.cUF, n.Ide.tpAmb, n.infNFe.Versao())
                                                                       : QString();
        TMemo &u = m.memo(b, y, url, fonte(13), Qt::AlignHCenter, x, w);
        // The font drops, to 5 points at the lowest, to keep the address on one line. A smaller
        // font needs less height, hence the second ajustar before y moves on.
        TDFeReportFortes::DiminuirFonteSeNecessario(u, 5);
        TMontagem::ajustar(u);
        y += u.alturaNecessaria();
        // For a normal emission with status 0 the red notice takes the place of the key. A
        // contingency note shows its key whatever the status.
        if (n.Ide.tpEmis == teNormal && n.procNFe.cStat == 0) {
            TMemo &k = m.memo(b, y, kNaoEnviada, f9n, Qt::AlignHCenter, x, w);
            k.Cor = QColor(Qt::red);
            y += k.alturaNecessaria();
        } else {
            y = m.texto(b, y, extrato::ChaveFormatada(Digitos(n.infNFe.ID)), f9);
        }
        b.Altura = y + 2;
    }
    // In the full-width arrangement consumer, number and protocol go above the QR code. The
    // lateral one prints the same prepared texts beside it, so a change of wording belongs where
    // they are prepared, to reach both.
    if (!lateral) {
        TBanda &b = m.banda();
        double y = m.texto(b, 0, idConsumidor, f9n);
        if (!nomeConsumidor.isEmpty())
            y = m.texto(b, y, nomeConsumidor, f9);
        if (!endereco.isEmpty())
            y = m.texto(b, y, endereco, f9);
        y = m.texto(b, y, linhaNumero, f9n);
        if (!textoProtocolo.isEmpty())
            y = m.texto(b, y, textoProtocolo, f9);
        if (!textoAutorizacao.isEmpty())
            y = m.texto(b, y, textoAutorizacao, f9);
        if (!contingencia.isEmpty())
            y = m.texto(b, y, contingencia, f9n);
        b.Altura = y + 2;
    }
    {
        TBanda &b = m.banda();
        double y = 0;
        if (Cancelada)
            y = m.texto(b, y, QStringLiteral("NFC-e CANCELADA"), f9n);
        // The lateral arrangement prints this message beside the code, so it is skipped here to
        // avoid printing it twice.
        if (!lateral && !mensagemFiscal.trimmed().isEmpty())
            y = m.texto(b, y, mensagemFiscal, f9);
        // The height is 0 when neither line applies, so the band adds no gap.
        b.Altura = y;
    }

    // The QR code, alone or with the consumer and note at its right.
    const QString qr = DadosQRCode(n);
    if (!lateral) {
        // 2 pixels of space above and 2 below the 137-pixel code.
        TBanda &b = m.banda(137 + 4);
        TImagemQRCode &q = b.adicionar<TImagemQRCode>(QRectF(x + (w - 137) / 2, 2, 137, 137));
        q.Texto = qr;
        q.Encoding = qrUTF8NoBOM;
    } else {
        TBanda &b = m.banda();
        TImagemQRCode &q = b.adicionar<TImagemQRCode>(QRectF(x, 0, 144, 144));
        q.Texto = qr;
        q.Encoding = qrUTF8NoBOM;
        // The right column starts 2 pixels after the 144-pixel code and gets the remaining width,
        // 146 less than w.
        const double xl = x + 144 + 2, wl = w - 144 - 2;
        double y = 0;
        // Blank texts take no row, so the optional ones can be passed without a test.
        auto lado = [&](const QString &t, const QFont &f) {
            if (!t.trimmed().isEmpty())
                y += m.memo(b, y, t, f, Qt::AlignHCenter, xl, wl).alturaNecessaria();
        };
        lado(idConsumidor, f8n);
        lado(nomeConsumidor, f8n);
        lado(endereco, fonte(8));
        lado(linhaNumero, f8n);
        lado(textoProtocolo, f8n);
        lado(textoAutorizacao, f8n);
        lado(contingencia, f8n);
        lado(mensagemFiscal, fonte(8));
        // Few texts would end above the bottom of the code, so its 144 pixels are the minimum
        // height.
        b.Altura = std::max(144.0, y);
    }

    // Foot: remarks, taxes and the maker, then the blank end of the roll.
    {
        TBanda &b = m.banda();
        double y = 0;
        // The obsCont entries come first and depend on ImprimeInfContr; infCpl prints regardless
        // of that switch. They are joined into one memo, and each starts on a new line.
        QStringList obs;
        if (ImprimeInfContr)
            for (int i = 0; i < n.InfAdic.obsCont.Count(); ++i)
                obs << n.InfAdic.obsCont.Items(i).xCampo + QStringLiteral(": ") + linhas(n.InfAdic.obsCont.Items(i).xTexto);
        if (!n.InfAdic.infCpl.isEmpty())
            obs << linhas(n.InfAdic.infCpl);
        if (!obs.isEmpty())
            y = m.texto(b, y, obs.join(QLatin1Char('\n')), f9, Qt::AlignLeft);
        const Currency separados = vTribFed + vTribEst + vTribMun;
        QString tributos;
        // The split by level needs its setting and a positive sum. If the three values are zero,
        // the note's own total is used instead: with vTotTrib at 12.50 the single-total text
        // prints 12,50. trbNenhum rules out both.
        if (ImprimeTributos == trbSeparadamente && separados > kZero)
            tributos = QStringLiteral("Tributos Incidentes Lei Federal 12.741/12 - Total R$ %1 Federal R$ %2 Estadual R$ %3 Municipal R$ %4")
                           .arg(dinheiro(separados), dinheiro(vTribFed), dinheiro(vTribEst), dinheiro(vTribMun));
        else if (ImprimeTributos != trbNenhum && tot.vTotTrib > kZero)
            tributos = QStringLiteral("Tributos Totais Incidentes(Lei Federal 12.741/12): R$ %1").arg(dinheiro(tot.vTotTrib));
        if (!tributos.isEmpty())
            y = m.texto(b, y, tributos, f9, Qt::AlignLeft);
        y = m.texto(b, y, Sistema.isEmpty() ? QStringLiteral("Mavo PDV  ") : Sistema + QString(8, QLatin1Char(' ')), fonte(8, true, true),
                    Qt::AlignRight);
        // EspacoFinal adds blank paper after the last line; the page has no fixed height, so it is
        // this band that makes the receipt longer.
        b.Altura = y + EspacoFinal;
    }
}

void TFxNFeDANFCeFortes::MontarCancelamento(TRelatorio &r)
{
    const fis::TNFe &n = *m_nfe;
    const fis::TEmit &e = n.Emit;
    // Side margins are 1 mm here against 2 mm on the sale receipt, so the same text has slightly
    // more width.
    TMontagem m(r, mmParaPixels(1));
    const QFont f8n = fonte(8, true), f9 = fonte(9), f9n = fonte(9, true), f11n = fonte(11, true);

    {
        TBanda &b = m.banda();
        double y = 1;
        y = m.texto(b, y, e.xFant, fonte(15, true));
        y = m.texto(b, y, e.xNome, f9);
        y = m.texto(b, y, IdentificacaoEmitente(), f9);
        y = m.texto(b, y, EnderecoEmitente(), f9);
        // The rule goes in last, and the y it returns closes the band.
        b.Altura = m.regra(b, y);
    }
    {
        TBanda &b = m.banda();
        double y = m.texto(b, 0, QStringLiteral("DANFE NFC-e - Documento Auxiliar"), f11n);
        y = m.texto(b, y, QStringLiteral("da Nota Fiscal Eletrônica para Consumidor Final"), f11n);
        b.Altura = m.texto(b, y, QStringLiteral("DOCUMENTO CANCELADO"), f11n);
    }
    // Without complementary text the whole section goes, its rule and heading included.
    if (!n.InfAdic.infCpl.isEmpty()) {
        TBanda &b = m.banda();
        double y = m.regra(b, 0);
        y = m.texto(b, y, QStringLiteral("AREA DE MENSAGEM DE INTERESSE DO CONTRIBUINTE"), f8n);
        b.Altura = m.texto(b, y, linhas(n.InfAdic.infCpl), f9);
    }
    {
        const fis::TDest &d = n.Dest;
        QString id;
        // The choice follows the same order as in MontarVenda, but here the name shares the line
        // with the document number and is not trimmed.
        if (!d.idEstrangeiro.isEmpty())
            id = QStringLiteral("CONSUMIDOR ID Estrangeiro: ") + d.idEstrangeiro + QLatin1Char(' ') + d.xNome;
        else if (!d.CNPJCPF.trimmed().isEmpty())
            id = (d.CNPJCPF.trimmed().size() < 12 ? QStringLiteral("CONSUMIDOR CPF: ") + FormatarCNPJouCPF(d.CNPJCPF.trimmed())
                                                   : QStringLiteral("CONSUMIDOR CNPJ: ") + FormatarCNPJ(d.CNPJCPF))
                 + QLatin1Char(' ') + d.xNome;
        else
            id = QStringLiteral("CONSUMIDOR NÃO IDENTIFICADO");
        TBanda &b = m.banda();
        double y = m.regra(b, 0);
        y = m.texto(b, y, QStringLiteral("CONSUMIDOR"), f9n);
        y = m.texto(b, y, id, f9);
        b.Altura = m.texto(b, y, enderecoConsumidor(d), f9);
    }
    {
        QString mensagem;
        // One warning at most: the test environment hides the contingency notice, and a normal
        // emission in production leaves the text empty.
        if (n.Ide.tpAmb == taHomologacao)
            mensagem = QStringLiteral("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL");
        else if (n.Ide.tpEmis != teNormal)
            mensagem = QStringLiteral("EMITIDA EM CONTINGÊNCIA");
        TBanda &b = m.banda();
        double y = m.regra(b, 0);
        y = m.texto(b, y, mensagem, f8n);
        y = m.texto(b, y, QStringLiteral("Número ") + zeros(n.Ide.nNF, 9) + QStringLiteral(" - Série ") + zeros(n.Ide.serie, 3), f9);
        y = m.texto(b, y,
                    QStringLiteral("Emissão ") + dataHora(NoEstado(n.Ide.dEmi, n.Ide.cUF)) + QStringLiteral(" - Via ")
                        + (ViaConsumidor ? QStringLiteral("Consumidor") : QStringLiteral("Estabelecimento")),
                    f9);
        y = m.regra(b, y);
        const QString url = !n.infNFeSupl.urlChave.isEmpty() ? n.infNFeSupl.urlChave
                                                             : FxNFe() ? FxNFe()->GetURLConsultaNFCe(n.Ide.cUF, n.Ide.tpAmb, n.infNFe.Versao())
                                                                       : QString();
        TMemo &u = m.memo(b, y, QStringLiteral("Consulte pela Chave de Acesso em ") + url, f9, Qt::AlignHCenter, m.x, m.w);
        // Label and address are one memo here, so both shrink together when the line is too wide.
        TDFeReportFortes::DiminuirFonteSeNecessario(u, 5);
        TMontagem::ajustar(u);
        y += u.alturaNecessaria();
        y = m.texto(b, y, QStringLiteral("CHAVE DE ACESSO"), f9n);
        // Here the status alone decides, so a contingency note with status 0 gets the red notice
        // too, unlike in the sale layout.
        if (n.procNFe.cStat == 0) {
            TMemo &k = m.memo(b, y, kNaoEnviada, f9, Qt::AlignHCenter, m.x, m.w);
            k.Cor = QColor(Qt::red);
            y += k.alturaNecessaria();
        } else {
            y = m.texto(b, y, extrato::ChaveFormatada(Digitos(n.infNFe.ID)), f9);
        }
        if (Cancelada)
            y = m.texto(b, y, QStringLiteral("NFC-e CANCELADA"), f9n);
        if (!n.procNFe.xMsg.isEmpty())
            y = m.texto(b, y, n.procNFe.xMsg, f9);
        b.Altura = y;
    }
    {
        TBanda &b = m.banda();
        double y = m.regra(b, 0);
        y = m.texto(b, y, QStringLiteral("Consulta via leitor de QR Code"), f9);
        // Centred in the inner width right under the caption; y then moves on by the 137 pixels of
        // the code and 2 of space.
        TImagemQRCode &q = b.adicionar<TImagemQRCode>(QRectF(m.x + (m.w - 137) / 2, y, 137, 137));
        q.Texto = DadosQRCode(n);
        q.Encoding = qrUTF8NoBOM;
        y += 137 + 2;
        // The label prints even when the protocol is empty; the date is added only when it is
        // valid.
        y = m.texto(b, y,
                    QStringLiteral("Protocolo de Autorização: ") + n.procNFe.nProt + QLatin1Char(' ')
                        + (n.procNFe.dhRecbto.isValid() ? dataHora(NoEstado(n.procNFe.dhRecbto, n.Ide.cUF)) : QString()),
                    f8n);
        y = m.texto(b, y, Sistema.isEmpty() ? QStringLiteral("Mavo PDV") : Sistema + QString(8, QLatin1Char(' ')), fonte(8, true, true),
                    Qt::AlignRight);
        // The closing band carries the blank end of the roll, as on the sale receipt.
        b.Altura = y + EspacoFinal;
    }
}

} // namespace fimp
