/*
 * Lays out the papers of a sale as fixed-width text and sends them to the station's receipt
 * printer. The receipt, the unit tickets and the promissory note take their data from the sale
 * behind fVenda, while the card voucher prints lines supplied by the TEF client. Each of these
 * prints needs a configured printer, gets its own printer object from the factory and turns an
 * exception raised while printing into a message box. Card reprint and cancellation call the
 * client first and then share one voucher routine, with PerguntarReimprimir deciding whether to
 * try again.
 */
#include "sale/ReciboVenda.h"

#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "core/ConfigIni.h"
#include "core/Globais.h"
#include "core/Mensagens.h"
#include "core/StringUtils.h"
#include "printers/MiniImpressora.h"
#include "printers/MiniImpressoraFactory.h"
#include "sale/FrmReimprimir.h"
#include "sale/PessoaDto.h"
#include "sale/Venda.h"
#include "sale/VendaDto.h"
#include "tef/TEF.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPushButton>

namespace {

// Columns of a line in the normal font. The field widths below are chosen to add up to it, so a
// change here also means changing those widths, for example 14 + 34 on the sale number line and 34
// + 2 + 12 on a payment line.
const int kLargura = 48;
const QString kMsgVenda = QStringLiteral("Erro ao imprimir venda, por favor verifique a impressora");
const QString kMsgPromissoria = QStringLiteral("Erro ao imprimir promissoria, por favor verifique a impressora");
const QString kMsgTEF = QStringLiteral("Erro de Conexão com a Impressora.");
const QString kPergunta = QStringLiteral("Deseja continuar a impressão do Comprovante?");

// Returned by value: the print methods keep the font in a local variable and hand its address to
// AddTexto.
TFonteMiniImpressora fonte(TAlinhamento a, TDensidade d, bool negrito, bool duplaAltura = false)
{
    TFonteMiniImpressora f;
    f.Alinhamento = a;
    f.Densidade = d;
    f.Negrito = negrito;
    f.DuplaAltura = duplaAltura;
    return f;
}

// First `primeira` characters, then lines of the indent followed by the next characters.
void addQuebrado(AMiniImpressora &imp, const QString &texto, int recuo, int primeira = kLargura,
                 const TFonteMiniImpressora *f = nullptr)
{
    imp.AddTexto(texto.left(primeira), f);
    const QString margem(recuo, QLatin1Char(' '));
    // Continuation lines lose the indent from their width: 48 with an indent of 10 leaves 38
    // characters of text, and 24 with an indent of 5 leaves 19. This is also the loop's step, so
    // recuo must stay below primeira or the loop would not advance.
    const int resto = primeira - recuo;
    for (int pos = primeira; pos < texto.size(); pos += resto) imp.AddTexto(margem + texto.mid(pos, resto), f);
}

// Puts a dot before a digit when the count of digits from there to the end is a multiple of three:
// "1234567" has 6 left at index 1 and 3 left at index 4, giving "1.234.567". A minus sign would be
// counted as a digit, which is why Numero takes it off first.
QString agrupar(const QString &inteiros)
{
    QString r;
    const int n = int(inteiros.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) r += QLatin1Char('.');
        r += inteiros.at(i);
    }
    return r;
}

QString dataExtenso(const QDate &d)
{
    return QString::number(d.day()) + " de " + MesPorExtenso(d.month()) + " de " + QString::number(d.year());
}

// Joins the parts as they are, so an empty part still leaves its separator. Shared by the receipt
// and the promissory note.
QString endereco(const TPessoaDto &p)
{
    return p.Logradouro + ", " + p.Numero + ", " + p.Bairro + ", " + p.Cidade + "-" + p.Uf;
}

} // namespace

// The dialog is built anew for each question and starts with the focus on btnSim. Closing it in a
// way other than accepting counts as a no. The callers go through this variable, so another
// function can take the dialog's place, but it must not be left empty, because calling an empty
// std::function throws.
std::function<bool()> TReciboVenda::PerguntarReimprimir = [] {
    TfrmReimprimir dlg(kPergunta);
    dlg.btnSim->setFocus();
    return dlg.exec() == QDialog::Accepted;
};

// Keeps a reference, so the sale must outlive this object.
TReciboVenda::TReciboVenda(TVenda &venda) : fVenda(venda) {}

