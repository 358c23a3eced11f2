#include "CashFixture.h"
#include "core/DeviceWait.h"
#include "core/ErrorLog.h"
#include "core/Mensagens.h"
#include "support/CommitRecusado.h"
#include "support/ConflitoInjetado.h"
#include "ui/FonteMensagem.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QSqlError>
#include <QTimer>
#include <QWidget>

TEST(ControleCaixaSingleton, PublicConstructorAndMissingConnectionAreRefused)
{
    TControleCaixa::DeleteInstance();
    try {
        TControleCaixa c;
        FAIL();
    } catch (const EMavoError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Para obter um ControleCaixa invoque o método GetIntance"));
    }
    try {
        TControleCaixa::GetInstance(nullptr);
        FAIL();
    } catch (const EMavoError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("TControleCaixa.GetInstance: TControleCaixa.PrivateCreate: "
                                              "Informe o conector para o controle do caixa"));
    }
}

TEST_F(CashTest, VerificarCaixaCases)
{
    struct Case {
        const char *name;
        bool controle;
        int turnoOperador;   // 0: no shift
        bool fechado;
        int operador;
        bool expected;
        const char *message; // empty: none
    };
    const Case cases[] = {
        {"control off, no shift", false, 0, false, 5, true, ""},
        {"no shift", true, 0, false, 5, false, "O Caixa \"1 - CAIXA 01\" está fechado, por favor execute a abertura do caixa."},
        {"open by same", true, 5, false, 5, true, ""},
        {"open by other", true, 6, false, 5, false,
         "O Caixa \"1 - CAIXA 01\" está aberto para operador \"6 - BETO\", você não tem permissão."},
        {"open by other, any operator", true, 6, false, -1, true, ""},
        {"closed", true, 5, true, 5, false, "O Caixa \"1 - CAIXA 01\" está fechado, por favor execute a abertura do caixa."},
        {"closed, any operator", true, 5, true, -1, false, "O Caixa \"1 - CAIXA 01\" está fechado, por favor execute a abertura do caixa."},
    };
    int id = 100;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(db.runSql(QStringLiteral("DELETE FROM configuracoes; DELETE FROM entrada_operadores;")));
        config(QStringLiteral("ControleDoCaixa"), c.controle ? QStringLiteral("True") : QStringLiteral("False"));
        if (c.turnoOperador)
            turno(++id, 1, c.turnoOperador, QStringLiteral("2026-12-15 08:00:00"),
                  c.fechado ? QStringLiteral("2026-12-15 09:00:00") : QString());
        for (bool exibir : {false, true}) {
            TScriptedUser user;
            if (exibir && *c.message) user.expectMessage(QString::fromUtf8(c.message));
            EXPECT_EQ(cc->VerificarCaixa(1, c.operador, exibir), c.expected);
            if (exibir && *c.message) {
                EXPECT_EQ(user.messages().value(0), QString::fromUtf8(c.message));
            }
        }
    }
    // Without control even a register that does not exist counts as open; with it, its message shows.
    ASSERT_TRUE(db.runSql(QStringLiteral("DELETE FROM configuracoes;")));
    EXPECT_TRUE(cc->VerificarCaixa(0, 5, true));
    config(QStringLiteral("ControleDoCaixa"), QStringLiteral("True"));
    TScriptedUser user;
    user.expectMessage(QStringLiteral("O Caixa \"7\" não existe."));
    EXPECT_FALSE(cc->VerificarCaixa(7, 5, false));
}

TEST_F(CashTest, OpeningTable)
{
    {
        TScriptedUser user;
        user.expectMessage(QStringLiteral("Caixa informado inválido."));
        EXPECT_FALSE(cc->AbrirCaixa(0, 5, true));
    }
    turno(10, 1, 5, QStringLiteral("2026-12-14 08:00:00"), QStringLiteral("2026-12-14 18:00:00"));
    EXPECT_TRUE(cc->AbrirCaixa(1, 5, true));
    EXPECT_EQ(servicos.aberturas, 1);
    // Committed: another station sees the new shift, and the closed one stays.
    EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM entrada_operadores WHERE idCaixa = 1")), QStringLiteral("2"));
    EXPECT_EQ(one(QStringLiteral("SELECT dtHrEntrada FROM entrada_operadores WHERE idCaixa = 1 AND dtHrSaida IS NULL")),
              QStringLiteral("2026-12-15T10:00:00.000"));
    {
        TScriptedUser user;
        user.expectMessage(QStringLiteral("O Caixa \"1 - CAIXA 01\" está aberto."));
        EXPECT_FALSE(cc->AbrirCaixa(1, 5, true));
    }
    {
        TScriptedUser user;
        user.expectMessage(QStringLiteral("O Caixa \"1 - CAIXA 01\" está aberto para operador \"5 - ANA\", "
                                          "Execute o Fechamento para a troca de Operador."));
        EXPECT_FALSE(cc->AbrirCaixa(1, 6, false));
    }
    EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM entrada_operadores")), QStringLiteral("2"));
    EXPECT_EQ(servicos.aberturas, 1);
}

