/*
 * Lays a CF-e sale or cancellation out as a report of stacked bands, then previews it, prints it
 * or saves it as PDF or HTML. Both public print calls first take the documents into the object;
 * ExecutarRelatorio then has MontarRelatorio fill a new TRelatorio and chooses the output by
 * Filtro. MontarRelatorio sets paper and margins before anything else, then adds bands from top to
 * bottom through TMontagem, whose text calls return the y under what they placed so that the next
 * row can start there. Sale and cancellation share the issuer, number, footer and closing code.
 */
#include "fiscal_print/FxSATExtratoFortes.h"

#include "core/ClassErrors.h"
#include "fiscal_print/ExtratoTextos.h"
#include "fiscal_print/FxDFeReportFortes.h"
#include "fiscal_print/TextoImpressao.h"
#include "fiscal_print/report/Impressao.h"
#include "fiscal_print/report/Medida.h"
#include "fiscal_print/report/Relatorio.h"
#include "sat/CFe.h"
#include "sat/CFeCanc.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <cmath>

namespace fimp {

using namespace extrato;
using namespace rel;

namespace {

const Currency kZero;
constexpr double kLinha = 2;   // blank between rows of a band, report pixels

// Fonts are given in pixels at 96 per inch, as the layout was drawn.
QFont fonte(double pixels, bool negrito = false, const QString &familia = QStringLiteral("Arial"))
{
    QFont f(familia);
    // Qt takes points, so 16 pixels become 12 points. The fractional setter matters here: 11
    // pixels are 8.25 points and 9 pixels are 6.75, which whole point sizes would round away.
    f.setPointSizeF(pixels * 72.0 / kPixelsPorPolegada);
    f.setBold(negrito);
    return f;
}

// Height of one text row, measured on the report's own measuring device and rounded up to a whole
// pixel so that a row is not a fraction too low for its font.
double alturaDe(const QFont &f) { return std::ceil(QFontMetricsF(f, &dispositivoDeMedida()).height()); }

// Lays the extract out as bands one under the other, each built from the data it prints.
class TMontagem {
public:
    explicit TMontagem(TRelatorio &r) : m_r(r), m_w(r.larguraUtil()) {}
    double largura() const { return m_w; }

