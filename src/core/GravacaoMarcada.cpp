#include "core/GravacaoMarcada.h"

#include "core/AppPaths.h"
#include "core/Clock.h"
#include "core/Connection.h"
#include "core/DeviceWait.h"
#include "core/PontoDeTeste.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

namespace {
constexpr int kPassoEsperaMs = 20;
constexpr int kConsultasSessao = TGravacaoMarcada::kEsperaSessaoMs / kPassoEsperaMs;
constexpr qint64 kIntervaloLimpezaMs = 3600 * 1000;
// When this thread last cleared the old marks (program clock); the first marked write clears.
thread_local qint64 t_ultimaLimpeza = -1;

bool linkPerdido(int codigo) { return codigo >= 2000 && codigo < 3000; }
}

void TGravacaoMarcada::Lembrar(const QString &nome)
{
    m_arquivo = AppPaths::file(QStringLiteral("gravacoes/") + nome);
    QFile f(m_arquivo);
    if (!f.open(QIODevice::ReadOnly)) return;
    const QStringList l = QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'));
    if (l.size() < 2 || l[0].trimmed().isEmpty()) return;
    m_pendente = m_ultima = l[0].trimmed();
    m_sessaoPendente = l[1].trimmed().toLongLong();
    // A file of an earlier version has no server start: unknown, and the old session is ended as before.
    bool ok = false;
    const qint64 inicio = l.size() > 2 ? l[2].trimmed().toLongLong(&ok) : -1;
    m_inicioPendente = ok ? inicio : -1;
}

void TGravacaoMarcada::guardarPendente()
{
    if (m_arquivo.isEmpty()) return;
    QDir().mkpath(QFileInfo(m_arquivo).absolutePath());
    QSaveFile f(m_arquivo);
    if (!f.open(QIODevice::WriteOnly)) return;
    f.write((m_pendente + QLatin1Char('\n') + QString::number(m_sessaoPendente) + QLatin1Char('\n') +
             QString::number(m_inicioPendente) + QLatin1Char('\n'))
                .toLatin1());
    f.commit();
}

void TGravacaoMarcada::soltarPendente()
{
    m_pendente.clear();
    m_sessaoPendente = -1;
    m_inicioPendente = -1;
    if (!m_arquivo.isEmpty()) QFile::remove(m_arquivo);
}

bool TGravacaoMarcada::Marcar()
{
    m_marca = m_ultima = QUuid::createUuid().toString(QUuid::Id128);
    QSqlQuery q(m_conexao.database());
    q.prepare(QStringLiteral("INSERT INTO mavopdv_gravacoes (marca) VALUES (?)"));
    q.addBindValue(m_marca);
    if (q.exec()) return true;
    m_mensagem = TextoErroBanco(q);   // notes a conflict too
    m_marca.clear();
    return false;
}

TGravacaoMarcada::TDesfecho TGravacaoMarcada::Confirmar()
{
    if (m_marca.isEmpty() && !Marcar()) {
        m_conexao.Rollback();
        return TDesfecho::NaoGravada;
    }
    const QString marca = m_marca;
    m_marca.clear();   // each attempt has its own: an old one never answers for a later commit
    const qint64 sessao = m_conexao.connectionId(), inicio = m_conexao.inicioServidor();
    if (m_conexao.Commit()) {
        m_mensagem.clear();
        PontoDeTeste::Passar(PontoDeTeste::kGravacaoConfirmada);
        limparMarcasAntigas();
        return TDesfecho::Gravada;
    }
    m_mensagem = m_conexao.lastErrorText();
    if (!marca.isEmpty() && linkPerdido(m_conexao.lastErrorNumber())) {
        m_pendente = marca;
        m_sessaoPendente = sessao;
        m_inicioPendente = inicio;
        // Kept before it is asked: a program ended now still knows what to ask at its restart.
        guardarPendente();
        return conferir();
    }
    m_conexao.Rollback();
    return TDesfecho::NaoGravada;
}

TGravacaoMarcada::TDesfecho TGravacaoMarcada::Conferir()
{
    if (!Incerta()) return TDesfecho::Gravada;
    return conferir();
}

