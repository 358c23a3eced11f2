// bench_sale_finish [--runs N] [--vendas N] [--socket S]
// 1. TVenda::PreFinalizar(NFCe) of counter sales of 5, 20 and 100 items paid by credit card (sale,
//    items, movement with its number and key, movement items, the receivable and the card fee),
//    then the commit; beside the least work that writes the very same rows, sale by sale in one
//    loop on the same server: the settings and the products' tax rows read once each, the
//    numbering row locked and moved on, every key from one statement, one multi-row INSERT per
//    table and the commit, its statements without values sent as text. Prints the medians, their
//    ratio (goal: at most 1.5x) and the statements and round trips of each (the server's counters).
// 2. Stations against the same run's ceiling, for two mixes: the plain card sale of 20 items, and
//    the full sale, which writes a row in every table a sale can write (a seller on commission,
//    part paid from the customer's credit, the rest on a promissory plan, a grid item, a service
//    item, loyalty on). Per mix: one station, eight stations sharing one shop, and eight each on a
//    shop (database) of its own on the same server, the ceiling; each station finishes and commits
//    a fixed number of sales as the counter window does (PreFinalizarConfirmando). Goals: eight
//    sharing at least 0.8x the ceiling, and at least 5x one station in a run whose ceiling reaches
//    6.25x.
// 3. The numbering row's round trips from its lock to the COMMIT, read from the server's general
//    log while eight stations share one shop (so that nearly every sale finds its early number
//    taken: the stale road). Goal: at most 6.
#include "BenchServer.h"
#include "core/Clock.h"
#include "sale/MovimentacaoBlo.h"
#include "sale/Venda.h"
#include "support/ContadoresSessao.h"
#include "support/TestDatabase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QRegularExpression>
#include <QSqlRecord>
#include <atomic>
#include <map>
#include <mutex>
#include <memory>
#include <thread>

