// Stations finishing NFC-e sales on one database, each on its own connection and thread:
// every sale gets its own number, the numbers run on without gaps, a station whose finishing
// fails (after its movement was written) holds up no one, no key counter is held by a sale's
// transaction, and the numbering row goes to its waiters in turn.
#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "core/EsperaTrava.h"
#include "core/GravacaoMarcada.h"
#include "sale/MovimentacaoBlo.h"
#include "sale/Venda.h"
#include "AmbienteVenda.h"
#include "support/ContadoresSessao.h"
#include "support/TestDatabase.h"

#include <QSqlError>
#include <QSqlQuery>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <thread>

namespace {

// A station: a thread with a connection of its own (Qt connections stay on the thread that
// opened them); jobs run on it one after the other.
class TEstacao {
public:
    TEstacao(const TConexao::Params &params, const QString &nome)
        : m_thread([this, params, nome] { laco(params, nome); })
    {
    }
    ~TEstacao()
    {
        {
            std::lock_guard<std::mutex> g(m_mutex);
            m_fim = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }
    template <typename F>
    auto executar(F f) -> std::future<decltype(f(std::declval<TConexao &>()))>
    {
        using R = decltype(f(std::declval<TConexao &>()));
        auto tarefa = std::make_shared<std::packaged_task<R(TConexao &)>>(std::move(f));
        auto futuro = tarefa->get_future();
        {
            std::lock_guard<std::mutex> g(m_mutex);
            m_fila.push_back([tarefa](TConexao &c) { (*tarefa)(c); });
        }
        m_cv.notify_all();
        return futuro;
    }

private:
    void laco(const TConexao::Params &params, const QString &nome)
    {
        TConexao c(nome);
        c.open(params);
        for (;;) {
            std::function<void(TConexao &)> job;
            {
                std::unique_lock<std::mutex> g(m_mutex);
                m_cv.wait(g, [&] { return m_fim || !m_fila.empty(); });
                if (m_fila.empty()) return;
                job = std::move(m_fila.front());
                m_fila.pop_front();
            }
            job(c);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::function<void(TConexao &)>> m_fila;
    bool m_fim = false;
    std::thread m_thread;
};

// One unit of 10,00 (or the given price) paid by debit card on the given terminal (terminal 2
// has no fee row).
std::unique_ptr<TVenda> novaVenda(TConexao &c, int maquineta, int preco = 10)
{
    auto venda = std::make_unique<TVenda>(&c, TModoVenda::VendaBalcao);
    auto it = std::make_unique<TItemVendaDto>();
    it->IdProduto = 1;
    it->Nome = QStringLiteral("P1");
    it->Tipo = QStringLiteral("P");
    it->IdEstoque = 1;
    it->Qtde = Currency(1);
    it->ValUn = Currency(preco);
    venda->AddItem(std::move(it));
    auto cartao = std::make_shared<TFormaPgtoDto>();
    cartao->CodTipoPg = QStringLiteral("04");
    cartao->SetTipoNFCe(TTipoNFCe::CartaoDebito);
    cartao->Tipo = TTipoFormaPgto::Entrada;
    cartao->Valor = Currency(preco);
    cartao->IdMaquineta = maquineta;
    cartao->IdBandeira = 1;
    auto lista = std::make_shared<TListaFormaPgto>();
    lista->Add(cartao);
    venda->SetPagamento(lista);
    return venda;
}

// What finishing one sale came to: its number, or the failure's text.
struct TFim {
    bool ok = false;
    int numero = 0;
    QString mensagem;
};

// The window's part: finish, then commit after a success (the controller rolled back a
// failure, returned or raised).
TFim finalizar(TVenda &venda, TConexao &c, bool commit = true)
{
    TFim f;
    try {
        const TReturnBoolean r = venda.PreFinalizar(TTipoEmissaoDocumento::NFCe);
        f.ok = !r.HasError;
        f.mensagem = r.Mensage;
    } catch (const EMavoError &e) {   // a refused statement is raised, after the undo
        f.mensagem = e.message();
    }
    f.numero = venda.GetMovimentancaoBlo()->Registro().NumNf;
    if (f.ok && commit) c.Commit();
    return f;
}

void ExecutarNaOutra(TConexao &c, const QString &sql)
{
    QSqlQuery q(c.database());
    if (!q.exec(sql)) ADD_FAILURE() << q.lastError().text().toStdString();
    if (!c.Commit()) ADD_FAILURE() << c.lastErrorText().toStdString();
}

bool limitarEspera(TConexao &c)
{
    // A number held by a station that failed and never let go shows here as a refusal within
    // seconds instead of the ten the numbering allows.
    QSqlQuery q(c.database());
    return q.exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 5"));
}

const char *const kLoja =
    "INSERT INTO produtos (idProduto, nome, tpManufatura, cstICMS, pICMS, cstPIS, cstCOFINS, cstIPI, codCfop, un, ncm)"
    " VALUES (1, 'P1', 'T', '00', 18, '01', '01', '99', '5102', 'UN', '09012100');"
    "INSERT INTO tipo_pg (codTipoPg, descricao, parcelado, tPag) VALUES ('04', 'CARTAO DEBITO', 'N', 4);"
    "INSERT INTO maquineta_pos (idMaquinetaPos, descricao) VALUES (1, 'POS 1'), (2, 'POS 2');"
    "INSERT INTO bandeiras_taxas (idMaquinetaPOS, idBandeira, debito) VALUES (1, 1, 0);"
    "INSERT INTO aidfs (idAidf, AIDF, especie, serie, ultimoNumero, numFinal) VALUES (1, 'NFCE', 'NFCe', 1, 0, 999);"
    "INSERT INTO configuracoes VALUES ('INFOGERAL', 'CODCONTASCAIXAVENDA', '1.01.001');";

TEST(VendaEstacoes, TwoStationsGetConsecutiveNumbersAndAFailureHoldsUpNoOne)
{
    TAmbienteVenda amb;
    TTestDatabase db;
    ASSERT_DB(db);
    ASSERT_TRUE(db.runSql(QString::fromUtf8(kLoja)));
    TConexao &a = db.conexao();
    ASSERT_TRUE(limitarEspera(a));
    a.Commit();

    std::set<int> numeros;
    {
        TEstacao b(db.params(), QStringLiteral("estacaoB"));
        std::unique_ptr<TVenda> vendaB;   // made, used and freed on station B's thread
        ASSERT_TRUE(b.executar([](TConexao &c) { return c.isOpen() && limitarEspera(c); }).get());

        // B fails after its movement took number 1 (no fee row for its terminal) and rolls back.
        TFim fb = b.executar([&](TConexao &c) {
                       vendaB = novaVenda(c, 2);
                       return finalizar(*vendaB, c);
                   }).get();
        EXPECT_FALSE(fb.ok);
        EXPECT_EQ(fb.mensagem, QStringLiteral("Informe a taxa para a maquineta e bandeiras selecionadas"));
        EXPECT_EQ(fb.numero, 0);

        // A is not held up and takes number 1; it keeps its transaction open for a while.
        auto vendaA = novaVenda(a, 1);
        TFim fa = finalizar(*vendaA, a, false);
        ASSERT_TRUE(fa.ok) << fa.mensagem.toStdString();
        EXPECT_EQ(fa.numero, 1);

        // B retries on another terminal while A holds the range; it goes on once A commits.
        auto retry = b.executar([&](TConexao &c) {
            (*vendaB->GetListaFormaPgto())[0]->IdMaquineta = 1;
            return finalizar(*vendaB, c);
        });
        a.Commit();
        fb = retry.get();
        ASSERT_TRUE(fb.ok) << fb.mensagem.toStdString();
        EXPECT_EQ(fb.numero, 2);
        numeros = {fa.numero, fb.numero};

        // Both at once, five sales each; B's third attempt fails and is rolled back.
        auto lote = b.executar([&](TConexao &c) {
            std::vector<TFim> fins;
            for (int i = 0; i < 6; ++i) {
                vendaB = novaVenda(c, i == 2 ? 2 : 1);
                fins.push_back(finalizar(*vendaB, c));
            }
            vendaB.reset();
            return fins;
        });
        std::vector<TFim> finsA;
        for (int i = 0; i < 5; ++i) {
            vendaA = novaVenda(a, 1);
            finsA.push_back(finalizar(*vendaA, a));
        }
        const std::vector<TFim> finsB = lote.get();
        for (size_t i = 0; i < finsA.size(); ++i) {
            ASSERT_TRUE(finsA[i].ok) << "A " << i << ": " << finsA[i].mensagem.toStdString();
            EXPECT_TRUE(numeros.insert(finsA[i].numero).second) << "number twice: " << finsA[i].numero;
        }
        ASSERT_EQ(finsB.size(), 6u);
        for (size_t i = 0; i < finsB.size(); ++i) {
            if (i == 2) {
                EXPECT_FALSE(finsB[i].ok);
                EXPECT_EQ(finsB[i].numero, 0);
                continue;
            }
            ASSERT_TRUE(finsB[i].ok) << "B " << i << ": " << finsB[i].mensagem.toStdString();
            EXPECT_TRUE(numeros.insert(finsB[i].numero).second) << "number twice: " << finsB[i].numero;
        }
    }

    // Twelve sales, numbers 1 to 12 without a gap, each movement with its finished sale.
    EXPECT_EQ(numeros.size(), 12u);
    EXPECT_EQ(*numeros.begin(), 1);
    EXPECT_EQ(*numeros.rbegin(), 12);
    a.Commit();
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT ultimoNumero FROM aidfs")), QStringLiteral("12"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT GROUP_CONCAT(m.numNF ORDER BY m.numNF) FROM movimentacao m"
                                       " JOIN vendas v ON v.idVenda = m.idVenda AND v.status = 'F'"
                                       " WHERE m.tpNota = 'NFCe' AND m.stMov = 'M'")),
              QStringLiteral("1,2,3,4,5,6,7,8,9,10,11,12"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM vendas")), QStringLiteral("12"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT SUM(valor) FROM contas")), QStringLiteral("120"));
}

