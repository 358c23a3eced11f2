#include "CashFixture.h"

// The register balance over a seeded cash book: which rows count, and how.
TEST_F(CashTest, LimiteSangriaDespesaTable)
{
    contas();
    turno(1, 1, 5, QStringLiteral("2026-12-15 08:00:00"));
    ASSERT_TRUE(db.runSql(QStringLiteral("INSERT INTO contas (idConta, status) VALUES (500, 'C'), (501, 'A');")));
    const QString dia = QStringLiteral("2026-12-15 09:00:00");
    struct Row { const char *tipo; const char *valor; const char *conta; const char *hist; const char *tipoPg; const char *doc; const char *data; int caixa; };
    const Row rows[] = {
        {"C", "100.10", "VENDAS", "VENDA 1", "01", "501", nullptr, 1},   // receipt: +100.10
        {"C", "40", "VENDAS", "VENDA 2", "01", "500", nullptr, 1},       // cancelled receivable: out
        {"C", "7", "VENDAS", "X [PgCred] Y", "01", "", nullptr, 1},      // customer credit: out
        {"C", "8", "VENDAS", "Pagamento C/Saldo", "01", "", nullptr, 1}, // balance payment: out
        {"C", "20", "SUP", "Suprimento", "01", "", nullptr, 1},          // supply: +20
        {"D", "30", "SAN", "Sangria", "01", "", nullptr, 1},             // withdrawal: -30
        {"D", "5.55", "DESP", "Despesa", "01", "", nullptr, 1},          // expense: -5.55
        {"D", "2", "EST", "Estorno", "01", "", nullptr, 1},              // reversal: -2
        {"C", "1.5", "BATE", "Batimento", "01", "", nullptr, 1},         // surplus: +1.5
        {"D", "0.5", "BATS", "Batimento", "01", "", nullptr, 1},         // shortage: -0.5
        {"X", "3", "VENDAS", "estranho", "01", "", nullptr, 1},          // unusual tipo: -3 (pass 1) -3 (pass 4)
        {"C", "4", "SAN", "credito de sangria", "01", "", nullptr, 1},   // +4 (pass 1) -4 (pass 3)
        {"C", "9", "VENDAS", "depois", "01", "", "2026-12-15 11:00:00", 1}, // after now: out
        {"C", "1000", "VENDAS", "outro caixa", "01", "", nullptr, 2},    // another register: out
        {"C", "50", "VENDAS", "antes", "01", "", "2026-12-15 07:00:00", 1}, // before the opening: out
        {"C", "0.30", "VENDAS", "cartao", "03", "", nullptr, 1},         // other type: +0.30
        {"D", "1", nullptr, nullptr, "01", "", nullptr, 1},              // empty account with Est empty? here EST set: counts as expense -1
    };
    int id = 0;
    for (const Row &r : rows)
        livro(++id, r.caixa, QString::fromLatin1(r.tipo), QString::fromLatin1(r.valor),
              r.conta ? QString::fromLatin1(r.conta) : QString(), r.data ? QString::fromLatin1(r.data) : dia,
              r.hist ? QString::fromUtf8(r.hist) : QString(), QString::fromLatin1(r.tipoPg), QString::fromLatin1(r.doc));

    // now = 10:00
    EXPECT_EQ(cc->LimiteSangriaDespesa(QStringLiteral("01"), 1).toPlainString(), QStringLiteral("76.55"));
    EXPECT_EQ(cc->LimiteSangriaDespesa(QString(), 1).toPlainString(), QStringLiteral("76.85"));
    EXPECT_EQ(cc->LimiteSangriaDespesa(QStringLiteral("03"), 1).toPlainString(), QStringLiteral("0.3"));

    // An empty account code equals an empty setting: with no reversal account, a debit without
    // account is taken from the money in (pass 1) and not as an expense (pass 4).
    ASSERT_TRUE(db.runSql(QStringLiteral("DELETE FROM configuracoes WHERE chave = 'CODCONTACAIXAESTORNO';")));
    EXPECT_EQ(cc->LimiteSangriaDespesa(QStringLiteral("01"), 1).toPlainString(), QStringLiteral("76.55"));
    // EST rows then count as expenses: -2 in pass 4 instead of pass 1, the same total.

    // A setting is found as GetConfig finds it, whatever the case of its key: the credit of San
    // then still adds nothing (it would add 4 as a plain credit).
    ASSERT_TRUE(db.runSql(QStringLiteral("UPDATE configuracoes SET chave = 'codContasCaixaSangria' WHERE chave = 'CODCONTASCAIXASANGRIA';")));
    EXPECT_EQ(cc->LimiteSangriaDespesa(QStringLiteral("01"), 1).toPlainString(), QStringLiteral("76.55"));
}

