/*
 * Writes the CF-e extract, for a sale or a cancellation, as lines of tagged text in the POS
 * printer's buffer and sends them with one call at the end. The two public print methods fix the
 * order: take the documents, activate the printer, build the blocks from top to bottom, send.
 * Blocks share the buffer and the font and alignment left by earlier tags, so the order of lines
 * matters within a block too. PodeQRCodeLateral decides in several blocks where data goes: what
 * one block leaves out for the side QR code, the footer prints beside it.
 */
#include "fiscal_print/FxSATExtratoESCPOS.h"

#include "core/ClassErrors.h"
#include "fiscal_print/ExtratoTextos.h"
#include "fiscal_print/TextoImpressao.h"
#include "fiscal_xml/Conversao.h"
#include "printers/FxPosPrinter.h"
#include "sat/CFe.h"
#include "sat/CFeCanc.h"

#include <algorithm>
#include <cmath>

namespace fimp {

using namespace extrato;

namespace {

// Joins the parts of a text; linhasDe counts this same sequence, so the heights of the page mode
// regions depend on it.
const QString kQuebra = QStringLiteral("\r\n");

// One more than the number of breaks: a text with two breaks has 3 lines and an empty text has 1.
// A break at the very end counts a further, empty line.
int linhasDe(const QString &texto) { return int(texto.count(kQuebra)) + 1; }

QString tagsQRCode(const QString &conteudo)
{
    return QStringLiteral("<qrcode_tipo>2</qrcode_tipo><qrcode_error>0</qrcode_error><qrcode>") + conteudo + QStringLiteral("</qrcode>");
}

const Currency kZero;

// The emission's date and time as the document gives them: a UTC stamp is never moved by the
// machine's zone (nor looks it up).
QDateTime emissao(const QDate &d, const QTime &t) { return QDateTime(d, t, Qt::UTC); }

} // namespace

// The fimp base gets this same object through its other base, so the defaults it writes to Sat are
// the switches read below. It writes them in its constructor, so the other base must already be
// constructed by then.
TFxSATExtratoESCPOS::TFxSATExtratoESCPOS() : fimp::TFxSATExtratoClass(static_cast<::TFxSATExtratoClass &>(*this)) {}

// Columns per line in the normal, condensed and expanded fonts, asked from the printer at each
// call. They need PosPrinter, which PrepararImpressora checks. A text must be fitted with the
// count of the font its tags select, or the line would be too long or too short.
int TFxSATExtratoESCPOS::N() const { return PosPrinter->ColunasFonteNormal(); }
int TFxSATExtratoESCPOS::C() const { return PosPrinter->ColunasFonteCondensada(); }
int TFxSATExtratoESCPOS::E() const { return PosPrinter->ColunasFonteExpandida(); }

void TFxSATExtratoESCPOS::adicionar(const QString &linha) { PosPrinter->BufferAdd(linha); }

// The document is taken first because the blocks read it through CFe(). The two calls ahead of the
// blocks can raise, and then no block has added a line. The order of the blocks is the order on
// paper.
void TFxSATExtratoESCPOS::ImprimirExtrato(fiscfe::TCFe *cfe)
{
    TomarExtrato(cfe);
    PrepararImpressora();
    MontarCabecalho(false);
    MontarItens();
    MontarTotais(false);
    MontarPagamentos();
    MontarObsFisco();
    MontarEntrega();
    MontarObsContribuinte();
    MontarRodape(false);
    MontarFechamento();
    EnviarParaImpressora();
}

// Header, total and footer print the cancelled sale in their cancellation form, then
// MontarCancelamento adds the cancellation's own data. Items, payments and notes are left out.
void TFxSATExtratoESCPOS::ImprimirExtratoCancelamento(fiscfe::TCFe *cfe, fiscfecanc::TCFeCanc *cfeCanc)
{
    TomarCancelamento(cfe, cfeCanc);
    PrepararImpressora();
    MontarCabecalho(true);
    MontarTotais(true);
    MontarRodape(true);
    MontarCancelamento();
    MontarFechamento();
    EnviarParaImpressora();
}

// The pointer is tested here once; the blocks that follow use PosPrinter without a test of their
// own.
void TFxSATExtratoESCPOS::PrepararImpressora()
{
    if (!PosPrinter)
        throw EMavoError(QStringLiteral("Componente PosPrinter não associado"));
    PosPrinter->Ativar();
}

// Needs both switches and a printer that does not list <mp> as unsupported. Header, notes, footer
// and cancellation ask this separately and must get the same answer, so the switches may not
// change during a print: on true the header drops the consumer and relies on the footer to print
// it.
bool TFxSATExtratoESCPOS::PodeQRCodeLateral() const
{
    return ImprimeQRCode && ImprimeQRCodeLateral && !PosPrinter->TagsNaoSuportadas().contains(QStringLiteral("<mp>"));
}

// Does not depend on the QR code's switches, so a slip can have the logo at the side and the QR
// code below, or the reverse. A printer set to ignore the logo gets the stacked header.
bool TFxSATExtratoESCPOS::PodeLogoLateral() const
{
    return !PosPrinter->ConfigLogo().IgnorarLogo && ImprimeLogoLateral && !PosPrinter->TagsNaoSuportadas().contains(QStringLiteral("<mp>"));
}

QString TFxSATExtratoESCPOS::TextoEnderecoEmitente() const
{
    const fiscfe::TCFe &c = *CFe();
    const fiscfe::TenderEmit &e = c.Emit.EnderEmit;
    // The state's letters are derived from the document's cUF code, not read from the address.
    return e.xLgr.trimmed() + NumeroComplementoBairro(e.nro, e.xCpl, e.xBairro) + e.xMun.trimmed() + QLatin1Char('-') + CodigoUFToStr(c.ide.cUF) + QLatin1Char(' ') + FormatarCEP(QString::number(e.CEP));
}

void TFxSATExtratoESCPOS::MontarCabecalho(bool cancelamento)
{
    const fiscfe::TCFe &c = *CFe();
    const fiscfe::TEmit &emitente = c.Emit;
    if (PodeLogoLateral()) {
        QString t;
        if (!emitente.xFant.trimmed().isEmpty())
            t = emitente.xFant + kQuebra;
        t += emitente.xNome + kQuebra + TextoEnderecoEmitente();
        // Wrapped to half the condensed columns less two, so 64 columns give lines of 30. The
        // highlight comes afterwards so that its tags take no part in the wrapping, and the line
        // count for the height needs the breaks already in place.
        t = QuebrarLinhas(t, C() / 2 - 2);
        t = TFxDFeReport::DestacarTexto(t, emitente.xFant.trimmed().isEmpty() ? emitente.xNome : emitente.xFant, QStringLiteral("<n>"));
        // Both regions share this height: the text's, but at least 230, so a short address does
        // not shrink the logo's region. The logo's region starts at 0 and is 290 wide; the text's
        // starts at 290 and is 325 wide.
        const int altura = std::max(PosPrinter->CalcularAlturaTexto(linhasDe(t)), 230);
        adicionar(QStringLiteral("</zera><mp>") + PosPrinter->ConfigurarRegiaoModoPagina(0, 0, altura, 290) + QStringLiteral("</logo>"));
        adicionar(PosPrinter->ConfigurarRegiaoModoPagina(290, 0, altura, 325) + QStringLiteral("</ae><c>") + t + QStringLiteral("</mp>"));
    } else {
        adicionar(QStringLiteral("</zera></ce></logo>"));
        adicionar(QStringLiteral("<n>") + emitente.xFant + QStringLiteral("</n>"));
        adicionar(QStringLiteral("<c>") + emitente.xNome);
        adicionar(QuebrarLinhas(TextoEnderecoEmitente(), C()));
    }
    QString doc = QStringLiteral("</ce><c>CNPJ:") + FormatarCNPJ(emitente.CNPJ) + QStringLiteral(" IE:") + emitente.IE.trimmed();
    // A municipal registration of "0" counts as none and is left out like an empty one.
    if (!emitente.IM.trimmed().isEmpty() && emitente.IM.trimmed() != QLatin1String("0"))
        doc += QStringLiteral(" IM:") + emitente.IM.trimmed();
    adicionar(doc);

    const bool homologacao = c.ide.tpAmb == taHomologacao;
    const int numero = cancelamento ? CFeCanc()->ide.nCFe : c.ide.nCFe;
    // In homologation the number is six zeros, whatever the document holds. Otherwise 42 becomes
    // 000042, and a number of more than six digits stays whole. A cancellation shows the number of
    // the cancellation document, not of the sale.
    const QString n = homologacao ? QStringLiteral("000000") : QString::number(numero).rightJustified(6, QLatin1Char('0'));
    adicionar(QStringLiteral("</ce><c><n>EXTRATO No. <e>") + n + QStringLiteral("</e>") + QStringLiteral(" do CUPOM FISCAL ELETRÔNICO - SAT</n>"));
    if (cancelamento) {
        adicionar(QStringLiteral("</ce></fn><n>CANCELAMENTO</n>"));
        adicionar(QStringLiteral("<c><n>DADOS DO CUPOM FISCAL ELETRÔNICO CANCELADO</n>"));
    }
    if (homologacao) {
        adicionar(QStringLiteral("</ce></fn>"));
        adicionar(QStringLiteral(" = T E S T E ="));
        adicionar(QStringLiteral(" "));
        // The rows are as wide as the normal font allows, which fits because </fn> came just
        // before.
        for (int i = 0; i < 3; ++i)
            adicionar(QString(N(), QLatin1Char('>')));
        adicionar(QStringLiteral(" "));
    }
    if (PodeQRCodeLateral())
        return;   // the consumer goes beside the QR code
    bool consumidor = false;
    const QString cpf = c.Dest.CNPJCPF.trimmed();
    if (ImprimeCPFNaoInformado || !cpf.isEmpty()) {
        adicionar(QStringLiteral("</ae><c></linha_simples>"));
        adicionar(QStringLiteral("CPF/CNPJ do Consumidor: ") + (cpf.isEmpty() ? QStringLiteral("CONSUMIDOR NÃO IDENTIFICADO") : FormatarCNPJouCPF(cpf)));
        consumidor = true;
    }
    if (!c.Dest.xNome.trimmed().isEmpty()) {
        adicionar(QStringLiteral("Razão Social/Nome: ") + c.Dest.xNome);
        consumidor = true;
    }
    // The closing rule is drawn if a consumer line was printed above it. A cancellation skips it,
    // and a slip with neither document nor name has nothing to close.
    if (consumidor && !cancelamento)
        adicionar(QStringLiteral("</linha_simples>"));
}

void TFxSATExtratoESCPOS::MontarItens()
{
    const fiscfe::TCFe &c = *CFe();
    const int colunas = C();
    const QString prefixo = QStringLiteral("</ae><c>");
    // The bars part the texts that Justificar spreads over the columns. The prefix with the font
    // tags is added outside, so it takes no part in that width.
    adicionar(prefixo + Justificar(QStringLiteral("#|COD|DESC|QTD|UN|VL UN R$|(VL TR R$)*|VL ITEM R$"), colunas));
    adicionar(QStringLiteral("</linha_simples>"));
    for (int i = 0; i < c.Det.Count(); ++i) {
        const fiscfe::TDetCollectionItem &det = c.Det.Items(i);
        const fiscfe::TProd &p = det.Prod;
        const QString num = QString::number(det.nItem).rightJustified(3, QLatin1Char('0'));
        const QString cod = ImprimeCodigoEan && !p.cEAN.trimmed().isEmpty() ? p.cEAN.trimmed() : p.cProd.trimmed();
        const QString desc = p.xProd.trimmed();
        const double q = p.qCom.toDouble();
        // A whole quantity prints without decimals: 3.000 becomes 3, while 1.5 goes through the
        // qCom mask.
        const QString qtd = q - std::trunc(q) > 0 ? FormatarFloat(CasasDecimais.MaskqCom, q) : QString::number(qint64(std::trunc(q)));
        const QString un = p.uCom.trimmed();
        // Fuel prices take three decimals regardless of the unit price mask set for other items.
        const QString vun = FormatarFloat(p.EhCombustivel ? QStringLiteral(",0.000") : CasasDecimais.MaskvUnCom, p.vUnCom);
        const Currency &trib = det.Imposto.vItem12741;
        // Without a tax amount a single blank remains, which keeps the unit price and the item's
        // value apart in the one-line form.
        const QString tributos = trib > kZero ? QStringLiteral(" (") + Dinheiro(trib) + QStringLiteral(") ") : QStringLiteral(" ");
        const QString valor = Dinheiro(p.vProd);
        if (ImprimeEmUmaLinha) {
            // number, code, the description in the columns left over, then the values
            const QString valores = qtd + QLatin1Char(' ') + un + QStringLiteral(" X ") + vun + tributos + valor;
            // The description gets what the other parts and the three blanks leave: with 64
            // columns, a number and a code of 3 characters each and values of 17, that is 64 - 26
            // = 38, cut or padded so the values end at the right edge. The floor at 0 matters
            // because QString::left returns the whole text for a negative length.
            const int largura = std::max(colunas - int(num.size() + 1 + cod.size() + 1 + 1 + valores.size()), 0);
            adicionar(prefixo + num + QLatin1Char(' ') + cod + QLatin1Char(' ') + desc.left(largura).leftJustified(largura, QLatin1Char(' '))
                      + QLatin1Char(' ') + valores);
        } else {
            // In the two-line form the description goes out whole, however long, since the values
            // have a line of their own.
            adicionar(prefixo + num + QLatin1Char(' ') + cod + QLatin1Char(' ') + desc);
            adicionar(prefixo + Justificar(QuantidadeUnidadeValor(qtd, un, vun, colunas) + QLatin1Char('|') + tributos + valor, colunas));
        }
        // Remembers that an adjustment line followed the item, so that a blank line parts it from
        // the next one. Items without adjustments stay close together, and the last item gets no
        // blank line.
        bool extra = false;
        auto ajuste = [&](const QString &rotulo, const QString &valor) {
            adicionar(prefixo + Justificar(rotulo + QLatin1Char('|') + valor, colunas));
            extra = true;
        };
        if (ImprimeDescAcrescItem)
            for (const TAjusteItem &a : AjustesDoItem(p.vDesc, p.vOutro, p.vRatDesc, p.vRatAcr))
                ajuste(a.rotulo, a.valor);
        const fiscfe::TISSQN &iss = det.Imposto.ISSQN;
        if (iss.vDeducISSQN > kZero) {
            ajuste(QStringLiteral("dedução para ISSQN"), FormatarFloat(QStringLiteral("-,0.00"), iss.vDeducISSQN.toDouble()));
            // Added directly rather than through ajuste, as the deduction above has already set
            // extra.
            adicionar(prefixo + Justificar(QStringLiteral("base de cálculo ISSQN|") + Dinheiro(iss.vBC), colunas));
        }
        if (extra && i + 1 < c.Det.Count())
            adicionar(QStringLiteral(" "));
    }
}

void TFxSATExtratoESCPOS::MontarTotais(bool cancelamento)
{
    const fiscfe::TTotal &t = CFe()->Total;
    if (cancelamento) {
        // The cancellation slip shows just the final total; the breakdown below belongs to the
        // sale's extract.
        adicionar(QStringLiteral("</ae></fn><n>TOTAL R$</n> ") + Dinheiro(t.vCFe));
        return;
    }
    const int colunas = C();
    // Item surcharges less item discounts: 2.00 and 5.00 give -3.00. The amount is later formatted
    // as an absolute value because the chosen mask already brings the sign, and a signed value
    // would show it twice.
    const Currency d = t.ICMSTot.vOutro - t.ICMSTot.vDesc;
    const Currency &desconto = t.DescAcrEntr.vDescSubtot, &acrescimo = t.DescAcrEntr.vAcresSubtot;
    adicionar(QStringLiteral("</ae><c> "));
    // The gross total appears when an adjustment sets it apart from the final total; otherwise it
    // would repeat the same figure.
    if (!d.isZero() || !desconto.isZero() || !acrescimo.isZero())
        adicionar(Justificar(QStringLiteral("Total Bruto de Itens|") + Dinheiro(t.ICMSTot.vProd), colunas));
    if (!d.isZero())
        adicionar(Justificar(QStringLiteral("Total de descontos/acréscimos sobre item|")
                                 + FormatarFloat(d > kZero ? QStringLiteral("+,0.00") : QStringLiteral("-,0.00"), d.abs().toDouble()),
                             colunas));
    if (desconto > kZero)
        adicionar(Justificar(QStringLiteral("Desconto sobre subtotal|") + FormatarFloat(QStringLiteral("-,0.00"), desconto.toDouble()), colunas));
    if (acrescimo > kZero)
        adicionar(Justificar(QStringLiteral("Acréscimo sobre subtotal|") + FormatarFloat(QStringLiteral("+,0.00"), acrescimo.toDouble()), colunas));
    // Justified to the expanded columns because the line is printed in that font; the condensed
    // count used above would overrun the paper.
    adicionar(QStringLiteral("</ae></fn><e>") + Justificar(QStringLiteral("TOTAL R$|") + Dinheiro(t.vCFe), E()) + QStringLiteral("</e>"));
}

// The first line returns to the normal font, so these lines are justified to N() and not to C() as
// in the totals. Change is listed last, and only when it is above zero.
void TFxSATExtratoESCPOS::MontarPagamentos()
{
    const fiscfe::TMPCollection &pg = CFe()->Pagto;
    adicionar(QStringLiteral("</ae></fn> "));
    for (int i = 0; i < pg.Count(); ++i)
        adicionar(Justificar(NomeDoMeio(pg.Items(i).cMP) + QLatin1Char('|') + Dinheiro(pg.Items(i).vMP), N()));
    if (pg.vTroco > kZero)
        adicionar(Justificar(QStringLiteral("Troco R$|") + Dinheiro(pg.vTroco), N()));
}

void TFxSATExtratoESCPOS::MontarObsFisco()
{
    const fiscfe::TCFe &c = *CFe();
    const bool simples = c.Emit.cRegTrib == RTSimplesNacional;
    if (c.InfAdic.obsFisco.Count() > 0 || simples)
        adicionar(QStringLiteral("</ae><c> "));
    if (simples)
        adicionar(QStringLiteral("ICMS a ser recolhido conforme LC 123/2006 - Simples Nacional"));
    for (int i = 0; i < c.obsFisco.Count(); ++i)
        adicionar(c.obsFisco.Items(i).xCampo + QLatin1Char('-') + c.obsFisco.Items(i).xTexto);
}

void TFxSATExtratoESCPOS::MontarEntrega()
{
    const fiscfe::TEntrega &e = CFe()->Entrega;
    // The state is not among the tested fields, so an address holding nothing but a state prints
    // no delivery block.
    if (e.xLgr.trimmed().isEmpty() && e.nro.trimmed().isEmpty() && e.xCpl.trimmed().isEmpty() && e.xBairro.trimmed().isEmpty()
        && e.xMun.trimmed().isEmpty())
        return;
    const QString rotulo = QStringLiteral("ENDEREÇO DE ENTREGA:");
    // unlike the issuer's, a blank between the street and the number's comma
    const QString t = rotulo + QLatin1Char(' ') + e.xLgr.trimmed() + QLatin1Char(' ') + NumeroComplementoBairro(e.nro, e.xCpl, e.xBairro)
                      + e.xMun.trimmed() + QLatin1Char('-') + e.UF;
    adicionar(QStringLiteral("</ae><c> "));
    adicionar(TFxDFeReport::DestacarTexto(QuebrarLinhas(t, C()), rotulo, QStringLiteral("<n>")));
}

void TFxSATExtratoESCPOS::MontarObsContribuinte()
{
    const fiscfe::TCFe &c = *CFe();
    QString cpl = c.InfAdic.infCpl.trimmed();
    const bool olho = ImprimeMsgOlhoNoImposto && c.Total.vCFeLei12741 > kZero;
    if (cpl.isEmpty() && !olho)
        return;
    adicionar(QStringLiteral("</ae></fn> "));
    adicionar(QStringLiteral("OBSERVAÇÕES DO CONTRIBUINTE"));
    // A semicolon in the complementary text stands for a line break: "a;b" prints as two lines.
    // The replacement comes before the wrapping, so each part is wrapped on its own.
    if (!cpl.isEmpty())
        adicionar(QStringLiteral("<c>") + QuebrarLinhas(cpl.replace(QLatin1Char(';'), kQuebra), C()));
    // This legend explains the amounts in brackets on the item lines. With the QR code at the
    // side, MontarRodape puts it in the text beside the code instead.
    if (!PodeQRCodeLateral())
        adicionar(QStringLiteral("<c>*Valor aproximado dos tributos do item"));
    if (olho) {
        adicionar(QStringLiteral("<c>")
                  + Justificar(QStringLiteral("Valor aproximado dos tributos deste cupom R$|<n>") + Dinheiro(c.Total.vCFeLei12741) + QStringLiteral("</n>"),
                               C()));
        adicionar(QStringLiteral("(conforme Lei Fed. 12.741/2012)"));
    }
}

// Prints the key as one bar code or as two halves. The left and right 22 characters cover a key of
// 44 digits without overlap, and an even half suits Code 128 C, which encodes digits in pairs. A
// printer that lists <code128c> as unsupported gets the code128 tag.
void TFxSATExtratoESCPOS::codigosDeBarras(const QString &chave, bool umaSo)
{
    const QString tag = PosPrinter->TagsNaoSuportadas().contains(QStringLiteral("<code128c>")) ? QStringLiteral("code128")
                                                                                             : QStringLiteral("code128c");
    auto codigo = [&](const QString &d) { adicionar(QLatin1Char('<') + tag + QLatin1Char('>') + d + QStringLiteral("</") + tag + QLatin1Char('>')); };
    if (umaSo) {
        codigo(chave);
    } else {
        codigo(chave.left(22));
        codigo(chave.right(22));
    }
}

// Prints the sale's device, key, bar code and QR code, on a cancellation slip too, since the
// cancellation's own follow in MontarCancelamento. With the QR code at the side, the serial number
// and time are held back for the text next to it.
void TFxSATExtratoESCPOS::MontarRodape(bool cancelamento)
{
    const fiscfe::TCFe &c = *CFe();
    const bool lateral = PodeQRCodeLateral();
    const QString serie = SerieSAT(c.ide.nserieSAT), quando = DataHora(c.ide.dEmi(), c.ide.hEmi());
    if (lateral) {
        adicionar(QStringLiteral(" "));
    } else {
        if (!cancelamento)
            adicionar(QStringLiteral("</fn></linha_simples>"));
        adicionar(QStringLiteral("</ce></fn>SAT No. <n>") + serie + QStringLiteral("</n>"));
        adicionar(quando);
    }
    const QString &id = c.infCFe.ID;
    QString chave = ChaveFormatada(id);
    // Tries the formatted key, then the plain one, then two lines: a plain key of 44 digits on 42
    // columns goes out as 22 and 22.
    if (chave.size() > C())
        chave = id;
    if (chave.size() > C()) {
        adicionar(id.left(22));
        adicionar(id.right(22));
    } else {
        adicionar(QStringLiteral("</ce><c>") + chave);
    }
    const bool code128c = !PosPrinter->TagsNaoSuportadas().contains(QStringLiteral("<code128c>"));
    // In rAuto a single bar code needs Code 128 C and a key at least two columns shorter than a
    // normal line: 44 digits fit at 48 columns but are split at 42. With rSim neither is tested.
    codigosDeBarras(id, ImprimeChaveEmUmaLinha == rSim || (ImprimeChaveEmUmaLinha == rAuto && code128c && id.size() <= N() - 2));
    // Nothing is lost by leaving here: without a QR code lateral is false, so the serial number
    // and time are already printed.
    if (!ImprimeQRCode)
        return;
    const QString cpf = c.Dest.CNPJCPF.trimmed();
    const QString qr = CalcularConteudoQRCode(id, cpf, c.Total.vCFe.toDouble(), c.ide.assinaturaQRCODE, emissao(c.ide.dEmi(), c.ide.hEmi()));
    if (!lateral) {
        adicionar(tagsQRCode(qr));
        // On a cancellation slip MontarCancelamento prints this message after its own QR code, so
        // it is not given twice.
        if (!cancelamento && !MsgAppQRCode.isEmpty())
            adicionar(QStringLiteral("</ce><c>") + QuebrarLinhas(MsgAppQRCode, C()));
        return;
    }
    QString nome = c.Dest.xNome.trimmed();
    // The placeholder needs both name and CPF/CNPJ to be missing. A document and a name print
    // joined by " - ", one of them prints alone, and with ImprimeCPFNaoInformado off an unknown
    // consumer gets no line.
    if (nome.isEmpty() && ImprimeCPFNaoInformado && cpf.isEmpty())
        nome = QStringLiteral("NÃO IDENTIFICADO");
    QString t;
    if (!cpf.isEmpty() || !nome.isEmpty())
        t += QStringLiteral("Consumidor: ") + FormatarCNPJouCPF(cpf) + (!cpf.isEmpty() && !nome.isEmpty() ? QStringLiteral(" - ") : QString()) + nome
             + kQuebra;
    t += QStringLiteral("No.Série do SAT:") + serie + kQuebra + quando + kQuebra;
    if (!MsgAppQRCode.isEmpty())
        t += kQuebra + MsgAppQRCode + kQuebra;
    if (!cancelamento)
        t += kQuebra + QStringLiteral("*Valor aproximado dos tributos do item");
    t = QuebrarLinhas(t, C() / 2 - 2);
    t = TFxDFeReport::DestacarTexto(t, QStringLiteral("Consumidor:"), QStringLiteral("<n>"));
    t = TFxDFeReport::DestacarTexto(t, QStringLiteral("No.Série do SAT:"), QStringLiteral("<n>"));
    const int h = TFxPosPrinter::CalcularAlturaQRCodeAlfaNumM(qr);
    // The taller of QR code and text sets the height of both regions, so neither is cut off.
    const int altura = std::max(h, PosPrinter->CalcularAlturaTexto(linhasDe(t)));
    // Centres the code in the left 290, taking h / 2 as its width: h = 300 gives (290 - 150) / 2 =
    // 70, so the region starts at 70 and is 220 wide. From h = 580 on the start stays at 0.
    const int esquerda = std::max(0, 290 - h / 2) / 2;
    // Page mode opens here with the code's region and closes at the end of the next line with the
    // text's, so the two must stay together and in this order.
    adicionar(QStringLiteral("<mp>") + PosPrinter->ConfigurarRegiaoModoPagina(esquerda, 0, altura, 290 - esquerda) + tagsQRCode(qr));
    adicionar(PosPrinter->ConfigurarRegiaoModoPagina(290, 0, altura, 325) + QStringLiteral("</ce><c>") + t + kQuebra + QStringLiteral("</mp>"));
}

// Reads the cancellation through CFeCanc(), so TomarCancelamento must have run. It splits the data
// as the footer does: serial number and time go above the key, or into the text beside the QR code
// when that is at the side.
void TFxSATExtratoESCPOS::MontarCancelamento()
{
    const fiscfecanc::TCFeCanc &k = *CFeCanc();
    const bool lateral = PodeQRCodeLateral();
    const QString serie = SerieSAT(k.ide.nserieSAT), quando = DataHora(k.ide.dEmi(), k.ide.hEmi());
    adicionar(QStringLiteral("</fn></linha_simples>"));
    adicionar(QStringLiteral("</ce><n>DADOS DO CUPOM FISCAL ELETRÔNICO DE CANCELAMENTO</n>"));
    if (!lateral) {
        adicionar(QStringLiteral("SAT No. <n>") + serie + QStringLiteral("</n>"));
        adicionar(quando);
    }
    const QString &id = k.infCFe.ID;
    const QString formatada = ChaveFormatada(id);
    // The formatted key is used if it fits the condensed line, else the plain one.
    adicionar(QStringLiteral("<c>") + (formatada.size() > C() ? id : formatada));
    const bool code128c = !PosPrinter->TagsNaoSuportadas().contains(QStringLiteral("<code128c>"));
    codigosDeBarras(id, ImprimeChaveEmUmaLinha == rSim || (ImprimeChaveEmUmaLinha == rAuto && code128c));
    if (!ImprimeQRCode)
        return;
    const QString qr = CalcularConteudoQRCode(id, k.Dest.CNPJCPF.trimmed(), k.Total.vCFe.toDouble(), k.ide.assinaturaQRCODE,
                                              emissao(k.ide.dEmi(), k.ide.hEmi()));
    if (!lateral) {
        adicionar(tagsQRCode(qr));
        if (!MsgAppQRCode.isEmpty())
            adicionar(QStringLiteral("</ce><c>") + QuebrarLinhas(MsgAppQRCode, C()));
        return;
    }
    QString t = QuebrarLinhas(QStringLiteral("No.Série do SAT:") + serie + kQuebra + quando, C() / 2);
    t = TFxDFeReport::DestacarTexto(t, QStringLiteral("No.Série do SAT:"), QStringLiteral("<n>"));
    const int h = TFxPosPrinter::CalcularAlturaQRCodeAlfaNumM(qr);
    // The same centring as in the footer, worked from this QR code's own height.
    const int esquerda = std::max(0, 290 - h / 2) / 2;
    adicionar(QStringLiteral("<mp>") + PosPrinter->ConfigurarRegiaoModoPagina(esquerda, 0, h, 290 - esquerda) + tagsQRCode(qr));
    adicionar(PosPrinter->ConfigurarRegiaoModoPagina(290, 0, h, 325) + QStringLiteral("</ce><c>") + t + QStringLiteral("</mp>"));
}

void TFxSATExtratoESCPOS::MontarFechamento()
{
    // Either text is enough for the block; with both empty even the rule is left out. The dash
    // goes in when both are there: "A" and "B" give "A - B".
    if (!Sistema.isEmpty() || !Site.isEmpty()) {
        adicionar(QStringLiteral("</linha_simples>"));
        QString t = Sistema.trimmed();
        if (!t.isEmpty() && !Site.isEmpty())
            t += QStringLiteral(" - ");
        t += Site;
        adicionar(QStringLiteral("</ce><c>") + QuebrarLinhas(t, C()));
    }
    // Ends the slip with a cut where CortaPapel is set, otherwise with the tag that skips lines.
    adicionar(PosPrinter->CortaPapel ? QStringLiteral("</corte>") : QStringLiteral("</pular_linhas>"));
}

// What gets printed is the buffer filled through adicionar, so this has to come last. The number
// of copies is handed to the printer, and the blocks are built once.
void TFxSATExtratoESCPOS::EnviarParaImpressora() { PosPrinter->Imprimir(QString(), false, true, true, NumCopias()); }

} // namespace fimp
