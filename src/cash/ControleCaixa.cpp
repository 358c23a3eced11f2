/*
 * Opens and closes the shifts of a cash register, posts withdrawals, supplies, expenses and count
 * differences to the cash book, and works out what a register still holds. A register's state
 * comes from its newest row in entrada_operadores, where a missing closing time means open.
 * Opening and closing run as marked writes that can be repeated after a conflict and asked about
 * later when the commit got no answer. Their vouchers are noted as owed in the same transaction
 * and struck off after printing, so one that a stopped program left behind can still be printed.
 */
#include "cash/ControleCaixa.h"
#include "cash/CaixaErro.h"
#include "cash/CaixaFormatos.h"
#include "cash/CaixaRelatorio.h"
#include "cash/FrmVisualizarCaixa.h"
#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "core/ConfigTable.h"
#include "core/Connection.h"
#include "core/DbHelpers.h"
#include "core/ErroBanco.h"
#include "core/ErrorReport.h"
#include "core/GravacaoMarcada.h"
#include "core/EsperaTrava.h"
#include "core/Mensagens.h"
#include "core/UserInteraction.h"
#include "sale/LivroCaixa.h"
#include "ui/FonteMensagem.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <algorithm>

namespace {

// These are the Windows message box flag values, passed through Mensagem to UserInteraction as
// plain integers.
constexpr int MB_ICONERROR = 16;
constexpr int MB_ICONINFORMATION = 64;
// How long the closing waits for the shift's row another station holds.
constexpr int kEsperaTurnoS = 10;
const QString kAspas = QStringLiteral("\"");

QString entreAspas(const QString &s) { return kAspas + s + kAspas; }

// Runs a prepared statement or throws its server error.
void exec(QSqlQuery &q)
{
    if (!q.exec()) throw EMavoError(TextoErroBanco(q));
}

// Gives the period bounds as text in the server's datetime form and without fractions, so BETWEEN
// compares whole seconds on both sides.
QString sqlDataHora(const QDateTime &dt)
{
    // A missing opening time means the very beginning of the register's history.
    return dt.isValid() ? dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QStringLiteral("1899-12-30 00:00:00");
}

} // namespace

// Null before the first successful GetInstance and again after DeleteInstance.
TControleCaixa *TControleCaixa::fInstance = nullptr;

// The constructor without arguments refuses to build anything; GetInstance goes through the one
// with the private tag.
TControleCaixa::TControleCaixa()
{
    throw EMavoError(QStringLiteral("Para obter um ControleCaixa invoque o método GetIntance"));
}

// The connection is kept, not copied, and both marked writers work on it too, so it has to outlive
// this object.
TControleCaixa::TControleCaixa(PrivateTag, TConexao *conetor)
{
    if (!conetor) throw EMavoError(QStringLiteral("Informe o conector para o controle do caixa"));
    fConexao = conetor;
    // Opening and closing have separate writers, so an unanswered commit of one does not get in
    // the way of the other.
    fGravacaoAbertura = std::make_unique<TGravacaoMarcada>(*conetor);
    fGravacaoFechamento = std::make_unique<TGravacaoMarcada>(*conetor);
    // An opening or closing left unknown by a program that ended is asked for by the next one.
    fGravacaoAbertura->Lembrar(QStringLiteral("caixa.abertura"));
    fGravacaoFechamento->Lembrar(QStringLiteral("caixa.fechamento"));
}

// Defined here, where TGravacaoMarcada is a complete type, as destroying the two writers requires.
TControleCaixa::~TControleCaixa() = default;

// The connector counts only in the call that creates the instance; later calls ignore it and
// return the existing one. A failed creation leaves fInstance null, so the next call tries again.
TControleCaixa *TControleCaixa::GetInstance(TConexao *conetor)
{
    if (!fInstance) {
        try {
            // The two levels wrap the text twice, so the message names PrivateCreate as well as
            // GetInstance.
            try {
                fInstance = new TControleCaixa(PrivateTag{}, conetor);
            } catch (const EMavoError &e) {
                throw EMavoError(ErroBanco::wrapColon(QStringLiteral("TControleCaixa.PrivateCreate"), e.message()));
            }
        } catch (const EMavoError &e) {
            throw EMavoError(ErroBanco::wrapColon(QStringLiteral("TControleCaixa.GetInstance"), e.message()));
        }
    }
    return fInstance;
}

// May be called without an instance, as deleting null does nothing. Clearing the pointer lets the
// next GetInstance build a new control instead of returning a dead one.
void TControleCaixa::DeleteInstance()
{
    try {
        delete fInstance;
    } catch (...) {
    }
    fInstance = nullptr;
}

QDateTime TControleCaixa::GetDataHora()
{
    // Whole seconds: the database keeps no fractions and the balance period compares exactly.
    QDateTime t = Clock::now();
    // For example 14:05:09.870 becomes 14:05:09.000, the same value that comes back from the
    // database.
    t.setTime(QTime(t.time().hour(), t.time().minute(), t.time().second()));
    return t;
}

void TControleCaixa::Mensagem(const QString &texto, int flags, const QString &caption)
{
    UserInteraction::instance().messageBox(texto, caption, flags, true);
}

QString TControleCaixa::Config(const QString &chave, const QString &padrao)
{
    return ConfigTexto(GetConfig(QStringLiteral("InfoGeral"), chave, padrao, *fConexao));
}

bool TControleCaixa::ConfigBool(const QString &chave, bool padrao)
{
    // The leading :: reaches the free function; without it the name would find this method
    // instead.
    return ::ConfigBool(GetConfig(QStringLiteral("InfoGeral"), chave, padrao, *fConexao), padrao);
}

// Takes the newest shift by key, not by time, and calls it open when dtHrSaida is NULL. A register
// that never had a shift gives back a default UltimoTurno, so callers test `existe` before using
// the other fields.
TControleCaixa::UltimoTurno TControleCaixa::LerUltimoTurno(int caixa)
{
    QSqlQuery q(fConexao->database());
    // CONCAT yields NULL as soon as one part is NULL. With the operator's row gone, the operator
    // text therefore falls back from "7 - login" to the bare "7"; with the register's row gone,
    // the register text is empty.
    q.prepare(QStringLiteral(
        "SELECT eo.idEntradaOperador, CONCAT(c.idCaixa, ' - ', COALESCE(c.descricao, '')) AS Caixa, "
        "COALESCE(CONCAT(o.idOperador, ' - ', COALESCE(o.login, '')), eo.idOprAbertura) AS Operador, "
        "eo.idOprAbertura, eo.dtHrEntrada, eo.dtHrSaida "
        "FROM entrada_operadores eo "
        // Outer joins: a shift whose register or operator row is gone still decides the state,
        // so it is neither taken for closed nor left open behind a new one.
        "LEFT JOIN caixas c ON c.idCaixa = eo.idCaixa "
        "LEFT JOIN acesso_operadores o ON o.idOperador = eo.idOprAbertura "
        "WHERE eo.idCaixa = ? ORDER BY eo.idEntradaOperador DESC LIMIT 1"));
    q.addBindValue(caixa);
    exec(q);
    UltimoTurno t;
    if (!q.next()) return t;
    t.existe = true;
    t.idEntradaOperador = q.value(0).toInt();
    t.caixaTexto = q.value(1).toString();
    t.operadorTexto = q.value(2).toString();
    t.idOprAbertura = q.value(3).toInt();
    t.dtHrEntrada = q.value(4).toDateTime();
    t.aberto = q.value(5).isNull();
    return t;
}

