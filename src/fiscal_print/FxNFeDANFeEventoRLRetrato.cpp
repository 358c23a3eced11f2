/*
 * Composes the A4 sheet of one NF-e event, from the header with logo and watermark down to the
 * footer. Preparar reads the event, the optional note and the DANFE settings from the base class's
 * fields, and builds the bands for whatever kind of event it is. It then hides those the kind does
 * not use, places the watermark by the height of the rest and applies the chosen font. That last
 * step works because texto and memo record each control they create in m_todos, and the values in
 * m_dados too, so text added by another way would keep its own font.
 */
#include "fiscal_print/FxNFeDANFeEventoRLRetrato.h"

#include "core/Clock.h"
#include "fiscal_print/FxDFeReportFortes.h"
#include "fiscal_print/FxNFeDANFeRLClass.h"
#include "fiscal_print/FxNFeDANFeRLRetrato.h"
#include "fiscal_print/TextoImpressao.h"
#include "fiscal_print/report/Medida.h"
#include "fiscal_xml/NFe.h"
#include "nfe/EnvEventoNFe.h"

#include <QFileInfo>

namespace fimp {

namespace {

const QString kDataHora = QStringLiteral("dd/MM/yyyy hh:mm:ss");

// An invalid date, such as the registration time of an event without an answer, leaves its field
// blank.
QString dataHora(const QDateTime &d) { return d.isValid() ? d.toString(kDataHora) : QString(); }

// Blocks of four for reading: the 44 digits of a key become 11 groups with 10 spaces between them.
// A length that is no multiple of four gives a shorter last group, and an empty key gives an empty
// text.
QString emGrupos(const QString &chave)
{
    QString r;
    for (qsizetype i = 0; i < chave.size(); i += 4)
        r += (r.isEmpty() ? QString() : QStringLiteral(" ")) + chave.mid(i, 4);
    return r;
}

} // namespace

// The family set here is provisional, since the end of Preparar replaces it. With dado the control
// also enters m_dados, and then negrito is provisional as well: the DANFE's font setting decides
// the bold.
rel::TRotulo &TfrlDANFeEventoRLRetrato::texto(rel::TBanda &b, const QRectF &area, int pontos, bool negrito, const QString &valor, bool dado)
{
    rel::TRotulo &t = b.adicionar<rel::TRotulo>(area);
    t.Texto = valor;
    t.Fonte = QFont(QStringLiteral("Times New Roman"));
    t.Fonte.setPointSize(pontos);
    t.Fonte.setBold(negrito);
    m_todos.push_back(&t);
    if (dado)
        m_dados.push_back(&t);
    return t;
}

// Recorded in m_todos only, so a memo follows the chosen family but not the bold setting of the
// values.
rel::TMemo &TfrlDANFeEventoRLRetrato::memo(rel::TBanda &b, const QRectF &area, int pontos, const QString &valor)
{
    rel::TMemo &t = b.adicionar<rel::TMemo>(area);
    t.Texto = valor;
    t.Fonte = QFont(QStringLiteral("Times New Roman"));
    t.Fonte.setPointSize(pontos);
    m_todos.push_back(&t);
    return t;
}

// One framed cell of height L, with the 5 point label at its top and the value against its bottom
// edge. The value goes in as dado, so its bold holds only until the font step of Preparar.
void TfrlDANFeEventoRLRetrato::campo(rel::TBanda &b, double x, double y, double w, const QString &rotulo, const QString &valor)
{
    b.adicionar<rel::TMoldura>(QRectF(x, y, w, L));
    texto(b, QRectF(x + 2, y + 1, w - 4, 8), 5, false, rotulo);
    rel::TRotulo &v = texto(b, QRectF(x + 2, y + L - 14, w - 4, 13), 8, true, valor, true);
    v.Alinhamento = Qt::AlignLeft | Qt::AlignBottom;
}

void TfrlDANFeEventoRLRetrato::titulo(rel::TBanda &b, double y, const QString &t) { texto(b, QRectF(0, y, W, 10), 7, true, t); }

// Issuer or recipient of the note, with the formats of the DANFE.
void TfrlDANFeEventoRLRetrato::MontarParte(rel::TBanda &b, const QString &nome, bool emitente)
{
    const fis::TNFe *n = fpNFe;
    b.Altura = 12 + 3 * L + 2;
    // Without a note the band stays in the report but hidden, with just its title, and so adds
    // nothing to the height measured for the watermark.
    b.Visivel = n != nullptr;
    titulo(b, 0, nome);
    if (!n)
        return;
    // The cast gives both branches one type, so e refers to the address inside the note instead of
    // a copy.
    const fis::TEndereco &e = emitente ? static_cast<const fis::TEndereco &>(n->Emit.EnderEmit) : n->Dest.EnderDest;
    const QString doc = emitente ? n->Emit.CNPJCPF : n->Dest.CNPJCPF;
    QString end = e.xLgr + QStringLiteral(", ") + e.nro;
    if (!e.xCpl.isEmpty())
        end += QLatin1Char(' ') + e.xCpl;
    const double y = 12;
    // In each row a cell starts where the previous one ends, and the last takes W minus its own
    // start, so the rows all close at W. A changed width has to be carried into the x of the next
    // cell.
    campo(b, 0, y, 520, QStringLiteral("NOME / RAZÃO SOCIAL"), emitente ? n->Emit.xNome : n->Dest.xNome);
    campo(b, 520, y, W - 520, QStringLiteral("CNPJ / CPF"), FormatarCNPJouCPF(doc));
    campo(b, 0, y + L, 400, QStringLiteral("ENDEREÇO"), end);
    campo(b, 400, y + L, 220, QStringLiteral("BAIRRO / DISTRITO"), e.xBairro);
    campo(b, 620, y + L, W - 620, QStringLiteral("CEP"), FormatarCEPDANFE(e.CEP));
    campo(b, 0, y + 2 * L, 300, QStringLiteral("MUNICÍPIO"), e.xMun);
    campo(b, 300, y + 2 * L, 180, QStringLiteral("FONE / FAX"), FormatarFoneDANFE(e.fone));
    campo(b, 480, y + 2 * L, 60, QStringLiteral("UF"), e.UF);
    campo(b, 540, y + 2 * L, W - 540, QStringLiteral("INSCRIÇÃO ESTADUAL"), emitente ? n->Emit.IE : n->Dest.IE);
}

// Needs fpDANFe and fpEventoNFe set, while fpNFe may be null. The order matters: the bands must
// exist before they are hidden, their visibility must be settled before the watermark is placed,
// and the fonts come last because they run over the controls recorded on the way.
void TfrlDANFeEventoRLRetrato::Preparar()
{
    TFxNFeDANFeRL &d = *fpDANFe;
    const TInfEvento &ev = fpEventoNFe->InfEvento;
    const TRetInfEvento &ret = fpEventoNFe->RetInfEvento;
    const TDetEvento &det = ev.detEvento;
    // Digits only, because the fields below are cut from the key by fixed position and a separator
    // would shift them.
    const QString chave = [&] {
        QString r;
        for (QChar c : ev.chNFe)
            if (c.isDigit())
                r += c;
        return r;
    }();
    TDFeReportFortes::AjustarMargem(RLEvento, d);

    // Title and texts by the kind of event; a kind without a title keeps the designed one.
    QString tituloEvento = QStringLiteral("NOME DO EVENTO"), rotuloCondicoes = QStringLiteral("CONDIÇÕES DE USO"), condicoes, correcao, justificativa;
    switch (ev.tpEvento) {
    case teCCe:
        tituloEvento = QStringLiteral("CARTA DE CORREÇÃO ELETRÔNICA");
        // Puts the clauses on lines of their own: "são: I - o; II - a" becomes "são:", "I - o" and
        // " II - a". The text is copied first because replace changes the string it is called on.
        condicoes = QString(det.xCondUso()).replace(QLatin1Char(';'), QLatin1Char('\n')).replace(QStringLiteral(": I"), QStringLiteral(":\nI"));
        correcao = QString(det.xCorrecao).replace(QLatin1Char(';'), QLatin1Char('\n'));
        break;
    case teCancelamento:
        tituloEvento = QStringLiteral("CANCELAMENTO DE NF-E");
        justificativa = det.xJust;
        break;
    case teManifDestConfirmacao: tituloEvento = QStringLiteral("CONFIRMAÇÃO DA OPERAÇÃO"); break;
    case teManifDestCiencia: tituloEvento = QStringLiteral("CIÊNCIA DA EMISSÃO/OPERAÇÃO"); break;
    case teManifDestDesconhecimento: tituloEvento = QStringLiteral("DESCONHECIMENTO DA OPERAÇÃO"); break;
    case teManifDestOperNaoRealizada:
        tituloEvento = QStringLiteral("OPERAÇÃO NÃO REALIZADA");
        justificativa = det.xJust;
        break;
    case teEPECNFe: {
        tituloEvento = QStringLiteral("EVENTO PRÉVIO DE EMISSÃO EM CONTINGÊNCIA - EPEC");
        rotuloCondicoes = QStringLiteral("DESCRIÇÃO");
        auto v = [](const Currency &c) { return FormatarFloat(QStringLiteral(",0.00"), c.toDouble()); };
        condicoes = QStringLiteral("Destinatário    : ") + det.dest.CNPJCPF + QStringLiteral("\nValor da Nota   : ") + v(det.vNF)
                    + QStringLiteral("\nValor do ICMS   : ") + v(det.vICMS) + QStringLiteral("\nValor do ICMS ST: ") + v(det.vST);
        break;
    }
    case teCancSubst:
        tituloEvento = QStringLiteral("CANCELAMENTO DE NF-E POR SUBSTITUIÇÃO");
        // The referenced key goes on a second line below the reason.
        justificativa = det.xJust + QLatin1Char('\n') + det.chNFeRef;
        break;
    default: break;
    }
    RLEvento.Titulo = TituloPDF(*fpEventoNFe, fpNFe);

    // Header.
    rel::TBanda &cab = RLEvento.adicionarBanda(rel::tbCabecalho);
    cab.Altura = 64;
    rel::TImagem &marca = cab.adicionar<rel::TImagem>(QRectF(0, 0, W, 300));
    marca.Centralizar = true;
    if (!d.MarcadAgua.isEmpty() && QFileInfo(d.MarcadAgua).isFile())
        TDFeReportFortes::CarregarLogo(marca, d.MarcadAgua);
    // Covers both an absent file and one that did not load: in either case the image is still
    // null.
    marca.Visivel = !marca.Imagem.isNull();
    rel::TImagem &logo = cab.adicionar<rel::TImagem>(QRectF(4, 2, 80, 58));
    const bool comLogo = TDFeReportFortes::CarregarLogo(logo, d.Logo);
    logo.Visivel = comLogo;
    // The texts end at 738 either way, 88 + 650 with a logo and 8 + 730 without, so only the left
    // edge moves to make room for it.
    const double x = comLogo ? 88 : 8, w = comLogo ? 650 : 730;
    for (auto [y, pts, negrito, t] : {std::tuple<double, int, bool, QString>{2, 12, true, tituloEvento},
                                      {26, 8, false, QStringLiteral("Não possui valor fiscal. Simples representação do evento indicado abaixo.")},
                                      {40, 8, true, QStringLiteral("CONSULTE A AUTENTICIDADE NO SITE DA SEFAZ AUTORIZADORA.")}})
        texto(cab, QRectF(x, y, w, pts + 8), pts, negrito, t).Alinhamento = Qt::AlignHCenter | Qt::AlignTop;

    // The note's key.
    rel::TBanda &nfe = RLEvento.adicionarBanda(rel::tbTitulo);
    nfe.Altura = 12 + L + 48;
    titulo(nfe, 0, QStringLiteral("NOTA FISCAL ELETRÔNICA"));
    // Positions in the 44 digit key, counted from 0: year and month at 2, model at 20, series at
    // 22, number at 25. Year and month are stored as YYMM, so "2403" prints as "03/24". A key that
    // is too short leaves fields blank, as mid returns an empty text past the end.
    campo(nfe, 0, 12, 70, QStringLiteral("MODELO"), chave.mid(20, 2));
    campo(nfe, 70, 12, 70, QStringLiteral("SÉRIE"), chave.mid(22, 3));
    campo(nfe, 140, 12, 110, QStringLiteral("NÚMERO"), chave.mid(25, 3) + QLatin1Char('.') + chave.mid(28, 3) + QLatin1Char('.') + chave.mid(31, 3));
    campo(nfe, 250, 12, 110, QStringLiteral("MÊS / ANO DA EMISSÃO"), chave.mid(4, 2) + QLatin1Char('/') + chave.mid(2, 2));
    campo(nfe, 360, 12, W - 360, QStringLiteral("CHAVE DE ACESSO"), emGrupos(chave));
    nfe.adicionar<rel::TCodigoBarras128C>(QRectF(210, 14 + L, 320, 40)).Digitos = ev.chNFe;

    // The event.
    rel::TBanda &evb = RLEvento.adicionarBanda(rel::tbTitulo);
    evb.Altura = 12 + 3 * L + 2;
    titulo(evb, 0, tituloEvento);
    const double y = 12;
    campo(evb, 0, y, 80, QStringLiteral("ORGAO"), QString::number(ev.cOrgao()));
    campo(evb, 80, y, 200, QStringLiteral("AMBIENTE"),
          ev.tpAmb == taHomologacao ? QStringLiteral("HOMOLOGAÇÃO - SEM VALOR FISCAL") : QStringLiteral("PRODUÇÃO"));
    // This time and the registration time below go through NoEstado with the same cOrgao, so the
    // two can be compared on the sheet.
    campo(evb, 280, y, 140, QStringLiteral("DATA / HORA DO EVENTO"), dataHora(fpDANFe->NoEstado(ev.dhEvento, ev.cOrgao())));
    campo(evb, 420, y, 80, QStringLiteral("EVENTO"), ev.TipoEvento());
    campo(evb, 500, y, W - 500, QStringLiteral("DESCRIÇÃO DO EVENTO"), ev.DescEvento());
    campo(evb, 0, y + L, 200, QStringLiteral("SEQUÊNCIA DO EVENTO"), QString::number(ev.nSeqEvento));
    campo(evb, 200, y + L, W - 200, QStringLiteral("VERSÃO DO EVENTO"), ev.versaoEvento);
    campo(evb, 0, y + 2 * L, 400, QStringLiteral("STATUS"), QString::number(ret.cStat) + QStringLiteral(" - ") + ret.xMotivo);
    campo(evb, 400, y + 2 * L, 180, QStringLiteral("PROTOCOLO"), ret.nProt);
    campo(evb, 580, y + 2 * L, W - 580, QStringLiteral("DATA / HORA DO REGISTRO"), dataHora(fpDANFe->NoEstado(ret.dhRegEvento, ev.cOrgao())));

    // Justification.
    rel::TBanda &just = RLEvento.adicionarBanda(rel::tbTitulo);
    just.Altura = 12 + 40;
    titulo(just, 0, QStringLiteral("JUSTIFICATIVA"));
    just.adicionar<rel::TMoldura>(QRectF(0, 12, W, 38));
    memo(just, QRectF(4, 14, W - 8, 34), 8, justificativa);

    rel::TBanda &bandaEmitente = RLEvento.adicionarBanda(rel::tbTitulo);
    MontarParte(bandaEmitente, QStringLiteral("EMITENTE"), true);
    rel::TBanda &dest = RLEvento.adicionarBanda(rel::tbTitulo);
    MontarParte(dest, QStringLiteral("DESTINATÁRIO / REMETENTE"), false);

    // Conditions of use (or the EPEC's description) and the correction's title at its foot.
    rel::TBanda &cond = RLEvento.adicionarBanda(rel::tbTitulo);
    cond.Altura = 12 + 4 + 24;
    titulo(cond, 0, rotuloCondicoes);
    rel::TMemo &mc = memo(cond, QRectF(4, 12, W - 8, 14), 8, condicoes);
    rel::TRotulo &tituloCorrecao = texto(cond, QRectF(0, 28, W, 10), 7, true, QStringLiteral("CORREÇÃO"));
    // Measured once the text, font and width are in place, since all three decide the line breaks.
    // With hc = 40 the memo covers 12 to 52, the correction's title starts at 56 and the band is
    // 68 high.
    const double hc = mc.alturaNecessaria();
    mc.Area.setHeight(hc);
    tituloCorrecao.Area.moveTop(12 + hc + 4);
    cond.Altura = 12 + hc + 4 + 12;

    rel::TBanda &corr = RLEvento.adicionarBanda(rel::tbSumario);
    corr.Altura = 20;
    // The correction's text gets a page of its own, and the watermark calculation below counts on
    // that.
    corr.NovaPaginaAntes = true;
    memo(corr, QRectF(4, 2, W - 8, 14), 9, correcao);

    rel::TBanda &rod = RLEvento.adicionarBanda(rel::tbRodape);
    rod.Altura = 14;
    rel::TRotulo &usuario = texto(rod, QRectF(0, 2, 400, 10), 6, false,
                                  QStringLiteral("DATA / HORA DA IMPRESSÃO: ") + Clock::now().toString(kDataHora) + QStringLiteral(" - ") + d.Usuario);
    // The print time shares this label with the user, so without a user it is not printed either.
    usuario.Visivel = !d.Usuario.isEmpty();
    rel::TRotulo &sistema = texto(rod, QRectF(400, 2, W - 400, 10), 6, false, d.Sistema);
    sistema.Alinhamento = Qt::AlignRight | Qt::AlignTop;
    sistema.Visivel = !d.Sistema.isEmpty();

    // Bands by kind of event.
    bool centrar = true;
    // The last band that counts for the watermark: the recipient's, unless the kind of event ends
    // with the conditions or the correction.
    rel::TBanda *fim = &dest;
    switch (ev.tpEvento) {
    case teCCe:
        just.Visivel = false;
        fim = &corr;
        break;
    case teCancelamento:
    case teManifDestConfirmacao:
    case teManifDestCiencia:
    case teManifDestDesconhecimento:
    case teManifDestOperNaoRealizada:
        cond.Visivel = false;
        corr.Visivel = false;
        break;
    case teEPECNFe:
        just.Visivel = false;
        // The band stays for the EPEC's description; only the title at its foot goes.
        tituloCorrecao.Visivel = false;
        corr.Visivel = false;
        fim = &cond;
        break;
    // Other kinds keep the bands as built, and the watermark stays where it was first placed.
    default: centrar = false; break;
    }
    // The watermark's centre halfway down to the last band that counts (the correction starts a
    // page of its own: counted from that page's top).
    double ate = 0;
    if (fim == &corr) {
        ate = cab.Altura + corr.alturaNecessaria();
    } else {
        for (rel::TBanda *b : {&cab, &nfe, &evb, &just, &bandaEmitente, &dest, &cond}) {
            if (b->Visivel)
                ate += b->alturaNecessaria();
            // Tested outside the visibility check, so the sum also stops at a hidden last band, as
            // the recipient's is when there is no note.
            if (b == fim)
                break;
        }
    }
    // At most 300 high. If the bands add up to 500, a taller image gets h = 300 and its top at 250
    // - 150 = 100.
    const double h = marca.Imagem.isNull() ? 0 : std::min<double>(marca.Imagem.height(), 300);
    if (centrar)
        marca.Area = QRectF(0, ate / 2 - h / 2, W, h);

    // Fonts.
    const TFonte &f = d.Fonte;
    for (rel::TControle *c : m_todos) {
        if (f.Nome == nfCourierNew) {
            c->Fonte.setFamily(QStringLiteral("Courier New"));
            // Courier New runs wider than the other two, so it is set one point smaller: 8 becomes
            // 7 and the 5 point labels become 4, never less than 1.
            c->Fonte.setPointSize(std::max(1, c->Fonte.pointSize() - 1));
        } else {
            c->Fonte.setFamily(f.Nome == nfArial ? QStringLiteral("Arial") : QStringLiteral("Times New Roman"));
        }
    }
    // Only the values follow the bold setting; titles and labels keep the weight they were created
    // with.
    for (rel::TControle *c : m_dados)
        c->Fonte.setBold(f.Negrito);
}

} // namespace fimp