TEST_F(CashTest, CompetingOpeningWaitsForTheRegistersRowAndRefuses)
{
    // Another station is opening register 1: its opening holds the register's guard row.
    const QString guarda = QStringLiteral("INSERT INTO caixas_abertura (idCaixa, aberturas) VALUES (1, 1) "
                                          "ON DUPLICATE KEY UPDATE aberturas = aberturas + 1");
    auto outra = db.newConnection();
    QSqlQuery q(outra->database());
    ASSERT_TRUE(q.exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1")));
    ASSERT_TRUE(q.exec(guarda));
    {
        TScriptedUser user;
        user.expectMessage(QStringLiteral("O Caixa \"1 - CAIXA 01\" está sendo aberto em outra estação, tente novamente."));
        EXPECT_FALSE(cc->AbrirCaixa(1, 5, false));
    }
    EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM entrada_operadores")), QStringLiteral("0"));
    // Another register is not held up.
    EXPECT_TRUE(cc->AbrirCaixa(2, 5, false));
    // The other station opened register 1 and committed: this one finds it open.
    ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO entrada_operadores (idEntradaOperador, idCaixa, idOprAbertura, dtHrEntrada) "
                                      "VALUES (getId('entrada_operadores'), 1, 6, '2026-12-15 09:59:00')")));
    ASSERT_TRUE(outra->Commit());
    {
        TScriptedUser user;
        user.expectMessage(QStringLiteral("O Caixa \"1 - CAIXA 01\" está aberto para operador \"6 - BETO\", "
                                          "Execute o Fechamento para a troca de Operador."));
        EXPECT_FALSE(cc->AbrirCaixa(1, 5, false));
    }
    // Neither the refusal nor the opening keeps the row: the other station takes it at once.
    ASSERT_TRUE(q.exec(guarda)) << q.lastError().text().toStdString();
    ASSERT_TRUE(outra->Rollback());
    EXPECT_EQ(one(QStringLiteral("SELECT GROUP_CONCAT(idCaixa, ':', idOprAbertura ORDER BY idCaixa) FROM entrada_operadores")),
              QStringLiteral("1:6,2:5"));
}

namespace {
// A window of the station: counts its paints and whether they came inside a device wait.
struct TJanelaPintada : QWidget {
    int pinturas = 0, naEspera = 0;
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), Qt::white);
        ++pinturas;
        if (DeviceWait::active()) ++naEspera;
    }
};
}

// While another station's opening holds the register's row, this station waits for it in the
// server's queue, one slice at a time inside a device wait: its windows keep painting between
// slices, and the message comes when the wait runs out.
TEST_F(CashTest, AnOpeningWaitingForAnotherStationsRowKeepsTheWindowPainting)
{
    auto outra = db.newConnection();
    QSqlQuery q(outra->database());
    ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO caixas_abertura (idCaixa, aberturas) VALUES (1, 1) "
                                      "ON DUPLICATE KEY UPDATE aberturas = aberturas + 1")));
    cc->SetEsperaAbertura(3);
    TJanelaPintada janela;
    janela.resize(50, 50);
    janela.show();
    QCoreApplication::processEvents();
    const int antes = janela.pinturas;
    // Something asks for a repaint all the while, as the counter window's clock does.
    QTimer repintar;
    QObject::connect(&repintar, &QTimer::timeout, &janela, [&] { janela.update(); });
    repintar.start(50);
    QElapsedTimer real;
    real.start();
    {
        TScriptedUser user;
        user.expectMessage(QStringLiteral("O Caixa \"1 - CAIXA 01\" está sendo aberto em outra estação, tente novamente."));
        EXPECT_FALSE(cc->AbrirCaixa(1, 5, true));
        EXPECT_TRUE(user.allConsumed());
    }
    repintar.stop();
    EXPECT_GE(real.elapsed(), 3000) << "waited the register's time";
    EXPECT_GT(janela.pinturas, antes);
    EXPECT_EQ(janela.naEspera, janela.pinturas - antes);
    EXPECT_EQ(servicos.aberturas, 0);
    // The other station lets go: the opening goes through.
    ASSERT_TRUE(outra->Rollback());
    EXPECT_TRUE(cc->AbrirCaixa(1, 5, true));
    EXPECT_EQ(servicos.aberturas, 1);
}

