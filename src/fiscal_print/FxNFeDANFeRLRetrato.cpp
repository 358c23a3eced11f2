/*
 * Builds the portrait A4 page of one NF-e as a set of report bands and fills them from the note
 * and the component's settings. Preparar adds the bands in page order, then sets status texts,
 * visibility and fonts on the controls whose pointers the Montar methods kept. Two lists drive the
 * later passes: m_marcados for fonts and m_preImpressos for what a continuous form hides. While
 * printing, the issuer band's hook counts pages in m_pagina and switches other bands off after
 * page 1. A hook that runs before each layout undoes those changes, so the prepared report can be
 * laid out more than once.
 */
#include "fiscal_print/FxNFeDANFeRLRetrato.h"

#include "core/Clock.h"
#include "fiscal_print/FxDFeReportFortes.h"
#include "fiscal_print/FxNFeDANFeRLClass.h"
#include "fiscal_print/TextoImpressao.h"
#include "fiscal_print/report/Medida.h"
#include "fiscal_xml/NFe.h"
#include "nfe/FxNFe.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace fimp {

namespace {

// In a Qt format the lower-case mm after hh means minutes, while the upper-case MM is the month.
const QString kDataHora = QStringLiteral("dd/MM/yyyy hh:mm:ss");

// A filled rectangle under the texts of a row: caption rows, the note total, alternate items.
class TFundo : public rel::TControle {
public:
    QColor Cor = QColor(0xDD, 0xDD, 0xDD);
    // Copies as TFundo, so the clone keeps Cor and this class's drawing.
    std::unique_ptr<rel::TControle> copia() const override { return std::make_unique<TFundo>(*this); }
    void desenhar(QPainter &p, const QRectF &area, const rel::TPaginaAtual &) const override { p.fillRect(area, Cor); }
};

// The ID attribute starts with letters and the barcodes take digits alone, so everything else is
// dropped. An empty ID gives an empty string.
QString chaveDigitos(const fis::TNFe &n)
{
    QString r;
    for (QChar c : n.infNFe.ID)
        if (c.isDigit())
            r += c;
    return r;
}

// Cuts the key into blocks of four for reading: "123456789" becomes "1234 5678 9", since mid()
// returns a shorter last block. The 44 digits of a full key give 11 blocks and 54 characters.
QString emGrupos(const QString &chave)
{
    QString r;
    for (qsizetype i = 0; i < chave.size(); i += 4)
        r += (r.isEmpty() ? QString() : QStringLiteral(" ")) + chave.mid(i, 4);
    return r;
}

} // namespace

void TfrlDANFeRLRetrato::moldura(rel::TBanda &b, const QRectF &area) { b.adicionar<rel::TMoldura>(area); }

// Controls are drawn in the order they are added, so a background has to be added before the texts
// that lie on it.
rel::TControle &TfrlDANFeRLRetrato::fundo(rel::TBanda &b, const QRectF &area, const QColor &cor)
{
    TFundo &f = b.adicionar<TFundo>(area);
    f.Cor = cor;
    return f;
}

void TfrlDANFeRLRetrato::linhaV(rel::TBanda &b, double x, double y, double h) { b.adicionar<rel::TLinha>(QRectF(x, y, 1, h)); }

// Draws a boxed field and returns its value label still empty, for the caller to fill. The caption
// takes the top 8 pixels and the value the bottom 13, ending one pixel above the frame: with h =
// 30 the caption ends at y + 9 and the value starts at y + 16. A much lower row would make the two
// overlap. Pass only the horizontal alignment; the bottom alignment is added here.
rel::TRotulo *TfrlDANFeRLRetrato::campo(rel::TBanda &b, double x, double y, double w, double h, const QString &rotulo,
                                         Qt::Alignment alinhamento)
{
    moldura(b, QRectF(x, y, w, h));
    texto<rel::TRotulo>(b, QRectF(x + 2, y + 1, w - 4, 8), tagRotulo, 5, false, rotulo);
    rel::TRotulo &v = texto<rel::TRotulo>(b, QRectF(x + kRecuoValor, y + h - 14, w - 2 * kRecuoValor, 13), tagDado, 8, true);
    v.Alinhamento = alinhamento | Qt::AlignBottom;
    return &v;
}

rel::TRotulo &TfrlDANFeRLRetrato::titulo(rel::TBanda &b, double y, const QString &t)
{
    return texto<rel::TRotulo>(b, QRectF(0, y, W, 9), tagTitulo, 6, true, t);
}

