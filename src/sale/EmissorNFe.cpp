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

// The cancellation look-up; what raises is a look-up that failed.
TReturnBoolean verificarCancelamento(IEmissorNFe &emissor)
{
    TReturnBoolean r;
    try {
        r = emissor.VerificarCancelamento();
    } catch (...) {
        r.HasError = true;
        r.Value = false;
        r.Mensage = ErrorReport::textOf(std::current_exception());
    }
    return r;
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
    TReturnBoolean consulta;
    try {
        consulta = emissor.VerificarNFe();
    } catch (...) {
        consulta.HasError = true;   // a look-up that failed settles nothing
        consulta.Value = false;
        consulta.Mensage = ErrorReport::textOf(std::current_exception());
    }
    if (!consulta.HasError && consulta.Value) {
        d.Autorizada = true;
        d.Mensage.clear();
        return d;
    }
    d.Denegada = emissor.DenegadaNFe();
    const bool naoConsta = !consulta.HasError && !d.Denegada;
    // A request that left without a definite answer stays taken: the authority may still process it.
    d.PodeCancelar = naoConsta && !emissor.PedidoTomadoSemResposta();
    // The look-up speaks for a duplicate and a denial; for a send without answer its failure stays
    // the reason.
    if ((duplicidade || d.Denegada || d.Mensage.isEmpty()) && !consulta.Mensage.isEmpty()) d.Mensage = consulta.Mensage;
    return d;
}

TDesfechoCancelamento ConferirCancelamento(IEmissorNFe &emissor, const QString &motivo)
{
    TDesfechoCancelamento d;
    d.PorPrograma = emissor.ViaOutroPrograma();
    // An earlier attempt may have left the note cancelled: it is asked first and never sent twice.
    const TReturnBoolean antes = verificarCancelamento(emissor);
    if (!antes.HasError && antes.Value) {
        d.Cancelada = true;
        return d;
    }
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
    // Marked also when the request raised (the Integrador's silence).
    const bool comOPrograma = emissor.PedidoComOutroPrograma();
    // A refusal is definite only as a code this request got, the note found authorised just
    // before; 573 (duplicate event), 218 (already cancelled) and 580 speak of another attempt.
    const bool repetido = d.CStat == 573 || d.CStat == 218 || d.CStat == 580;
    const bool recusado = !antes.HasError && d.CStat >= 200 && !repetido && !emissor.PedidoTomadoSemResposta();
    if (recusado) return d;
    const TReturnBoolean depois = verificarCancelamento(emissor);
    if (!depois.HasError && depois.Value) {
        d.Cancelada = true;
        d.Mensage.clear();
        return d;
    }
    if (comOPrograma) {
        d.ComOPrograma = true;
        return d;
    }
    if (!depois.HasError) {
        d.Autorizada = true;
        return d;
    }
    d.Incerto = true;
    if (!depois.Mensage.isEmpty()) d.Mensage += QLatin1Char('\r') + depois.Mensage;
    return d;
}
}
