/*
 * Settles card payments that an earlier run left in backup files, prints administrative receipts
 * and checks amounts before a payment. Most steps load one backup file into fpResp; the short CNF
 * and NCN then send that response's fields to the manager's own CNF and NCN, so the file must be
 * read first. File steps that may fail run through TentarLimitado, which repeats them a bounded
 * number of times. ConferirPagamentosDoBackup leaves in fArquivosRetidos the files that
 * CancelarTransacoesPendentesClass must not touch. Both confirming and undoing delete the file
 * last, so an interrupted run finds it again at the next start.
 */
#include "tef/TEFGerenciador.h"
#include "core/Clock.h"
#include "core/DeviceWait.h"
#include "core/ErrorReport.h"
#include "core/Windows1252.h"
#include "tef/TEF.h"
#include "tef/TEFComponente.h"
#include "tef/TEFErros.h"

#include <QDir>
#include <QFile>
#include <QHash>

namespace {
const QString kCRLF = QStringLiteral("\r\n");

// Runs first in the constructor's initialiser list, so a wrong owner throws before the request and
// response objects are created.
TFxTEFD &componenteDe(QObject *owner)
{
    auto *tef = qobject_cast<TFxTEFD *>(owner);
    if (!tef) throw EFxTEFDErro(QStringLiteral("TFxTEFDClass deve ser criado por TFxTEFD"));
    return *tef;
}

// Call it only inside a catch block: elsewhere std::current_exception() holds no exception to
// describe.
QString textoDoErro() { return ErrorReport::textOf(std::current_exception()); }
}

void TFxTEFDReq::SetDocumentoVinculado(const QString &v)
{
    QString d;
    for (QChar c : v)
        if (c.isDigit()) d += c;
    fDocumentoVinculado = d;
    Conteudo.GravaInformacao(2, 0, d);
}

// The field keeps the amount as given, while the line carries whole cents: 12.34 is written as
// "1234".
void TFxTEFDReq::SetValorTotal(Currency v)
{
    fValorTotal = v;
    TFxInformacao i;
    i.SetAsValor(v);
    Conteudo.GravaInformacao(3, 0, i);
}

void TFxTEFDReq::Clear()
{
    Conteudo.Clear();
    ID = 0;
    Header.clear();
    fDocumentoVinculado.clear();
    fValorTotal = Currency();
}

TFxTEFDClass::TFxTEFDClass(QObject *owner, TFxTEFDTipo tipo, const QString &nome)
    : fpTEFD(componenteDe(owner)), fpTipo(tipo), fNome(nome), fpReq(std::make_unique<TFxTEFDReq>()),
      fpResp(std::make_unique<TFxTEFDResp>())
{
    // The sequence starts at the seconds since midnight: 10:05:30 gives 36000 + 300 + 30 = 36330.
    const QTime t = Clock::time();
    fpIDSeq = t.hour() * 3600 + t.minute() * 60 + t.second();
    fpResp->TipoGP = tipo;
    fpTEFD.SetEstadoReq(TFxTEFDReqEstado::reqNenhum);
    fpTEFD.SetEstadoResp(TFxTEFDRespEstado::respNenhum);
}

TFxTEFDClass::~TFxTEFDClass() = default;

void TFxTEFDClass::DesInicializar()
{
    fpInicializado = false;
    GravaLog(fNome + QStringLiteral(" DesInicializado"));
}

void TFxTEFDClass::CNF() { CNF(fpResp->Rede, fpResp->NSU, fpResp->Finalizacao, fpResp->DocumentoVinculado); }

void TFxTEFDClass::NCN()
{
    NCN(fpResp->Rede, fpResp->NSU, fpResp->Finalizacao, fpResp->ValorTotal, fpResp->DocumentoVinculado);
}

// Number 7 gives "Fx_<nome>_007.tef". The padding only fills up to three digits, so 1000 keeps all
// four.
QString TFxTEFDClass::NomeArquivoBackup(int numero) const
{
    return fpTEFD.PathBackup + QStringLiteral("/Fx_") + fNome + QLatin1Char('_') +
           QString::number(numero).rightJustified(3, QLatin1Char('0')) + QStringLiteral(".tef");
}