// The voucher is printed once the opening committed. Here the first attempt's transaction is
// aborted after its insert (its watch mark gone, as a cluster aborts it for another node's
// commit), and before the repeat another station opens the register: the repeat finds it open
// and no voucher was printed for a shift that is not this operator's.
TEST_F(CashTest, AnOpeningRepeatedIntoAnotherStationsShiftPrintsNoVoucher)
{
    ASSERT_TRUE(db.runSql(QStringLiteral("\nDELIMITER //\nCREATE TRIGGER abortar_abertura AFTER INSERT ON entrada_operadores "
                                         "FOR EACH ROW BEGIN\n  IF @abortar > 0 THEN SET @abortar = @abortar - 1;"
                                         " DELETE FROM mavopdv_vigia; END IF;\nEND//\nDELIMITER ;\n")));
    QSqlQuery q(db.conexao().database());
    ASSERT_TRUE(q.exec(QStringLiteral("SET @abortar = 1")));
    auto outra = db.newConnection();
    QSqlQuery o(outra->database());
    // The trigger names the watch table: the other station has one too.
    ASSERT_TRUE(o.exec(QStringLiteral("CREATE TEMPORARY TABLE mavopdv_vigia (id TINYINT PRIMARY KEY, marca BIGINT) ENGINE=InnoDB")));
    bool abriu = false;
    clock.onAdvance = [&](int) {
        if (abriu) return;
        abriu = true;
        EXPECT_TRUE(o.exec(QStringLiteral("INSERT INTO entrada_operadores (idEntradaOperador, idCaixa, idOprAbertura, dtHrEntrada) "
                                          "VALUES (getId('entrada_operadores'), 1, 6, '2026-12-15 09:59:00')")))
            << o.lastError().text().toStdString();
        EXPECT_TRUE(outra->Commit());
    };
    const long long antes = ConflitoBanco::RepeticoesFeitas();
    {
        TScriptedUser user;
        user.expectMessage(QStringLiteral("O Caixa \"1 - CAIXA 01\" está aberto para operador \"6 - BETO\", "
                                          "Execute o Fechamento para a troca de Operador."));
        EXPECT_FALSE(cc->AbrirCaixa(1, 5, true));
        EXPECT_TRUE(user.allConsumed());
    }
    clock.onAdvance = nullptr;
    EXPECT_TRUE(abriu);
    EXPECT_EQ(ConflitoBanco::RepeticoesFeitas() - antes, 1);
    EXPECT_EQ(servicos.aberturas, 0);
    EXPECT_EQ(one(QStringLiteral("SELECT GROUP_CONCAT(idCaixa, ':', idOprAbertura) FROM entrada_operadores")), QStringLiteral("1:6"));
}

// The server aborts the opening for a conflict with another station's transaction: it is
// repeated and opens the register once, with one voucher.
TEST_F(CashTest, AConflictRepeatsTheOpening)
{
    ASSERT_TRUE(db.runSql(GatilhoConflito(QStringLiteral("entrada_operadores"))));
    QSqlQuery q(db.conexao().database());
    ASSERT_TRUE(q.exec(QStringLiteral("SET @conflitos = 2")));
    EXPECT_TRUE(cc->AbrirCaixa(1, 5, true));
    EXPECT_EQ(servicos.aberturas, 1);
    EXPECT_EQ(one(QStringLiteral("SELECT GROUP_CONCAT(idCaixa, ':', idOprAbertura, ':', dtHrEntrada) FROM entrada_operadores")),
              QStringLiteral("1:5:2026-12-15 10:00:00"));
    EXPECT_EQ(one(QStringLiteral("SELECT aberturas FROM caixas_abertura WHERE idCaixa = 1")), QStringLiteral("1"));
}