// Runs once the note and component are set. Settings that the Montar methods read come first, then
// the bands in page order, then the passes that need every control to exist: status, header texts,
// pre-printed controls, fonts and additional information. The watermark geometry is last because
// it adds up the finished band heights.
void TfrlDANFeRLRetrato::Preparar()
{
    TFxNFeDANFeRL &d = *fpDANFe;
    const fis::TNFe &n = *fpNFe;
    // Zero or a negative height falls back to 30, because the positions inside the rows are
    // computed from it.
    m_altLinha = d.AltLinhaComun > 0 ? d.AltLinhaComun : 30;
    m_altItem = d.EspacoEntreProdutos < 13 ? 12 : d.EspacoEntreProdutos;
    // Percentages in the discount column take the net total away for this print only.
    m_totalLiquido = d.ImprimeTotalLiquido && !d.ImprimeDescPorPercentual;
    // The page hook in MontarEmitente reads this count to choose between a continuation title and
    // no item header at all.
    fpQuantItens = n.Det.Count();
    RLNFe.Titulo = chaveDigitos(n);
    TDFeReportFortes::AjustarMargem(RLNFe, d);

    const bool canhotoNoRodape = d.PosCanhoto == prRodape;
    // At the top, the stub and its divider must be added before the issuer band. Their hooks rely
    // on running before that band raises m_pagina.
    if (!canhotoNoRodape) {
        MontarCanhoto();
        MontarCanhotoBarra();
        MontarDivisao();
    }
    MontarEmitente();
    EmitenteELogo();
    MontarDestinatario();
    MontarLocal(false);
    MontarLocal(true);
    MontarFatura();
    MontarDuplicatas();
    MontarPagamentos();
    MontarImposto();
    MontarTransporte();
    MontarAvisos();
    MontarCabecalhoItens();
    MontarItens();
    MontarContinuacao();
    MontarISSQN();
    MontarDadosAdicionais();
    // At the foot the order is turned round: the divider comes first, so that it still separates
    // the stub from the rest of the note.
    if (canhotoNoRodape) {
        MontarDivisao();
        MontarCanhoto();
        MontarCanhotoBarra();
    }

    // These two fill texts and visibility from the note's status. They come before AplicarFontes
    // because Estreitar measures the text a field finally holds.
    MarcasDeSituacao();
    DadosDoCabecalho();
    // A continuous form already carries the fixed parts, so the controls gathered in
    // m_preImpressos are hidden. Variable data such as the number, series and key are not in that
    // list and still print.
    if (d.FormularioContinuo)
        for (rel::TControle *c : m_preImpressos)
            c->Visivel = false;
    // The key is fitted after this call, since its width depends on the family and size chosen
    // here.
    AplicarFontes();
    AjustarLegendasDosItens();
    TDFeReportFortes::DiminuirFonteSeNecessario(*rllChave, 1);
    DadosAdicionais();

    // Where page 1 leaves room for the items, for the watermark.
    double topo = 0;
    // Adds up what stands above the items on page 1. The item header is left out because it
    // belongs to the item area, and hidden bands take no room, so of the two stub layouts only the
    // visible one counts.
    for (const auto &b : RLNFe.Bandas())
        if (b->Visivel && (b->Tipo == rel::tbCabecalho || b->Tipo == rel::tbTitulo
                           || (b->Tipo == rel::tbCabecalhoColunas && b.get() != rlbCabecalhoItens)))
            topo += b->alturaNecessaria();
    // The additional information is skipped here because its height is taken off separately below;
    // counting it in both places would move the watermark up.
    double rodape = 0;
    for (const auto &b : RLNFe.Bandas())
        if (b->Visivel && b->Tipo == rel::tbRodape && b.get() != rlbDadosAdicionais)
            rodape += b->Altura;
    m_topoItensPagina1 = topo;
    // Measured in report pixels from the top margin: the printable height less the other footers
    // and the additional information. A printable height of 1085 with footers of 20 and additional
    // information of 100 gives 965.
    m_topoRodapePagina1 = rel::mmParaPixels(RLNFe.AlturaPapelMm - RLNFe.MargemSuperiorMm - RLNFe.MargemInferiorMm) - rodape
                          - rlbDadosAdicionais->Altura;

    // Every run of the layout starts from the prepared bands.
    std::vector<std::pair<rel::TBanda *, bool>> visiveis;
    // The page hook hides bands and changes the item title as it goes. Visibility and title are
    // therefore saved here, by value, and put back before each run. Without this a second run
    // would start with page 1 lacking its additional information and with m_pagina still at the
    // last page. The saved band pointers are valid as long as RLNFe keeps its bands.
    for (const auto &b : RLNFe.Bandas())
        visiveis.emplace_back(b.get(), b->Visivel);
    const QString tituloItens = rllTituloItens->Texto;
    RLNFe.AntesDeImprimir = [this, visiveis, tituloItens] {
        m_pagina = 0;
        for (const auto &[b, v] : visiveis)
            b->Visivel = v;
        rllTituloItens->Texto = tituloItens;
    };
}

// ---- receipt stub