// Sorted by name, which is also number order up to 999 thanks to the zero padding.
QStringList TFxTEFDClass::ArquivosBackup() const
{
    const QDir pasta(fpTEFD.PathBackup);
    QStringList arquivos;
    for (const QString &n : pasta.entryList({QStringLiteral("Fx_") + fNome + QStringLiteral("_*.tef")}, QDir::Files, QDir::Name))
        arquivos << pasta.filePath(n);
    return arquivos;
}

// Each attempt runs `passo` again from its beginning, so a caller keeps flags outside the lambda
// for steps that must not happen twice, such as a confirmation already sent. Every exception is
// caught here; the last failure warns the operator and returns false without a further pause.
bool TFxTEFDClass::TentarLimitado(const QString &nsu, const std::function<void()> &passo, const QString &arquivoConfirmado)
{
    for (int tentativa = 1;; ++tentativa) {
        try {
            passo();
            return true;
        } catch (...) {
            const QString causa = textoDoErro();
            GravaLog(fNome + QStringLiteral(" tentativa %1: ").arg(tentativa) + causa);
            if (tentativa >= MaxTentativas) {
                fpTEFD.AvisarTransacaoPendente(nsu, causa, arquivoConfirmado);
                return false;
            }
            DeviceWait::sleep(fpTEFD.EsperaSleep);
        }
    }
}

void TFxTEFDClass::VerificarTransacoesPendentesClass(bool aVerificarCupom)
{
    // With the sales available, their records decide alone: the register's state is not read and
    // aVerificarCupom has no effect.
    if (const std::shared_ptr<IPagamentosTEF> pagamentos = IPagamentosTEF::Instancia()) {
        fpTEFD.SetGPAtual(fpTipo);
        ConferirPagamentosDoBackup(*pagamentos);
        return;
    }
    if (aVerificarCupom) {
        // The starting value is one of the states tested below, so a register that cannot be read
        // leads to undoing, not to confirming.
        QChar estado = QLatin1Char('O');
        try {
            estado = fpTEFD.EstadoECF();
        } catch (...) {
        }
        fpTEFD.SetGPAtual(fpTipo);
        if (!QStringLiteral("NOPV").contains(estado)) {
            ConfirmarTransacoesDoBackup();
            return;
        }
    }
    CancelarTransacoesPendentesClass();
}

// Works in two passes. This loop confirms what the sales recorded and sets aside what they could
// not answer for; the files it leaves alone then go to CancelarTransacoesPendentesClass. The list
// of retained files is rebuilt on each call.
void TFxTEFDClass::ConferirPagamentosDoBackup(IPagamentosTEF &pagamentos)
{
    GravaLog(fNome + QStringLiteral(" ConferirPagamentosDoBackup "));
    fArquivosRetidos.clear();
    QStringList avisos, desfeitos;
    for (const QString &arquivo : ArquivosBackup()) {
        // The listing was taken before the loop, so a file may have gone since.
        if (!QFile::exists(arquivo)) continue;
        fpResp->LeArquivo(arquivo);
        const QString h = fpResp->Header();
        // Confirmed ones, administrative functions and cancellations are settled by the walk below.
        if (fpResp->CNFEnviado() || (h != QLatin1String("CRT") && h != QLatin1String("CHQ"))) continue;
        const QString nsu = fpResp->NSU.trimmed();
        const Currency valor = fpResp->ValorTotal;
        qint64 idVenda = 0;
        // The sales are asked by the tail of the NSU: "000123456789" is looked up as "456789". A
        // shorter NSU is passed whole.
        const IPagamentosTEF::TSituacao s = pagamentos.Consultar(nsu.right(6), valor, idVenda);
        // Nothing is undone here: the file stays unconfirmed on disk, and the walk after the loop
        // undoes it.
        if (s == IPagamentosTEF::TSituacao::Ausente) {
            desfeitos << IPagamentosTEF::Texto(s, nsu, valor, idVenda);
            continue;
        }
        if (s == IPagamentosTEF::TSituacao::SemResposta) {
            fArquivosRetidos << arquivo;
            avisos << IPagamentosTEF::Texto(s, nsu, valor, idVenda);
            continue;
        }
        // The sale records it: confirmed (the file says so first), then the file goes.
        bool confirmado = false;
        // The flag is set right after the confirmation, so a failed write or deletion does not
        // send a second one. Once the mark is written, a file that cannot be deleted is seen as
        // confirmed by the walk below and is not undone.
        TentarLimitado(nsu, [&] {
            if (!confirmado) {
                CNF();
                fpResp->SetCNFEnviado(true);
                confirmado = true;
                fpResp->Conteudo.GravarArquivo(arquivo, true);
            }
            fpTEFD.ApagaEVerifica(arquivo);
        });
        // One the library kept refusing stays in its file, as TentarLimitado told, and no undo takes it.
        if (confirmado) avisos << IPagamentosTEF::Texto(s, nsu, valor, idVenda);
        else fArquivosRetidos << arquivo;
    }
    // The messages wait until the undo has finished; those about kept and confirmed payments come
    // before those about undone ones.
    CancelarTransacoesPendentesClass();
    for (const QString &a : avisos + desfeitos) fpTEFD.DoExibeMsg(TFxTEFDOperacaoMensagem::opmOK, a);
}

