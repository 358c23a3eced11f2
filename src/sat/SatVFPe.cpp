// The card-payment validator's four calls, the same for both back-ends (both have an Integrador).
#include "sat/SatBase.h"

#include "core/Currency.h"
#include "sat/FxSAT.h"
#include "sat/Integrador.h"
#include "sat/VFPe.h"

namespace {


// Blank text is an error here and not 0, because toInt fails on it. The exception ends in vfpe,
// which makes it the caller's message.
int inteiro(const QString &texto)
{
    bool ok = false;
    const int v = texto.trimmed().toInt(&ok);
    if (!ok) throw EMavoError(QStringLiteral("'%1' não é um valor inteiro válido").arg(texto));
    return v;
}

} // namespace

void TRespVPFE::Clear() { *this = TRespVPFE(); }

// The common frame of the four calls: an exception becomes false, with the label, a carriage
// return and the error text in AMsgRetorno. RespVPFE is not cleared here, so a failure before a
// call refills it leaves the previous answer there.
bool TSat::vfpe(const QString &rotulo, QString &AMsgRetorno, const std::function<bool()> &chamada)
{
    TAmpulheta cursor;
    try {
        return chamada();
    } catch (const std::exception &e) {
        AMsgRetorno = rotulo + QLatin1Char('\r') + TextoErro(e);
        return false;
    }
}

// True only when the Integrador's code is "AP". On any other code the call still fills AMsgRetorno
// and RespVPFE, so they are no sign of approval.
bool TSat::EnviarPagamento(const QString &AChaveRequisicao, const QString &ASerialPOS, const QString &ACodigoEstabelecimento,
                           double AIcmsBase, double AValorTotalVenda, QString &AMsgRetorno)
{
    return vfpe(QStringLiteral("Erro Enviar Pagamento."), AMsgRetorno, [&] {
        TEnviarPagamento p;
        p.ChaveAcessoValidador = fChaveAcessoValidador;
        p.ChaveRequisicao = AChaveRequisicao;
        p.Estabelecimento = ACodigoEstabelecimento;
        p.SerialPOS = ASerialPOS;
        // The issuer's CNPJ comes from the SAT component's configuration, not from the caller, so
        // that has to be applied before a payment is sent.
        p.CNPJ = FxSAT1->Config().emit_CNPJ;
        p.IcmsBase = AIcmsBase;
        p.ValorTotalVenda = AValorTotalVenda;
        // From here to OrigemPagamento the values are fixed for every payment; the caller cannot
        // choose them.
        p.HabilitarMultiplosPagamentos = true;
        p.HabilitarControleAntiFraude = false;
        p.CodigoMoeda = QStringLiteral("BRL");
        p.EmitirCupomNFCE = false;
        p.OrigemPagamento = QStringLiteral("Mesa 999");
        FxIntegrador1->EnviarPagamento(p);
        TRespostaPagamento r;
        // The reply is parsed from the text of the last exchange, so no other Integrador call may
        // come between sending and this line.
        r.SetXML(FxIntegrador1->UltimaResposta().toUtf8());
        AMsgRetorno = r.Mensagem;
        RespVPFE.Clear();
        // Kept as text, the form in which the status calls take a payment id.
        RespVPFE.IdPagamento = QString::number(r.IDPagamento);
        RespVPFE.MensagemRetorno = AMsgRetorno;
        return r.IntegradorResposta.Codigo == QLatin1String("AP");
    });
}

// Asks how a queued payment stands. False can mean an error, a code other than "AP" or a payment
// still waiting, and only AMsgRetorno tells them apart.
bool TSat::VerificarStatusValidador(const QString &AIdPagamento, QString &AMsgRetorno)
{
    return vfpe(QStringLiteral("Erro verificar status."), AMsgRetorno, [&] {
        TVerificarStatusValidador p;
        p.ChaveAcessoValidador = fChaveAcessoValidador;
        // Converted before the exchange, so an id that is no number never reaches the Integrador.
        p.IDFila = inteiro(AIdPagamento);
        p.CNPJ = FxSAT1->Config().emit_CNPJ;
        FxIntegrador1->VerificarStatusValidador(p);
        TRespostaVerificarStatusValidador r;
        r.SetXML(FxIntegrador1->UltimaResposta().toUtf8());
        // a payment still queued answers only its "retorno" text
        AMsgRetorno = r.CodigoAutorizacao.isEmpty() ? r.Retorno : r.CodigoAutorizacao;
        RespVPFE.Clear();
        RespVPFE.BinCartao = r.Bin;
        RespVPFE.DonoCartao = r.DonoCartao;
        RespVPFE.DataExpiracao = r.DataExpiracao;
        RespVPFE.InstituicaoFinanceira = r.InstituicaoFinanceira;
        RespVPFE.NumParcelas = r.Parcelas;
        // The reply's digits were read as an integer, which drops leading zeros; padding restores
        // them, so 42 becomes "0042".
        RespVPFE.UltimosQuatroDigitos = QStringLiteral("%1").arg(r.UltimosQuatroDigitos, 4, 10, QLatin1Char('0'));
        RespVPFE.CodigoPagamento = r.CodigoPagamento;
        RespVPFE.ValorPagamento = Currency::fromDouble(r.ValorPagamento);
        // The reply's card type may be a number or a brand name; both end as a brand code.
        RespVPFE.TipoPagamento = CodigoBandeira(r.Tipo);
        RespVPFE.CodigoAutorizacao = r.CodigoAutorizacao;
        RespVPFE.MensagemRetorno = AMsgRetorno;
        // still in the validator's queue: not yet answered
        return r.IntegradorResposta.Codigo == QLatin1String("AP") && !AMsgRetorno.contains(QLatin1String("queue item"));
    });
}

