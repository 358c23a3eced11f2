#include "core/ComandoPreparado.h"

#include <QMutex>
#include <QMutexLocker>
#include <deque>
#include <unordered_map>

namespace {
// A connection's kept statements, the oldest first; a few dozen texts cover a sale's statements.
constexpr int kMaximo = 64;

struct Guardado {
    QString sql;
    std::unique_ptr<QSqlQuery> q;
};
struct DaConexao {
    quint64 geracao = 0;
    std::deque<Guardado> lista;
};

QMutex g_mutex;
std::unordered_map<QString, DaConexao> &conexoes()
{
    static std::unordered_map<QString, DaConexao> c;
    return c;
}
quint64 g_geracao = 0;   // a new one at every Esquecer: statements of an older session are not taken back
}

TComandoPreparado::TComandoPreparado(const QSqlDatabase &db, const QString &sql) : m_conexao(db.connectionName()), m_sql(sql)
{
    {
        QMutexLocker trava(&g_mutex);
        DaConexao &c = conexoes()[m_conexao];
        if (c.geracao == 0) c.geracao = ++g_geracao;
        m_geracao = c.geracao;
        for (auto it = c.lista.begin(); it != c.lista.end(); ++it)
            if (it->sql == sql) {
                m_q = std::move(it->q);
                c.lista.erase(it);
                m_preparado = true;
                return;
            }
    }
    m_q = std::make_unique<QSqlQuery>(db);
    m_q->setForwardOnly(true);
    m_preparado = m_q->prepare(sql);
}

TComandoPreparado::TComandoPreparado(TComandoPreparado &&o) noexcept = default;
TComandoPreparado &TComandoPreparado::operator=(TComandoPreparado &&o) noexcept = default;

TComandoPreparado::~TComandoPreparado()
{
    if (!m_q || !m_preparado) return;
    m_q->finish();
    QMutexLocker trava(&g_mutex);
    auto achado = conexoes().find(m_conexao);
    // The connection was opened again or closed meanwhile: the statement was its old session's.
    if (achado == conexoes().end() || achado->second.geracao != m_geracao) return;
    for (const Guardado &g : achado->second.lista)
        if (g.sql == m_sql) return;   // another holder gave the same text back first
    achado->second.lista.push_back({m_sql, std::move(m_q)});
    if (int(achado->second.lista.size()) > kMaximo) achado->second.lista.pop_front();
}

void TComandoPreparado::Esquecer(const QString &nomeConexao)
{
    DaConexao velha;
    {
        QMutexLocker trava(&g_mutex);
        auto achado = conexoes().find(nomeConexao);
        if (achado == conexoes().end()) return;
        velha = std::move(achado->second);
        conexoes().erase(achado);
    }
    // Closed outside the lock: closing a statement may talk to the server.
}

int TComandoPreparado::Guardados(const QString &nomeConexao)
{
    QMutexLocker trava(&g_mutex);
    auto achado = conexoes().find(nomeConexao);
    return achado == conexoes().end() ? 0 : int(achado->second.lista.size());
}
