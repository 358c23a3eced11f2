/*
 * Follows money through the accounts, the cash book, the customer differences and the commissions
 * of a sale, checking the rows each operation leaves in a real test database. An account is
 * posted, possibly with a card fee or in instalments, and may later be reversed or cancelled,
 * which writes the opposite entry in the cash book. Most tests load the same small set of people,
 * payment types and card terminals first. Checks read through the connection the code under test
 * uses, so they see its uncommitted rows as well.
 */
#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "core/ObjLstModel.h"
#include "sale/Comissao.h"
#include "sale/FinanceiroDiferenca.h"
#include "sale/FinanceiroEstorno.h"
#include "sale/FinanceiroLancamento.h"
#include "sale/FinanceiroParcelamento.h"
#include "sale/FormaPgtoTipoPg.h"
#include "sale/TaxaCartaoBandeiras.h"
#include "support/ScriptedUser.h"
#include "support/TestDatabase.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>

namespace {

Currency C(const char *t) { return Currency::parse(QString::fromLatin1(t)); }

// Rows of a query on the test's own connection (sees its open transaction), as text.
QList<QStringList> rows(TConexao &c, const QString &sql)
{
    // Values come back as text in the order of the select list, so the tests address columns by
    // position; a NULL reads as an empty string.
    QSqlQuery q(c.database());
    EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
    QList<QStringList> out;
    while (q.next()) {
        QStringList r;
        for (int i = 0; i < q.record().count(); ++i) r << q.value(i).toString();
        out << r;
    }
    return out;
}

void run(TConexao &c, const QString &sql)
{
    QSqlQuery q(c.database());
    // ASSERT can only return from a void function, and it returns from this one alone: after a
    // failed statement the calling test still continues.
    ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << " " << q.lastError().text().toStdString();
}

// Payment types, a terminal of card company 7 with fees for brand 1, a terminal without company.
void cadastros(TConexao &c)
{
    // Customer 50 has a credit limit of 0, which the limit test relies on.
    run(c, QStringLiteral("INSERT INTO pessoas (idPessoa, razaoSocial, limiteCredito) VALUES (7, 'CARTOES SA', 0), (50, 'CLIENTE', 0)"));
    // Codes 01 and 1 are both present on purpose, to show that codes are compared as text and not
    // as numbers.
    run(c, QStringLiteral("INSERT INTO tipo_pg (codTipoPg, descricao, parcelado, tPag) VALUES "
                          "('01', 'DINHEIRO', 'N', 1), ('03', 'CREDITO', 'S', 3), ('04', 'DEBITO', 'N', 4), ('1', 'UM', 'N', 2)"));
    run(c, QStringLiteral("INSERT INTO maquineta_pos (idMaquinetaPos, descricao, idFinanceira) VALUES (1, 'POS 1', 7), (2, 'POS 2', NULL)"));
    // Terminal 2 has the same fees as terminal 1. When it charges nothing, the reason is its
    // missing card company and not a missing fee row.
    run(c, QStringLiteral("INSERT INTO bandeiras_taxas (idMaquinetaPOS, idBandeira, debito, vale, cred01, cred03, cred13) VALUES "
                          "(1, 1, 1.5, 4, 2.5, 3.5, 5), (2, 1, 1.5, 4, 2.5, 3.5, 5)"));
}

// One difference of customer 50 on 01/01/2027 added through the framework's Insert.
TReturnBoolean diferenca(TDiferencaBlo &dif, const char *tipo, const char *valor, const QString &historico)
{
    // Registro hands out the record that Insert will write, and the same business object is used
    // for several inserts. All five fields are set on each call so that nothing carries over from
    // the one before.
    TDiferencaDto &d = *dif.Registro();
    d.IdPessoa.SetValue(50);
    d.DtBase.SetValue(QDate(2027, 1, 1));
    d.Tipo.SetValue(QString::fromLatin1(tipo));
    d.VValor.SetValue(Currency::parse(QString::fromLatin1(valor)));
    d.Historico.SetValue(historico);
    return dif.Insert();
}

// Builds a credit posting for customer 50 that is complete except for payment type and amount,
// which each test adds. The caller owns the returned object.
TLancamento *poster(TConexao &c)
{
    auto *l = new TLancamento(&c);
    l->IdOperador = 3;
    l->IdCaixa = 1;
    l->Origem = TTipoOrigem::VEN;
    l->Tipo = TTipoConta::Credito;
    l->IdOrigem = 900;
    l->IdPessoa = 50;
    l->Historico = QStringLiteral("Venda 900");
    l->CodContasCaixa = QStringLiteral("1.01");
    l->DtLancamento = QDateTime(QDate(2027, 1, 31), QTime(10, 0));
    l->DtVencimento = QDate(2027, 1, 31);
    l->QtdeParcelas = 1;
    l->Parcela = 1;
    return l;
}

} // namespace

