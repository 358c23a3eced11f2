/*
 * Turns the lines of a card response into typed properties and sums the pending responses for the
 * payment screens. The lines in Conteudo are the lasting record: setters write a line beside the
 * field, values from the library are escaped on the way in, and ConteudoToProperty unescapes and
 * reads them back after a file load or a copy. Code 899 lines hold the component's own data and
 * pass down the ProcessarTipoInterno chain. The pending lists own their responses and work from
 * ValorTotal, Saque and Desconto, so those must have been read first.
 */
#include "tef/TEFResposta.h"
#include "core/AbntRounding.h"
#include "core/Windows1252.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace {
// Codes that may come several times in one transaction. GravaInformacao numbers their lines from
// 1, where any other code has the single sequence 0 and a later value takes its place.
bool repete(int codigo) { return codigo == 141 || codigo == 142 || (codigo >= 600 && codigo <= 607) || (codigo >= 611 && codigo <= 624); }

// Value of one hexadecimal digit in either case; -1 marks a character that is none, which
// TEFDesescapar uses to leave the text as it is.
int hex(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Receipt text to lines. "\r\n" stands first in the pattern so that a CRLF counts as one break,
// not two. Empty text must give an empty list, because splitting it would give one empty line and
// the response would then ask for confirmation.
QStringList linhasDe(const QString &texto)
{
    static const QRegularExpression quebra(QStringLiteral("\r\n|\r|\n"));
    return texto.isEmpty() ? QStringList() : texto.split(quebra);
}

// Text that is not a whole number, the empty string included, reads as 0; the payment mode of code
// 100 relies on this when its digits are absent.
int numero(const QString &s)
{
    bool ok = false;
    const int v = s.toInt(&ok);
    return ok ? v : 0;
}
}

// Works on the bytes of the code page, so one character gives one escape: a CR LF becomes
// "\x0D\x0A". This keeps a receipt of many lines within one line of the file.
QString TEFEscapar(const QString &valor)
{
    QString out;
    for (char c : TextoParaCP1252(valor)) {
        // Where char is signed, bytes above 127 would be negative and their hexadecimal text
        // wrong.
        const auto b = static_cast<unsigned char>(c);
        if (b < 32 || b > 127)
            out += QStringLiteral("\\x") + QString::number(int(b), 16).rightJustified(2, QLatin1Char('0')).toUpper();
        else
            out += QLatin1Char(c);
    }
    return out;
}

QString TEFDesescapar(const QString &valor)
{
    // Text without an escape returns unchanged, with no trip through the code page.
    if (!valor.contains(QStringLiteral("\\x"))) return valor;
    const QByteArray in = TextoParaCP1252(valor);
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        // The bound leaves room for all four characters, so "\x4" at the end is copied as it
        // stands. With "\x41" the digits give 4 * 16 + 1 = 65, the letter A; the step of 3 and the
        // loop's own increment then pass the whole escape.
        if (in[i] == '\\' && i + 3 < in.size() && in[i + 1] == 'x' && hex(in[i + 2]) >= 0 && hex(in[i + 3]) >= 0) {
            out += char(hex(in[i + 2]) * 16 + hex(in[i + 3]));
            i += 3;
        } else {
            out += in[i];
        }
    }
    return CP1252ParaTexto(out);
}

void TFxTEFResp::Clear()
{
    // Assigning a fresh base part resets each typed property at once, the protected ones included,
    // so a property added to TFxTEFRespCampos needs no line here.
    static_cast<TFxTEFRespCampos &>(*this) = TFxTEFRespCampos();
    Conteudo.Clear();
}

void TFxTEFResp::Assign(const TFxTEFResp &source)
{
    // Clear and ConteudoToProperty are virtual, so the target's own class decides what is reset
    // and how the lines are read. The source must be another object, since clearing comes before
    // its lines are copied.
    Clear();
    Conteudo.SetConteudo(source.Conteudo.Conteudo());
    ConteudoToProperty();
    // These two have no line in the file, so reading the lines cannot bring them back after Clear.
    fArqBackup = source.fArqBackup;
    ViaClienteReduzida = source.ViaClienteReduzida;
}