// First reorders the files, then walks them once: each is either only deleted or undone and
// deleted. A file that fails is left behind and the walk goes on with the next, but an error while
// reading one leaves the method.
void TFxTEFDClass::CancelarTransacoesPendentesClass()
{
    GravaLog(fNome + QStringLiteral(" CancelarTransacoesPendentesClass "));
    QStringList arquivos = ArquivosBackup();
    // A previous run's payment the sales could not be asked about waits for the next start.
    for (const QString &retido : fArquivosRetidos) arquivos.removeAll(retido);

    // Cancellations, administrative functions and unconfirmed payments first.
    for (int i = 0, j = int(arquivos.size()) - 1; i < j;) {
        // Positions before i hold files already chosen to go first, those after j files already
        // left for later. Each round reads the file at j and either moves it to i or leaves it.
        // Files 001, 002 and 003, all unconfirmed, come out as 003, 002, 001.
        fpResp->LeArquivo(arquivos.at(j));
        const QString h = fpResp->Header();
        // The empty test is needed because contains() is true for an empty text, which would count
        // a response without a header as a cancellation.
        if ((!h.isEmpty() && QStringLiteral("CNC,ADM").contains(h)) || !fpResp->CNFEnviado()) {
            arquivos.move(j, i);
            ++i;
        } else {
            --j;
        }
    }

    // Copies of the undone responses: they serve to recognise a document already undone and are
    // handed to the final event.
    TFxTEFRespostasPendentes desfeitas;
    while (!arquivos.isEmpty()) {
        const QString arquivo = arquivos.takeFirst();
        if (!QFile::exists(arquivo)) continue;
        fpResp->LeArquivo(arquivo);   // an unreadable file ends the operation

        // With two files for document 123456, the first is undone and the second only deleted. A
        // document joins the list only after its undo succeeded, so a failed one does not keep the
        // next file from being undone.
        bool mesmoDocumento = false;
        for (int k = 0; k < desfeitas.Count(); ++k)
            if (desfeitas.Objects(k)->DocumentoVinculado == fpResp->DocumentoVinculado) mesmoDocumento = true;
        // A confirmed payment stands, as the sale recorded it: its file is only removed.
        const bool confirmado = fpResp->CNFEnviado() && fpResp->Header() != QLatin1String("CHQ");
        if (mesmoDocumento || confirmado) {
            TentarLimitado(fpResp->NSU, [&] { fpTEFD.ApagaEVerifica(arquivo); }, confirmado ? arquivo : QString());
            continue;
        }

        std::unique_ptr<TFxTEFDResp> copia;
        bool desfeito = false;
        // The copy is made once and kept across attempts. The event before the undo gets that
        // copy; an exception from it is swallowed so that the undo still goes out, and it is
        // raised again on each attempt until NCN succeeds.
        const bool ok = TentarLimitado(fpResp->NSU, [&] {
            if (!copia) {
                copia = CriarResposta(fpTipo);
                copia->Assign(*fpResp);
            }
            if (!desfeito) {
                if (fpTEFD.OnAntesCancelarTransacao) {
                    try {
                        fpTEFD.OnAntesCancelarTransacao(*copia);
                    } catch (...) {
                    }
                }
                NCN();
                desfeito = true;   // a retry only deletes the file: one undo per document
            }
            fpTEFD.ApagaEVerifica(arquivo);
        });
        // Recorded even when the deletion failed, since the undo itself was done.
        if (desfeito) desfeitas.Add(std::move(copia));
        (void)ok;
    }
    if (fpTEFD.OnDepoisCancelarTransacoes) fpTEFD.OnDepoisCancelarTransacoes(desfeitas);
}