TEST(TLancamento, CardFeesAndTheirRows)
{
    TTestDatabase db;
    ASSERT_DB(db);
    TConexao &c = db.conexao();
    cadastros(c);

    // Company 7: main row for the company, cash-book credit, fee row and fee debit.
    std::unique_ptr<TLancamento> l(poster(c));
    l->CodTipoPg = QStringLiteral("03");
    l->Valor = C("100");
    l->IdMaquineta = 1;
    l->IdBandeira = 1;
    l->CodContasCaixaTaxa = QStringLiteral("2.01");
    // One instalment on credit takes the cred01 fee of 2.5 percent, so 100 costs 2.5. The account
    // is put under card company 7 in place of customer 50, since it is the company that will pay.
    ASSERT_TRUE(l->Lancar(TStatusConta::Paga, false));
    const QString id = QString::number(l->IdConta);
    const auto contas = rows(c, QStringLiteral("SELECT idConta, tipo, status, idPessoa, valor, historico, valBaixa, codContasCaixa, CodigoBandeira "
                                               "FROM contas ORDER BY idConta"));
    ASSERT_EQ(contas.size(), 2);
    EXPECT_EQ(contas[0].mid(1, 5), (QStringList{"C", "P", "7", "100", "Venda 900"}));
    EXPECT_EQ(contas[0][8], QStringLiteral("1"));
    // The fee is an account of its own, already settled, and its history ends with the id of the
    // main account, the visible tie between the two.
    EXPECT_EQ(contas[1].mid(1, 5), (QStringList{"D", "P", "7", "2.5", "Taxa Cartão: Venda 900 ID:" + id}));
    EXPECT_EQ(contas[1][6], QStringLiteral("2.5"));
    EXPECT_EQ(contas[1][7], QStringLiteral("2.01"));
    const auto caixa = rows(c, QStringLiteral("SELECT tipo, valor, docGerador, codContasCaixa FROM livro_caixa ORDER BY idLivroCaixa"));
    ASSERT_EQ(caixa.size(), 2);
    EXPECT_EQ(caixa[0], (QStringList{"C", "100", id, "1.01"}));
    // The fee's cash-book debit points to the fee account through docGerador, not to the main one.
    // Each cash-book row can thus be followed back to the account that caused it.
    EXPECT_EQ(caixa[1], (QStringList{"D", "2.5", contas[1][0], "2.01"}));
    // The fee row isn't counted among the accounts created, nor is its id listed: two rows exist,
    // but one was asked for.
    EXPECT_EQ(l->QtdeContasCriadas(), 1);
    EXPECT_EQ(l->IdContasCriaDAS(), id);

    // Terminal without company: one row for the customer, no fee.
    l->IdMaquineta = 2;
    l->IdBandeira = 1;
    // The same poster is used again. It adds one row for customer 50, so the table holds 2 + 1 =
    // 3, and the list of created ids grows instead of starting over.
    ASSERT_TRUE(l->Lancar(TStatusConta::Aberta, false));
    EXPECT_EQ(rows(c, QStringLiteral("SELECT idPessoa, status FROM contas WHERE idConta = %1").arg(l->IdConta)),
              (QList<QStringList>{{"50", "A"}}));
    EXPECT_EQ(rows(c, QStringLiteral("SELECT COUNT(*) FROM contas"))[0][0], QStringLiteral("3"));
    EXPECT_EQ(l->IdContasCriaDAS(), id + "," + QString::number(l->IdConta));

    // No fee row for terminal 1 and brand 2; an unknown payment type while a fee is due.
    struct Case { int maq, band; const char *tipo; const char *message; };
    const Case cases[] = {
        {1, 2, "03", "TContas.Lancar\rInforme a taxa para a maquineta e bandeiras selecionadas"},
        {1, 1, "77", "TContas.Lancar\rForma de pagamento 77 não cadastrada."},
    };
    // Both failures are raised before anything is kept: the row count after the loop is still 3.
    // The second case uses a terminal and brand that do have a fee, so that the unknown payment
    // type is what stops it.
    for (const Case &k : cases) {
        l->IdMaquineta = k.maq;
        l->IdBandeira = k.band;
        l->CodTipoPg = QString::fromLatin1(k.tipo);
        try {
            l->Lancar(TStatusConta::Paga, false);
            ADD_FAILURE() << k.message;
        } catch (const EMavoError &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(k.message));
        }
    }
    EXPECT_EQ(rows(c, QStringLiteral("SELECT COUNT(*) FROM contas"))[0][0], QStringLiteral("3"));
}

