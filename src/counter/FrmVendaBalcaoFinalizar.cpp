// Finishing a counter sale (F6): payments in the closing dialog, the fiscal document, printing.
#include "counter/FrmVendaBalcao.h"

#include "cash/ControleCaixa.h"
#include "core/ConfigIni.h"
#include "core/ConfigTable.h"
#include "core/Connection.h"
#include "core/Conversion.h"
#include "core/DocumentChecks.h"
#include "core/ErrorLog.h"
#include "core/ErrorReport.h"
#include "core/Globais.h"
#include "core/Mensagens.h"
#include "core/StringUtils.h"
#include "counter/FrmFinalizaVendaBalcao.h"
#include "sale/EmissorNFe.h"
#include "sale/FinanceiroEstorno.h"
#include "sale/MovimentacaoBlo.h"
#include "sale/PessoaDto.h"
#include "sale/ReciboVenda.h"
#include "sale/StatusDelivery.h"
#include "sale/VendaDto.h"
#include "sat/ConfigSat.h"
#include "sat/Sat.h"
#include "sat/SatDto.h"
#include "tef/TEF.h"
#include "ui/EditEx.h"

#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <utility>

namespace {
constexpr int MB_YESNO = 4, MB_ICONERROR = 16, MB_ICONQUESTION = 32, MB_ICONINFORMATION = 64;
constexpr int IDYES = 6;
const QString kPendente = QStringLiteral("Vá em Estoque >> Saída no Estoque, para emitir o NFCe pendente.");
const QString kDenegada = QStringLiteral("A NFC-e foi denegada pela Sefaz: o número fica usado e a venda não pode ser cancelada.");
const QString kCartoesDesfeitos = QStringLiteral("As operações TEF já realizadas foram canceladas.");
const QString kAvisoConfirmadaSemArquivo = QStringLiteral("Transação TEF confirmada, mas o arquivo das transações não foi atualizado.");

// The status window closes on every way out of the finishing.
struct TFecharStatus {
    ~TFecharStatus() { FecharStatus(); }
};

QVariant valorDe(TConexao &c, const QString &sql, const QVariantList &valores = {})
{
    QSqlQuery q(c.database());
    q.prepare(sql);
    for (const QVariant &v : valores) q.addBindValue(v);
    if (!q.exec()) throw EMavoError(TextoErroBanco(q));
    return q.next() ? q.value(0) : QVariant();
}

bool documentoValido(const QString &digitos)
{
    return (digitos.size() == 11 && CPFValido(digitos)) || (digitos.size() == 14 && CNPJValido(digitos));
}

// To the error log; a log that cannot be written stops nothing.
void registrarErro(const QString &texto)
{
    try {
        GravarLogErro(texto, false);
    } catch (...) {
    }
}
}

void TfrmVendaBalcao::btnFinalizarVendaClick()
{
    if (!ativo(btnFinalizarVenda)) return;
    FinalizarVenda();
}

bool TfrmVendaBalcao::transacoesTEF() const
{
    return TConfigIni::GetInstance().TEF().AtivarTEF() && InstanciaTEF && InstanciaTEF->GetTransacoesEfetuadas().Count() > 0;
}

bool TfrmVendaBalcao::confirmar()
{
    const TReturnBoolean r = fVenda->Confirmar();
    if (r.HasError) MsgBox(r.Mensage, caption(), MB_ICONERROR);
    if (r.HasError && fVenda->GravacaoIncerta() && fIncerta == TIncerta::Nenhuma) fIncerta = TIncerta::Marca;
    return !r.HasError;
}

void TfrmVendaBalcao::notarIncerta(TIncerta incerta)
{
    if (fVenda && fVenda->GravacaoIncerta()) fIncerta = incerta;
}

TfrmVendaBalcao::TConferencia TfrmVendaBalcao::conferirIncerta()
{
    TConferencia c;
    if (!fVenda || !fVenda->GravacaoIncerta()) {
        fIncerta = TIncerta::Nenhuma;
        return c;
    }
    const TReturnBoolean r = fVenda->ConferirGravacao();
    if (r.HasError) {
        MsgBox(r.Mensage, caption(), MB_ICONERROR);
        c.parar = true;
        return c;
    }
    c.incerta = std::exchange(fIncerta, TIncerta::Nenhuma);
    c.gravada = r.Value;
    if (c.incerta == TIncerta::Cancelamento) {
        // The cancel emptied the controller: stored, the window clears; absent, it shows the sale
        // as the server kept it.
        const qint64 id = std::exchange(fIdIncerta, 0);
        if (c.gravada || id <= 0) LimparTela(true);
        else AbrirVenda(id, false, false);
        c.parar = true;
    }
    return c;
}