void TfrlDANFeRLRetrato::MontarCanhoto()
{
    // Builds the plain stub. Both stub layouts are always built and PosCanhotoLayout decides which
    // is visible, so the page hook can use either pointer without a null check.
    const TFxNFeDANFeRL &d = *fpDANFe;
    const fis::TNFe &n = *fpNFe;
    rel::TBanda &b = RLNFe.adicionarBanda(d.PosCanhoto == prRodape ? rel::tbRodape : rel::tbCabecalho);
    rlbReciboHeader = &b;
    b.Altura = 54;
    b.Visivel = d.PosCanhotoLayout == prlPadrao;
    const bool resumo = d.ExibeResumoCanhoto;
    // The summary line occupies 14 to 24, so the divider above the signature row moves from 16
    // down to 26 when it is shown.
    const double divisao = resumo ? 26 : 16;
    b.adicionar<rel::TMoldura>(QRectF(0, 0, 600, 50));
    m_preImpressos.push_back(b.Controles().back().get());
    b.adicionar<rel::TMoldura>(QRectF(600, 0, 140, 50));
    m_preImpressos.push_back(b.Controles().back().get());
    b.adicionar<rel::TLinha>(QRectF(0, divisao, 600, 1));
    m_preImpressos.push_back(b.Controles().back().get());
    linhaV(b, 130, divisao, 50 - divisao);
    m_preImpressos.push_back(b.Controles().back().get());
    // The default is stored in the field with its %s intact, and the name is put into a copy.
    // MontarCanhotoBarra reuses the same template afterwards.
    if (FRecebemoDe.isEmpty())
        FRecebemoDe = QStringLiteral("RECEBEMOS DE %s OS PRODUTOS / SERVIÇOS CONSTANTES DA NOTA FISCAL INDICADO AO LADO");
    rllRecebemosDe = &texto<rel::TMemo>(b, QRectF(4, 2, 592, 12), tagNenhuma, 7, false, QString(FRecebemoDe).replace(QStringLiteral("%s"), n.Emit.xNome));
    m_preImpressos.push_back(rllRecebemosDe);
    rllResumo = &texto<rel::TRotulo>(b, QRectF(4, 14, 592, 10), tagNenhuma, 6, false);
    rllResumo->Visivel = resumo;
    // A text supplied by the program replaces the whole summary; otherwise it is put together from
    // issue date, recipient and total.
    if (resumo)
        rllResumo->Texto = !d.TextoResumoCanhoto.isEmpty()
                               ? d.TextoResumoCanhoto
                               : QStringLiteral("EMISSÃO: ") + fpDANFe->NoEstado(n.Ide.dEmi, n.Ide.cUF).toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral("  -  ")
                                     + QStringLiteral("DEST. / REM.: ") + n.Dest.xNome + QStringLiteral("  -  ")
                                     + QStringLiteral("VALOR TOTAL: R$ ") + FormatarFloat(QStringLiteral(",0.00"), n.Total.ICMSTot.vNF.toDouble());
    m_preImpressos.push_back(rllResumo);
    for (auto [x, t] : {std::pair<double, const char *>{3, "DATA DE RECEBIMENTO"}, {133, "IDENTIFICAÇÃO E ASSINATURA DO RECEBEDOR"}}) {
        rel::TRotulo &r = texto<rel::TRotulo>(b, QRectF(x, divisao + 2, 300, 8), tagRotulo, 5, false, QString::fromUtf8(t));
        m_rotulosAssinatura.push_back(&r);
        m_preImpressos.push_back(&r);
    }
    rel::TRotulo &nfe = texto<rel::TRotulo>(b, QRectF(600, 2, 140, 16), tagNenhuma, 12, true, QStringLiteral("NF-e"));
    nfe.Alinhamento = Qt::AlignHCenter | Qt::AlignTop;
    m_preImpressos.push_back(&nfe);
    // Zero-padded to nine digits, so 1234 prints as 000001234; the series below is padded to
    // three, so 1 prints as 001. A longer number is not cut. Neither label goes into
    // m_preImpressos, as they change with each note.
    rel::TRotulo &num = texto<rel::TRotulo>(b, QRectF(600, 20, 140, 14), tagNenhuma, 10, true,
                                            QStringLiteral("Nº ") + QStringLiteral("%1").arg(n.Ide.nNF, 9, 10, QLatin1Char('0')));
    num.Alinhamento = Qt::AlignHCenter | Qt::AlignTop;
    rel::TRotulo &serie = texto<rel::TRotulo>(b, QRectF(600, 34, 140, 12), tagNenhuma, 8, true,
                                              QStringLiteral("SÉRIE ") + QStringLiteral("%1").arg(n.Ide.serie, 3, 10, QLatin1Char('0')));
    serie.Alinhamento = Qt::AlignHCenter | Qt::AlignTop;
    // Restricts the stub to page 1. At the top this runs before the issuer band has counted the
    // page, so page 1 is still 0; at the foot the count has been raised and page 1 is 1.
    b.AntesDeImprimir = [this](rel::TBanda &, bool &imprimir) { imprimir = fpDANFe->PosCanhoto == prRodape ? m_pagina <= 1 : m_pagina == 0; };
}

