/*
 * Turns text with embedded tags into the bytes for the printer. Decodificar makes one
 * left-to-right pass: plain text is copied, a simple tag goes to traduzirTag, and a block goes to
 * traduzirBloco, which first decodes its content by calling the same pass on that stretch. For
 * both kinds the active command set is asked first, and the generic handling here follows when it
 * declines. Many tags give no bytes but change settings on the component, so a setting has to
 * stand before the tag that uses it. One TBusca is shared by all levels of a decoding.
 */
#include "printers/FxTagProcessor.h"

#include "printers/FxPosPrinter.h"

#include <QBuffer>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QRegularExpression>
#include <QSet>

#include <climits>
#include <cstring>
#include <vector>

namespace {

// The closing forms of the alignment and drawer tags are listed here although their opening forms
// are blocks. One that ends a block is consumed with it; one standing alone sets the alignment or
// opens the drawer.
const QSet<QString> &tagsSimples()
{
    static const QSet<QString> s = {"<e>", "</e>", "<a>", "</a>", "<n>", "</n>", "<s>", "</s>", "<c>", "</c>", "<i>", "</i>",
                                    "</fn>", "</fa>", "</fb>", "<in>", "</in>", "</ae>", "</ce>", "</ad>",
                                    "</linha_simples>", "</linha_dupla>", "</pular_linhas>", "</logo>", "</corte>",
                                    "</corte_parcial>", "</corte_total>", "</abre_gaveta>", "</beep>", "</zera>",
                                    "</reset>", "</lf>", "</cr>", "<mp>", "</mp>", "</mp_imprimir>", "</mp_configurar>"};
    return s;
}

const QSet<QString> &tagsBarras()
{
    static const QSet<QString> s = {"<ean8>", "<ean13>", "<std>", "<inter>", "<code11>", "<code39>", "<code93>",
                                    "<code128>", "<upca>", "<upce>", "<codabar>", "<msi>", "<code128a>", "<code128b>",
                                    "<code128c>"};
    return s;
}

const QSet<QString> &tagsBloco()
{
    static const QSet<QString> s = [] {
        QSet<QString> b = {"<ae>", "<ce>", "<ad>", "<abre_gaveta>", "<barra_mostrar>", "<barra_largura>", "<barra_altura>",
                           "<qrcode>", "<qrcode_tipo>", "<qrcode_largura>", "<qrcode_error>", "<bmp>", "<mp_direcao>",
                           "<mp_esquerda>", "<mp_topo>", "<mp_largura>", "<mp_altura>", "<mp_espaco>", "<mp_pos>",
                           "<logo_imprimir>", "<logo_kc1>", "<logo_kc2>", "<logo_fatorx>", "<logo_fatory>",
                           "<ignorar_tags>"};
        b.unite(tagsBarras());
        return b;
    }();
    return s;
}

// On failure v is left as it was, so a caller can keep a default or skip the assignment. Blanks
// around the number are accepted.
bool paraInt(const QByteArray &s, int &v)
{
    bool ok = false;
    const int n = s.trimmed().toInt(&ok);
    if (ok) v = n;
    return ok;
}

bool paraBool(const QByteArray &s, bool &v)
{
    const QByteArray t = s.trimmed().toLower();
    if (t == "1" || t == "true" || t == "s") { v = true; return true; }
    if (t == "0" || t == "false" || t == "n") { v = false; return true; }
    return false;
}

// Keeps the accepted characters in their order and drops the rest; it never reports that something
// was dropped.
QByteArray apenas(const QByteArray &s, const std::function<bool(char)> &ok)
{
    QByteArray r;
    for (char c : s)
        if (ok(c)) r += c;
    return r;
}

bool digito(char c) { return c >= '0' && c <= '9'; }

// A monochrome raster: rows of (w+7)/8 bytes, high bit first, 1 = dot.
QByteArray rasterDeImagem(const QImage &src, int &w, int &h)
{
    const QImage img = src.convertToFormat(QImage::Format_ARGB32);
    w = img.width();
    h = img.height();
    const int bpl = (w + 7) / 8;
    QByteArray r(bpl * h, '\0');
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb p = img.pixel(x, y);
            // A pixel prints when it is at least half opaque and darker than mid grey, so
            // transparent areas stay blank. With a width of 10 a row takes 2 bytes, and x = 9 sets
            // bit 40 of the second.
            if (qAlpha(p) >= 128 && qGray(p) < 128) r[y * bpl + x / 8] = char(quint8(r[y * bpl + x / 8]) | (0x80 >> (x % 8)));
        }
    return r;
}

} // namespace