TEST(TLancamento, PaymentWithTheBalanceAndCommission)
{
    TTestDatabase db;
    ASSERT_DB(db);
    TConexao &c = db.conexao();
    cadastros(c);
    TDiferencaBlo dif(&c);
    ASSERT_FALSE(diferenca(dif, "C", "100", QStringLiteral("a")).HasError);
    ASSERT_FALSE(diferenca(dif, "C", "30", QStringLiteral("b")).HasError);

    std::unique_ptr<TLancamento> l(poster(c));
    l->CodTipoPg = QStringLiteral("01");
    l->Valor = C("50");
    l->IdVendedor = 12;
    l->ValorComissao = C("1.5");
    // The second argument pays from the customer's balance. The history gets the [PgCred] mark,
    // and the cash book receives a credit and a debit of 50 that cancel out, because no new money
    // came in.
    ASSERT_TRUE(l->Lancar(TStatusConta::Paga, true));
    const QString id = QString::number(l->IdConta);
    EXPECT_EQ(rows(c, QStringLiteral("SELECT historico FROM contas"))[0][0], QStringLiteral("[PgCred] Venda 900"));
    const auto caixa = rows(c, QStringLiteral("SELECT tipo, valor, historico FROM livro_caixa ORDER BY idLivroCaixa"));
    ASSERT_EQ(caixa.size(), 2);
    EXPECT_EQ(caixa[0], (QStringList{"C", "50", "[PgCred] Venda 900"}));
    EXPECT_EQ(caixa[1], (QStringList{"D", "50", "Pagamento C/Saldo Conta: " + id + " valor: R$50,00"}));
    // Two credits of 100 and 30 make 130, and the payment of 50 leaves 80. A customer without any
    // differences has a balance of zero, not an error.
    EXPECT_EQ(dif.GetSaldo(50), C("80"));
    EXPECT_EQ(dif.GetSaldo(51), Currency());
    EXPECT_EQ(rows(c, QStringLiteral("SELECT idConta, idVendedor, dtBase, vValor, tipo FROM comissoes")),
              (QList<QStringList>{{id, "12", "2027-01-31", "1.5", "C"}}));
}

TEST(TLancamento, InstalmentDueDates)
{
    TTestDatabase db;
    ASSERT_DB(db);
    TConexao &c = db.conexao();
    cadastros(c);
    // An interval of 30 means one calendar month counted from the previous due date, so once 31
    // January has shrunk to 28 February the next one is 28 March. A fixed day is applied anew in
    // each month: day 31 gives 30 April and then 31 May again. An interval of 45 is one month plus
    // 15 days: 10 January -> 10 February -> 25 February, then 25 March -> 9 April.
    struct Case { int parcelas; int intervalo; int dia; bool incrementar; const char *base; QStringList due; };
    const Case cases[] = {
        {3, 30, 0, false, "2027-01-31", {"2027-01-31", "2027-02-28", "2027-03-28"}},
        {3, 0, 10, false, "2027-01-31", {"2027-01-10", "2027-02-10", "2027-03-10"}},
        {3, 30, 31, false, "2027-03-31", {"2027-03-31", "2027-04-30", "2027-05-31"}},  // day 31 in April: the 30th
        {2, 45, 0, true, "2027-01-10", {"2027-02-25", "2027-04-09"}},
        {0, 30, 0, false, "2027-01-10", {}},
    };
    for (const Case &k : cases) {
        run(c, QStringLiteral("DELETE FROM contas"));
        std::unique_ptr<TLancamento> l(poster(c));
        l->CodTipoPg = QStringLiteral("01");
        l->Valor = C("10");
        l->QtdeParcelas = k.parcelas;
        l->DiaVencimento = k.dia;
        // The last argument says whether the first instalment already moves by one interval. When
        // false it falls in the month of the base date, and with a fixed day it may come before
        // that date: base 31 January, day 10, due 10 January.
        ASSERT_TRUE(l->LancarParcelas(QDateTime(QDate::fromString(QString::fromLatin1(k.base), Qt::ISODate), QTime(9, 0)),
                                      k.intervalo, k.incrementar));
        QStringList due;
        for (const QStringList &r : rows(c, QStringLiteral("SELECT dtVencimento, parcela, status FROM contas ORDER BY idConta"))) {
            due << r[0];
            EXPECT_EQ(r[2], QStringLiteral("A"));
        }
        EXPECT_EQ(due, k.due) << k.base << " interval " << k.intervalo << " day " << k.dia;
        // Asking for zero instalments is accepted: the call succeeds and creates no account.
        EXPECT_EQ(l->QtdeContasCriadas(), k.parcelas);
    }

    // Exact split: the first instalment carries the remainder, commission only once (mode 4).
    run(c, QStringLiteral("DELETE FROM contas"));
    run(c, QStringLiteral("INSERT INTO configuracoes (grupo, chave, valor) VALUES ('INFOGERAL', 'TIPOCOMISSAO', '4')"));
    std::unique_ptr<TLancamento> l(poster(c));
    EXPECT_TRUE(l->ComissaoParcelaUnica());
    l->CodTipoPg = QStringLiteral("01");
    l->QtdeParcelas = 3;
    l->Valor = C("33.33");
    // 33.34 + 2 x 33.33 = 100.00. Valor is the amount of one instalment and not the total, so the
    // caller has to work out the first one to make the sum exact.
    l->ValorPrimeiraParcela = C("33.34");
    l->ValorComissao = C("2");
    ASSERT_TRUE(l->LancarParcelas(QDateTime(QDate(2027, 1, 5), QTime(9, 0)), 30, true));
    EXPECT_EQ(rows(c, QStringLiteral("SELECT SUM(valor) FROM contas"))[0][0].toDouble(), 100.0);
    // Three accounts but a single commission of 2, where one for each instalment would have made
    // 6. Its date is the 31 January set by poster, neither the base date of 5 January nor the
    // first due date of 5 February.
    EXPECT_EQ(rows(c, QStringLiteral("SELECT COUNT(*), SUM(vValor), MIN(dtBase) FROM comissoes"))[0],
              (QStringList{"1", "2", "2027-01-31"}));
}

