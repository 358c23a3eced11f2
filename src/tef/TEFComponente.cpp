/*
 * Routes card-payment calls to one current manager, chosen by kind, and turns the program's
 * handlers into checked answers for the managers. A manager must be added and its kind selected
 * before a payment call, because forwarding goes through TEF(), which raises when nothing is
 * selected. Approved responses gather in m_pendentes, and either the confirming walk or the
 * cancelling one settles them. Messages, focus and the input block are tied together: a question
 * shown while input is blocked lifts the block and then puts it back.
 */
#include "tef/TEFComponente.h"
#include "tef/TEFErros.h"
#include "core/AppPaths.h"
#include "core/Clock.h"
#include "core/DeviceWait.h"
#include "core/EventoEntrada.h"
#include "core/ErrorLog.h"
#include "core/ErrorReport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QMessageBox>
#include <QWidget>

namespace {
const QString kCRLF = QStringLiteral("\r\n");

// Eats this application's keyboard and mouse input except what goes to a message box or to the
// lent cancel button.
class TFiltroEntrada : public QObject {
public:
    explicit TFiltroEntrada(const TFxTEFD &tef) : m_tef(tef) {}

    bool eventFilter(QObject *alvo, QEvent *e) override { return EventoDeEntrada(e->type()) && !liberado(alvo); }

private:
    // An object passes when its top-level window is a message box, or when it is the lent button
    // or one of that button's descendants.
    bool liberado(QObject *alvo) const
    {
        auto *w = qobject_cast<QWidget *>(alvo);
        if (!w) return false;
        if (qobject_cast<QMessageBox *>(w->window())) return true;
        // The QPointer reads null once the dialog has destroyed its button, so the exception for
        // it ends by itself.
        const QWidget *botao = m_tef.BotaoCancelar.data();
        return botao && (w == botao || botao->isAncestorOf(w));
    }

    // Held by reference so that a button lent or replaced after the block began is seen at once.
    // The component must therefore outlive the filter.
    const TFxTEFD &m_tef;
};
}

QString NomeOperacaoECF(TFxTEFDOperacaoECF op)
{
    // Indexed by the enum's value without a range check, so the order must follow
    // TFxTEFDOperacaoECF exactly: opeFechaCupom is 4 and reads the fifth name. A new enumerator
    // needs its name at the same position.
    static const char *const nomes[] = {"opeAbreGerencial", "opeFechaGerencial", "opePulaLinhas", "opeSubTotalizaCupom",
                                        "opeFechaCupom", "opeFechaVinculado", "opeCancelaCupom", "opeImprimePagamentos"};
    return QString::fromLatin1(nomes[int(op)]);
}

QString NomeInfoECF(TFxTEFDInfoECF op)
{
    static const char *const nomes[] = {"ineSubTotal", "ineEstadoECF", "ineTotalAPagar"};
    return QString::fromLatin1(nomes[int(op)]);
}

TFxTEFD::TFxTEFD(QObject *parent) : QObject(parent) {}