void TFxTEFResp::LeArquivo(const QString &nomeArquivo)
{
    // Clearing first means that a missing file, which raises on the next line, leaves an empty
    // response rather than the data of the previous transaction.
    Clear();
    Conteudo.LeArquivo(nomeArquivo);
    ConteudoToProperty();
}

void TFxTEFResp::SetCNFEnviado(bool v)
{
    // The line lets the flag survive saving and copying; sequence 1 of code 899 is read back in
    // ProcessarTipoInterno.
    Conteudo.GravaInformacao(899, 1, v ? QStringLiteral("S") : QStringLiteral("N"));
    fCNFEnviado = v;
}

void TFxTEFResp::ProcessarTipoInterno(TFxTEFLinha &linha)
{
    if (linha.Identificacao != 899) return;
    const TFxInformacao &i = linha.Informacao;
    switch (linha.Sequencia) {
    case 1: fCNFEnviado = i.AsString.toUpper() == QLatin1String("S"); break;
    case 100: fHeader = i.AsString; break;
    case 101: fID = i.AsInteger(); break;
    case 102: DocumentoVinculado = i.AsString; break;
    // Added, not assigned, because the withdrawal (130) and the discount (4029) also change
    // ValorTotal. The reader must zero the total beforehand, or a second reading would double it.
    case 103: ValorTotal += i.AsFloat(); break;
    case 104: Rede = i.AsString; break;
    case 500: IdPagamento = i.AsInteger(); break;
    case 501: IdRespostaFiscal = i.AsInteger(); break;
    case 502: SerialPOS = i.AsString; break;
    case 503: Estabelecimento = i.AsString; break;
    default: break;
    }
}

void TFxTEFDResp::Clear()
{
    // TipoGP is left alone: the kind belongs to the object, not to the transaction, and must
    // outlast the clearing between functions.
    TFxTEFResp::Clear();
    fIndiceFPG_ECF.clear();
    fOrdemPagamento = 0;
}

void TFxTEFDResp::Assign(const TFxTEFResp &source)
{
    TFxTEFResp::Assign(source);
    // A source that is not a TFxTEFDResp has no kind to give, so the target keeps its own.
    if (const auto *d = dynamic_cast<const TFxTEFDResp *>(&source)) TipoGP = d->TipoGP;
}

void TFxTEFDResp::ProcessarTipoInterno(TFxTEFLinha &linha)
{
    // Sequences 2 and 3 of code 899 belong to this class; the rest go to the base, which ignores
    // other codes.
    if (linha.Identificacao == 899 && linha.Sequencia == 2) fIndiceFPG_ECF = linha.Informacao.AsString;
    else if (linha.Identificacao == 899 && linha.Sequencia == 3) fOrdemPagamento = linha.Informacao.AsInteger();
    else TFxTEFResp::ProcessarTipoInterno(linha);
}

void TFxTEFDResp::SetOrdemPagamento(int v)
{
    Conteudo.GravaInformacao(899, 3, QString::number(v));
    fOrdemPagamento = v;
}

void TFxTEFDResp::SetIndiceFPG_ECF(const QString &v)
{
    Conteudo.GravaInformacao(899, 2, v);
    fIndiceFPG_ECF = v;
}

void TFxTEFDRespCliSiTef::GravaInformacao(int identificacao, const QString &informacao)
{
    int sequencia = 0;
    if (repete(identificacao)) {
        // An absent line reads as one blank, so the search ends at the first sequence that is
        // empty after trimming: with 600-001 and 600-002 filled, the next value goes to 600-003. A
        // stored blank value also counts as free and is replaced.
        sequencia = 1;
        while (!Conteudo.LeInformacao(identificacao, sequencia).AsString.trimmed().isEmpty()) ++sequencia;
    }
    Conteudo.GravaInformacao(identificacao, sequencia, TEFEscapar(informacao));
}

