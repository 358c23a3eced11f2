/*
 * Gives a cash test a seeded database, a clock that stands still and a TControleCaixa whose
 * outside services are replaced by a recorder. SetUp seeds registers, operators and payment types
 * and hands the controller the connection and the recorder. A test then writes shifts and ledger
 * rows through the SQL helpers, calls the controller, and reads the outcome from the recorder's
 * fields or with one(). The controller is a singleton, so it is dropped both before and after a
 * test.
 */
#pragma once
#include "cash/ControleCaixa.h"
#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "support/ScriptedUser.h"
#include "support/TestDatabase.h"
#include "support/TestEnv.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

// Records what the shift asked of the count, the withdrawal window and the vouchers.
struct FakeCaixaServicos : ICaixaServicos {
    bool batimentoResult = true;
    int sangriaResult = 14;
    int batimentos = 0, sangrias = 0, aberturas = 0, fechamentos = 0, despesas = 0;
    Currency sangriaTotal;
    QList<Currency> transferencias;
    QList<QDateTime> transferenciaDatas;
    std::function<void()> onSangria;
    std::function<void()> aoImprimir;   // while a voucher of opening or closing prints
    std::function<void()> aoContar;     // while the count's window is open
    TLinhasBatimento contagem;          // the count's differences it gives back
    TLinhasBatimento contagemSangria;   // what the closing handed the withdrawal
    bool BatimentoCaixa(int, int, const QDateTime &, const QDateTime &, TLinhasBatimento &c) override
    {
        // Counted before the hook runs, so a hook already sees this call in batimentos. It may
        // also change batimentoResult, which is read afterwards.
        ++batimentos;
        if (aoContar) aoContar();
        // A refused count leaves the caller's list as it came in.
        if (batimentoResult) c = contagem;
        return batimentoResult;
    }
    int SangriaFechamento(const Currency &v, const TLinhasBatimento &c) override
    {
        ++sangrias;
        sangriaTotal = v;
        contagemSangria = c;
        // The total and the differences are stored before the hook and the result is read after
        // it, so a hook can inspect both and still decide what this call returns.
        if (onSangria) onSangria();
        return sangriaResult;
    }
    void ImprimirAbertura(int) override { ++aberturas; if (aoImprimir) aoImprimir(); }
    void ImprimirFechamento(int) override { ++fechamentos; if (aoImprimir) aoImprimir(); }
    // The two lists grow together: the same index gives one transfer's amount and its date.
    void ImprimirSuprimentoSangria(TSuprimentoSangria, const QDateTime &d, const Currency &v, int, int, int,
                                   const QString &, const QString &) override { transferencias << v; transferenciaDatas << d; }
    void ImprimirDespesa(const QString &, int, const QString &, const QString &, int, const Currency &,
                         const QDateTime &) override { ++despesas; }
};

class CashTest : public ::testing::Test {
protected:
    TTestHome home;
    TTestDatabase db;
    TManualClock clock{QDateTime(QDate(2026, 12, 15), QTime(10, 0, 0))};
    FakeCaixaServicos servicos;
    TControleCaixa *cc = nullptr;

    void SetUp() override
    {
        ASSERT_DB(db);
        Clock::install(&clock);
        ASSERT_TRUE(db.runSql(QStringLiteral(
            "INSERT INTO caixas (idCaixa, descricao) VALUES (1, 'CAIXA 01'), (2, 'CAIXA 02'), (99, 'CENTRAL');"
            "INSERT INTO acesso_operadores (idOperador, login) VALUES (5, 'ANA'), (6, 'BETO');"
            "INSERT INTO tipo_pg (codTipoPg, descricao) VALUES ('01', 'DINHEIRO'), ('03', 'CARTAO');")));
        // An instance left by an earlier test would still point at that test's connection.
        TControleCaixa::DeleteInstance();
        cc = TControleCaixa::GetInstance(&db.conexao());
        cc->SetServicos(&servicos);
        cc->SetEsperaAbertura(0);
    }
    void TearDown() override
    {
        // Goes while servicos and db, whose addresses it was given, are still alive. The clock is
        // uninstalled because it dies with the fixture.
        TControleCaixa::DeleteInstance();
        Clock::install(nullptr);
    }
    // Stores the key in capitals, so tests that query or update a setting must write it so. The
    // assertion leaves this helper alone: the test body runs on after a failure.
    void config(const QString &chave, const QString &valor)
    {
        ASSERT_TRUE(db.runSql(QStringLiteral("INSERT INTO configuracoes (grupo, chave, valor) VALUES ('INFOGERAL', '%1', '%2');")
                                  .arg(chave.toUpper(), valor)));
    }
    void contas() // the transfer and count accounts
    {
        config(QStringLiteral("codContasCaixaSuprimento"), QStringLiteral("SUP"));
        config(QStringLiteral("codContasCaixaSangria"), QStringLiteral("SAN"));
        config(QStringLiteral("codContaCaixaEstorno"), QStringLiteral("EST"));
        config(QStringLiteral("codContasCaixaBatEntrada"), QStringLiteral("BATE"));
        config(QStringLiteral("codContasCaixaBatSaida"), QStringLiteral("BATS"));
    }
    // Without saida the shift stays open: NULL goes in bare, while a given time gets its quotes
    // here and not in the template.
    void turno(int id, int caixa, int operador, const QString &entrada, const QString &saida = QString())
    {
        ASSERT_TRUE(db.runSql(QStringLiteral("INSERT INTO entrada_operadores (idEntradaOperador, idCaixa, idOprAbertura, dtHrEntrada, dtHrSaida) "
                                             "VALUES (%1, %2, %3, '%4', %5);")
                                  .arg(id).arg(caixa).arg(operador).arg(entrada,
                                       saida.isEmpty() ? QStringLiteral("NULL") : QLatin1Char('\'') + saida + QLatin1Char('\''))));
        // Rows written behind getId's back: its counters must move above them.
        ASSERT_TRUE(db.runSql(QStringLiteral("CALL sincronizar_ids();")));
    }
    // conta and historico become NULL for a null string, but an empty one is stored as ''; doc
    // becomes NULL in both cases. valor and doc go in unquoted, so amounts need a decimal point,
    // as in 150.50. Callers choose the id, which lets them pick out later rows with idLivroCaixa >
    // n.
    void livro(int id, int caixa, const QString &tipo, const QString &valor, const QString &conta, const QString &data,
               const QString &historico = QStringLiteral("VENDA"), const QString &tipoPg = QStringLiteral("01"),
               const QString &doc = QString())
    {
        ASSERT_TRUE(db.runSql(QStringLiteral("INSERT INTO livro_caixa (idLivroCaixa, idCaixa, tipo, valor, codContasCaixa, dtLancamento, "
                                             "historico, codTipoPg, docGerador) VALUES (%1, %2, '%3', %4, %5, '%6', %7, '%8', %9);")
                                  .arg(id).arg(caixa).arg(tipo, valor,
                                       conta.isNull() ? QStringLiteral("NULL") : QLatin1Char('\'') + conta + QLatin1Char('\''),
                                       data, historico.isNull() ? QStringLiteral("NULL") : QLatin1Char('\'') + historico + QLatin1Char('\''),
                                       tipoPg, doc.isEmpty() ? QStringLiteral("NULL") : doc)));
    }
    QString one(const QString &sql) { return db.scalar(sql); }
};