// Names a register for messages when no shift supplied its text: "3 - Loja", or just "3" when the
// register has no row.
QString TControleCaixa::TextoCaixa(int caixa)
{
    QSqlQuery q(fConexao->database());
    q.prepare(QStringLiteral("SELECT descricao FROM caixas WHERE idCaixa = ?"));
    q.addBindValue(caixa);
    exec(q);
    if (q.next()) return QString::number(caixa) + QStringLiteral(" - ") + q.value(0).toString();
    return QString::number(caixa);
}

void TControleCaixa::ImprimirGravado(const QString &onde, const std::function<void()> &imprimir)
{
    // What it prints is already stored: a printer's failure is told, and the operation stays done.
    try {
        imprimir();
    } catch (...) {
        CaixaErro::Mostrar(onde, QStringLiteral("Aviso"), std::current_exception());
    }
}

// Returns true only when a shift was stored by this call, or when an earlier unanswered opening
// turns out to be stored. Refusals are explained in a message and return false, also when the same
// operator already has the register open. Other failures are thrown after a rollback.
bool TControleCaixa::AbrirCaixa(int Caixa, int Operador, bool Imprimir)
{
    using D = TGravacaoMarcada::TDesfecho;
    bool aberto = false;
    qint64 idEntrada = 0;
    try {
        if (Caixa == 0) {
            Mensagem(QStringLiteral("Caixa informado inválido."), MB_ICONERROR);
            return false;
        }
        // An opening whose commit went unanswered is settled first: found, it is this opening.
        if (fGravacaoAbertura->Incerta()) {
            const D d = fGravacaoAbertura->Conferir();
            // While the answer is still unknown, no new attempt starts. An outcome of NaoGravada
            // falls through to a fresh opening below.
            if (d == D::Incerta) {
                Mensagem(QStringLiteral("Não foi possível saber se a abertura do caixa foi gravada: ") +
                             fGravacaoAbertura->Mensagem(),
                         MB_ICONERROR);
                return false;
            }
            if (d == D::Gravada) {
                aberto = true;
                idEntrada = fAberturaPendente;
            }
        }
        // Separates a refusal the user has already been told about from a commit the server turned
        // down. Both end as NaoGravada, but only the second one throws.
        bool recusada = false;
        // Each attempt is the whole opening with its mark; repeated from the guard on when the
        // server aborts it for another station's opening (on a cluster, at the commit).
        const D d = aberto ? D::Gravada : fGravacaoAbertura->Gravar([&] {
            // The body may run several times, so nothing from an aborted attempt may survive into
            // the next one.
            recusada = false;
            idEntrada = 0;
            // Two stations opening one register at the same moment would both insert and leave an
            // open shift behind for ever: the register's guard row is raised first and stays
            // locked until the commit, so the other waits in the server's queue (a bounded time,
            // the window painting) and then finds the shift open; on a cluster the two writes of
            // the row conflict.
            QSqlQuery l(fConexao->database());
            // The first opening inserts the row with 1 and the next raises it to 2. The number is
            // not read here; what matters is the lock that writing the row takes, which relies on
            // idCaixa being a unique key.
            l.prepare(EsperaTrava::Fatia() + QStringLiteral("INSERT INTO caixas_abertura (idCaixa, aberturas) VALUES (?, 1) "
                                                            "ON DUPLICATE KEY UPDATE aberturas = aberturas + 1"));
            l.addBindValue(Caixa);
            // The wait is at least 1, even when fEsperaAbertura is zero or negative.
            if (!EsperaTrava::Executar(l, std::max(1, fEsperaAbertura))) {
                // 1205 is the server's lock wait timeout and means that another station holds the
                // row; other errors are thrown. By default the timeout undoes only the statement,
                // not the transaction, hence the explicit rollback that follows.
                if (l.lastError().nativeErrorCode() != QLatin1String("1205")) throw EMavoError(TextoErroBanco(l));
                fConexao->Rollback();
                recusada = true;
                Mensagem(QStringLiteral("O Caixa ") + entreAspas(TextoCaixa(Caixa)) +
                             QStringLiteral(" está sendo aberto em outra estação, tente novamente."),
                         MB_ICONERROR);
                return false;
            }
            // Has to come after the guard row is locked. Read earlier, it could miss a shift that
            // the other station committed while this one was waiting.
            const UltimoTurno t = LerUltimoTurno(Caixa);
            if (t.existe && t.aberto) {
                // Nothing held while the box is shown.
                fConexao->Rollback();
                recusada = true;
                // Both cases refuse the opening. The shift's own operator gets a plain notice,
                // another operator gets an error naming who has to close first.
                if (t.idOprAbertura == Operador)
                    Mensagem(QStringLiteral("O Caixa ") + entreAspas(t.caixaTexto) + QStringLiteral(" está aberto."),
                             MB_ICONINFORMATION);
                else
                    Mensagem(QStringLiteral("O Caixa ") + entreAspas(t.caixaTexto) + QStringLiteral(" está aberto para operador ") +
                                 entreAspas(t.operadorTexto) + QStringLiteral(", Execute o Fechamento para a troca de Operador."),
                             MB_ICONERROR);
                return false;
            }
            // The shift's key is taken first, so its voucher is read back from exactly this row.
            // (Another station's opening raising the counter meanwhile is waited for.)
            const qint64 novo = GetIdTabela(*fConexao, QStringLiteral("entrada_operadores"));
            QSqlQuery ins(fConexao->database());
            ins.prepare(QStringLiteral("INSERT INTO entrada_operadores (idEntradaOperador, idCaixa, idOprAbertura, dtHrEntrada) "
                                       "VALUES (?, ?, ?, ?)"));
            ins.addBindValue(novo);
            ins.addBindValue(Caixa);
            ins.addBindValue(Operador);
            // This time becomes the lower bound of the shift's balance and of its pending NFC-e
            // check. It is taken inside the attempt, so a repeated attempt stores its own time.
            ins.addBindValue(GetDataHora());
            exec(ins);
            idEntrada = novo;
            // Its voucher is owed with it, until printed (a program ended before prints it at its start).
            if (Imprimir && fServicos) anotarDevido(fGravacaoAbertura->Marca(), Caixa, QLatin1Char('A'), QString::number(novo));
            return true;
        });
        if (d == D::Incerta) {
            // Nothing printed, nothing offered: the same key asks the server first.
            fAberturaPendente = int(idEntrada);
            Mensagem(QStringLiteral("Não foi possível saber se a abertura do caixa foi gravada: ") + fGravacaoAbertura->Mensagem(),
                     MB_ICONERROR);
            return false;
        }
        if (d == D::NaoGravada) {
            if (recusada) return false;   // told why
            // A refused commit stored nothing: the opening fails.
            throw EMavoError(fGravacaoAbertura->Mensagem());
        }
        aberto = true;
    } catch (const std::exception &) {
        // Ends the failed transaction before the error leaves, so the guard row does not stay
        // locked for other stations.
        fConexao->Rollback();
        throw EMavoError(ErroBanco::wrap(QStringLiteral("TControleCaixa.AbrirCaixa"), ErrorReport::textOf(std::current_exception())));
    }
    // The voucher is the stored shift's, printed once: an attempt that then found the register
    // opened by another station has printed nothing.
    if (aberto && Imprimir && fServicos) {
        // Found stored after a restart, its shift is known by its owed voucher only.
        if (idEntrada == 0) {
            ImprimirComprovanteDevido(fGravacaoAbertura->Marca());
        } else {
            ImprimirGravado(QStringLiteral("TControleCaixa.AbrirCaixa"), [&] { fServicos->ImprimirAbertura(int(idEntrada)); });
            // Struck off even when the printer failed, because ImprimirGravado shows that error
            // and then returns normally. The voucher stays owed only if the program ends before
            // this point or the delete itself fails.
            BaixarComprovante(fGravacaoAbertura->Marca());
        }
    }
    return aberto;
}