// Must keep step with ConteudoToProperty: a code read there but absent here would have its answers
// dropped before they are stored.
bool TFxTEFDRespCliSiTef::LeTipo(int tipo)
{
    // The cases of ConteudoToProperty, the lines it reads by sequence and the internal lines.
    static const QSet<int> tipos = {29,  100, 101, 102, 105, 106, 107, 120, 121, 122, 123, 130, 131, 132, 134,  135,  136,
                                    139, 140, 156, 501, 502, 504, 505, 506, 508, 511, 515, 516, 524, 525, 527,  589,  590,
                                    591, 592, 600, 601, 602, 603, 604, 605, 607, 609, 610, 611, 612, 613, 623,  624,  626,
                                    627, 628, 629, 630, 899, 950, 951, 952, 953, 1002, 1003, 1190, 4029};
    return tipos.contains(tipo);
}

// One pass over the lines fills the properties, then the receipt and instalment data are derived
// from them. A property whose line is absent keeps its earlier value, apart from those reset here,
// so reuse for another transaction needs Clear first.
void TFxTEFDRespCliSiTef::ConteudoToProperty()
{
    const auto le = [this](int id, int seq) {
        TFxInformacao i = Conteudo.LeInformacao(id, seq);
        i.AsString = TEFDesescapar(i.AsString);
        return i;
    };

    // The total is built by adding and the three flags are only switched on in the card cases, so
    // a repeated reading has to start from zero.
    ValorTotal = Currency();
    ImagemComprovante1aVia.clear();
    ImagemComprovante2aVia.clear();
    Debito = Credito = Digitado = false;

    const QStringList linhas = Conteudo.Conteudo();
    for (const QString &texto : linhas) {
        // A line of its own rather than the shared one of Conteudo, which the reads by sequence
        // under code 607 would overwrite in the middle of the loop.
        TFxTEFLinha linha;
        linha.SetLinha(texto);
        linha.Informacao.AsString = TEFDesescapar(linha.Informacao.AsString);
        const TFxInformacao &i = linha.Informacao;
        const QString &v = i.AsString;
        switch (linha.Identificacao) {
        case 29: Digitado = v == QLatin1String("True"); break;
        // The first two digits tell the card, the next two the payment mode. "0203" gives Credito,
        // ParceladoPor parcADM and opParcelado; "01" alone gives Debito and, its mode reading as
        // 0, opAvista.
        case 100: {
            ModalidadePagto = v;
            const int cartao = numero(v.left(2));
            if (cartao == 1) Debito = true;
            else if (cartao == 2) Credito = true;
            const int modo = numero(v.mid(2, 2));
            if (modo == 2) ParceladoPor = TFxTEFRespParceladoPor::parcLoja;
            else if (modo == 3) ParceladoPor = TFxTEFRespParceladoPor::parcADM;
            TipoOperacao = modo == 0 ? TFxTEFRespTipoOperacao::opAvista
                           : modo == 1 ? TFxTEFRespTipoOperacao::opPreDatado
                           : (modo == 2 || modo == 3) ? TFxTEFRespTipoOperacao::opParcelado
                                                      : TFxTEFRespTipoOperacao::opOutras;
            break;
        }
        case 101: ModalidadePagtoExtenso = v; break;
        case 102: ModalidadePagtoDescrita = v; break;
        case 105:
            DataHoraTransacaoComprovante = DataHoraTransacaoHost = DataHoraTransacaoLocal = i.AsTimeStampSQL();
            break;
        case 106: IdCarteiraDigital = v; break;
        case 107: NomeCarteiraDigital = v; break;
        case 120: Autenticacao = v; break;
        case 121: ImagemComprovante1aVia = linhasDe(v); break;
        case 122: ImagemComprovante2aVia = linhasDe(v); break;
        case 123: TipoTransacao = i.AsInteger(); break;
        // The withdrawal is part of ValorTotal but not of the sale, so the pending totals take it
        // off again.
        case 130: Saque = i.AsFloat(); ValorTotal += Saque; break;
        case 131: Instituicao = v; break;
        case 132: CodigoBandeiraPadrao = v; break;
        case 134: NSU = v; break;
        case 135: CodigoAutorizacaoTransacao = v; break;
        case 136: BIN = v; break;
        case 139: ValorEntradaCDC = i.AsFloat(); break;
        case 140: DataEntradaCDC = i.AsDate(); break;
        case 156: Rede = v; break;
        case 501: TipoPessoa = i.AsInteger() == 0 ? QLatin1Char('J') : QLatin1Char('F'); break;
        case 502: DocumentoPessoa = v; break;
        case 504: TaxaServico = i.AsFloat(); break;
        case 505:
        case 511: QtdParcelas = i.AsInteger(); break;
        case 506: DataPreDatado = i.AsDate(); break;
        case 515: DataHoraTransacaoCancelada = i.AsDate().startOfDay(); break;
        case 516: NSUTransacaoCancelada = v; break;
        case 527: DataVencimento = i.AsDate(); break;
        case 589: CodigoOperadoraCelular = v; break;
        case 590: NomeOperadoraCelular = v; break;
        case 591: ValorRecargaCelular = i.AsFloat(); break;
        case 592: NumeroRecargaCelular = v; break;
        // The value is the bill's number and serves as the sequence of its other lines: "2"
        // collects 600-002, 601-002 and so on. Number 1 empties the list, so a second reading does
        // not repeat the bills.
        case 607: {
            const int seq = i.AsInteger();
            if (seq == 1) CorrespBancarios.Itens.clear();
            TFxTEFRespCB cb;
            cb.DataVencimento = le(600, seq).AsDate();
            cb.ValorPago = le(601, seq).AsFloat();
            cb.ValorOriginal = le(602, seq).AsFloat();
            cb.Acrescimo = le(603, seq).AsFloat();
            cb.Desconto = le(604, seq).AsFloat();
            cb.DataPagamento = le(605, seq).AsDate();
            cb.NSUTransacaoCB = le(611, seq).AsString;
            cb.TipoDocumento = le(612, seq).AsInteger();
            cb.NSUCancelamento = le(623, seq).AsString;
            cb.Documento = le(624, seq).AsString;
            CorrespBancarios.Itens.push_back(cb);
            break;
        }
        case 609: CorrespBancarios.TotalTitulos = i.AsFloat(); break;
        case 610: CorrespBancarios.TotalTitulosNaoPago = i.AsFloat(); break;
        case 613: CMC7 = v; Cheque = v.mid(20, 6); break;
        case 626: Banco = v; break;
        case 627: Agencia = v; break;
        case 628: AgenciaDC = v; break;
        case 629: Conta = v; break;
        case 630: ContaDC = v; break;
        case 950: NFCeSAT.CNPJCredenciadora = v; break;
        case 951: NFCeSAT.Bandeira = v; break;
        case 952: NFCeSAT.Autorizacao = v; break;
        case 953: NFCeSAT.CodCredenciadora = v; break;
        case 1002: NFCeSAT.DataExpiracao = v; break;
        case 1003: NFCeSAT.DonoCartao = v; break;
        case 1190: NFCeSAT.UltimosQuatroDigitos = v; break;
        // ValorTotal becomes net of the discount; SaldoRestante adds it back to get the requested
        // amount.
        case 4029: Desconto = i.AsFloat(); ValorTotal -= Desconto; break;
        default: ProcessarTipoInterno(linha); break;
        }
    }

    QtdLinhasComprovante = int(std::max(ImagemComprovante1aVia.size(), ImagemComprovante2aVia.size()));
    // A response with any receipt line has to be confirmed, whichever copy it is in.
    Confirmar = QtdLinhasComprovante > 0;

    Parcelas.clear();
    if (QtdParcelas <= 0) return;
    // The share is rounded to cents and the last instalment takes the remainder: 100,00 in 3 gives
    // 33,33, 33,33 and 100,00 - 66,66 = 33,34.
    const Currency calculado = AbntRounding::roundQuotient(ValorTotal, Currency(QtdParcelas), 2);
    Currency somaCalculados;
    for (int n = 1; n <= QtdParcelas; ++n) {
        TFxTEFRespParcela p;
        // Adding days to an invalid date leaves it invalid, so an absent due date is still caught
        // by the fallback below.
        p.Vencimento = n == 1 ? le(140, 1).AsDate() : le(140, n).AsDate().addDays(le(508, n).AsInteger());
        p.Valor = n == 1 ? le(524, 1).AsFloat() : le(525, n).AsFloat();
        p.NSUParcela = NSU;
        // Without a due date, instalments fall 30 days apart from the host's date: for 10/01 the
        // first is due on 09/02. If the host's date is missing too, the due date stays invalid.
        if (!p.Vencimento.isValid() && DataHoraTransacaoHost.isValid()) p.Vencimento = DataHoraTransacaoHost.date().addDays(30 * n);
        if (p.Valor <= Currency()) {
            p.Valor = n == QtdParcelas ? ValorTotal - somaCalculados : calculado;
            if (n < QtdParcelas) somaCalculados += calculado;
        }
        Parcelas.push_back(p);
    }
}

