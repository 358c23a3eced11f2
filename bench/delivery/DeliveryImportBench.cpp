// bench_delivery_import [--runs N] [--socket S]
// One polling cycle of TDeliveryManipulator (events, 20 orders of 10 items each fetched, each
// imported as a pending sale with its customer and items under its savepoint, the commit, the
// acknowledgment) against the delivery stand-in on loopback; beside the same exchanges made by
// the platform client (events, the 20 orders, the acknowledgment) plus the rows the cycle wrote
// inserted again by bound INSERTs and one commit, in the same run on the same server. Prints the
// medians and the ratio (goal: at most 2x).
#include "BenchServer.h"
#include "core/Clock.h"
#include "core/ConfigTable.h"
#include "core/MachineId.h"
#include "core/SecretStore.h"
#include "delivery/ConfigDelivery.h"
#include "delivery/DeliveryManipulator.h"
#include "delivery/DeliveryWeb.h"
#include "support/TestDatabase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlRecord>

namespace {

// These sizes drive the queued orders, the seeded products and the check after each cycle, which
// expects 20 sales and 20 x 10 = 200 items.
constexpr int kPedidos = 20;
constexpr int kItens = 10;

// The stand-in as a child process, driven by its control lines.
class TStandIn {
public:
    // Waits for the child's first line, "pronto " followed by the port number. If that line does
    // not arrive, m_porta stays 0, which main takes as a failed start.
    explicit TStandIn(const QString &pki)
    {
        // The child's error output goes straight to the terminal, so that its standard output
        // carries only the lines that linha reads.
        m_p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_p.start(QStringLiteral(DELIVERY_STANDIN), {"--cert", pki + "/server.pem", "--chave", pki + "/server.key"});
        const QByteArray l = linha();
        if (l.startsWith("pronto ")) m_porta = l.mid(7).trimmed().toInt();
    }
    // Closing the input gives the child the chance to end by itself. After 3 seconds it is killed,
    // and the last wait collects it before the QProcess member is destroyed.
    ~TStandIn()
    {
        m_p.closeWriteChannel();
        if (!m_p.waitForFinished(3000)) m_p.kill();
        m_p.waitForFinished(3000);
    }
    int porta() const { return m_porta; }
    // Sends one command and waits for its one reply line before returning, so replies stay matched
    // to their commands. A timeout gives an empty line and therefore false.
    bool controlar(const QByteArray &l)
    {
        m_p.write(l + '\n');
        m_p.waitForBytesWritten(5000);
        return linha().startsWith("ok");
    }

private:
    // Returns the next full line without its newline, or an empty array when none comes. Data can
    // arrive in pieces or with several lines at once, so m_saida keeps the rest for the next call:
    // from "ok\nok\n" it returns "ok" and leaves "ok\n". The 20 seconds limit each wait, not the
    // whole call.
    QByteArray linha()
    {
        while (!m_saida.contains('\n') && m_p.waitForReadyRead(20000)) m_saida += m_p.readAllStandardOutput();
        const int fim = m_saida.indexOf('\n');
        if (fim < 0) return {};
        const QByteArray l = m_saida.left(fim);
        m_saida.remove(0, fim + 1);
        return l;
    }
    QProcess m_p;
    QByteArray m_saida;
    int m_porta = 0;
};

// Builds the JSON of one order. Item 4, for example, has quantity 1 + 4 % 3 = 2, price 6.5 and
// external code 4, which is also the id of a seeded product. The payment of 125 is the subtotal of
// 120 plus the fee of 5. fone is padded to seven digits, so 1005 gives the phone 11990001005.
QByteArray pedido(const QString &id, int n, int fone)
{
    QStringList itens;
    for (int i = 1; i <= kItens; ++i)
        itens << QStringLiteral(R"({"name":"Item %1","quantity":%2,"price":%3.5,"externalCode":"%1"})").arg(i).arg(1 + i % 3).arg(i + 2);
    // The item list is put in last, so that no later arg call searches its text for place markers.
    return QStringLiteral(R"({"id":"%1","createdAt":"2026-12-16T12:10:00Z","subTotal":120,"deliveryFee":5,)"
                          R"("customer":{"name":"Cliente %2","phone":"1199%3"},"items":[%4],)"
                          R"("payments":[{"name":"DINHEIRO","value":125,"prepaid":false,"changeFor":150}],)"
                          R"("deliveryAddress":{"city":"CAMPINAS","neighborhood":"Centro","streetName":"Rua %2","streetNumber":"%2"}})")
        .arg(id)
        .arg(n)
        .arg(fone, 7, 10, QLatin1Char('0'))
        .arg(itens.join(QLatin1Char(',')))
        .toUtf8();
}

// New customers each round (phones of their own), as new orders bring.
bool enfileirar(TStandIn &s, const QString &rodada, int base)
{
    // Order i of round R3 gets the id R3-i, and its event the same id with an "e" in front. The
    // order is registered before the event that refers to it, and the first command not answered
    // with "ok" stops the round.
    for (int i = 0; i < kPedidos; ++i) {
        const QByteArray id = QStringLiteral("%1-%2").arg(rodada).arg(i).toUtf8();
        if (!s.controlar("pedido 2me " + id + ' ' + pedido(QString::fromUtf8(id), i, base + i)) ||
            !s.controlar("evento 2me e" + id + " PENDING_APPROVAL " + id))
            return false;
    }
    return true;
}

// The rows of one table as read back, with the name of its key column, which inserir needs in
// order to give the copies new keys.
struct Tabela {
    QString nome;
    QString chave;
    QList<QSqlRecord> linhas;
};

// Runs a query with one LIKE placeholder, bound to the prefix plus %. A failed query is printed
// and gives an empty list; for the sales and the items, main's count check then ends the run.
QList<QSqlRecord> ler(TConexao &c, const QString &sql, const QString &prefixo)
{
    QList<QSqlRecord> r;
    QSqlQuery q(c.database());
    q.prepare(sql);
    q.addBindValue(prefixo + QLatin1Char('%'));
    if (!q.exec()) std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
    while (q.next()) r << q.record();
    return r;
}

// What the cycle of that round wrote, read back (not timed).
std::vector<Tabela> escrito(TConexao &c, const QString &rodada)
{
    // The hyphen keeps rounds apart: R1-% matches R1-3 but neither R10-3 nor R1b-3.
    const QString p = rodada + QLatin1Char('-');
    // The order matters twice: main reads the sales at index 2 and the items at index 3, and
    // inserir writes the tables in this order, so customers come before sales and sales before
    // their items. The join returns a person once per sale, so two sales sharing a customer would
    // put that person in the list twice.
    return {
        {QStringLiteral("vendas_eventos"), QStringLiteral("id"),
         ler(c, QStringLiteral("SELECT * FROM vendas_eventos WHERE correlationId LIKE ?"), p)},
        {QStringLiteral("pessoas"), QStringLiteral("idPessoa"),
         ler(c, QStringLiteral("SELECT p.* FROM pessoas p JOIN vendas v ON v.idCliente = p.idPessoa WHERE v.correlationId LIKE ?"), p)},
        {QStringLiteral("vendas"), QStringLiteral("idVenda"), ler(c, QStringLiteral("SELECT * FROM vendas WHERE correlationId LIKE ?"), p)},
        {QStringLiteral("itens_vendas"), QStringLiteral("idVendaItem"),
         ler(c, QStringLiteral("SELECT i.* FROM itens_vendas i JOIN vendas v ON v.idVenda = i.idVenda WHERE v.correlationId LIKE ?"), p)},
    };
}

// The reference rows get keys of their own: the originals plus an offset, ids of events suffixed.
bool inserir(TConexao &c, const std::vector<Tabela> &tabelas, qint64 deslocamento)
{
    for (const Tabela &t : tabelas) {
        // An empty list has no first record to take the columns from.
        if (t.linhas.isEmpty()) continue;
        // One statement is prepared per table and executed again for each row, with the values
        // bound in the column order of the first record.
        QSqlQuery q(c.database());
        if (!bench::prepararInsercao(q, t.nome, t.linhas.first())) return false;
        for (const QSqlRecord &linha : t.linhas) {
            for (int i = 0; i < linha.count(); ++i) {
                const QString coluna = linha.fieldName(i);
                const QVariant v = linha.value(i);
                // Event ids are text, so they get a suffix instead of an offset. idVenda and
                // idCliente move by the same offset as the keys they point to: sale 12 becomes
                // 1000012, and so does idVenda in its items. A null stays null, since converting
                // it would turn it into the offset itself.
                if (coluna == QLatin1String("id") && t.nome == QLatin1String("vendas_eventos")) q.addBindValue(v.toString() + QStringLiteral("-ref"));
                else if (coluna == t.chave || coluna == QLatin1String("idVenda") || coluna == QLatin1String("idCliente"))
                    q.addBindValue(v.isNull() ? v : QVariant(v.toLongLong() + deslocamento));
                else q.addBindValue(v);
            }
            if (!q.exec()) {
                std::fprintf(stderr, "%s: %s\n", qPrintable(t.nome), qPrintable(q.lastError().text()));
                return false;
            }
        }
    }
    // One commit covers the rows of all tables, and a failed insert returns before reaching it.
    return c.Commit();
}

// The reference exchanges: the events, each order, the acknowledgment, by the platform client.
bool trocas(delivery::TDelivery2Me &cliente)
{
    // Gets the events once, fetches the order named by each event's CorrelationId, then
    // acknowledges the whole list in one call. An error or a missing list gives false, which ends
    // the benchmark, so a partial exchange never counts as a time.
    const TReturnCustom<delivery::TListEvents> ev = cliente.GetEvents();
    if (ev.HasError) return false;
    if (!ev.Value) return false;
    for (const delivery::TEvents &e : *ev.Value)
        if (cliente.GetOrder(e.CorrelationId).HasError) return false;
    return !cliente.SetAcknowEvents(ev.Value->ToListId()).HasError;
}

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A directory already set in the environment wins over the one fixed at build time.
    if (qEnvironmentVariableIsEmpty("MAVOPDV_SOURCE_DIR")) qputenv("MAVOPDV_SOURCE_DIR", MAVOPDV_SOURCE_DIR_DEFAULT);
    QApplication app(argc, argv);
    QString socket;
    int runs = 9;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--socket")) socket = args[++i];
        else if (args[i] == QLatin1String("--runs")) runs = std::max(1, args[++i].toInt());
    }
    QTemporaryDir pki;
    QProcess gerar;
    gerar.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    gerar.start(QStringLiteral(MAVOPDV_SOURCE_DIR_DEFAULT "/tools/testpki/make-testpki.sh"), {pki.path()});
    if (!gerar.waitForFinished(120000) || gerar.exitCode() != 0) {
        std::fprintf(stderr, "could not make the test PKI\n");
        return 1;
    }
    std::unique_ptr<bench::PrivateServer> server;
    if (!bench::serverFor(socket, server)) return 1;

    int rc = 1;
    {
        TStandIn standin(pki.path());
        if (!standin.porta() || !standin.controlar("chave Chave-Loja")) {
            std::fprintf(stderr, "the delivery stand-in did not start\n");
            return 1;
        }
        const QString url = QStringLiteral("https://127.0.0.1:%1/pdv").arg(standin.porta());
        TTestDatabase db(socket, {});
        if (!db.ok()) {
            std::fprintf(stderr, "no database: %s\n", qPrintable(db.error()));
            return 1;
        }
        TConexao &c = db.conexao();
        // The same identifier is stored below as MaquinaDeliveryWeb, so the configured machine and
        // this one agree; change both together.
        SetSerialMaquinaOverride(QStringLiteral("MAQ-BENCH"));
        auto config = [&](const QString &chave, const QString &valor) { SetConfig("DeliveryWeb", chave, valor, c, true); };
        config(QStringLiteral("URLSupermenu"), url);
        config(QStringLiteral("CADeliveryWeb"), pki.path() + QStringLiteral("/ca.pem"));
        config(QStringLiteral("MaquinaDeliveryWeb"), QStringLiteral("MAQ-BENCH"));
        config(QStringLiteral("Chave2Me"), ProtegerSegredo(QStringLiteral("Chave-Loja"), TEscopoSegredo::Loja));
        // The seed rows match what pedido sends: product ids 1 to 10 are the external codes, the
        // city and the route carry the names in the address, and the route's fee is the order's
        // delivery fee of 5. The commit makes the settings and rows permanent before the first
        // cycle.
        const bool dados =
            bench::exec(c, QStringLiteral("INSERT INTO grupo_produtos (idGrupoProduto, descricao) VALUES (1, 'Geral')")) &&
            bench::exec(c, QStringLiteral("INSERT INTO produtos (idProduto, idgrupoProduto, nome, cstICMS) SELECT seq, 1, "
                                          "CONCAT('PRODUTO ', seq), '102' FROM seq_1_to_%1").arg(kItens)) &&
            bench::exec(c, QStringLiteral("INSERT INTO produtos_estoque (idProduto, idEstoque, estoque) SELECT seq, 1, 100 FROM seq_1_to_%1").arg(kItens)) &&
            bench::exec(c, QStringLiteral("INSERT INTO cidades (codCidade, cidade, uf) VALUES ('3509502', 'Campinas', 'SP')")) &&
            bench::exec(c, QStringLiteral("INSERT INTO rotas (idRota, nome, taxaEntrega) VALUES (1, 'Centro', 5)")) &&
            bench::exec(c, QStringLiteral("INSERT INTO configuracoes (grupo, chave, valor) VALUES ('INFOGERAL', 'IDESTOQUEPADRAOVENDA', '1')")) &&
            c.Commit();
        if (!dados) return 1;

        delivery::TDeliveryManipulator &m = delivery::TDeliveryManipulator::GetInstance(&c);
        m.Parar();   // only the cycles the benchmark runs
        // Built from the connection settings saved above, so the reference client talks to the
        // same address as the program.
        delivery::TDelivery2Me cliente(delivery::LerConexaoPlataforma(TTipoDeliveryWeb::td2Me, c));
        cliente.SetAuthorization(QStringLiteral("Chave-Loja"));

        std::vector<double> tPrograma, tReferencia;
        size_t linhas = 0;
        // Phones start at 1000 * r for the cycle and 500 higher for the reference batch: round 2
        // uses 2000 to 2019 and 2500 to 2519, so no number comes back.
        for (int r = 0; r < runs + 1; ++r) {
            const QString rodada = QStringLiteral("R%1").arg(r);
            if (!enfileirar(standin, rodada, 1000 * r)) return 1;
            // Starting and stopping stay outside the timed part. Parar comes before the second
            // batch is queued, so that the events meant for the reference client are not taken by
            // another cycle.
            m.Iniciar();
            QElapsedTimer t;
            t.start();
            m.Refresh();
            const double e = double(t.nsecsElapsed()) / 1e6;
            m.Parar();
            const std::vector<Tabela> tabelas = escrito(c, rodada);
            // Ends any transaction the reads above left open, before the reference part starts its
            // own work.
            c.Commit();
            // A cycle that imported too little would look fast and also shrink the reference, so
            // wrong counts end the benchmark instead of giving a time.
            if (tabelas[2].linhas.size() != size_t(kPedidos) || tabelas[3].linhas.size() != size_t(kPedidos * kItens)) {
                std::fprintf(stderr, "the cycle imported %lld sales, %lld items\n", qint64(tabelas[2].linhas.size()),
                             qint64(tabelas[3].linhas.size()));
                return 1;
            }
            linhas = 0;
            for (const Tabela &tb : tabelas) linhas += size_t(tb.linhas.size());

            // A second batch with ids of its own, such as R3b-0, gives the reference client the
            // same number of orders to fetch. The rows it inserts still come from the cycle just
            // measured.
            if (!enfileirar(standin, rodada + QStringLiteral("b"), 1000 * r + 500)) return 1;
            t.restart();
            if (!trocas(cliente) || !inserir(c, tabelas, 1000000)) return 1;
            const double b = double(t.nsecsElapsed()) / 1e6;
            if (r > 0) {   // the first run warms the caches and the TLS session
                tPrograma.push_back(e);
                tReferencia.push_back(b);
            }
        }
        const double e = bench::median(tPrograma), b = bench::median(tReferencia);
        std::vector<double> razoes;
        // Each cycle is divided by the reference of its own round, which shows the spread between
        // rounds. The printed ratio is that of the two medians. runs is at least 1, so the list is
        // not empty when its smallest and largest values are read.
        for (size_t i = 0; i < tPrograma.size(); ++i) razoes.push_back(tReferencia[i] > 0 ? tPrograma[i] / tReferencia[i] : 0.0);
        const auto [rMin, rMax] = std::minmax_element(razoes.begin(), razoes.end());
        std::printf("delivery cycle importing %d orders of %d items (%zu rows), median of %d: %.2f ms; "
                    "the same HTTP exchanges plus the rows by bound INSERTs: %.2f ms; ratio %.2f (goal <= 2.00); "
                    "ratio of single runs %.2f to %.2f\n",
                    kPedidos, kItens, linhas, runs, e, b, b > 0 ? e / b : 0.0, *rMin, *rMax);
        // The manipulator was given a pointer to the database's connection, so it is released
        // before the block destroys that connection.
        delivery::TDeliveryManipulator::DeleteInstance();
        rc = 0;
    }
    return rc;
}