// True means the register is closed, also when it already was or when another station closed it
// first; false follows a message saying why it is still open or not known to be closed. With
// Imprimir false the closing skips not only the report but also the NFC-e check, the count and the
// withdrawal.
bool TControleCaixa::FecharCaixa(int Caixa, int Operador, bool Imprimir)
{
    using D = TGravacaoMarcada::TDesfecho;
    int idEntrada = 0;
    try {
        if (Caixa == 0) {
            Mensagem(QStringLiteral("Caixa informado inválido."), MB_ICONERROR);
            return false;
        }
        // A closing whose commit went unanswered is settled first: found, it is this closing.
        bool fechado = false;
        if (fGravacaoFechamento->Incerta()) {
            // As in the opening, an outcome of NaoGravada falls through and the closing starts
            // again from reading the shift.
            const D d = fGravacaoFechamento->Conferir();
            if (d == D::Incerta) {
                Mensagem(QStringLiteral("Não foi possível saber se o fechamento do caixa foi gravado: ") +
                             fGravacaoFechamento->Mensagem(),
                         MB_ICONERROR);
                return false;
            }
            if (d == D::Gravada) {
                fechado = true;
                idEntrada = fFechamentoPendente;
            }
        }
        if (!fechado) {
            // Ends the period of the NFC-e check and dates the rows of the count. The closing time
            // stored in the shift is read again in each attempt, after the count and the
            // withdrawal.
            const QDateTime agora = GetDataHora();
            const UltimoTurno t = LerUltimoTurno(Caixa);
            if (!t.existe || !t.aberto) {
                Mensagem(QStringLiteral("O Caixa ") + entreAspas(t.existe ? t.caixaTexto : TextoCaixa(Caixa)) +
                             QStringLiteral(" já está fechado."),
                         MB_ICONERROR);
                return true;
            }
            idEntrada = t.idEntradaOperador;
            // The count's rows stay in memory until the operation that stores them: the withdrawal
            // when there is one (its every attempt posts both), else the closing itself.
            TLinhasBatimento contagem;
            if (Imprimir) {
                // Only warns; pending notes do not stop the closing.
                VerificarNFCePendentes(Caixa, t.dtHrEntrada, agora);
                if (ConfigBool(QStringLiteral("BatimentoDoCaixa"), true)) {
                    // When the count is switched on but no services are installed, `contado` is
                    // false and the closing is refused rather than done uncounted.
                    const bool contado = fServicos && fServicos->BatimentoCaixa(Caixa, Operador, t.dtHrEntrada, agora, contagem);
                    if (!contado) {
                        Mensagem(QStringLiteral("Caixa não fechado."), MB_ICONERROR);
                        return false;
                    }
                }
                // The empty payment type asks for the balance over all types. The count is not
                // posted yet, so it is passed along: with 100.00 in the book and a shortage row of
                // 20.00, `saldo` is 80.00, the amount left to withdraw.
                const Currency saldo = LimiteSangriaDespesa(QString(), Caixa, contagem);
                // A zero or negative balance needs no withdrawal and goes straight on to the
                // closing.
                if (saldo > Currency()) {
                    Mensagem(QStringLiteral("Por favor, realize a sangria para executar o fechamento."), MB_ICONINFORMATION,
                             QStringLiteral("Fechamento do caixa"));
                    const int resultado = fServicos ? fServicos->SangriaFechamento(saldo, contagem) : 0;
                    // Any result other than 14 leaves the shift open, including the 0 used when no
                    // services are installed.
                    if (resultado != 14) {
                        fConexao->Rollback();
                        Mensagem(QStringLiteral("Caixa não fechado."), MB_ICONERROR);
                        return false;
                    }
                    // Left in the list, the rows would be posted a second time by the closing
                    // below.
                    contagem.clear();   // stored with the withdrawal
                }
            }
            // Every attempt writes the whole closing (the count in memory included) with its mark,
            // so a conflict repeats it; the report prints once it is stored.
            bool jaFechado = false;
            const D d = fGravacaoFechamento->Gravar([&] {
                jaFechado = false;
                PostarBatimento(contagem);
                // Another station closing the same shift holds its row to its commit: waited for
                // in the server's queue, the window painting, then told as every busy row is.
                QSqlQuery up(fConexao->database());
                // The condition on dtHrSaida lets only the first closing win: a later one changes
                // 0 rows, which is how jaFechado is found, and it cannot overwrite the stored
                // operator and time.
                up.prepare(EsperaTrava::Fatia() + QStringLiteral("UPDATE entrada_operadores SET idOprFechamento = ?, dtHrSaida = ? "
                                                                "WHERE idEntradaOperador = ? AND dtHrSaida IS NULL"));
                up.addBindValue(Operador);
                up.addBindValue(GetDataHora());
                up.addBindValue(t.idEntradaOperador);
                if (!EsperaTrava::Executar(up, kEsperaTurnoS)) {
                    if (up.lastError().nativeErrorCode() == QLatin1String("1205")) throw EMavoError(ErroBanco::outraEstacao());
                    throw EMavoError(TextoErroBanco(up));
                }
                // That station's closing stored first: this one stores nothing (its count neither).
                jaFechado = up.numRowsAffected() == 0;
                if (jaFechado) return false;
                if (Imprimir && fServicos)
                    anotarDevido(fGravacaoFechamento->Marca(), Caixa, QLatin1Char('F'), QString::number(t.idEntradaOperador));
                return true;
            });
            // Tested before the outcome, because this case also stored nothing and would otherwise
            // be thrown as a refused commit. No report is printed here for a closing that another
            // station made.
            if (jaFechado) {
                Mensagem(QStringLiteral("O Caixa ") + entreAspas(t.caixaTexto) + QStringLiteral(" já está fechado."), MB_ICONERROR);
                return true;
            }
            if (d == D::Incerta) {
                // Kept in memory so that the next FecharCaixa, finding the closing stored, prints
                // the report of this shift without counting again.
                fFechamentoPendente = idEntrada;
                Mensagem(QStringLiteral("Não foi possível saber se o fechamento do caixa foi gravado: ") +
                             fGravacaoFechamento->Mensagem(),
                         MB_ICONERROR);
                return false;
            }
            if (d == D::NaoGravada) throw EMavoError(fGravacaoFechamento->Mensagem());
        }
    } catch (const std::exception &) {
        fConexao->Rollback();
        throw EMavoError(ErroBanco::wrap(QStringLiteral("TControleCaixa.FecharCaixa"), ErrorReport::textOf(std::current_exception())));
    }
    if (Imprimir && fServicos) {
        // Zero means the closing was found stored but this run does not know its shift, so the
        // report is looked up through the mark of its owed voucher.
        if (idEntrada == 0) {
            ImprimirComprovanteDevido(fGravacaoFechamento->Marca());
        } else {
            ImprimirGravado(QStringLiteral("TControleCaixa.FecharCaixa"), [&] { fServicos->ImprimirFechamento(idEntrada); });
            BaixarComprovante(fGravacaoFechamento->Marca());
        }
    }
    return true;
}