// Each amount is rounded to four decimals on its own (to nearest, ties to even) before it is
// summed, and accounts and types are told apart by their exact text, whichever row comes first.
TEST_F(CashTest, BalanceRoundsEachAmountAndComparesCodesExactly)
{
    contas();
    turno(1, 1, 5, QStringLiteral("2026-12-15 08:00:00"));
    struct Row { const char *tipo; const char *valor; const char *conta; const char *efeito; };
    const Row rows[] = {
        {"C", "4", "SAN", "0"},                          // credit of San: +4 (pass 1) -4 (pass 3)
        {"C", "0.00125", "VENDAS", "0.0012"},            // 12.5 ten-thousandths: to even
        {"C", "0.00135", "VENDAS", "0.0014"},            // 13.5: to even
        {"C", "0.00005", "VENDAS", "0"},                 // 0.5: to even
        {"C", "0.00015", "VENDAS", "0.0001"},            // just under 1.5 as a double
        {"C", "0.00025", "VENDAS", "0.0002"},            // 2.5: to even
        {"C", "0.00001", "VENDAS", "0"},
        {"C", "12345678.12345", "VENDAS", "12345678.1234"},
        {"C", "6", "san", "6"},                          // not the San account: a plain credit
        {"C", "7", "SAN ", "7"},                         // trailing space: not San either
        {"c", "8", "VENDAS", "-16"},                     // not a credit: -8 (pass 1) -8 (pass 4)
        {nullptr, "9", "VENDAS", "-18"},                 // NULL type counts as empty: as above
        {"C", "NULL", "VENDAS", "0"},                    // NULL amount adds nothing
    };
    Currency esperado;
    int id = 0;
    for (const Row &r : rows) {
        livro(++id, 1, QString::fromLatin1(r.tipo ? r.tipo : "?"), QString::fromLatin1(r.valor), QString::fromLatin1(r.conta),
              QStringLiteral("2026-12-15 09:00:00"));
        if (!r.tipo) ASSERT_TRUE(db.runSql(QStringLiteral("UPDATE livro_caixa SET tipo = NULL WHERE idLivroCaixa = %1;").arg(id)));
        esperado += Currency::parse(QString::fromLatin1(r.efeito));
    }
    EXPECT_EQ(esperado.toPlainString(), QStringLiteral("12345657.1263"));
    EXPECT_EQ(cc->LimiteSangriaDespesa(QString(), 1).toPlainString(), esperado.toPlainString());
    EXPECT_EQ(cc->LimiteSangriaDespesa(QStringLiteral("01"), 1).toPlainString(), esperado.toPlainString());
}

TEST_F(CashTest, BalanceOfAClosedRegisterCoversItsWholeHistory)
{
    contas();
    livro(1, 2, QStringLiteral("C"), QStringLiteral("10"), QStringLiteral("VENDAS"), QStringLiteral("2001-01-01 00:00:00"));
    livro(2, 2, QStringLiteral("C"), QStringLiteral("0.0001"), QStringLiteral("VENDAS"), QStringLiteral("2026-12-15 09:59:59"));
    TScriptedUser user;
    user.expectMessage(QStringLiteral("está fechado"));
    EXPECT_EQ(cc->LimiteSangriaDespesa(QString(), 2).toPlainString(), QStringLiteral("10.0001"));
}