// Confirms each file still unconfirmed and gathers copies in the component's pending list for the
// event. That list is emptied at the start, so the event sees only this call's payments.
void TFxTEFDClass::ConfirmarTransacoesDoBackup()
{
    TFxTEFDRespostasPendentes &pendentes = fpTEFD.RespostasPendentes();
    pendentes.Clear();
    QStringList arquivos = ArquivosBackup();
    const bool haviaArquivos = !arquivos.isEmpty();
    QString nsus;

    while (!arquivos.isEmpty()) {
        const QString arquivo = arquivos.takeFirst();
        if (!QFile::exists(arquivo)) continue;
        fpResp->LeArquivo(arquivo);
        bool confirmado = fpResp->CNFEnviado();   // a confirmation already sent: the file only goes
        TentarLimitado(fpResp->NSU, [&] {
            if (!confirmado) {
                CNF();
                auto copia = CriarResposta(fpResp->TipoGP);
                copia->Assign(*fpResp);
                pendentes.Add(std::move(copia));
                if (!fpResp->NSU.trimmed().isEmpty()) nsus += QStringLiteral("NSU: ") + fpResp->NSU + kCRLF;
                confirmado = true;   // a retry only deletes the file
            }
            fpTEFD.ApagaEVerifica(arquivo);
        });
    }

    // Empties the list even if the event throws. VerificarValorPagamento counts the same list, so
    // copies left in it would weigh on the next sale's card limit.
    struct Esvaziar {
        TFxTEFDRespostasPendentes &l;
        ~Esvaziar() { l.Clear(); }
    };
    {
        Esvaziar esvaziar{pendentes};
        if (pendentes.Count() > 0 && fpTEFD.OnDepoisConfirmarTransacoes) fpTEFD.OnDepoisConfirmarTransacoes(pendentes);
    }
    // Depends on files found at the start, so the message also appears when each of them was
    // already confirmed and the NSU list is empty.
    if (haviaArquivos)
        fpTEFD.DoExibeMsg(TFxTEFDOperacaoMensagem::opmOK,
                          QStringLiteral("Transação TEF efetuada.") + kCRLF + QStringLiteral("Favor reimprimir último Cupom.") +
                              kCRLF + nsus + kCRLF + QStringLiteral("(Para Cielo utilizar os 6 últimos dígitos.)"));
}

void TFxTEFDClass::CopiarResposta(QString &nomeArquivo)
{
    // Takes the first gap, not the highest number plus one: with 001 and 003 present the copy
    // becomes 002.
    int n = 1;
    while (QFile::exists(NomeArquivoBackup(n))) ++n;
    nomeArquivo = NomeArquivoBackup(n);
    TFxTEFDResp &resp = fpTEFD.Resp();
    GravaLog(fNome + QStringLiteral(" CopiarResposta: ") + resp.Header() + QStringLiteral(" - ") + QString::number(resp.ID()) +
             QStringLiteral(" Arq: ") + nomeArquivo);
    resp.Conteudo.GravarArquivo(nomeArquivo, true);
    // Set after the write, so a write that throws does not leave the response naming this file.
    resp.SetArqBackup(nomeArquivo);
}