namespace {

// A tag of the table: its name as the command sets are asked with it and, for a block, its closing tag.
struct TTagConhecida {
    // Position in TBusca's list of remembered searches. The numbers run from 0 without gaps, which
    // holds only while no name is in both the simple and the block set.
    int indice = 0;
    bool bloco = false;
    QString nome;
    QByteArray fecha;
};

const QHash<QByteArray, TTagConhecida> &tabelaTags()
{
    static const QHash<QByteArray, TTagConhecida> t = [] {
        QHash<QByteArray, TTagConhecida> h;
        int i = 0;
        for (const QString &s : tagsSimples()) h.insert(s.toLatin1(), {i++, false, s, {}});
        // The closing tag is derived from the name: qrcode gets the same name with a slash after
        // the opening bracket.
        for (const QString &s : tagsBloco()) h.insert(s.toLatin1(), {i++, true, s, "</" + s.mid(1).toLatin1()});
        return h;
    }();
    return t;
}

} // namespace

namespace {
// Only A to Z are changed; accented Latin-1 bytes pass as they are, which is enough because the
// names in the table are plain ASCII.
char minuscula(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Equal to the lower-case name, whatever the case of the text.
bool igual(const char *texto, const QByteArray &nome)
{
    for (qsizetype i = 0; i < nome.size(); ++i)
        if (minuscula(texto[i]) != nome[i]) return false;
    return true;
}
}

// One decoding's text. Names are compared without regard to case where they stand, with no
// lower-case copy of the text. For each closing tag the last search is kept (where it started,
// where it found one, -1 for none), so the text is never searched twice over the same stretch for
// the same tag: the work grows with the text, never with its square.
struct TFxTagProcessor::TBusca {
    // Held by reference, so the text must stay alive and unchanged for the whole decoding.
    const QByteArray &texto;
    std::vector<std::pair<int, int>> fechamentos;

    // INT_MAX as the starting point marks a tag not searched yet: it lies beyond any position
    // asked for, so the first request searches.
    explicit TBusca(const QByteArray &t) : texto(t), fechamentos(tabelaTags().size(), {INT_MAX, -1}) {}