    TBanda &banda(double altura, TTipoBanda tipo = tbDetalhe)
    {
        // Bands appear in the order they are added, so the order of calls in MontarRelatorio is
        // the order on paper. A height of 0 is a placeholder for blocks whose height is known only
        // at the end and set by medida.
        TBanda &b = m_r.adicionarBanda(tipo);
        b.Altura = altura;
        return b;
    }
    // Text across the band at `y`, wrapped when longer than its width; returns the y under it.
    double texto(TBanda &b, double y, const QString &t, const QFont &f, Qt::Alignment a = Qt::AlignLeft, double x = 0, double w = -1)
    {
        // Returns the height the wrapped text needs, not the one-row height of its area, so a text
        // placed at the returned y clears a long one above it.
        return y + memo(b, y, t, f, a, x, w).alturaNecessaria();
    }
    // Text that wraps and grows the band.
    TMemo &memo(TBanda &b, double y, const QString &t, const QFont &f, Qt::Alignment a = Qt::AlignLeft, double x = 0, double w = -1)
    {
        // A negative `w` means the rest of the band from `x` to the right edge. The area starts
        // one row high; wrapped text needs more, which either the engine adds or medida fixes
        // beforehand.
        TMemo &m = b.adicionar<TMemo>(QRectF(x, y, w < 0 ? m_w - x : w, alturaDe(f)));
        m.Texto = t;
        m.Fonte = f;
        m.Alinhamento = a | Qt::AlignTop;
        return m;
    }
    // A label at the left and a value at the right of one row.
    void par(const QString &rotulo, const QString &valor, const QFont &f, const QFont &fv)
    {
        // Both texts span the full width of the same row and are kept apart by alignment alone.
        // The taller of the two fonts sets the height, so a larger value is not cut.
        TBanda &b = banda(std::max(alturaDe(f), alturaDe(fv)));
        texto(b, 0, rotulo, f);
        texto(b, 0, valor, fv, Qt::AlignRight);
    }
    void regra(bool pontilhada)
    {
        // The line area takes 3 of the 5 pixels and starts at 1, leaving one pixel clear above and
        // one below.
        TBanda &b = banda(5);
        TLinha &l = b.adicionar<TLinha>(QRectF(0, 1, m_w, 3));
        l.Pontilhada = pontilhada;
    }
    void vazio(double altura) { banda(altura); }
    // A band whose texts were placed one under the other by the heights they need: its height
    // already holds their growth, which the engine must not add again.
    static void medida(TBanda &b, double altura)
    {
        // Each memo gets the height its text needs, so no growth is left over; other controls,
        // such as images and barcodes, keep their size. Call it last, when all texts and fonts of
        // the band are final, since a later change would not be counted.
        for (const auto &c : b.Controles())
            if (auto *m = dynamic_cast<TMemo *>(c.get()))
                m->Area.setHeight(m->alturaNecessaria());
        b.Altura = altura;
    }

private:
    TRelatorio &m_r;
    const double m_w;
};

// The consumer as the side panel of the QR code names it.
QString textoConsumidor(const fiscfe::TDest &d, bool cpfNaoInformado)
{
    // The document number comes first, with the name behind it if there is one; a name alone is
    // next; the fixed text is used only when both are blank and the flag asks for it. An empty
    // result tells painelVenda to leave the consumer block out.
    const QString cpf = d.CNPJCPF.trimmed(), nome = d.xNome.trimmed();
    if (!cpf.isEmpty())
        return FormatarCNPJouCPF(cpf) + (nome.isEmpty() ? QString() : QStringLiteral(" - ") + nome);
    if (!nome.isEmpty())
        return nome;
    return cpfNaoInformado ? QStringLiteral("CONSUMIDOR NÃO IDENTIFICADO") : QString();
}

} // namespace

// The cast hands the report base a reference to the ::TFxSATExtratoClass part of this same object,
// so both sides work on one set of properties.
TFxSATExtratoFortes::TFxSATExtratoFortes() : TFxSATExtratoReportClass(static_cast<::TFxSATExtratoClass &>(*this))
{
    LarguraBobina = 302;
    LogoAutoSize = true;
    // With the preview on by default, a run without a filter opens the preview and does not go on
    // to Imprimir.
    MostraPreview = true;
    MostraSetup = false;
}

void TFxSATExtratoFortes::ImprimirExtrato(fiscfe::TCFe *cfe)
{
    // The document has to be taken first: ExecutarRelatorio gets no argument and reads it back
    // through CFe() and LayOut().
    TomarExtrato(cfe);
    ExecutarRelatorio();
}

void TFxSATExtratoFortes::ImprimirExtratoCancelamento(fiscfe::TCFe *cfe, fiscfecanc::TCFeCanc *cfeCanc)
{
    // Both documents are needed, because the cancellation extract prints the cancelled sale's data
    // before its own.
    TomarCancelamento(cfe, cfeCanc);
    ExecutarRelatorio();
}

QString TFxSATExtratoFortes::TituloRelatorio() const
{
    // The key's digits only: the key comes from a device reply or a stored file, and becomes a file name.
    const bool cancelamento = LayOut() == lCancelamento;
    QString digitos;
    for (QChar c : (cancelamento ? CFeCanc()->infCFe.ID : CFe()->infCFe.ID))
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digitos += c;
    // Blanks in the formatted key become underscores. The result is the report title and also the
    // file name when NomeDocumento() is empty.
    return (cancelamento ? QStringLiteral("CFeCan-") : QStringLiteral("CFe-")) + ChaveFormatada(digitos).replace(QLatin1Char(' '), QLatin1Char('_'));
}

// Builds the whole extract into `r`. The paper setup comes first, then the shared head, then
// either the cancellation blocks with an early return or the items, totals, payments, notes and
// footer of a sale. CFe() is dereferenced at once, so a document must have been taken before the
// call, and for the cancellation layout CFeCanc() as well.
void TFxSATExtratoFortes::MontarRelatorio(TRelatorio &r)
{
    const bool cancelamento = LayOut() == lCancelamento;
    const fiscfe::TCFe &c = *CFe();
    r.Titulo = TituloRelatorio();
    // 96 pixels an inch to millimetres, a half to the even neighbour: 302 gives 80, 275 gives 73.
    r.LarguraPapelMm = std::nearbyint(LarguraBobina / 3.7795275590551181);
    // One page, never cut: at least the design height on cut sheets, as long as the extract on a roll.
    r.AlturaPapelMm = FormularioContinuo ? 0 : (cancelamento ? 300 : 400);
    r.SemQuebraDePagina = true;
    r.MargemSuperiorMm = MargemSuperior;
    r.MargemInferiorMm = MargemInferior;
    r.MargemEsquerdaMm = MargemEsquerda;
    r.MargemDireitaMm = MargemDireita;
    // Must stay below the paper width and margin settings: TMontagem reads the usable width once,
    // on construction, and every column and centring below is worked out from it.
    TMontagem m(r);
    const double w = m.largura();
    const QFont f11 = fonte(11), f9 = fonte(9), f9n = fonte(9, true);
    // In this mode the consumer, the SAT serial number, the date and the app message leave their
    // centred rows and go to the panel beside the QR code. The checks on `lateral` below keep each
    // of them from being printed twice.
    const bool lateral = ImprimeQRCodeLateral;
    const QString cpf = c.Dest.CNPJCPF.trimmed();

    // The issuer, with the logo above or at its left.
    QImage logo;
    // The file wins over PictureLogo, which steps in when the file is missing or cannot be read as
    // an image. If both fail, `logo` stays null and the issuer's text starts at the top left with
    // the full width.
    if (LogoVisible) {
        if (QFileInfo(Logo).isFile())
            logo.load(Logo);
        if (logo.isNull() && (PictureLogo.width() > 0 || PictureLogo.height() > 0))
            logo = PictureLogo;
    }
    {
        TBanda &b = m.banda(0);
        double x = 0, y = 0;
        if (!logo.isNull()) {
            TImagem &img = b.adicionar<TImagem>(QRectF(0, 0, LogoWidth, LogoHeigth));
            if (!ImprimeLogoLateral)
                img.Area.moveLeft((w - LogoWidth) / 2);
            img.Imagem = logo;
            img.AutoTamanho = LogoAutoSize;
            img.Esticar = LogoStretch;
            img.Centralizar = LogoCenter;
            // A logo at the side narrows the text: a LogoWidth of 100 starts it at x 104. A logo
            // above keeps the full width and pushes the text down instead, so only one of `x` and
            // `y` moves.
            if (ImprimeLogoLateral)
                x = LogoWidth + 4;
            else
                y = LogoHeigth + kLinha;
        }
        const fiscfe::TEmit &e = c.Emit;
        const fiscfe::TenderEmit &end = e.EnderEmit;
        const double wd = w - x;
        y = m.texto(b, y, e.xFant, fonte(16, true), Qt::AlignHCenter, x, wd);
        TMemo &nome = m.memo(b, y, e.xNome, f11, Qt::AlignHCenter, x, wd);
        y += nome.alturaNecessaria();
        QString endereco = end.xLgr;
        if (!end.nro.trimmed().isEmpty())
            endereco += QStringLiteral(", ") + end.nro;
        if (!end.xCpl.trimmed().isEmpty())
            endereco += QStringLiteral(" - ") + end.xCpl;
        endereco += QLatin1Char('\n');
        if (!end.xBairro.trimmed().isEmpty())
            endereco += end.xBairro;
        if (!end.xMun.trimmed().isEmpty())
            endereco += QStringLiteral(" - ") + end.xMun;
        // CEP is a number here, and 0 stands for not given.
        if (end.CEP != 0)
            endereco += QStringLiteral(" - ") + FormatarCEP(QString::number(end.CEP));
        TMemo &me = m.memo(b, y, endereco, f9, Qt::AlignHCenter, x, wd);
        y += me.alturaNecessaria();
        QString doc = QStringLiteral("CNPJ:") + e.CNPJ;
        if (!e.IE.trimmed().isEmpty())
            doc += QStringLiteral(" IE:") + e.IE.trimmed();
        if (!e.IM.trimmed().isEmpty())
            doc += QStringLiteral(" IM:") + e.IM.trimmed();
        TMemo &md = m.memo(b, y, doc, f11, Qt::AlignHCenter, x, wd);
        // The call may change the memo's font, so the next line takes the row height from md.Fonte
        // and not from f11. One row is counted, as the text is meant to fit on a single line.
        TDFeReportFortes::DiminuirFonteSeNecessario(md, 6);
        y += alturaDe(md.Fonte);
        // A logo at the side can be taller than the text: with text ending at 60 and a logo of 86
        // the band gets 88. Without the maximum, the next band would run into the logo.
        m.medida(b, std::max(y, logo.isNull() ? 0.0 : double(LogoHeigth)) + kLinha);
    }
    // The extract's number; the cancellation's own number is not padded.
    {
        const bool homologacao = c.ide.tpAmb == taHomologacao;
        // Test documents show zeros in place of a number. The environment is read from the sale,
        // also for a cancellation.
        QString numero = QStringLiteral("000000");
        // A sale numbered 123 prints as 000123, a cancellation numbered 123 as 123.
        if (!homologacao)
            numero = cancelamento ? QString::number(CFeCanc()->ide.nCFe) : QString::number(c.ide.nCFe).rightJustified(6, QLatin1Char('0'));
        TBanda &b = m.banda(alturaDe(f9n) + kLinha);
        TMemo &t = m.memo(b, 0, QStringLiteral("EXTRATO N° <NUMERO> do CUPOM FISCAL ELETRÔNICO - SAT").replace(QStringLiteral("<NUMERO>"), numero), f9n,
                          Qt::AlignHCenter);
        TDFeReportFortes::DiminuirFonteSeNecessario(t, 6);
        if (cancelamento)
            m.texto(m.banda(alturaDe(f11) + kLinha), 0, QStringLiteral("CANCELAMENTO"), fonte(11, true), Qt::AlignHCenter);
        if (homologacao) {
            TBanda &teste = m.banda(0);
            double y = m.texto(teste, 0, QStringLiteral("= T E S T E ="), fonte(11, true), Qt::AlignHCenter);
            // Rounding down keeps the row inside the width: 290 pixels at 6.5 each give 44 signs,
            // where 45 would wrap. The rows must be printed in f11, the font measured here.
            const int n = int(w / QFontMetricsF(f11, &dispositivoDeMedida()).horizontalAdvance(QLatin1Char('>')));
            for (int i = 0; i < 3; ++i)
                y = m.texto(teste, y, QString(n, QLatin1Char('>')), f11, Qt::AlignHCenter);
            m.medida(teste, y + kLinha);
        }
    }
    // A consumer with a name but no CPF/CNPJ appears here only when ImprimeCPFNaoInformado is on,
    // while the side panel prints the name either way.
    const bool consumidor = !lateral && (!cpf.isEmpty() || ImprimeCPFNaoInformado);
    const QString linhaConsumidor = QStringLiteral("CPF/CNPJ Consumidor: ")
                                    + (cpf.isEmpty() ? QStringLiteral("CONSUMIDOR NÃO IDENTIFICADO") : FormatarCNPJouCPF(cpf));

    // SAT data, key, barcodes and QR code of one document; `painel` is the QR code's side text.
    auto rodape = [&](const QString &id, int serie, const QDate &dia, const QTime &hora, const QString &qr,
                      const std::function<double(TBanda &, double x, double y, double w)> &painel) {
        TBanda &b = m.banda(0);
        double y = 0;
        if (!lateral) {
            // Label and number meet at w / 2 - 16, the label aligned to its right end and the
            // number starting there. With a width of 300 the label takes 0 to 134 and the number
            // 134 to 300.
            m.texto(b, y, QStringLiteral("SAT N°: "), f11, Qt::AlignRight, 0, w / 2 - 16);
            m.texto(b, y, SerieSAT(serie), fonte(11, true), Qt::AlignLeft, w / 2 - 16, w / 2 + 16);
            // The two texts above share one row, so a single row height is added before the date.
            y = m.texto(b, y + alturaDe(f11), DataHora(dia, hora), f11, Qt::AlignHCenter);
        }
        y = m.texto(b, y, ChaveFormatada(id), f9, Qt::AlignHCenter) + kLinha;
        // A key of 44 digits splits into two halves with no overlap. Code 128 C packs digits in
        // pairs, so each part needs an even count, which 22 is.
        for (const QString &metade : {id.left(22), id.right(22)}) {
            TCodigoBarras128C &cb = b.adicionar<TCodigoBarras128C>(QRectF(8, y, w - 16, 30));
            cb.Digitos = metade;
            y += 30 + 4;
        }
        if (ImprimeQRCode) {
            const double lado = 135;
            // At the side, the code's box fills the left half of the band and leaves the right
            // half to `painel`; otherwise a square box is centred.
            TImagemQRCode &q = b.adicionar<TImagemQRCode>(QRectF(lateral ? 0 : (w - lado) / 2, y, lateral ? w / 2 : lado, lado));
            q.Texto = qr;
            q.Encoding = qrUTF8BOM;
            double fim = y + lado;
            // The panel may end below the QR code when the consumer's name or the message wraps,
            // so the lower of the two ends counts.
            if (lateral)
                fim = std::max(fim, painel(b, w / 2, y, w / 2));
            y = fim;
        }
        m.medida(b, y + kLinha);
    };
    auto fechamento = [&](bool mensagem) {
        m.regra(false);
        // In lateral mode painelVenda already carries this message beside the QR code.
        if (!lateral && mensagem && !MsgAppQRCode.isEmpty()) {
            TBanda &b = m.banda(alturaDe(f9));
            m.memo(b, 0, MsgAppQRCode, f9, Qt::AlignHCenter);
        }
        const QFont f8 = fonte(8, false, QStringLiteral("Courier New"));
        for (const QString &t : {Sistema, Site})
            if (!t.isEmpty())
                m.memo(m.banda(alturaDe(f8)), 0, t, f8, Qt::AlignHCenter);
        // The blank comes before the dotted rule, so the rule closes the extract beneath it.
        m.vazio(EspacoFinal);
        m.regra(true);
    };
    auto painelSerie = [&](TBanda &b, double x, double y, double wp, int serie, const QDate &dia, const QTime &hora) {
        // Label and number each take half of the panel on one row, with the date under them. The y
        // returned is what `rodape` compares with the bottom of the QR code.
        m.texto(b, y, QStringLiteral("N° Série SAT "), fonte(9, true), Qt::AlignLeft, x, wp / 2);
        y = m.texto(b, y, SerieSAT(serie), f9, Qt::AlignLeft, x + wp / 2, wp / 2);
        return m.texto(b, y, DataHora(dia, hora), f9, Qt::AlignLeft, x, wp);
    };
    auto painelVenda = [&](TBanda &b, double x, double y, double wp) {
        const QString quem = textoConsumidor(c.Dest, ImprimeCPFNaoInformado);
        // Without a consumer text the heading goes too, and the serial number moves up to the top
        // of the panel.
        if (!quem.isEmpty()) {
            y = m.texto(b, y, QStringLiteral("Consumidor"), fonte(9, true), Qt::AlignLeft, x, wp);
            TMemo &mq = m.memo(b, y, quem, f9, Qt::AlignLeft, x, wp);
            y += mq.alturaNecessaria();
        }
        y = painelSerie(b, x, y, wp, c.ide.nserieSAT, c.ide.dEmi(), c.ide.hEmi());
        TMemo &msg = m.memo(b, y, MsgAppQRCode + QStringLiteral("\n* Valor Aproximado dos Tributos dos Itens"), fonte(8), Qt::AlignLeft, x, wp);
        return y + msg.alturaNecessaria();
    };
    // Built from the sale's own key, total, signature and time. It is used for the sale's footer
    // and, on a cancellation, for the block of the cancelled sale.
    const QString qrVenda = CalcularConteudoQRCode(c.infCFe.ID, cpf, c.Total.vCFe.toDouble(), c.ide.assinaturaQRCODE,
                                                   QDateTime(c.ide.dEmi(), c.ide.hEmi()));

    if (cancelamento) {
        const fiscfecanc::TCFeCanc &k = *CFeCanc();
        TBanda &b = m.banda(0);
        double y = m.texto(b, 0, QStringLiteral("DADOS DO CUPOM FISCAL ELETRÔNICO CANCELADO"), fonte(11, true), Qt::AlignHCenter);
        if (consumidor)
            y = m.texto(b, y, linhaConsumidor, f11);
        m.texto(b, y, QStringLiteral("TOTAL R$   "), fonte(11, true));
        y = m.texto(b, y, Dinheiro(c.Total.vCFe), fonte(11, true), Qt::AlignRight);
        m.medida(b, y + kLinha);
        // First footer of two: key, barcodes and QR code of the cancelled sale. The second, below
        // the dotted rule, shows those of the cancellation itself.
        rodape(c.infCFe.ID, c.ide.nserieSAT, c.ide.dEmi(), c.ide.hEmi(), qrVenda, painelVenda);
        m.regra(true);
        m.texto(m.banda(alturaDe(f11) + kLinha), 0, QStringLiteral("DADOS DO CUPOM FISCAL ELETRÔNICO DE CANCELAMENTO"), fonte(11, true),
                Qt::AlignHCenter);
        const QString qrCanc = CalcularConteudoQRCode(k.infCFe.ID, k.Dest.CNPJCPF.trimmed(), k.Total.vCFe.toDouble(), k.ide.assinaturaQRCODE,
                                                      QDateTime(k.ide.dEmi(), k.ide.hEmi()));
        rodape(k.infCFe.ID, k.ide.nserieSAT, k.ide.dEmi(), k.ide.hEmi(), qrCanc, [&](TBanda &bp, double x, double yp, double wp) {
            // The cancellation's panel holds just serial number and date; consumer and app message
            // were already given in the sale's panel above.
            return painelSerie(bp, x, yp, wp, k.ide.nserieSAT, k.ide.dEmi(), k.ide.hEmi());
        });
        fechamento(true);
        // Items, totals, payments and notes belong to the sale layout only.
        return;
    }

    if (consumidor) {
        m.regra(true);
        TBanda &b = m.banda(0);
        double y = m.texto(b, 0, linhaConsumidor, f11);
        if (!c.Dest.xNome.trimmed().isEmpty())
            y = m.texto(b, y, QStringLiteral("Razão Social/Nome: ") + c.Dest.xNome, f11);
        m.medida(b, y);
        m.regra(true);
    }
    m.texto(m.banda(alturaDe(f9)), 0, QStringLiteral("#|COD|DESC|QTD|UN| VL UN R$|(VLTR R$)*| VL ITEM R$"), f9, Qt::AlignHCenter);
    m.regra(true);

    // Items: number at the left, value at the right, the text between them.
    const QFont fItem = fonte(9);
    // The three columns add up to the full width: on a width of 302 the text gets 218 between the
    // 24 of the number and the 60 of the value.
    const double xTexto = 24, wValor = 60, wTexto = w - xTexto - wValor;
    const double estrela = QFontMetricsF(fItem, &dispositivoDeMedida()).horizontalAdvance(QLatin1Char('*'));
    // Turns pixels into a character count on the width of an asterisk, an estimate since Arial is
    // proportional. A text width of 200 with 5 per sign gives 39, not 40. The lower bound of 0
    // covers paper too narrow for the columns.
    const int colunas = std::max(0, int(std::ceil(wTexto / estrela)) - 1);   // strictly inside the width
    for (int i = 0; i < c.Det.Count(); ++i) {
        const fiscfe::TDetCollectionItem &det = c.Det.Items(i);
        const fiscfe::TProd &p = det.Prod;
        // The EAN replaces the product code only when asked for and not blank, so an item without
        // one still shows its own code.
        const QString cod = ImprimeCodigoEan && !p.cEAN.trimmed().isEmpty() ? p.cEAN.trimmed() : p.cProd.trimmed();
        // Fuel prices keep three decimals whatever mask CasasDecimais holds.
        const QString vun = FormatarFloat(p.EhCombustivel ? QStringLiteral(",0.000") : CasasDecimais.MaskvUnCom, p.vUnCom);
        const Currency &trib = det.Imposto.vItem12741;
        const QString tributos = trib > kZero ? QStringLiteral(" (") + Dinheiro(trib) + QStringLiteral(") ") : QString();
        const QString qtd = FormatarQuantidade(p.qCom.toDouble(), false);
        QString t;
        if (ImprimeEmUmaLinha) {
            t = cod + QStringLiteral(" [DesProd] ") + qtd + QLatin1Char(' ') + p.uCom.trimmed() + QStringLiteral(" X ") + vun + tributos;
            // The description gets the columns the rest of the line leaves, cut or padded to
            // exactly that count: 50 columns and 38 characters so far, placeholder included, leave
            // 12. With nothing left it is dropped. The placeholder is filled last because the
            // other parts must be measured first.
            const int n = colunas - int(t.size());
            t.replace(QStringLiteral("[DesProd]"), n > 0 ? p.xProd.trimmed().left(n).leftJustified(n, QLatin1Char(' ')) : QString());
        } else {
            t = cod + QLatin1Char(' ') + p.xProd.trimmed();
            // The additional text is printed only in this layout of several lines, where each
            // semicolon starts a new line.
            if (!det.infAdProd.isEmpty())
                t += QLatin1Char('-') + QString(det.infAdProd).replace(QLatin1Char(';'), QLatin1Char('\n'));
            t += QLatin1Char('\n')
                 + Justificar(qtd + QLatin1Char('|') + p.uCom.trimmed() + QStringLiteral(" X ") + vun + QLatin1Char('|') + tributos + QLatin1Char('|'),
                              colunas);
        }
        // Starts one row high and is not passed to medida, so a description that wraps makes the
        // band grow when the report is laid out.
        TBanda &b = m.banda(alturaDe(fItem));
        m.texto(b, 0, QString::number(det.nItem).rightJustified(3, QLatin1Char('0')), fItem, Qt::AlignLeft, 0, xTexto);
        m.memo(b, 0, t, fItem, Qt::AlignLeft, xTexto, wTexto);
        m.texto(b, 0, Dinheiro(p.vProd), fItem, Qt::AlignRight, xTexto + wTexto, wValor);
        bool extra = false;
        auto ajuste = [&](const QString &rotulo, const QString &valor) {
            m.par(rotulo, valor, fItem, fItem);
            // Remembers that this item has rows of its own under it, which earns it a gap before
            // the next item.
            extra = true;
        };
        if (ImprimeDescAcrescItem)
            for (const TAjusteItem &a : AjustesDoItem(p.vDesc, p.vOutro, p.vRatDesc, p.vRatAcr))
                ajuste(a.rotulo, a.valor);
        if (det.Imposto.ISSQN.vDeducISSQN > kZero) {
            ajuste(QStringLiteral("Dedução para ISSQN"), FormatarFloat(QStringLiteral("-,0.00"), det.Imposto.ISSQN.vDeducISSQN.toDouble()));
            // The base is shown only along with a deduction. It calls par directly, as the row
            // before has already set `extra`.
            m.par(QStringLiteral("Base de cálculo ISSQN"), Dinheiro(det.Imposto.ISSQN.vBC), fItem, fItem);
        }
        // No gap after the last item, since the blank after the loop follows it anyway.
        if (extra && i + 1 < c.Det.Count())
            m.vazio(6);
    }
    m.vazio(6);

    const fiscfe::TTotal &tot = c.Total;
    // Net of the surcharges and discounts on items: 2.00 of vOutro and 5.00 of vDesc give -3.00,
    // printed as 3.00 with the minus mask. Equal amounts cancel out and the row is left out.
    const Currency d = tot.ICMSTot.vOutro - tot.ICMSTot.vDesc;
    // The gross total is worth a row only when something stands between it and the final total.
    if (!d.isZero() || !tot.DescAcrEntr.vDescSubtot.isZero() || !tot.DescAcrEntr.vAcresSubtot.isZero())
        m.par(QStringLiteral("Total Bruto de Itens"), Dinheiro(tot.ICMSTot.vProd), f11, f11);
    if (!d.isZero())
        m.par(QStringLiteral("Total de descontos / acréscimos sobre item"),
              FormatarFloat(d > kZero ? QStringLiteral("+,0.00") : QStringLiteral("-,0.00"), d.abs().toDouble()), f11, f11);
    if (tot.DescAcrEntr.vDescSubtot > kZero)
        m.par(QStringLiteral("Desconto sobre subtotal"), FormatarFloat(QStringLiteral("-,0.00"), tot.DescAcrEntr.vDescSubtot.toDouble()), f11, f11);
    if (tot.DescAcrEntr.vAcresSubtot > kZero)
        m.par(QStringLiteral("Acréscimo sobre subtotal"), FormatarFloat(QStringLiteral("+,0.00"), tot.DescAcrEntr.vAcresSubtot.toDouble()), f11, f11);
    m.par(QStringLiteral("TOTAL R$"), Dinheiro(tot.vCFe), fonte(13, true), fonte(13, true));
    m.vazio(6);
    for (int i = 0; i < c.Pagto.Count(); ++i)
        m.par(NomeDoMeio(c.Pagto.Items(i).cMP), Dinheiro(c.Pagto.Items(i).vMP), f11, f11);
    if (c.Pagto.vTroco > kZero)
        m.par(QStringLiteral("Troco R$"), Dinheiro(c.Pagto.vTroco), fonte(13), fonte(13));

    QStringList obs;
    if (c.Emit.cRegTrib == RTSimplesNacional)
        obs << QStringLiteral("ICMS a ser recolhido conforme LC 123/2006 - Simples Nacional");
    for (int i = 0; i < c.obsFisco.Count(); ++i)
        obs << c.obsFisco.Items(i).xCampo + QLatin1Char('-') + c.obsFisco.Items(i).xTexto;
    // Each note gets a band of its own, so a long one wraps without moving the others. The tax
    // regime note, if due, comes first.
    for (const QString &o : obs)
        m.memo(m.banda(alturaDe(f9)), 0, o, f9);

    const fiscfe::TEntrega &ent = c.Entrega;
    // One filled field out of five is enough to print the block. The state alone is not, and it is
    // printed only behind a city.
    if (!(ent.xLgr.trimmed().isEmpty() && ent.nro.trimmed().isEmpty() && ent.xCpl.trimmed().isEmpty() && ent.xBairro.trimmed().isEmpty()
          && ent.xMun.trimmed().isEmpty())) {
        QString t = QStringLiteral("ENDEREÇO DE ENTREGA: ") + ent.xLgr;
        if (!ent.nro.trimmed().isEmpty())
            t += QStringLiteral(", ") + ent.nro;
        if (!ent.xCpl.trimmed().isEmpty())
            t += QLatin1Char(' ') + ent.xCpl;
        if (!ent.xBairro.trimmed().isEmpty())
            t += QLatin1Char(' ') + ent.xBairro;
        if (!ent.xMun.trimmed().isEmpty())
            t += QLatin1Char(' ') + ent.xMun + QLatin1Char('-') + ent.UF;
        m.memo(m.banda(alturaDe(f9) + kLinha), 0, t, f9);
    }

    // The flag decides whether a tax amount alone opens this block. Once infCpl has opened it, the
    // tax rows below depend on the amount only.
    const bool olho = ImprimeMsgOlhoNoImposto && tot.vCFeLei12741 > kZero;
    if (!c.InfAdic.infCpl.isEmpty() || olho) {
        TBanda &b = m.banda(0);
        double y = m.texto(b, 0, QStringLiteral("OBSERVAÇÕES DO CONTRIBUINTE"), fonte(11, true));
        if (!c.InfAdic.infCpl.isEmpty()) {
            TMemo &cpl = m.memo(b, y, QString(c.InfAdic.infCpl).replace(QLatin1Char(';'), QLatin1Char('\n')), fonte(9, true, QStringLiteral("Courier New")));
            y += cpl.alturaNecessaria();
        }
        if (tot.vCFeLei12741 > kZero) {
            m.texto(b, y, QStringLiteral("Valor aproximado dos Tributos deste Cupom"), f9);
            m.texto(b, y, Dinheiro(tot.vCFeLei12741), f9n, Qt::AlignRight);
            y = m.texto(b, y + alturaDe(f9), QStringLiteral("(Conforme Lei Fed. 12.741/2012)"), f9);
        }
        // In lateral mode this note is part of the text painelVenda prints beside the QR code.
        if (!lateral)
            y = m.texto(b, y, QStringLiteral("* Valor Aproximado dos Tributos dos Itens"), f9);
        m.medida(b, y + kLinha);
    }
    m.regra(false);
    rodape(c.infCFe.ID, c.ide.nserieSAT, c.ide.dEmi(), c.ide.hEmi(), qrVenda, painelVenda);
    fechamento(true);
}

void TFxSATExtratoFortes::ExecutarRelatorio()
{
    TRelatorio r;
    MontarRelatorio(r);
    // Zero or a negative number leaves the report's own default for copies in place.
    if (NumCopias() > 0)
        r.Impressao.Copias = NumCopias();
    r.Impressao.MostrarDialogo = MostraSetup;
    r.Impressao.MostrarProgresso = false;
    if (Filtro == fiNenhum && !Impressora.isEmpty())
        r.Impressao.Impressora = Impressora;
    TComposicao job;
    // The job holds the address of the local report, so neither may be kept beyond this call.
    job.Relatorios = {&r};

    if (Filtro == fiNenhum) {
        if (MostraPreview) {
            Visualizar(job);
            return;
        }
        QString erro;
        // A print that fails without a message ends quietly; only a failure that comes with a text
        // is thrown.
        if (!Imprimir(job, &erro) && !erro.isEmpty())
            throw EMavoError(erro);
        return;
    }

    // A save never leaves the name of an earlier file behind.
    setArquivoPDF(QString());
    // Checked before any folder is created, so an empty report leaves nothing on disk.
    if (job.paginar().empty())
        throw EMavoError(QStringLiteral("Erro ao gerar o extrato em PDF: nenhuma página gerada"));
    QString nome = NomeDocumento().isEmpty() ? r.Titulo : NomeDocumento();
    // A name with a slash is taken as a path of its own. Otherwise PathPDF() is put in front with
    // no separator added, so a folder there must already end in one.
    if (!nome.contains(QLatin1Char('/')))
        nome = PathPDF() + nome;
    const QFileInfo fi(nome);
    QDir().mkpath(fi.path());
    const QString extensao = Filtro == fiPDF ? QStringLiteral(".pdf") : QStringLiteral(".html");
    // An existing suffix is replaced, not extended: extrato.xml becomes extrato.pdf and a.b.xml
    // becomes a.b.pdf. Whatever follows the last dot of a name counts as suffix, so loja.12
    // becomes loja.pdf.
    nome = fi.path() + QLatin1Char('/') + (fi.suffix().isEmpty() ? fi.fileName() : fi.completeBaseName()) + extensao;
    QString erro;
    if (Filtro == fiPDF) {
        TFiltroPDF filtro;
        filtro.NomeArquivo = nome;
        filtro.MostrarProgresso = false;
        if (!SalvarPDF(job, filtro, &erro))
            throw EMavoError(erro);
    } else if (!SalvarHTML(job, nome, &erro)) {
        throw EMavoError(erro);
    }
    // Set only after a successful save, for HTML as well as PDF. When a save throws, the name
    // stays empty as cleared above.
    setArquivoPDF(nome);
}

} // namespace fimp