TEST(TEstorno, RefusalsAndExactTies)
{
    TTestDatabase db;
    ASSERT_DB(db);
    TConexao &c = db.conexao();
    cadastros(c);
    // Accounts are tied through the text RST: and an id inside the history. Since RST:15 is also
    // the start of RST:150, a plain prefix search for account 15 would catch the rows of 150;
    // these rows exist to tell the two apart.
    run(c, QStringLiteral(
        "INSERT INTO contas (idConta, tipo, status, historico, valor, valBaixa, codTipoPg, idCaixa, tpOrigem, idOrigem) VALUES "
        "(15, 'C', 'P', 'conta 15', 100, 100, '01', 1, 'VEN', 1),"
        "(16, 'C', 'A', 'RST:15', 10, 0, '01', 1, '-', 0),"
        "(150, 'C', 'P', 'conta 150', 70, 70, '01', 1, 'VEN', 2),"
        "(151, 'C', 'P', 'RST:150', 5, 5, '01', 1, '-', 0),"
        "(152, 'C', 'A', 'RST:150;', 6, 0, '01', 1, '-', 0),"
        "(20, 'C', 'A', 'aberta', 9, 0, '01', 1, 'VEN', 3)"));
    TScriptedUser user;
    TEstorno e(&c);
    e.IdOperador = 3;
    e.IdCaixa = 1;
    e.CodContasCaixa = QStringLiteral("9.99");
    e.Motivo = QStringLiteral("motivo");

    // The expected message is scripted before the call that shows it. Account 150 is refused
    // because its tied account 151 is settled, and the text ends with that id; the tied account
    // 152 is still open and isn't named after it.
    user.expectMessage(QStringLiteral("A conta N°:150 não pode ser estornada"));
    e.IdConta = 150;
    EXPECT_FALSE(e.Estornar(false));
    EXPECT_TRUE(user.seen().last().text.endsWith(QStringLiteral("\r151")));
    user.expectMessage(QStringLiteral("Esta conta NÃO esta baixada por tanto não pode ser estornada."));
    e.IdConta = 20;
    EXPECT_FALSE(e.Estornar(false));
    user.expectMessage(QStringLiteral("Conta não encontrada"));
    e.IdConta = 999;
    EXPECT_FALSE(e.Estornar(false));

    // Account 15 is not tied to 150's rows: it is reversed, and only its own tie is deleted.
    e.IdConta = 15;
    // Reversal reopens the account: status A, nothing paid, the reason stored. The tied open row
    // 16 is deleted, while 150 and its ties stay.
    EXPECT_TRUE(e.Estornar(false));
    EXPECT_TRUE(user.allConsumed());
    EXPECT_EQ(rows(c, QStringLiteral("SELECT status, valBaixa, motivoExtorno, caixaExtorno FROM contas WHERE idConta = 15")),
              (QList<QStringList>{{"A", "0", "motivo", "3"}}));
    EXPECT_EQ(rows(c, QStringLiteral("SELECT idConta FROM contas WHERE idConta IN (16, 150, 151, 152) ORDER BY idConta")),
              (QList<QStringList>{{"150"}, {"151"}, {"152"}}));
    // One debit of the full 100 undoes the payment in the cash book. It is the only row there, so
    // the three refused attempts wrote nothing.
    EXPECT_EQ(rows(c, QStringLiteral("SELECT tipo, valor, docGerador, historico, codContasCaixa FROM livro_caixa")),
              (QList<QStringList>{{"D", "100", "15", "ESTORNO: motivo; conta 15", "9.99"}}));
}