// Saves the backup before printing, prints with as many retries as the operator accepts, then
// finishes the transaction according to the result and removes the file. A response without
// receipt lines returns before any of this.
void TFxTEFDClass::ImprimirRelatorio()
{
    using Op = TFxTEFDOperacaoMensagem;
    VerificarRequisicaoIniciada();
    TFxTEFDResp &resp = fpTEFD.Resp();
    if (resp.QtdLinhasComprovante <= 0) return;

    GravaLog(fNome + QStringLiteral(" ImprimirRelatorio: ") + fpReq->Header);
    if (fpSalvarArquivoBackup) {
        QString arquivo;
        CopiarResposta(arquivo);
    }

    // Releases mouse and keyboard on every way out, including the exceptions thrown below.
    struct Desbloquear {
        TFxTEFD &t;
        ~Desbloquear() { t.BloquearMouseTeclado(false); }
    };
    fpTEFD.BloquearMouseTeclado(true);
    Desbloquear desbloquear{fpTEFD};

    // One whole attempt: frees the register, shows the special texts and prints from the first
    // copy again, since a failed attempt may have left a report open or half printed.
    const auto tentativa = [&] {
        QChar estado = fpTEFD.EstadoECF();
        if (estado != QLatin1Char('L')) {
            if (estado == QLatin1Char('C')) fpTEFD.ComandarECF(TFxTEFDOperacaoECF::opeFechaVinculado);
            else if (estado == QLatin1Char('G') || estado == QLatin1Char('R')) fpTEFD.ComandarECF(TFxTEFDOperacaoECF::opeFechaGerencial);
            else if (QStringLiteral("NPV").contains(estado)) fpTEFD.ComandarECF(TFxTEFDOperacaoECF::opeCancelaCupom);
            // The state is read again because the command alone does not prove the register became
            // free. This exception type is the one the retry loop catches.
            if (fpTEFD.EstadoECF() != QLatin1Char('L')) throw EFxTEFDECF(QStringLiteral("ECF não está LIVRE"));
        }
        // Taken before printing, so the printing time counts towards the time the special texts
        // stay visible.
        const QDateTime inicio = Clock::now();
        bool especial = false;
        const auto removerMensagens = [&] {
            fpTEFD.DoExibeMsg(Op::opmRemoverMsgOperador, {});
            fpTEFD.DoExibeMsg(Op::opmRemoverMsgCliente, {});
        };
        try {
            if (!resp.TextoEspecialOperador.isEmpty()) {
                especial = true;
                fpTEFD.DoExibeMsg(Op::opmExibirMsgOperador, resp.TextoEspecialOperador);
            }
            if (!resp.TextoEspecialCliente.isEmpty()) {
                especial = true;
                fpTEFD.DoExibeMsg(Op::opmExibirMsgCliente, resp.TextoEspecialCliente);
            }
            bool impressa = false;
            for (int via = 1; via <= fpNumVias; ++via) {
                const QStringList &imagem = via == 1 ? resp.ImagemComprovante1aVia : resp.ImagemComprovante2aVia;
                if (imagem.isEmpty()) continue;
                // The report is opened by the first copy that has text, which may be the second
                // one. Later copies skip lines and ask the operator to tear off the paper.
                if (!impressa) {
                    fpTEFD.ComandarECF(TFxTEFDOperacaoECF::opeAbreGerencial);
                } else {
                    fpTEFD.ComandarECF(TFxTEFDOperacaoECF::opePulaLinhas);
                    fpTEFD.DoExibeMsg(Op::opmDestaqueVia, QStringLiteral("Destaque a %1ª Via").arg(via));
                }
                fpTEFD.ECFImprimeVia(TFxTEFDTipoRelatorio::trGerencial, via, imagem);
                impressa = true;
            }
            if (impressa) fpTEFD.ComandarECF(TFxTEFDOperacaoECF::opeFechaGerencial);
        } catch (...) {
            if (especial) removerMensagens();
            throw;
        }
        if (especial) {
            // The special texts stay more than four whole seconds.
            DeviceWait::TDeviceWaitGuard espera;
            while (inicio.secsTo(Clock::now()) <= 4) {
                const QDateTime antes = Clock::now();
                DeviceWait::sleep(fpTEFD.EsperaSleep);
                // A clock that did not move during the pause would keep this loop from ending.
                if (Clock::now() == antes) break;
            }
            removerMensagens();
        }
    };

    bool impresso = false;
    for (;;) {
        try {
            tentativa();
            impresso = true;
            break;
        } catch (const EFxTEFDECF &) {
            // Only register errors offer another try, and any answer but 6 gives up. Other
            // exceptions leave the method at once, with the backup file still there for the next
            // start.
            if (fpTEFD.DoExibeMsg(Op::opmYesNo, QStringLiteral("Erro na impressão.") + kCRLF +
                                                    QStringLiteral("Deseja tentar novamente ?")) != 6)
                break;
        }
    }

    const QString arquivo = resp.ArqBackup();
    if (!arquivo.isEmpty() && QFile::exists(arquivo)) {
        if (resp.Confirmar) {
            try {
                if (impresso) CNF();
                else NCN();
            } catch (...) {
            }
        }
        TentarLimitado(resp.NSU, [&] { fpTEFD.ApagaEVerifica(arquivo); });
    }

    // Thrown last, so the transaction and its file are dealt with before the caller hears of the
    // failure.
    if (!impresso) throw EFxTEFDECF(QStringLiteral("Impressão de Relatório Falhou"));
}