// Builds the stub with the key as a barcode. It must follow MontarCanhoto, which sets the receipt
// sentence and the summary text reused here.
void TfrlDANFeRLRetrato::MontarCanhotoBarra()
{
    const TFxNFeDANFeRL &d = *fpDANFe;
    const fis::TNFe &n = *fpNFe;
    rel::TBanda &b = RLNFe.adicionarBanda(d.PosCanhoto == prRodape ? rel::tbRodape : rel::tbCabecalho);
    rlbReciboHeaderBarra = &b;
    const bool resumo = d.ExibeResumoCanhoto;
    b.Altura = resumo ? 85 : 65;
    b.Visivel = d.PosCanhotoLayout == prlBarra;
    // Leaves 4 pixels below the frame. The frame is 81 high with the summary and 61 without, which
    // gives the barcode 59 or 39 pixels.
    const double h = b.Altura - 4;
    b.adicionar<rel::TMoldura>(QRectF(0, 0, 440, h));
    m_preImpressos.push_back(b.Controles().back().get());
    rel::TMemo &rec = texto<rel::TMemo>(b, QRectF(4, 2, 432, 18), tagNenhuma, 7, false, QString(FRecebemoDe).replace(QStringLiteral("%s"), n.Emit.xNome));
    m_preImpressos.push_back(&rec);
    double y = 22;
    if (resumo) {
        rel::TRotulo &r = texto<rel::TRotulo>(b, QRectF(4, 22, 432, 10), tagNenhuma, 6, false, rllResumo ? rllResumo->Texto : QString());
        m_preImpressos.push_back(&r);
        y = 34;
    }
    b.adicionar<rel::TLinha>(QRectF(0, y, 440, 1));
    m_preImpressos.push_back(b.Controles().back().get());
    linhaV(b, 130, y, h - y);
    m_preImpressos.push_back(b.Controles().back().get());
    for (auto [x, t] : {std::pair<double, const char *>{3, "DATA DE RECEBIMENTO"}, {133, "IDENTIFICAÇÃO E ASSINATURA DO RECEBEDOR"}}) {
        rel::TRotulo &r = texto<rel::TRotulo>(b, QRectF(x, y + 2, 300, 8), tagRotulo, 5, false, QString::fromUtf8(t));
        m_preImpressos.push_back(&r);
    }
    m_preImpressos.push_back(&texto<rel::TRotulo>(b, QRectF(450, 2, 40, 12), tagNenhuma, 10, true, QStringLiteral("NF-e")));
    texto<rel::TRotulo>(b, QRectF(490, 2, 110, 12), tagNenhuma, 10, true, QStringLiteral("Nº %1").arg(n.Ide.nNF, 9, 10, QLatin1Char('0')));
    texto<rel::TRotulo>(b, QRectF(600, 2, 140, 12), tagNenhuma, 8, false, QStringLiteral("SÉRIE %1").arg(n.Ide.serie, 3, 10, QLatin1Char('0')));
    // Code 128 set C packs two digits into each symbol, so it needs digits only and an even number
    // of them; a full key has 44.
    b.adicionar<rel::TCodigoBarras128C>(QRectF(450, 18, 285, h - 22)).Digitos = chaveDigitos(n);
    b.AntesDeImprimir = [this](rel::TBanda &, bool &imprimir) { imprimir = fpDANFe->PosCanhoto == prRodape ? m_pagina <= 1 : m_pagina == 0; };
}

// The dotted cut line follows the stub's position and page rule, so that it does not print on a
// page without a stub.
void TfrlDANFeRLRetrato::MontarDivisao()
{
    rel::TBanda &b = RLNFe.adicionarBanda(fpDANFe->PosCanhoto == prRodape ? rel::tbRodape : rel::tbCabecalho);
    rlbDivisaoRecibo = &b;
    b.Altura = 12;
    rel::TLinha &l = b.adicionar<rel::TLinha>(QRectF(0, 4, W, 4));
    l.Pontilhada = true;
    m_preImpressos.push_back(&l);
    b.AntesDeImprimir = [this](rel::TBanda &, bool &imprimir) { imprimir = fpDANFe->PosCanhoto == prRodape ? m_pagina <= 1 : m_pagina == 0; };
}

// ---- header