// Tells whether the operator may work on the register. With ControleDoCaixa off the answer is yes
// for all registers; a negative Operador asks only whether the register is open, whoever opened
// it.
bool TControleCaixa::VerificarCaixa(int Caixa, int Operador, bool ExibirMsg)
{
    if (!ConfigBool(QStringLiteral("ControleDoCaixa"), false)) return true;
    // A register that cannot be named fails here, before its shifts are read.
    const TReturnString nome = GetNomeCaixa(Caixa);
    if (nome.HasError) return false;
    const QString caixaTexto = QString::number(Caixa) + QStringLiteral(" - ") + nome.Value;
    const UltimoTurno t = LerUltimoTurno(Caixa);
    if (t.existe && t.aberto) {
        if (Operador < 0 || Operador == t.idOprAbertura) return true;
        if (ExibirMsg)
            Mensagem(QStringLiteral("O Caixa ") + entreAspas(caixaTexto) + QStringLiteral(" está aberto para operador ") +
                         entreAspas(t.operadorTexto) + QStringLiteral(", você não tem permissão."),
                     MB_ICONERROR);
        return false;
    }
    if (ExibirMsg)
        Mensagem(QStringLiteral("O Caixa ") + entreAspas(caixaTexto) +
                     QStringLiteral(" está fechado, por favor execute a abertura do caixa."),
                 MB_ICONERROR);
    return false;
}

// Gives the register's last shift whether it is open or closed; only a register without a shift
// counts as an error. Callers have to test HasError before they use Value.
TReturnInteger TControleCaixa::GetIdEntradaOperador(int Caixa)
{
    TReturnInteger r;
    if (Caixa == 0) {
        Mensagem(QStringLiteral("Caixa informado inválido."), MB_ICONERROR);
        return r;
    }
    const UltimoTurno t = LerUltimoTurno(Caixa);
    if (t.existe) {
        r.HasError = false;
        r.Value = t.idEntradaOperador;
        return r;
    }
    Mensagem(QStringLiteral("O Caixa ") + entreAspas(TextoCaixa(Caixa)) +
                 QStringLiteral(" está fechado, por favor execute a abertura do caixa."),
             MB_ICONERROR);
    return r;
}

// HasError is cleared only when the register's row was found, so an empty description is still a
// valid result.
TReturnString TControleCaixa::GetNomeCaixa(int Caixa)
{
    TReturnString r;
    if (Caixa == 0) {
        Mensagem(QStringLiteral("Caixa informado inválido."), MB_ICONERROR);
        return r;
    }
    QSqlQuery q(fConexao->database());
    q.prepare(QStringLiteral("SELECT descricao FROM caixas WHERE idCaixa = ?"));
    q.addBindValue(Caixa);
    exec(q);
    if (q.next()) {
        r.HasError = false;
        r.Value = q.value(0).toString();
        return r;
    }
    Mensagem(QStringLiteral("O Caixa ") + entreAspas(QString::number(Caixa)) + QStringLiteral(" não existe."), MB_ICONERROR);
    return r;
}

// Counts open shifts over all registers, for one operator or, when Operador is zero or negative,
// for all of them.
int TControleCaixa::GetQtdeCaixaAberto(int Operador)
{
    QSqlQuery q(fConexao->database());
    if (Operador > 0) {
        q.prepare(QStringLiteral("SELECT COUNT(*) FROM entrada_operadores WHERE dtHrSaida IS NULL AND idOprAbertura = ?"));
        q.addBindValue(Operador);
    } else {
        q.prepare(QStringLiteral("SELECT COUNT(*) FROM entrada_operadores WHERE dtHrSaida IS NULL"));
    }
    exec(q);
    return q.next() ? q.value(0).toInt() : 0;
}

bool TControleCaixa::GetVendaEmAberto()
{
    try {
        QSqlQuery q(fConexao->database());
        // The query has no register or operator condition, so one such sale anywhere is enough for
        // true.
        q.prepare(QStringLiteral("SELECT COUNT(*) FROM vendas WHERE status = 'A' AND tipo = 'ESP'"));
        exec(q);
        return q.next() && q.value(0).toInt() > 0;
    } catch (const EMavoError &e) {
        throw EMavoError(ErroBanco::wrapColon(QStringLiteral("TControleCaixa.GetVendaEmAberto"), e.message()));
    }
}

// Returns an invalid date after a message when the register is 0, has no shift or is closed.
// LimiteSangriaDespesa passes that value on as the beginning of the register's history.
QDateTime TControleCaixa::RetornaDtAbertura(int Caixa)
{
    if (Caixa == 0) {
        Mensagem(QStringLiteral("Caixa informado inválido."), MB_ICONERROR);
        return {};
    }
    const UltimoTurno t = LerUltimoTurno(Caixa);
    if (t.existe && t.aberto) return t.dtHrEntrada;
    Mensagem(QStringLiteral("O Caixa ") + entreAspas(t.existe ? t.caixaTexto : TextoCaixa(Caixa)) +
                 QStringLiteral(" está fechado, por favor execute a abertura do caixa."),
             MB_ICONERROR);
    return {};
}