// B has written its movement and waits in its receivable (then refused): its number is taken
// only by its last statements, so A finishes meanwhile with number 1 and B's failure costs no
// number. Were the range locked by B's movement, A would wait past its lock time-out and fail.
TEST(VendaEstacoes, AStationWaitingInItsReceivableHoldsUpNoOtherStationsNumber)
{
    TAmbienteVenda amb;
    TTestDatabase db;
    ASSERT_DB(db);
    // B's receivable (13,00) waits for a row the test holds, then is refused.
    ASSERT_TRUE(db.runSql(QString::fromUtf8(kLoja) + QStringLiteral(
        "CREATE TABLE trava (id INT PRIMARY KEY) ENGINE=InnoDB; INSERT INTO trava VALUES (1);\n"
        "DELIMITER //\nCREATE TRIGGER recusa_conta_b BEFORE INSERT ON contas FOR EACH ROW BEGIN\n"
        "  IF NEW.valor = 13 THEN\n"
        "    SELECT id INTO @t FROM trava WHERE id = 1 FOR UPDATE;\n"
        "    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'conta da estacao B recusada';\n"
        "  END IF;\n"
        "END//\nDELIMITER ;\n")));
    TConexao &teste = db.conexao();
    QSqlQuery trava(teste.database());
    ASSERT_TRUE(trava.exec(QStringLiteral("SELECT id FROM trava WHERE id = 1 FOR UPDATE")));

    TEstacao a(db.params(), QStringLiteral("estacaoA")), b(db.params(), QStringLiteral("estacaoB"));
    ASSERT_TRUE(a.executar([](TConexao &c) { return c.isOpen() && limitarEspera(c); }).get());
    ASSERT_TRUE(b.executar([](TConexao &c) { return c.isOpen() && limitarEspera(c); }).get());
    auto olhar = db.newConnection();
    // True once some connection runs a statement like the pattern (it then waits for a lock
    // the test or the other station holds); false when the station's job ended first. Every
    // wait ends within the session's lock-wait time-out, so this loop ends too.
    const auto esperando = [&](const QString &padrao, const std::future<TFim> &job) {
        QSqlQuery q(olhar->database());
        q.prepare(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID <> CONNECTION_ID() AND INFO LIKE ?"));
        for (;;) {
            q.addBindValue(padrao);
            if (!q.exec() || !q.next()) {
                ADD_FAILURE() << q.lastError().text().toStdString();
                return false;
            }
            const int agora = q.value(0).toInt();
            olhar->Commit();
            if (agora > 0) return true;
            if (job.wait_for(std::chrono::seconds(0)) == std::future_status::ready) return false;
        }
    };
    auto fimB = b.executar([](TConexao &c) {
        auto venda = novaVenda(c, 1, 13);
        return finalizar(*venda, c);
    });
    if (!esperando(QStringLiteral("SELECT id INTO @t FROM trava%"), fimB)) {
        teste.Commit();
        const TFim f = fimB.get();
        FAIL() << "B holds the number and waits in its receivable: " << f.ok << " " << f.mensagem.toStdString();
    }
    auto fimA = a.executar([](TConexao &c) {
        auto venda = novaVenda(c, 1);
        return finalizar(*venda, c);
    });
    // The keys come from each station's own blocks, outside the transactions, and the number is
    // taken last: A finishes with number 1 while B still waits in its receivable.
    const TFim fa = fimA.get();
    ASSERT_TRUE(fa.ok) << fa.mensagem.toStdString();
    EXPECT_EQ(fa.numero, 1);
    teste.Commit();   // B's receivable goes on and is refused

    const TFim fb = fimB.get();
    EXPECT_FALSE(fb.ok);
    EXPECT_TRUE(fb.mensagem.contains(QStringLiteral("conta da estacao B recusada"))) << fb.mensagem.toStdString();
    EXPECT_EQ(fb.numero, 0);

    teste.Commit();
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT ultimoNumero FROM aidfs")), QStringLiteral("1"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT GROUP_CONCAT(CONCAT_WS(':', m.numNF, v.status)) FROM movimentacao m"
                                       " JOIN vendas v ON v.idVenda = m.idVenda")),
              QStringLiteral("1:F"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT SUM(valor) FROM contas")), QStringLiteral("10"));
}

