#include "core/ChavesEstacao.h"

#include "core/ClassErrors.h"
#include "core/Connection.h"
#include "core/DeviceWait.h"
#include "core/ErroBanco.h"
#include "core/EsperaTrava.h"

#include <QAtomicInt>
#include <QHash>
#include <QMutex>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <algorithm>
#include <map>
#include <memory>

namespace {

// Every table of the sale keyed by getId, in the one order every block statement takes them: two
// stations filling blocks of the same tables then lock their counter rows in the same order.
const QStringList &tabelasEmBlocos()
{
    static const QStringList t = {QStringLiteral("vendas"),       QStringLiteral("itens_vendas"),  QStringLiteral("plano_vendas"),
                                  QStringLiteral("movimentacao"), QStringLiteral("itens"),         QStringLiteral("itens_grade"),
                                  QStringLiteral("contas"),       QStringLiteral("livro_caixa"),   QStringLiteral("comissoes"),
                                  QStringLiteral("diferenca"),    QStringLiteral("servicos"),      QStringLiteral("servicos_itens"),
                                  QStringLiteral("pontuacao_fidelidade")};
    return t;
}

int ordem(const QString &tabela) { return int(tabelasEmBlocos().indexOf(tabela.toLower())); }

// How long a block statement waits for a counter row another transaction holds.
constexpr int kEsperaSegundos = 10;

// The second connection of one connection of the station and the keys it took and has not handed out.
struct TEstacao {
    QString nome;          // the second connection's name
    QString parametros;    // the first connection's when the second was made from it
    QHash<QString, QList<qint64>> livres;
};

QMutex g_mutex;
std::map<QString, std::shared_ptr<TEstacao>> g_estacoes;
QAtomicInt g_seq;

QString parametros(const QSqlDatabase &db)
{
    return QStringList{db.driverName(), db.hostName(), QString::number(db.port()), db.userName(), db.password(),
                       db.databaseName(), db.connectOptions()}
        .join(QLatin1Char('\n'));
}

std::shared_ptr<TEstacao> estacao(const QSqlDatabase &db)
{
    QMutexLocker trava(&g_mutex);
    std::shared_ptr<TEstacao> &e = g_estacoes[db.connectionName()];
    if (!e) {
        e = std::make_shared<TEstacao>();
        e->nome = QStringLiteral("%1_chaves_%2").arg(db.connectionName()).arg(g_seq.fetchAndAddRelaxed(1));
    }
    return e;
}

void fechar(const QString &nome)
{
    if (!QSqlDatabase::contains(nome)) return;
    QSqlDatabase::database(nome, false).close();
    QSqlDatabase::removeDatabase(nome);
}

// The second connection, made from the first (same server or node, same account and options).
// Its sessions stay in autocommit: each statement is its own transaction.
bool abrir(TEstacao &e, const QSqlDatabase &db, QSqlError &erro)
{
    const QString p = parametros(db);
    if (e.parametros != p) {
        // Another server or database under the same connection name: its counters are not these.
        fechar(e.nome);
        e.livres.clear();
        e.parametros = p;
    }
    if (QSqlDatabase::contains(e.nome) && QSqlDatabase::database(e.nome, false).isOpen()) return true;
    QSqlDatabase d = QSqlDatabase::contains(e.nome) ? QSqlDatabase::database(e.nome, false)
                                                     : QSqlDatabase::cloneDatabase(db, e.nome);
    QSqlQuery q(d);
    if (!d.open()) {
        erro = d.lastError();
        return false;
    }
    // The first connection's bounds on lock waits too (its link bounds came with the clone).
    if (!q.exec(QStringLiteral("SET autocommit = 1")) || !q.exec(TConexao::ComandoLimites())) {
        erro = q.lastError();
        d.close();
        return false;
    }
    return true;
}

bool perdida(const QSqlError &erro, const QSqlDatabase &d)
{
    const int codigo = erro.nativeErrorCode().toInt();
    return !d.isOpen() || erro.type() == QSqlError::ConnectionError || (codigo >= 2000 && codigo < 3000);
}

// getId called `quantos` times per table in one statement, the tables one after another, so each
// gets the numbers it would by a statement of its own.
bool umComando(QSqlQuery &q, const QList<QPair<QString, int>> &quantos, QList<QList<qint64>> &keys, bool emFatias = false)
{
    keys = QList<QList<qint64>>(quantos.size());
    int maior = 0;
    QStringList partes;
    for (int t = 0; t < quantos.size(); ++t) {
        if (quantos[t].second <= 0) continue;
        maior = std::max(maior, quantos[t].second);
        partes << QStringLiteral("SELECT %1 AS t, getId(?) AS id FROM n WHERE n.i <= ?").arg(t);
    }
    if (partes.isEmpty()) return true;
    q.setForwardOnly(true);
    if (!q.prepare((emFatias ? EsperaTrava::Fatia() : QString()) +
                   QStringLiteral("WITH RECURSIVE n (i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) ") +
                   partes.join(QStringLiteral(" UNION ALL "))))
        return false;
    q.addBindValue(maior);
    for (const auto &t : quantos) {
        if (t.second <= 0) continue;
        q.addBindValue(t.first);
        q.addBindValue(t.second);
    }
    if (!(emFatias ? EsperaTrava::Executar(q, kEsperaSegundos) : q.exec())) return false;
    while (q.next()) {
        const int t = q.value(0).toInt();
        bool ok = false;
        const qint64 id = q.value(1).toString().toLongLong(&ok);
        if (t < 0 || t >= keys.size() || !ok || id <= 0) continue;
        keys[t] << id;
    }
    return true;
}

QString nomes(const QList<QPair<QString, int>> &quantos)
{
    QStringList n;
    for (const auto &t : quantos) n << t.first;
    return n.join(QStringLiteral(", "));
}

// Fills the blocks of the tables short of their need (in the fixed order) from the second
// connection: each block covers several sales, ten times the need and at least kBloco keys.
void encher(TEstacao &e, const QSqlDatabase &db, const QList<QPair<QString, int>> &faltas)
{
    QList<QPair<QString, int>> pedido;
    for (const auto &[tabela, n] : faltas) pedido.append({tabela, std::max(ChavesEstacao::kBloco, 10 * n)});
    bool reaberta = false;
    for (int tentativa = 1;; ++tentativa) {
        QSqlError erro;
        if (!abrir(e, db, erro)) {
            if (!reaberta) {
                reaberta = true;
                continue;
            }
            throw EMavoError(TextoErroBanco(erro, nullptr));
        }
        const QSqlDatabase d = QSqlDatabase::database(e.nome, false);
        QList<QList<qint64>> keys;
        {
            QSqlQuery q(d);
            // A counter row another transaction holds (a back-office load, a station's rows of
            // the older program) is waited for in the server's lock queue, the window painting.
            if (umComando(q, pedido, keys, true)) {
                for (int t = 0; t < pedido.size(); ++t) {
                    if (keys[t].size() != pedido[t].second)
                        throw EMavoError(QStringLiteral("Não foi possível obter a id de %1.").arg(pedido[t].first));
                    e.livres[pedido[t].first] += keys[t];
                }
                return;
            }
            erro = q.lastError();
        }
        // Its own transaction held a counter for one statement: on a cluster another node's
        // commit of the same counter aborts it, and nothing of the caller's transaction is lost
        // by trying again.
        const int codigo = erro.nativeErrorCode().toInt();
        if (codigo == 1205) throw EMavoError(ChavesEstacao::TextoOcupado());
        if (codigo == 1213 && tentativa < ConflitoBanco::kTentativas) {
            DeviceWait::sleep(ConflitoBanco::PausaMs(tentativa));
            continue;
        }
        if (perdida(erro, d) && !reaberta) {
            // Keys the lost statement may have taken stay unused: a gap.
            reaberta = true;
            fechar(e.nome);
            continue;
        }
        if (erro.nativeErrorCode().isEmpty() && !perdida(erro, d))
            throw EMavoError(QStringLiteral("Não foi possível obter a id de %1.").arg(nomes(pedido)));
        throw EMavoError(TextoErroBanco(erro, d.driver()));
    }
}

} // namespace