TGravacaoMarcada::TDesfecho TfrmVendaBalcao::gravarMarca(const std::function<TReturnBoolean()> &escrita, QString &causa)
{
    TReturnBoolean r;
    r.Clear();
    r.HasError = false;
    TGravacaoMarcada &gravacao = fVenda->GravacaoBanco();
    const TGravacaoMarcada::TDesfecho d = gravacao.Gravar([&] {
        r = escrita();
        return !r.HasError;
    });
    causa = r.HasError ? r.Mensage : gravacao.Mensagem();
    if (d == TGravacaoMarcada::TDesfecho::Incerta) fIncerta = TIncerta::Marca;
    return d;
}

bool TfrmVendaBalcao::conferirCliente()
{
    TVendaDto *d = fVenda->GetDados();
    TPessoaDto *cliente = d->Cliente;
    const QString documento = edtCpfCnpj->text().trimmed();
    const auto invalido = [this] {
        MsgBox(QStringLiteral("CPF/CNPJ Inválido."), caption(), MB_ICONERROR);
        return false;
    };
    if (cliente->Idpessoa() > 0) {
        if (!documento.isEmpty() && !documentoValido(SomenteNumeros(documento))) return invalido();
    } else if (!edtNome->text().trimmed().isEmpty()) {
        cliente->Razaosocial = edtNome->text();
        if (!documento.isEmpty()) {
            const QString digitos = SomenteNumeros(documento);
            if (!documentoValido(digitos)) return invalido();
            cliente->Cpfcnpj = digitos;
        }
        if (!cliente->Codcidade.isEmpty()) {
            const struct {
                TEditEx *campo;
                int minimo;
                const char *mensagem;
            } exigidos[] = {{EdtBairro, 2, "Informe o bairro."},
                            {edtLogradouro, 2, "Informe o logradouro."},
                            {edtNumero, 1, "Informe o número."}};
            for (const auto &e : exigidos)
                if (e.campo->text().trimmed().size() < e.minimo) {
                    MsgBox(QString::fromUtf8(e.mensagem), caption(), MB_ICONERROR);
                    e.campo->setFocus(Qt::OtherFocusReason);
                    return false;
                }
            cliente->Bairro = EdtBairro->text();
            cliente->Logradouro = edtLogradouro->text();
            cliente->Numero = edtNumero->text();
        }
    }
    if (!edtObservacao->text().trimmed().isEmpty()) d->Obs = edtObservacao->text().trimmed();
    const int vale = TextToIntDef(edtVale->text().trimmed());
    if (vale > 0) d->Vale = vale;
    return true;
}