// The shop of a sale that writes every table keyed by getId: a seller on commission (10 %), a
// customer with loyalty on, a product sold from its grid and a service.
const char *const kLojaCompleta =
    "INSERT INTO produtos (idProduto, nome, tpManufatura, cstICMS, pICMS, cstPIS, cstCOFINS, cstIPI, codCfop, un, ncm, codServico)"
    " VALUES (1, 'P1', 'T', '00', 18, '01', '01', '99', '5102', 'UN', '09012100', NULL),"
    " (2, 'INSTALACAO', 'T', '00', 0, '01', '01', '99', '5933', 'UN', '00000000', '0107');"
    "INSERT INTO tipo_pg (codTipoPg, descricao, parcelado, tPag) VALUES ('01', 'DINHEIRO', 'N', 1), ('05', 'PROMISSORIA', 'S', 5);"
    "INSERT INTO pessoas (idPessoa, razaoSocial, comissaoVenda) VALUES (7, 'VENDEDOR7', 10), (9, 'CLIENTE9', 0);"
    "INSERT INTO aidfs (idAidf, AIDF, especie, serie, ultimoNumero, numFinal) VALUES (1, 'NFCE', 'NFCe', 1, 0, 999);"
    "INSERT INTO configuracoes VALUES ('INFOGERAL', 'CODCONTASCAIXAVENDA', '1.01.001'), ('CARTAOFIDELIDADE', 'ATIVADO', 'True');";