void TfrlDANFeRLRetrato::MontarEmitente()
{
    // Builds the band that heads every page: issuer, DANFE box and key box side by side, with two
    // rows of fields under them. Its hook is also the page counter on which the other bands
    // depend.
    TFxNFeDANFeRL &d = *fpDANFe;
    const fis::TNFe &n = *fpNFe;
    rel::TBanda &b = RLNFe.adicionarBanda(rel::tbCabecalho);
    rlbEmitente = &b;
    const double L = m_altLinha;
    // The boxes take 118 pixels, then come two rows of L and a gap of 2: 180 in all for a row
    // height of 30.
    b.Altura = 118 + 2 * L + 2;

    // The watermark belongs to the page: drawn first, under everything.
    rliMarcaDagua1 = &b.adicionar<rel::TImagem>(QRectF(0, 0, W, 300));
    rliMarcaDagua1->Centralizar = true;
    if (!d.MarcadAgua.isEmpty() && QFileInfo(d.MarcadAgua).isFile())
        TDFeReportFortes::CarregarLogo(*rliMarcaDagua1, d.MarcadAgua);
    // Without a file, or with one that gave no picture, the control is hidden, and
    // PosicionarMarcaDagua takes that as the sign to do nothing.
    rliMarcaDagua1->Visivel = !rliMarcaDagua1->Imagem.isNull();

    // Issuer.
    b.adicionar<rel::TMoldura>(QRectF(0, 0, 264, 118));
    m_preImpressos.push_back(b.Controles().back().get());
    m_preImpressos.push_back(&texto<rel::TRotulo>(b, QRectF(3, 2, 258, 9), tagTitulo, 6, true, QStringLiteral("IDENTIFICAÇAO DO EMITENTE")));
    rliLogo = &b.adicionar<rel::TImagem>(QRectF(8, 44, 90, 70));
    m_preImpressos.push_back(rliLogo);
    rlmEmitente = &texto<rel::TMemo>(b, QRectF(8, 14, 248, 28), tagNenhuma, 8, true, d.ManterNomeImpresso(n.Emit.xNome, n.Emit.xFant));
    rlmEmitente->Alinhamento = Qt::AlignHCenter | Qt::AlignTop;
    m_preImpressos.push_back(rlmEmitente);
    rlmEndereco = &texto<rel::TMemo>(b, QRectF(100, 44, 158, 118 - 44 - 15), tagNenhuma, 7, true);
    rlmEndereco->Alinhamento = Qt::AlignHCenter | Qt::AlignTop;
    m_preImpressos.push_back(rlmEndereco);

    // DANFE box.
    auto centro = [&](const QRectF &a, int pts, bool negrito, const QString &t, int tag = tagNenhuma) -> rel::TRotulo & {
        rel::TRotulo &r = texto<rel::TRotulo>(b, a, tag, pts, negrito, t);
        r.Alinhamento = Qt::AlignHCenter | Qt::AlignTop;
        return r;
    };
    b.adicionar<rel::TMoldura>(QRectF(264, 0, 130, 118));
    m_preImpressos.push_back(b.Controles().back().get());
    m_preImpressos.push_back(&centro(QRectF(264, 3, 130, 20), 14, true, QStringLiteral("DANFE")));
    m_preImpressos.push_back(&centro(QRectF(264, 23, 130, 10), 7, true, QStringLiteral("DOCUMENTO AUXILIAR DA")));
    m_preImpressos.push_back(&centro(QRectF(264, 32, 130, 10), 7, true, QStringLiteral("NOTA FISCAL ELETRÔNICA")));
    m_preImpressos.push_back(&texto<rel::TRotulo>(b, QRectF(276, 46, 72, 10), tagNenhuma, 7, true, QStringLiteral("0 - ENTRADA")));
    m_preImpressos.push_back(&texto<rel::TRotulo>(b, QRectF(276, 56, 72, 10), tagNenhuma, 7, true, QStringLiteral("1 - SAÍDA")));
    b.adicionar<rel::TMoldura>(QRectF(356, 46, 22, 20));
    m_preImpressos.push_back(b.Controles().back().get());
    rllEntradaSaida = &centro(QRectF(356, 47, 22, 19), 12, true, n.Ide.tpNF == tnEntrada ? QStringLiteral("0") : QStringLiteral("1"));
    rllNumNF0 = &centro(QRectF(264, 70, 130, 15), 10, true, QStringLiteral("Nº %1").arg(n.Ide.nNF, 9, 10, QLatin1Char('0')));
    rllSERIE = &centro(QRectF(264, 85, 130, 12), 8, true, QStringLiteral("SÉRIE %1").arg(n.Ide.serie, 3, 10, QLatin1Char('0')));
    rel::TNumeroPagina &fl = b.adicionar<rel::TNumeroPagina>(QRectF(264, 99, 130, 12));
    fl.Texto = QStringLiteral("fl. %1/%2");
    fl.Fonte = QFont(QStringLiteral("Arial"));
    fl.Fonte.setPointSize(8);
    fl.Fonte.setBold(true);
    fl.Alinhamento = Qt::AlignHCenter | Qt::AlignTop;
    // This control is not created through texto, so it gets its font by hand and is registered
    // here; otherwise AplicarFontes would leave it in Arial whatever the chosen family.
    m_marcados.push_back(TMarcado{&fl, tagNenhuma});

    // Key box: the status text under the barcode, drawn first.
    b.adicionar<rel::TMoldura>(QRectF(394, 0, 346, 118));
    m_preImpressos.push_back(b.Controles().back().get());
    rllXmotivo = &centro(QRectF(396, 8, 342, 30), 14, true, QString());
    rlbCodigoBarras = &b.adicionar<rel::TCodigoBarras128C>(QRectF(407, 4, 320, 36));
    rlbCodigoBarras->Digitos = chaveDigitos(n);
    b.adicionar<rel::TMoldura>(QRectF(394, 42, 346, 26));
    m_preImpressos.push_back(b.Controles().back().get());
    m_preImpressos.push_back(&texto<rel::TRotulo>(b, QRectF(397, 43, 200, 8), tagRotulo, 5, false, QStringLiteral("CHAVE DE ACESSO")));
    rllChave = &texto<rel::TMemo>(b, QRectF(399, 52, 336, 14), tagNenhuma, 8, true, emGrupos(chaveDigitos(n)));
    rllChave->Alinhamento = Qt::AlignHCenter | Qt::AlignTop;
    // The order matters: DadosDoCabecalho addresses the first two lines by index.
    for (auto [y, t] : {std::pair<double, const char *>{74, "Consulta de autenticidade no portal nacional da NF-e"},
                        {86, "www.nfe.fazenda.gov.br/portal"},
                        {98, "ou no site da Sefaz Autorizadora"}})
        rllConsulta.push_back(&centro(QRectF(396, y, 342, 11), 7, false, QString::fromUtf8(t), tagPortal));
    // Lies over the same area as the three consultation lines. It starts hidden, and
    // DadosDoCabecalho shows either the lines or this barcode, not both.
    rlbCodigoBarrasFS = &b.adicionar<rel::TCodigoBarras128C>(QRectF(407, 72, 320, 40));
    rlbCodigoBarrasFS->Visivel = false;

    // Lower rows.
    rllNatOperacao = campo(b, 0, 118, 390, L, QStringLiteral("NATUREZA DE OPERAÇÃO"));
    rllNatOperacao->Texto = n.Ide.natOp;
    // Built without campo because the caption changes too: protocol, NF-e data or EPEC number, set
    // in DadosDoCabecalho.
    moldura(b, QRectF(390, 118, 350, L));
    rllDadosVariaveis3_Descricao = &texto<rel::TRotulo>(b, QRectF(392, 119, 346, 8), tagRotulo, 5, false);
    rllDadosVariaveis3 = &texto<rel::TRotulo>(b, QRectF(392, 118 + L - 14, 346, 13), tagDado, 8, true);
    rllDadosVariaveis3->Alinhamento = Qt::AlignHCenter | Qt::AlignBottom;
    const double y2 = 118 + L;
    rllInscricaoEstadual = campo(b, 0, y2, 247, L, QStringLiteral("INSCRIÇÃO ESTADUAL"));
    rllInscricaoEstadual->Texto = n.Emit.IE;
    rllInscrEstSubst = campo(b, 247, y2, 247, L, QStringLiteral("INSCRIÇÃO ESTADUAL DO SUBST. TRIB."));
    rllInscrEstSubst->Texto = n.Emit.IEST;
    rllCNPJ = campo(b, 494, y2, 246, L, QStringLiteral("CNPJ / CPF"));
    rllCNPJ->Texto = FormatarCNPJouCPF(n.Emit.CNPJCPF);

    // Runs once per page, before this band prints. From page 2 on it hides the blocks that belong
    // to page 1; they stay hidden until RLNFe.AntesDeImprimir restores them for the next run.
    b.AntesDeImprimir = [this](rel::TBanda &, bool &) {
        ++m_pagina;
        if (m_pagina > 1) {
            for (rel::TBanda *r : {rlbISSQN, rlbDadosAdicionais})
                r->Visivel = false;
            if (fpDANFe->PosCanhoto == prRodape)
                for (rel::TBanda *r : {rlbReciboHeader, rlbReciboHeaderBarra, rlbDivisaoRecibo})
                    r->Visivel = false;
            // A note with items gets the continuation title on later pages. With none, those pages
            // carry only running text, so the item header goes.
            if (fpQuantItens > 0)
                rllTituloItens->Texto = QStringLiteral("CONTINUAÇÃO DOS DADOS DO PRODUTO / SERVIÇOS");
            else
                rlbCabecalhoItens->Visivel = false;
        }
        PosicionarMarcaDagua(m_pagina);
    };
}