void TfrmVendaBalcao::FinalizarVenda()
{
    if (!fVenda) return;
    TFecharStatus fechar;
    TVendaDto *d = fVenda->GetDados();

    // A sale whose commit lost its answer is looked up before anything reads the sale (the look-up
    // reconnects): a finishing stored goes on without the closing dialog; absent, this pass starts
    // afresh; still unknown, nothing is sent or undone.
    const TConferencia conferencia = conferirIncerta();
    if (conferencia.parar) return;
    if (conferencia.incerta == TIncerta::Passo) {
        if (conferencia.gravada) {
            emitirTratando(tipoConfigurado(), true);
            return;
        }
        desfazerCartoes(true);
    } else if (conferencia.incerta == TIncerta::FinalizarCFe && conferencia.gravada) {
        // The CF-e's sale is finished: only the tail is left.
        TipoEmissao = TTipoEmissaoDocumento::CFe;
        AtualizarStatusDelivery();
        concluirVenda(fImprimirCFe, nullptr);
        return;
    }
    // A request or cancellation that may have reached the device is settled with it next.
    switch (resolverCFe()) {
    case TResolucaoCFe::Parar: return;
    case TResolucaoCFe::Cancelada: {
        const QString chave = fVenda->GetSAT()->Chave;
        if (cancelarVendaComCFeCancelado())
            MsgBox(QStringLiteral("O CF-e %1 desta venda foi cancelado no SAT/MFe: a venda foi cancelada.").arg(chave), caption(),
                   MB_ICONINFORMATION);
        return;
    }
    case TResolucaoCFe::Seguir: break;
    }
    // A CF-e the device already authorised is never sent again: only its finishing is repeated.
    if (fVenda->CFeEmitido()) {
        repetirCFe();
        return;
    }

    const Currency total = d->GetTotal(true, true, true);
    if ((total + fValorTaxa).isZero()) return;
    if (d->Tipo == QLatin1String("ESP")) d->Tipo = QStringLiteral("NOR");
    if (valorDe(fConexao, QStringLiteral("SELECT COUNT(*) AS qtde FROM tipo_pg")).toInt() == 0) {
        MsgBox(QStringLiteral("Cadastre os tipos de Pgto. antes de finalizar a venda."), caption(), MB_ICONINFORMATION);
        return;
    }
    if (d->Vendedor->Idpessoa() < 1) {
        const QVariant vendedor = valorDe(fConexao,
                                          QStringLiteral("SELECT s.idPessoa FROM setores_por_operador s"
                                                         " JOIN pessoas p ON p.idPessoa = s.idPessoa"
                                                         " WHERE s.idOperador = ? AND p.tpVendedor = 'S'"
                                                         " ORDER BY s.idSetor LIMIT 1"),
                                          {operador()});
        if (vendedor.isValid() && !vendedor.isNull()) fVenda->SetVendedor(vendedor.toInt());
    }

    const TTipoEmissaoDocumento configurado = tipoConfigurado();
    TipoEmissao = fVenda->CriarMovimentacao() ? configurado : TTipoEmissaoDocumento::dNaoFiscal;
    // The limits go by the configured kinds, also for a sale lowered to no document.
    const Currency semTaxa = d->GetTotal(true, true, true);
    if (configurado == TTipoEmissaoDocumento::NFCe && semTaxa > Currency(10000) && d->Cliente->Idpessoa() < 1) {
        MsgBox(QStringLiteral("Segundo a Nota Técnica  (NT 2013.005, pág 93)  disponibilizada\r"
                              "pela  Sefaz,  não é permitido que seja emitida uma NFC-e com o\r"
                              "valor superior a R$10.000,00 sem que seja informado o Endereço\r"
                              "do destinatário."),
               caption(), MB_ICONINFORMATION);
        return;
    }
    if (configurado == TTipoEmissaoDocumento::CFe && semTaxa >= Currency(10000)) {
        MsgBox(QStringLiteral("A Secretária  da Fazenda  definiu  que na  emissão de CFe, o\r"
                              "Valor Máximo  permitido  é de  R$ 10.000,00 (dez mil reais).\r"
                              "Nessa situação,  quando o  Valor da Venda for maior ou igual\r"
                              "a R$ 10.000,00, a emissão de CFe está vedada, porém, pode-se\r"
                              "substituir a  emissão de CFe  por  Nota Fiscal, 1 ou 1-A, ou\r"
                              "Nota Fiscal Eletrônica - NF-e, modelo 55."),
               caption(), MB_ICONINFORMATION);
        return;
    }
    if (semTaxa > Currency(999999)) {
        MsgBox(QStringLiteral("O valor da venda não deve ultrapassar 999.999,00"), caption(), MB_ICONINFORMATION);
        return;
    }
    if (!conferirCliente()) return;
    const TReturnBoolean estoque = fVenda->VerificarEstoque();
    if (estoque.HasError) {
        MsgBox(estoque.Mensage, caption(), MB_ICONINFORMATION);
        return;
    }

    if (TipoEmissao == TTipoEmissaoDocumento::CFe && !semOutraVendaSemResposta()) return;
    if (!receberPagamentos()) return;
    emitirTratando(configurado, false);
}

void TfrmVendaBalcao::emitirTratando(TTipoEmissaoDocumento configurado, bool gravada)
{
    // From here this pass's card payments are charged and unconfirmed: a stop that leaves the sale
    // open without a document undoes them, so a retry charges afresh and confirms only its own.
    try {
        if (gravada) retomarGravada(configurado);
        else emitir(configurado);
    } catch (...) {
        QString texto = ErrorReport::textOf(std::current_exception());
        if (!fVenda || fVenda->CFeEmitido()) throw;
        if (fVenda->GetDados()->Status == TStatusVenda::svFinalizada) {
            // Saved as finished: the cards are the sale's, and the window lets it go as after a
            // failed document, so no later pass charges or undoes them again. A note not marked
            // issued waits in the pending notes, and the operator is sent there.
            if (TipoEmissao == TTipoEmissaoDocumento::NFCe && !nfceMarcadaEmitida()) {
                relatarFalhaLocal(texto + QLatin1Char('\r') + kPendente);
            } else {
                MsgBox(texto, caption(), MB_ICONERROR);
            }
            ErrorReport::guard([this] { ImprimirConfirmarTEF(); });
            LimparTela(true);
            TipoEmissao = configurado;
            return;
        }
        if (desfazerCartoes(false)) texto += QLatin1Char('\r') + kCartoesDesfeitos;
        throw EMavoError(texto);
    }
}

bool TfrmVendaBalcao::receberPagamentos(bool totalDoCFe)
{
    TfrmFinalizaVendaBalcao dialogo(fConexao, this);
    dialogo.SetTotalFixo(totalDoCFe);
    dialogo.SetIdEntregador(fIdEntregador);
    dialogo.SetDelivery(fDelivery);
    dialogo.SetPercentTaxa(fPercentTaxa);
    dialogo.SetValorTaxa(fValorTaxa);
    dialogo.SetTaxaServico(bTaxaServico);
    dialogo.SetTipoComissao(fTipoComissao);
    dialogo.SetMFe(bMFE);
    dialogo.SetVenda(fVenda.get());
    if (!totalDoCFe) dialogo.ProporPercentualDesconto(fPercentDesconto.roundedHalfEven(2));
    if (dialogo.exec() != QDialog::Accepted) return false;
    fDescontoCartao = dialogo.GetDescontoCartao();
    return true;
}