// 60,00 of product 1 from its grid and 40,00 of service 2, both by seller 7, for customer 9:
// 20,00 from the customer's credit, 80,00 in two promissory instalments.
std::unique_ptr<TVenda> vendaCompleta(TConexao &c, TTipoComissao modo)
{
    auto venda = std::make_unique<TVenda>(&c, TModoVenda::VendaBalcao);
    venda->SetTipoComissao(modo);
    venda->SetVendedor(7);
    venda->SetCliente(9);
    auto produto = ItemCafe(Currency(1), Currency(60));
    produto->IdGrade = 1;
    produto->Grade = QStringLiteral("M");
    produto->IdVendedor = 7;
    venda->AddItem(std::move(produto));
    auto servico = std::make_unique<TItemVendaDto>();
    servico->IdProduto = 2;
    servico->Nome = QStringLiteral("INSTALACAO");
    servico->Tipo = QStringLiteral("S");
    servico->IdEstoque = 1;
    servico->Qtde = Currency(1);
    servico->ValUn = Currency(40);
    servico->IdVendedor = 7;
    venda->AddItem(std::move(servico));
    auto lista = std::make_shared<TListaFormaPgto>();
    lista->Add(LinhaPgto("01", TTipoNFCe::Dinheiro, Currency(20), TTipoFormaPgto::Credito));
    auto promissoria = LinhaPgto("05", TTipoNFCe::CreditoLoja, Currency(80), TTipoFormaPgto::Parcela, 2);
    promissoria->SetVencimento(QDate(2027, 1, 15));
    lista->Add(promissoria);
    venda->SetPagamento(lista);
    return venda;
}