// The filter refers back to this component, so it leaves the application before the members go.
// The application object may already be gone when the component is destroyed late.
TFxTEFD::~TFxTEFD()
{
    if (m_filtroEntrada && QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(m_filtroEntrada.get());
}

// Takes ownership without selecting the manager. The pointer is dereferenced at once, so it must
// not be null. The returned reference survives later additions, since the vector moves only the
// owning pointers, not the managers.
TFxTEFDClass &TFxTEFD::AdicionarGerenciador(std::unique_ptr<TFxTEFDClass> gerenciador)
{
    if (&gerenciador->TEFD() != this) throw EFxTEFDErro(QStringLiteral("TFxTEFDClass deve ser criado por TFxTEFD"));
    m_gerenciadores.push_back(std::move(gerenciador));
    return *m_gerenciadores.back();
}

// The first manager added of a kind wins; a second one of the same kind is never found here.
TFxTEFDClass *TFxTEFD::gerenciadorDoTipo(TFxTEFDTipo gp) const
{
    for (const auto &g : m_gerenciadores)
        if (g->Tipo() == gp) return g.get();
    return nullptr;
}

void TFxTEFD::SetGPAtual(TFxTEFDTipo gp)
{
    // A kind chosen before its manager was added leaves m_atual null, so the same kind is looked
    // up again instead of returning early. An unknown kind also clears the current manager, and
    // TEF() then raises.
    if (gp == m_gpAtual && m_atual) return;
    m_atual = gerenciadorDoTipo(gp);
    m_gpAtual = gp;
}

// gpNenhum means "keep the current manager", which is what lets the public methods take the kind
// as an optional argument.
void TFxTEFD::selecionar(TFxTEFDTipo gp)
{
    if (gp != TFxTEFDTipo::gpNenhum) SetGPAtual(gp);
}

TFxTEFDClass &TFxTEFD::TEF() const
{
    if (!m_atual) throw EFxTEFDErro(QStringLiteral("Gerenciador TEF não disponível."));
    return *m_atual;
}

void TFxTEFD::SetAutoFinalizarCupom(bool v)
{
    // Setting the value it already has is accepted even with responses pending; only a real change
    // is refused.
    if (v == m_autoFinalizarCupom) return;
    if (m_pendentes.Count() > 0)
        throw EFxTEFDErro(QStringLiteral("Existem Respostas Pendentes. Não é possível alterar \"AutoFinalizarCupom\""));
    m_autoFinalizarCupom = v;
}

void TFxTEFD::SetMultiplosCartoes(bool v)
{
    if (v == m_multiplosCartoes) return;
    if (m_pendentes.Count() > 0)
        throw EFxTEFDErro(QStringLiteral("Existem Respostas Pendentes. Não é possível alterar \"MultiplosCartoes\""));
    m_multiplosCartoes = v;
}

void TFxTEFD::SetEstadoReq(TFxTEFDReqEstado v)
{
    // Handlers hear changes only, and the new state is stored first, so a handler that reads
    // EstadoReq() sees the value it was given.
    if (v == m_estadoReq) return;
    m_estadoReq = v;
    if (OnMudaEstadoReq) OnMudaEstadoReq(v);
}

void TFxTEFD::SetEstadoResp(TFxTEFDRespEstado v)
{
    if (v == m_estadoResp) return;
    m_estadoResp = v;
    if (OnMudaEstadoResp) OnMudaEstadoResp(v);
}

// Checks the handlers and the backup folder before any manager starts. With a kind, that manager
// is selected, started and enabled; without one, the managers already enabled are started.
void TFxTEFD::Inicializar(TFxTEFDTipo gp)
{
    const auto exige = [](bool atribuido, const char *nome) {
        if (!atribuido) throw EFxTEFDErro(QStringLiteral("Evento \"%1\" não programado").arg(QLatin1String(nome)));
    };
    exige(bool(OnExibeMsg), "OnExibeMsg");
    exige(bool(OnComandaECF), "OnComandaECF");
    if (gp == TFxTEFDTipo::gpCliSiTef) exige(bool(OnAguardaResp), "OnAguardaResp");
    exige(bool(OnComandaECFAbreVinculado), "OnComandaECFAbreVinculado");
    exige(bool(OnComandaECFImprimeVia), "OnComandaECFImprimeVia");
    exige(bool(OnInfoECF), "OnInfoECF");

    if (PathBackup.isEmpty()) PathBackup = AppPaths::dataDir() + QStringLiteral("/TEF");
    if (!QDir(PathBackup).exists()) QDir().mkpath(PathBackup);
    // The folder's existence is what counts, not mkpath's result: without it the start is refused.
    if (!QDir(PathBackup).exists())
        throw EFxTEFDErro(QStringLiteral("Diretório de Backup não existente:") + kCRLF + PathBackup);

    if (gp != TFxTEFDTipo::gpNenhum) {
        selecionar(gp);
        TFxTEFDClass &g = TEF();
        try {
            g.Inicializar();
            g.Habilitado = true;
        } catch (...) {
            // A half-started manager is shut down again. An error from that shutdown is swallowed
            // so that the rethrow below carries the original cause.
            try { g.DesInicializar(); } catch (...) {}
            throw;
        }
        return;
    }
    // One manager's failure does not keep the others from starting; the messages are collected and
    // raised together at the end.
    QString erros;
    for (const auto &g : m_gerenciadores) {
        if (!g->Habilitado) continue;
        try {
            g->Inicializar();
        } catch (...) {
            erros += ErrorReport::textOf(std::current_exception()) + kCRLF;
        }
    }
    if (!erros.isEmpty()) throw EFxTEFDErro(erros);
}

void TFxTEFD::DesInicializar(TFxTEFDTipo gp)
{
    if (gp != TFxTEFDTipo::gpNenhum) {
        selecionar(gp);
        TEF().DesInicializar();
        return;
    }
    for (const auto &g : m_gerenciadores)
        if (g->Habilitado) g->DesInicializar();
}

// Asking about a specific kind also makes it the current manager, so later payment calls go to it.
bool TFxTEFD::Inicializado(TFxTEFDTipo gp)
{
    selecionar(gp);
    return m_atual && m_atual->Inicializado();
}

bool TFxTEFD::CRT(Currency valor, const QString &indiceFPG_ECF, const QString &documentoVinculado, int moeda)
{
    return TEF().CRT(valor, indiceFPG_ECF, documentoVinculado, moeda);
}

bool TFxTEFD::ADM(TFxTEFDTipo gp)
{
    selecionar(gp);
    return TEF().ADM();
}

void TFxTEFD::CNF(const QString &rede, const QString &nsu, const QString &finalizacao, const QString &documentoVinculado)
{
    TEF().CNF(rede, nsu, finalizacao, documentoVinculado);
}

void TFxTEFD::AvisarTransacaoPendente(const QString &nsu, const QString &causa, const QString &arquivoConfirmado)
{
    const QString n = nsu.trimmed().isEmpty() ? QStringLiteral("(sem NSU)") : nsu.trimmed();
    const QString texto =
        arquivoConfirmado.isEmpty()
            ? QStringLiteral("A transação TEF NSU: %1 continua pendente e será tratada na próxima inicialização do TEF.").arg(n)
            : QStringLiteral("A transação TEF NSU: %1 foi confirmada, mas o arquivo %2 não pôde ser apagado; ele será removido na "
                             "próxima inicialização do TEF.")
                  .arg(n, arquivoConfirmado);
    // Logged before it is shown, so the record exists even if the message handler raises. The
    // cause goes to the log only.
    GravarLogErro(texto + QLatin1Char(' ') + causa, false);
    DoExibeMsg(TFxTEFDOperacaoMensagem::opmOK, texto);
}

// Each response goes through up to three steps: send the confirmation, record it in the backup
// file, delete the files. A failure at any step retries the response, skipping the confirmation
// and the record when they are already done.
void TFxTEFD::ConfirmarTransacoesPendentes(bool apagarRespostasPendentes)
{
    for (int i = 0; i < m_pendentes.Count(); ++i) {
        TFxTEFResp *r = m_pendentes.Objects(i);
        // Lives outside the attempts, so a retry after a failed delete does not write the backup
        // file again.
        bool registrado = false;
        QString apagando;   // the file whose delete is under way
        for (int tentativa = 1;; ++tentativa) {
            try {
                // CNF goes to the current manager, so the one that took this payment is selected
                // first. After the walk the current manager may differ from the one before it.
                if (const auto *d = dynamic_cast<TFxTEFDResp *>(r)) selecionar(d->TipoGP);
                if (!r->CNFEnviado()) {
                    CNF(r->Rede, r->NSU, r->Finalizacao, r->DocumentoVinculado);
                    // Marked right after CNF returns, so that a later failure in writing or
                    // deleting does not send the confirmation twice.
                    r->SetCNFEnviado(true);
                }
                // The backup file says the confirmation went before anything else: one left
                // behind is then only removed at the next start, never undone.
                if (!registrado && !r->ArqBackup().isEmpty() && QFile::exists(r->ArqBackup()))
                    r->Conteudo.GravarArquivo(r->ArqBackup(), true);
                registrado = true;
                if (apagarRespostasPendentes) {
                    for (const QString &arquivo : {r->ArqRespPendente, r->ArqBackup()}) {
                        // Noted before the attempt, so that the handler below can name the file
                        // that would not go.
                        apagando = arquivo;
                        ApagaEVerifica(arquivo);
                    }
                }
                break;
            } catch (...) {
                const QString causa = ErrorReport::textOf(std::current_exception());
                // With MaxTentativas at 3, attempts 1 and 2 are followed by a wait and the third
                // by the warning; the walk then moves on to the next response.
                if (tentativa >= MaxTentativas) {
                    // Sent and written into its file, only a delete failed: the payment stands.
                    AvisarTransacaoPendente(r->NSU, causa, r->CNFEnviado() && registrado ? apagando : QString());
                    break;
                }
                DeviceWait::sleep(EsperaSleep);
            }
        }
    }
    // Empties the list on leaving, after the handler below has seen it full and even if that
    // handler raises. Responses that failed leave the list too.
    struct Esvaziar {
        TFxTEFD &t;
        bool apagar;
        ~Esvaziar() { if (apagar) t.m_pendentes.Clear(); }
    } esvaziar{*this, apagarRespostasPendentes};
    if (m_pendentes.Count() > 0 && OnDepoisConfirmarTransacoes) OnDepoisConfirmarTransacoes(m_pendentes);
}

void TFxTEFD::CancelarTransacoesPendentes()
{
    // The list is emptied even when a manager raises halfway, and the handler at the end still
    // receives it filled.
    struct Esvaziar {
        TFxTEFDRespostasPendentes &l;
        ~Esvaziar() { l.Clear(); }
    } esvaziar{m_pendentes};
    for (const auto &g : m_gerenciadores)
        if (g->Habilitado) g->CancelarTransacoesPendentesClass();
    if (OnDepoisCancelarTransacoes) OnDepoisCancelarTransacoes(m_pendentes);
}

void TFxTEFD::ApagaEVerifica(const QString &arquivo)
{
    // A response may have no file of one kind; an empty path counts as already deleted.
    if (arquivo.isEmpty()) return;
    TEFArquivos::Apagar(arquivo);
    if (QFile::exists(arquivo)) throw EFxTEFArquivo(QStringLiteral("Erro ao apagar o arquivo:") + kCRLF + arquivo);
}

// Only the first letter counts, in either case: "livre" gives 'L'. An empty answer becomes a
// blank, which is not in the list and raises.
QChar TFxTEFD::EstadoECF()
{
    const QString r = InfoECFAsString(TFxTEFDInfoECF::ineEstadoECF);
    const QChar c = r.isEmpty() ? QLatin1Char(' ') : r.at(0).toUpper();
    if (QStringLiteral("CGLNOPRV").contains(c) && c != QLatin1Char(' ')) return c;
    throw EFxTEFDECF(QStringLiteral("Retorno de \"OnInfoEcf( ineEstadoECF, Retorno )\" deve ser:\r\n"
                                    "\"L\" = Livre\r\n"
                                    "\"V\" = Venda de Itens\r\n"
                                    "\"P\" - Pagamento (ou SubTotal efetuado)\r\n"
                                    "\"C\" ou \"R\" - CDC ou Cupom Vinculado\r\n"
                                    "\"G\" ou \"R\" - Relatório Gerencial\r\n"
                                    "\"N\" - Recebimento Não Fiscal\r\n"
                                    "\"O\" - Outro"));
}

QString TFxTEFD::InfoECFAsString(TFxTEFDInfoECF operacao)
{
    // A handler that keeps answering nothing is asked a bounded number of times; the empty
    // answer then goes to the caller, whose reading of it fails with its own message.
    constexpr int maxVazias = 10;
    // Only empty answers use up the count. A handler that raises puts the question to the operator
    // instead, and anything but 6 ends the loop with the handler's own error.
    for (int vazias = 0; vazias < maxVazias;) {
        QString retorno;
        try {
            if (OnInfoECF) OnInfoECF(operacao, retorno);
        } catch (...) {
            const QString causa = ErrorReport::textOf(std::current_exception());
            if (DoExibeMsg(TFxTEFDOperacaoMensagem::opmYesNo, QStringLiteral("Impressora não responde.") + kCRLF +
                                                                  QStringLiteral("Deseja continuar ?")) != 6)
                throw EFxTEFDECF(causa);
            continue;
        }
        if (!retorno.isEmpty()) return retorno;
        ++vazias;
    }
    return {};
}

Currency TFxTEFD::InfoECFAsDouble(TFxTEFDInfoECF operacao, int valorPadrao)
{
    Currency v;
    if (!Currency::tryParse(InfoECFAsString(operacao).trimmed(), v)) v = Currency(valorPadrao);
    // Halves go to the even cent: 10.125 becomes 10.12 and 10.135 becomes 10.14.
    v = v.roundedHalfEven(2);
    // Reached when the text was no number and the caller passed ValorObrigatorio as the default.
    // Any other default is simply returned, rounded.
    if (v == Currency(ValorObrigatorio))
        throw EFxTEFDErro(QStringLiteral("Erro na conversão do Valor Retornado de: OnInfoECF( %1)").arg(NomeInfoECF(operacao)));
    return v;
}

int TFxTEFD::ComandarECF(TFxTEFDOperacaoECF operacao)
{
    // Starts negative, so a handler that is absent or leaves it alone is reported as not handling
    // the operation. Zero means it failed, and a positive value is success.
    int retorno = -1;
    TEF().GravaLog(QStringLiteral("ComandarECF: Oper: ") + NomeOperacaoECF(operacao));
    if (OnComandaECF) OnComandaECF(operacao, Resp(), retorno);
    if (retorno == 0)
        throw EFxTEFDECF(QStringLiteral("Erro ao executar Operação: [%1]").arg(NomeOperacaoECF(operacao)));
    if (retorno < 0)
        throw EFxTEFDECF(QStringLiteral("Operação [%1] não tratada em \"OnComandaECF\"").arg(NomeOperacaoECF(operacao)));
    return retorno;
}

int TFxTEFD::ECFImprimeVia(TFxTEFDTipoRelatorio tipo, int via, const QStringList &imagem)
{
    int retorno = -1;
    TEF().GravaLog(QStringLiteral("ECFImprimeVia: ") + QString::number(via));
    if (OnComandaECFImprimeVia) OnComandaECFImprimeVia(tipo, via, imagem, retorno);
    if (retorno == 0) throw EFxTEFDECF(QStringLiteral("Erro ao executar \"OnComandaECFImprimeVia\""));
    if (retorno < 0) throw EFxTEFDECF(QStringLiteral("\"OnComandaECFImprimeVia\" não tratado"));
    return retorno;
}

int TFxTEFD::DoExibeMsg(TFxTEFDOperacaoMensagem operacao, const QString &mensagem, bool manterTempoMinimo)
{
    using Op = TFxTEFDOperacaoMensagem;
    QDateTime &referencia = operacao == Op::opmExibirMsgCliente ? TempoInicialMensagemCliente : TempoInicialMensagemOperador;
    // Waits out the previous timed message on the same clock before replacing it: with 5 seconds,
    // one shown at 10:00:00 and followed at 10:00:02 holds the new one until 10:00:05.
    if (referencia.isValid()) AguardarTempoMinimoDeExibicao(referencia);
    if (operacao == Op::opmOK || operacao == Op::opmYesNo || operacao == Op::opmDestaqueVia) RestaurarFocoAplicacao();

    // Remembered before releasing, because BloquearMouseTeclado(false) clears the flag. Both the
    // normal and the raising path restore the block from it.
    const bool reblocar = (operacao == Op::opmOK || operacao == Op::opmYesNo) && m_tecladoBloqueado;
    if (reblocar) BloquearMouseTeclado(false);
    int modal = 0;
    try {
        if (OnExibeMsg) OnExibeMsg(operacao, mensagem, modal);
    } catch (...) {
        if (reblocar) BloquearMouseTeclado(true);
        throw;
    }
    if (reblocar) BloquearMouseTeclado(true);
    // Only a message that asks for a minimum time sets the clock; any other clears it, so the next
    // one does not wait.
    referencia = manterTempoMinimo ? Clock::now() : QDateTime();
    return modal;
}

void TFxTEFD::AguardarTempoMinimoDeExibicao(const QDateTime &inicio)
{
    DeviceWait::TDeviceWaitGuard espera;
    for (;;) {
        const qint64 passados = inicio.secsTo(Clock::now());
        if (passados >= EsperaMinimaMensagemFinal) return;
        bool interromper = false;
        if (OnAguardaResp) OnAguardaResp(QStringLiteral("TempoMinimoMensagemFinal"), int(passados), interromper);
        const QDateTime antes = Clock::now();
        DeviceWait::sleep(EsperaSleep);
        if (Clock::now() == antes) return;   // a clock that does not move: never spin
    }
}

// Repeating a call is harmless: the filter is installed once and removed once. A handler that sets
// `tratado` replaces the filter, and must answer the same for block and release, or an installed
// filter would stay.
void TFxTEFD::BloquearMouseTeclado(bool bloqueia)
{
    m_tecladoBloqueado = bloqueia;
    bool tratado = false;
    if (OnBloqueiaMouseTeclado) OnBloqueiaMouseTeclado(bloqueia, tratado);
    // Keystrokes still queued from the blocked period are dropped on release, so they do not reach
    // the window that gets the focus next.
    if (!bloqueia) LimparTeclado();
    // The application object, which is a plain QCoreApplication in a program without windows.
    QCoreApplication *app = QCoreApplication::instance();
    if (tratado || !app) return;
    if (bloqueia && !m_filtroEntrada) {
        m_filtroEntrada = std::make_unique<TFiltroEntrada>(*this);
        app->installEventFilter(m_filtroEntrada.get());
    } else if (!bloqueia && m_filtroEntrada) {
        app->removeEventFilter(m_filtroEntrada.get());
        m_filtroEntrada.reset();
    }
}

void TFxTEFD::LimparTeclado()
{
    bool tratado = false;
    if (OnLimpaTeclado) OnLimpaTeclado(tratado);
    if (tratado) return;
    // A null receiver removes these events for all objects; mouse events stay queued.
    for (QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease, QEvent::ShortcutOverride})
        QCoreApplication::removePostedEvents(nullptr, t);
}

void TFxTEFD::RestaurarFocoAplicacao()
{
    bool tratado = false;
    if (OnRestauraFocoAplicacao) OnRestauraFocoAplicacao(tratado);
    // Windows exist only under a QApplication; in a program without them there is nothing to
    // raise.
    if (tratado || !qobject_cast<QApplication *>(QCoreApplication::instance())) return;
    QWidget *w = QApplication::activeWindow();
    if (!w)
        for (QWidget *t : QApplication::topLevelWidgets())
            if (t->isVisible() && !t->parentWidget()) { w = t; break; }
    if (!w) return;
    w->raise();
    w->activateWindow();
}