// Reports a payment's card data to the validator. The reply gives only a code and a message, so
// RespVPFE is filled with the caller's own values once the exchange has succeeded.
bool TSat::EnviarStatusValidador(const QString &AIdPagamento, const QString &ACodigoAutorizacao, const QString &ABin,
                                 const QString &ADonoCartao, const QString &ADataExpiracao,
                                 const QString &AInstituicaoFinanceira, const QString &AParcelas,
                                 const QString &ACodigoPagamento, double AValorPagamento, const QString &ATipo,
                                 const QString &AUltimosQuatroDigitos, QString &AMsgRetorno)
{
    return vfpe(QStringLiteral("Erro enviar status."), AMsgRetorno, [&] {
        TStatusPagamento p;
        p.ChaveAcessoValidador = fChaveAcessoValidador;
        p.CodigoAutorizacao = ACodigoAutorizacao;
        p.Bin = ABin;
        p.DonoCartao = ADonoCartao;
        p.DataExpiracao = ADataExpiracao;
        p.InstituicaoFinanceira = AInstituicaoFinanceira;
        p.CodigoPagamento = ACodigoPagamento;
        p.Tipo = ATipo;
        // Instalments, queue id and last digits must all be integers before anything is sent; a
        // blank in any of them fails the call.
        p.Parcelas = inteiro(AParcelas);
        p.IDFila = inteiro(AIdPagamento);
        p.UltimosQuatroDigitos = inteiro(AUltimosQuatroDigitos);
        p.ValorPagamento = AValorPagamento;
        FxIntegrador1->EnviarStatusPagamento(p);
        TRespostaStatusPagamento r;
        r.SetXML(FxIntegrador1->UltimaResposta().toUtf8());
        AMsgRetorno = r.IntegradorResposta.Valor;
        RespVPFE.Clear();
        RespVPFE.IdPagamento = AIdPagamento;
        RespVPFE.BinCartao = ABin;
        RespVPFE.DonoCartao = ADonoCartao;
        RespVPFE.DataExpiracao = ADataExpiracao;
        RespVPFE.InstituicaoFinanceira = AInstituicaoFinanceira;
        RespVPFE.NumParcelas = p.Parcelas;
        // The caller's text is kept as given, so "0042" stays whole here while the request holds
        // the integer 42.
        RespVPFE.UltimosQuatroDigitos = AUltimosQuatroDigitos;
        RespVPFE.CodigoPagamento = ACodigoPagamento;
        RespVPFE.ValorPagamento = Currency::fromDouble(AValorPagamento);
        RespVPFE.TipoPagamento = ATipo;
        RespVPFE.CodigoAutorizacao = ACodigoAutorizacao;
        RespVPFE.MensagemRetorno = AMsgRetorno;
        return r.IntegradorResposta.Codigo == QLatin1String("AP");
    });
}

// Sends the fiscal receipt's data for a payment. Unlike the other three calls it leaves RespVPFE
// alone; the outcome is only the result and AMsgRetorno.
bool TSat::RespostaFiscal(const QString &AIdPagamento, const QString &AChaveAcesso, const QString &ANsu,
                          const QString &ANumerodeAprovacao, const QString &ABandeira, const QString &AAdquirente,
                          const QString &AImpressaoFiscal, const QString &ANumeroDocumento, QString &AMsgRetorno)
{
    return vfpe(QStringLiteral("Erro resposta fiscal."), AMsgRetorno, [&] {
        TRespostaFiscal p;
        p.ChaveAcessoValidador = fChaveAcessoValidador;
        p.IDFila = inteiro(AIdPagamento);
        p.ChaveAcesso = AChaveAcesso;
        p.Nsu = ANsu;
        p.NumerodeAprovacao = ANumerodeAprovacao;
        p.Bandeira = ABandeira;
        p.Adquirente = AAdquirente;
        p.NumeroDocumento = ANumeroDocumento;
        p.CNPJ = FxSAT1->Config().emit_CNPJ;
        // The CDATA marker is also what the request builder looks for when it decides to write a
        // value as it is, so the print text keeps its own characters.
        p.ImpressaoFiscal = QStringLiteral("<![CDATA[") + AImpressaoFiscal + QStringLiteral("]]>");
        FxIntegrador1->RespostaFiscal(p);
        TRetornoRespostaFiscal r;
        r.SetXML(FxIntegrador1->UltimaResposta().toUtf8());
        AMsgRetorno = r.IntegradorResposta.Valor;
        return r.IntegradorResposta.Codigo == QLatin1String("AP");
    });
}

// Turns a card type into a brand code. A number from 1 to 9 is kept without spaces or leading
// zeros (" 03 " gives "3") and any other number gives "99". Other text is searched for a brand
// word, so "Mastercard" gives "2", and without a match the answer is "99".
QString TSat::CodigoBandeira(const QString &texto)
{
    bool ok = false;
    const int n = texto.trimmed().toInt(&ok);
    if (ok) return n >= 1 && n <= 9 ? QString::number(n) : QStringLiteral("99");
    static const struct {
        const char *palavra, *codigo;
    } bandeiras[] = {{"VISA", "1"}, {"MASTER", "2"},    {"MAESTRO", "2"}, {"AMERICAN", "3"}, {"SOROCRED", "4"},
                     {"DINERS", "5"}, {"ELO", "6"}, {"HIPERCARD", "7"}, {"AURA", "8"},     {"CABAL", "9"}};
    const QString t = texto.toUpper();
    // The first entry that matches wins, so the table's order matters: a text with both ELO and
    // VISA gives "1".
    for (const auto &b : bandeiras)
        if (t.contains(QLatin1String(b.palavra))) return QString::fromLatin1(b.codigo);
    return QStringLiteral("99");
}