namespace {

constexpr int kProdutos = 100;
constexpr int kCliente = 60, kVendedor = 70;
constexpr qint64 kServico = 500;   // the service product

// The shop every database of the run sells in.
bool montarLoja(TConexao &c)
{
    const QStringList sql{
        QStringLiteral("INSERT INTO produtos (idProduto, nome, tpManufatura, cstICMS, pICMS, cstPIS, pPIS, cstCOFINS, pCOFINS, cstIPI, codCfop, un, ncm)"
                       " SELECT seq, CONCAT('PRODUTO ', seq), 'T', '00', 18, '01', 1.65, '01', 7.6, '99', '5102', 'UN', '09012100' FROM seq_1_to_%1")
            .arg(kProdutos),
        QStringLiteral("INSERT INTO produtos (idProduto, nome, tpManufatura, cstICMS, pICMS, cstPIS, cstCOFINS, cstIPI, codCfop, un, ncm)"
                       " VALUES (%1, 'INSTALACAO', 'T', '00', 0, '01', '01', '99', '5933', 'UN', '00000000')")
            .arg(kServico),
        QStringLiteral("INSERT INTO grade (idGrade, idProduto, nome) VALUES (1, 1, 'AZUL M')"),
        QStringLiteral("INSERT INTO tipo_pg (codTipoPg, descricao, parcelado, tPag) VALUES ('01', 'DINHEIRO', 'N', 1),"
                       " ('03', 'CARTAO CREDITO', 'S', 3), ('05', 'PROMISSORIA', 'S', 5)"),
        QStringLiteral("INSERT INTO pessoas (idPessoa, razaoSocial, cpfCnpj, tpCliente, tpVendedor, comissaoVenda) VALUES"
                       " (50, 'CREDENCIADORA', NULL, 'N', 'N', NULL), (%1, 'CLIENTE', '529.982.247-25', 'S', 'N', NULL),"
                       " (%2, 'VENDEDOR', NULL, 'N', 'S', 2.5)")
            .arg(kCliente)
            .arg(kVendedor),
        QStringLiteral("INSERT INTO maquineta_pos (idMaquinetaPos, descricao, idFinanceira) VALUES (1, 'POS 1', 50)"),
        QStringLiteral("INSERT INTO bandeiras_taxas (idMaquinetaPOS, idBandeira, debito, cred01) VALUES (1, 1, 1.5, 2.99)"),
        QStringLiteral("INSERT INTO aidfs (idAidf, AIDF, especie, serie, ultimoNumero, numFinal) VALUES (1, 'NFCE', 'NFCe', 1, 0, 999999)"),
        QStringLiteral("INSERT INTO configuracoes VALUES ('INFOGERAL', 'CODCONTASCAIXAVENDA', '1.01.001'),"
                       " ('INFOGERAL', 'CODCONTASCAIXATAXACARTAO', '2.01.001'), ('CARTAOFIDELIDADE', 'ATIVADO', 'True'),"
                       " ('CARTAOFIDELIDADE', 'PONTOSPORVALORPAGO', '1')"),
    };
    for (const QString &s : sql)
        if (!bench::exec(c, s)) return false;
    return c.Commit();
}

std::unique_ptr<TItemVendaDto> item(qint64 produto, int n)
{
    auto it = std::make_unique<TItemVendaDto>();
    it->IdProduto = produto;
    it->Nome = QStringLiteral("PRODUTO %1").arg(produto);
    it->Tipo = QStringLiteral("P");
    it->Un = QStringLiteral("UN");
    it->IdEstoque = 1;
    it->Qtde = Currency(1 + n % 3);
    it->ValUn = Currency::fromRaw(123450 + 100 * n);
    return it;
}

std::shared_ptr<TFormaPgtoDto> linha(const char *cod, TTipoNFCe tipo, TTipoFormaPgto papel, Currency valor)
{
    auto l = std::make_shared<TFormaPgtoDto>();
    l->CodTipoPg = QString::fromLatin1(cod);
    l->SetTipoNFCe(tipo);
    l->Tipo = papel;
    l->Valor = valor;
    return l;
}

// The plain sale: `itens` products paid by credit card.
std::unique_ptr<TVenda> vendaSimples(TConexao &c, int itens)
{
    auto venda = std::make_unique<TVenda>(&c, TModoVenda::VendaBalcao);
    for (int i = 0; i < itens; ++i) venda->AddItem(item(1 + i % kProdutos, i));
    auto cartao = linha("03", TTipoNFCe::CartaoCredito, TTipoFormaPgto::Entrada, venda->GetDados()->GetTotal(true, true, true));
    cartao->IdMaquineta = 1;
    cartao->IdBandeira = 1;
    auto lista = std::make_shared<TListaFormaPgto>();
    lista->Add(cartao);
    venda->SetPagamento(lista);
    return venda;
}

// The full sale: a customer with loyalty and a seller on commission; `itens` products, the first
// of a grid, and a service item; 10,00 from the customer's credit, the rest in three promissory
// instalments.
std::unique_ptr<TVenda> vendaCompleta(TConexao &c, int itens)
{
    auto venda = std::make_unique<TVenda>(&c, TModoVenda::VendaBalcao);
    venda->SetCliente(kCliente);
    venda->SetVendedor(kVendedor);
    for (int i = 0; i < itens - 1; ++i) {
        auto it = item(1 + i % kProdutos, i);
        if (i == 0) it->IdGrade = 1;
        venda->AddItem(std::move(it));
    }
    auto servico = item(kServico, itens);
    servico->Tipo = QStringLiteral("S");
    venda->AddItem(std::move(servico));
    const Currency total = venda->GetDados()->GetTotal(true, true, true);
    const Currency credito(10);
    auto promissoria = linha("05", TTipoNFCe::CreditoLoja, TTipoFormaPgto::Parcela, total - credito);
    promissoria->QtdeParcelas = 3;
    promissoria->SetVencimento(Clock::today().addDays(30));
    auto lista = std::make_shared<TListaFormaPgto>();
    lista->Add(linha("01", TTipoNFCe::Dinheiro, TTipoFormaPgto::Credito, credito));
    lista->Add(promissoria);
    venda->SetPagamento(lista);
    return venda;
}

// The rows one finished sale wrote, read back (not timed) table by table.
struct Tabela {
    QString nome;
    QString chave;
    QList<QSqlRecord> linhas;
};

QList<QSqlRecord> ler(TConexao &c, const QString &sql, qint64 id)
{
    QList<QSqlRecord> r;
    QSqlQuery q(c.database());
    q.prepare(sql);
    q.addBindValue(id);
    if (!q.exec()) std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
    while (q.next()) r << q.record();
    return r;
}

std::vector<Tabela> escrito(TConexao &c, qint64 idVenda, qint64 idMov)
{
    return {
        {QStringLiteral("vendas"), QStringLiteral("idVenda"), ler(c, QStringLiteral("SELECT * FROM vendas WHERE idVenda = ?"), idVenda)},
        {QStringLiteral("itens_vendas"), QStringLiteral("idVendaItem"),
         ler(c, QStringLiteral("SELECT * FROM itens_vendas WHERE idVenda = ?"), idVenda)},
        {QStringLiteral("movimentacao"), QStringLiteral("idMovimentacao"),
         ler(c, QStringLiteral("SELECT * FROM movimentacao WHERE idMovimentacao = ?"), idMov)},
        {QStringLiteral("itens"), QStringLiteral("idMovimentacaoItem"),
         ler(c, QStringLiteral("SELECT * FROM itens WHERE idMovimentacao = ?"), idMov)},
        {QStringLiteral("contas"), QStringLiteral("idConta"),
         ler(c, QStringLiteral("SELECT * FROM contas WHERE tpOrigem = 'MOV' AND idOrigem = ?"), idMov)},
    };
}

// The reference: the same rows with new keys, the least statements that write them; a statement
// without values goes as text (one round trip), one with values prepared. The new rows hang
// together like the program's: the items under the new sale and movement, the receivables under
// the new movement.
bool referencia(TConexao &c, const std::vector<Tabela> &tabelas, int itens)
{
    QSqlQuery q(c.database());
    q.setForwardOnly(true);
    const auto falhou = [&](const QString &sql) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(sql.left(200)), qPrintable(q.lastError().text()));
        return false;
    };
    const auto texto = [&](const QString &sql) { return q.exec(sql) || falhou(sql); };
    const auto preparado = [&](const QString &sql, const QVariantList &valores) {
        if (!q.prepare(sql)) return falhou(sql);
        for (const QVariant &v : valores) q.addBindValue(v);
        return q.exec() || falhou(sql);
    };
    // The settings and the products' tax rows, once each.
    if (!texto(QStringLiteral("SELECT grupo, chave, valor FROM configuracoes WHERE grupo IN ('INFOGERAL', 'NFCE')"))) return false;
    while (q.next()) {}
    QStringList marcas;
    QVariantList ids;
    for (int i = 0; i < itens; ++i) {
        marcas << QStringLiteral("?");
        ids << 1 + i % kProdutos;
    }
    if (!preparado(QStringLiteral("SELECT idProduto, codCfop, cstICMS, pICMS, cstPIS, pPIS, cstCOFINS, pCOFINS, cstIPI, pIPI FROM produtos"
                                  " WHERE idProduto IN (%1)").arg(marcas.join(QStringLiteral(", "))), ids))
        return false;
    while (q.next()) {}
    // The numbering row, locked and moved on.
    if (!texto(QStringLiteral("SELECT idAidf, ultimoNumero FROM aidfs WHERE especie = 'NFCe' AND COALESCE(ultimoNumero, 0) < numFinal"
                              " ORDER BY serie LIMIT 1 FOR UPDATE")) || !q.next())
        return false;
    const QVariant aidf = q.value(0);
    if (!preparado(QStringLiteral("UPDATE aidfs SET ultimoNumero = ultimoNumero + 1 WHERE idAidf = ?"), {aidf})) return false;
    // Every key in one statement, in table order.
    QStringList pedidos;
    int maior = 0;
    for (const Tabela &t : tabelas) {
        if (t.linhas.isEmpty()) continue;
        pedidos << QStringLiteral("SELECT '%1' AS t, %2 AS k, %3 AS o").arg(t.nome).arg(t.linhas.size()).arg(pedidos.size());
        maior = std::max(maior, int(t.linhas.size()));
    }
    if (!texto(QStringLiteral("WITH RECURSIVE n (i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)"
                              " SELECT x.t, getId(x.t) FROM (%2) x JOIN n ON n.i <= x.k ORDER BY x.o, n.i")
                   .arg(maior)
                   .arg(pedidos.join(QStringLiteral(" UNION ALL ")))))
        return false;
    QHash<QString, QVariantList> chaves;
    while (q.next()) chaves[q.value(0).toString()] << q.value(1);
    // One multi-row INSERT per table.
    QHash<QString, QVariant> novos;   // key column -> the new row's key (one sale, one movement)
    for (const Tabela &t : tabelas) {
        if (t.linhas.isEmpty()) continue;
        const QVariantList &k = chaves.value(t.nome);
        if (k.size() != t.linhas.size()) return false;
        QStringList colunas, linhas;
        for (int i = 0; i < t.linhas.first().count(); ++i) colunas << QStringLiteral("`%1`").arg(t.linhas.first().fieldName(i));
        const QString marca = QLatin1Char('(') + QStringList(colunas.size(), QStringLiteral("?")).join(QStringLiteral(", ")) + QLatin1Char(')');
        QVariantList valores;
        for (int r = 0; r < t.linhas.size(); ++r) {
            const QSqlRecord &linha = t.linhas.at(r);
            linhas << marca;
            for (int i = 0; i < linha.count(); ++i) {
                const QString coluna = linha.fieldName(i);
                if (coluna == t.chave) valores << k.at(r);
                else if (novos.contains(coluna)) valores << novos.value(coluna);
                else if (coluna == QLatin1String("idOrigem")) valores << novos.value(QStringLiteral("idMovimentacao"));
                else valores << linha.value(i);
            }
        }
        novos.insert(t.chave, k.first());
        if (!preparado(QStringLiteral("INSERT INTO %1 (%2) VALUES %3").arg(t.nome, colunas.join(QStringLiteral(", ")), linhas.join(QStringLiteral(", "))),
                       valores))
            return false;
    }
    return c.Commit();
}