int TFxTEFRespostasPendentes::Add(std::unique_ptr<TFxTEFResp> r)
{
    // The list takes ownership; the index returned holds until an insertion or deletion before it.
    fItens.push_back(std::move(r));
    return Count() - 1;
}

// The index must lie between 0 and Count(), Count() meaning at the end.
void TFxTEFRespostasPendentes::Insert(int i, std::unique_ptr<TFxTEFResp> r) { fItens.insert(fItens.begin() + i, std::move(r)); }

Currency TFxTEFRespostasPendentes::TotalPago() const
{
    Currency total;
    // A sale of 50,00 with 20,00 withdrawn and 5,00 discount has ValorTotal 65,00 and counts as
    // 45,00 here. Rounding is done once, on the sum.
    for (const auto &r : fItens) total += r->ValorTotal - r->Saque;
    return total.roundedHalfEven(2);
}

Currency TFxTEFRespostasPendentes::TotalDesconto() const
{
    Currency total;
    for (const auto &r : fItens) total += r->Desconto;
    return -total.roundedHalfEven(2);
}

Currency TFxTEFDRespostasPendentes::SaldoRestante() const
{
    Currency pedido;
    // Order 0 marks a response not yet registered as a payment. For the sale above, 65,00 - 20,00
    // + 5,00 gives back the 50,00 requested, so 120,00 to pay leaves 70,00.
    for (const auto &r : fItens)
        if (const auto *d = dynamic_cast<const TFxTEFDResp *>(r.get()); d && d->OrdemPagamento() == 0)
            pedido += d->ValorTotal - d->Saque + d->Desconto;
    return (SaldoAPagar - pedido.roundedHalfEven(2)).roundedHalfEven(2);
}

std::unique_ptr<TFxTEFDResp> CriarRespostaTEF(TFxTEFDTipo tipo)
{
    // This class sets its kind in its constructor. Other kinds get the general class, whose
    // ConteudoToProperty does nothing, so their lines are held but not turned into properties.
    if (tipo == TFxTEFDTipo::gpCliSiTef) return std::make_unique<TFxTEFDRespCliSiTef>();
    auto r = std::make_unique<TFxTEFDResp>();
    r->TipoGP = tipo;
    return r;
}