// A closing is repeated likewise, with or without the count: every attempt posts the count kept
// in memory, so it is stored once; the report prints once, after the commit.
TEST_F(CashTest, AConflictRepeatsTheClosingWithItsCount)
{
    turno(30, 1, 5, QStringLiteral("2026-12-15 08:00:00"));
    ASSERT_TRUE(db.runSql(GatilhoConflito(QStringLiteral("entrada_operadores"), QStringLiteral("UPDATE"))));
    QSqlQuery q(db.conexao().database());
    ASSERT_TRUE(q.exec(QStringLiteral("SET @conflitos = 1")));
    const long long antes = ConflitoBanco::RepeticoesFeitas();
    EXPECT_TRUE(cc->FecharCaixa(1, 6, false));
    EXPECT_EQ(ConflitoBanco::RepeticoesFeitas() - antes, 1);
    EXPECT_EQ(one(QStringLiteral("SELECT CONCAT(idOprFechamento, ' ', dtHrSaida) FROM entrada_operadores WHERE idEntradaOperador = 30")),
              QStringLiteral("6 2026-12-15 10:00:00"));

    // With the count: its shortage of 0,10 leaves nothing to withdraw (the balance includes it),
    // so it goes with the closing's commit.
    contas();
    livro(1, 2, QStringLiteral("C"), QStringLiteral("0.10"), QStringLiteral("VENDAS"), QStringLiteral("2026-12-15 09:00:00"));
    turno(31, 2, 5, QStringLiteral("2026-12-15 08:00:00"));
    TLivroCaixaLinha sobra;
    sobra.dtLancamento = sobra.dtCadastro = clock.now();
    sobra.tipo = QStringLiteral("D");
    sobra.valor = Currency::parse(QStringLiteral("0.10"));
    sobra.codTipoPg = QStringLiteral("01");
    sobra.historico = QStringLiteral("Batimento Caixa: ");
    sobra.codContasCaixa = QStringLiteral("BATS");
    sobra.caixa = 5;
    sobra.idCaixa = 2;
    servicos.contagem = {sobra};
    ASSERT_TRUE(q.exec(QStringLiteral("SET @conflitos = 1")));
    TScriptedUser user;
    EXPECT_TRUE(cc->FecharCaixa(2, 5, true));
    EXPECT_EQ(ConflitoBanco::RepeticoesFeitas() - antes, 2);
    EXPECT_EQ(servicos.sangrias, 0);
    EXPECT_EQ(one(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(idCaixa, tipo, valor, codContasCaixa)) FROM livro_caixa WHERE idLivroCaixa > 1")),
              QStringLiteral("2D0.1BATS"));
    EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM entrada_operadores WHERE idEntradaOperador = 31 AND dtHrSaida IS NULL")),
              QStringLiteral("0"));
    EXPECT_EQ(servicos.fechamentos, 1);
}