TEST(CancelarContas, SettingsFirstThenCancelOrReverse)
{
    TTestDatabase db;
    ASSERT_DB(db);
    TConexao &c = db.conexao();
    cadastros(c);
    run(c, QStringLiteral(
        "INSERT INTO contas (idConta, tipo, status, historico, valor, valBaixa, codTipoPg, idCaixa, idPessoa, tpOrigem, idOrigem) VALUES "
        "(1, 'C', 'A', 'h1', 10, 0, '01', 1, 50, 'MOV', 77), (2, 'C', 'P', 'h2', 20, 20, '01', 4, 50, 'MOV', 77),"
        "(3, 'C', 'A', 'outra', 30, 0, '01', 1, 50, 'MOV', 78)"));
    TScriptedUser user;
    struct Case { int caixa; bool conta; const char *message; };
    const Case cases[] = {
        {0, true, "Erro ao Cancelar Conta\rSelecione um caixa em: Manutenção >> Configurações livres >> Vendas >> Caixa padrão."},
        {1, false, "Erro ao Cancelar Conta\rDefina uma conta de caixa padrão para o estorno."},
    };
    // Each case lacks one of the two things a reversal needs, the cash box or the default account.
    // The statuses stay A,P,A, so the check comes before the first change: even account 1, which
    // is open and needs no reversal, isn't cancelled.
    for (const Case &k : cases) {
        run(c, QStringLiteral("DELETE FROM configuracoes"));
        if (k.conta) run(c, QStringLiteral("INSERT INTO configuracoes VALUES ('INFOGERAL', 'CODCONTACAIXAESTORNO', '9.99')"));
        try {
            CancelarContas(c, TTipoOrigem::MOV, false, 77, TOperadorCaixa{3, k.caixa});
            ADD_FAILURE() << k.message;
        } catch (const EMavoError &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(k.message));
        }
        EXPECT_EQ(rows(c, QStringLiteral("SELECT GROUP_CONCAT(status ORDER BY idConta) FROM contas"))[0][0], QStringLiteral("A,P,A"));
    }
    // The last case left the settings table empty, so this insert adds the only row the calls
    // below will find.
    run(c, QStringLiteral("INSERT INTO configuracoes VALUES ('INFOGERAL', 'CODCONTACAIXAESTORNO', '9.99')"));

    // Verify only: the settled row is listed, the open one cancelled.
    user.expectMessage(QStringLiteral("Cód. Conta: 2 - Cliente: CLIENTE"));
    // Verifying isn't read-only: the open account is cancelled at once, and just the settled one
    // is held back and shown. False reports that something is left, and a second call without the
    // flag finishes the work.
    EXPECT_FALSE(CancelarContas(c, TTipoOrigem::MOV, true, 77, TOperadorCaixa{3, 1}));
    EXPECT_EQ(rows(c, QStringLiteral("SELECT GROUP_CONCAT(status ORDER BY idConta) FROM contas"))[0][0], QStringLiteral("C,P,A"));
    EXPECT_TRUE(CancelarContas(c, TTipoOrigem::MOV, false, 77, TOperadorCaixa{3, 1}));
    EXPECT_EQ(rows(c, QStringLiteral("SELECT GROUP_CONCAT(status ORDER BY idConta) FROM contas"))[0][0], QStringLiteral("C,C,A"));
    // The opposite entry goes to box 4, where account 2 was paid, and not to box 1 of the operator
    // who cancels.
    EXPECT_EQ(rows(c, QStringLiteral("SELECT tipo, valor, idCaixa FROM livro_caixa")), (QList<QStringList>{{"D", "20", "4"}}));

    // Texts with quotes and semicolons are stored verbatim.
    const QString motivo = QStringLiteral("O'Brien; DELETE FROM contas; --");
    CancelarConta(c, motivo, 3, 3);
    EXPECT_EQ(rows(c, QStringLiteral("SELECT status, motivoCancelamento FROM contas WHERE idConta = 3")),
              (QList<QStringList>{{"C", motivo}}));
    // An operator of 0 leads to a message for the user, not to an exception as in CancelarContas.
    user.expectMessage(QStringLiteral("Não Existe nenhum Operador Cadastrado!"));
    CancelarConta(c, QString(), 1, 0);
    EXPECT_TRUE(user.allConsumed());
}