bool TfrmVendaBalcao::perguntarImpressao()
{
    return TConfigIni::GetInstance().ImpComprovante() ||
           MsgBox(QStringLiteral("Deseja Imprimir o comprovante?"), caption(), MB_YESNO | MB_ICONQUESTION, false) == IDYES;
}

bool TfrmVendaBalcao::desfazerCartoes(bool avisar)
{
    if (!transacoesTEF()) return false;
    limparTransacoesTEF(true);
    // What was undone gives nothing off the sale: the next payment sees the sale's own total.
    if (!fDescontoCartao.isZero()) fVenda->RetirarDesconto(fDescontoCartao);
    fDescontoCartao = Currency();
    if (avisar) MsgBox(kCartoesDesfeitos, caption(), MB_ICONINFORMATION);
    return true;
}

void TfrmVendaBalcao::emitir(TTipoEmissaoDocumento configurado)
{
    const bool imprimir = perguntarImpressao();
    if (TipoEmissao != TTipoEmissaoDocumento::dNaoFiscal && !imprimir &&
        ConfigBool(GetConfig(QStringLiteral("InfoGeral"), QStringLiteral("EmitirSomenteImprimirVenda"), QStringLiteral("False"), fConexao),
                   false))
        TipoEmissao = TTipoEmissaoDocumento::dNaoFiscal;
    IEmissorNFe *emissor = nullptr;
    if (TipoEmissao == TTipoEmissaoDocumento::NFCe && !(emissor = emissorNFCe())) {
        desfazerCartoes(true);
        return;
    }
    if (fVenda->PagamentoParcial) TipoEmissao = TTipoEmissaoDocumento::dNaoFiscal;
    fVenda->GerarOBS();
    // Saved and committed before anything is sent or printed: a conflict with another station
    // repeats only this.
    const TReturnBoolean pre = fVenda->PreFinalizarConfirmando(TipoEmissao);
    if (pre.HasError) {
        MsgBox(pre.Mensage, caption(), MB_ICONERROR);
        // Perhaps stored: the sale and its cards stay, and the next F6 asks the server first.
        if (fVenda->GravacaoIncerta()) {
            fImprimirGravada = imprimir;
            notarIncerta(TIncerta::Passo);
            return;
        }
        desfazerCartoes(true);
        return;
    }
    seguirGravada(configurado, imprimir, emissor);
}

void TfrmVendaBalcao::retomarGravada(TTipoEmissaoDocumento configurado)
{
    IEmissorNFe *emissor = nullptr;
    if (TipoEmissao == TTipoEmissaoDocumento::NFCe && !(emissor = emissorNFCe())) {
        // Stored as finished: its note waits in the pending ones.
        MsgBox(kPendente, caption(), MB_ICONINFORMATION);
        ImprimirConfirmarTEF();
        LimparTela(true);
        TipoEmissao = configurado;
        return;
    }
    seguirGravada(configurado, fImprimirGravada, emissor);
}