void TControleCaixa::VerificarNFCePendentes(int Caixa, const QDateTime &inicio, const QDateTime &fim)
{
    // Counts movements, not their receivables: one NFC-e in three instalments is one pending NFC-e.
    QSqlQuery q(fConexao->database());
    // ADDTIME joins the separate date and time columns so that they can be compared with the
    // shift's bounds. COALESCE keeps rows without a history, since NOT LIKE on NULL gives NULL and
    // would drop them.
    q.prepare(QStringLiteral(
        "SELECT COUNT(DISTINCT m.idMovimentacao) FROM contas c "
        "JOIN movimentacao m ON m.idMovimentacao = c.idOrigem "
        "WHERE c.tpOrigem = 'MOV' AND c.status <> 'C' AND m.tpNota = 'NFCe' AND m.stMov = 'M' AND c.idCaixa = ? "
        "AND ADDTIME(m.dtEmissao, m.hrEmissao) BETWEEN ? AND ? AND COALESCE(c.historico, '') NOT LIKE '%RST:%'"));
    q.addBindValue(Caixa);
    q.addBindValue(sqlDataHora(inicio));
    q.addBindValue(sqlDataHora(fim));
    exec(q);
    const int n = q.next() ? q.value(0).toInt() : 0;
    if (n == 0) return;
    TFonteMensagem fonte;
    fonte.fonte.setBold(true);
    fonte.fonte.setPixelSize(16);
    fonte.cor = Qt::red;
    MensagemTime(QStringLiteral("foram detectadas ") + QString::number(n) +
                     QStringLiteral(" NFCe's em aberto, por favor vá em Estoque >> Saída no Estoque e emita manualmente essas NFCe's."),
                 QStringLiteral("NFCe's Pendentes"), 5, &fonte, TTipoMensagem::tmAviso, false);
}

// Fills one cash-book row and returns its key, which the vouchers use later to read the row back.
// Both dates get the same time.
qint64 TControleCaixa::PostarLivroCaixa(const QDateTime &dt, const QString &tipo, const Currency &valor,
                                        const QString &codTipoPg, const QString &historico,
                                        const QString &codContasCaixa, int operador, int idCaixa)
{
    TLivroCaixaLinha l;
    l.dtLancamento = dt;
    l.dtCadastro = dt;
    l.tipo = tipo;
    l.valor = valor;
    l.codTipoPg = codTipoPg;
    l.historico = historico;
    l.codContasCaixa = codContasCaixa;
    // In a cash-book row `caixa` holds the operator and `idCaixa` the register;
    // ImprimirComprovante reads the two back the same way round.
    l.caixa = operador;
    l.idCaixa = idCaixa;
    return LivroCaixa::Postar(*fConexao, l);
}

// Runs inside the closing's attempt, so the count's rows are stored or dropped together with the
// closing. An empty list posts nothing.
void TControleCaixa::PostarBatimento(const TLinhasBatimento &contagem)
{
    for (const TLivroCaixaLinha &l : contagem) LivroCaixa::Postar(*fConexao, l);
}

// Moves money from CaixaOrigem to CaixaDestino in either case: Tipo decides only how the voucher
// is printed, not which rows are posted. With an empty FormaPG, Valor is ignored and the whole
// positive balance of each payment type is moved. There is no commit here, and a failure halfway
// is thrown for the caller to undo.
bool TControleCaixa::LancaSuprimentoSangria(TSuprimentoSangria Tipo, const QString &FormaPG, const Currency &Valor,
                                            int CaixaOrigem, int CaixaDestino, int Operador, const QString &Login,
                                            const QString &DescricaoPG, TComprovanteCaixa *comprovante)
{
    try {
        QStringList tipos;
        if (FormaPG.isEmpty()) {
            QSqlQuery q(fConexao->database());
            q.prepare(QStringLiteral("SELECT codTipoPg FROM tipo_pg"));
            exec(q);
            while (q.next()) tipos << q.value(0).toString();
        }
        // Both accounts are read before the first row is posted, so a missing setting cannot leave
        // a debit without its credit.
        const QString san = Config(QStringLiteral("codContasCaixaSangria"), QString());
        if (san.isEmpty()) {
            Mensagem(QStringLiteral("Selecione o Cod. de Conta do Caixa para Sangria."), MB_ICONERROR);
            return false;
        }
        const QString sup = Config(QStringLiteral("codContasCaixaSuprimento"), QString());
        if (sup.isEmpty()) {
            Mensagem(QStringLiteral("Selecione o Cod. de Conta do Caixa para Suprimento."), MB_ICONERROR);
            return false;
        }
        TComprovanteCaixa c;
        c.tipo = TComprovanteCaixa::Tipo::SuprimentoSangria;
        c.transferencia = Tipo;
        c.caixaDestino = CaixaDestino;
        c.login = Login;
        c.descricaoPG = DescricaoPG;
        // Posts one transfer as two rows of equal amount and time. Moving 50.00 from register 2 to
        // register 1 gives a debit of 50.00 in 2 with "Destino [1]" and a credit of 50.00 in 1
        // with "Origem [2]". ImprimirComprovante reads the bracketed number back, so this text has
        // to keep its form.
        const auto par = [&](const QString &tipoPg, const Currency &valor) {
            const QDateTime t = GetDataHora();
            // Only the debit's key goes on the voucher; with the credit's key as well, the printed
            // sum would be doubled.
            c.linhas << PostarLivroCaixa(t, QStringLiteral("D"), valor, tipoPg,
                                         QStringLiteral("Sangria do caixa - Destino [") + QString::number(CaixaDestino) +
                                             QLatin1Char(']'),
                                         san, Operador, CaixaOrigem);
            PostarLivroCaixa(t, QStringLiteral("C"), valor, tipoPg,
                             QStringLiteral("Suprimento do caixa - Origem [") + QString::number(CaixaOrigem) + QLatin1Char(']'),
                             sup, Operador, CaixaDestino);
        };
        if (!FormaPG.isEmpty()) {
            par(FormaPG, Valor);
        } else {
            for (const QString &tp : tipos) {
                const Currency saldo = LimiteSangriaDespesa(tp, CaixaOrigem);
                // Balances of 100.00, 0.00 and -5.00 in three types give a single pair of 100.00.
                if (saldo > Currency()) par(tp, saldo);
            }
        }
        if (c.linhas.isEmpty()) {
            // Nothing moved: no voucher for an amount that never left the register.
            UserInteraction::instance().messageBox(QStringLiteral("Não há saldo a transferir."), QStringLiteral("Aviso"),
                                                   MB_ICONINFORMATION, true);
            // Nenhum makes both ImprimirComprovante and AnotarComprovante return at once, so the
            // true returned below leads to no voucher.
            c.tipo = TComprovanteCaixa::Tipo::Nenhum;
        }
        // Filled only on success; the early returns above leave the caller's voucher untouched.
        if (comprovante) *comprovante = c;
        return true;
    } catch (const EMavoError &e) {
        throw EMavoError(ErroBanco::wrap(QStringLiteral("TControleCaixa.LancaSuprimentoSangria"), e.message()));
    }
}