namespace ChavesEstacao {

bool EmBlocos(const QString &tabela) { return ordem(tabela) >= 0; }

QString TextoOcupado() { return ErroBanco::outraEstacao(); }

QList<QList<qint64>> Tomar(const QSqlDatabase &db, const QList<QPair<QString, int>> &quantos)
{
    QList<QList<qint64>> keys(quantos.size());
    QList<QPair<QString, int>> daConexao;   // the other tables, on the caller's connection
    QList<int> posicoes;
    QList<QPair<QString, int>> emBlocos;
    for (int t = 0; t < quantos.size(); ++t) {
        if (quantos[t].second <= 0) continue;
        if (EmBlocos(quantos[t].first)) {
            emBlocos.append({quantos[t].first.toLower(), quantos[t].second});
        } else {
            daConexao.append(quantos[t]);
            posicoes << t;
        }
    }
    if (!daConexao.isEmpty()) {
        QSqlQuery q(db);
        QList<QList<qint64>> deles;
        // Held inside the caller's transaction to its commit: another station's raise of the same
        // counter is waited for like a block's.
        if (!umComando(q, daConexao, deles, true)) {
            if (q.lastError().nativeErrorCode() == QLatin1String("1205")) throw EMavoError(TextoOcupado());
            throw EMavoError(TextoErroBanco(q));
        }
        for (int i = 0; i < posicoes.size(); ++i) keys[posicoes[i]] = deles[i];
    }
    if (emBlocos.isEmpty()) return keys;
    const std::shared_ptr<TEstacao> e = estacao(db);
    // What each table needs in all (a table may be asked twice in one call), in the fixed order.
    QList<QPair<QString, int>> faltas;
    std::map<int, QPair<QString, int>> precisa;
    for (const auto &[tabela, n] : emBlocos) {
        QPair<QString, int> &p = precisa[ordem(tabela)];
        p.first = tabela;
        p.second += n;
    }
    for (const auto &[posicao, p] : precisa) {
        if (int(e->livres.value(p.first).size()) < p.second) faltas.append(p);
    }
    if (!faltas.isEmpty()) encher(*e, db, faltas);
    for (int t = 0; t < quantos.size(); ++t) {
        if (quantos[t].second <= 0 || !EmBlocos(quantos[t].first)) continue;
        QList<qint64> &livres = e->livres[quantos[t].first.toLower()];
        keys[t] = livres.mid(0, quantos[t].second);
        livres.remove(0, quantos[t].second);
    }
    return keys;
}

void Esquecer(const QString &nomeConexao)
{
    std::shared_ptr<TEstacao> e;
    {
        QMutexLocker trava(&g_mutex);
        const auto it = g_estacoes.find(nomeConexao);
        if (it == g_estacoes.end()) return;
        e = it->second;
        g_estacoes.erase(it);
    }
    fechar(e->nome);
}

} // namespace ChavesEstacao