TEST_F(CashTest, ClosingCases)
{
    contas();
    {
        // Never opened: the register is named, the answer is True and nothing is written.
        TScriptedUser user;
        user.expectMessage(QStringLiteral("O Caixa \"2 - CAIXA 02\" já está fechado."));
        EXPECT_TRUE(cc->FecharCaixa(2, 5, true));
    }
    turno(20, 1, 5, QStringLiteral("2026-12-15 08:00:00"));
    livro(1, 1, QStringLiteral("C"), QStringLiteral("50"), QStringLiteral("VENDAS"), QStringLiteral("2026-12-15 09:00:00"));
    clock.advance(3600 * 1000);
    // Without printing: only the closing columns, no count, no withdrawal, no report.
    EXPECT_TRUE(cc->FecharCaixa(1, 6, false));
    EXPECT_EQ(servicos.batimentos + servicos.sangrias + servicos.fechamentos, 0);
    EXPECT_EQ(one(QStringLiteral("SELECT CONCAT(idOprFechamento, ' ', dtHrSaida) FROM entrada_operadores WHERE idEntradaOperador = 20")),
              QStringLiteral("6 2026-12-15 11:00:00"));

    // Balance left: the withdrawal window must take it all, otherwise nothing closes.
    turno(21, 1, 5, QStringLiteral("2026-12-15 11:30:00"));
    livro(2, 1, QStringLiteral("C"), QStringLiteral("12.34"), QStringLiteral("VENDAS"), QStringLiteral("2026-12-15 11:40:00"));
    clock.advance(3600 * 1000);
    servicos.sangriaResult = 2;
    {
        TScriptedUser user;
        user.expectMessage(QStringLiteral("Por favor, realize a sangria para executar o fechamento."))
            .expectMessage(QStringLiteral("Caixa não fechado."));
        EXPECT_FALSE(cc->FecharCaixa(1, 5, true));
    }
    EXPECT_EQ(servicos.sangriaTotal, Currency::parse(QStringLiteral("12.34")));
    EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM entrada_operadores WHERE dtHrSaida IS NULL")), QStringLiteral("1"));

    // Count refused.
    servicos.batimentoResult = false;
    {
        TScriptedUser user;
        user.expectMessage(QStringLiteral("Caixa não fechado."));
        EXPECT_FALSE(cc->FecharCaixa(1, 5, true));
    }
    // Everything withdrawn: closed and reported.
    servicos.batimentoResult = true;
    servicos.sangriaResult = 14;
    {
        TScriptedUser user;
        user.expectMessage(QStringLiteral("realize a sangria"));
        EXPECT_TRUE(cc->FecharCaixa(1, 5, true));
    }
    EXPECT_EQ(servicos.fechamentos, 1);
    EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM entrada_operadores WHERE dtHrSaida IS NULL")), QStringLiteral("0"));
}

TEST_F(CashTest, ClosingWithZeroBalanceAsksForNoWithdrawal)
{
    contas();
    config(QStringLiteral("BatimentoDoCaixa"), QStringLiteral("False"));
    turno(30, 1, 5, QStringLiteral("2026-12-15 08:00:00"));
    livro(1, 1, QStringLiteral("C"), QStringLiteral("10"), QStringLiteral("VENDAS"), QStringLiteral("2026-12-15 08:10:00"));
    livro(2, 1, QStringLiteral("D"), QStringLiteral("10"), QStringLiteral("DESP"), QStringLiteral("2026-12-15 08:20:00"));
    TScriptedUser user;
    EXPECT_TRUE(cc->FecharCaixa(1, 5, true));
    EXPECT_EQ(servicos.batimentos, 0);
    EXPECT_EQ(servicos.sangrias, 0);
    EXPECT_EQ(servicos.fechamentos, 1);
}

namespace {
// Answers by script and keeps the look the timed notice asked for, as the program's dialogs take it.
class TScriptedUserComFonte : public TScriptedUser, public ITimedMessageEx {
public:
    bool comFonte = false;
    TFonteMensagem fonte;
    int timedMessageEx(const QString &text, const QString &caption, int seconds, const TFonteMensagem *f,
                       TTipoMensagem kind, bool) override
    {
        comFonte = f != nullptr;
        if (f) fonte = *f;
        return timedMessage(text, caption, seconds, kind == TTipoMensagem::tmPergunta || kind == TTipoMensagem::tmPerguntaAutomatico);
    }
};
}

TEST_F(CashTest, PendingNfceNoticeCountsMovements)
{
    turno(40, 1, 5, QStringLiteral("2026-12-15 08:00:00"));
    ASSERT_TRUE(db.runSql(QStringLiteral(
        "INSERT INTO movimentacao (idMovimentacao, tpNota, stMov, dtEmissao, hrEmissao) VALUES "
        "(1, 'NFCe', 'M', '2026-12-15', '09:00:00'), (2, 'NFCe', 'E', '2026-12-15', '09:00:00'), "
        "(3, 'NFCe', 'M', '2026-12-14', '09:00:00');"
        "INSERT INTO contas (idConta, status, idOrigem, tpOrigem, idCaixa, historico) VALUES "
        "(1, 'A', 1, 'MOV', 1, NULL), (2, 'A', 1, 'MOV', 1, 'PARCELA 2'), (3, 'A', 1, 'MOV', 1, 'PARCELA 3'), "
        "(4, 'A', 2, 'MOV', 1, NULL), (5, 'A', 3, 'MOV', 1, NULL);")));
    config(QStringLiteral("BatimentoDoCaixa"), QStringLiteral("False"));
    TScriptedUserComFonte user;
    user.expectTimed(QStringLiteral("foram detectadas 1 NFCe's em aberto, por favor vá em Estoque >> Saída no Estoque"));
    EXPECT_TRUE(cc->FecharCaixa(1, 5, true));
    ASSERT_EQ(user.seen().size(), 1);
    EXPECT_EQ(user.seen()[0].caption, QStringLiteral("NFCe's Pendentes"));
    // In red bold letters 16 pixels high.
    ASSERT_TRUE(user.comFonte);
    EXPECT_TRUE(user.fonte.fonte.bold());
    EXPECT_EQ(user.fonte.fonte.pixelSize(), 16);
    EXPECT_EQ(user.fonte.cor, QColor(Qt::red));
}