// Swaps the decimal point for a comma and adds no thousands separator; Numero is the grouped form.
QString TReciboVenda::Fixo(Currency v, int decimais)
{
    return v.toString(decimais).replace(QLatin1Char('.'), QLatin1Char(','));
}

// Splits the two-decimal text at its point and groups the whole part alone. For -1234.5 the text
// is "-1234.50": the sign is set aside, "1234" becomes "1.234", and the result is "-1.234,50".
QString TReciboVenda::Numero(Currency v)
{
    QString t = v.toString(2);
    const bool neg = t.startsWith(QLatin1Char('-'));
    if (neg) t.remove(0, 1);
    const int ponto = int(t.indexOf(QLatin1Char('.')));
    return (neg ? QStringLiteral("-") : QString()) + agrupar(t.left(ponto)) + QLatin1Char(',') + t.mid(ponto + 1);
}

// Moves the sign in front of the symbol, so -5 gives "-R$ 5,00" and not "R$ -5,00".
QString TReciboVenda::Moeda(Currency v)
{
    const QString n = Numero(v);
    if (n.startsWith(QLatin1Char('-'))) return QStringLiteral("-R$ ") + n.mid(1);
    return QStringLiteral("R$ ") + n;
}

QString TReciboVenda::DataHora(const QDate &d, const QTime &t)
{
    return d.toString(QStringLiteral("dd/MM/yyyy")) + QLatin1Char(' ') + t.toString(QStringLiteral("hh:mm:ss"));
}

bool TReciboVenda::semImpressora() const
{
    return TConfigIni::GetInstance().MiniImpressora().Fabricante() == impNenhuma;
}