TGravacaoMarcada::TDesfecho TGravacaoMarcada::conferir()
{
    // A new session: the old one is the one to end (a live link on the same session cannot be
    // the one whose COMMIT went unanswered).
    if (m_conexao.connectionId() == m_sessaoPendente || !m_conexao.ping()) {
        if (!m_conexao.reconnect()) {
            m_mensagem = m_conexao.lastErrorText();
            return TDesfecho::Incerta;
        }
    }
    QSqlQuery q(m_conexao.database());
    const auto falhou = [&] {
        m_mensagem = TextoErroBanco(q);
        m_conexao.Rollback();
        return TDesfecho::Incerta;
    };
    // A server started again since the COMMIT ended the old session with its restart (its
    // transaction committed or not before it), and its id may be another station's now.
    const bool reiniciado = m_inicioPendente >= 0 && m_conexao.inicioServidor() >= 0 &&
                            m_conexao.inicioServidor() != m_inicioPendente;
    // Ended at the server: a COMMIT of it still on its way can no longer land. A session already
    // gone is no thread the server knows (1094).
    if (!reiniciado && !q.exec(QStringLiteral("KILL CONNECTION %1").arg(m_sessaoPendente)) &&
        q.lastError().nativeErrorCode().toInt() != 1094)
        return falhou();
    // The server ends it asynchronously: its transaction is over (committed or rolled back) once
    // the session has left the process list.
    const qint64 inicio = Clock::elapsedMs();
    for (int n = 0; !reiniciado; ++n) {
        q.prepare(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = ?"));
        q.addBindValue(m_sessaoPendente);
        if (!q.exec() || !q.next()) return falhou();
        if (q.value(0).toLongLong() == 0) break;
        if (n >= kConsultasSessao || Clock::elapsedMs() - inicio >= kEsperaSessaoMs) {
            m_mensagem = QStringLiteral("A sessão anterior ainda está ativa no servidor de banco de dados.");
            m_conexao.Rollback();
            return TDesfecho::Incerta;
        }
        DeviceWait::sleep(kPassoEsperaMs);
    }
    // A locking read: were the old transaction still being ended, this waits for its end.
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM mavopdv_gravacoes WHERE marca = ? LOCK IN SHARE MODE"));
    q.addBindValue(m_pendente);
    if (!q.exec() || !q.next()) return falhou();
    const bool gravada = q.value(0).toLongLong() > 0;
    q.finish();
    m_conexao.Rollback();
    soltarPendente();
    return gravada ? TDesfecho::Gravada : TDesfecho::NaoGravada;
}

TGravacaoMarcada::TDesfecho TGravacaoMarcada::Gravar(const std::function<bool()> &tentativa)
{
    m_mensagem.clear();
    if (Incerta()) {
        const TDesfecho d = conferir();
        if (d != TDesfecho::NaoGravada) return d;
    }
    // The caller's earlier work is not this write's: a repeat's rollback must not take it.
    if (!m_conexao.Commit()) {
        m_mensagem = m_conexao.lastErrorText();
        m_conexao.Rollback();
        return TDesfecho::NaoGravada;
    }
    TDesfecho desfecho = TDesfecho::NaoGravada;
    try {
        ConflitoBanco::Repetir(m_conexao, [&] {
            desfecho = TDesfecho::NaoGravada;
            if (!Marcar() || !tentativa()) return false;
            desfecho = Confirmar();
            // Stored, or perhaps stored: never run again.
            return desfecho != TDesfecho::NaoGravada;
        });
    } catch (...) {
        m_marca.clear();
        m_conexao.Rollback();
        throw;
    }
    if (desfecho == TDesfecho::NaoGravada) {
        m_marca.clear();
        m_conexao.Rollback();
    }
    return desfecho;
}

void TGravacaoMarcada::limparMarcasAntigas()
{
    const qint64 agora = Clock::elapsedMs();
    if (t_ultimaLimpeza >= 0 && agora - t_ultimaLimpeza < kIntervaloLimpezaMs) return;
    t_ultimaLimpeza = agora;
    // A transaction of its own after the write's; rows another station is clearing are left to it.
    QSqlQuery q(m_conexao.database());
    if (q.exec(QStringLiteral("SET STATEMENT innodb_lock_wait_timeout = 0 FOR DELETE FROM mavopdv_gravacoes"
                              " WHERE criada < NOW() - INTERVAL %1 DAY")
                   .arg(kDiasMarca)) &&
        m_conexao.Commit())
        return;
    m_conexao.Rollback();
}