// Sets the watermark's place anew for each page, in coordinates relative to the issuer band. The
// height is capped at 300 pixels.
void TfrlDANFeRLRetrato::PosicionarMarcaDagua(int pagina)
{
    if (!rliMarcaDagua1->Visivel)
        return;
    const QSizeF s = rliMarcaDagua1->Imagem.size();
    const double h = std::min(s.height(), 300.0);
    double centro;
    if (pagina <= 1) {
        // Between the top of the items and the top of the additional information, on this page's
        // coordinates from the top of this band.
        double antes = 0;
        // The two stored limits count from the top of the page, but the picture hangs in this
        // band, so a stub printed above is subtracted. With limits of 500 and 900 and a stub plus
        // divider of 66, the centre is 700 - 66 = 634, and a 300 pixel picture starts at 484.
        if (fpDANFe->PosCanhoto != prRodape)
            for (rel::TBanda *r : {rlbReciboHeader, rlbReciboHeaderBarra, rlbDivisaoRecibo})
                if (r->Visivel)
                    antes += r->Altura;
        centro = (m_topoItensPagina1 + m_topoRodapePagina1) / 2 - antes;
    } else {
        // Half the height is taken off again below, so on later pages the top edge is at 300
        // whatever the picture's height.
        centro = 300 + h / 2;
    }
    rliMarcaDagua1->Area = QRectF(0, centro - h / 2, W, h);
}