// Works from top to bottom: company, sale, people, items, totals, payments, station and message,
// with a single Imprimir call at the end. PagamentoParcial changes the title, leaves out the
// advance payments and replaces the change line by the amount still due.
void TReciboVenda::Imprimir()
{
    if (semImpressora()) return;
    try {
        std::unique_ptr<AMiniImpressora> imp = TMiniImpressoraFactory::GetAMiniImpressora();
        if (!imp) return;
        const TVendaDto &v = *fVenda.GetDados();
        const TFonteMiniImpressora titulo = fonte(Centralizado, Expandido, true);
        const TFonteMiniImpressora cabecalho = fonte(Centralizado, Normal, true);
        const QString cerquilhas(kLargura, QLatin1Char('#'));

        imp->AddImagem();
        imp->AddTexto(RemoverCaracteresEspeciais(RemoverAcentos(DadosEmpresa.RazaoSocial), false), nullptr);
        const QString cnpj = "CNPJ: " + DadosEmpresa.CNPJ;
        // The phone is right-aligned in what the CNPJ leaves of the line: the 6-character label
        // plus an 18-character CNPJ takes 24 columns and leaves 24.
        imp->AddTexto(cnpj + PadLeft("FONE: " + DadosEmpresa.Tel, " ", kLargura - int(cnpj.size())), nullptr);
        imp->AddTexto(QStringLiteral(" "), nullptr);
        imp->AddTexto(cerquilhas, nullptr);
        imp->AddTexto(fVenda.PagamentoParcial ? QStringLiteral("PAGAMENTO PARCIAL") : QStringLiteral("PEDIDO"), &titulo);
        imp->AddTexto(cerquilhas, nullptr);
        imp->AddTexto(PadRight("venda: " + PadLeft(QString::number(v.IdVenda), "0", 7), " ", 14) +
                          PadLeft(DataHora(v.DtVenda, v.HrVenda), " ", 34),
                      nullptr);
        imp->AddTexto(QStringLiteral("Não é Válido como cupom fiscal"), nullptr);
        imp->AddTexto(QString(), nullptr);

        if (v.Vendedor && v.Vendedor->Idpessoa() > 0) {
            // The indent of 10 is the length of the label "VENDEDOR: ", so a long name continues
            // under its own first letter. The customer label is padded to the same length.
            addQuebrado(*imp, "VENDEDOR: " + v.Vendedor->Razaosocial, 10);
            imp->AddTexto(QStringLiteral(" "), nullptr);
        }
        // The customer block depends on a non-blank name, while the seller block above depends on
        // a positive id.
        if (v.Cliente && !v.Cliente->Razaosocial.trimmed().isEmpty()) {
            const TPessoaDto &c = *v.Cliente;
            addQuebrado(*imp, "CLIENTE:  " + c.Razaosocial, 10);
            imp->AddTexto("CPF:      " + c.Cpfcnpj, nullptr);
            if (!c.Cel.isEmpty() || !c.Tel.isEmpty())
                imp->AddTexto("FONES:    " + c.Cel + (!c.Cel.isEmpty() && !c.Tel.isEmpty() ? " / " : "") + c.Tel, nullptr);
            QString rua = "RUA: " + endereco(c);
            if (!c.Cep.isEmpty()) rua += " CEP: " + c.Cep;
            addQuebrado(*imp, rua, 10);
            imp->AddTexto(QString(), nullptr);
        }

        imp->AddTexto(QStringLiteral("ITENS"), &cabecalho);
        imp->AddTexto(QStringLiteral("ITEM PRODUTO"), nullptr);
        imp->AddTexto(QStringLiteral("        QTDE   VAL.UN    ACRE.   DESC.  SUBTOTAL"), nullptr);
        imp->AddTexto(QString(kLargura, QLatin1Char('=')), nullptr);
        for (int i = 0; i < v.Itens.Count(); ++i) {
            const TItemVendaDto &it = *v.Itens[i];
            // Inactive items are left out, but the others print their own IdItem, so the numbers
            // on paper can have gaps.
            if (!it.Ativo()) continue;
            addQuebrado(*imp, PadLeft(QString::number(it.IdItem), "0", 4) + " " + QString::number(it.IdProduto) + "-" + it.Nome, 5);
            // The columns are 4 + 7 + 2 + 8 + 2 + 7 + 1 + 7 + 2 + 8 = 48 and sit under the heading
            // printed before the loop. Change the widths and the heading together.
            imp->AddTexto(QStringLiteral("    ") + PadLeft(Fixo(it.Qtde, 2), " ", 7) + "  " + PadLeft(Fixo(it.ValUn, 3), " ", 8) +
                              "  " + PadLeft(Fixo(it.GetVAcrescimoTotal(), 2), " ", 7) + " " +
                              PadLeft(Fixo(it.GetVDescontoTotal(), 2), " ", 7) + "  " +
                              PadLeft(Fixo(it.GetTotal(true), 2), " ", 8),
                          nullptr);
        }
        imp->AddTexto(QString(kLargura, QLatin1Char('-')), nullptr);
        const Currency total = v.GetTotal(true, true, true);
        imp->AddTexto(PadLeft("+ACRESCIMO: " + PadLeft(Moeda(v.GetVAcrescimoTotal()), " ", 12), " ", kLargura), nullptr);
        imp->AddTexto(PadLeft("-DESCONTO:  " + PadLeft(Moeda(v.GetVDescontoTotal()), " ", 12), " ", kLargura), nullptr);
        // Advance payments are added back for this line, while RESTANTE further down starts from
        // total without them. With total at 70,00 and 30,00 paid in advance, this line shows
        // 100,00, and a partial payment of 50,00 leaves 20,00.
        imp->AddTexto(PadLeft("=TOTAL:     " + PadLeft(Moeda(total + v.GetTotalPagoAntecipado()), " ", 12), " ", kLargura),
                      nullptr);

        if (!fVenda.PagamentoParcial) {
            for (int i = 0; i < v.LstPgtoParcial.Count(); ++i) {
                const TPgtoAntecipado &a = *v.LstPgtoParcial.GetObject(i);
                // The description gets the 20 columns left beside the prefix and the amount, so the
                // amount is never cut off the 48-column line.
                imp->AddTexto("ANTECIPADO EM " + PadLeft(Esquerda(ExtrairDescricao(a.Forma, 0), 20), " ", 20) + ": " +
                                  PadLeft(Moeda(a.Valor), " ", 12),
                              nullptr);
            }
        }
        // Each line shows what was tendered on it (its value plus the change taken off it); the
        // lines themselves are left as they are, so a second print is the same.
        Currency somaPago;
        const auto &lst = fVenda.GetListaFormaPgto();
        // Without a payment list somaPago stays zero, so RESTANTE on a partial receipt equals
        // total.
        if (lst) {
            // The change can sit on the payment lines or on the sale as a whole. If some line has
            // its own ValTroco, only those values are added; otherwise the sale's change goes to
            // the first line. Thus 80,00 with a change of 20,00 prints as 100,00 either way, and
            // the change is not counted twice.
            bool algumTroco = false;
            for (const auto &l : *lst)
                if (!l->ValTroco.isZero()) algumTroco = true;
            bool primeira = true;
            for (const auto &l : *lst) {
                Currency entregue = l->Valor + l->ValTroco;
                if (primeira && !algumTroco) entregue += fVenda.GetTroco();
                // Cleared before the zero check, so a first line that is skipped does not pass the
                // sale's change on to the next one.
                primeira = false;
                if (entregue.isZero()) continue;
                imp->AddTexto(PadLeft(Esquerda(l->Descricao, 34), " ", 34) + ": " + PadLeft(Moeda(entregue), " ", 12), nullptr);
                somaPago += entregue;
            }
        }
        if (fVenda.PagamentoParcial)
            imp->AddTexto(PadLeft("RESTANTE:   " + PadLeft(Moeda(total - somaPago), " ", 12), " ", kLargura), nullptr);
        else
            imp->AddTexto(PadLeft("TROCO:      " + PadLeft(Moeda(fVenda.GetTroco()), " ", 12), " ", kLargura), nullptr);

        const TVendaEstacao est = TVenda::Estacao();
        imp->AddTexto(cerquilhas, nullptr);
        imp->AddTexto("Caixa: " + QString::number(est.IdCaixa), nullptr);
        imp->AddTexto("Operador: " + est.IdOperador + " " + est.NomeOperador, nullptr);
        imp->AddTexto(QString(), nullptr);
        imp->AddTexto(QStringLiteral("Não é Válido como cupom fiscal"), nullptr);
        const QString msg = TConfigIni::GetInstance().MiniImpressora().Mensagem();
        // Cuts the configured message at 48 characters without regard to words; an empty message
        // prints no line.
        for (int pos = 0; pos < msg.size(); pos += kLargura) imp->AddTexto(msg.mid(pos, kLargura), nullptr);
        imp->Imprimir(true);
    } catch (...) {
        // The exception ends here and the method returns nothing, so the caller cannot tell a
        // failed receipt from a printed one.
        MsgBox(kMsgVenda, QStringLiteral("Venda"), 16);
    }
}