// Posts a single debit in the origin register, with no matching credit elsewhere. As with the
// transfers, there is no commit here.
bool TControleCaixa::LancaDespesa(const QString &ContasCaixa, const QString &FormaPG, const Currency &Valor,
                                  const QString &Descricao, int CaixaOrigem, int Operador, const QString &Login,
                                  const QString &DescricaoPG, TComprovanteCaixa *comprovante)
{
    try {
        const qint64 id = PostarLivroCaixa(GetDataHora(), QStringLiteral("D"), Valor, FormaPG, Descricao, ContasCaixa,
                                           Operador, CaixaOrigem);
        // The voucher is reset first, so nothing from an earlier use, such as a destination
        // register, remains in it.
        if (comprovante) {
            *comprovante = TComprovanteCaixa();
            comprovante->tipo = TComprovanteCaixa::Tipo::Despesa;
            comprovante->linhas = {id};
            comprovante->login = Login;
            comprovante->descricaoPG = DescricaoPG;
        }
        return true;
    } catch (const EMavoError &e) {
        throw EMavoError(ErroBanco::wrap(QStringLiteral("TControleCaixa.LancaDespesa"), e.message()));
    }
}

// Prints from the stored rows rather than from the values once entered, so a voucher owed since an
// earlier run comes out with the same amounts and time. Only the login, the description and the
// fallback destination come from the voucher itself.
void TControleCaixa::ImprimirComprovante(const TComprovanteCaixa &c)
{
    if (c.tipo == TComprovanteCaixa::Tipo::Nenhum || c.linhas.isEmpty() || !fServicos) return;
    // The rows as stored: amounts summed exactly by the server, the operator, the time of the last
    // row, the payment type's description.
    QStringList marcas;
    // Three rows give "?, ?, ?", so the keys are bound as values and not written into the
    // statement.
    for (int i = 0; i < c.linhas.size(); ++i) marcas << QStringLiteral("?");
    QSqlQuery q(fConexao->database());
    // Numbers arrive as text instead of passing through a double. The query delivers
    // ten-thousandths, the unit fromRaw takes: 12.34 comes as 123400.
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    q.prepare(QStringLiteral("SELECT l.idCaixa, l.caixa, l.dtLancamento, CAST(ROUND(l.valor * 10000) AS SIGNED), "
                             "COALESCE(l.historico, ''), COALESCE(t.descricao, '') FROM livro_caixa l "
                             "LEFT JOIN tipo_pg t ON t.codTipoPg = l.codTipoPg WHERE l.idLivroCaixa IN (") +
              marcas.join(QStringLiteral(", ")) + QStringLiteral(") ORDER BY l.idLivroCaixa"));
    for (const qint64 id : c.linhas) q.addBindValue(id);
    exec(q);
    int origem = 0, operador = 0, linhas = 0;
    QDateTime data;
    Currency valor;
    QString historico, descricaoTipo;
    // The rows come in key order, so `data` ends up as the time of the last one, while the history
    // and the type's description are kept from the first.
    while (q.next()) {
        origem = q.value(0).toInt();
        operador = q.value(1).toInt();
        data = q.value(2).toDateTime();
        valor += Currency::fromRaw(q.value(3).toString().toLongLong());
        if (linhas++ == 0) {
            historico = q.value(4).toString();
            descricaoTipo = q.value(5).toString();
        }
    }
    // With a row missing the sum would be too small, so no voucher is printed at all.
    if (linhas != c.linhas.size()) throw EMavoError(QStringLiteral("Lançamento do caixa não encontrado."));
    if (c.tipo == TComprovanteCaixa::Tipo::Despesa) {
        fServicos->ImprimirDespesa(historico, origem, c.descricaoPG, c.login, operador, valor, data);
        return;
    }
    // The other register as the reprint finds it: the number in the history's brackets.
    const int a = int(historico.indexOf(QLatin1Char('['))), b = int(historico.indexOf(QLatin1Char(']')));
    bool ok = false;
    const int destino = a >= 0 && b > a ? historico.mid(a + 1, b - a - 1).toInt(&ok) : 0;
    // A single row is named by its own payment type; several rows may be of different types, so
    // the description given by the caller is used.
    fServicos->ImprimirSuprimentoSangria(c.transferencia, data, valor, origem, ok ? destino : c.caixaDestino, operador,
                                         c.login, linhas == 1 ? descricaoTipo : c.descricaoPG);
}

// Adds the note without a commit, so that it is stored or lost together with the operation it
// belongs to. `referencias` holds the shift's key for types A and F, and cash-book keys joined by
// commas for the others.
void TControleCaixa::anotarDevido(const QString &marca, int caixa, QChar tipo, const QString &referencias, int destino,
                                  const QString &login, const QString &descricaoPG)
{
    QSqlQuery q(fConexao->database());
    q.prepare(QStringLiteral("INSERT INTO caixa_comprovantes_devidos (marca, idCaixa, tipo, referencias, caixaDestino, login, "
                             "descricaoPG) VALUES (?, ?, ?, ?, ?, ?, ?)"));
    q.addBindValue(marca);
    q.addBindValue(caixa);
    q.addBindValue(QString(tipo));
    q.addBindValue(referencias);
    q.addBindValue(destino);
    // Empty, never NULL (a null text binds as NULL).
    q.addBindValue(login.isEmpty() ? QStringLiteral("") : login.left(100));
    q.addBindValue(descricaoPG.isEmpty() ? QStringLiteral("") : descricaoPG.left(100));
    exec(q);
}

void TControleCaixa::AnotarComprovante(const QString &marca, int caixa, const TComprovanteCaixa &c)
{
    if (c.tipo == TComprovanteCaixa::Tipo::Nenhum || c.linhas.isEmpty()) return;
    QStringList ids;
    for (const qint64 id : c.linhas) ids << QString::number(id);
    // imprimirDevido turns these letters back into a voucher, next to the A and F that opening and
    // closing write. The two sides have to change together.
    const QChar tipo = c.tipo == TComprovanteCaixa::Tipo::Despesa                  ? QLatin1Char('D')
                       : c.transferencia == TSuprimentoSangria::ssSangria ? QLatin1Char('S')
                                                                           : QLatin1Char('U');
    anotarDevido(marca, caixa, tipo, ids.join(QLatin1Char(',')), c.caixaDestino, c.login, c.descricaoPG);
}

// Commits on its own, since the operation the voucher belongs to is already stored by now. An
// empty mark is ignored.
void TControleCaixa::BaixarComprovante(const QString &marca)
{
    if (marca.isEmpty()) return;
    QSqlQuery q(fConexao->database());
    q.prepare(QStringLiteral("DELETE FROM caixa_comprovantes_devidos WHERE marca = ?"));
    q.addBindValue(marca);
    if (q.exec() && fConexao->Commit()) return;
    // Left owed: the next start prints it again rather than never.
    fConexao->Rollback();
}