// First: the program's finishing beside the least, sale by sale in one loop.
bool finalizacaoContraMinimo(TConexao &c, int runs)
{
    std::printf("PreFinalizar of an NFC-e paid by card, median of %d, sale by sale       program   least for the same rows   ratio (goal <= 1.5x)\n",
                runs);
    for (int itens : {5, 20, 100}) {
        std::vector<double> tPrograma, tReferencia;
        size_t linhas = 0;
        long long sPrograma = 0, sReferencia = 0, iPrograma = 0, iReferencia = 0;
        for (int r = 0; r < runs + 1; ++r) {
            auto venda = vendaSimples(c, itens);
            TContadoresSessao contadores(c);
            QElapsedTimer t;
            t.start();
            const TReturnBoolean f = venda->PreFinalizar(TTipoEmissaoDocumento::NFCe);
            const bool ok = !f.HasError && c.Commit();
            const double e = double(t.nsecsElapsed()) / 1e6;
            sPrograma = contadores.comandos();
            iPrograma = contadores.idasEVoltas();
            if (!ok) {
                std::fprintf(stderr, "PreFinalizar: %s\n", qPrintable(f.Mensage));
                return false;
            }
            const std::vector<Tabela> tabelas = escrito(c, venda->GetDados()->IdVenda, venda->GetIdMovimentacao());
            c.Commit();
            linhas = 0;
            for (const Tabela &tb : tabelas) linhas += size_t(tb.linhas.size());
            contadores.zerar();
            t.restart();
            if (!referencia(c, tabelas, itens)) return false;
            const double b = double(t.nsecsElapsed()) / 1e6;
            sReferencia = contadores.comandos();
            iReferencia = contadores.idasEVoltas();
            if (r > 0) {   // the first run warms the caches
                tPrograma.push_back(e);
                tReferencia.push_back(b);
            }
        }
        const double e = bench::median(tPrograma), b = bench::median(tReferencia);
        std::printf("  %3d items (%3zu rows)                                                  %7.2f ms   %7.2f ms                %5.2f\n", itens,
                    linhas, e, b, b > 0 ? e / b : 0.0);
        std::printf("      statements: program %lld, least %lld; round trips: program %lld, least %lld\n", sPrograma, sReferencia, iPrograma,
                    iReferencia);
    }
    return true;
}