TEST_F(CashTest, ShiftOfARemovedOperatorStillDecidesTheState)
{
    // Operator 7 opened register 1 and was removed since: the shift is still open.
    turno(50, 1, 7, QStringLiteral("2026-12-15 08:00:00"));
    {
        TScriptedUser user;
        user.expectMessage(QStringLiteral("O Caixa \"1 - CAIXA 01\" está aberto para operador \"7\", "
                                          "Execute o Fechamento para a troca de Operador."));
        EXPECT_FALSE(cc->AbrirCaixa(1, 5, false));
    }
    EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM entrada_operadores")), QStringLiteral("1"));
    config(QStringLiteral("ControleDoCaixa"), QStringLiteral("True"));
    {
        TScriptedUser user;
        user.expectMessage(QStringLiteral("O Caixa \"1 - CAIXA 01\" está aberto para operador \"7\", você não tem permissão."));
        EXPECT_FALSE(cc->VerificarCaixa(1, 5, true));
    }
    EXPECT_EQ(cc->RetornaDtAbertura(1), QDateTime(QDate(2026, 12, 15), QTime(8, 0)));
    // Closing closes that shift rather than calling the register closed.
    TScriptedUser user;
    EXPECT_TRUE(cc->FecharCaixa(1, 5, false));
    EXPECT_EQ(one(QStringLiteral("SELECT CONCAT(idOprFechamento, ' ', dtHrSaida) FROM entrada_operadores WHERE idEntradaOperador = 50")),
              QStringLiteral("5 2026-12-15 10:00:00"));
}

TEST_F(CashTest, OpeningDateAndShiftIdOfRegistersWithoutShift)
{
    {
        TScriptedUser user;
        user.expectMessage(QStringLiteral("O Caixa \"2 - CAIXA 02\" está fechado, por favor execute a abertura do caixa."));
        EXPECT_FALSE(cc->RetornaDtAbertura(2).isValid());
    }
    {
        TScriptedUser user;
        user.expectMessage(QStringLiteral("O Caixa \"8\" está fechado, por favor execute a abertura do caixa."));
        EXPECT_TRUE(cc->GetIdEntradaOperador(8).HasError);
    }
    turno(50, 2, 5, QStringLiteral("2026-12-15 07:00:00"), QStringLiteral("2026-12-15 08:00:00"));
    const auto r = cc->GetIdEntradaOperador(2);
    EXPECT_FALSE(r.HasError);
    EXPECT_EQ(r.Value, 50);
    turno(51, 1, 5, QStringLiteral("2026-12-15 07:30:00"));
    turno(52, 2, 6, QStringLiteral("2026-12-15 09:00:00"));
    EXPECT_EQ(cc->RetornaDtAbertura(2), QDateTime(QDate(2026, 12, 15), QTime(9, 0)));
    EXPECT_EQ(cc->GetQtdeCaixaAberto(-1), 2);
    EXPECT_EQ(cc->GetQtdeCaixaAberto(0), 2);
    EXPECT_EQ(cc->GetQtdeCaixaAberto(6), 1);
    ASSERT_TRUE(db.runSql(QStringLiteral("INSERT INTO vendas (idVenda, status, tipo) VALUES (1, 'A', 'VEN'), (2, 'F', 'ESP');")));
    EXPECT_FALSE(cc->GetVendaEmAberto());
    ASSERT_TRUE(db.runSql(QStringLiteral("INSERT INTO vendas (idVenda, status, tipo) VALUES (3, 'A', 'ESP');")));
    EXPECT_TRUE(cc->GetVendaEmAberto());
}