TEST_F(CashTest, TransferAndExpenseRows)
{
    {
        TScriptedUser user;
        user.expectMessage(QStringLiteral("Selecione o Cod. de Conta do Caixa para Sangria."));
        EXPECT_FALSE(cc->LancaSuprimentoSangria(TSuprimentoSangria::ssSangria, QStringLiteral("01"), Currency(5), 1, 99, 5,
                                                QStringLiteral("ANA"), QStringLiteral("DINHEIRO")));
    }
    config(QStringLiteral("codContasCaixaSangria"), QStringLiteral("SAN"));
    {
        TScriptedUser user;
        user.expectMessage(QStringLiteral("Selecione o Cod. de Conta do Caixa para Suprimento."));
        EXPECT_FALSE(cc->LancaSuprimentoSangria(TSuprimentoSangria::ssSangria, QStringLiteral("01"), Currency(5), 1, 99, 5,
                                                QStringLiteral("ANA"), QStringLiteral("DINHEIRO")));
    }
    config(QStringLiteral("codContasCaixaSuprimento"), QStringLiteral("SUP"));
    TComprovanteCaixa transferencia, despesa;
    EXPECT_TRUE(cc->LancaSuprimentoSangria(TSuprimentoSangria::ssSangria, QStringLiteral("01"),
                                           Currency::parse(QStringLiteral("123.4567")), 1, 99, 5, QStringLiteral("ANA"),
                                           QStringLiteral("DINHEIRO"), &transferencia));
    EXPECT_TRUE(cc->LancaDespesa(QStringLiteral("DESP"), QStringLiteral("01"), Currency::parse(QStringLiteral("9.99")),
                                 QStringLiteral("CAFÉ"), 1, 5, QStringLiteral("ANA"), QStringLiteral("DINHEIRO"), &despesa));
    // The postings leave the commit to their window, and print nothing before it.
    EXPECT_TRUE(servicos.transferencias.isEmpty());
    EXPECT_EQ(servicos.despesas, 0);
    db.conexao().Commit();
    cc->ImprimirComprovante(transferencia);
    cc->ImprimirComprovante(despesa);
    const QString rows = one(QStringLiteral(
        "SELECT GROUP_CONCAT(CONCAT_WS('|', tipo, idCaixa, codContasCaixa, historico, CAST(valor AS DECIMAL(12,4)), codTipoPg, "
        "caixa, dtLancamento, dtCadastro) ORDER BY idLivroCaixa SEPARATOR ';') FROM livro_caixa"));
    EXPECT_EQ(rows, QStringLiteral(
        "D|1|SAN|Sangria do caixa - Destino [99]|123.4567|01|5|2026-12-15 10:00:00|2026-12-15 10:00:00;"
        "C|99|SUP|Suprimento do caixa - Origem [1]|123.4567|01|5|2026-12-15 10:00:00|2026-12-15 10:00:00;"
        "D|1|DESP|CAFÉ|9.9900|01|5|2026-12-15 10:00:00|2026-12-15 10:00:00"));
    EXPECT_EQ(servicos.transferencias.value(0), Currency::parse(QStringLiteral("123.4567")));
    EXPECT_EQ(servicos.despesas, 1);
}

TEST_F(CashTest, WithdrawingEverythingMovesEachPositiveTypeAndShowsTheSumMoved)
{
    contas();
    turno(1, 1, 5, QStringLiteral("2026-12-15 08:00:00"));
    livro(1, 1, QStringLiteral("C"), QStringLiteral("10.25"), QStringLiteral("VENDAS"), QStringLiteral("2026-12-15 08:30:00"));
    livro(2, 1, QStringLiteral("C"), QStringLiteral("3"), QStringLiteral("VENDAS"), QStringLiteral("2026-12-15 08:30:00"),
          QStringLiteral("VENDA"), QStringLiteral("03"));
    livro(3, 1, QStringLiteral("D"), QStringLiteral("5"), QStringLiteral("DESP"), QStringLiteral("2026-12-15 08:40:00"),
          QStringLiteral("DESPESA"), QStringLiteral("03"));
    TComprovanteCaixa c;
    EXPECT_TRUE(cc->LancaSuprimentoSangria(TSuprimentoSangria::ssSangria, QString(), Currency(999), 1, 99, 5,
                                           QStringLiteral("ANA"), QString(), &c));
    db.conexao().Commit();
    cc->ImprimirComprovante(c);
    ASSERT_EQ(servicos.transferencias.size(), 1);
    EXPECT_EQ(servicos.transferencias[0].toPlainString(), QStringLiteral("10.25"));   // not the 999 asked for
    EXPECT_TRUE(servicos.transferenciaDatas[0].isValid());
    EXPECT_EQ(cc->LimiteSangriaDespesa(QStringLiteral("01"), 1), Currency());

    // Nothing left to move: a notice, no voucher, and still True so a closing can end.
    TScriptedUser user;
    user.expectMessage(QStringLiteral("Não há saldo a transferir."));
    EXPECT_TRUE(cc->LancaSuprimentoSangria(TSuprimentoSangria::ssSangria, QString(), Currency(1), 1, 99, 5,
                                           QStringLiteral("ANA"), QString(), &c));
    cc->ImprimirComprovante(c);
    EXPECT_EQ(servicos.transferencias.size(), 1);
}