// `filtro` goes into the statement as a column name, so it may only be fixed text, as the two
// callers pass it; the value is bound.
QList<TControleCaixa::TDevido> TControleCaixa::lerDevidos(const QString &filtro, const QVariant &valor)
{
    QList<TDevido> devidos;
    QSqlQuery q(fConexao->database());
    q.prepare(QStringLiteral("SELECT marca, tipo, referencias, caixaDestino, login, descricaoPG FROM caixa_comprovantes_devidos "
                             "WHERE ") + filtro + QStringLiteral(" = ? ORDER BY criado, marca"));
    q.addBindValue(valor);
    exec(q);
    // The type's first character is taken without a test, so the column must not be empty;
    // anotarDevido writes exactly one character.
    while (q.next())
        devidos.push_back({q.value(0).toString(), q.value(2).toString(), q.value(4).toString(), q.value(5).toString(),
                           q.value(1).toString().at(0), q.value(3).toInt()});
    // Ends the read before message boxes and printing, so no transaction stays open while the user
    // or the printer takes time.
    q.finish();
    fConexao->Rollback();
    return devidos;
}

// Rebuilds one owed voucher from its note, prints it and strikes it off. With `avisar` the user is
// first told that the operation was stored, which explains a voucher that appears unasked.
void TControleCaixa::imprimirDevido(const TDevido &d, bool avisar)
{
    const QString naoImpresso = QStringLiteral(", mas o comprovante não foi impresso: ele é impresso agora.");
    ImprimirGravado(QStringLiteral("TControleCaixa.ImprimirComprovantesDevidos"), [&] {
        if (d.tipo == QLatin1Char('A') || d.tipo == QLatin1Char('F')) {
            const int idEntrada = d.referencias.toInt();
            if (d.tipo == QLatin1Char('A')) {
                if (avisar) Mensagem(QStringLiteral("A abertura do caixa foi gravada") + naoImpresso, MB_ICONINFORMATION);
                fServicos->ImprimirAbertura(idEntrada);
            } else {
                if (avisar)
                    Mensagem(QStringLiteral("O fechamento do caixa foi gravado, mas o relatório não foi impresso: ele é impresso agora."),
                             MB_ICONINFORMATION);
                fServicos->ImprimirFechamento(idEntrada);
            }
            return;
        }
        TComprovanteCaixa c;
        c.tipo = d.tipo == QLatin1Char('D') ? TComprovanteCaixa::Tipo::Despesa : TComprovanteCaixa::Tipo::SuprimentoSangria;
        // An expense also gets ssSangria here, without effect, because ImprimirComprovante prints
        // an expense before it looks at this field.
        c.transferencia = d.tipo == QLatin1Char('U') ? TSuprimentoSangria::ssSuprimento : TSuprimentoSangria::ssSangria;
        // Undoes the join of AnotarComprovante: "41,42,43" becomes three keys again.
        for (const QString &id : d.referencias.split(QLatin1Char(','), Qt::SkipEmptyParts)) c.linhas << id.toLongLong();
        c.caixaDestino = d.destino;
        c.login = d.login;
        c.descricaoPG = d.descricaoPG;
        if (avisar) {
            // The amount as stored, exactly.
            QSqlQuery v(fConexao->database());
            // FIND_IN_SET takes the whole list of keys as one bound text, so no placeholder per
            // key is needed. IFNULL turns a sum over no rows into 0.
            v.prepare(QStringLiteral("SELECT CAST(IFNULL(SUM(ROUND(valor * 10000)), 0) AS SIGNED) FROM livro_caixa "
                                     "WHERE FIND_IN_SET(idLivroCaixa, ?) > 0"));
            v.addBindValue(d.referencias);
            exec(v);
            // The sum comes in ten-thousandths: 250.00 arrives as 2500000.
            const Currency valor = v.next() ? Currency::fromRaw(v.value(0).toString().toLongLong()) : Currency();
            v.finish();
            // Portuguese gender decides the wording: only "suprimento" is masculine and takes
            // "gravado", the other two take "gravada".
            const QString nome = d.tipo == QLatin1Char('S')   ? QStringLiteral("A sangria de ")
                                 : d.tipo == QLatin1Char('U') ? QStringLiteral("O suprimento de ")
                                                              : QStringLiteral("A despesa de ");
            Mensagem(nome + CaixaFormatos::C(valor) +
                         (d.tipo == QLatin1Char('U') ? QStringLiteral(" foi gravado") : QStringLiteral(" foi gravada")) + naoImpresso,
                     MB_ICONINFORMATION);
        }
        ImprimirComprovante(c);
    });
    // Ends the reads made while printing, so that the delete below commits nothing but itself.
    fConexao->Rollback();
    // Also reached when printing failed, as the error has been shown by then. Otherwise a voucher
    // that cannot be printed would come back at each later call.
    BaixarComprovante(d.marca);
}

// Returns the number of owed vouchers handled, whether or not each one reached the printer.
int TControleCaixa::imprimirDevidos(const QString &filtro, const QVariant &valor, bool avisar)
{
    QList<TDevido> devidos;
    try {
        // A failed read is shown and counts as no vouchers, so it does not stop the caller.
        devidos = lerDevidos(filtro, valor);
    } catch (...) {
        fConexao->Rollback();
        CaixaErro::Mostrar(QStringLiteral("TControleCaixa.ImprimirComprovantesDevidos"), QStringLiteral("Aviso"), std::current_exception());
        return 0;
    }
    for (const TDevido &d : devidos) imprimirDevido(d, avisar);
    return int(devidos.size());
}

// Prints what one register still owes and tells the user about each voucher. Without services or
// with register 0 nothing is read, and the notes stay for a later call.
int TControleCaixa::ImprimirComprovantesDevidos(int caixa)
{
    if (!fServicos || caixa == 0) return 0;
    return imprimirDevidos(QStringLiteral("idCaixa"), caixa, true);
}

// Prints the voucher of one operation by its mark, without the notice, since the user is in the
// middle of that very opening or closing.
void TControleCaixa::ImprimirComprovanteDevido(const QString &marca)
{
    if (!fServicos || marca.isEmpty()) return;
    imprimirDevidos(QStringLiteral("marca"), marca, false);
}

namespace {

// The five accounts the balance tells apart.
struct ContasSaldo {
    // LerContasSaldo fills these by position, so their order has to match the order of the keys it
    // asks for.
    QString sup, san, est, batE, batS;
};

// The balance's account settings in one statement, read afresh at every call.
ContasSaldo LerContasSaldo(TConexao &conexao)
{
    const QVariantList v = GetConfigs(QStringLiteral("INFOGERAL"),
                                      {QStringLiteral("CODCONTASCAIXASUPRIMENTO"), QStringLiteral("CODCONTASCAIXASANGRIA"),
                                       QStringLiteral("CODCONTACAIXAESTORNO"), QStringLiteral("CODCONTASCAIXABATENTRADA"),
                                       QStringLiteral("CODCONTASCAIXABATSAIDA")},
                                      QString(), conexao);
    return {ConfigTexto(v[0]), ConfigTexto(v[1]), ConfigTexto(v[2]), ConfigTexto(v[3]), ConfigTexto(v[4])};
}

} // namespace