// The link to the server lost before an opening or in the middle of a closing (during the count,
// before anything is written): the failure says only that the connection is gone (the operation's
// name and the driver's text go to the error log), nothing is stored and no voucher prints; a query
// after it says so too.
TEST_F(CashTest, ALostLinkMidOperationSaysTheConnectionIsGone)
{
    const auto registrado = [] {
        QFile f(ArquivoLogErro());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    const auto derrubar = [&] {
        const qint64 id = db.conexao().connectionId();
        ASSERT_GT(id, 0);
        auto admin = db.newConnection();
        QSqlQuery q(admin->database());
        ASSERT_TRUE(q.exec(QStringLiteral("KILL %1").arg(id)));
    };
    struct Row {
        const char *name;
        bool antes;   // the link drops before the operation starts (else during the count)
        std::function<void()> operacao;
        const char *onde;
    };
    const Row rows[] = {
        {"opening", true, [&] { cc->AbrirCaixa(2, 5, true); }, "TControleCaixa.AbrirCaixa\r"},
        {"closing", false, [&] { cc->FecharCaixa(1, 5, true); }, "TControleCaixa.FecharCaixa\r"},
        {"a query", true, [&] { cc->GetQtdeCaixaAberto(5); }, ""},
    };
    turno(50, 1, 5, QStringLiteral("2026-12-15 08:00:00"));
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        TScriptedUser user;
        servicos.aoContar = r.antes ? std::function<void()>() : std::function<void()>(derrubar);
        if (r.antes) derrubar();
        const QString esperado = QStringLiteral("Sem conexão com o banco de dados.");
        try {
            r.operacao();
            ADD_FAILURE() << "no error";
        } catch (const EMavoError &e) {
            EXPECT_EQ(e.message(), esperado);
        }
        // The operation's name and the driver's text are kept for the technician.
        EXPECT_TRUE(registrado().contains(QString::fromUtf8(r.onde) + esperado)) << registrado().toStdString();
        EXPECT_TRUE(registrado().contains(QRegularExpression(QRegularExpression::escape(esperado) + QStringLiteral("\r[^\r\n]+"))))
            << registrado().toStdString();
        servicos.aoContar = {};
        ASSERT_TRUE(db.conexao().reconnect());
        EXPECT_EQ(one(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(idEntradaOperador, ' ', idCaixa, ' ', "
                                     "IF(dtHrSaida IS NULL, 'open', 'closed')) ORDER BY 1) FROM entrada_operadores")),
                  QStringLiteral("50 1 open"));
    }
    EXPECT_EQ(servicos.aberturas, 0);
    EXPECT_EQ(servicos.fechamentos, 0);
}

TEST_F(CashTest, RefusedCommitFailsTheOpeningAndTheClosing)
{
    struct Row {
        const char *name;
        std::function<bool()> operacao;
        const char *onde;
        const char *turnos;   // the shifts stored afterwards
    };
    const Row rows[] = {
        {"opening", [&] { return cc->AbrirCaixa(2, 5, true); }, "TControleCaixa.AbrirCaixa\r", "50 1 open"},
        {"closing", [&] { return cc->FecharCaixa(1, 5, false); }, "TControleCaixa.FecharCaixa\r", "50 1 open"},
    };
    turno(50, 1, 5, QStringLiteral("2026-12-15 08:00:00"));
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        TScriptedUser user;
        TCommitRecusado recusado(db.conexao());
        ASSERT_TRUE(recusado.ok());
        try {
            const bool ok = r.operacao();
            ADD_FAILURE() << "no error, result " << ok;
        } catch (const EMavoError &e) {
            EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(r.onde))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("XAER_RMFAIL"))) << e.message().toStdString();
        }
        recusado.Encerrar();
        EXPECT_EQ(one(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(idEntradaOperador, ' ', idCaixa, ' ', "
                                     "IF(dtHrSaida IS NULL, 'open', 'closed')) ORDER BY 1) FROM entrada_operadores")),
                  QString::fromUtf8(r.turnos));
    }
    // The connection goes on working: the same opening succeeds once the server commits again.
    TScriptedUser user;
    EXPECT_TRUE(cc->AbrirCaixa(2, 5, false));
}