// What a sale left in each table keyed by getId: its rows and the sum of a money column.
QStringList linhasPorTabela(TTestDatabase &db)
{
    QStringList r;
    for (const char *t : {"vendas:vTotal", "itens_vendas:valUn", "movimentacao:totalLiquido", "itens:subtotal", "itens_grade:qtde",
                          "contas:valor", "livro_caixa:valor", "comissoes:vValor", "diferenca:vValor", "servicos:vTotal",
                          "servicos_itens:vSubTotal", "pontuacao_fidelidade:pontos"}) {
        const QStringList tc = QString::fromLatin1(t).split(QLatin1Char(':'));
        r << tc[0] + QLatin1Char(' ') +
                 db.scalar(QStringLiteral("SELECT CONCAT(COUNT(*), ' ', COALESCE(ROUND(SUM(%2), 2), 0)) FROM %1").arg(tc[0], tc[1]));
    }
    return r;
}

// The difference, table by table, between two readings of linhasPorTabela.
QStringList acrescimo(const QStringList &antes, const QStringList &depois)
{
    QStringList r;
    for (int i = 0; i < antes.size() && i < depois.size(); ++i) {
        const QStringList a = antes[i].split(QLatin1Char(' ')), d = depois[i].split(QLatin1Char(' '));
        if (a.size() != 3 || d.size() != 3) {
            r << depois[i];   // the reading failed: shown as it came
            continue;
        }
        r << QStringLiteral("%1 %2 %3").arg(a[0]).arg(d[1].toLongLong() - a[1].toLongLong()).arg(d[2].toDouble() - a[2].toDouble(), 0, 'f', 2);
    }
    return r;
}

