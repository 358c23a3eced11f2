#pragma once
// The register of a station whose link to the server runs through a relay (support/RepasseBanco.h):
// the real count, movement windows and vouchers of the cash tests, printing to the stand-in
// receipt printer, with the shift control on the relayed connection. The station can be started
// again: its link and its shift control go without running anything.
#include "CashWindowsFixture.h"
#include "cash/CaixaServicos.h"
#include "support/RepasseBanco.h"

#include <QSqlQuery>

class TCaixaMatriz : public CashWindowsTest {
public:
    std::unique_ptr<TRepasseBanco> repasse;
    std::unique_ptr<TConexao> via;   // the station's link, through the relay
    using CashTest::cc;
    using CashTest::db;
    using CashTest::one;
    using CashWindowsTest::clock;
    using CashWindowsTest::printer;

    void TestBody() override {}
    ~TCaixaMatriz() override
    {
        if (m_iniciado) Encerrar();
    }

    // False when the set-up failed (reported).
    bool Iniciar()
    {
        const int antes = fatais();
        SetUp();
        if (fatais() != antes) return false;
        m_iniciado = true;
        m_usuario = QStringLiteral("mc_") + db.name();
        if (!db.runSql(QStringLiteral("CREATE USER '%1'@'127.0.0.1' IDENTIFIED BY 'pw'; GRANT ALL ON `%2`.* TO '%1'@'127.0.0.1';")
                           .arg(m_usuario, db.name()))) {
            ADD_FAILURE() << "no TCP user";
            return false;
        }
        if (!db.runSql("INSERT INTO contas_caixa (codContasCaixa, descricao, tipo, tipoLancamento, tpTransferencia) VALUES "
                       "('D1', 'ALUGUEL', 'L', 'D', 0);")) {
            ADD_FAILURE() << "no expense account";
            return false;
        }
        config(QStringLiteral("InformarMotivoDiferenca"), QStringLiteral("False"));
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
        TearDown();
        repasse.reset();
        db.runSql(QStringLiteral("DROP USER IF EXISTS '%1'@'127.0.0.1';").arg(m_usuario));
    }
    // The station killed and started again: its session ends as a dead program's does.
    bool reiniciar()
    {
        fecharEstacao();
        return abrirEstacao();
    }

    // An open shift of register 1 with 100,00 in cash, committed.
    void turnoComDinheiro()
    {
        turno(10, 1, 5, QStringLiteral("2026-12-15 09:00:00"));
        livro(1, 1, "C", "100", QString(), "2026-12-15 09:30:00");
        ASSERT_TRUE(db.runSql("CALL sincronizar_ids();"));
    }

    // What the server holds, committed.
    QString livroGravado()
    {
        return one("SELECT IFNULL(GROUP_CONCAT(CONCAT(idCaixa, tipo, ROUND(valor, 2), IFNULL(codContasCaixa, '')) ORDER BY idLivroCaixa "
                   "SEPARATOR ' '), '') FROM livro_caixa WHERE idLivroCaixa > 1");
    }
    QString turnos()
    {
        return one("SELECT IFNULL(GROUP_CONCAT(CONCAT(idCaixa, IF(dtHrSaida IS NULL, ' aberto', ' fechado')) ORDER BY idEntradaOperador "
                   "SEPARATOR ', '), '') FROM entrada_operadores");
    }
    // Times the receipt printer printed a voucher or report with this title, since the start.
    int vias(const QString &titulo)
    {
        printer->sync();
        int n = 0;
        for (const QString &l : printer->textLines())
            if (l.trimmed() == titulo) ++n;
        return n;
    }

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
        TControleCaixa::DeleteInstance();
        cc = TControleCaixa::GetInstance(via.get());
        cc->SetServicos(&TCaixaServicos::instance());
        cc->SetEsperaAbertura(0);
        return true;
    }
    void fecharEstacao()
    {
        if (via) via->close();
        TControleCaixa::DeleteInstance();
        cc = TControleCaixa::GetInstance(&db.conexao());
        via.reset();
    }
};