// Prints one ticket for each whole unit of each active item, each with its own Imprimir call. A
// failure midway shows the message and drops the remaining tickets, while those already sent stay
// sent.
void TReciboVenda::ImprimirPreVenda()
{
    if (semImpressora()) return;
    try {
        std::unique_ptr<AMiniImpressora> imp = TMiniImpressoraFactory::GetAMiniImpressora();
        if (!imp) return;
        const TVendaDto &v = *fVenda.GetDados();
        const TFonteMiniImpressora titulo = fonte(Centralizado, Expandido, true);
        const TFonteMiniImpressora item = fonte(AEsquerda, Expandido, true);
        for (int i = 0; i < v.Itens.Count(); ++i) {
            const TItemVendaDto &it = *v.Itens[i];
            if (!it.Ativo()) continue;
            // Integer division of the scaled value drops the fraction: a quantity of 2,5 gives two
            // tickets and 0,5 gives none.
            const qint64 unidades = it.Qtde.raw() / Currency::Scale;
            for (qint64 u = 0; u < unidades; ++u) {
                // One printer object serves all the tickets, so its buffer is emptied before each
                // one is composed.
                imp->LimparBuf();
                imp->AddTexto(QStringLiteral("VALE"), &titulo);
                const QDateTime agora = Clock::now();
                imp->AddTexto(PadLeft(DataHora(agora.date(), agora.time()), " ", kLargura), nullptr);
                imp->AddTexto(QString(kLargura, QLatin1Char('#')), nullptr);
                // The text is in the Expandido font and gets 24 characters on the first line, half
                // of kLargura; the rest follows 19 at a time after five spaces.
                addQuebrado(*imp, QString::number(it.IdProduto) + "-" + it.Nome, 5, 24, &item);
                imp->Imprimir(true);
            }
        }
    } catch (...) {
        MsgBox(kMsgVenda, QStringLiteral("Venda"), 16);
    }
}

