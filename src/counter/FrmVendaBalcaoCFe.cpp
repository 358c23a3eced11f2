// The counter sale's CF-e record settled with the device: a request or a cancellation whose reply
// may have been lost is asked of the device before anything is sent, cancelled or finished.
#include "counter/FrmVendaBalcao.h"

#include "core/Connection.h"
#include "core/ErrorReport.h"
#include "core/Mensagens.h"
#include "sale/CFeVendaBlo.h"
#include "sale/VendaDto.h"
#include "sat/ConfigSat.h"
#include "sat/Sat.h"
#include "sat/SatDto.h"

namespace {
constexpr int MB_ICONERROR = 16, MB_ICONINFORMATION = 64;
const QString kSemResposta = QStringLiteral("O SAT/MFe não respondeu: nada foi enviado nem cancelado.");
}

QString TfrmVendaBalcao::tituloStatusSat() const
{
    return Configuracoes->Sat().EquipamentoSAT() == 2 ? QStringLiteral("Status do componente Integrador")
                                                      : QStringLiteral("Status do componente SAT/MFe");
}

TfrmVendaBalcao::TResolucaoCFe TfrmVendaBalcao::resolverCFe()
{
    if (!fVenda) return TResolucaoCFe::Seguir;
    const qint64 id = fVenda->GetDados()->IdVenda;
    using S = TVenda::TSituacaoCFe;
    const S situacao = fVenda->SituacaoCFe();
    if (situacao == S::Cancelado) return TResolucaoCFe::Cancelada;
    if (situacao != S::Pendente && situacao != S::Cancelando) return TResolucaoCFe::Seguir;
    if (!InstanciaSat) throw EMavoError(QStringLiteral("Equipamento SAT não configurado."));
    const bool pendente = situacao == S::Pendente;
    ExibirStatus(tituloStatusSat(), pendente ? QStringLiteral("Consultando CF-e...") : QStringLiteral("Consultando cancelamento do CF-e..."));
    ISat::TDesfecho desfecho = ISat::TDesfecho::Desconhecido;
    try {
        desfecho = pendente ? InstanciaSat->ConsultarVendaSemResposta(id, *fVenda->GetSAT())
                            : InstanciaSat->ConsultarCancelamentoSemResposta(fVenda->GetSAT()->Chave);
    } catch (...) {
        // a question that fails keeps the outcome unknown
    }
    FecharStatus();
    if (desfecho == ISat::TDesfecho::Desconhecido) {
        MsgBox(kSemResposta, caption(), MB_ICONERROR);
        return TResolucaoCFe::Parar;
    }
    if (desfecho == ISat::TDesfecho::Feito) {
        if (!pendente) return TResolucaoCFe::Cancelada;
        return marcarCFeEmitido() ? TResolucaoCFe::Seguir : TResolucaoCFe::Parar;
    }
    // Refused: nothing was issued (the record goes, the cards are undone and F6 starts afresh), or
    // the CF-e still stands issued.
    QString causa;
    const TGravacaoMarcada::TDesfecho d = gravarMarca(
        [&] { return pendente ? fVenda->DescartarCFePendente() : fVenda->DesistirCancelamentoCFe(); }, causa);
    if (d != TGravacaoMarcada::TDesfecho::Gravada) {
        MsgBox(d == TGravacaoMarcada::TDesfecho::Incerta ? QStringLiteral("Não foi possível saber se a venda foi gravada: ") + causa : causa,
               caption(), MB_ICONERROR);
        return TResolucaoCFe::Parar;
    }
    if (pendente) desfazerCartoes(true);
    return TResolucaoCFe::Seguir;
}

bool TfrmVendaBalcao::cfeSemDesfecho()
{
    try {
        if (InstanciaSat && InstanciaSat->VendaSemResposta() == fVenda->GetDados()->IdVenda) return true;
    } catch (...) {
        return true;   // the note cannot be read: the outcome stays unknown
    }
    // Nothing of it is at the device: a record that cannot be cleared now is settled the same way
    // at the next F6 (one left unknown is looked up first).
    QString causa;
    gravarMarca([this] { return fVenda->DescartarCFePendente(); }, causa);
    return false;
}

bool TfrmVendaBalcao::semOutraVendaSemResposta()
{
    if (!InstanciaSat) return true;
    qint64 outra = 0;
    try {
        outra = InstanciaSat->VendaSemResposta();
        if (outra <= 0 || outra == fVenda->GetDados()->IdVenda) return true;
        const QChar s = TCFeVendaBlo(&fConexao).Situacao(outra);
        if (s == QLatin1Char('E') || s == QLatin1Char('X') || s == QLatin1Char('C')) {
            InstanciaSat->EncerrarVendaSemResposta(outra);
            return true;
        }
    } catch (...) {
        MsgBox(ErrorReport::textOf(std::current_exception()), caption(), MB_ICONERROR);
        return false;
    }
    MsgBox(QStringLiteral("A venda %1 ficou sem resposta do SAT/MFe. Abra-a (F4) e finalize ou cancele antes de emitir outra venda.")
               .arg(outra),
           caption(), MB_ICONERROR);
    return false;
}

bool TfrmVendaBalcao::cancelarVendaComCFeCancelado()
{
    // One commit for the mark and the sale: a failure leaves 'X', settled again by the next F6 or F8.
    const QString chave = fVenda->GetSAT()->Chave;
    const TReturnBoolean marca = fVenda->CancelarCFeEmitido();
    if (marca.HasError) {
        fConexao.Rollback();
        relatarFalhaLocal(QStringLiteral("O CF-e ") + chave + QStringLiteral(" foi cancelado no SAT, mas o cancelamento não pôde ser gravado:\r") +
                          marca.Mensage);
        return false;
    }
    const qint64 id = fVenda->GetDados()->IdVenda;
    fVenda->CancelarVenda();
    limparTransacoesTEF(true);
    if (!confirmarCancelamento(id)) return false;
    LimparTela(true);
    return true;
}