// Another connection holds one table's key counter in an open transaction (a back-office load, a
// station of an older program): a station that already holds its blocks finishes its next sale,
// every table of the sale written, without waiting for that counter.
TEST(VendaEstacoes, NoTableOfTheSaleWaitsForAKeyCounterAnotherTransactionHolds)
{
    TAmbienteVenda amb;
    TTestDatabase db;
    ASSERT_DB(db);
    ASSERT_TRUE(db.runSql(QString::fromUtf8(kLojaCompleta)));
    TConexao &teste = db.conexao();
    teste.Commit();
    struct Caso {
        const char *tabela;
        TTipoComissao modo;   // Normal: commissions on the receivables; Item: the seller's records
    };
    const Caso casos[] = {
        {"vendas", TTipoComissao::Normal},      {"itens_vendas", TTipoComissao::Normal},    {"movimentacao", TTipoComissao::Normal},
        {"itens", TTipoComissao::Normal},       {"itens_grade", TTipoComissao::Normal},     {"contas", TTipoComissao::Normal},
        {"livro_caixa", TTipoComissao::Normal}, {"comissoes", TTipoComissao::Normal},       {"comissoes", TTipoComissao::Item},
        {"diferenca", TTipoComissao::Normal},   {"servicos", TTipoComissao::Normal},        {"servicos_itens", TTipoComissao::Normal},
        {"pontuacao_fidelidade", TTipoComissao::Normal},
    };
    int numero = 0;
    for (const Caso &caso : casos) {
        SCOPED_TRACE(std::string(caso.tabela) + (caso.modo == TTipoComissao::Item ? " (comissão por item)" : ""));
        // A station of its own: its first sale takes its blocks.
        auto estacao = db.newConnection();
        ASSERT_TRUE(limitarEspera(*estacao));
        const QStringList inicio = linhasPorTabela(db);
        auto primeira = vendaCompleta(*estacao, caso.modo);
        TFim f = finalizar(*primeira, *estacao);
        ASSERT_TRUE(f.ok) << f.mensagem.toStdString();
        EXPECT_EQ(f.numero, ++numero);
        const QStringList umaVenda = acrescimo(inicio, linhasPorTabela(db));
        ASSERT_EQ(umaVenda.size(), 12);
        for (const QString &t : umaVenda) {
            const QStringList partes = t.split(QLatin1Char(' '));
            EXPECT_TRUE(partes.size() == 3 && partes[1].toInt() > 0) << "the sale writes " << t.toStdString();
        }

        auto outra = db.newConnection();
        QSqlQuery trava(outra->database());
        trava.prepare(QStringLiteral("SELECT ultimo FROM id_sequencia WHERE tabela = ? FOR UPDATE"));
        trava.addBindValue(QString::fromLatin1(caso.tabela));
        ASSERT_TRUE(trava.exec() && trava.next()) << trava.lastError().text().toStdString();

        const QStringList antes = linhasPorTabela(db);
        auto segunda = vendaCompleta(*estacao, caso.modo);
        f = finalizar(*segunda, *estacao);
        ASSERT_TRUE(f.ok) << f.mensagem.toStdString();
        EXPECT_EQ(f.numero, ++numero);
        // Committed while the counter is still held: the same rows as the first sale's.
        EXPECT_EQ(acrescimo(antes, linhasPorTabela(db)), umaVenda);
        EXPECT_TRUE(outra->Rollback());
    }
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT CONCAT(COUNT(*), ':', MIN(numNF), ':', MAX(numNF)) FROM movimentacao WHERE tpNota = 'NFCe'")),
              QStringLiteral("%1:1:%1").arg(numero));
}

// The test holds the numbering row; station B finishes and waits for it in the server's queue;
// then station C. Once the row is let go B takes the next number and C the one after.
TEST(VendaEstacoes, TheNumberingRowGoesToItsWaitersInTurn)
{
    TAmbienteVenda amb;
    TTestDatabase db;
    ASSERT_DB(db);
    ASSERT_TRUE(db.runSql(QString::fromUtf8(kLoja)));
    // A slice longer than this test's steps: no waiter leaves the queue (and comes back behind
    // the other) while the test looks.
    EsperaTrava::SetFatiaSegundos(60);
    struct Fatia {
        ~Fatia() { EsperaTrava::SetFatiaSegundos(1); }
    } fatia;
    TConexao &teste = db.conexao();
    QSqlQuery trava(teste.database());
    ASSERT_TRUE(trava.exec(QStringLiteral("SELECT ultimoNumero FROM aidfs WHERE idAidf = 1 FOR UPDATE")));

    TEstacao b(db.params(), QStringLiteral("estacaoB")), c(db.params(), QStringLiteral("estacaoC"));
    const qint64 idB = b.executar([](TConexao &con) { return con.connectionId(); }).get();
    const qint64 idC = c.executar([](TConexao &con) { return con.connectionId(); }).get();
    ASSERT_GT(idB, 0);
    ASSERT_GT(idC, 0);
    auto olhar = db.newConnection();
    // True once the session waits for a lock; false when its job ended first. The server renews
    // that table only when nobody read it for 0.1 s: each look comes after a longer pause.
    const auto naFila = [&](qint64 sessao, const std::future<TFim> &job) {
        QSqlQuery q(olhar->database());
        q.prepare(QStringLiteral("SELECT COUNT(*) FROM information_schema.INNODB_TRX WHERE trx_mysql_thread_id = ?"
                                 " AND trx_state = 'LOCK WAIT'"));
        for (;;) {
            q.addBindValue(sessao);
            if (!q.exec() || !q.next()) {
                ADD_FAILURE() << q.lastError().text().toStdString();
                return false;
            }
            const bool esperando = q.value(0).toInt() > 0;
            olhar->Commit();
            if (esperando) return true;
            if (job.wait_for(std::chrono::milliseconds(200)) == std::future_status::ready) return false;
        }
    };
    const auto vender = [](TConexao &con) {
        auto venda = novaVenda(con, 1);
        return finalizar(*venda, con);
    };
    auto fimB = b.executar(vender);
    if (!naFila(idB, fimB)) {
        teste.Commit();
        const TFim f = fimB.get();
        FAIL() << "B never waited in the queue: " << f.ok << " " << f.mensagem.toStdString();
    }
    auto fimC = c.executar(vender);
    const bool cNaFila = naFila(idC, fimC);
    teste.Commit();
    const TFim fb = fimB.get(), fc = fimC.get();
    EXPECT_TRUE(cNaFila) << fc.mensagem.toStdString();
    ASSERT_TRUE(fb.ok) << fb.mensagem.toStdString();
    ASSERT_TRUE(fc.ok) << fc.mensagem.toStdString();
    EXPECT_EQ(fb.numero, 1);
    EXPECT_EQ(fc.numero, 2);
    teste.Commit();
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT GROUP_CONCAT(numNF ORDER BY idMovimentacao) FROM movimentacao")), QStringLiteral("1,2"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT ultimoNumero FROM aidfs")), QStringLiteral("2"));
}

