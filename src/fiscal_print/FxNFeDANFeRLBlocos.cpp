// The blocks of the portrait DANFE below its header: issuer's address and logo, recipient, pickup
// and delivery places, invoice, duplicates, payments, taxes, transport, the item lines, ISSQN and
// the additional information with its continuation.
#include "fiscal_print/FxNFeDANFeRLRetrato.h"

#include "core/Clock.h"
#include "fiscal_print/FxDFeReportFortes.h"
#include "fiscal_print/FxNFeDANFeRLClass.h"
#include "fiscal_print/TextoImpressao.h"
#include "fiscal_print/report/Medida.h"
#include "fiscal_xml/NFe.h"

#include <QFontMetricsF>
#include <QTime>
#include <algorithm>
#include <cmath>

namespace fimp {

namespace {

const QColor kCinza(0xDD, 0xDD, 0xDD);
constexpr double kRecuo = 2;   // report pixels between a column's divider and its texts

// Text is measured on the report's own device, so the width can be compared directly with an Area
// in report pixels.
double larguraDe(const QString &t, const QFont &f) { return QFontMetricsF(f, &rel::dispositivoDeMedida()).horizontalAdvance(t); }

// An empty text measures 0 and therefore passes as fitting.
double linhaMaisLarga(const QString &t, const QFont &f)
{
    double w = 0;
    for (const QString &l : t.split(QLatin1Char('\n')))
        w = std::max(w, larguraDe(l, f));
    return w;
}

// A caption keeps its lines inside its box: a two-line caption is broken where its longer line is
// shortest, and only when no break fits is its font made smaller, a point at a time.
void ajustarLegenda(rel::TRotulo &r)
{
    const double largura = r.Area.width();
    if (linhaMaisLarga(r.Texto, r.Fonte) <= largura)
        return;
    const QStringList linhas = r.Texto.split(QLatin1Char('\n'));
    // Captions with one line, with three or more, or with an empty half keep their break. "\nICMS"
    // has a blank first line to sit under "ALÍQUOTAS", and joining it would lose that place.
    if (linhas.size() == 2 && !linhas[0].isEmpty() && !linhas[1].isEmpty()) {
        const QString junto = linhas.join(QLatin1Char(' '));
        QString melhor = r.Texto;
        double menor = linhaMaisLarga(melhor, r.Fonte);
        // Each blank of the joined text is tried as the break. "BASE\nCÁLC. ICMS" can also break
        // as "BASE CÁLC.\nICMS", and the version whose longest line is narrower wins. The strict
        // comparison keeps the present break on a tie.
        for (qsizetype k = junto.indexOf(QLatin1Char(' ')); k >= 0; k = junto.indexOf(QLatin1Char(' '), k + 1)) {
            const QString t = junto.left(k) + QLatin1Char('\n') + junto.mid(k + 1);
            const double w = linhaMaisLarga(t, r.Fonte);
            if (w < menor) {
                menor = w;
                melhor = t;
            }
        }
        r.Texto = melhor;
    }
    // The floor of 1 point ends the loop even when a single word is wider than the box.
    while (r.Fonte.pointSize() > 1 && linhaMaisLarga(r.Texto, r.Fonte) > largura)
        r.Fonte.setPointSize(r.Fonte.pointSize() - 1);
}

QString dinheiro(const Currency &v) { return FormatarFloat(QStringLiteral(",0.00"), v.toDouble()); }
QString dinheiro(double v) { return FormatarFloat(QStringLiteral(",0.00"), v); }
QString tresCasas(const Currency &v) { return FormatarFloat(QStringLiteral(",0.000"), v.toDouble()); }
// An invalid date gives an empty text, so a note without that date leaves its box blank.
QString data(const QDateTime &d) { return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString(); }

// Multi-line texts of the builders use CR LF; a memo breaks at LF alone.
QString linhas(QString t) { return t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n')); }

// A number of exactly "0" is left out together with its comma; "120" gives ", 120", ready to
// follow the street.
QString numeroDoEndereco(const QString &nro) { return nro != QLatin1String("0") ? QStringLiteral(", ") + nro : QString(); }

} // namespace

// 99999-999; a CEP of five digits or fewer is a prefix whose remaining digits are zeros.
QString FormatarCEPDANFE(int cep)
{
    // A negative code counts as 0 and prints as 00000-000.
    QString d = QString::number(std::max(cep, 0));
    // 1310 is padded on the left to 01310 and then on the right to 01310000, giving 01310-000;
    // padding on the right first would give 13100-000. 1310100 has seven digits, so it just gets
    // its leading zero back: 01310-100.
    if (d.size() <= 5)
        d = d.rightJustified(5, QLatin1Char('0')).leftJustified(8, QLatin1Char('0'));
    else
        d = d.rightJustified(8, QLatin1Char('0'));
    return d.left(5) + QLatin1Char('-') + d.mid(5);
}

// A phone by its digit count once leading zeros are dropped; a free-call number (0800 and the
// like) keeps its zero.
QString FormatarFoneDANFE(const QString &fone)
{
    QString todos;
    for (QChar c : fone)
        if (c.isDigit())
            todos += c;
    QString d = todos;
    while (d.startsWith(QLatin1Char('0')))
        d.remove(0, 1);
    if (d.isEmpty())
        return QString();
    const qsizetype n = d.size();
    if (n == 10 && todos.startsWith(QLatin1Char('0')) && d.mid(1, 2) == QLatin1String("00")) {
        const QString o = QLatin1Char('0') + d;
        return o.left(4) + QLatin1Char('-') + o.mid(4, 3) + QLatin1Char('-') + o.mid(7);
    }
    // Short numbers are split from the right: 33334444 gives 3333-4444 and 12345 gives 1-2345.
    // Four digits or fewer stay as they are.
    if (n <= 8)
        return n <= 4 ? d : d.left(n - 4) + QLatin1Char('-') + d.right(4);
    if (n == 9)
        return d.left(5) + QLatin1Char('-') + d.mid(5);
    // The first two digits go in brackets as the area code: 1133334444 gives (11)3333-4444. With
    // eleven digits the middle group has five, so 11999998888 gives (11)99999-8888.
    if (n == 10)
        return QLatin1Char('(') + d.left(2) + QLatin1Char(')') + d.mid(2, 4) + QLatin1Char('-') + d.mid(6);
    if (n == 11)
        return QLatin1Char('(') + d.left(2) + QLatin1Char(')') + d.mid(2, 5) + QLatin1Char('-') + d.mid(7);
    // Twelve digits are read as country, area and an eight-digit number: 551133334444 gives
    // +55(11)3333-4444.
    if (n == 12)
        return QLatin1Char('+') + d.left(2) + QLatin1Char('(') + d.mid(2, 2) + QLatin1Char(')') + d.mid(4, 4) + QLatin1Char('-') + d.mid(8);
    // Thirteen digits or more: 5511999998888 gives +55(11)99999-8888. Digits past the thirteenth
    // stay at the end of the last group.
    return QLatin1Char('+') + d.left(2) + QLatin1Char('(') + d.mid(2, 2) + QLatin1Char(')') + d.mid(4, 5) + QLatin1Char('-') + d.mid(9);
}

// Fills the issuer's address text and arranges it with the logo and the name. It moves and hides
// controls that already exist, so rlmEndereco, rlmEmitente and rliLogo must be created before it
// runs.
void TfrlDANFeRLRetrato::EmitenteELogo()
{
    TFxNFeDANFeRL &d = *fpDANFe;
    const fis::TNFe &n = *fpNFe;
    const fis::TenderEmit &e = n.Emit.EnderEmit;
    // The blank after the number separates it from the complement: street "RUA A", number 10 and
    // "LOJA 2" give "RUA A, 10 LOJA 2", followed by the district.
    QString end = e.xLgr.trimmed() + numeroDoEndereco(e.nro) + QLatin1Char(' ');
    if (!e.xCpl.trimmed().isEmpty())
        end += e.xCpl.trimmed();
    end += QStringLiteral(" - ") + e.xBairro.trimmed() + QStringLiteral(" - CEP:") + FormatarCEPDANFE(e.CEP) + QStringLiteral(" - ") + e.xMun
           + QStringLiteral(" - ") + e.UF;
    QStringList l{end};
    QString tel = QStringLiteral("TEL: ") + FormatarFoneDANFE(e.fone);
    // Fax, site and e-mail come from the component, not from the note. The fax shares the
    // telephone's line; an empty site or e-mail takes no line at all.
    if (!d.Fax.isEmpty())
        tel += QStringLiteral(" - FAX: ") + FormatarFoneDANFE(d.Fax);
    l << tel;
    if (!d.Site.isEmpty())
        l << d.Site;
    if (!d.Email.isEmpty())
        l << d.Email;
    rlmEndereco->Texto = l.join(QLatin1Char('\n'));

    const bool logo = TDFeReportFortes::CarregarLogo(*rliLogo, d.Logo);
    rliLogo->Visivel = logo;
    if (!logo) {
        // Without a logo the address takes the left edge and width of the issuer's name box.
        // QRectF::setLeft keeps the right edge and so changes the width, which is why the width is
        // set after it.
        rlmEndereco->Area.setLeft(rlmEmitente->Area.left());
        rlmEndereco->Area.setWidth(rlmEmitente->Area.width());
    }
    // The expanded logo covers the issuer's box and hides name and address. It therefore requires
    // an image that was really loaded; otherwise the sheet would show no issuer here.
    if (d.ExpandeLogoMarca && logo) {
        rlmEmitente->Visivel = false;
        rlmEndereco->Visivel = false;
        rliLogo->Area = QRectF(2, 14, 260, 101);
        TDFeReportFortes::AjustarLogo(*rliLogo, d.ExpandeLogoMarcaConfig);
    } else if (d.LogoemCima) {
        // Stacks logo, name and address from top to bottom. This branch is also reached when the
        // expanded logo was requested but none could be loaded, and it replaces the address area
        // set above for that case.
        rliLogo->Area = QRectF(8, 16, 258, 42);
        rlmEmitente->Area = QRectF(8, 58, 255, 28);
        rlmEndereco->Area = QRectF(8, 80, 255, 25);
    }
}

// ---- page 1 blocks

void TfrlDANFeRLRetrato::MontarDestinatario()
{
    const fis::TNFe &n = *fpNFe;
    const fis::TDest &de = n.Dest;
    const fis::TenderDest &e = de.EnderDest;
    rel::TBanda &b = RLNFe.adicionarBanda(rel::tbTitulo);
    rlbDestinatario = &b;
    const double L = m_altLinha;
    // 10 for the title, three rows and a gap of 2; L is the row height here. The widths of each
    // row add up to 740: 460 + 180 + 100, then 340 + 190 + 110 + 100, then 300 + 170 + 40 + 130 +
    // 100. Widening one box means narrowing a neighbour.
    b.Altura = 10 + 3 * L + 2;
    titulo(b, 0, QStringLiteral("DESTINATÁRIO / REMETENTE"));
    campo(b, 0, 10, 460, L, QStringLiteral("NOME / RAZÃO SOCIAL"))->Texto = de.xNome;
    // The identification of a foreign recipient, when present, takes the place of the CNPJ or CPF
    // and is printed without formatting.
    campo(b, 460, 10, 180, L, QStringLiteral("CNPJ / CPF"), Qt::AlignHCenter)->Texto =
        !de.idEstrangeiro.isEmpty() ? de.idEstrangeiro : FormatarCNPJouCPF(de.CNPJCPF);
    campo(b, 640, 10, 100, L, QStringLiteral("DATA DA EMISSÃO"), Qt::AlignHCenter)->Texto = data(fpDANFe->NoEstado(n.Ide.dEmi, n.Ide.cUF));
    QString end = e.xLgr + numeroDoEndereco(e.nro);
    if (!e.xCpl.isEmpty())
        end += QLatin1Char(' ') + e.xCpl;
    const double y2 = 10 + L, y3 = 10 + 2 * L;
    // One converted value serves the exit date and, from layout 3.0 on, the exit hour too, so the
    // two boxes agree.
    const QDateTime saida = fpDANFe->NoEstado(n.Ide.dSaiEnt, n.Ide.cUF);
    campo(b, 0, y2, 340, L, QStringLiteral("ENDEREÇO"))->Texto = end;
    campo(b, 340, y2, 190, L, QStringLiteral("BAIRRO / DISTRITO"))->Texto = e.xBairro;
    campo(b, 530, y2, 110, L, QStringLiteral("CEP"), Qt::AlignHCenter)->Texto = FormatarCEPDANFE(e.CEP);
    campo(b, 640, y2, 100, L, QStringLiteral("DATA SAÍDA / ENTRADA"), Qt::AlignHCenter)->Texto = data(saida);
    campo(b, 0, y3, 300, L, QStringLiteral("MUNICÍPIO"))->Texto = e.xMun;
    campo(b, 300, y3, 170, L, QStringLiteral("FONE / FAX"), Qt::AlignHCenter)->Texto = FormatarFoneDANFE(e.fone);
    campo(b, 470, y3, 40, L, QStringLiteral("UF"), Qt::AlignHCenter)->Texto = e.UF;
    campo(b, 510, y3, 130, L, QStringLiteral("INSCRIÇÃO ESTADUAL"), Qt::AlignHCenter)->Texto = de.IE;
    QString hora;
    // Layouts below 3.0 carry the exit hour in a field of its own, later ones inside dSaiEnt. A
    // time of exactly midnight counts as not given and leaves the box blank, while 14:05:09 prints
    // as it is.
    const QDateTime horaSaida = n.infNFe.Versao() >= 3.0 ? saida : fpDANFe->NoEstado(n.Ide.hSaiEnt, n.Ide.cUF);
    if (horaSaida.isValid() && horaSaida.time() != QTime(0, 0)) hora = horaSaida.time().toString(QStringLiteral("hh:mm:ss"));
    campo(b, 640, y3, 100, L, QStringLiteral("HORA DA SAÍDA"), Qt::AlignHCenter)->Texto = hora;
}

// Builds the delivery block or, with false, the pickup block. The two share their layout and
// differ in the source data, the title and the member that receives the band.
void TfrlDANFeRLRetrato::MontarLocal(bool entrega)
{
    const fis::TNFe &n = *fpNFe;
    // The casts bring both places to their common base, so one reference and one set of fields
    // serve either.
    const fis::TLocal &l = entrega ? static_cast<const fis::TLocal &>(n.Entrega) : static_cast<const fis::TLocal &>(n.Retirada);
    rel::TBanda &b = RLNFe.adicionarBanda(rel::tbTitulo);
    (entrega ? rlbEntrega : rlbRetirada) = &b;
    const double L = m_altLinha;
    b.Altura = 10 + 3 * L + 2;
    // The band and its pointer exist even for a note without this place. An empty street is what
    // hides it, whatever the other fields hold.
    b.Visivel = !l.xLgr.isEmpty();
    titulo(b, 0, entrega ? QStringLiteral("INFORMAÇÕES DO LOCAL DE ENTREGA") : QStringLiteral("INFORMAÇÕES DO LOCAL DE RETIRADA"));
    campo(b, 0, 10, 460, L, QStringLiteral("NOME / RAZÃO SOCIAL"))->Texto = l.xNome;
    campo(b, 460, 10, 150, L, QStringLiteral("CNPJ / CPF"), Qt::AlignHCenter)->Texto = FormatarCNPJouCPF(l.CNPJCPF);
    campo(b, 610, 10, 130, L, QStringLiteral("INSCRIÇÃO ESTADUAL"), Qt::AlignHCenter)->Texto = l.IE;
    QString end = l.xLgr + numeroDoEndereco(l.nro);
    if (!l.xCpl.isEmpty())
        end += QStringLiteral(" - ") + l.xCpl;
    campo(b, 0, 10 + L, 440, L, QStringLiteral("ENDEREÇO"))->Texto = end;
    campo(b, 440, 10 + L, 190, L, QStringLiteral("BAIRRO / DISTRITO"))->Texto = l.xBairro;
    campo(b, 630, 10 + L, 110, L, QStringLiteral("CEP"), Qt::AlignHCenter)->Texto = FormatarCEPDANFE(l.CEP);
    campo(b, 0, 10 + 2 * L, 440, L, QStringLiteral("MUNICÍPIO"))->Texto = l.xMun;
    campo(b, 440, 10 + 2 * L, 60, L, QStringLiteral("UF"), Qt::AlignHCenter)->Texto = l.UF;
    campo(b, 500, 10 + 2 * L, 240, L, QStringLiteral("TELEFONE / FAX"), Qt::AlignHCenter)->Texto = FormatarFoneDANFE(l.fone);
}

// Shows the invoice in a single row. The first box depends on the layout version and the payment
// indicator; the four after it are filled when the note has an invoice number.
void TfrlDANFeRLRetrato::MontarFatura()
{
    const TFxNFeDANFeRL &d = *fpDANFe;
    const fis::TNFe &n = *fpNFe;
    const fis::TFat &f = n.Cobr.Fat;
    rel::TBanda &b = RLNFe.adicionarBanda(rel::tbTitulo);
    rlbFaturaReal = &b;
    const double L = m_altLinha;
    b.Altura = 10 + L + 2;
    titulo(b, 0, QStringLiteral("FATURA"));
    bool visivel = d.ExibeCampoFatura;
    QString rotulo = QStringLiteral("PAGAMENTO"), primeiro;
    // Below 4.0 the indicator picks the words. Cash and term payments show the band even without
    // an invoice number, whereas "OUTROS" requires one, as does any note from 4.0 on.
    // ExibeCampoFatura set to false wins in each case, because the later tests can turn the flag
    // off but not on.
    if (n.infNFe.Versao() < 4.0) {
        switch (n.Ide.indPag) {
        case ipVista: primeiro = QStringLiteral("PAGAMENTO A VISTA"); break;
        case ipPrazo: primeiro = QStringLiteral("PAGAMENTO A PRAZO"); break;
        case ipOutras:
            primeiro = QStringLiteral("OUTROS");
            visivel = visivel && !f.nFat.isEmpty();
            break;
        case ipNenhum: break;   // nothing in the field, never the form's placeholder
        }
    } else {
        rotulo.clear();
        primeiro = QStringLiteral("DADOS DA FATURA");
        visivel = visivel && !f.nFat.isEmpty();
    }
    b.Visivel = visivel;
    campo(b, 0, 10, 262, L, rotulo)->Texto = primeiro;
    // Without a number the captions go as well as the amounts, so a cash sale shows empty boxes
    // and no misleading 0.00.
    const bool comNumero = !f.nFat.isEmpty();
    struct C {
        double x, w;
        const char *rotulo;
        QString valor;
    } cs[] = {{262, 177, "NÚMERO", f.nFat}, {439, 102, "VALOR ORIGINAL", dinheiro(f.vOrig)}, {541, 111, "VALOR DESCONTO", dinheiro(f.vDesc)},
              {652, 88, "VALOR LÍQUIDO", dinheiro(f.vLiq)}};
    for (const C &c : cs)
        campo(b, c.x, 10, c.w, L, comNumero ? QString::fromUtf8(c.rotulo) : QString())->Texto = comNumero ? c.valor : QString();
}

// Lays the instalments out in a grid of four columns whose frame grows by 13 pixels for each
// further line.
void TfrlDANFeRLRetrato::MontarDuplicatas()
{
    const fis::TDupCollection &dups = fpNFe->Cobr.Dup;
    rel::TBanda &b = RLNFe.adicionarBanda(rel::tbTitulo);
    rlbFatura = &b;
    // At most 60 instalments are printed, fifteen lines of four; those beyond do not appear in the
    // block.
    const int k = std::min(dups.Count(), 60);
    b.Visivel = k > 0;
    // Rounds up to whole lines: 5 instalments give (5 + 3) / 4 = 2 lines, a frame of 27 + 13 = 40
    // and a band of 57. The minimum of 1 keeps the sizes of a normal one-line block for an empty
    // list, whose band is hidden.
    const int linhasDup = std::max(1, (k + 3) / 4);
    const double alturaMoldura = 27 + 13 * (linhasDup - 1);
    b.Altura = alturaMoldura + 17;
    titulo(b, 0, QStringLiteral("DUPLICATAS"));
    const double top = 10, col = W / 4;
    fundo(b, QRectF(0, top, W, 11), kCinza);
    moldura(b, QRectF(0, top, W, alturaMoldura));
    for (int c = 1; c < 4; ++c)
        linhaV(b, c * col, top, alturaMoldura);
    // The captions repeat in each column. The values below use the same offsets of 3, 64 and 122
    // from the column's edge, so the two loops must be changed together.
    for (int c = 0; c < 4; ++c) {
        texto<rel::TRotulo>(b, QRectF(c * col + 3, top + 1, 60, 9), tagRotulo, 5, false, QStringLiteral("Nº DUPLICATA"));
        texto<rel::TRotulo>(b, QRectF(c * col + 64, top + 1, 58, 9), tagRotulo, 5, false, QStringLiteral("VENC."));
        rel::TRotulo &v = texto<rel::TRotulo>(b, QRectF(c * col + 122, top + 1, col - 125, 9), tagRotulo, 5, false, QStringLiteral("VALOR"));
        v.Alinhamento = Qt::AlignRight | Qt::AlignTop;
    }
    for (int i = 0; i < k; ++i) {
        const fis::TDupCollectionItem &dp = dups.Items(i);
        // Fills across and then down: the fifth instalment (i = 4) returns to the first column one
        // line lower, at y = 10 + 12 + 13 = 35.
        const double x = (i % 4) * col, y = top + 12 + 13 * (i / 4);
        texto<rel::TRotulo>(b, QRectF(x + 3, y, 60, 12), tagDado, 8, true, dp.nDup);
        texto<rel::TRotulo>(b, QRectF(x + 64, y, 58, 12), tagDado, 8, true, data(dp.dVenc));
        rel::TRotulo &v = texto<rel::TRotulo>(b, QRectF(x + 122, y, col - 125, 12), tagDado, 8, true, dinheiro(dp.vDup));
        v.Alinhamento = Qt::AlignRight | Qt::AlignTop;
    }
}

// Uses the same four-column grid as the instalments, with a description and an amount in each
// cell.
void TfrlDANFeRLRetrato::MontarPagamentos()
{
    const fis::TNFe &n = *fpNFe;
    rel::TBanda &b = RLNFe.adicionarBanda(rel::tbTitulo);
    rlbPagamentoReal = &b;
    // Sixteen payments at most, in four lines: the frame is then 27 + 39 = 66 and the band 83.
    const int k = std::min(n.pag.Count(), 16);
    // Only the eipQuadro setting gives payments a block of their own. With another setting, or
    // without payments, the band is still built but stays hidden.
    b.Visivel = fpDANFe->ExibeCampoDePagamento == eipQuadro && k > 0;
    const int linhasPag = std::max(1, (k + 3) / 4);
    const double alturaMoldura = 27 + 13 * (linhasPag - 1);
    b.Altura = alturaMoldura + 17;
    titulo(b, 0, QStringLiteral("PAGAMENTO"));
    const double top = 10, col = W / 4;
    fundo(b, QRectF(0, top, W, 11), kCinza);
    moldura(b, QRectF(0, top, W, alturaMoldura));
    for (int c = 1; c < 4; ++c)
        linhaV(b, c * col, top, alturaMoldura);
    for (int c = 0; c < 4; ++c) {
        texto<rel::TRotulo>(b, QRectF(c * col + 3, top + 1, 100, 9), tagRotulo, 5, false, QStringLiteral("DESCRIÇÃO"));
        rel::TRotulo &v = texto<rel::TRotulo>(b, QRectF(c * col + 105, top + 1, col - 108, 9), tagRotulo, 5, false, QStringLiteral("VALOR"));
        v.Alinhamento = Qt::AlignRight | Qt::AlignTop;
    }
    for (int i = 0; i < k; ++i) {
        const fis::TpagCollectionItem &p = n.pag.Items(i);
        const double x = (i % 4) * col, y = top + 12 + 13 * (i / 4);
        texto<rel::TRotulo>(b, QRectF(x + 3, y, 110, 12), tagDado, 8, true, FormaPagamentoToDescricao(p.tPag));
        rel::TRotulo &v = texto<rel::TRotulo>(b, QRectF(x + 105, y, col - 108, 12), tagDado, 8, true, dinheiro(p.vPag));
        v.Alinhamento = Qt::AlignRight | Qt::AlignTop;
    }
}

// Builds two rows of totals. The second row is fixed; the first makes room for one more box when
// the approximate taxes are above zero.
void TfrlDANFeRLRetrato::MontarImposto()
{
    const fis::TICMSTot &t = fpNFe->Total.ICMSTot;
    rel::TBanda &b = RLNFe.adicionarBanda(rel::tbTitulo);
    rlbImposto = &b;
    const double L = m_altLinha;
    b.Altura = 10 + 2 * L + 2;
    titulo(b, 0, QStringLiteral("CÁLCULO DO IMPOSTO"));
    const bool aprox = t.vTotTrib > Currency();
    const double w4 = aprox ? 116 : 144;
    const char *rot1[] = {"BASE DE CÁLCULO DO ICMS", "VALOR DO ICMS", "BASE CÁLC. ICMS SUBST.", "VALOR DO ICMS SUBST."};
    const Currency val1[] = {t.vBC, t.vICMS, t.vBCST, t.vST};
    for (int i = 0; i < 4; ++i) {
        // With the extra box the four widths make 112 + 3 x 116 = 460, and its own 113 reach 573;
        // without it they make 141 + 3 x 144 = 573. Either way the products' total starts at 573,
        // in line with the note's total below it.
        const double x = aprox ? std::vector<double>{0, 112, 228, 344}[i] : std::vector<double>{0, 141, 285, 429}[i];
        const double w = aprox ? (i == 0 ? 112 : 116) : (i == 0 ? 141 : w4);
        campo(b, x, 10, w, L, QString::fromUtf8(rot1[i]), Qt::AlignRight)->Texto = dinheiro(val1[i]);
    }
    if (aprox)
        campo(b, 460, 10, 113, L, QStringLiteral("VALOR APROX. DOS TRIBUTOS"), Qt::AlignRight)->Texto = dinheiro(t.vTotTrib);
    else
        moldura(b, QRectF(573, 10, 0, L));
    campo(b, 573, 10, W - 573, L, QStringLiteral("VALOR TOTAL DOS PRODUTOS"), Qt::AlignRight)->Texto = dinheiro(t.vProd);
    const double y = 10 + L;
    const double xs[] = {0, 112, 228, 344, 460, 573, W};
    const char *rot2[] = {"VALOR DO FRETE", "VALOR DO SEGURO", "DESCONTO", "OUTRAS DESP. ACESS.", "VALOR DO IPI", "VALOR TOTAL DA NOTA"};
    const Currency val2[] = {t.vFrete, t.vSeg, t.vDesc, t.vOutro, t.vIPI, t.vNF};
    fundo(b, QRectF(573, y, W - 573, L), kCinza);
    // Seven edges bound six boxes, and each width is the distance to the next edge: the fifth box
    // runs from 460 to 573 and is 113 wide. rot2 and val2 must keep the same order as the edges.
    for (int i = 0; i < 6; ++i)
        campo(b, xs[i], y, xs[i + 1] - xs[i], L, QString::fromUtf8(rot2[i]), Qt::AlignRight)->Texto = dinheiro(val2[i]);
}

// Two rows describe the carrier, and a third holds the volumes and grows with their number.
void TfrlDANFeRLRetrato::MontarTransporte()
{
    const fis::TNFe &n = *fpNFe;
    const fis::TTransp &tr = n.Transp;
    rel::TBanda &b = RLNFe.adicionarBanda(rel::tbTitulo);
    rlbTransp = &b;
    const double L = m_altLinha, alturaRotulo = 12;
    const int volumes = tr.Vol.Count();
    // The first volume fits in the normal row and each further one adds 12, so three volumes add
    // 24. The lower limit of 0 keeps a note without volumes from making the band 12 shorter.
    const double extra = alturaRotulo * std::max(0, volumes - 1);
    b.Altura = 10 + 3 * L + extra + 2;
    titulo(b, 0, QStringLiteral("TRANSPORTADOR / VOLUMES TRANSPORTADOS"));
    bool ok = false;
    // The wording of the freight kind depends on the layout version; a number that is not
    // recognised is treated as ve400.
    TfisVersaoDF versao = DblToVersaoDF(ok, n.infNFe.Versao());
    if (!ok)
        versao = ve400;
    campo(b, 0, 10, 250, L, QStringLiteral("RAZÃO SOCIAL"))->Texto = tr.Transporta.xNome;
    campo(b, 250, 10, 130, L, QStringLiteral("FRETE POR CONTA"), Qt::AlignHCenter)->Texto = ModalidadeFreteToDescricao(tr.modFrete, versao);
    campo(b, 380, 10, 90, L, QStringLiteral("CÓDIGO ANTT"), Qt::AlignHCenter)->Texto = tr.veicTransp.RNTC;
    campo(b, 470, 10, 90, L, QStringLiteral("PLACA DO VEÍCULO"), Qt::AlignHCenter)->Texto = tr.veicTransp.placa;
    campo(b, 560, 10, 40, L, QStringLiteral("UF"), Qt::AlignHCenter)->Texto = tr.veicTransp.UF;
    campo(b, 600, 10, 140, L, QStringLiteral("CNPJ / CPF"), Qt::AlignHCenter)->Texto = FormatarCNPJouCPF(tr.Transporta.CNPJCPF);
    campo(b, 0, 10 + L, 350, L, QStringLiteral("ENDEREÇO"))->Texto = tr.Transporta.xEnder;
    campo(b, 350, 10 + L, 210, L, QStringLiteral("MUNICÍPIO"))->Texto = tr.Transporta.xMun;
    campo(b, 560, 10 + L, 40, L, QStringLiteral("UF"), Qt::AlignHCenter)->Texto = tr.Transporta.UF;
    campo(b, 600, 10 + L, 140, L, QStringLiteral("INSCRIÇÃO ESTADUAL"), Qt::AlignHCenter)->Texto = tr.Transporta.IE;
    // Volumes: the first in the designed row, each further one a label height lower.
    const double y = 10 + 2 * L;
    struct C {
        double x, w;
        const char *rotulo;
        Qt::Alignment al;
    } cs[] = {{0, 80, "QUANTIDADE", Qt::AlignRight}, {80, 130, "ESPÉCIE", Qt::AlignLeft}, {210, 130, "MARCA", Qt::AlignLeft},
              {340, 130, "NUMERAÇÃO", Qt::AlignLeft}, {470, 135, "PESO BRUTO", Qt::AlignRight}, {605, 135, "PESO LÍQUIDO", Qt::AlignRight}};
    // The frames cover the height of all the volumes and are drawn once with their captions; the
    // loop after this one writes the values inside them.
    for (const C &c : cs) {
        moldura(b, QRectF(c.x, y, c.w, L + extra));
        texto<rel::TRotulo>(b, QRectF(c.x + 2, y + 1, c.w - 4, 8), tagRotulo, 5, false, QString::fromUtf8(c.rotulo));
    }
    for (int i = 0; i < volumes; ++i) {
        const fis::TVolCollectionItem &v = tr.Vol.Items(i);
        // Quantities and weights of zero print as blanks, not as 0. The order must follow cs,
        // whose index gives each value its column and alignment.
        const QString vals[] = {v.qVol > 0 ? QString::number(v.qVol) : QString(), v.esp, v.marca, v.nVol,
                                v.pesoB > Currency() ? tresCasas(v.pesoB) : QString(), v.pesoL > Currency() ? tresCasas(v.pesoL) : QString()};
        for (int c = 0; c < 6; ++c) {
            // Values rest near the bottom of the row, clear of the caption: the first starts at y
            // + L - 14 and the third is 24 lower.
            rel::TRotulo &r = texto<rel::TRotulo>(b, QRectF(cs[c].x + kRecuoValor, y + L - 14 + alturaRotulo * i, cs[c].w - 2 * kRecuoValor, 13),
                                                  tagDado, 8, true, vals[c]);
            r.Alinhamento = cs[c].al | Qt::AlignBottom;
        }
    }
}

// Creates the bands for the cancelled or denied notice and for the contingency notice. Their
// labels start without words; the member pointers keep them within reach so that text and
// visibility can be set.
void TfrlDANFeRLRetrato::MontarAvisos()
{
    rel::TBanda &c = RLNFe.adicionarBanda(rel::tbCabecalhoColunas);
    rlbCanceladaDenegada = &c;
    c.Altura = 34;
    fundo(c, QRectF(0, 2, W, 28), kCinza);
    moldura(c, QRectF(0, 2, W, 28));
    rllCanceladaDenegada = &texto<rel::TRotulo>(c, QRectF(0, 4, W, 24), tagNenhuma, 16, true);
    rllCanceladaDenegada->Alinhamento = Qt::AlignCenter;

    rel::TBanda &a = RLNFe.adicionarBanda(rel::tbCabecalhoColunas);
    rlbAvisoContingencia = &a;
    a.Altura = 34;
    rllContingencia = &texto<rel::TRotulo>(a, QRectF(0, 2, W, 18), tagNenhuma, 12, true);
    rllContingencia->Alinhamento = Qt::AlignHCenter | Qt::AlignTop;
    rllContingencia2 = &texto<rel::TRotulo>(a, QRectF(0, 20, W, 12), tagNenhuma, 8, false);
    rllContingencia2->Alinhamento = Qt::AlignHCenter | Qt::AlignTop;
}

// ---- items

void TfrlDANFeRLRetrato::MontarCabecalhoItens()
{
    rel::TBanda &b = RLNFe.adicionarBanda(rel::tbCabecalhoColunas);
    // Must be set before ColunasDosItens, which draws into this band. MontarItens in turn needs
    // the columns worked out there, so the header comes before the item lines.
    rlbCabecalhoItens = &b;
    b.Altura = 34;
    rllTituloItens = &titulo(b, 0, QStringLiteral("DADOS DO PRODUTO / SERVIÇO"));
    ColunasDosItens();
}

// Decides the columns of the item table, draws their captions and leaves their positions in
// m_colunasItem, from which MontarItens places the memos. PreencherItem has to supply its values
// in the same order and number: 14 columns, or 15 with the discount.
void TfrlDANFeRLRetrato::ColunasDosItens()
{
    TFxNFeDANFeRL &d = *fpDANFe;
    const fis::TNFe &n = *fpNFe;
    rel::TBanda &b = *rlbCabecalhoItens;
    // Decided once from the note's total discount and kept, because PreencherItem must give the
    // same answer for each item.
    m_colunaDesconto = d.ManterColunaDesconto(n.Total.ICMSTot.vDesc.toDouble());
    // The code column has the width set in the component, at least 10, and the description gets
    // the rest up to 226. A width of 54 puts the divider at 56 and leaves 226 - 1 - 58 = 167 for
    // the description, a one-line caption. A width of 100 leaves 121, not more than 128, so that
    // caption breaks in two.
    const double cod = std::max(10, d.LarguraCodProd);
    const double divCod = cod + 2, divNCM = 226;
    struct Col {
        double x0, x1;
        QString rotulo;
    };
    std::vector<Col> cols;
    cols.push_back({0, divCod, cod < 114 ? QStringLiteral("CÓDIGO DO PROD. / SERV.") : QStringLiteral("CÓDIGO DO PRODUTO / SERVIÇO")});
    if (cod <= 90)
        cols.back().rotulo.replace(QStringLiteral(" / "), QStringLiteral(" /\n"));
    const double largDesc = divNCM - 1 - (divCod + 2);
    QString desc = largDesc < 73 ? QStringLiteral("DESCR. PROD. / SERV.") : QStringLiteral("DESCRIÇÃO DO PRODUTO / SERVIÇO");
    if (largDesc <= 128)
        desc.replace(QStringLiteral(" / "), QStringLiteral(" /\n"));
    cols.push_back({divCod, divNCM, desc});
    cols.push_back({divNCM, 268, QStringLiteral("NCM / SH")});
    cols.push_back({268, 290, n.Emit.CRT == crtSimplesNacional ? QStringLiteral("CSOSN") : QStringLiteral("CST")});
    cols.push_back({290, 316, QStringLiteral("CFOP")});
    cols.push_back({316, 357, QStringLiteral("UNID.")});
    double q0 = 359, qw, v0, vw, t0, tw;
    const double fimDesconto = 551;
    // With the discount column the widths are fixed at 45, 50 and 52, leaving 44 for the discount,
    // from 507 to 551. Without it the space is shared: (551 - 359 - 12) / 3 = 60 for the quantity
    // at 359 and the unit value at 422, and the total takes 485 to 551, which is 66.
    if (m_colunaDesconto) {
        qw = 45, v0 = 405, vw = 50, t0 = 455, tw = 52;
    } else {
        qw = std::floor((fimDesconto - q0 - 12) / 3);
        vw = qw;
        v0 = q0 + qw + 3;
        t0 = v0 + vw + 3;
        tw = fimDesconto - t0;
    }
    // The wording follows the width: a total column of 52 gets a two-line caption, one of 66 a
    // single line. The quantity and unit value captions below adapt in the same way.
    QString totalInferior = tw < 53 ? QStringLiteral("VALOR\nTOTAL") : QStringLiteral("VALOR TOTAL");
    QString descontoTexto = QStringLiteral("VALOR\nDESCONTO");
    if (d.ImprimeDescPorPercentual)
        descontoTexto = QStringLiteral("PERC.(%)\nDESCONTO");
    // A hidden discount column takes the net total: it keeps the caption of a total.
    if (m_totalLiquido && m_colunaDesconto) {
        totalInferior = QStringLiteral("VALOR\nDESCONTO");
        descontoTexto = (d.ImprimeDescPorPercentual ? QStringLiteral("PERC.(%)") : QStringLiteral("VALOR")) + QStringLiteral("\nLÍQUIDO");
    }
    cols.push_back({q0, q0 + qw, qw < 48 ? QStringLiteral("QUANT.") : QStringLiteral("QUANTIDADE")});
    cols.push_back({v0, v0 + vw, vw < 62 ? QStringLiteral("VALOR\nUNITÁRIO") : QStringLiteral("VALOR UNITÁRIO")});
    cols.push_back({t0, t0 + tw, totalInferior});
    if (m_colunaDesconto)
        cols.push_back({t0 + tw, fimDesconto, descontoTexto});
    cols.push_back({553, 596, QStringLiteral("BASE\nCÁLC. ICMS")});
    cols.push_back({596, 638, QStringLiteral("VALOR\nI.C.M.S.")});
    cols.push_back({638, 676, QStringLiteral("VALOR\nI.P.I.")});
    cols.push_back({676, 708, QStringLiteral("ALÍQUOTAS\nICMS")});
    cols.push_back({708, W, QStringLiteral("ALÍQUOTAS\nIPI")});
    // "ALÍQUOTAS" spans both rate columns.
    cols[cols.size() - 2].rotulo = QStringLiteral("\nICMS");
    cols.back().rotulo = QStringLiteral("\nIPI");
    const double top = 10, h = 22;
    fundo(b, QRectF(0, top, W, h), kCinza);
    // These are bare pointers to captions owned by the band, so old entries are dropped before new
    // ones are gathered.
    m_legendasItens.clear();
    for (size_t i = 0; i < cols.size(); ++i) {
        const Col &c = cols[i];
        // The two rate columns share one frame under "ALÍQUOTAS"; their divider starts below it.
        if (i + 2 < cols.size())
            moldura(b, QRectF(c.x0, top, c.x1 - c.x0, h));
        rel::TMemo &m = texto<rel::TMemo>(b, QRectF(c.x0 + kRecuo, top + 2, c.x1 - c.x0 - 2 * kRecuo, h - 3), tagRotulo, 5, false, c.rotulo);
        m.Alinhamento = Qt::AlignHCenter | Qt::AlignTop;
        m_legendasItens.push_back(&m);
    }
    const double aliquotas = cols[cols.size() - 2].x0;
    moldura(b, QRectF(aliquotas, top, W - aliquotas, h));
    rel::TRotulo &aliq = texto<rel::TRotulo>(b, QRectF(aliquotas + kRecuo, top + 2, W - aliquotas - 2 * kRecuo, 8), tagRotulo, 5, false,
                                             QStringLiteral("ALÍQUOTAS"));
    aliq.Alinhamento = Qt::AlignHCenter | Qt::AlignTop;
    m_legendasItens.push_back(&aliq);
    linhaV(b, cols.back().x0, top + 11, h - 11);

    // The item line's columns, in the same order.
    m_colunasItem.clear();
    // The memo pointer stays null here; MontarItens creates the memo and fills it in, and
    // PreencherItem may run only after that.
    for (const Col &c : cols)
        m_colunasItem.push_back(TColunaItem{nullptr, c.x0, c.x1 - c.x0});
}

// Run it after ColunasDosItens and once texts, fonts and widths are final, since each caption is
// measured with its current font against its own area. Without captions it does nothing.
void TfrlDANFeRLRetrato::AjustarLegendasDosItens()
{
    for (rel::TRotulo *r : m_legendasItens)
        ajustarLegenda(*r);
}

// Makes a single band that serves for every item: the controls are created once, and the callbacks
// set at the end rewrite their texts and heights before each line is printed.
void TfrlDANFeRLRetrato::MontarItens()
{
    rel::TBanda &b = RLNFe.adicionarBanda(rel::tbSubDetalhe);
    rlbItens = &b;
    b.Altura = m_altItem;
    m_fundoItem = &fundo(b, QRectF(0, 0, W, m_altItem), fpCorDestaqueProdutos);
    for (size_t i = 0; i < m_colunasItem.size(); ++i) {
        TColunaItem &c = m_colunasItem[i];
        // Columns are told apart by index: code and description (0 and 1) are left-aligned, 2 to 5
        // are centred and the amounts from 6 on are right-aligned. A column inserted among the
        // first ones means revising these tests.
        double x = c.x + kRecuo, w = c.w - 2 * kRecuo;
        Qt::Alignment al = Qt::AlignRight;
        if (i == 1) {
            // The description starts 2 pixels after the code divider and leaves room on its right.
            x = c.x + 2;
            w = c.w - 24;
            al = Qt::AlignLeft;
        } else if (i == 0) {
            al = Qt::AlignLeft;
        } else if (i <= 5) {
            al = Qt::AlignHCenter;
        }
        // The minimum of 4 keeps the memo usable when the code column squeezes the description: a
        // code width of 200 leaves a column of 24, and 24 - 24 would be a width of 0.
        rel::TMemo &m = b.adicionar<rel::TMemo>(QRectF(x, 1, std::max(4.0, w), m_altItem - 1));
        m.Fonte = QFont(QStringLiteral("Arial"));
        m.Fonte.setPointSize(6);
        m.Alinhamento = al | Qt::AlignTop;
        c.texto = &m;
    }
    m_divisoresItem.clear();
    // One divider stands at the left edge of each column from the second on, and the sheet's two
    // outer edges follow. They are kept in a list so that PreencherItem can stretch them to the
    // height of the item.
    for (size_t i = 1; i < m_colunasItem.size(); ++i)
        m_divisoresItem.push_back(&b.adicionar<rel::TLinha>(QRectF(m_colunasItem[i].x, 0, 1, m_altItem)));
    m_divisoresItem.push_back(&b.adicionar<rel::TLinha>(QRectF(0, 0, 1, m_altItem)));
    m_divisoresItem.push_back(&b.adicionar<rel::TLinha>(QRectF(W - 1, 0, 1, m_altItem)));
    m_linhaItem = &b.adicionar<rel::TLinha>(QRectF(0, m_altItem - 1, W, 1));
    // Holds the item's additional text, from the description column to the right edge. Its
    // position and height here are provisional; PreencherItem places it under the columns or hides
    // it.
    m_infAdItem = &b.adicionar<rel::TMemo>(QRectF(m_colunasItem[1].x + 2, m_altItem, W - m_colunasItem[1].x - 4, 10));
    m_infAdItem->Fonte = QFont(QStringLiteral("Arial"));
    m_infAdItem->Fonte.setPointSize(6);
    // The callbacks capture this, which holds because the report that keeps them is a member of
    // the same form. AoMudarRegistro stores the index that AntesDeImprimir then uses. The count
    // must not exceed the items of the note, because PreencherItem uses the index directly.
    b.NumeroRegistros = [this] { return fpQuantItens; };
    b.AoMudarRegistro = [this](int i) { m_item = i; };
    b.AntesDeImprimir = [this](rel::TBanda &band, bool &) { PreencherItem(band, m_item); };
}

// Writes one item into the shared band and fits the band to it. Whatever one item changes has to
// be set again for the next, or traces of the item before would remain.
void TfrlDANFeRLRetrato::PreencherItem(rel::TBanda &b, int item)
{
    TFxNFeDANFeRL &d = *fpDANFe;
    const fis::TNFe &n = *fpNFe;
    const fis::TDetCollectionItem &det = n.Det.Items(item);
    const fis::TProd &p = det.Prod;
    const fis::TImposto &im = det.Imposto;
    QString un, qt, vu;
    // Unit, quantity and unit value must come from the same branch, or the line would mix two
    // measures. Both measures are shown just when their units differ; with equal units the last
    // branch prints the commercial values once.
    if (d.ImprimeValor == iuTributavel) {
        un = p.uTrib;
        qt = d.FormatarQuantidade(p.qTrib.toDouble(), true);
        vu = d.FormatarValorUnitario(p.vUnTrib);
    } else if (d.ImprimeValor == iuComercialETributavel && p.uCom != p.uTrib) {
        un = d.ManterUnidades(p.uCom, p.uTrib);
        qt = d.ManterQuantidades(p.qCom.toDouble(), p.qTrib.toDouble());
        vu = d.ManterValoresUnitarios(p.vUnCom, p.vUnTrib);
    } else {
        un = p.uCom;
        qt = d.FormatarQuantidade(p.qCom.toDouble(), true);
        vu = d.FormatarValorUnitario(p.vUnCom);
    }
    const double desconto = d.ManterVDesc(p.vDesc.toDouble(), p.vUnCom, p.qCom.toDouble());
    QString total, coluna;
    // These branches must match the captions chosen in ColunasDosItens. For a product value of
    // 100.00 and a discount of 10.00, the plain layout shows 100.00 and 10.00, and the net layout
    // shows 10.00 and then 90.00. Without a discount column, the net layout puts 90.00 in the
    // total.
    if (!m_colunaDesconto) {
        total = m_totalLiquido ? dinheiro(p.vProd.toDouble() - p.vDesc.toDouble()) : dinheiro(p.vProd);
    } else if (m_totalLiquido) {
        total = dinheiro(desconto);
        coluna = dinheiro(p.vProd.toDouble() - desconto);
    } else {
        total = dinheiro(p.vProd);
        coluna = dinheiro(desconto);
    }
    // Uses the same test on the issuer as the column's caption, so that heading and code agree.
    // The origin of the goods comes before the tax code.
    const QString cst = OrigemMercadoriaToStr(im.ICMS.orig)
                        + (n.Emit.CRT == crtSimplesNacional ? CSOSNIcmsToStr(im.ICMS.CSOSN) : CSTIcmsToStr(im.ICMS.CST));
    QStringList valores{d.ManterCodigo(p.cEAN, p.cProd), linhas(d.ManterXProd(n, item)), p.NCM, cst, p.CFOP, linhas(un), linhas(qt), linhas(vu), total};
    if (m_colunaDesconto)
        valores << coluna;
    valores << dinheiro(im.ICMS.vBC) << dinheiro(im.ICMS.vICMS) << dinheiro(im.IPI.vIPI) << dinheiro(im.ICMS.pICMS) << dinheiro(im.IPI.pIPI);
    // The tallest memo sets the height and the others take it too. If m_altItem were 12, a
    // description needing 30 would give h = 1 + 30 + 1 = 32 and memos of 30. Short items keep
    // m_altItem as their minimum.
    double h = m_altItem;
    for (size_t i = 0; i < m_colunasItem.size() && i < size_t(valores.size()); ++i) {
        rel::TMemo &m = *m_colunasItem[i].texto;
        m.Texto = valores[int(i)];
        m.Area.setHeight(m_altItem - 1);
        h = std::max(h, 1 + m.alturaNecessaria() + 1);
    }
    for (auto &c : m_colunasItem)
        c.texto->Area.setHeight(h - 2);
    // Each semicolon starts a new line, so "A;B" prints on two lines.
    const QString infAd = linhas(det.infAdProd.trimmed().replace(QLatin1Char(';'), QLatin1Char('\n')));
    const bool separada = !infAd.isEmpty() && d.ExibeInforAdicProduto == infSeparadamente;
    // Set for each item, also when there is no text; otherwise the note of the item before would
    // appear again in the reused band.
    m_infAdItem->Visivel = separada;
    double extra = 0;
    if (separada) {
        m_infAdItem->Texto = infAd;
        // The text starts where the columns end. With h = 32 and a text needing 20, extra is 21:
        // the dividers and the band become 53 high and the closing line lies at 52.
        m_infAdItem->Area.moveTop(h);
        m_infAdItem->Area.setHeight(10);
        extra = m_infAdItem->alturaNecessaria() + 1;
        m_infAdItem->Area.setHeight(extra - 1);
    }
    for (rel::TLinha *l : m_divisoresItem)
        l->Area.setHeight(h + extra);
    m_linhaItem->Area.moveTop(h + extra - 1);
    // The index counts from 0, so the second, fourth and following even lines are shaded.
    m_fundoItem->Visivel = d.AlternaCoresProdutos && item % 2 == 1;
    m_fundoItem->Area.setHeight(m_altItem);
    b.Altura = h + extra;
}

// ---- after the items and at the foot of page 1

void TfrlDANFeRLRetrato::MontarContinuacao()
{
    // Receives the part of the complementary text that does not fit in the footer. It stays hidden
    // until DadosAdicionais finds such a rest, so it must be built before that method runs.
    rel::TBanda &b = RLNFe.adicionarBanda(rel::tbSumario);
    rlbContinuacaoInformacoesComplementares = &b;
    b.Altura = 32;
    b.Visivel = false;
    titulo(b, 4, QStringLiteral("CONTINUAÇÃO DAS INFORMAÇÕES COMPLEMENTARES"));
    rlsContinuacao = &b.adicionar<rel::TMoldura>(QRectF(0, 14, W, 16));
    rlmContinuacao = &texto<rel::TMemo>(b, QRectF(4, 16, W - 8, 12), tagInfAd, 7, false);
    rlmContinuacao->Fonte.setFamily(QStringLiteral("Times New Roman"));
    b.AntesDeImprimir = [this](rel::TBanda &band, bool &) {
        // Decided at printing time, when the page number is known. On the first page the rest
        // moves to a new page unless the component allows it there; on later pages it follows the
        // items directly.
        band.NovaPaginaAntes = m_pagina <= 1 && !fpDANFe->ImprimeContinuacaoDadosAdicionaisPrimeiraPagina;
        // The frame starts 2 above the text and ends 2 below it: a text needing 40 gets a frame of
        // 44.
        rlsContinuacao->Area.setHeight(rlmContinuacao->alturaNecessaria() + 4);
    };
}

// Builds the row of service tax totals for the foot of the page; the band exists even when it is
// hidden.
void TfrlDANFeRLRetrato::MontarISSQN()
{
    const TFxNFeDANFeRL &d = *fpDANFe;
    const fis::TNFe &n = *fpNFe;
    const fis::TISSQNtot &t = n.Total.ISSQNtot;
    rel::TBanda &b = RLNFe.adicionarBanda(rel::tbRodape);
    rlbISSQN = &b;
    const double L = m_altLinha;
    b.Altura = 10 + L + 2;
    // Unless the component forces the block, two conditions must hold together: the totals add up
    // to more than zero and the issuer has a municipal registration. Service amounts without that
    // registration do not show it.
    b.Visivel = d.ExibeDadosISSQN || ((t.vServ + t.vBC + t.vISS) > Currency() && !n.Emit.IM.isEmpty());
    titulo(b, 0, QStringLiteral("CÁLCULO DO ISSQN"));
    campo(b, 0, 10, 185, L, QStringLiteral("INSCRIÇÃO MUNICIPAL"))->Texto = n.Emit.IM;
    campo(b, 185, 10, 185, L, QStringLiteral("VALOR TOTAL DOS SERVIÇOS"), Qt::AlignRight)->Texto = dinheiro(t.vServ);
    campo(b, 370, 10, 185, L, QStringLiteral("BASE DE CÁLCULO DO ISSQN"), Qt::AlignRight)->Texto = dinheiro(t.vBC);
    campo(b, 555, 10, W - 555, L, QStringLiteral("VALOR DO ISSQN"), Qt::AlignRight)->Texto = dinheiro(t.vISS);
}

// Builds the two boxes at the foot, complementary information and the part reserved for the tax
// office, with the printing line below. The first box stays empty here, because DadosAdicionais
// decides how much of the text it can take.
void TfrlDANFeRLRetrato::MontarDadosAdicionais()
{
    const TFxNFeDANFeRL &d = *fpDANFe;
    const fis::TNFe &n = *fpNFe;
    rel::TBanda &b = RLNFe.adicionarBanda(rel::tbRodape);
    rlbDadosAdicionais = &b;
    // 10 for the title, 120 for the frames and 16 for the line beneath. DadosAdicionais adds up
    // the same parts when it stretches the band, so the two must be changed together.
    b.Altura = 146;
    titulo(b, 0, QStringLiteral("DADOS ADICIONAIS"));
    moldura(b, QRectF(0, 10, 458, 120));
    moldura(b, QRectF(458, 10, W - 458, 120));
    texto<rel::TRotulo>(b, QRectF(2, 11, 300, 8), tagRotulo, 5, false, QStringLiteral("INFORMAÇÕES COMPLEMENTARES"));
    texto<rel::TRotulo>(b, QRectF(460, 11, 200, 8), tagRotulo, 5, false, QStringLiteral("RESERVADO AO FISCO"));
    // The width and font of this memo are the measure for splitting the text, and its height of
    // 108 is the limit. A change here moves the point where the continuation begins.
    rlmDadosAdicionais = &texto<rel::TMemo>(b, QRectF(4, 20, 450, 108), tagInfAd, 7, false);
    rlmDadosAdicionais->Fonte.setFamily(QStringLiteral("Times New Roman"));
    rel::TMemo &fisco = texto<rel::TMemo>(b, QRectF(462, 20, W - 466, 108), tagInfAd, 7, false, n.procNFe.xMsg);
    fisco.Fonte.setFamily(QStringLiteral("Times New Roman"));
    rllHomologacao = &texto<rel::TRotulo>(b, QRectF(0, 62, 458, 16), tagNenhuma, 10, true,
                                          QStringLiteral("AMBIENTE DE HOMOLOGAÇÃO - NF-E SEM VALOR FISCAL"));
    rllHomologacao->Alinhamento = Qt::AlignCenter;
    // The warning lies across the complementary text and shows for notes of the test environment.
    rllHomologacao->Visivel = n.Ide.tpAmb == taHomologacao;
    rllUsuario = &texto<rel::TRotulo>(b, QRectF(0, 132, 400, 10), tagNenhuma, 6, false);
    // The time is taken when the band is built, so a preview printed later still shows the earlier
    // moment. Without a user name the whole line is hidden, including the time.
    rllUsuario->Texto = QStringLiteral("DATA / HORA DA IMPRESSÃO: ") + Clock::now().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")) + QStringLiteral(" - ")
                        + d.Usuario;
    rllUsuario->Visivel = !d.Usuario.isEmpty();
    rllSistema = &texto<rel::TRotulo>(b, QRectF(400, 132, W - 400, 10), tagNenhuma, 6, false, d.Sistema);
    rllSistema->Alinhamento = Qt::AlignRight | Qt::AlignTop;
    rllSistema->Visivel = !d.Sistema.isEmpty();
}

// The complementary text: all of it in the box, or what fits there and the rest after the items.
void TfrlDANFeRLRetrato::DadosAdicionais()
{
    const TFxNFeDANFeRL &d = *fpDANFe;
    // Needs MontarDadosAdicionais and MontarContinuacao to have run, since it fills their memos.
    // Inside this method the local names texto and moldura hide the form's helpers of the same
    // names.
    const QString texto = linhas(d.ManterInformacoesDadosAdicionais(*fpNFe));
    // Trial texts go into a copy, so measuring does not disturb the memo that is printed.
    rel::TMemo medida = *rlmDadosAdicionais;   // the hidden memo: same width and font
    medida.Texto = texto;
    const double caixa = rlmDadosAdicionais->Area.height();
    // In this mode the footer grows and nothing is continued after the items. A text needing 200
    // gives frames of 210, the bottom labels at 222 and a band of 236; a short text keeps at least
    // the height of the box.
    if (d.ExpandirDadosAdicionaisAuto) {
        rlmDadosAdicionais->Texto = texto;
        const double h = std::max(caixa, medida.alturaNecessaria());
        rlmDadosAdicionais->Area.setHeight(h);
        const double moldura = h + 10;
        // Stretches each frame of the band, so that the tax office's box ends level with the
        // complementary one.
        for (const auto &c : rlbDadosAdicionais->Controles())
            if (dynamic_cast<const rel::TMoldura *>(c.get()))
                c->Area.setHeight(moldura);
        rllUsuario->Area.moveTop(10 + moldura + 2);
        rllSistema->Area.moveTop(10 + moldura + 2);
        rlbDadosAdicionais->Altura = 10 + moldura + 16;
        return;
    }
    if (medida.alturaNecessaria() <= caixa) {
        rlmDadosAdicionais->Texto = texto;
        return;
    }
    // The longest part up to a blank or line break that fits; what follows that character
    // continues after the items.
    std::vector<qsizetype> cortes;
    // The positions are gathered in rising order, which the search below relies on.
    for (qsizetype k = 0; k < texto.size(); ++k)
        if (texto[k] == QLatin1Char(' ') || texto[k] == QLatin1Char('\r') || texto[k] == QLatin1Char('\n'))
            cortes.push_back(k);
    // Tells whether the first k characters fit in the box. The search takes for granted that a
    // longer beginning does not need less height.
    auto cabe = [&](qsizetype k) {
        medida.Texto = texto.left(k);
        return medida.alturaNecessaria() <= caixa;
    };
    // A binary search for the last cut that fits, since each test lays out the text again. With
    // cuts at 5, 11, 20 and 30, the cut at 11 fits and 20 does not, so it ends with achado = 1.
    // The indexes are signed because hi is -1 when there are no cuts.
    qsizetype lo = 0, hi = qsizetype(cortes.size()) - 1, achado = -1;
    while (lo <= hi) {
        const qsizetype m = (lo + hi) / 2;
        if (cabe(cortes[size_t(m)])) {
            achado = m;
            lo = m + 1;
        } else {
            hi = m - 1;
        }
    }
    // When not even the shortest part fits, the text is cut at its first blank. A text without
    // blanks or line breaks stays whole in the box and nothing is continued.
    const qsizetype corte = achado >= 0 ? cortes[size_t(achado)] : (cortes.empty() ? -1 : cortes.front());
    const QString mantido = corte >= 0 ? texto.left(corte) : texto;
    rlmDadosAdicionais->Texto = mantido;
    // The character at the cut belongs to neither part: a cut at 11 keeps characters 0 to 10 and
    // continues from 12.
    rlmContinuacao->Texto = corte >= 0 ? texto.mid(corte + 1) : QString();
    // A cut at the very last character leaves no rest, and the continuation band stays hidden.
    rlbContinuacaoInformacoesComplementares->Visivel = !rlmContinuacao->Texto.isEmpty();
}

} // namespace fimp