void TfrmVendaBalcao::seguirGravada(TTipoEmissaoDocumento configurado, bool imprimir, IEmissorNFe *emissor)
{
    TVendaDto *d = fVenda->GetDados();
    const bool cartoes = transacoesTEF();
    switch (TipoEmissao) {
    case TTipoEmissaoDocumento::NFCe: {
        // The sale is committed as finished: whatever fails from here, the window lets it go as
        // a finished sale and never offers it to the closing dialog again.
        AtualizarStatusDelivery();
        confirmar();
        const TReturnString xml = emissor->GerarXMLMovimentacao(fVenda->GetIdMovimentacao());
        if (xml.HasError) {
            // Nothing was built, so nothing of this sale is at the emitter: the sale ends as
            // non-fiscal with its NFC-e pending, and the operator learns what to correct.
            MsgBox(QStringLiteral("Ocorreu um erro ao emitir NFCe\r") + xml.Mensage + QLatin1Char('\r') + kPendente, caption(),
                   MB_ICONINFORMATION);
            TipoEmissao = TTipoEmissaoDocumento::dNaoFiscal;
            concluirVenda(imprimir, nullptr);
            return;
        }
        // Nothing sent yet, or the authority surely holds no note of this number: the sale may be
        // cancelled. A denial or an outcome still unknown after the look-up keeps it.
        EmissorNFe::TDesfechoEnvio desfecho;
        desfecho.PodeCancelar = true;
        const TReturnBoolean lido = emissor->LerArquivoXML(xml.Value);
        QString erros;
        if (lido.HasError) {
            desfecho.Mensage = lido.Mensage;
        } else if (!emissor->ValidarRegrasdeNegocios(erros)) {
            desfecho.Mensage = erros;
        } else {
            desfecho = EmissorNFe::ConferirEnvio(*emissor, emissor->Enviar(1, false, true));
        }
        if (desfecho.Autorizada) {
            const QString chave = fVenda->GetMovimentancaoBlo()->Registro().ChaveNfe;
            // What failed after the protocol changes nothing of the authorisation.
            if (!desfecho.Mensage.isEmpty())
                registrarErro(QStringLiteral("A NFC-e ") + chave + QStringLiteral(" foi autorizada, mas depois falhou: ") + desfecho.Mensage);
            arquivarNFCe(*emissor, QStringLiteral("foi autorizada"));
            // Once authorised the road never starts again: a note that cannot be marked is told
            // and logged, and the sale ends as issued all the same.
            marcarNFCeEmitida();
            const QString email = d->Cliente->Email.trimmed();
            if (!email.isEmpty()) {
                try {
                    // The loaded note is the authorised one, with its protocol: mailed as it is.
                    const TReturnBoolean enviado = emissor->EnviarEmail(QString(), email);
                    if (enviado.HasError)
                        registrarErro(QStringLiteral("A NFC-e ") + chave + QStringLiteral(" não foi enviada por email: ") + enviado.Mensage);
                } catch (...) {
                    registrarErro(QStringLiteral("A NFC-e ") + chave + QStringLiteral(" não foi enviada por email: ") +
                                  ErrorReport::textOf(std::current_exception()));
                    MsgBox(QStringLiteral("Não foi possível enviar o arquivo XML por email.\r"
                                          "Verifique suas configurações para envio de emails."),
                           caption(), MB_ICONINFORMATION);
                }
            }
            concluirVenda(imprimir, emissor);
            return;
        }
        // A denied note must be kept: it is filed, but its movement is never marked issued.
        if (desfecho.Denegada) arquivarNFCe(*emissor, QStringLiteral("foi denegada"));
        // The authority may hold it: its protocol fits only this signed text, kept by its key.
        else if (!desfecho.PodeCancelar) arquivarNFCe(*emissor, QStringLiteral("ficou pendente"));
        // The transport's text starts with an empty line, which the box does not show.
        const QString erro = QStringLiteral("Ocorreu um erro ao emitir NFCe\r") + desfecho.Mensage.trimmed();
        if (desfecho.PodeCancelar && fIdQmc == 0 && !cartoes &&
            MsgBox(erro + QStringLiteral("\rDeseja cancelar a operação?"), caption(), MB_YESNO | MB_ICONQUESTION) == IDYES) {
            fVenda->CancelarVenda();
            // A refused cancel leaves the server's sale finished with its note pending: the window
            // lets it go as such, never offering a finished sale to the closing dialog again. A
            // cancel found stored is a cancel; one that cannot be told is said so.
            const TReturnBoolean r = fVenda->Confirmar();
            if (r.HasError && fVenda->GravacaoIncerta())
                MsgBox(QStringLiteral("Não foi possível saber se a venda foi cancelada: ") + fVenda->GravacaoBanco().Mensagem() +
                           QLatin1Char('\r') + kPendente,
                       caption(), MB_ICONERROR);
            else if (r.HasError) {
                MsgBox(r.Mensage, caption(), MB_ICONERROR);
                MsgBox(kPendente, caption(), MB_ICONINFORMATION);
            }
            LimparTela(true);
            TipoEmissao = configurado;
            return;
        }
        if (desfecho.Denegada) MsgBox(erro + QLatin1Char('\r') + kDenegada, caption(), MB_ICONERROR);
        else if (!desfecho.PodeCancelar || fIdQmc > 0 || cartoes) MsgBox(erro + QLatin1Char('\r') + kPendente, caption(), MB_ICONINFORMATION);
        else MsgBox(kPendente, caption(), MB_ICONINFORMATION);
        ImprimirConfirmarTEF();
        confirmar();
        LimparTela(true);
        TipoEmissao = configurado;
        return;
    }
    case TTipoEmissaoDocumento::CFe: {
        const int equipamento = Configuracoes->Sat().EquipamentoSAT();
        ExibirStatus(equipamento == 2 ? QStringLiteral("Status do componente Integrador") : QStringLiteral("Status do componente SAT/MFe"),
                     QStringLiteral("Emitindo CF-e..."));
        if (!InstanciaSat) throw EMavoError(QStringLiteral("Equipamento SAT não configurado."));
        fImprimirCFe = imprimir;
        // A request the back-end still keeps noted may have been issued: the sale and its cards are
        // held until the device tells (F6, F8); only a definite answer clears the record.
        bool enviado = false;
        try {
            enviado = InstanciaSat->EnviarVenda(fVenda->GetSAT());
        } catch (...) {
            if (!cfeSemDesfecho()) throw;
            FecharStatus();
            MsgBox(ErrorReport::textOf(std::current_exception()), caption(), MB_ICONERROR);
            return;
        }
        // A key written back is a CF-e the device issued, whatever the back-end answered after it:
        // the operator reads that answer, then the sale goes on as authorised, its cards kept.
        if (!enviado && fVenda->CFeEmitido()) {
            FecharStatus();
            constexpr int MB_ICONWARNING = 48;
            MsgBox(QStringLiteral("O CF-e ") + fVenda->GetSAT()->Chave + QStringLiteral(" foi emitido, mas o SAT/MFe informou:\r") +
                       InstanciaSat->GetResposta().MensagemRetorno,
                   caption(), MB_ICONWARNING);
            enviado = true;
        }
        if (!enviado || !fVenda->CFeEmitido()) {
            FecharStatus();
            const bool semDesfecho = cfeSemDesfecho();
            const TResposta r = InstanciaSat->GetResposta();
            if (enviado) MsgBox(QStringLiteral("Erro ao Emitir CFe\rDados do CFe inválido."), caption(), MB_ICONERROR);
            else if (!semDesfecho)
                MsgBox(QStringLiteral("Erro ao Emitir CFe\r") + QString::number(r.CodigoDeRetorno) + QStringLiteral(" - ") + r.MensagemRetorno,
                       caption(), MB_ICONERROR);
            if (!semDesfecho) desfazerCartoes(true);
            return;
        }
        if (!marcarCFeEmitido()) {
            FecharStatus();
            return;
        }
        concluirCFe(imprimir);
        return;
    }
    default:
        AtualizarStatusDelivery();
        confirmar();
        concluirVenda(imprimir, nullptr);
        return;
    }
}