// Makes a single note for the chosen instalments together: their values are summed and the latest
// due date applies. Two instalments of 100,00 due on 10 January and 10 February give one note of
// 200,00 due on 10 February.
void TReciboVenda::ImprimirPromissoria()
{
    const TVendaDto &v = *fVenda.GetDados();
    Currency soma;
    QDate vencimento;
    if (const auto &lst = fVenda.GetListaFormaPgto()) {
        for (const auto &l : *lst) {
            if (l->Tipo != TTipoFormaPgto::Parcela) continue;
            // Instalments whose TipoNFCe is neither Dinheiro nor Outros stay out of both the sum
            // and the due date.
            if (l->TipoNFCe() != TTipoNFCe::Dinheiro && l->TipoNFCe() != TTipoNFCe::Outros) continue;
            soma += l->Valor;
            if (!vencimento.isValid() || l->Vencimento() > vencimento) vencimento = l->Vencimento();
        }
    }
    // A note needs an amount above zero and an identified customer as its issuer. The check comes
    // before ExibirStatus, so no status is shown when there is nothing to print.
    if (soma <= Currency() || !v.Cliente || v.Cliente->Idpessoa() <= 0 || semImpressora()) return;
    try {
        ExibirStatus(QStringLiteral("Status do componente Impressora"), QStringLiteral("Imprimindo Promissória..."));
        std::unique_ptr<AMiniImpressora> imp = TMiniImpressoraFactory::GetAMiniImpressora();
        if (!imp) return;
        const TFonteMiniImpressora titulo = fonte(Centralizado, Expandido, true, true);
        const TFonteMiniImpressora assinatura = fonte(ADireita, Normal, false);
        const QString estrelas(kLargura, QLatin1Char('*'));
        // Plain wrap every 48 characters, without indent and without regard to words. Unlike
        // addQuebrado, it adds no line for an empty text.
        auto corrido = [&](const QString &t) {
            for (int pos = 0; pos < t.size(); pos += kLargura) imp->AddTexto(t.mid(pos, kLargura), nullptr);
        };

        imp->AddImagem();
        imp->AddTexto(estrelas, nullptr);
        imp->AddTexto(QStringLiteral("NOTA PROMISSORIA"), &titulo);
        imp->AddTexto(estrelas, nullptr);
        imp->AddTexto(QString(), nullptr);
        const QString n = "N: " + PadLeft(QString::number(v.IdVenda), "0", 7);
        imp->AddTexto(n + PadLeft("VENCIMENTO " + dataExtenso(vencimento), " ", kLargura - int(n.size())), nullptr);
        imp->AddTexto(PadLeft("VALOR " + Numero(soma), " ", kLargura), nullptr);
        imp->AddTexto(QString(), nullptr);
        // Day, year and amount are written out in words; the second argument is false for the two
        // date numbers and true for the sum of money.
        corrido("A(os) " + ValorPorExtenso(vencimento.day(), false) + " de " + MesPorExtenso(vencimento.month()) + " de " +
                ValorPorExtenso(vencimento.year(), false) + " pagar por esta única via de NOTA PROMISSÓRIA a " +
                DadosEmpresa.RazaoSocial + ", CPF/CNPJ: " + DadosEmpresa.CNPJ + " OU A SUA ORDEM A QUANTIA DE " +
                ValorPorExtenso(soma.toDouble(), true) + " EM MOEDA CORRENTE DESTE PAIS. ");
        imp->AddTexto(QString(), nullptr);
        const TPessoaDto &c = *v.Cliente;
        corrido("PAGAVEL EM: " + DadosEmpresa.Cidade + " - " + DadosEmpresa.UF);
        corrido("EMITENTE:   " + c.Razaosocial);
        corrido("CPF/CNPJ:   " + c.Cpfcnpj);
        corrido("ENDERECO:   " + endereco(c));
        for (int i = 0; i < 3; ++i) imp->AddTexto(QString(), nullptr);
        // The date beside the signature is that of the sale, not that of the printing.
        imp->AddTexto(PadLeft(dataExtenso(v.DtVenda) + " ________________________", " ", kLargura), nullptr);
        imp->AddTexto(QStringLiteral("assinatura do emitente"), &assinatura);
        imp->AddTexto(QString(), nullptr);
        imp->Imprimir(false);
    } catch (...) {
        MsgBox(kMsgPromissoria, QStringLiteral("Venda"), 16);
    }
}

