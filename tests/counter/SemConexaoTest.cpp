// The link to the server lost at each step of the cashier's road: every box reads "Sem conexão
// com o banco de dados." with at most the window's own Portuguese lines, never a class or operation
// name nor the driver's English, which go to the error log.
#include "AdmVendaBalcaoFixture.h"
#include "core/ErrorLog.h"
#include "counter/FrmPesquisaProduto.h"

#include <QDialog>
#include <QFile>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <thread>

namespace {

const QString kSemConexao = QStringLiteral("Sem conexão com o banco de dados.");

// Holds a table locked on a session of its own and kills the station's session once one of its
// statements waits for that table: the link is lost exactly at the first step that touches it.
class TDerrubarNaTabela {
public:
    TDerrubarNaTabela(const TConexao::Params &banco, qint64 estacao, const QString &tabela)
    {
        m_thread = std::thread([this, banco, estacao, tabela] {
            TConexao trava, vigia;
            const bool abertas = trava.open(banco) && vigia.open(banco);
            QSqlQuery lock(trava.database());
            m_travada = abertas && lock.exec(QStringLiteral("LOCK TABLES %1 WRITE").arg(tabela));
            m_pronto.release();
            while (m_travada && !m_parar) {
                QSqlQuery q(vigia.database());
                q.prepare(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = ?"
                                         " AND STATE = 'Waiting for table metadata lock'"));
                q.addBindValue(estacao);
                if (q.exec() && q.next() && q.value(0).toInt() > 0) {
                    m_derrubou = QSqlQuery(vigia.database()).exec(QStringLiteral("KILL %1").arg(estacao));
                    break;
                }
                vigia.Rollback();
                QThread::msleep(1);
            }
            lock.exec(QStringLiteral("UNLOCK TABLES"));
        });
        m_pronto.acquire();
    }
    ~TDerrubarNaTabela() { parar(); }
    bool travada() const { return m_travada; }
    // The station sees its link gone before the killer's KILL has returned to it: asked once the
    // killer is done.
    bool derrubou()
    {
        parar();
        return m_derrubou;
    }

private:
    void parar()
    {
        m_parar = true;
        if (m_thread.joinable()) m_thread.join();
    }

    std::thread m_thread;
    QSemaphore m_pronto;
    std::atomic<bool> m_travada{false}, m_derrubou{false}, m_parar{false};
};

// The link's read bound out of the way while it lives (for the connections opened meanwhile).
class TLimitesLongos {
public:
    TLimitesLongos() : m_antes(TConexao::limites())
    {
        TConexao::Limites l = m_antes;
        l.lerS = l.escreverS = 600;
        TConexao::SetLimites(l);
    }
    ~TLimitesLongos() { TConexao::SetLimites(m_antes); }

private:
    TConexao::Limites m_antes;
};

// Closes the lookup windows a step opens after its failure, as the cashier's Esc does, while it lives.
std::unique_ptr<QTimer> fecharJanelas()
{
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(0);
    QObject::connect(timer.get(), &QTimer::timeout, [] {
        if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) d->reject();
    });
    timer->start();
    return timer;
}