// From the lock of the numbering row to the commit, as the server counts its requests: the lock,
// one update and the commit, whether the number read early is still free or another station took
// it meanwhile. On a cluster another node's commit of the row aborts the holder until its own
// commit is out (the whole sale is then repeated), so nothing else is paid in that stretch.
TEST(VendaEstacoes, TheNumberingRowIsHeldForTheLockOneUpdateAndTheCommit)
{
    TAmbienteVenda amb;
    TTestDatabase db;
    ASSERT_DB(db);
    ASSERT_TRUE(db.runSql(QString::fromUtf8(kLoja)));
    TConexao &estacao = db.conexao();
    auto outra = db.newConnection();
    // The hourly clearing of old write marks follows a commit on its own; done now, it stays out
    // of the stretch counted below.
    ASSERT_EQ(TGravacaoMarcada(estacao).Gravar([] { return true; }), TGravacaoMarcada::TDesfecho::Gravada);
    for (const bool tomado : {false, true}) {
        SCOPED_TRACE(tomado ? "number taken meanwhile" : "number still free");
        std::unique_ptr<TContadoresSessao> contadores;
        TMovimentacaoBlo::SetAoTravarNumeracao([&](TConexao &c) {
            // Another station commits the number this sale read: its lock finds it taken.
            if (tomado) ExecutarNaOutra(*outra, QStringLiteral("UPDATE aidfs SET ultimoNumero = ultimoNumero + 1"));
            contadores = std::make_unique<TContadoresSessao>(c);
        });
        auto venda = novaVenda(estacao, 1);
        TFim f;
        try {
            const TReturnBoolean r = venda->PreFinalizarConfirmando(TTipoEmissaoDocumento::NFCe);
            f.ok = !r.HasError;
            f.mensagem = r.Mensage;
        } catch (const EMavoError &e) {
            f.mensagem = e.message();
        }
        TMovimentacaoBlo::SetAoTravarNumeracao({});
        ASSERT_TRUE(f.ok) << f.mensagem.toStdString();
        ASSERT_TRUE(contadores);
        EXPECT_LE(contadores->idasEVoltas(), 3);
        const int numero = venda->GetMovimentancaoBlo()->Registro().NumNf;
        EXPECT_EQ(numero, tomado ? 3 : 1);
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT CONCAT(numNF, ':', chaveNFe) FROM movimentacao WHERE idMovimentacao = %1")
                                .arg(venda->GetMovimentancaoBlo()->Registro().IdMovimentacao)),
                  QStringLiteral("%1:%2").arg(numero).arg(venda->GetMovimentancaoBlo()->Registro().ChaveNfe));
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT ultimoNumero FROM aidfs")), QString::number(numero));
    }
}

} // namespace