// Turns the note's status into the text under the barcode, the wide cancelled or denied band, and
// the visibility of the protocol box. The component's Cancelada flag wins over the status stored
// in the note. The band appears only when faixa was filled; the other branches leave it hidden.
void TfrlDANFeRLRetrato::MarcasDeSituacao()
{
    const TFxNFeDANFeRL &d = *fpDANFe;
    const fis::TNFe &n = *fpNFe;
    const int cStat = n.procNFe.cStat;
    bool protocolo = true;
    QString faixa;
    rllXmotivo->Visivel = true;
    if (d.Cancelada) {
        rllXmotivo->Texto = QStringLiteral("NF-e CANCELADA");
        faixa = rllXmotivo->Texto;
    } else if (cStat <= 0) {
        // An unsent note of normal or SCAN issue has no protocol to show. In the other issue types
        // the box stays, because DadosDoCabecalho may fill it with contingency data.
        if (n.Ide.tpEmis == teNormal || n.Ide.tpEmis == teSCAN) {
            rllXmotivo->Texto = QStringLiteral("NF-E NÃO ENVIADA PARA SEFAZ");
            protocolo = false;
        } else {
            rllXmotivo->Texto.clear();
        }
    } else if (cStat == 100) {
        rllXmotivo->Visivel = false;
    } else if (cStat == 101 || cStat == 135 || cStat == 151 || cStat == 155) {
        rllXmotivo->Texto = QStringLiteral("NF-e CANCELADA");
    } else if (cStat == 110 || cStat == 205 || cStat == 301 || cStat == 302) {
        rllXmotivo->Texto = QStringLiteral("NF-e DENEGADA");
        faixa = rllXmotivo->Texto;
    } else {
        // Any other status prints its own reason text and hides the protocol box.
        rllXmotivo->Texto = n.procNFe.xMotivo;
        protocolo = false;
    }
    rllDadosVariaveis3_Descricao->Visivel = protocolo;
    rllDadosVariaveis3->Visivel = protocolo;
    rlbCanceladaDenegada->Visivel = !faixa.isEmpty();
    rllCanceladaDenegada->Texto = faixa;
}

// Fills the protocol box, the consultation lines and the contingency notice according to the issue
// type. It sets texts even when MarcasDeSituacao has hidden the box, so visibility is decided
// there and not here.
void TfrlDANFeRLRetrato::DadosDoCabecalho()
{
    const TFxNFeDANFeRL &d = *fpDANFe;
    const fis::TNFe &n = *fpNFe;
    const TfisTipoEmissao tp = n.Ide.tpEmis;
    rllDadosVariaveis3_Descricao->Texto = QStringLiteral("PROTOCOLO DE AUTORIZAÇÃO DE USO");
    rlbCodigoBarrasFS->Visivel = tp == teContingencia || tp == teFSDA;
    rlbAvisoContingencia->Visivel = tp != teNormal;
    rllContingencia->Texto = QStringLiteral("DANFE em Contingência - Impresso em decorrência de problemas técnicos");
    for (rel::TRotulo *r : rllConsulta)
        r->Visivel = false;
    // An invalid receipt time leaves just the number and a trailing space, not an invented date.
    const QString protocoloRecebido = n.procNFe.nProt + QLatin1Char(' ')
                                      + (n.procNFe.dhRecbto.isValid() ? fpDANFe->NoEstado(n.procNFe.dhRecbto, n.Ide.cUF).toString(kDataHora) : QString());
    switch (tp) {
    case teContingencia:
    case teFSDA: {
        rllDadosVariaveis3_Descricao->Texto = QStringLiteral("DADOS DA NF-E");
        // The same generated key feeds the second barcode and, in blocks of four, the box beside
        // the operation field, so the two cannot differ.
        const QString chave = TFxNFe::GerarChaveContingencia(n);
        rlbCodigoBarrasFS->Digitos = chave;
        rllDadosVariaveis3->Texto = emGrupos(chave);
        break;
    }
    case teDPEC:
        rllConsulta[0]->Visivel = true;
        rllConsulta[1]->Visivel = true;
        // Before authorisation the box shows the EPEC registration from the component's Protocolo.
        // Once the note has a protocol of its own, the notice disappears and the usual caption and
        // protocol return.
        if (n.procNFe.nProt.isEmpty()) {
            rllContingencia->Texto = QStringLiteral("DANFE impresso em contingência - DPEC regularmente recebida pela Receita Federal do Brasil");
            rllDadosVariaveis3_Descricao->Texto = QStringLiteral("NÚMERO DE REGISTRO DO EPEC");
            rllDadosVariaveis3->Texto = d.Protocolo;
        } else {
            rlbAvisoContingencia->Visivel = false;
            rllDadosVariaveis3->Texto = protocoloRecebido;
        }
        break;
    case teNormal:
    case teSCAN:
    case teSVCAN:
    case teSVCRS:
    case teSVCSP:
        // Consulting the portal makes sense only after an answer has come back, so the lines need
        // a status above zero.
        for (rel::TRotulo *r : rllConsulta)
            r->Visivel = n.procNFe.cStat > 0;
        // A protocol given by the program takes precedence over the one stored in the note.
        rllDadosVariaveis3->Texto = !d.Protocolo.isEmpty() ? d.Protocolo : protocoloRecebido;
        break;
    case teOffLine: break;
    }
    // Without an entry time and a reason the second line stays empty, never a made-up date.
    if (n.Ide.dhCont.isValid() && !n.Ide.xJust.isEmpty())
        rllContingencia2->Texto = QStringLiteral("Data / Hora da entrada em contingência: ") + n.Ide.dhCont.toString(kDataHora)
                                  + QStringLiteral(" Motivo contingência: ") + n.Ide.xJust;
    else
        rllContingencia2->Texto.clear();
}