IEmissorNFe *TfrmVendaBalcao::emissorNFCe(const QString &chave)
{
    IEmissorNFe *emissor = nullptr;
    try {
        emissor = EmissorNFe::GetEmissorNFe(EmissorNFe::TTipoVendaXML::toNFCe, fConexao, EmissorNFe::TTipoOperacao::toEmissao);
        if (!emissor) throw EMavoError(QStringLiteral("Emissor de NFC-e não configurado."));
    } catch (...) {
        MsgBox(ErrorReport::textOf(std::current_exception()), caption(), MB_ICONERROR);
        return nullptr;
    }
    if (chave.isEmpty()) return emissor;
    const TReturnBoolean carregado = emissor->CarregarPelaChave(EmissorNFe::TTipoXML::txNFe, chave, QString());
    if (!carregado.HasError) return emissor;
    MsgBox(carregado.Mensage, caption(), MB_ICONERROR);
    return nullptr;
}

void TfrmVendaBalcao::concluirCFe(bool imprimir)
{
    TipoEmissao = TTipoEmissaoDocumento::CFe;
    fImprimirCFe = imprimir;
    const TReturnBoolean r = fVenda->FinalizarConfirmando(TTipoEmissaoDocumento::CFe);
    if (r.HasError) {
        notarIncerta(TIncerta::FinalizarCFe);
        FecharStatus();
        MsgBox(r.Mensage, caption(), MB_ICONERROR);
        return;
    }
    // The delivery service hears of the sale once it is committed.
    AtualizarStatusDelivery();
    FecharStatus();
    concluirVenda(imprimir, nullptr);
}

void TfrmVendaBalcao::repetirCFe()
{
    // After a reopen the payments are no longer in memory: the dialog takes them again, and
    // nothing goes to the device.
    if (fVenda->GetListaFormaPgto()->Count() == 0) {
        if (!receberPagamentos(true)) return;
        fImprimirCFe = perguntarImpressao();
    }
    concluirCFe(fImprimirCFe);
}

bool TfrmVendaBalcao::marcarCFeEmitido()
{
    // Committed alone, before the finishing writes: a finishing that fails then leaves the mark.
    // A mark the server may hold is not written again: the next key looks it up.
    QString causa;
    for (int tentativa = 0; tentativa < 2; ++tentativa) {
        const TGravacaoMarcada::TDesfecho d = gravarMarca([this] { return fVenda->GravarCFeEmitido(); }, causa);
        if (d == TGravacaoMarcada::TDesfecho::Gravada) {
            // Recorded with the sale: the back-end's note of the request is no longer needed.
            try {
                if (InstanciaSat) InstanciaSat->EncerrarVendaSemResposta(fVenda->GetDados()->IdVenda);
            } catch (...) {
                // a note left behind is dropped before the next sale, its sale being marked
            }
            return true;
        }
        if (d == TGravacaoMarcada::TDesfecho::Incerta) break;
    }
    // The back-end keeps its note: the next F6 or F8 asks the device again and marks it then.
    relatarFalhaLocal(QStringLiteral("O CF-e ") + fVenda->GetSAT()->Chave +
                      QStringLiteral(" foi emitido, mas não foi possível gravá-lo com a venda.\r") + causa);
    return false;
}