// Looked up at each call, so a client set later, or a new InstanciaTEF, is picked up. The pointer
// stays owned by its holder and can be null, which the callers check.
ATEF *TReciboVenda::tef() const
{
    return fTEF ? fTEF.get() : InstanciaTEF.get();
}

// True means there is nothing to retry, which includes a station without a printer. False comes
// from an exception or from an answer other than yes to the spooler question.
bool TReciboVenda::imprimirComprovanteTEF(const QString &NumeroControle)
{
    if (semImpressora()) return true;
    try {
        std::unique_ptr<AMiniImpressora> imp = TMiniImpressoraFactory::GetAMiniImpressora();
        if (!imp) return true;
        ATEF *cliente = tef();
        // Thrown inside the try on purpose of flow: a missing client ends like a printer failure,
        // with the message and false.
        if (!cliente) throw EMavoError(QStringLiteral("Nenhum cliente TEF ativo."));
        imp->setLinhaALinha(true);
        const QStringList linhas = cliente->GetImpressao(NumeroControle);
        for (const QString &l : linhas) {
            TFonteMiniImpressora simples;
            imp->AddTexto(l.isEmpty() ? QStringLiteral(" ") : l, &simples);
        }
        if (!linhas.isEmpty()) imp->Imprimir(true);
        if (imp->Spooler()) {
            // The spooler cannot tell whether the paper came out: give it time, keep the window alive.
            const qint64 inicio = Clock::elapsedMs();
            while (Clock::elapsedMs() - inicio < 3000) {
                QCoreApplication::processEvents();
                Clock::sleep(50);
            }
            // Reached after the wait of about three seconds; the operator's answer becomes the
            // result, so a no leads the callers to the retry question.
            return MsgBox(QStringLiteral("Impressão ocorreu normalmente?"), QStringLiteral("TEF"), 36) == IUserInteraction::IdYes;
        }
        return true;
    } catch (...) {
        MsgBox(kMsgTEF, QStringLiteral("TEF"), 16);
        return false;
    }
}

// Makes one attempt and leaves repeating to the caller. Printed gives Value true without error;
// failed and "Sim" gives Value false with HasError; failed and declined gives Value true with
// HasError still set, so the two fields must be read together.
TReturnBoolean TReciboVenda::ImprimirTEF(const QString &NumeroControle)
{
    TReturnBoolean r;
    const bool impresso = imprimirComprovanteTEF(NumeroControle);
    r.Value = impresso;
    r.HasError = !impresso;
    if (!impresso && !PerguntarReimprimir()) r.Value = true;
    return r;
}

bool TReciboVenda::retentarAteImprimir(const QString &NumeroControle)
{
    if (imprimirComprovanteTEF(NumeroControle)) return true;
    // The question comes before each further attempt, and the loop ends at the first voucher
    // printed or the first refusal.
    while (PerguntarReimprimir())
        if (imprimirComprovanteTEF(NumeroControle)) break;
    return false;
}

void TReciboVenda::ReimprimirTEF()
{
    try {
        ATEF *cliente = tef();
        // The client must accept the reprint before anything goes to paper. The voucher routine
        // handles its own exceptions, so the handlers below serve mainly the client's call.
        if (cliente && cliente->ReimpressaoCupom()) retentarAteImprimir(QString());
    } catch (const EMavoError &e) {
        MsgBox(e.message(), QStringLiteral("TEF"), 16);
    } catch (const std::exception &e) {
        MsgBox(QString::fromUtf8(e.what()), QStringLiteral("TEF"), 16);
    }
}

void TReciboVenda::CancelarTEF()
{
    try {
        ATEF *cliente = tef();
        // The cancellation comes first and its voucher second; when the client is absent or
        // returns false, nothing is printed.
        if (cliente && cliente->CancelamentoPagamento(QString())) {
            if (!retentarAteImprimir(QString())) cliente->FinalizaTransacao();
        }
    } catch (const EMavoError &e) {
        MsgBox(e.message(), QStringLiteral("TEF"), 16);
    } catch (const std::exception &e) {
        MsgBox(QString::fromUtf8(e.what()), QStringLiteral("TEF"), 16);
    }
}