enum class Mix { Simples, Completa };

std::unique_ptr<TVenda> venda(Mix mix, TConexao &c) { return mix == Mix::Simples ? vendaSimples(c, 20) : vendaCompleta(c, 20); }

// Sales finished and committed per second by `estacoes` threads, each on a connection of its own
// to the database bancos[e % size]; each finishes `vendas` sales as the counter window does.
double vazao(Mix mix, const std::vector<TTestDatabase *> &bancos, int estacoes, int vendas)
{
    std::atomic<int> falhas{0};
    std::vector<std::thread> fios;
    std::atomic<int> prontas{0};
    std::atomic<bool> partida{false};
    QElapsedTimer relogio;
    QString primeiraFalha;
    std::mutex m;
    for (int e = 0; e < estacoes; ++e)
        fios.emplace_back([&, e] {
            TConexao conexao(QStringLiteral("estacao%1").arg(e));
            const bool aberta = conexao.open(bancos[size_t(e) % bancos.size()]->params());
            ++prontas;
            while (!partida) std::this_thread::yield();
            if (!aberta) {
                falhas += vendas;
                return;
            }
            for (int n = 0; n < vendas; ++n) {
                auto v = venda(mix, conexao);
                const TReturnBoolean f = v->PreFinalizarConfirmando(TTipoEmissaoDocumento::NFCe);
                if (f.HasError) {
                    ++falhas;
                    std::lock_guard<std::mutex> g(m);
                    if (primeiraFalha.isEmpty()) primeiraFalha = f.Mensage;
                }
            }
        });
    while (prontas < estacoes) std::this_thread::yield();
    relogio.start();
    partida = true;
    for (std::thread &f : fios) f.join();
    const double segundos = double(relogio.nsecsElapsed()) / 1e9;
    if (falhas > 0) std::fprintf(stderr, "%d of %d finishings failed: %s\n", falhas.load(), estacoes * vendas, qPrintable(primeiraFalha));
    return double(estacoes * vendas - falhas) / segundos;
}