void TfrmVendaBalcao::arquivarNFCe(IEmissorNFe &emissor, const QString &desfecho)
{
    QString causa;
    bool gravado = false;
    try {
        gravado = emissor.GravarXML(QString());
    } catch (...) {
        causa = ErrorReport::textOf(std::current_exception());
    }
    if (gravado) return;
    // The sale goes on; "Reimprimir Venda" and a later mail will not find the note.
    const QString texto = QStringLiteral("A NFC-e ") + fVenda->GetMovimentancaoBlo()->Registro().ChaveNfe + QLatin1Char(' ') +
                          desfecho + QStringLiteral(", mas o arquivo XML não pôde ser gravado.");
    try {
        GravarLogErro(causa.isEmpty() ? texto : texto + QLatin1Char(' ') + causa, false);
    } catch (...) {
    }
    MsgBox(texto, caption(), MB_ICONERROR);
}

bool TfrmVendaBalcao::nfceMarcadaEmitida()
{
    // A look-up that fails says nothing: the note is taken for pending.
    try {
        return valorDe(fConexao, QStringLiteral("SELECT stMov FROM movimentacao WHERE idMovimentacao = ?"),
                       {fVenda->GetIdMovimentacao()})
                   .toString() == QLatin1String("E");
    } catch (...) {
        return false;
    }
}

bool TfrmVendaBalcao::marcarNFCeEmitida()
{
    QString causa;
    for (int tentativa = 0; tentativa < 2; ++tentativa) {
        try {
            const TGravacaoMarcada::TDesfecho d = gravarMarca(
                [this] {
                    fVenda->GetMovimentancaoBlo()->Finalizar(fVenda->GetIdMovimentacao());
                    TReturnBoolean r;
                    r.HasError = false;
                    r.Value = true;
                    return r;
                },
                causa);
            if (d == TGravacaoMarcada::TDesfecho::Gravada) return true;
            if (d == TGravacaoMarcada::TDesfecho::Incerta) break;
        } catch (...) {
            causa = ErrorReport::textOf(std::current_exception());
        }
    }
    relatarFalhaLocal(QStringLiteral("A NFC-e ") + fVenda->GetMovimentancaoBlo()->Registro().ChaveNfe +
                      QStringLiteral(" foi autorizada, mas não foi possível gravar a venda como emitida.\r") + causa +
                      QLatin1Char('\r') + kPendente);
    return false;
}

void TfrmVendaBalcao::responderVFPe()
{
    if (!bMFE || !InstanciaSat || !fVenda->GetVFPe() ||
        ConfigBool(GetConfig(QStringLiteral("SAT"), QStringLiteral("TransmitirVFPePosteriormente"), QStringLiteral("True"), fConexao),
                   true))
        return;
    QString chave, numero;
    if (TipoEmissao == TTipoEmissaoDocumento::CFe && fVenda->GetSAT()) {
        chave = fVenda->GetSAT()->Chave;
        numero = QString::number(fVenda->GetSAT()->NumCFe);
    } else if (TipoEmissao == TTipoEmissaoDocumento::NFCe) {
        const TMovimentacao &m = fVenda->GetMovimentancaoBlo()->Registro();
        chave = m.ChaveNfe;
        numero = QString::number(m.NumNf);
    }
    // The validator's answers change nothing on the sale: a refusal is only its own business.
    for (const auto &l : *fVenda->GetListaFormaPgto()) {
        if (l->Valor.isZero() || l->IdPagamento.isEmpty()) continue;
        ExibirStatus(QStringLiteral("Status do componente Integrador"), QStringLiteral("Transmitindo Resposta Fiscal VFP-e..."));
        QString resposta;
        InstanciaSat->RespostaFiscal(l->IdPagamento, chave, l->NumeroControle, l->NumeroAutorizacaoRede,
                                     QString::number(l->IdBandeira), l->InstituicaoFinanceira, QString(), numero, resposta);
    }
    FecharStatus();
}