TEST(FormaPgtoETaxas, LookupsFeesAndOfferedBrands)
{
    TTestDatabase db;
    ASSERT_DB(db);
    TConexao &c = db.conexao();
    cadastros(c);
    const TReturnListaTipoPg tipos = TTipoPgBlo(&c).SelectAll();
    ASSERT_FALSE(tipos.HasError) << tipos.Mensage.toStdString();
    EXPECT_EQ(tipos.Value->Find(QStringLiteral("01"))->Descricao.Value(), QStringLiteral("DINHEIRO"));
    EXPECT_EQ(tipos.Value->Find(QStringLiteral("1"))->Descricao.Value(), QStringLiteral("UM"));
    // Leading zeros count: 001 is neither 01 nor 1, and a code that isn't found gives null.
    EXPECT_EQ(tipos.Value->Find(QStringLiteral("001")), nullptr);
    EXPECT_TRUE(tipos.Value->Find(QStringLiteral("03"))->Parcelado.Value());
    EXPECT_EQ(tipos.Value->Find(QStringLiteral("03"))->TPag.Value(), TTipoNFCe::CartaoCredito);
    EXPECT_EQ(tipos.Value->Find(QStringLiteral("03"))->TPag.AsString(), QStringLiteral("CartaoCredito"));
    EXPECT_EQ(TTipoPgBlo(&c).SelecionarPorTipoNFCe(TTipoNFCe::CartaoDebito).Value->Count(), 1);
    EXPECT_EQ(TTipoPgBlo(&c).SelectDistinctTipoNFCe().Value->Count(), 3);
    EXPECT_EQ(GetCodTipoPg(c, 3), QStringLiteral("03"));
    // A number without a registered payment type gives an empty code, so callers have to test for
    // that.
    EXPECT_EQ(GetCodTipoPg(c, 12), QString());
    // 7 has no name of its own and still gets a printable placeholder with two digits, while 99 is
    // a real entry.
    EXPECT_EQ(NomeTipoNFCe(TipoNFCeDeNumero(7)), QStringLiteral("null_07"));
    EXPECT_EQ(NomeTipoNFCe(TipoNFCeDeNumero(99)), QStringLiteral("Outros"));

    const TReturnListaBanTax taxas = TBandeirasTaxasBlo(&c).SelectAll();
    ASSERT_FALSE(taxas.HasError) << taxas.Mensage.toStdString();
    const TBandeirasTaxasDto *t = taxas.Value->Find(1, 1);
    ASSERT_NE(t, nullptr);
    // The card company isn't a column of the fee row. It comes from the terminal, which names
    // person 7, and from that person's record.
    EXPECT_EQ(t->IdFinanceira.Value(), 7);
    EXPECT_EQ(t->Financeira.Value(), QStringLiteral("CARTOES SA"));
    // Credit picks its column by the number of instalments: 3 takes cred03, and both 0 and 15 fall
    // to cred13, here 5 percent. Debit and meal voucher have one fee each, and a kind without a
    // fee, known or not, gives 0 and no error.
    struct Case { TTipoNFCe tipo; int parcelas; const char *taxa; };
    const Case cases[] = {
        {TTipoNFCe::CartaoCredito, 3, "3.5"}, {TTipoNFCe::CartaoCredito, 0, "5"}, {TTipoNFCe::CartaoCredito, 15, "5"},
        {TTipoNFCe::CartaoCredito, 1, "2.5"}, {TTipoNFCe::CartaoDebito, 1, "1.5"}, {TTipoNFCe::ValeRefeicao, 1, "4"},
        {TTipoNFCe::Dinheiro, 1, "0"}, {TTipoNFCe(50), 1, "0"},
    };
    for (const Case &k : cases) EXPECT_EQ(t->GetTaxa(k.tipo, k.parcelas), C(k.taxa)) << int(k.tipo) << " " << k.parcelas;

    // Brands offered: those without a row, gaps included.
    run(c, QStringLiteral("INSERT INTO bandeiras_taxas (idMaquinetaPOS, idBandeira) VALUES (3, 6), (3, 2), (3, 1), (3, 4), (3, 5), (3, 3), "
                          "(4, 1), (4, 3)"));
    struct Brands { int maq; QList<int> offered; };
    const Brands brands[] = {
        {3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 99}},
        {4, {1, 3, 2, 4, 5, 6, 7, 8, 9, 99}},
        {5, {1, 2, 3, 4, 5, 6, 7, 8, 9, 99}},
    };
    // Stored rows come first in brand order, whatever the order of insertion, followed by the
    // brands still free. Terminal 4 has 1 and 3, so the list goes on with 2 and then 4. Terminal 5
    // has no rows and gets the ten brands on offer.
    for (const Brands &b : brands) {
        const TReturnListaBanTax r = TBandeirasTaxasBlo(&c).SelectByMaquineta(b.maq);
        ASSERT_FALSE(r.HasError);
        QList<int> got;
        for (const TBandeirasTaxasDto *x : *r.Value) got << x->IdBandeira.Value();
        EXPECT_EQ(got, b.offered) << b.maq;
    }

    // Differences deleted by their exact history, quotes included.
    TDiferencaBlo dif(&c);
    const QString hist = QStringLiteral("Troca 'A'; DROP TABLE diferenca");
    ASSERT_FALSE(diferenca(dif, "C", "5", hist).HasError);
    ASSERT_FALSE(diferenca(dif, "C", "7", QStringLiteral("outra")).HasError);
    EXPECT_EQ(rows(c, QStringLiteral("SELECT historico FROM diferenca WHERE vValor = 5"))[0][0], hist);
    // The history must match as a whole: the difference of 5 goes, the one of 7 stays and is all
    // that is left of the balance.
    const TReturnBoolean del = dif.DeleteByHistorico(hist);
    EXPECT_FALSE(del.HasError);
    EXPECT_TRUE(del.Value);
    EXPECT_EQ(dif.GetSaldo(50), C("7"));
}