// ---- fonts

void TfrlDANFeRLRetrato::Estreitar(rel::TControle &c) const
{
    // Narrower by the PDF's difference, but never below its text in its final font: the text
    // stays whole, inside its slot.
    const double slot = c.Area.width();
    // Rounded up so that a fraction of a pixel cannot cut the last letter. For a slot of 100 and a
    // difference of 10, a text of 95.3 gives 96, one of 80 gives 90, and one of 120 keeps the full
    // 100.
    const double texto = std::ceil(QFontMetricsF(c.Fonte, &rel::dispositivoDeMedida()).horizontalAdvance(c.texto({})));
    c.Area.setWidth(std::min(slot, std::max(slot - fpAuxDiferencaPDF, texto)));
}

// Applies the chosen fonts by tag. Sizes are set first and then reduced for Courier New, and
// narrowing comes last because it measures the final font. The Courier reductions start from the
// current size, so a second call on the same controls would shrink some of them again.
void TfrlDANFeRLRetrato::AplicarFontes()
{
    const TFonte &f = fpDANFe->Fonte;
    for (const TMarcado &m : m_marcados) {
        QFont &fonte = m.controle->Fonte;
        if (m.controle == rlmEmitente)
            fonte.setPointSize(f.TamanhoFonteRazaoSocial);
        if (m.tag == tagDado) {
            fonte.setBold(f.Negrito);
            fonte.setPointSize(f.TamanhoFonteDemaisCampos);
        }
        if (m.tag == tagInfAd)
            fonte.setPointSize(f.TamanhoFonteInformacoesComplementares);
        if (f.Nome == nfCourierNew) {
            fonte.setFamily(QStringLiteral("Courier New"));
            // Courier New runs wider, so these texts lose one point, with 1 as the floor: data
            // fields of 8 become 7.
            if (m.tag == tagNenhuma || m.tag == tagDado || m.tag == tagPortal)
                fonte.setPointSize(std::max(1, fonte.pointSize() - 1));
        } else if (m.tag != tagInfAd) {
            // The additional information keeps the family it was built with unless Courier New is
            // chosen.
            fonte.setFamily(f.Nome == nfArial ? QStringLiteral("Arial") : QStringLiteral("Times New Roman"));
        }
        // Only left-aligned values are narrowed; moving the right edge would shift a centred or
        // right-aligned text.
        if (m.tag == tagDado && fpAuxDiferencaPDF > 0 && !(m.controle->Alinhamento & (Qt::AlignRight | Qt::AlignHCenter)))
            Estreitar(*m.controle);
    }
    // These come on top of the point lost in the loop: the number goes from 10 to 9 to 6 and the
    // key from 8 to 7 to 6. The number also moves down a pixel.
    if (f.Nome == nfCourierNew) {
        rllNumNF0->Fonte.setPointSize(std::max(1, rllNumNF0->Fonte.pointSize() - 3));
        rllNumNF0->Area.translate(0, 1);
        rllChave->Fonte.setPointSize(std::max(1, rllChave->Fonte.pointSize() - 1));
    }
    // Set after the loop, so the address keeps exactly this size and escapes the Courier New
    // reduction.
    rlmEndereco->Fonte.setPointSize(f.TamanhoFonteEndereco > 0 ? f.TamanhoFonteEndereco : 7);
}

} // namespace fimp