    // The first closing tag of t at or after de that ends by ate; -1 when there is none.
    int fechamento(const TTagConhecida &t, int de, int ate)
    {
        auto &[desde, achado] = fechamentos[size_t(t.indice)];
        // The remembered result holds if that search began at or before de and found nothing, or
        // found a place not yet passed. After a search from 10 that found 50, a request from 30
        // reuses 50, while one from 60 or from 5 searches again.
        if (!(desde <= de && (achado < 0 || achado >= de))) {
            desde = de;
            achado = procurar(t.fecha, de);
        }
        // A tag found beyond ate belongs to an outer level. It is refused here but stays
        // remembered, so that level needs no new search.
        return achado >= 0 && achado + t.fecha.size() <= ate ? achado : -1;
    }

private:
    int procurar(const QByteArray &fecha, int de) const
    {
        const char *d = texto.constData();
        // Negative when the text is shorter than the tag, and the loop then never runs. Stopping
        // here also gives igual enough bytes to read.
        const qsizetype fim = texto.size() - fecha.size();   // the last place a match can start
        for (qsizetype i = de; i <= fim; ++i) {
            const void *p = std::memchr(d + i, '<', size_t(fim - i + 1));
            if (!p) return -1;
            i = static_cast<const char *>(p) - d;
            if (igual(d + i, fecha)) return int(i);
        }
        return -1;
    }
};

bool TFxTagProcessor::TagSimples(const QString &tag) { return tagsSimples().contains(tag); }
bool TFxTagProcessor::TagBloco(const QString &tag) { return tagsBloco().contains(tag); }

QByteArray TFxTagProcessor::Decodificar(const QByteArray &texto)
{
    // With translation off the text goes back untouched, and the command set is not told of any
    // piece.
    if (!TraduzirTags) return texto;
    TBusca busca(texto);
    return decodificar(busca, 0, int(texto.size()), true);
}

// Handles the stretch from de up to but not including ate. externo is true only for the outermost
// call.
QByteArray TFxTagProcessor::decodificar(TBusca &busca, int de, int ate, bool externo)
{
    const QByteArray &texto = busca.texto;
    const char *const dados = texto.constData();
    QByteArray out;
    out.reserve((ate - de) + (ate - de) / 2);   // alignment blocks pad: room for growth, taken once
    auto adicionar = [&](const QByteArray &parte) {
        out += parte;
        // Only the outermost level reports its pieces. A nested one would report content that
        // comes round again inside the finished block, and so count it twice.
        if (externo && !parte.isEmpty()) m_pos->PosPrinter()->AdicionarBlocoResposta(parte);
    };
    // A stretch of the text itself, without copying it first.
    auto trecho = [&](int a, int b) { return QByteArray::fromRawData(dados + a, b - a); };
    int pos = de;
    while (pos < ate) {
        const char *abre = static_cast<const char *>(std::memchr(dados + pos, '<', size_t(ate - pos)));
        if (!abre) break;
        int ini = int(abre - dados);
        const char *fecha = static_cast<const char *>(std::memchr(abre + 1, '>', size_t(ate - ini - 1)));
        // An opening bracket without a closing one is no tag: the rest of the stretch is copied as
        // text after the loop.
        if (!fecha) break;
        const int fim = int(fecha - dados);
        const int ultimo = int(texto.lastIndexOf('<', fim));
        // The tag starts at the last opening bracket before the closing one. In "2 < 3" followed
        // by a bold tag, the lone bracket is thus sent as text and the bold tag is still
        // recognised.
        if (ultimo > ini) ini = ultimo;
        adicionar(trecho(pos, ini));
        // The table's names are short: a longer text between "<" and ">" is no tag of it.
        char nome[24];
        // The length is checked before copying, so the buffer cannot overflow. A new tag of more
        // than 24 characters, brackets included, would need a larger buffer.
        const int tamanho = fim - ini + 1;
        if (tamanho <= int(sizeof nome))
            for (int i = 0; i < tamanho; ++i) nome[i] = minuscula(dados[ini + i]);
        const auto conhecida = tamanho <= int(sizeof nome) ? tabelaTags().constFind(QByteArray::fromRawData(nome, tamanho))
                                                           : tabelaTags().constEnd();
        if (conhecida == tabelaTags().constEnd()) {
            // Printed as found, in lower case.
            adicionar(QString::fromLatin1(texto.constData() + ini, fim - ini + 1).toLower().toLatin1());
            pos = fim + 1;
        } else if (!conhecida->bloco) {
            // With IgnorarTags simple tags vanish, while blocks still go to traduzirBloco, which
            // returns their content as typed.
            adicionar(IgnorarTags ? QByteArray() : traduzirTag(conhecida->nome));
            pos = fim + 1;
        } else {
            // The first closing tag ends the block, so blocks of the same name do not nest. An
            // inner opening of that name finds no end inside the content and is dropped.
            const int f = busca.fechamento(*conhecida, fim + 1, ate);
            if (f < 0) {
                pos = fim + 1;   // no closing tag: the opening tag is dropped
                continue;
            }
            adicionar(traduzirBloco(conhecida->nome, busca, fim + 1, f));
            pos = f + int(conhecida->fecha.size());
        }
    }
    // Copies what follows the last tag, or everything from an unfinished one on.
    adicionar(trecho(pos, ate));
    return out;
}

QByteArray TFxTagProcessor::traduzirTag(const QString &tag)
{
    TFxPosPrinterClass *cs = m_pos->PosPrinter();
    QByteArray r;
    // A set that translates the tag itself leaves this method here, so the status updates below do
    // not happen for it.
    if (cs->TraduzirTag(tag, r)) return r;
    TFxPosFonte f = m_pos->FonteStatus();
    auto estilo = [&](TFxPosTipoFonte t, bool on) {
        // The bytes are fetched before the status changes, so a command set that reads FonteStatus
        // still sees the old state.
        const QByteArray c = cs->ComandoFonte(t, on);
        f.set(t, on);
        m_pos->setFonteStatus(f);
        return c;
    };
    // Each style tag and whether it switches its style on.
    static const QHash<QString, std::pair<TFxPosTipoFonte, bool>> estilos = [] {
        QHash<QString, std::pair<TFxPosTipoFonte, bool>> h;
        const std::pair<const char *, TFxPosTipoFonte> nomes[] = {{"e", ftExpandido},  {"a", ftAlturaDupla}, {"n", ftNegrito},
                                                                 {"s", ftSublinhado}, {"c", ftCondensado},  {"i", ftItalico},
                                                                 {"in", ftInvertido}};
        for (const auto &[n, t] : nomes) {
            h.insert(QStringLiteral("<%1>").arg(QLatin1String(n)), {t, true});
            h.insert(QStringLiteral("</%1>").arg(QLatin1String(n)), {t, false});
        }
        return h;
    }();
    if (const auto e = estilos.constFind(tag); e != estilos.constEnd()) return estilo(e->first, e->second);
    const int colunas = m_pos->Colunas();
    auto corte = [&](bool parcial) {
        // The feed is sent even when CortaPapel is off; only the cut is then left out.
        QByteArray c = cs->ComandoPuloLinhas(m_pos->LinhasEntreCupons);
        if (m_pos->CortaPapel) c += parcial ? cs->Cmd.CorteParcial : cs->Cmd.CorteTotal;
        return c;
    };
    // Back to normal style, with font B carried over if it was on. The fn tag, by contrast, drops
    // font B as well.
    auto semEstilos = [&] {
        TFxPosFonte n{ftNormal};
        if (f.has(ftFonteB)) n.add(ftFonteB);
        m_pos->setFonteStatus(n);
    };
    if (tag == "</fn>") { m_pos->setFonteStatus(TFxPosFonte{ftNormal}); return cs->Cmd.FonteNormal; }
    if (tag == "</fa>") return estilo(ftFonteB, false);
    if (tag == "</fb>") return estilo(ftFonteB, true);
    if (tag == "</ae>") { m_pos->setAlinhamento(alEsquerda); return cs->Cmd.AlinhadoEsquerda; }
    if (tag == "</ce>") { m_pos->setAlinhamento(alCentro); return cs->Cmd.AlinhadoCentro; }
    if (tag == "</ad>") { m_pos->setAlinhamento(alDireita); return cs->Cmd.AlinhadoDireita; }
    if (tag == "</linha_simples>") return QByteArray(colunas, '-');
    if (tag == "</linha_dupla>") return QByteArray(colunas, '=');
    if (tag == "</pular_linhas>") return cs->ComandoPuloLinhas(m_pos->LinhasEntreCupons);
    if (tag == "</logo>") return m_pos->ConfigLogo().IgnorarLogo ? QByteArray() : cs->ComandoLogo();
    if (tag == "</corte>") return corte(m_pos->TipoCorte == ctParcial);
    if (tag == "</corte_parcial>") return corte(true);
    if (tag == "</corte_total>") return corte(false);
    if (tag == "</abre_gaveta>") return cs->ComandoGaveta(1);
    if (tag == "</beep>") return cs->Cmd.Beep;
    // Initialisation follows Zera so that line spacing and code page are in force after the reset.
    // The reset tag below sends Zera alone and therefore marks the printer as not initialised.
    if (tag == "</zera>") { semEstilos(); m_pos->setInicializada(true); return cs->Cmd.Zera + cs->ComandoInicializa(); }
    if (tag == "</reset>") { semEstilos(); m_pos->setInicializada(false); return cs->Cmd.Zera; }
    if (tag == "</lf>") return cs->ComandoPuloLinhas(1);
    if (tag == "</cr>") return QByteArray(1, '\r');
    if (tag == "<mp>") { m_pos->setModoPagina(true); return cs->Cmd.LigaModoPagina; }
    // The page is printed first and the mode left afterwards, so its content goes out while page
    // mode is still on.
    if (tag == "</mp>") { m_pos->setModoPagina(false); return cs->Cmd.ImprimePagina + cs->Cmd.DesligaModoPagina; }
    if (tag == "</mp_imprimir>") return cs->Cmd.ImprimePagina;
    if (tag == "</mp_configurar>") return cs->ComandoConfiguraModoPagina();
    return {};
}

QByteArray TFxTagProcessor::PrepararCodigoBarras(const QString &tag, const QByteArray &c)
{
    QByteArray r;
    // Gives exactly n digits: longer input is cut at the right, shorter input gets zeros at the
    // left. The counts used leave out the check digit: for ean13, 7891234567895 becomes
    // 789123456789 and 123 becomes 000000000123.
    auto fixo = [&](int n) {
        QByteArray d = apenas(c, digito);
        return d.size() >= n ? d.left(n) : d.rightJustified(n, '0');
    };
    if (tag == "<ean8>") r = fixo(7);
    else if (tag == "<ean13>") r = fixo(12);
    else if (tag == "<upca>") r = fixo(11);
    else if (tag == "<std>" || tag == "<code11>" || tag == "<upce>" || tag == "<msi>" || tag == "<code128c>") r = apenas(c, digito);
    else if (tag == "<inter>") {
        r = apenas(c, digito);
        // Interleaved codes pair their digits, so an odd count gets a leading zero: 12345 becomes
        // 012345.
        if (r.size() % 2) r.prepend('0');
    } else if (tag == "<code39>")
        r = apenas(c, [](char x) { return digito(x) || (x >= 'A' && x <= 'Z') || QByteArray(" $%*+-./").contains(x); });
    else if (tag == "<code93>") r = apenas(c, [](char x) { return quint8(x) < 128; });
    else if (tag == "<codabar>")
        r = apenas(c, [](char x) { return digito(x) || (x >= 'A' && x <= 'D') || (x >= 'a' && x <= 'd') || QByteArray("$+-./:").contains(x); });
    else r = c;
    // The barcode sequence carries the length in one byte, hence the limit of 255.
    return r.left(255);
}

QByteArray TFxTagProcessor::traduzirBloco(const QString &tag, TBusca &busca, int de, int ate)
{
    // Tested before the content is decoded, so that tags inside are returned as typed and have no
    // side effects.
    if (IgnorarTags || tag == "<ignorar_tags>") return busca.texto.mid(de, ate - de);
    // Inner tags take effect here, before the block's own: a setting nested in a block is already
    // in force when the block is translated.
    const QByteArray c = decodificar(busca, de, ate, false);
    TFxPosPrinterClass *cs = m_pos->PosPrinter();
    QByteArray r;
    if (cs->TraduzirTagBloco(tag, c, r)) return r;
    const int colunas = m_pos->Colunas();
    int n = 0;
    bool b = false;
    // The alignment blocks fill the line with spaces to the full column count and cut longer
    // content at the right.
    if (tag == "<ae>") return c.size() >= colunas ? c.left(colunas) : c.leftJustified(colunas, ' ');
    if (tag == "<ce>") {
        if (c.size() >= colunas) return c.left(colunas);
        // Integer division puts the odd space on the right: 5 characters in 48 columns get 21
        // spaces before and 22 after.
        return (QByteArray((colunas - c.size()) / 2, ' ') + c).leftJustified(colunas, ' ');
    }
    if (tag == "<ad>") return c.size() >= colunas ? c.left(colunas) : c.rightJustified(colunas, ' ');
    // Content that is no number opens drawer 1.
    if (tag == "<abre_gaveta>") return cs->ComandoGaveta(paraInt(c, n) ? n : 1);
    // The settings blocks from here on print nothing. Most keep the old value when the content
    // cannot be read.
    if (tag == "<barra_mostrar>") { if (paraBool(c, b)) m_pos->ConfigBarras().MostrarCodigo = b; return {}; }
    if (tag == "<barra_largura>") { if (paraInt(c, n)) m_pos->ConfigBarras().LarguraLinha = n; return {}; }
    if (tag == "<barra_altura>") { if (paraInt(c, n)) m_pos->ConfigBarras().Altura = n; return {}; }
    if (tag == "<qrcode>") return cs->ComandoQrCode(c);
    if (tag == "<qrcode_tipo>") { if (paraInt(c, n)) m_pos->ConfigQRCode().setTipo(n); return {}; }
    if (tag == "<qrcode_largura>") { if (paraInt(c, n)) m_pos->ConfigQRCode().setLarguraModulo(n); return {}; }
    if (tag == "<qrcode_error>") { if (paraInt(c, n)) m_pos->ConfigQRCode().setErrorLevel(n); return {}; }
    if (tag == "<bmp>") return imagem(c);
    TFxConfigModoPagina &mp = m_pos->ConfigModoPagina();
    if (tag == "<mp_direcao>") {
        // Unlike the other settings, an unreadable or out-of-range direction is replaced by 0
        // rather than ignored.
        if (!paraInt(c, n) || n < 0 || n > 3) n = 0;
        mp.Direcao = TFxPosDirecao(n);
        return {};
    }
    if (tag == "<mp_esquerda>") { if (paraInt(c, n)) mp.Esquerda = n; return {}; }
    if (tag == "<mp_topo>") { if (paraInt(c, n)) mp.Topo = n; return {}; }
    if (tag == "<mp_largura>") { if (paraInt(c, n)) mp.Largura = n; return {}; }
    if (tag == "<mp_altura>") { if (paraInt(c, n)) mp.Altura = n; return {}; }
    if (tag == "<mp_espaco>") { if (paraInt(c, n)) mp.EspacoEntreLinhas = quint8(n); return {}; }
    if (tag == "<mp_pos>") {
        const QList<QByteArray> p = c.split(',');
        int x = 0, y = 0;
        // A missing or unreadable coordinate counts as 0: "10,20" gives (10, 20), and "10" gives
        // (10, 0).
        if (!p.isEmpty() && !paraInt(p.value(0), x)) x = 0;
        if (p.size() > 1 && !paraInt(p.value(1), y)) y = 0;
        return cs->ComandoPosicionaModoPagina(QPoint(x, y));
    }
    TFxConfigLogo &lg = m_pos->ConfigLogo();
    // The stored flag has the opposite sense: 1 clears IgnorarLogo, which the logo tag checks
    // before printing.
    if (tag == "<logo_imprimir>") { if (paraBool(c, b)) lg.IgnorarLogo = !b; return {}; }
    if (tag == "<logo_kc1>") { if (paraInt(c, n)) lg.KeyCode1 = quint8(n); return {}; }
    if (tag == "<logo_kc2>") { if (paraInt(c, n)) lg.KeyCode2 = quint8(n); return {}; }
    if (tag == "<logo_fatorx>") { if (paraInt(c, n)) lg.FatorX = quint8(n); return {}; }
    if (tag == "<logo_fatory>") { if (paraInt(c, n)) lg.FatorY = quint8(n); return {}; }
    // The code is reduced to what its symbology accepts before any command set sees it.
    if (tagsBarras().contains(tag)) return cs->ComandoCodBarras(tag, PrepararCodigoBarras(tag, c));
    return c;
}

// Accepts three kinds of content, tried in this order: rows of 0 and 1, a BMP in base64, and a
// file name. Empty content or an image that cannot be read gives no bytes; a missing file raises.
QByteArray TFxTagProcessor::imagem(const QByteArray &conteudoIn)
{
    const QByteArray conteudo = conteudoIn.trimmed();
    if (conteudo.isEmpty()) return {};
    TFxPosPrinterClass *cs = m_pos->PosPrinter();
    const QByteArray inicio = conteudo.left(10);
    // Tested first, since a run of 0 and 1 could also pass as base64. The first row needs at least
    // ten characters, because a line break among them fails the test.
    if (inicio.size() == 10 && apenas(inicio, [](char x) { return x == '0' || x == '1'; }).size() == 10) {
        QList<QByteArray> linhas;
        for (QByteArray l : conteudo.split('\n')) {
            l = l.trimmed();
            if (!l.isEmpty()) linhas << l;
        }
        int w = 0;
        // The widest row sets the width, and shorter rows stay blank at their right. The row
        // 1100000001 is 10 wide and becomes the bytes C0 40.
        for (const QByteArray &l : linhas) w = std::max(w, int(l.size()));
        const int h = int(linhas.size());
        const int bpl = (w + 7) / 8;
        QByteArray raster(bpl * h, '\0');
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < linhas[y].size(); ++x)
                if (linhas[y].at(x) == '1') raster[y * bpl + x / 8] = char(quint8(raster[y * bpl + x / 8]) | (0x80 >> (x % 8)));
        if (raster.isEmpty() || w == 0 || h == 0) return {};
        return cs->ComandoImprimirImagemRasterStr(raster, w, h);
    }
    static const QRegularExpression base64("^[A-Za-z0-9+/]*={0,2}$");
    QImage img;
    // A dot, colon or backslash is outside the base64 alphabet, so a name such as logo.bmp goes on
    // to the file branch.
    if (conteudo.size() % 4 == 0 && base64.match(QString::fromLatin1(conteudo)).hasMatch()) {
        img.loadFromData(QByteArray::fromBase64(conteudo), "BMP");
    } else {
        const QString arquivo = QString::fromLocal8Bit(conteudo);
        if (!QFileInfo::exists(arquivo)) throw EPosPrinterException(QStringLiteral("Arquivo: %1 não encontrado").arg(arquivo));
        img.load(arquivo);
    }
    if (img.isNull()) return {};
    int w = 0, h = 0;
    const QByteArray raster = rasterDeImagem(img, w, h);
    return cs->ComandoImprimirImagemRasterStr(raster, w, h);
}