// The rows of every table a sale writes, counted in one shop.
const char *const kTabelas[] = {"vendas", "itens_vendas", "movimentacao", "itens", "itens_grade", "contas", "comissoes", "diferenca",
                                "servicos", "servicos_itens", "pontuacao_fidelidade", "livro_caixa"};

std::vector<long long> contarLinhas(TTestDatabase &db)
{
    std::vector<long long> n;
    for (const char *t : kTabelas) n.push_back(db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QString::fromLatin1(t))).toLongLong());
    return n;
}

// Last: per sale, the numbering row's round trips from the lock that got it to the COMMIT, from
// the general log (every request that waits for an answer; closing a statement does not).
struct Numeracao {
    std::vector<int> velha, fresca;   // stale road (the movement's number moved after the lock), fresh road
};

Numeracao lerLog(TConexao &admin)
{
    Numeracao r;
    QSqlQuery q(admin.database());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT thread_id, command_type, CONVERT(argument USING utf8mb4) FROM mysql.general_log"))) {
        std::fprintf(stderr, "general log: %s\n", qPrintable(q.lastError().text()));
        return r;
    }
    static const QRegularExpression trava(QStringLiteral("FROM\\s+aidfs.*FOR\\s+UPDATE"),
                                          QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression renumera(QStringLiteral("UPDATE\\s+movimentacao\\s+SET\\b.*\\bnumNF\\b"),
                                             QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    struct Fio {
        int desde = -1;        // round trips since the lock was taken, -1 before
        bool velha = false;
        QString travou;        // the lock's statement while nothing else followed it
    };
    std::map<qint64, Fio> fios;
    while (q.next()) {
        const qint64 fio = q.value(0).toLongLong();
        const QString tipo = q.value(1).toString();
        const QString sql = q.value(2).toString();
        const bool ida = tipo == QLatin1String("Query") || tipo == QLatin1String("Execute") || tipo == QLatin1String("Prepare") ||
                         tipo == QLatin1String("Reset stmt") || tipo == QLatin1String("Fetch");
        if (!ida) continue;
        Fio &f = fios[fio];
        const bool executa = tipo == QLatin1String("Query") || tipo == QLatin1String("Execute");
        if (executa && trava.match(sql).hasMatch()) {
            // The same statement again at once is another try of a lock not yet taken (a poll or
            // a slice of the wait): the hold starts at the last one. Another one under a lock held
            // (the range read again) is part of the hold.
            if (f.desde < 0 || sql == f.travou) f.desde = 0;
            f.travou = sql;
        } else if (executa) {
            f.travou.clear();
        }
        if (f.desde < 0) continue;
        ++f.desde;
        if (executa && renumera.match(sql).hasMatch()) f.velha = true;
        if (executa && sql.trimmed().compare(QLatin1String("COMMIT"), Qt::CaseInsensitive) == 0) {
            (f.velha ? r.velha : r.fresca).push_back(f.desde);
            f = Fio();
        } else if (executa && sql.trimmed().compare(QLatin1String("ROLLBACK"), Qt::CaseInsensitive) == 0) {
            f = Fio();
        }
    }
    return r;
}

QString resumo(std::vector<int> v)
{
    if (v.empty()) return QStringLiteral("none");
    std::sort(v.begin(), v.end());
    return QStringLiteral("%1 sales, median %2, max %3").arg(v.size()).arg(v[v.size() / 2]).arg(v.back());
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("MAVOPDV_SOURCE_DIR")) qputenv("MAVOPDV_SOURCE_DIR", MAVOPDV_SOURCE_DIR_DEFAULT);
    QApplication app(argc, argv);
    QString socket;
    int runs = 15, vendas = 40;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--socket")) socket = args[++i];
        else if (args[i] == QLatin1String("--runs")) runs = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--vendas")) vendas = std::max(1, args[++i].toInt());
    }
    // A server of its own unless one is given; stopped after every connection is closed.
    std::unique_ptr<bench::PrivateServer> server;
    if (!bench::serverFor(socket, server)) return 1;

    int rc = 1;
    {
        TVenda::SetEstacao({1, QStringLiteral("3"), QStringLiteral("OPERADOR3"), false});
        TMovimentacaoBlo::SetEmpresa({QStringLiteral("3550308"), QStringLiteral("12.345.678/0001-95"), 2, 3});
        // The shared shop, and seven more for the ceiling's stations; one per mix, so that each
        // mix starts from the same empty tables.
        std::vector<std::unique_ptr<TTestDatabase>> bancos;
        for (int i = 0; i < 8; ++i) {
            bancos.push_back(std::make_unique<TTestDatabase>(socket, QStringList{}));
            if (!bancos.back()->ok()) {
                std::fprintf(stderr, "no database: %s\n", qPrintable(bancos.back()->error()));
                return 1;
            }
            if (!montarLoja(bancos.back()->conexao())) return 1;
        }
        TConexao &c = bancos.front()->conexao();
        if (!finalizacaoContraMinimo(c, runs)) return 1;

        std::printf("stations finishing 20-item sales, %d each (sales/s)        one   eight sharing   eight on shops of their own   "
                    "sharing/ceiling (goal >= 0.8)   sharing/one (goal >= 5x)   ceiling/one\n",
                    vendas);
        std::vector<TTestDatabase *> um{bancos.front().get()}, todos;
        for (auto &b : bancos) todos.push_back(b.get());
        for (Mix mix : {Mix::Simples, Mix::Completa}) {
            const double uma = vazao(mix, um, 1, vendas);
            const double juntas = vazao(mix, um, 8, vendas);
            // The last shop sells only in the ceiling: its new rows are one station's sales.
            const std::vector<long long> antes = contarLinhas(*bancos.back());
            const double teto = vazao(mix, todos, 8, vendas);
            const std::vector<long long> depois = contarLinhas(*bancos.back());
            std::printf("  %-60s %6.1f   %6.1f          %6.1f                        %5.2f                          %5.2f                 %5.2f\n",
                        mix == Mix::Simples ? "plain: paid by card" : "full: commission, credit, promissory, grid, service, loyalty",
                        uma, juntas, teto, teto > 0 ? juntas / teto : 0.0, uma > 0 ? juntas / uma : 0.0, uma > 0 ? teto / uma : 0.0);
            QStringList linhas;
            for (size_t t = 0; t < antes.size(); ++t)
                linhas << QStringLiteral("%1 %2").arg(QString::fromLatin1(kTabelas[t])).arg(double(depois[t] - antes[t]) / vendas, 0, 'f', 1);
            std::printf("      rows per sale: %s\n", qPrintable(linhas.join(QStringLiteral(", "))));
        }

        // The numbering row, with the general log on (not during the figures above).
        if (!bench::exec(c, QStringLiteral("SET GLOBAL log_output = 'TABLE'")) || !bench::exec(c, QStringLiteral("TRUNCATE mysql.general_log")) ||
            !bench::exec(c, QStringLiteral("SET GLOBAL general_log = 1")))
            return 1;
        vazao(Mix::Simples, um, 8, std::max(5, vendas / 4));
        bench::exec(c, QStringLiteral("SET GLOBAL general_log = 0"));
        const Numeracao n = lerLog(c);
        bench::exec(c, QStringLiteral("TRUNCATE mysql.general_log"));
        c.Commit();
        std::printf("numbering row, round trips from its lock to the COMMIT (goal <= 6), eight stations sharing:\n");
        std::printf("  stale road (number moved after the lock): %s\n", qPrintable(resumo(n.velha)));
        std::printf("  fresh road: %s\n", qPrintable(resumo(n.fresca)));
        rc = 0;
    }
    return rc;
}
