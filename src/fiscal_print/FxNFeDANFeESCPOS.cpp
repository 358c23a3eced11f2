/*
 * Composes the NFC-e receipt, or the receipt of a note's event, as tagged text and sends it to a
 * receipt printer. An entry point leads to the note (and, for an event, the component's event
 * object) being set in the members the blocks read, the printer being activated, the blocks being
 * called in printing order and EnviarParaImpressora closing the run. Blocks add lines to the
 * printer's buffer through adicionar, while the Texto methods return text that their caller
 * places. Blocks therefore rely on the note and printer pointers being set before they run.
 */
#include "fiscal_print/FxNFeDANFeESCPOS.h"

#include "core/ClassErrors.h"
#include "fiscal_print/ExtratoTextos.h"
#include "fiscal_print/TextoImpressao.h"
#include "fiscal_xml/NFe.h"
#include "nfe/FxNFe.h"
#include "printers/FxPosPrinter.h"

#include <QStringList>
#include <algorithm>
#include <qrencode.h>

namespace fimp {

namespace {

const QString kQuebra = QStringLiteral("\r\n");
const Currency kZero;

QString dinheiro(double v) { return FormatarFloat(QString(), v); }
QString dinheiro(const Currency &v) { return dinheiro(v.toDouble()); }
// The sign comes from the mask and not from the amount: callers pass amounts they have already
// found to be above zero, a discount included.
QString comSinal(const QString &sinal, const Currency &v) { return FormatarFloat(sinal + QStringLiteral(",0.00"), v.toDouble()); }

// The last n digits of the number, zeros on the left.
QString zeros(qint64 v, int n) { return QString::number(v).rightJustified(n, QLatin1Char('0')).right(n); }

// Cut to n, then (n - length) div 2 fill characters before and the rest after.
QString centralizar(const QString &texto, int n, QChar preenchimento)
{
    // The 25 characters of " Pendente de autorização " in 48 columns get (48 - 25) / 2 = 11 fill
    // characters before and 12 after. Cutting first keeps the difference from going negative.
    const QString t = texto.left(n);
    const int antes = (n - int(t.size())) / 2;
    return QString(QString(antes, preenchimento) + t).leftJustified(n, preenchimento);
}

QString dataHora(const QDateTime &d) { return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : QString(); }

// The published layout asks for a QR code of 25 mm or more: 200 dots at 8 dots a millimetre.
constexpr int kLadoMinimoQRCode = 200;

// The modules across the symbol of the data at level L, the level the receipt asks for, encoded
// byte by byte as the printer takes it; 0 when the data makes none.
int modulosQRCode(const QString &dados)
{
    // The length passed is the count of UTF-8 bytes, not of characters, and b has to outlive the
    // call that reads it. Version 0 lets the library pick the smallest symbol that fits. On
    // failure q is null, which QRcode_free accepts.
    const QByteArray b = dados.toUtf8();
    QRcode *q = QRcode_encodeData(int(b.size()), reinterpret_cast<const unsigned char *>(b.constData()), 0, QR_ECLEVEL_L);
    const int n = q ? q->width : 0;
    QRcode_free(q);
    return n;
}

// Fewer than five digits are padded to five; five digits are a city's prefix, completed with
// zeros; anything else is padded on the left to eight.
QString cep(int valor)
{
    // Worked through: 1310 becomes 01310 and then 01310000, while 1310100 has seven digits and
    // becomes 01310100. Padding to five comes first so that both short forms meet the same test
    // below.
    QString d = QString::number(valor);
    if (d.size() < 5)
        d = d.rightJustified(5, QLatin1Char('0'));
    d = d.size() == 5 ? d.leftJustified(8, QLatin1Char('0')) : d.rightJustified(8, QLatin1Char('0'));
    return FormatarCEP(d);
}

QString ie(const QString &valor, const QString &uf)
{
    // The word ISENTO stands in place of a registration number, so it is printed as written and
    // kept away from the number formatting of the state.
    return valor.trimmed().compare(QLatin1String("ISENTO"), Qt::CaseInsensitive) == 0 ? valor.trimmed() : FormatarIE(valor, uf);
}

// Eleven columns leave one blank after a ten-character label such as "Descrição:", which lines up
// the values of the event block.
QString rotulo(const QString &t) { return t.leftJustified(11, QLatin1Char(' ')); }

} // namespace

// Nothing reaches the paper here; the line waits in the buffer until EnviarParaImpressora.
void TFxNFeDANFeESCPOS::adicionar(const QString &linha) { PosPrinter->BufferAdd(linha); }

// Must agree with C(): a line laid out for the condensed width has to open with the condensed tag,
// or it would overflow in the normal font. Both follow SuportaCondensado.
int TFxNFeDANFeESCPOS::W() const { return SuportaCondensado ? PosPrinter->ColunasFonteCondensada() : PosPrinter->ColunasFonteNormal(); }

QString TFxNFeDANFeESCPOS::C() const { return SuportaCondensado ? QStringLiteral("<c>") : QString(); }

// Side by side printing needs all three conditions; a printer set to 47 columns, or one that lists
// the mp tag as unsupported, gets the stacked layout. The blocks add their own switch to this
// test.
bool TFxNFeDANFeESCPOS::PodeImprimirLateral() const
{
    return SuportaCondensado && PosPrinter->Colunas() >= 48 && !PosPrinter->TagsNaoSuportadas().contains(QStringLiteral("<mp>"));
}

// Each printing path calls this before its blocks, because W() and adicionar use PosPrinter
// without a test of their own.
void TFxNFeDANFeESCPOS::AtivarImpressora()
{
    if (!PosPrinter)
        throw EMavoError(QStringLiteral("Componente PosPrinter não associado"));
    PosPrinter->Ativar();
}

TFxNFe &TFxNFeDANFeESCPOS::componente() const
{
    if (!FxNFe())
        throw EFxNFeException(QStringLiteral("Componente FxNFe não atribuído"));
    return *FxNFe();
}

void TFxNFeDANFeESCPOS::EnviarParaImpressora() { PosPrinter->Imprimir(QString(), false, true, true, NumCopias()); }

void TFxNFeDANFeESCPOS::ImprimirDANFE(fis::TNFe *nfe)
{
    if (Cancelada) {
        ImprimirDANFECancelado(nfe);
        return;
    }
    AtivarImpressora();
    ComporEImprimir(nfe, false);
}

void TFxNFeDANFeESCPOS::ImprimirDANFEResumido(fis::TNFe *nfe)
{
    AtivarImpressora();
    // ImprimeItens belongs to the caller, so it is put back on both ways out, and the exception
    // goes on unchanged. Activating first means that a failure there happens before the setting is
    // touched.
    const bool itens = ImprimeItens;
    ImprimeItens = false;
    try {
        ComporEImprimir(nfe, true);
    } catch (...) {
        ImprimeItens = itens;
        throw;
    }
    ImprimeItens = itens;
}

void TFxNFeDANFeESCPOS::ImprimirEVENTO(fis::TNFe *nfe) { ImprimirDANFECancelado(nfe); }

void TFxNFeDANFeESCPOS::ComporEImprimir(fis::TNFe *nfe, bool resumido)
{
    // The note list's own index error when it is empty.
    m_nfe = nfe ? nfe : &componente().NotasFiscais().GetItem(0).NFe();
    // The order of the calls is the order on paper. BlocoRodape has to stay last, since it ends
    // the receipt with the cut or the feed.
    BlocoEmitente();
    BlocoTitulo();
    if (!resumido)
        BlocoItens();
    BlocoTotais();
    BlocoPagamentos();
    BlocoConsultaChave();
    ParteCentral(DadosQRCode(*m_nfe));
    BlocoObservacoes();
    BlocoTributos();
    BlocoRodape();
    EnviarParaImpressora();
}

void TFxNFeDANFeESCPOS::ImprimirDANFECancelado(fis::TNFe *nfe)
{
    // The events are the component's, so without one there is nothing to print, note or not.
    TFxNFe &fx = componente();
    if (!nfe) {
        if (fx.NotasFiscais().Count() == 0)
            throw EFxNFeException(QStringLiteral("XML da NFe não informado, obrigatório para o modelo ESCPOS"));
        nfe = &fx.NotasFiscais().GetItem(0).NFe();
    }
    m_nfe = nfe;
    // BlocoEvento and BlocoJustificativa read m_evento, so it is set before them. It points at the
    // component's own object, not at a copy.
    m_evento = &fx.EventoNFe();
    AtivarImpressora();
    BlocoEmitente();
    BlocoEvento();
    adicionar(TextoConsumidor(W()));
    BlocoJustificativa();
    adicionar(TextoQRCode(DadosQRCode(*m_nfe), true));
    BlocoRodape();
    EnviarParaImpressora();
}

void TFxNFeDANFeESCPOS::BlocoEmitente()
{
    const fis::TEmit &e = m_nfe->Emit;
    const fis::TenderEmit &end = e.EnderEmit;
    const QString cnpj = FormatarCNPJouCPF(e.CNPJCPF), inscricao = ie(e.IE, end.UF), fone = FormatarFone(end.fone);
    const bool fantasia = !e.xFant.trimmed().isEmpty() && ImprimeNomeFantasia;
    // Side layout: the logo takes a region 270 wide from the left edge and the issuer's text one
    // of 325 that starts at 270, so the two do not overlap. The text is wrapped to metade() to fit
    // there.
    if (PodeImprimirLateral() && ImprimeLogoLateral) {
        const int m = metade();
        QString t = C();
        if (fantasia)
            t += QuebrarLinhas(QStringLiteral("<n>") + e.xFant.trimmed() + QStringLiteral(" </n>"), m);
        t += QuebrarLinhas(QStringLiteral("<n>") + e.xNome + QStringLiteral("</n> CNPJ:") + cnpj + QStringLiteral(" IE:") + inscricao, m) + kQuebra;
        QString endereco = end.xLgr.trimmed();
        if (!end.nro.trimmed().isEmpty())
            endereco += QStringLiteral(", ") + end.nro.trimmed();
        endereco += QLatin1Char(' ');
        if (!end.xCpl.trimmed().isEmpty())
            endereco += end.xCpl.trimmed() + QLatin1Char(' ');
        if (!end.xBairro.trimmed().isEmpty())
            endereco += end.xBairro.trimmed() + QLatin1Char(' ');
        endereco += end.xMun.trimmed() + QLatin1Char('-') + end.UF.trimmed() + QLatin1Char(' ');
        if (!end.fone.trimmed().isEmpty())
            endereco += QStringLiteral("<n>") + fone + QStringLiteral("</n>");
        t += QuebrarLinhas(endereco.trimmed(), m);
        // Lines are the breaks plus one: 5 breaks make 6 lines. The height never falls below 250,
        // and both regions get the same one.
        const int altura = std::max(PosPrinter->CalcularAlturaTexto(int(t.count(kQuebra)) + 1), 250);
        // Page mode is opened in this line and closed at the end of the next, so the two additions
        // belong together and no other line may come between them.
        adicionar(QStringLiteral("</zera><mp>") + PosPrinter->ConfigurarRegiaoModoPagina(0, 0, altura, 270) + QStringLiteral("</logo>"));
        adicionar(PosPrinter->ConfigurarRegiaoModoPagina(270, 0, altura, 325) + t + QStringLiteral("</mp>"));
        return;
    }
    adicionar(QStringLiteral("</zera></ce></logo>"));
    if (fantasia)
        adicionar(QStringLiteral("</ce>") + C() + QStringLiteral("<n>") + e.xFant.trimmed() + QStringLiteral("</n>"));
    adicionar(QStringLiteral("</ce>") + C() + QuebrarLinhas(QStringLiteral("CNPJ: ") + cnpj + QStringLiteral(" <n>") + e.xNome + QStringLiteral("</n>"), W()));
    adicionar(C() + QuebrarLinhas(end.xLgr.trimmed() + QStringLiteral(", ") + end.nro.trimmed() + QLatin1Char(' ') + end.xCpl.trimmed() + QLatin1Char(' ')
                                      + end.xBairro.trimmed() + QLatin1Char(' ') + end.xMun.trimmed() + QLatin1Char('-') + end.UF.trimmed()
                                      + QLatin1Char(' ') + cep(end.CEP),
                                  W()));
    if (end.fone.trimmed().isEmpty())
        adicionar(QStringLiteral("</ce></fn>") + C() + QStringLiteral("I.E.: ") + inscricao);
    else
        adicionar(QStringLiteral("</ce></fn>") + C() + QuebrarLinhas(QStringLiteral("Fone:<n>") + fone + QStringLiteral("</n> I.E.:") + inscricao, W()));
}

void TFxNFeDANFeESCPOS::BlocoTitulo()
{
    adicionar(QStringLiteral("</ce>") + C() + QStringLiteral("<n>")
              + QuebrarLinhas(QStringLiteral("Documento Auxiliar da Nota Fiscal de Consumidor Eletrônica"), W()) + QStringLiteral("</n>"));
    const QString avisos = TextoAvisosEmissao(QLatin1Char('='));
    if (!avisos.trimmed().isEmpty())
        adicionar(avisos);
}

// A filler means full width; none means the half-width form that ParteCentral puts beside the QR
// code. The contingency notice goes away as soon as the note has a protocol number, whatever its
// emission type.
QString TFxNFeDANFeESCPOS::TextoAvisosEmissao(std::optional<QChar> preenchimento) const
{
    const fis::TIde &ide = m_nfe->Ide;
    QString r;
    if (ide.tpAmb == taHomologacao)
        r += QStringLiteral("</ce>") + C() + QStringLiteral("<n>")
             + QuebrarLinhas(QStringLiteral("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL"), preenchimento ? W() : metade())
             + QStringLiteral("</n>") + kQuebra;
    if (ide.tpEmis != teNormal && m_nfe->procNFe.nProt.trimmed().isEmpty()) {
        const QString texto = QStringLiteral("EMITIDA EM CONTINGÊNCIA");
        // At full width the expanded font is used only from 46 normal columns up, and the text is
        // then wrapped to the expanded column count; narrower paper keeps the normal font.
        const int normal = PosPrinter->ColunasFonteNormal();
        if (!preenchimento)
            r += QStringLiteral("</ce></fn><n>") + QuebrarLinhas(texto, normal / 2) + QStringLiteral("</n>") + kQuebra;
        else if (normal < 46)
            r += QStringLiteral("</ce></fn><n>") + QuebrarLinhas(texto, normal) + QStringLiteral("</n>") + kQuebra;
        else
            r += QStringLiteral("</ce></fn><e><n>") + QuebrarLinhas(texto, PosPrinter->ColunasFonteExpandida()) + QStringLiteral("</n></e>") + kQuebra;
        if (preenchimento)
            r += C() + QStringLiteral("<n>") + centralizar(QStringLiteral(" Pendente de autorização "), W(), *preenchimento) + QStringLiteral("</n>") + kQuebra;
        else
            r += QStringLiteral("</ce>") + C() + QStringLiteral("<n>Pendente de autorização</n>") + kQuebra;
    }
    return r;
}

void TFxNFeDANFeESCPOS::BlocoItens()
{
    if (!ImprimeItens)
        return;
    const int w = W();
    const QString inicio = QStringLiteral("</ae>") + C();
    adicionar(inicio + Justificar(QStringLiteral("#|Código|Descrição|Qtde|Un|Valor unit.|Valor total"), w));
    for (int i = 0; i < m_nfe->Det.Count(); ++i) {
        const fis::TDetCollectionItem &det = m_nfe->Det.Items(i);
        const fis::TProd &p = det.Prod;
        const QString num = zeros(p.nItem, 3), cod = ManterCodigo(p.cEAN, p.cProd), desc = ManterXProd(*m_nfe, i);
        const QString qtd = FormatarQuantidade(p.qCom.toDouble(), false), un = p.uCom.trimmed(), vun = FormatarValorUnitario(p.vUnCom);
        const QString total = dinheiro(p.vProd);
        if (ImprimeEmUmaLinha()) {
            // number, code, the description's first line in the columns left over, then the
            // values; its other lines under the description
            const qsizetype quebra = desc.indexOf(kQuebra);
            const QString valores = qtd + QLatin1Char(' ') + un + QStringLiteral(" X ") + vun + QLatin1Char(' ') + total;
            const QString antes = num + QLatin1Char(' ') + cod + QLatin1Char(' ');
            // With 64 columns, 18 taken by number and code and 17 by the values, 64 - (18 + 1 +
            // 17) = 28 are left for the description. The 1 is the blank before the values, and the
            // floor of 0 covers a line those parts already fill.
            const int livre = std::max(w - int(antes.size() + 1 + valores.size()), 0);
            QString linha = inicio + antes + desc.left(quebra < 0 ? desc.size() : quebra).left(livre).leftJustified(livre, QLatin1Char(' '))
                            + QLatin1Char(' ') + valores;
            if (quebra >= 0)
                linha += kQuebra + QString(antes.size(), QLatin1Char(' ')) + desc.mid(quebra + kQuebra.size());
            adicionar(linha);
        } else {
            adicionar(inicio + num + QLatin1Char(' ') + cod + QLatin1Char(' ') + desc);
            adicionar(inicio + Justificar(QuantidadeUnidadeValor(qtd, un, vun, w) + QLatin1Char('|') + total, w));
        }
        if (ImprimeDescAcrescItem) {
            // Insurance and other costs are printed together as one surcharge, while freight keeps
            // a line of its own; BlocoTotais splits them the same way.
            const Currency acrescimo = p.vSeg + p.vOutro;
            const bool desconto = p.vDesc > kZero, frete = p.vFrete > kZero, acrescido = acrescimo > kZero;
            if (desconto || frete || acrescido) {
                // label, the signed value in 15 columns on the right, and the net value closing the last
                const QString liquido = dinheiro((acrescimo + p.vFrete - p.vDesc).toDouble() + p.qCom.toDouble() * p.vUnCom);
                // Only the last adjustment closes with the net value. For 2 units at 10.00 with a
                // discount of 3.00 and freight of 5.00, the net is 20.00 - 3.00 + 5.00 = 22.00 and
                // stands on the freight line, the discount line having none. A surcharge comes
                // last and so closes whenever there is one.
                auto ajuste = [&](const QString &rotulo, const QString &valor, bool fecha) {
                    const QString texto = rotulo + valor.rightJustified(15, QLatin1Char(' '), true);
                    adicionar(inicio + Justificar(fecha ? texto + QLatin1Char('|') + liquido : texto, w));
                };
                if (desconto)
                    ajuste(QStringLiteral("Desconto "), comSinal(QStringLiteral("-"), p.vDesc), !(acrescimo + p.vFrete > kZero));
                if (frete)
                    ajuste(QStringLiteral("Frete "), comSinal(QStringLiteral("+"), p.vFrete), !acrescido);
                if (acrescido)
                    ajuste(QStringLiteral("Acréscimo "), comSinal(QStringLiteral("+"), acrescimo), true);
            }
        }
        if (ExibeInforAdicProduto == infSeparadamente && !det.infAdProd.trimmed().isEmpty())
            adicionar(C() + det.infAdProd);
    }
}

void TFxNFeDANFeESCPOS::BlocoTotais()
{
    const fis::TICMSTot &t = m_nfe->Total.ICMSTot;
    const int w = W();
    // From 46 columns the main amount is printed expanded, where a character takes two columns, so
    // the line is justified to w / 2: 48 columns give 24.
    const bool largo = w >= 46;
    const int k = largo ? 2 : 1;
    const QString abre = largo ? QStringLiteral("<e>") : QString(), fecha = largo ? QStringLiteral("</e>") : QString();
    const QString sufixo = ImprimeDescAcrescItem ? QStringLiteral(" total") : QString();
    // Decides which line is emphasised. With products of 100.00 and a discount of 10.00, the total
    // of 100.00 is plain and the amount payable of 90.00 stands out; without adjustments the total
    // itself stands out and no payable line follows.
    const bool ajustada = t.vDesc > kZero || t.vOutro + t.vFrete + t.vSeg > kZero;
    adicionar(C() + Justificar(QStringLiteral("Qtde. total de itens|") + zeros(m_nfe->Det.Count(), 3), w));
    const QString valorTotal = QStringLiteral("Valor total R$|") + dinheiro(t.vProd + m_nfe->Total.ISSQNtot.vServ);
    if (ajustada)
        adicionar(C() + Justificar(valorTotal, w));
    else
        adicionar(QStringLiteral("</ae>") + C() + abre + Justificar(valorTotal, w / k) + fecha);
    if (t.vDesc > kZero)
        adicionar(C() + Justificar(QStringLiteral("Desconto") + sufixo + QLatin1Char('|') + comSinal(QStringLiteral("-"), t.vDesc), w));
    if (t.vOutro + t.vSeg > kZero)
        adicionar(C() + Justificar(QStringLiteral("Acréscimo") + sufixo + QLatin1Char('|') + comSinal(QStringLiteral("+"), t.vOutro + t.vSeg), w));
    if (t.vFrete > kZero)
        adicionar(C() + Justificar(QStringLiteral("Frete") + sufixo + QLatin1Char('|') + comSinal(QStringLiteral("+"), t.vFrete), w));
    if (ajustada)
        adicionar(QStringLiteral("</ae>") + C() + abre + Justificar(QStringLiteral("Valor a Pagar R$|") + dinheiro(t.vNF), w / k) + fecha);
}

void TFxNFeDANFeESCPOS::BlocoPagamentos()
{
    const int w = W();
    adicionar(C() + Justificar(QStringLiteral("FORMA DE PAGAMENTO | VALOR PAGO R$"), w));
    const fis::TpagCollection &pag = m_nfe->pag;
    for (int i = 0; i < pag.Count(); ++i)
        adicionar(C() + Justificar(ManterDescricaoPagamentos(pag.Items(i)) + QLatin1Char('|') + dinheiro(pag.Items(i).vPag), w));
    // The change recorded in the note wins over the vTroco setting, and zero in both prints no
    // line.
    const Currency troco = pag.vTroco > kZero ? pag.vTroco : vTroco;
    if (troco > kZero)
        adicionar(C() + Justificar(QStringLiteral("Troco R$|") + dinheiro(troco), w));
}

void TFxNFeDANFeESCPOS::BlocoConsultaChave()
{
    const fis::TNFe &n = *m_nfe;
    adicionar(QStringLiteral("</ce>") + C() + QStringLiteral("<n>Consulte pela Chave de Acesso em</n>"));
    // The component is asked only when the note brings no address of its own, so a note with one
    // prints this block without a linked component.
    const QString url = !n.infNFeSupl.urlChave.isEmpty() ? n.infNFeSupl.urlChave
                                                         : componente().GetURLConsultaNFCe(n.Ide.cUF, n.Ide.tpAmb, n.infNFe.Versao());
    adicionar(QStringLiteral("</ce>") + C() + QuebrarLinhas(url, W()));
    adicionar(QStringLiteral("</ce>") + C() + QuebrarLinhas(extrato::ChaveFormatada(Digitos(n.infNFe.ID)), W()));
}

void TFxNFeDANFeESCPOS::ParteCentral(const QString &qrCode)
{
    if (!(PodeImprimirLateral() && ImprimeQRCodeLateral)) {
        adicionar(TextoConsumidor(W()));
        adicionar(TextoIdentificacao(W(), false));
        const QString mensagem = TextoMensagemFiscal(), avisos = TextoAvisosEmissao(QLatin1Char(' '));
        if (!mensagem.trimmed().isEmpty())
            adicionar(mensagem);
        if (!avisos.trimmed().isEmpty())
            adicionar(avisos);
        adicionar(TextoQRCode(qrCode, false));
        return;
    }
    adicionar(QStringLiteral(" "));
    const QString t = kQuebra + TextoConsumidor(metade()) + TextoIdentificacao(metade(), true) + TextoMensagemFiscal() + TextoAvisosEmissao(std::nullopt);
    QStringList linhas = t.split(kQuebra);
    // A text that ends in a break splits into one empty piece too many, which would count as a
    // line in the height.
    if (t.endsWith(kQuebra))
        linhas.removeLast();
    const int hQ = TFxPosPrinter::CalcularAlturaQRCodeAlfaNumM(qrCode);
    // Side of the symbol in dots: module width times modules, for example 4 * 57 = 228. The region
    // takes the tallest of the estimate, this side and the text beside it.
    const int simbolo = LarguraModuloQRCode(qrCode) * modulosQRCode(qrCode);
    const int h = std::max({hQ, simbolo, PosPrinter->CalcularAlturaTexto(int(linhas.size()))});
    // The region holds the whole symbol.
    const int esquerda = std::min(270 - hQ / 2 > 0 ? (270 - hQ / 2) / 2 : 0, std::max(0, 270 - simbolo));
    // With hQ 200 the margin starts as (270 - 100) / 2 = 85, but a symbol of 228 leaves only 270 -
    // 228 = 42, so 42 is used and the region is 228 wide.
    adicionar(QStringLiteral("<mp>") + PosPrinter->ConfigurarRegiaoModoPagina(esquerda, 0, h, 270 - esquerda) + TextoQRCode(qrCode, false));
    QString lado;
    for (const QString &l : linhas)
        lado += l + kQuebra;
    adicionar(PosPrinter->ConfigurarRegiaoModoPagina(270, 0, h, 325) + lado + QStringLiteral("</mp>"));
}

QString TFxNFeDANFeESCPOS::TextoConsumidor(int largura) const
{
    const fis::TDest &d = m_nfe->Dest;
    const QString doc = d.CNPJCPF.trimmed();
    if (d.idEstrangeiro.isEmpty() && doc.isEmpty())
        return C() + QStringLiteral("CONSUMIDOR NÃO IDENTIFICADO") + kQuebra;
    QString id;
    // A foreign identification goes before the tax number. Shorter than 12 characters, the number
    // is taken as a CPF and padded to 11, so 123456789 becomes 00123456789; 12 or more make it a
    // CNPJ.
    if (!d.idEstrangeiro.isEmpty())
        id = QStringLiteral("CONSUMIDOR - Id. Estrangeiro ") + d.idEstrangeiro;
    else if (doc.size() < 12)
        id = QStringLiteral("CONSUMIDOR - CPF ") + FormatarCNPJouCPF(doc.rightJustified(11, QLatin1Char('0')));
    else
        id = QStringLiteral("CONSUMIDOR - CNPJ ") + FormatarCNPJ(doc);
    QString r = QStringLiteral("</ce>") + C() + QStringLiteral("<n>") + QuebrarLinhas(id, largura) + QStringLiteral("</n> ") + kQuebra;
    r += QuebrarLinhas(d.xNome.trimmed(), largura) + kQuebra;
    const fis::TenderDest &e = d.EnderDest;
    const QString rua = e.xLgr.trimmed();
    // The house number is dropped when there is no street. Trimming the joined text turns an
    // address with all parts empty into an empty one, and no line is added for it.
    const QString endereco = QString(rua + QLatin1Char(' ') + (rua.isEmpty() ? QString() : e.nro.trimmed()) + QLatin1Char(' ') + e.xCpl.trimmed()
                              + QLatin1Char(' ') + e.xBairro.trimmed() + QLatin1Char(' ') + e.xMun.trimmed() + QLatin1Char(' ') + e.UF.trimmed())
                                 .trimmed();
    if (!endereco.isEmpty())
        r += C() + QuebrarLinhas(endereco, largura) + kQuebra;
    return r;
}

QString TFxNFeDANFeESCPOS::TextoIdentificacao(int largura, bool meia) const
{
    const fis::TNFe &n = *m_nfe;
    const QString s = meia ? kQuebra : QStringLiteral(" ");
    const QString protocolo = n.procNFe.nProt.trimmed();
    // The bar marks where the full-width form has a blank and the half-width form a line break. t
    // is taken by value because replace changes it in place.
    auto parte = [&](QString t) -> QString { return QuebrarLinhas(t.replace(QLatin1Char('|'), s), largura) + kQuebra; };
    QString id = QStringLiteral("NFC-e nº ") + zeros(n.Ide.nNF, 9) + QStringLiteral(" Série ") + zeros(n.Ide.serie, 3) + QLatin1Char('|')
                 + dataHora(NoEstado(n.Ide.dEmi, n.Ide.cUF)) + QStringLiteral("</n>");
    if (protocolo.isEmpty())
        id += ViaConsumidor ? QStringLiteral("|Via Consumidor") : QStringLiteral("|Via Empresa");
    QString r = QStringLiteral("</ce>") + C() + QStringLiteral("<n>") + parte(id);
    // An offline note without a protocol leaves out both authorisation lines; any other
    // combination prints the protocol line, and the date follows only if it is valid.
    if (n.Ide.tpEmis != teOffLine || !protocolo.isEmpty()) {
        r += C() + parte(QStringLiteral("<n>Protocolo de Autorização:</n>|") + protocolo);
        if (n.procNFe.dhRecbto.isValid())
            r += C() + parte(QStringLiteral("<n>Data de Autorização</n>|") + dataHora(NoEstado(n.procNFe.dhRecbto, n.Ide.cUF)));
    }
    return r + QStringLiteral("</fn>");
}

QString TFxNFeDANFeESCPOS::TextoMensagemFiscal() const
{
    QString r;
    const QString fisco = m_nfe->InfAdic.infAdFisco.trimmed(), msg = m_nfe->procNFe.xMsg.trimmed();
    if (!fisco.isEmpty())
        r += C() + QString(fisco).replace(QLatin1Char(';'), kQuebra) + kQuebra;
    if (!msg.isEmpty())
        r += C() + msg + kQuebra;
    return r;
}

int TFxNFeDANFeESCPOS::LarguraModuloQRCode(const QString &dados) const
{
    const int impressora = PosPrinter->ConfigQRCode().LarguraModulo();
    const int modulos = modulosQRCode(dados);
    // Rounds up to reach the minimum side: 57 modules give (200 + 56) / 57 = 4 dots, a side of
    // 228, where 3 dots would make 171. A wider setting on the printer wins, and data that makes
    // no symbol falls back to that setting without dividing by zero.
    return modulos > 0 ? std::max(impressora, (kLadoMinimoQRCode + modulos - 1) / modulos) : impressora;
}

QString TFxNFeDANFeESCPOS::TextoQRCode(const QString &dados, bool comProtocolo) const
{
    QString r;
    if (comProtocolo)
        r += QStringLiteral("</fn></linha_simples>") + kQuebra + QStringLiteral("</ce>Consulta via leitor de QR Code") + kQuebra;
    // The error level 0 asked for here has to stay the level L that modulosQRCode encodes with, or
    // the width calculated from its module count would not match the printed symbol.
    r += QStringLiteral("<qrcode_tipo>2</qrcode_tipo><qrcode_error>0</qrcode_error><qrcode_largura>")
         + QString::number(LarguraModuloQRCode(dados)) + QStringLiteral("</qrcode_largura><qrcode>") + dados
         + QStringLiteral("</qrcode>") + kQuebra;
    if (comProtocolo) {
        const fis::TProcNFe &p = m_nfe->procNFe;
        r += C() + QStringLiteral("Protocolo de Autorização") + kQuebra;
        r += C() + p.nProt.trimmed() + QLatin1Char(' ') + dataHora(NoEstado(p.dhRecbto, m_nfe->Ide.cUF)) + QStringLiteral("</fn>") + kQuebra;
        r += QStringLiteral("</linha_simples>") + kQuebra;
    }
    return r;
}

void TFxNFeDANFeESCPOS::BlocoObservacoes()
{
    const fis::TInfAdic &a = m_nfe->InfAdic;
    // The switch rules the contributor's fields alone; infCpl below is printed whenever it is not
    // blank.
    if (ImprimeInfContr)
        for (int i = 0; i < a.obsCont.Count(); ++i)
            adicionar(C() + QString(a.obsCont.Items(i).xCampo.trimmed() + QStringLiteral(": ") + a.obsCont.Items(i).xTexto.trimmed())
                                .replace(QLatin1Char(';'), kQuebra));
    if (!a.infCpl.trimmed().isEmpty())
        adicionar(C() + QString(a.infCpl).replace(QLatin1Char(';'), kQuebra));
}

void TFxNFeDANFeESCPOS::BlocoTributos()
{
    if (ImprimeTributos == trbNenhum)
        return;
    const Currency soma = vTribFed + vTribEst + vTribMun;
    // Separate amounts need a sum above zero. With trbSeparadamente and all three at zero the
    // block falls through to the note's own total, and prints nothing if that is zero too.
    if (ImprimeTributos == trbSeparadamente && soma > kZero) {
        adicionar(C() + QuebrarLinhas(QStringLiteral("Tributos Incidentes Lei Federal 12.741/12 - Total R$ %1 Federal R$ %2 Estadual R$ %3 Municipal R$ %4")
                                          .arg(dinheiro(soma), dinheiro(vTribFed), dinheiro(vTribEst), dinheiro(vTribMun)),
                                      W()));
    } else if (m_nfe->Total.ICMSTot.vTotTrib > kZero) {
        adicionar(C() + QuebrarLinhas(QStringLiteral("Tributos Totais Incidentes(Lei Federal 12.741/12): R$ ") + dinheiro(m_nfe->Total.ICMSTot.vTotTrib), W()));
    }
}

void TFxNFeDANFeESCPOS::BlocoRodape()
{
    if (!Sistema.isEmpty())
        adicionar(QStringLiteral("</ce>") + C() + QuebrarLinhas(Sistema, W()));
    if (!Site.isEmpty())
        adicionar(QStringLiteral("</ce>") + C() + QuebrarLinhas(Site, W()));
    adicionar(PosPrinter->CortaPapel ? QStringLiteral("</corte>") : QStringLiteral("</pular_linhas>"));
}

void TFxNFeDANFeESCPOS::BlocoEvento()
{
    // Only the first event of the list is printed; with an empty list the block adds nothing and
    // the rest of the receipt still comes out.
    if (m_evento->Evento.Count() == 0)
        return;
    const fis::TNFe &n = *m_nfe;
    const TInfEventoCollectionItem &item = m_evento->Evento.Items(0);
    const TInfEvento &ev = item.InfEvento;
    const TRetInfEvento &ret = item.RetInfEvento;
    adicionar(QStringLiteral("</fn></ce><n>Nota Fiscal para Consumidor Final</n>"));
    adicionar(QStringLiteral("Número: ") + zeros(n.Ide.nNF, 9) + QStringLiteral(" Série: ") + zeros(n.Ide.serie, 3));
    adicionar(QStringLiteral("Emissão: ") + dataHora(NoEstado(n.Ide.dEmi, n.Ide.cUF)) + QStringLiteral("</n>"));
    if (n.Total.ICMSTot.vNF > kZero)
        adicionar(QStringLiteral("Valor Documento: R$ ") + dinheiro(n.Total.ICMSTot.vNF) + QStringLiteral("</n>"));
    adicionar(QStringLiteral(" "));
    adicionar(C() + QStringLiteral("CHAVE ACESSO"));
    adicionar(extrato::ChaveFormatada(Digitos(n.infNFe.ID)));
    adicionar(QStringLiteral("</linha_simples>"));
    adicionar(QStringLiteral("</fn><n>EVENTO</n>"));
    adicionar(QStringLiteral("</fn></ae>") + rotulo(QStringLiteral("Evento:")) + ev.TipoEvento());
    adicionar(rotulo(QStringLiteral("Descrição:")) + ev.DescEvento());
    adicionar(rotulo(QStringLiteral("Orgão:")) + QString::number(ev.cOrgao()));
    // Environment, status, protocol and registration time are read from the reply to the event,
    // the other lines of this part from the event itself.
    adicionar(rotulo(QStringLiteral("Ambiente:"))
              + (ret.tpAmb == taHomologacao ? QStringLiteral("HOMOLOGAÇÃO - SEM VALOR FISCAL") : QStringLiteral("PRODUCAO")));
    adicionar(rotulo(QStringLiteral("Emissão:")) + dataHora(NoEstado(ev.dhEvento, ev.cOrgao())));
    adicionar(rotulo(QStringLiteral("Sequencia:")) + QString::number(ev.nSeqEvento));
    adicionar(rotulo(QStringLiteral("Versão:")) + ev.versaoEvento);
    adicionar(rotulo(QStringLiteral("Status:")) + ret.xMotivo);
    adicionar(rotulo(QStringLiteral("Protocolo:")) + ret.nProt);
    adicionar(rotulo(QStringLiteral("Registro:")) + dataHora(NoEstado(ret.dhRegEvento, ev.cOrgao())));
    adicionar(QStringLiteral("</linha_simples>"));
}

void TFxNFeDANFeESCPOS::BlocoJustificativa()
{
    if (m_evento->Evento.Count() == 0)
        return;
    const TDetEvento &d = m_evento->Evento.Items(0).InfEvento.detEvento;
    // A justification takes precedence over a correction text, and an event with neither adds no
    // heading.
    if (!d.xJust.isEmpty()) {
        adicionar(QStringLiteral("</linha_simples>"));
        adicionar(QStringLiteral("</fn></ce><n>JUSTIFICATIVA</n>"));
        adicionar(QStringLiteral("</fn></ae>") + d.xJust);
    } else if (!d.xCorrecao.isEmpty()) {
        adicionar(QStringLiteral("</linha_simples>"));
        adicionar(QStringLiteral("</fn></ce><n>CORREÇÃO</n>"));
        adicionar(QStringLiteral("</fn></ae>") + d.xCorrecao);
    }
}

} // namespace fimp
