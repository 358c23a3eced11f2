#include "sale/EmissorNFe.h"

#include "core/ErrorReport.h"

#include <QRegularExpression>

namespace EmissorNFe {
namespace {
Fabrica &fabrica()
{
    static Fabrica f;
    return f;
}

// The reason of a 539 as the sale shows it: the key the authority names ("[chNFe:" and 44 digits),
// or its own words when it names none.
QString numeroDeOutraChave(const QString &motivo)
{
    static const QRegularExpression chave(QStringLiteral("chNFe\\s*:?\\s*(\\d{44})"));
    const QRegularExpressionMatch m = chave.match(motivo);
    if (!m.hasMatch()) return motivo;
    return QStringLiteral("O número desta nota já foi autorizado pela Sefaz com outra chave: ") + m.captured(1) +
           QLatin1Char('.');
}
}

void Registrar(Fabrica f) { fabrica() = std::move(f); }

IEmissorNFe *GetEmissorNFe(TTipoVendaXML TipoVenda, TConexao &Conector, TTipoOperacao TipoOperacao)
{
    return fabrica() ? fabrica()(TipoVenda, Conector, TipoOperacao) : nullptr;
}

TDesfechoEnvio ConferirEnvio(IEmissorNFe &emissor, const TReturnBoolean &enviado)
{
    TDesfechoEnvio d;
    if (!enviado.HasError && enviado.Value) {
        d.Autorizada = true;
        return d;
    }
    d.Mensage = enviado.Mensage;
    const int cStat = emissor.CStatEnvio();
    // An authorisation read for the note is the note's, whatever failed after it (a reply's copy,
    // the nfeProc): the failure stays as the reason, for the caller to log.
    if ((cStat == 100 || cStat == 150) && !emissor.SemRespostaDaAutoridade()) {
        d.Autorizada = true;
        return d;
    }
    if (emissor.DenegadaNFe()) {
        d.Denegada = true;
        return d;
    }
    if (cStat == 539) {
        d.Mensage = numeroDeOutraChave(enviado.Mensage);
        return d;
    }
    // 205: this key is denied at the authority; the look-up tells it, as for a duplicate.
    const bool duplicidade = emissor.DuplicidadeNFe() || cStat == 205;
    if (!duplicidade && !emissor.SemRespostaDaAutoridade()) {
        d.PodeCancelar = true;
        return d;
    }
    const TReturnBoolean consulta = emissor.VerificarNFe();
    if (!consulta.HasError && consulta.Value) {
        d.Autorizada = true;
        d.Mensage.clear();
        return d;
    }
    d.Denegada = emissor.DenegadaNFe();
    const bool naoConsta = !consulta.HasError && !d.Denegada;
    d.PodeCancelar = naoConsta && cStat != 105 && !emissor.PedidoTomadoSemResposta();
    // The look-up speaks for a duplicate and a denial; for a send without answer its failure stays
    // the reason.
    if ((duplicidade || d.Denegada || d.Mensage.isEmpty()) && !consulta.Mensage.isEmpty()) d.Mensage = consulta.Mensage;
    return d;
}

TDesfechoCancelamento ConferirCancelamento(IEmissorNFe &emissor, const QString &motivo)
{
    TDesfechoCancelamento d;
    TReturnInteger pedido;
    bool perdido = false;
    try {
        pedido = emissor.CancelarNFe(motivo);
    } catch (...) {
        perdido = true;
        pedido.Mensage = ErrorReport::textOf(std::current_exception());
    }
    d.CStat = !perdido && pedido.Value > 0 ? pedido.Value : 0;
    d.Mensage = pedido.Mensage;
    if (!perdido && !pedido.HasError) {
        d.Cancelada = true;
        return d;
    }
    // A readable refusal is definite, but 218 says the authority holds it cancelled already.
    if (!perdido && pedido.Value >= 200 && pedido.Value != 218) return d;
    TReturnBoolean consulta;
    try {
        consulta = emissor.VerificarCancelamento();
    } catch (...) {
        consulta.HasError = true;
        consulta.Mensage = ErrorReport::textOf(std::current_exception());
    }
    d.Cancelada = !consulta.HasError && consulta.Value;
    d.Incerto = consulta.HasError;
    if (d.Incerto && !consulta.Mensage.isEmpty()) d.Mensage += QLatin1Char('\r') + consulta.Mensage;
    return d;
}
}