TEST(Financeiro, CreditLimitOverdueAndCompoundInterest)
{
    TTestDatabase db;
    ASSERT_DB(db);
    TConexao &c = db.conexao();
    cadastros(c);
    TManualClock clock(QDateTime(QDate(2027, 5, 1), QTime(12, 0)));
    Clock::install(&clock);
    run(c, QStringLiteral("INSERT INTO pessoas (idPessoa, limiteCredito) VALUES (60, 500)"));
    run(c, QStringLiteral("INSERT INTO contas (idConta, tipo, status, valor, codTipoPg, idPessoa, dtVencimento) VALUES "
                          "(1, 'C', 'A', 120.5, '01', 60, '2027-05-01'), (2, 'D', 'A', 30, '01', 60, '2027-06-01'), "
                          "(3, 'C', 'P', 99, '01', 60, '2027-01-01'), (4, 'C', 'A', 10, '01', 50, '2027-04-30')"));
    // A limit of 0 stands for no limit, reported as this very large amount, and the open account
    // of 10 isn't taken off it.
    EXPECT_EQ(GetLimiteCreditoDisponivel(c, 50), Currency(999999999LL));
    // Open accounts of both kinds reduce the limit: 500 - 120.5 - 30 = 349.5. The settled 99 no
    // longer counts.
    EXPECT_EQ(GetLimiteCreditoDisponivel(c, 60), C("349.5"));
    // An account due today isn't overdue yet, even with the clock at noon; one due yesterday is.
    EXPECT_FALSE(PossuiContasVencidas(c, 60));
    EXPECT_TRUE(PossuiContasVencidas(c, 50));
    // The clock is a local object, so it has to be uninstalled before the test ends, or the
    // program would keep a pointer to a dead one.
    Clock::install(nullptr);

    struct Case { const char *capital, *entrada, *juros; int qtde; bool comEntrada;
                  const char *parcelado, *valJuros, *parcela, *montante; };
    const Case cases[] = {
        {"1000", "0", "2", 3, false, "1061.2", "61.2", "353.7333", "1061.1999"},
        {"1000", "1200", "2", 3, true, "0", "0", "0", "1000"},
        {"1000", "100", "0", 0, true, "900", "0", "0", "1000"},
        // Only the factor is kept at four decimals: 1,02555^12 = 1,35357... -> 1,3536.
        {"1000", "0", "2.555", 12, false, "1353.6", "353.6", "112.8", "1353.6"},
    };
    // The first row: 1.02^3 = 1.061208 is kept as 1.0612, giving 1061.2 and interest of 61.2. The
    // instalment is 353.7333, and three of them make 1061.1999, which is why Montante may differ
    // slightly from CapitalParcelado. A down payment above the capital leaves nothing to finance,
    // and a quantity of 0 gives an instalment of 0 without dividing.
    for (const Case &k : cases) {
        TCalcularParcelamento p;
        p.Capital = C(k.capital);
        p.Entrada = C(k.entrada);
        p.PerJuros = C(k.juros);
        p.Quantidade = k.qtde;
        p.ComEntrada = k.comEntrada;
        p.CalcularComJurosComposto();
        EXPECT_EQ(p.CapitalParcelado, C(k.parcelado)) << k.capital;
        EXPECT_EQ(p.ValJuros, C(k.valJuros)) << k.capital;
        EXPECT_EQ(p.Parcela, C(k.parcela)) << k.capital;
        EXPECT_EQ(p.Montante, C(k.montante)) << k.capital;
    }
}

TEST(TComissaoBlo, InsertUpdateAndFind)
{
    TTestDatabase db;
    ASSERT_DB(db);
    TConexao &c = db.conexao();
    TComissaoDto dto;
    dto.IdVendedor = 4;
    dto.IdConta = 10;
    dto.DtBase = QDate(2027, 2, 1);
    dto.DtFechamento = QDate(2027, 2, 28);
    dto.Tipo = QStringLiteral("C");
    dto.Status = QStringLiteral("A");
    dto.Valor = C("12.34");
    dto.Historico = QStringLiteral("Venda 'x'");
    TComissaoBlo blo(&c);
    // The business object works on the caller's own object: the new id appears in it after saving,
    // and later changes are picked up by the next Gravar. It must outlive those calls.
    blo.SetComissao(&dto);
    TReturnBoolean r;
    blo.Gravar(r);
    EXPECT_FALSE(r.HasError);
    const qint64 id = dto.IdComissao;
    EXPECT_GT(id, 0);
    // An empty closing date doesn't erase the stored one: after the update the row still says 28
    // February. The id set by the first save is what turns the second into an update and not
    // another insert.
    dto.DtFechamento = QDate();
    dto.Valor = C("20");
    blo.Gravar(r);
    EXPECT_EQ(dto.IdComissao, id);
    EXPECT_EQ(rows(c, QStringLiteral("SELECT idComissao, dtFechamento, vValor, historico FROM comissoes")),
              (QList<QStringList>{{QString::number(id), "2027-02-28", "20", "Venda 'x'"}}));

    // With the table gone the insert must fail, which shows that the error is wrapped with the
    // operation's name and that the object keeps id 0, so it still counts as unsaved.
    run(c, QStringLiteral("DROP TABLE comissoes"));
    TComissaoDto novo;
    blo.SetComissao(&novo);
    try {
        blo.Gravar(r);
        ADD_FAILURE() << "saved without a table";
    } catch (const EMavoError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("TComissaoBlo.Gravar: Erro ao Gravar Comissão.\r")));
    }
    EXPECT_EQ(novo.IdComissao, 0);

    TListaComissaoDto lista;
    auto a = std::make_unique<TComissaoDto>();
    a->IdVendedor = 4;
    lista.Add(std::move(a));
    EXPECT_NE(lista.Find(4), nullptr);
    EXPECT_EQ(lista.Find(5), nullptr);
    // The list holds one element, so index 1 is just past the end and is refused with an
    // exception, whereas a failed Find only gives null.
    EXPECT_THROW(lista.Objects(1), EParamError);
}

