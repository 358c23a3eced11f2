#pragma once
// The counter-sale window of a station whose link to the server runs through a relay
// (support/RepasseBanco.h), over the counter tests' small shop (rice at 8,00, NFC-e numbering),
// printing to the stand-in receipt printer; the NFC-e goes to an emitter that authorises every
// note and journals it. The station can be killed and started again: its link and window go
// without running anything, and a new link and window come up as at a restart.
#include "FinalizarVendaBalcaoFixture.h"
#include "support/RepasseBanco.h"
#include "support/StatusGravado.h"

#include <QSqlError>
#include <QSqlQuery>

// The authority as the matrix sees it: every note authorised, each sending journalled with its
// movement's number and key.
class TEmissorDiario : public TEmissorRoteirizado {
public:
    QStringList diario;
    TConexao *conexao = nullptr;
    qint64 mov = 0;
    TEmissorDiario()
    {
        servico.HasError = false;
        servico.Value = true;
    }
    TReturnString GerarXMLMovimentacao(qint64 id) override
    {
        mov = id;
        TReturnString r;
        r.HasError = false;
        r.Value = QStringLiteral("nfce-%1.xml").arg(id);
        return r;
    }
    TReturnBoolean LerArquivoXML(const QString &) override { return ok(); }
    TReturnBoolean Enviar(int, bool, bool) override
    {
        QString numero = QStringLiteral("?");
        if (conexao) {
            QSqlQuery q(conexao->database());
            q.prepare(QStringLiteral("SELECT numNF FROM movimentacao WHERE idMovimentacao = ?"));
            q.addBindValue(mov);
            if (q.exec() && q.next()) numero = q.value(0).toString();
        }
        diario << QStringLiteral("autorizada %1").arg(numero);
        return ok();
    }
    bool GravarXML(const QString &) override { return true; }

private:
    static TReturnBoolean ok()
    {
        TReturnBoolean r;
        r.HasError = false;
        r.Value = true;
        return r;
    }
};

class TBalcaoMatriz : public FinalizarVendaBalcaoTest {
public:
    std::unique_ptr<TRepasseBanco> repasse;
    std::unique_ptr<TConexao> via;   // the station's link, through the relay
    TfrmVendaBalcao *w = nullptr;
    TEmissorDiario emissor;
    TStatusGravado status;

    void TestBody() override {}
    ~TBalcaoMatriz() override
    {
        if (m_iniciado) Encerrar();
    }

    // `documento`: "NFCe" or "" (no fiscal document). False when the set-up failed (reported).
    bool Iniciar(const char *documento)
    {
        const int antes = fatais();
        SetUp();
        if (fatais() != antes) return false;
        m_iniciado = true;
        m_usuario = QStringLiteral("mz_") + db.name();
        if (!db.runSql(QStringLiteral("CREATE USER '%1'@'127.0.0.1' IDENTIFIED BY 'pw'; GRANT ALL ON `%2`.* TO '%1'@'127.0.0.1';")
                           .arg(m_usuario, db.name()))) {
            ADD_FAILURE() << "no TCP user";
            return false;
        }
        ProgressDisplay::install(&status);
        EmissorNFe::Registrar([this](EmissorNFe::TTipoVendaXML, TConexao &, EmissorNFe::TTipoOperacao) -> IEmissorNFe * { return &emissor; });
        if (!db.runSql("DELETE FROM configuracoes WHERE grupo = 'NFCE';")) return false;
        if (QLatin1String(documento) == QLatin1String("NFCe")) config("NFCe", "ativado", "True");
        if (!db.conexao().Commit()) return false;
        repasse = std::make_unique<TRepasseBanco>(db.port());
        if (repasse->porta() == 0) {
            ADD_FAILURE() << "no relay";
            return false;
        }
        return abrirEstacao();
    }
    void Encerrar()
    {
        m_iniciado = false;
        fecharEstacao();
        ProgressDisplay::install(nullptr);
        TearDown();
        repasse.reset();
        db.runSql(QStringLiteral("DROP USER IF EXISTS '%1'@'127.0.0.1';").arg(m_usuario));
    }
    // The station killed and started again: nothing of the old one runs, its session ends as a
    // dead program's does (the server rolls back what it had not committed).
    bool reiniciar()
    {
        fecharEstacao();
        return abrirEstacao();
    }

    // The cashier's sale of one rice in cash (F1, the amount, Enter) with F6.
    void venderEmDinheiro()
    {
        quandoFechar([](TfrmFinalizaVendaBalcao *) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("10"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        });
        tecla(w, Qt::Key_F6);
    }

    // What the server holds, committed: the sales by status, the movements with status and
    // number, the receivables, the marks.
    QString vendasGravadas()
    {
        return db.scalar("SELECT CONCAT(COUNT(*), ':', IFNULL(GROUP_CONCAT(status ORDER BY idVenda SEPARATOR ''), '')) FROM vendas");
    }
    QString movimentos()
    {
        return db.scalar("SELECT IFNULL(GROUP_CONCAT(CONCAT(stMov, ' ', IFNULL(numNF, '-')) ORDER BY idMovimentacao SEPARATOR ', '), '')"
                         " FROM movimentacao");
    }
    QString itensGravados() { return db.scalar("SELECT COUNT(*) FROM itens_vendas"); }
    QString contas() { return db.scalar("SELECT COUNT(*) FROM contas WHERE status <> 'C'"); }
    QString impresso()
    {
        impressora->sync();
        return impressora->textLines().join(QLatin1Char('\n'));
    }
    // Times the receipt printer printed the text.
    int impressoes(const QString &texto) { return impresso().count(texto); }

private:
    bool m_iniciado = false;
    QString m_usuario;

    static int fatais()
    {
        const testing::TestResult *r = testing::UnitTest::GetInstance()->current_test_info()->result();
        int n = 0;
        for (int i = 0; i < r->total_part_count(); ++i)
            if (r->GetTestPartResult(i).fatally_failed()) ++n;
        return n;
    }
    bool abrirEstacao()
    {
        via = std::make_unique<TConexao>();
        TConexao::Params p;
        p.host = QStringLiteral("127.0.0.1");
        p.port = repasse->porta();
        p.user = m_usuario;
        p.password = QStringLiteral("pw");
        p.database = db.name();
        if (!via->open(p)) {
            ADD_FAILURE() << via->lastErrorText().toStdString();
            return false;
        }
        emissor.conexao = &db.conexao();
        SetConexaoDados(via.get());
        TControleCaixa::DeleteInstance();
        TControleCaixa::GetInstance(via.get());
        counter::registrarJanelas(*via);
        TMDI::instance().CriaForm(QStringLiteral("TfrmVendaBalcao"));
        w = qobject_cast<TfrmVendaBalcao *>(TMDI::instance().FindForm(QStringLiteral("TfrmVendaBalcao")));
        if (!w) {
            ADD_FAILURE() << "no counter window";
            return false;
        }
        w->SetVenda(std::make_unique<TVenda>(via.get(), TModoVenda::VendaBalcao));
        w->SetMainMenu(menu);
        QApplication::setActiveWindow(&principal);
        w->TimerServico().stop();
        return true;
    }
    void fecharEstacao()
    {
        if (via) via->close();
        if (w) TMDI::instance().ApagaForm(w);
        w = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TControleCaixa::DeleteInstance();
        TControleCaixa::GetInstance(&db.conexao());
        SetConexaoDados(&db.conexao());
        counter::registrarJanelas(db.conexao());
        via.reset();
    }
};