class SemConexaoTest : public AdmVendaBalcaoTest {
protected:
    void derrubar()
    {
        auto admin = db.newConnection();
        QSqlQuery q(admin->database());
        ASSERT_TRUE(q.exec(QStringLiteral("KILL %1").arg(db.conexao().connectionId())));
    }
    QString log()
    {
        QFile f(ArquivoLogErro());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

} // namespace

TEST_F(SemConexaoTest, EachBoxOfTheCashiersRoadSaysOnlyThatTheConnectionIsGone)
{
    // The link is cut by the killer once the step's statement waits for the table: a loaded
    // machine may take longer to see it than the read's bound, which would end the link first.
    TLimitesLongos longos;
    ASSERT_TRUE(db.conexao().reconnect());
    senha(QStringLiteral("4321"));
    ASSERT_TRUE(db.runSql("INSERT INTO tabela_precos (idTabelaPreco, nome) VALUES (4, 'ATACADO');"));
    ASSERT_TRUE(db.conexao().Commit());
    struct Caso {
        const char *nome;
        QString tabela;                 // the link is lost at the first statement that touches it; empty: before the step
        const char *ajuste;             // a setting "chave=valor" of InfoGeral for this step
        std::function<void(TfrmVendaBalcao *)> antes;   // the window made ready, the link still up
        std::function<void(TfrmVendaBalcao *, TScriptedUser &)> passo;
        QStringList caixas;             // every box the step shows, whole
    };
    const auto comItem = [](TfrmVendaBalcao *w) { digitar(w, QStringLiteral("1*10")); };
    const Caso casos[] = {
        {"F6: the first read", "tipo_pg", "", comItem, [](TfrmVendaBalcao *w, TScriptedUser &) { tecla(w, Qt::Key_F6); }, {kSemConexao}},
        {"product search", "produtos", "", {}, [](TfrmVendaBalcao *w, TScriptedUser &) { const auto f = fecharJanelas(); tecla(w, Qt::Key_F3); }, {kSemConexao}},
        {"discount release", "", "", comItem,
         [this](TfrmVendaBalcao *w, TScriptedUser &) {
             quandoFechar([this](TfrmFinalizaVendaBalcao *d) {
                 derrubar();
                 preencher(d, "edtpDesconto", QStringLiteral("10"));
                 d->BtnCancelarClick();
             });
             tecla(w, Qt::Key_F6);
         },
         {kSemConexao}},
        {"register opening", "", "ControleDoCaixa=True", {}, [](TfrmVendaBalcao *w, TScriptedUser &) {
             w->MenuADM()->findChild<QAction *>(QStringLiteral("AberturadeCaixa1"))->trigger();
         }, {kSemConexao}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        const QStringList ajuste = QString::fromLatin1(c.ajuste).split(QLatin1Char('='));
        if (ajuste.size() == 2) config("InfoGeral", ajuste[0], ajuste[1]);
        TfrmVendaBalcao *w = abrir();
        ASSERT_NE(w, nullptr);
        if (c.antes) c.antes(w);
        ASSERT_TRUE(db.conexao().Commit());
        TScriptedUser u;
        u.allowUnexpectedMessages(true);
        {
            std::unique_ptr<TDerrubarNaTabela> derrubador;
            if (!c.tabela.isEmpty()) {
                derrubador = std::make_unique<TDerrubarNaTabela>(db.params(), db.conexao().connectionId(), c.tabela);
                ASSERT_TRUE(derrubador->travada());
            } else {
                derrubar();
            }
            c.passo(w, u);
            if (derrubador) {
                EXPECT_TRUE(derrubador->derrubou());
            }
        }
        const QStringList caixas = u.messages();
        EXPECT_EQ(caixas, c.caixas);
        ASSERT_TRUE(db.conexao().reconnect());
        fechar(w);
        if (ajuste.size() == 2) config("InfoGeral", ajuste[0], QString());
    }
    // The driver's own words are kept for the technician.
    EXPECT_TRUE(log().contains(QRegularExpression(QRegularExpression::escape(kSemConexao) + QStringLiteral("\r[^\r\n]+"))))
        << log().toStdString();
}

// The program already closed the lost link (and the server cannot be reached to open it again):
// the settings a step reads first say the sentence alone too, never "Erro GetConfig." nor the
// closed connection's own words.
TEST_F(SemConexaoTest, WithTheLinkAlreadyClosedEachBoxSaysOnlyThatTheConnectionIsGone)
{
    senha(QStringLiteral("4321"));
    ASSERT_TRUE(db.conexao().Commit());
    struct Caso {
        const char *nome;
        std::function<void(TfrmVendaBalcao *)> passo;
    };
    const Caso casos[] = {
        {"code + Enter", [](TfrmVendaBalcao *w) { digitar(w, QStringLiteral("10")); }},
        {"product search", [](TfrmVendaBalcao *w) { const auto f = fecharJanelas(); tecla(w, Qt::Key_F3); }},
        {"withdrawal", [](TfrmVendaBalcao *w) { w->MenuADM()->findChild<QAction *>(QStringLiteral("Sangria1"))->trigger(); }},
    };
    const TConexao::Params banco = db.conexao().params();
    TConexao::Params fora = banco;
    fora.socket = home.file(QStringLiteral("sem-servidor.sock"));
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TfrmVendaBalcao *w = abrir();
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(db.conexao().Commit());
        db.conexao().close();
        db.conexao().setParams(fora);
        TScriptedUser u;
        u.allowUnexpectedMessages(true);
        c.passo(w);
        EXPECT_EQ(u.messages(), QStringList{kSemConexao});
        db.conexao().setParams(banco);
        ASSERT_TRUE(db.conexao().reconnect());
        fechar(w);
    }
}