void TFxTEFDClass::VerificarValorPagamento(Currency valor)
{
    // Rounded before the test, so 0.004 becomes zero and is refused.
    const Currency v = valor.roundedHalfEven(2);
    if (v <= Currency()) throw EFxTEFDErro(QStringLiteral("Valor inválido"));
    if (!QStringLiteral("NPV").contains(fpTEFD.EstadoECF()))
        throw EFxTEFDErro(QStringLiteral("ECF deve estar em Estado de \"Venda\", \"Pagamento\" ou \"Não Fiscal\""));

    TFxTEFDRespostasPendentes &pendentes = fpTEFD.RespostasPendentes();
    // The balance is refreshed from the register before SaldoRestante() is asked below.
    pendentes.SaldoAPagar = fpTEFD.InfoECFAsDouble(TFxTEFDInfoECF::ineSubTotal, TFxTEFD::ValorObrigatorio) -
                            fpTEFD.InfoECFAsDouble(TFxTEFDInfoECF::ineTotalAPagar, 0);
    if (fpTEFD.TrocoMaximo > Currency()) {
        // With 50.00 left and change of up to 20.00, 70.01 still passes, as the excess must be
        // over one cent, and 70.02 is refused. Without change allowed, anything above 50.00 is
        // refused.
        if (v - (pendentes.SaldoRestante() + fpTEFD.TrocoMaximo) > Currency::parse(QStringLiteral("0.01")))
            throw EFxTEFDErro(QStringLiteral("Operação TEF permite Troco Máximo de R$ ") +
                              fpTEFD.TrocoMaximo.toString(2).replace(QLatin1Char('.'), QLatin1Char(',')));
    } else if (v > pendentes.SaldoRestante()) {
        throw EFxTEFDErro(QStringLiteral("Operação TEF deve ser limitada ao Saldo restante a Pagar"));
    }
    // A maximum of zero means no limit. With a maximum of 2, two pending payments block a third.
    if (fpTEFD.MultiplosCartoes() && fpTEFD.NumeroMaximoCartoes > 0 && pendentes.Count() >= fpTEFD.NumeroMaximoCartoes)
        throw EFxTEFDErro(QStringLiteral("Multiplos Cartões Limitado a %1 operações.").arg(fpTEFD.NumeroMaximoCartoes));
}

// "A" followed by CR and LF becomes "A[CR][LF]"; byte 4, which has no name in the table, becomes
// "[4]".
QString TFxTEFDClass::TraduzirLog(const QString &texto)
{
    static const QHash<int, QString> nomes = {
        {0, QStringLiteral("[NUL]")}, {1, QStringLiteral("[SOH]")}, {2, QStringLiteral("[STX]")}, {3, QStringLiteral("[ETX]")},
        {5, QStringLiteral("[ENQ]")}, {6, QStringLiteral("[ACK]")}, {8, QStringLiteral("[BS]")},   {9, QStringLiteral("[TAB]")},
        {10, QStringLiteral("[LF]")}, {12, QStringLiteral("[FF]")}, {13, QStringLiteral("[CR]")},  {17, QStringLiteral("[WAK]")},
        {21, QStringLiteral("[NAK]")}, {27, QStringLiteral("[ESC]")}, {28, QStringLiteral("[FS]")}, {29, QStringLiteral("[GS]")}};
    QString out;
    for (char c : TextoParaCP1252(texto)) {
        // Where char is signed, byte 233 would otherwise read as -23 and be logged so.
        const int b = static_cast<unsigned char>(c);
        if (nomes.contains(b)) out += nomes.value(b);
        else if (b >= 32 && b <= 126) out += QLatin1Char(c);
        else out += QStringLiteral("[%1]").arg(b);
    }
    return out;
}

// The event sees the line first and can set `tratado` to keep it out of the file. The file is
// opened and closed for each line.
void TFxTEFDClass::GravaLog(const QString &texto, bool traduz)
{
    const QString linha = traduz ? TraduzirLog(texto) : texto;
    bool tratado = false;
    if (fpTEFD.OnGravarLog) fpTEFD.OnGravarLog(fpTEFD.GPAtual(), linha, tratado);
    if (tratado || ArqLOG.isEmpty()) return;
    QFile f(ArqLOG);
    if (!f.open(QIODevice::Append)) return;   // the log never stops a payment
    f.write(TextoParaCP1252(QStringLiteral("-- ") + Clock::now().toString(QStringLiteral("dd/MM hh:mm:ss:zzz")) +
                            QStringLiteral(" - ") + linha + QStringLiteral("\r\n")));
}