// Returns what came into the register since its opening less what went out, for one payment type
// or, with an empty FormaPG, for all of them. `pendentes` are rows that are not stored yet but
// should already count. The result may be negative, so callers test for more than zero.
Currency TControleCaixa::LimiteSangriaDespesa(const QString &FormaPG, int CaixaOrigem, const TLinhasBatimento &pendentes)
{
    try {
        // For a closed register this shows a message and gives an invalid date, and the period
        // then starts at 1899-12-30.
        const QDateTime dtInicio = RetornaDtAbertura(CaixaOrigem);
        const QDateTime dtFim = GetDataHora();
        const QString inicio = sqlDataHora(dtInicio);
        const QString fim = sqlDataHora(dtFim);
        const ContasSaldo contas = LerContasSaldo(*fConexao);

        // The rows are summed by account and type on the server: each pass below depends on the
        // account and the type alone, so a group's sum counts exactly as its rows one by one.
        // Each amount is first brought to the four-decimal money type as Currency::fromDouble
        // does (ROUND of a double is to nearest, ties to even) and summed as an integer, so no
        // float is ever summed. Account and type are grouped and compared byte for byte, and a
        // NULL account or type is an empty text.
        QString sql = QStringLiteral(
            "SELECT CAST(COALESCE(l.codContasCaixa, '') AS BINARY), CAST(COALESCE(l.tipo, '') AS BINARY), "
            "SUM(CAST(ROUND(l.valor * 10000) AS SIGNED)) FROM livro_caixa l "
            "LEFT JOIN contas c ON c.idConta = l.docGerador "
            "WHERE l.idCaixa = ? AND (c.idConta IS NULL OR COALESCE(c.status, '') <> 'C') "
            "AND l.dtLancamento BETWEEN ? AND ? "
            "AND COALESCE(l.historico, '') NOT LIKE '%[PgCred]%' AND COALESCE(l.historico, '') NOT LIKE '%Pagamento C/Saldo%'");
        // Appended behind the three fixed placeholders, so its value has to be bound last, under
        // the same condition.
        if (!FormaPG.isEmpty()) sql += QStringLiteral(" AND l.codTipoPg = ?");
        // The numbers stand for the first two selected columns, the account and the type.
        sql += QStringLiteral(" GROUP BY 1, 2");
        QSqlQuery q(fConexao->database());
        q.setForwardOnly(true);
        q.setNumericalPrecisionPolicy(QSql::HighPrecision);   // the sum comes as its exact decimal text
        // Rows whose docGerador leads to a conta with status C drop out, while rows that lead to
        // none stay, which is why the join is an outer one.
        q.prepare(sql);
        q.addBindValue(CaixaOrigem);
        q.addBindValue(inicio);
        q.addBindValue(fim);
        if (!FormaPG.isEmpty()) q.addBindValue(FormaPG);
        exec(q);

        Currency entradas, saidas;
        // Adds one amount to the entries, the exits or both, by account and type. With five
        // different accounts set, a credit on an ordinary account raises the entries and a debit
        // raises the exits; a debit on the withdrawal or count-out account raises the exits once,
        // and a credit on the supply or count-in account raises the entries once.
        const auto somar = [&](const QString &conta, const QString &tipo, const Currency &valor) {
            const bool credito = tipo == QLatin1String("C");
            // The supply and count-in accounts are left out because lines further down add them to
            // the entries; taken here as well, their credits would count twice.
            if (conta != contas.sup && conta != contas.batE) {
                if (credito) entradas += valor;
                else if (conta == contas.est || tipo != QLatin1String("D")) entradas -= valor;
            }
            if (conta == contas.sup) entradas += valor;
            if (conta == contas.san) saidas += valor;
            // The withdrawal and count-out accounts have lines of their own, and a debit on the
            // `est` account has already lowered the entries; without these exclusions each would
            // be subtracted twice.
            if (conta != contas.san && conta != contas.est && conta != contas.batS && !credito) saidas += valor;
            if (conta == contas.batE) entradas += valor;
            if (conta == contas.batS) saidas += valor;
        };
        while (q.next()) {
            Currency valor;
            if (!q.value(2).isNull()) {   // a group of NULL amounts adds nothing
                // A sum that does not fit into 64 bits fails here instead of entering the balance
                // as 0.
                bool ok = false;
                valor = Currency::fromRaw(q.value(2).toString().toLongLong(&ok));
                if (!ok) throw EMavoError(QStringLiteral("Saldo do caixa fora do limite de valores: ") + q.value(2).toString());
            }
            // The query casts both columns to binary, so they arrive as raw bytes and are decoded
            // here before the comparison with the settings.
            somar(QString::fromUtf8(q.value(0).toByteArray()), QString::fromUtf8(q.value(1).toByteArray()), valor);
        }
        // Rows not yet posted count under the same conditions as the stored ones.
        const QDateTime desde = dtInicio.isValid() ? dtInicio : QDateTime(QDate(1899, 12, 30), QTime(0, 0));
        for (const TLivroCaixaLinha &l : pendentes) {
            // No conta is looked up for a pending row, so only rows without a docGerador can be
            // counted.
            if (l.idCaixa != CaixaOrigem || (!FormaPG.isEmpty() && l.codTipoPg != FormaPG) || !l.docGerador.isEmpty())
                continue;
            // Whole seconds, as the server keeps them.
            QDateTime dt = l.dtLancamento;
            dt.setTime(QTime(dt.time().hour(), dt.time().minute(), dt.time().second()));
            // Both ends are included, as BETWEEN does. The rows of a count carry a time taken
            // before dtFim and after the opening, so they count.
            if (dt < desde || dt > dtFim) continue;
            // The same two history marks that the query leaves out.
            if (l.historico.contains(QLatin1String("[PgCred]"), Qt::CaseInsensitive) ||
                l.historico.contains(QLatin1String("Pagamento C/Saldo"), Qt::CaseInsensitive))
                continue;
            somar(l.codContasCaixa, l.tipo, l.valor);
        }
        // A supply of 50.00, a sale of 100.00, an expense of 30.00 and a withdrawal of 40.00 give
        // entries of 150.00 and exits of 70.00, so 80.00 is left.
        return entradas - saidas;
    } catch (const EMavoError &e) {
        throw EMavoError(ErroBanco::wrap(QStringLiteral("TControleCaixa.LimiteSangriaDespesa"), e.message()));
    }
}

QStringList TControleCaixa::ImprimirCaixa(int IdEntrada)
{
    // Builds the on-screen form, which accepts an open shift; the current time then stands in for
    // its missing end.
    return CaixaRelatorio::Textos(CaixaRelatorio::Turno(*fConexao, IdEntrada, CaixaRelatorio::TOpcoes{true, 48}, GetDataHora()));
}

void TControleCaixa::ExibirPrevia(int Caixa)
{
    const TReturnInteger id = GetIdEntradaOperador(Caixa);
    // GetIdEntradaOperador has already told the user why there is nothing to show. Since it
    // accepts closed shifts too, the preview also works after a closing.
    if (id.HasError) return;
    const QStringList linhas = ImprimirCaixa(id.Value);
    TfrmVisualizarCaixa frm;
    frm.SetLinhas(linhas);
    frm.exec();
}