void TfrmVendaBalcao::concluirVenda(bool imprimir, IEmissorNFe *emissor)
{
    responderVFPe();
    if (imprimir) {
        ExibirStatus(QStringLiteral("Status do componente Impressora"), QStringLiteral("Imprimindo Venda..."));
        switch (TipoEmissao) {
        case TTipoEmissaoDocumento::NFCe:
            if (emissor) emissor->Imprimir();
            break;
        case TTipoEmissaoDocumento::CFe:
            if (InstanciaSat) InstanciaSat->ImprimirCFe(QString());
            break;
        default: TReciboVenda(*fVenda).Imprimir(); break;
        }
    }
    ImprimirConfirmarTEF();
    // As the cashier chose for this sale, whatever another station's box says meanwhile.
    if (fVenda->GetImprimirPromissoria()) TReciboVenda(*fVenda).ImprimirPromissoria();
    FecharStatus();
    TipoEmissao = tipoConfigurado();

    if (ConfigBool(GetConfig(QStringLiteral("InfoGeral"), QStringLiteral("ControleDoCaixa"), QStringLiteral("False"), fConexao), false)) {
        const Currency limite =
            Currency::parse(ConfigTexto(GetConfig(QStringLiteral("vendas"), QStringLiteral("limiteCredito"), QStringLiteral("0"), fConexao)));
        if (limite > Currency()) {
            const QString dinheiro = GetCodTipoPg(fConexao, int(TTipoNFCe::Dinheiro));
            if (TControleCaixa::GetInstance(&fConexao)->LimiteSangriaDespesa(dinheiro, IdCaixaEstacao) > limite)
                MsgBox(QStringLiteral("Realizar a sangria"), caption(), MB_ICONINFORMATION);
        }
    }
    LimparTela(true);
    if (fAutoFechar) btnSairClick();
}

void TfrmVendaBalcao::ImprimirConfirmarTEF()
{
    if (!transacoesTEF()) return;
    TListaTransacoesEfetuadas &lista = InstanciaTEF->GetTransacoesEfetuadas();
    TReciboVenda recibo(*fVenda);
    // Each voucher once: a failed print is repeated for that voucher alone, while the operator asks.
    for (int i = 0; i < lista.Count(); ++i) {
        for (;;) {
            ExibirStatus(QStringLiteral("Status do componente Impressora"), QStringLiteral("Imprimindo TEF..."));
            if (recibo.ImprimirTEF(lista[i]->NumeroControle).Value) break;
            FecharStatus();
        }
    }
    FecharStatus();
    // Each card on its own: a refused or lost confirmation stops none of the others. The file is
    // what the next start settles pending payments from; one that cannot be written is told once
    // and the confirmations go on, as the sale already recorded the payments.
    bool gravado = true;
    for (int i = 0; i < lista.Count(); ++i) {
        TTransacaoEfetuada &t = *lista[i];
        QString aviso;
        try {
            if (InstanciaTEF->Confirmacao(t.Tipo, t.NumeroControle)) t.ImpressoCCD = true;
            else
                aviso = QStringLiteral("A confirmação da transação TEF %1 (R$ %2) foi recusada: a cobrança será desfeita. "
                                       "Receba esse valor de outra forma.")
                            .arg(t.NumeroControle, CurrencyToTextFmt(t.ValorOperacao, TFloatFormat::ffNumber, 2));
        } catch (...) {
            aviso = QStringLiteral("O pagamento TEF NSU %1 (%2, %3) não foi confirmado: %4\rA venda registra esse pagamento: "
                                   "confira-o com a operadora.")
                        .arg(t.NumeroControle, t.FormaPgto, CurrencyToTextFmt(t.ValorOperacao, TFloatFormat::ffCurrency, 2),
                             ErrorReport::textOf(std::current_exception()));
        }
        if (!aviso.isEmpty()) avisarCartao(aviso);
        else if (!lista.GravarArquivoAvisando(kAvisoConfirmadaSemArquivo, gravado)) gravado = false;
    }
    // Only once every card was tried does the client undo what stayed unconfirmed; then the sale
    // is done with its cards, so no later step prints or confirms them again.
    try {
        InstanciaTEF->FinalizaTransacao();
    } catch (...) {
        avisarCartao(QStringLiteral("Não foi possível desfazer as transações TEF não confirmadas: ") +
                     ErrorReport::textOf(std::current_exception()));
    }
    lista.ApagaArquivo();
    lista.Clear();
}

void TfrmVendaBalcao::avisarCartao(const QString &texto)
{
    try {
        GravarLogErro(QStringLiteral("Venda %1: ").arg(fVenda->GetDados()->IdVenda) + texto, false);
    } catch (...) {
    }
    MsgBox(texto, caption(), MB_ICONERROR);
}

void TfrmVendaBalcao::AtualizarStatusDelivery()
{
    const TVendaDto *d = fVenda->GetDados();
    IStatusDelivery *delivery = StatusDelivery::Manipulador();
    if (d->Status != TStatusVenda::svFinalizada || d->TpDeliveryWeb < 0 || !delivery) return;
    try {
        const TReturnBoolean r = delivery->SetStatusOrder(d->TpDeliveryWeb, d->CorrelationId, TStatusOrder::soDelivered);
        if (r.HasError) MsgBox(r.Mensage, QStringLiteral("Delivery Web"), MB_ICONERROR);
    } catch (...) {
        MsgBox(ErrorReport::textOf(std::current_exception()), QStringLiteral("Delivery Web"), MB_ICONERROR);
    }
}