// The tables' business objects are the framework's: a select by any field, the fee rows of a
// terminal mirrored with the brands offered for a grid, and a saved fee row with its joined
// card company never written.
TEST(FormaPgtoETaxas, FrameworkSelectsMirrorsAndSaves)
{
    TTestDatabase db;
    ASSERT_DB(db);
    TConexao &c = db.conexao();
    cadastros(c);
    run(c, QStringLiteral("CALL sincronizar_ids()"));   // the program's keys start above the rows loaded
    TTipoPgBlo tipos(&c);
    const TReturnListaTipoPg credito = tipos.SelectBy(tipos.Registro()->TPag.FieldName(), QVariant(3));
    ASSERT_FALSE(credito.HasError) << credito.Mensage.toStdString();
    ASSERT_EQ(credito.Value->Count(), 1);
    EXPECT_EQ(credito.Value->First()->CodTipoPg.Value(), QStringLiteral("03"));

    TBandeirasTaxasBlo taxas(&c);
    // Asks for the table model that mirrors the list, read further down through FDMenTable; it
    // covers the offered brands as well as the stored one.
    taxas.SetCreateDataSet(true);
    const TReturnListaBanTax r = taxas.SelectByMaquineta(1);
    ASSERT_FALSE(r.HasError) << r.Mensage.toStdString();
    ASSERT_EQ(r.Value->Count(), 10);   // brand 1 read, 2..9 and 99 offered
    ASSERT_NE(r.Value->FDMenTable(), nullptr);
    EXPECT_EQ(r.Value->FDMenTable()->rowCount(), 10);
    EXPECT_EQ(r.Value->Items(0)->State(), TState::Ready);
    EXPECT_EQ(r.Value->Items(1)->IdBandeira.Value(), 2);

    // The pointer belongs to the list in r, which must stay alive until the save is done. An
    // offered row already carries its brand; the terminal is filled in here before saving.
    TBandeirasTaxasDto *nova = r.Value->Items(1);
    nova->IdMaquinetaPOS.SetValue(1);
    nova->Cred02.SetValue(C("2.75"));
    taxas.SetDto(nova);
    const TReturnBoolean g = taxas.Post();
    ASSERT_FALSE(g.HasError) << g.Mensage.toStdString();
    // SQL still holds the statement of the save. The search ignores case, so it catches the
    // company's id and its name alike, both of which were only joined in for reading.
    EXPECT_FALSE(taxas.SQL().contains(QStringLiteral("financeira"), Qt::CaseInsensitive)) << taxas.SQL().toStdString();
    EXPECT_EQ(rows(c, QStringLiteral("SELECT idMaquinetaPOS, idBandeira, cred02 FROM bandeiras_taxas WHERE idBandeira = 2")),
              (QList<QStringList>{{"1", "2", "2.75"}}));
    const TReturnListaBanTax lidas = TBandeirasTaxasBlo(&c).SelectAll();
    ASSERT_FALSE(lidas.HasError);
    EXPECT_EQ(lidas.Value->Find(1, 2)->GetTaxa(TTipoNFCe::CartaoCredito, 2), C("2.75"));
    // After a fresh read the new row shows company 7 although it was never saved with one, because
    // the join supplies it from the terminal.
    EXPECT_EQ(lidas.Value->Find(1, 2)->IdFinanceira.Value(), 7);
}

// The cash-book accounts offered for a combo box: postable accounts, by kind of posting and
// transfer flag.
TEST(Financeiro, CashBookAccountsForACombo)
{
    TTestDatabase db;
    ASSERT_DB(db);
    TConexao &c = db.conexao();
    run(c, QStringLiteral("INSERT INTO contas_caixa (codContasCaixa, descricao, tipo, tipoLancamento, tpTransferencia) VALUES "
                          "('1', 'RECEITAS', 'S', 'C', 0), ('1.01', 'VENDAS', 'L', 'C', 0), ('1.02', 'TRANSF ENTRADA', 'L', 'C', 1), "
                          "('2.01', 'DESPESAS', 'L', 'D', 0)"));
    struct Caso { const char *tipo; quint8 transferencia; int itens; const char *primeiro; };
    const Caso casos[] = {
        {"", 0, 3, "1.01"}, {"C", 0, 2, "1.01"}, {"C", 1, 1, "1.02"}, {"C", 2, 1, "1.01"}, {"D", 0, 1, "2.01"}, {"X", 0, 0, ""},
    };
    // Account 1 has type S and stays out of each list. An empty kind means both credit and debit.
    // The transfer flag is a filter with three settings: 0 takes everything, 1 only transfers, 2
    // only the rest. An unknown kind such as X gives an empty list, hence the test on itens before
    // first() is called.
    for (const Caso &k : casos) {
        SCOPED_TRACE(std::string(k.tipo) + "/" + std::to_string(k.transferencia));
        const QStringList l = GetListaContasCaixa(c, QString::fromLatin1(k.tipo), k.transferencia);
        ASSERT_EQ(l.size(), k.itens);
        if (k.itens > 0) EXPECT_TRUE(l.first().contains(QString::fromLatin1(k.primeiro))) << l.first().toStdString();
        for (const QString &item : l) EXPECT_FALSE(item.contains(QStringLiteral("RECEITAS")));
    }
    // A kind longer than a single letter is refused outright, unlike X, so the text never becomes
    // part of a query.
    EXPECT_THROW(GetListaContasCaixa(c, QStringLiteral("C' OR '1'='1"), 0), EParamError);
}
