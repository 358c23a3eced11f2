/*
 * Exercises the numbering, saving, cancelling and reading of movements against a test database,
 * plus the in-memory records and the grid tables. Tests that touch numbering insert rows into
 * `aidfs`, install the environment with its fixed clock, fill a record through `preparar` and call
 * `Gravar`, then compare the record in memory with what plain SQL reads back. Within a test the
 * steps build on one another: a number taken, given back or reset in one step decides the number
 * expected in the next. The later tests add further connections, because the range is shared
 * between stations through database transactions.
 */
#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "sale/ItemVendaDto.h"
#include "sale/MovimentacaoBlo.h"
#include "sale/MovimentacaoGrade.h"
#include "sale/PessoaDto.h"
#include "sale/VendaDto.h"
#include "support/QtPrinters.h"
#include "support/TestDatabase.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace {

// Lets amounts be written as decimal text, so no expected value passes through a binary
// floating-point literal first.
Currency C(const char *t) { return Currency::parse(QString::fromLatin1(t)); }

// A failed `ASSERT_TRUE` leaves only this helper: the failure is recorded, but the calling test
// carries on with its next statement.
void run(TConexao &c, const QString &sql)
{
    QSqlQuery q(c.database());
    ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << " " << q.lastError().text().toStdString();
}

// Uses `EXPECT_TRUE` because the fatal assertions need a function returning void. A failed query
// therefore yields an empty list, and callers that index `[0][0]` rely on a query that returns a
// row. NULL and an empty text both come back as "", so a test that must tell them apart has to ask
// for `IS NULL` in the SQL.
QList<QStringList> rows(TConexao &c, const QString &sql)
{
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

// The NF-e check digit, computed here independently of the program's key builder.
bool chaveValida(const QString &k)
{
    if (k.size() != 44) return false;
    // The weights run from 2 to 9, right to left, and then start again: index 42 weighs 2, index
    // 35 weighs 9, index 34 weighs 2 again.
    int soma = 0, peso = 2;
    for (int i = 42; i >= 0; --i) {
        if (!k[i].isDigit()) return false;
        soma += k[i].digitValue() * peso;
        peso = peso == 9 ? 2 : peso + 1;
    }
    const int resto = soma % 11;
    // Remainders 0 and 1 would give 11 and 10, which are not single digits, so both become 0. A
    // remainder of 5 gives 6.
    const int dv = (resto < 2) ? 0 : 11 - resto;
    // The loop does not look at index 43, but a non-digit there still fails: `digitValue` gives -1
    // and `dv` lies between 0 and 9.
    return k[43].digitValue() == dv;
}

// The key's numeric code is one the authority takes: none of its trivial codes, not the number.
bool codigoValido(const QString &chave)
{
    // Ten codes of one repeated digit and ten ascending runs that wrap from 9 to 0.
    static const QStringList triviais = {"00000000", "11111111", "22222222", "33333333", "44444444", "55555555", "66666666",
                                         "77777777", "88888888", "99999999", "12345678", "23456789", "34567890", "45678901",
                                         "56789012", "67890123", "78901234", "89012345", "90123456", "01234567"};
    // The code fills positions 35 to 42, just before the check digit. `mid` returns a shorter text
    // for a short key, which the size test below turns into a refusal. Code and number are
    // compared as integers because their widths differ: "00000011" and "000000011" are both 11.
    const QString codigo = chave.mid(35, 8);
    return codigo.size() == 8 && !triviais.contains(codigo) && codigo.toInt() != chave.mid(25, 9).toInt();
}

// Holds the process-wide settings for one test. The destructor takes the clock out before the
// `clock` member is destroyed, so no pointer to a dead clock stays installed. Company and operator
// are set through static calls and are not reset here; the next `Ambiente` sets them again, which
// matters after a test that changes the operator.
struct Ambiente {
    TManualClock clock{QDateTime(QDate(2027, 3, 15), QTime(14, 5, 9))};
    Ambiente()
    {
        Clock::install(&clock);
        TMovimentacaoBlo::SetEmpresa({QStringLiteral("3550308"), QStringLiteral("12.345.678/0001-95"), 2, 3});
        TMovimentacaoBlo::SetOperadorLogado(QStringLiteral("3"));
    }
    ~Ambiente() { Clock::install(nullptr); }
};

// A movement of the given type ready to save, without lines.
void preparar(TMovimentacaoBlo &b, TTipoNota tipo, qint64 idVenda = 0)
{
    // Clearing comes first so that one business object can be reused for many saves without the
    // number, key or id of the previous record leaking into the next.
    b.Clear();
    b.SetTipo(tipo);
    b.SetModo(TModoMov::mmSaida);
    TMovimentacao &m = b.Registro();
    m.IdVenda = idVenda;
    m.DtEmissao = Clock::today();
    // The same time as the clock in `Ambiente`. A test that moves the clock has to set this field
    // too if both are to agree.
    m.HrEmissao = QTime(14, 5, 9);
    m.StMov = QStringLiteral("M");
}

} // namespace

// Needs neither database nor clock: it works on the plain records alone.
TEST(TMovimentacao, RecordsDefaultsTotalsAndClone)
{
    TMovimentacao m;
    EXPECT_EQ(m.StMov, QStringLiteral("M"));
    EXPECT_EQ(m.TpNota, QStringLiteral("-"));
    EXPECT_EQ(m.TpEmissao, QStringLiteral("1"));
    EXPECT_EQ(m.FinNfe, 0);
    // Pins the size of both column lists, so a column added to or dropped from either one fails
    // here until the count is changed on purpose.
    EXPECT_EQ(ColunasMovimentacao().size(), 81u);
    EXPECT_EQ(ColunasItemMovimentacao().size(), 78u);

    struct Case { const char *tipo, *qtde, *valUn, *total; };
    // The line type decides what happens to the third decimal. 2.5 x 1.999 = 4.9975 is cut to 4.99
    // for "C" but rounded to 5 for "P"; 1.115 gives 1.11 and 1.12 in the same way. Lower-case "c"
    // behaves like "C".
    const Case cases[] = {{"C", "2.5", "1.999", "4.99"}, {"c", "2.5", "1.999", "4.99"}, {"P", "2.5", "1.999", "5"},
                          {"C", "1.115", "1", "1.11"}, {"P", "1.115", "1", "1.12"}};
    for (const Case &k : cases) {
        TItemMovimentacaoDto l;
        EXPECT_EQ(l.Cancelado, QStringLiteral("N"));
        l.Tipo = QString::fromLatin1(k.tipo);
        l.Qtde = C(k.qtde);
        l.ValUn = C(k.valUn);
        EXPECT_EQ(l.GetTotal(), C(k.total)) << k.tipo << " " << k.qtde;
    }
    auto l = std::make_unique<TItemMovimentacaoDto>();
    l->IdItem = 4;
    l->Nome = QStringLiteral("X");
    l->ItensGrade.push_back(std::make_unique<TItensGradeDto>());
    m.Itens.Add(std::move(l));
    m.LstNFRef.Add(std::make_unique<TNotasReferenciadas>());
    m.NumNf = 7;
    // The copy takes the item lines and the referenced notes with it, but the copied line arrives
    // without its grid lines, although the source line has one.
    auto copia = m.Clone();
    EXPECT_EQ(copia->NumNf, 7);
    EXPECT_EQ(copia->Itens.Items(0).Nome, QStringLiteral("X"));
    EXPECT_TRUE(copia->Itens.Items(0).ItensGrade.empty());
    EXPECT_EQ(copia->LstNFRef.Count(), 1);
    // The lookup goes by `IdItem`, not by position: the only line sits at index 0 and is found
    // under 4. An unknown id gives a null pointer.
    EXPECT_NE(m.Itens.Find(4), nullptr);
    EXPECT_EQ(m.Itens.Find(5), nullptr);
    m.Clear();
    EXPECT_EQ(m.Itens.Count(), 0);
    EXPECT_EQ(m.LstNFRef.Count(), 0);
    // Type names are matched with their exact case, and a name that does not match gives -1.
    EXPECT_EQ(IndiceTipoNota(QStringLiteral("nfce")), -1);
    EXPECT_EQ(IndiceTipoNota(QStringLiteral("NFCe")), int(TTipoNota::tnNFCe));
}

TEST(TMovimentacaoBlo, NumberingRangesAndKeys)
{
    TTestDatabase db;
    ASSERT_DB(db);
    TConexao &c = db.conexao();
    Ambiente amb;
    // Range 1 is used up (100 of 100), range 2 goes on at 11, range 3 has no last number yet, and
    // range 4 stands at 300 for the CF-e steps.
    run(c, QStringLiteral("INSERT INTO aidfs (idAidf, AIDF, especie, serie, ultimoNumero, numFinal) VALUES "
                          "(1, 'NFCE-1', 'NFCe', 1, 100, 100), (2, 'NFCE-2', 'NFCe', 2, 10, 100), (3, 'NFE-1', 'NFe', 1, NULL, 50), "
                          "(4, 'CFE-1', 'CFe', 1, 300, 999999)"));
    TMovimentacaoBlo b(&c);

    // Series 2 over the full series 1; a numeric code nobody works out from the note's data.
    preparar(b, TTipoNota::tnNFCe);
    TReturnBoolean r = b.Gravar();
    ASSERT_FALSE(r.HasError) << r.Mensage.toStdString();
    EXPECT_EQ(b.Registro().Serie, QStringLiteral("2"));
    EXPECT_EQ(b.Registro().NumNf, 11);
    const QString chave = b.Registro().ChaveNfe;
    EXPECT_TRUE(chaveValida(chave)) << chave.toStdString();
    // The key opens with the state code 35, the emission year and month 2703, and the company's
    // CNPJ with its punctuation removed. After these 20 characters come the model 65, the
    // three-digit series, the nine-digit number and the emission type, each checked at its own
    // offset below.
    EXPECT_EQ(chave.left(20), QStringLiteral("35270312345678000195"));
    EXPECT_EQ(chave.mid(20, 2), QStringLiteral("65"));
    EXPECT_EQ(chave.mid(22, 3), QStringLiteral("002"));
    EXPECT_EQ(chave.mid(25, 9), QStringLiteral("000000011"));
    EXPECT_EQ(chave.mid(34, 1), QStringLiteral("1"));
    EXPECT_TRUE(codigoValido(chave)) << chave.toStdString();
    // 140509 is the emission time 14:05:09; the code must not be that time behind a fixed prefix.
    // The NF-e step below makes the same check with the station id 12 in front.
    EXPECT_NE(chave.mid(35, 8), QStringLiteral("01140509"));
    EXPECT_EQ(rows(c, QStringLiteral("SELECT ultimoNumero FROM aidfs WHERE idAidf = 2"))[0][0], QStringLiteral("11"));
    // Movement time an hour after emission.
    EXPECT_EQ(rows(c, QStringLiteral("SELECT dtMovimentacao, hrMovimentacao, chaveNFe, stMov FROM movimentacao")),
              (QList<QStringList>{{"2027-03-15", "15:05:09", chave, "M"}}));

    // NULL last number gives 1; the station id is no part of the code.
    run(c, QStringLiteral("INSERT INTO configuracoes VALUES ('MYSQL', 'IDSERV', '12')"));
    preparar(b, TTipoNota::tnNFe);
    r = b.Gravar();
    ASSERT_FALSE(r.HasError) << r.Mensage.toStdString();
    EXPECT_EQ(b.Registro().NumNf, 1);
    EXPECT_TRUE(codigoValido(b.Registro().ChaveNfe)) << b.Registro().ChaveNfe.toStdString();
    EXPECT_NE(b.Registro().ChaveNfe.mid(35, 8), QStringLiteral("12140509"));
    EXPECT_TRUE(chaveValida(b.Registro().ChaveNfe));

    // A three-digit IDSERV is refused before anything is written.
    run(c, QStringLiteral("UPDATE configuracoes SET valor = '123' WHERE chave = 'IDSERV'"));
    // Counted before the attempt, so that the refused save can be shown to have added no row.
    const QString antes = rows(c, QStringLiteral("SELECT COUNT(*) FROM movimentacao"))[0][0];
    preparar(b, TTipoNota::tnNFe);
    r = b.Gravar();
    EXPECT_TRUE(r.HasError);
    EXPECT_TRUE(r.Mensage.startsWith(QStringLiteral("TMovimentacaoBlo: A configuração MYSQL/IDSERV"))) << r.Mensage.toStdString();
    EXPECT_EQ(rows(c, QStringLiteral("SELECT COUNT(*) FROM movimentacao"))[0][0], antes);
    run(c, QStringLiteral("DELETE FROM configuracoes"));

    // CF-e: the device's number and key, the range raised only upwards.
    struct Cfe { int numero; const char *ultimo; };
    // The range stands at 300. Number 345 lifts it to 345; number 200 is saved in its movement as
    // it is, but leaves the range at 345.
    for (const Cfe &k : {Cfe{345, "345"}, Cfe{200, "345"}}) {
        preparar(b, TTipoNota::tnCFe);
        b.Registro().NumNf = k.numero;
        b.Registro().ChaveNfe = QStringLiteral("CFE-KEY");
        b.Registro().StMov = QStringLiteral("E");
        r = b.Gravar();
        ASSERT_FALSE(r.HasError) << r.Mensage.toStdString();
        EXPECT_EQ(b.Registro().NumNf, k.numero);
        EXPECT_EQ(b.Registro().ChaveNfe, QStringLiteral("CFE-KEY"));
        EXPECT_EQ(b.Registro().Aidf, QStringLiteral("CFE-1"));
        EXPECT_EQ(rows(c, QStringLiteral("SELECT ultimoNumero FROM aidfs WHERE idAidf = 4"))[0][0], QString::fromLatin1(k.ultimo));
    }

    // "VB" and an unknown (lower-case) type: no range, no number, no key.
    for (const QString &t : {QStringLiteral("VB"), QStringLiteral("nfce")}) {
        preparar(b, TTipoNota::tnVB);
        // Replaces the type `preparar` has just set, so the save works from the text in the
        // record, including one that matches no known type.
        b.Registro().TpNota = t;
        r = b.Gravar();
        ASSERT_FALSE(r.HasError) << r.Mensage.toStdString();
        // The movement is still written for these types; its range and number read back as 0 and
        // its key as an empty text.
        EXPECT_EQ(rows(c, QStringLiteral("SELECT idAidf, numNF, chaveNFe FROM movimentacao WHERE idMovimentacao = %1").arg(b.Registro().IdMovimentacao)),
                  (QList<QStringList>{{"0", "0", ""}}));
    }
    // No type; no usable range.
    preparar(b, TTipoNota::tnSem);
    EXPECT_EQ(b.Gravar().Mensage, QStringLiteral("TMovimentacaoBlo: Informe o tipo da nota"));
    // Uses up the remaining NF-e range: once the last number equals the final one, the save finds
    // no range to take from and asks for one to be registered.
    run(c, QStringLiteral("UPDATE aidfs SET ultimoNumero = numFinal WHERE especie = 'NFe'"));
    preparar(b, TTipoNota::tnNFe);
    EXPECT_EQ(b.Gravar().Mensage, QStringLiteral("TMovimentacaoBlo: Cadastre a AIDF NFe"));
}

// Station 11 at 11:11:11 once gave every note of that second the code 11111111; twenty notes of one
// second each get a code of their own that the authority takes.
TEST(TMovimentacaoBlo, NotesOfOneSecondGetCodesTheAuthorityTakes)
{
    TTestDatabase db;
    ASSERT_DB(db);
    TConexao &c = db.conexao();
    Ambiente amb;
    // The clock and the `HrEmissao` set in the loop must both be moved, since `preparar` fills in
    // 14:05:09.
    amb.clock.set(QDateTime(QDate(2027, 3, 15), QTime(11, 11, 11)));
    run(c, QStringLiteral("INSERT INTO aidfs (idAidf, AIDF, especie, serie, ultimoNumero, numFinal) VALUES (1, 'A1', 'NFCe', 1, 0, 100)"));
    run(c, QStringLiteral("INSERT INTO configuracoes VALUES ('MYSQL', 'IDSERV', '11')"));
    TMovimentacaoBlo b(&c);
    QSet<QString> codigos;
    for (int i = 0; i < 20; ++i) {
        preparar(b, TTipoNota::tnNFCe);
        b.Registro().HrEmissao = QTime(11, 11, 11);
        const TReturnBoolean r = b.Gravar();
        ASSERT_FALSE(r.HasError) << r.Mensage.toStdString();
        const QString chave = b.Registro().ChaveNfe;
        EXPECT_TRUE(chaveValida(chave)) << chave.toStdString();
        EXPECT_TRUE(codigoValido(chave)) << chave.toStdString();
        codigos << chave.mid(35, 8);
    }
    // Fails when all twenty notes share one code. A chance repeat among them does not fail the
    // test.
    EXPECT_GT(codigos.size(), 1);
}

// Follows one range through a chain of saves, so the numbers expected below hold only in this
// order: 11, 12, 13, 13 again, then 14.
TEST(TMovimentacaoBlo, ResavingCancellingAndLookups)
{
    TTestDatabase db;
    ASSERT_DB(db);
    TConexao &c = db.conexao();
    Ambiente amb;
    run(c, QStringLiteral("INSERT INTO aidfs (idAidf, AIDF, especie, serie, ultimoNumero, numFinal) VALUES (3, 'A3', 'NFCe', 1, 10, 100)"));
    TMovimentacaoBlo b(&c);

    preparar(b, TTipoNota::tnNFCe, 500);
    ASSERT_FALSE(b.Gravar().HasError);
    const qint64 primeiro = b.Registro().IdMovimentacao;
    EXPECT_EQ(b.Registro().NumNf, 11);
    // The record now in `b` is itself the movement that holds number 11, so asking again whether
    // it may be inserted is answered with no.
    EXPECT_FALSE(b.CanInsertInvoice().Value);
    EXPECT_EQ(b.CanInsertInvoice().Mensage, QStringLiteral("Já existe uma movimentação com o número 11 no AIDF A3 série 1"));

    const QString pendente = b.Registro().ChaveNfe;

    // A range whose next number a movement already holds is refused, and its number stays.
    run(c, QStringLiteral("UPDATE aidfs SET ultimoNumero = 10 WHERE idAidf = 3"));
    preparar(b, TTipoNota::tnNFCe, 501);
    EXPECT_EQ(b.Gravar().Mensage, QStringLiteral("TMovimentacaoBlo: Já existe uma movimentação com o número 11 no AIDF A3 série 1"));
    EXPECT_EQ(rows(c, QStringLiteral("SELECT ultimoNumero FROM aidfs WHERE idAidf = 3"))[0][0], QStringLiteral("10"));
    run(c, QStringLiteral("UPDATE aidfs SET ultimoNumero = 11 WHERE idAidf = 3"));

    // A note still pending (its key, status "M") may stand at the authority: saving the sale
    // again is refused and takes no number.
    preparar(b, TTipoNota::tnNFCe, 500);
    EXPECT_EQ(b.Gravar().Mensage, QStringLiteral("TMovimentacaoBlo: A venda já possui documento fiscal emitido (chave %1). Cancele-o antes "
                                                 "de finalizar a venda novamente.").arg(pendente));
    // Once cancelled, saving the sale again strips the first movement of its fiscal identity.
    run(c, QStringLiteral("UPDATE movimentacao SET stMov = 'C' WHERE idMovimentacao = %1").arg(primeiro));
    preparar(b, TTipoNota::tnNFCe, 500);
    ASSERT_FALSE(b.Gravar().HasError);
    EXPECT_EQ(b.Registro().NumNf, 12);
    // The status stays "C" while the type becomes "VB". The other columns are tested with `IS
    // NULL` because `rows` would show NULL and an empty text alike.
    EXPECT_EQ(rows(c, QStringLiteral("SELECT stMov, tpNota, numNF IS NULL, chaveNFe IS NULL, idAidf IS NULL, especie IS NULL, "
                                     "serie IS NULL, aidf IS NULL FROM movimentacao WHERE idMovimentacao = %1").arg(primeiro)),
              (QList<QStringList>{{"C", "VB", "1", "1", "1", "1", "1", "1"}}));

    // Once issued, it is refused and nothing is written.
    b.Finalizar(b.Registro().IdMovimentacao);
    const QString chave = b.Registro().ChaveNfe;
    // With a single row in `aidfs` the cross join does not multiply the count. Movement count and
    // last number go into one text, so one comparison covers both.
    const QString antes = rows(c, QStringLiteral("SELECT COUNT(*), MAX(ultimoNumero) FROM movimentacao, aidfs"))[0].join(QLatin1Char('/'));
    preparar(b, TTipoNota::tnNFCe, 500);
    const TReturnBoolean r = b.Gravar();
    EXPECT_EQ(r.Mensage, QStringLiteral("TMovimentacaoBlo: A venda já possui documento fiscal emitido (chave %1). Cancele-o antes de "
                                        "finalizar a venda novamente.").arg(chave));
    EXPECT_EQ(rows(c, QStringLiteral("SELECT COUNT(*), MAX(ultimoNumero) FROM movimentacao, aidfs"))[0].join(QLatin1Char('/')), antes);

    // Give-back: 13 is the last number -> 12; once another took 14, 13 is lost.
    preparar(b, TTipoNota::tnNFCe);
    ASSERT_FALSE(b.Gravar().HasError);
    EXPECT_EQ(b.Registro().NumNf, 13);
    b.Cancelar();
    EXPECT_EQ(rows(c, QStringLiteral("SELECT ultimoNumero FROM aidfs"))[0][0], QStringLiteral("12"));
    preparar(b, TTipoNota::tnNFCe);
    ASSERT_FALSE(b.Gravar().HasError);
    // `preparar` clears the record, so the movement with number 13 has to be copied before the
    // next one is saved. `SetRegistro` later makes it the current record again, and that is the
    // one `Cancelar()` without arguments works on.
    auto held = b.Registro().Clone();
    preparar(b, TTipoNota::tnNFCe);
    ASSERT_FALSE(b.Gravar().HasError);
    EXPECT_EQ(b.Registro().NumNf, 14);
    b.SetRegistro(std::move(held));
    EXPECT_EQ(b.Registro().NumNf, 13);
    b.Cancelar();
    // Lowering the range to 12 here would hand out 14 a second time, so it stays where it is.
    EXPECT_EQ(rows(c, QStringLiteral("SELECT ultimoNumero FROM aidfs"))[0][0], QStringLiteral("14"));

    // Cancelling by key or coupon number.
    EXPECT_TRUE(b.Cancelar(QStringLiteral("   "), -1).HasError);
    // Both rows carry number 57 on purpose. Cancelling by number must reach the "CF" row only; the
    // NFC-e is found through its key. The returned value is the id of the cancelled movement.
    run(c, QStringLiteral("INSERT INTO movimentacao (idMovimentacao, tpNota, numNF, stMov, chaveNFe) VALUES (9001, 'CF', 57, 'E', ''), "
                          "(9002, 'NFCe', 57, 'E', 'K57')"));
    const TReturnInt64 coo = b.Cancelar(QString(), 57);
    EXPECT_FALSE(coo.HasError);
    EXPECT_EQ(coo.Value, 9001);
    EXPECT_EQ(rows(c, QStringLiteral("SELECT stMov FROM movimentacao WHERE idMovimentacao = 9002"))[0][0], QStringLiteral("E"));
    EXPECT_EQ(b.Cancelar(QStringLiteral("K57"), 0).Value, 9002);
    // Id 0 stores nothing, so the count below comes from the second call alone.
    b.SalvarXML(0, QStringLiteral("<x/>"));
    b.SalvarXML(9002, QStringLiteral("<nfe/>"));
    EXPECT_EQ(rows(c, QStringLiteral("SELECT COUNT(*) FROM movimentacao WHERE xml IS NOT NULL"))[0][0], QStringLiteral("1"));
    EXPECT_THROW(b.Select(-1), EParamError);
    // Unlike a negative id, 0 is accepted and gives a record without lines.
    EXPECT_EQ(b.Select(0).Itens.Count(), 0);
}

TEST(TMovimentacaoBlo, SaleBecomesMovementLinesWithTaxes)
{
    TTestDatabase db;
    ASSERT_DB(db);
    TConexao &c = db.conexao();
    Ambiente amb;
    // Product 1 has full tax data, product 2 lacks the ICMS, PIS and COFINS codes, and product 3
    // lacks only the IPI code. The refusal cases further down depend on exactly these gaps.
    run(c, QStringLiteral("INSERT INTO produtos (idProduto, nome, un, codCFOP, cstICMS, cstPIS, cstCOFINS, cstIPI, pICMS, pPIS, pCOFINS) VALUES "
                          "(1, 'CAMISA', 'UN', '5405', '000', '01', '01', '99', 18, 1.65, 7.6), (2, 'SEM CST', 'UN', '5102', NULL, NULL, NULL, '99', 0, 0, 0), "
                          "(3, 'SEM IPI', 'UN', '5102', '000', '01', '01', NULL, 0, 0, 0)"));
    run(c, QStringLiteral("INSERT INTO grade (idGrade, idProduto, nome) VALUES (7, 1, 'M')"));
    TVendaDto venda;
    venda.IdVenda = 77;
    auto item = [&](qint64 produto, const char *qtde, const char *tipo) {
        auto i = std::make_unique<TItemVendaDto>();
        i->IdProduto = produto;
        // The item number comes from the count in `venda`, so an item has to be added to the sale
        // before the next one is made, or both get the same number.
        i->IdItem = venda.Itens.Count() + 1;
        i->Nome = QStringLiteral("P%1").arg(produto);
        i->Qtde = C(qtde);
        i->ValUn = C("10");
        i->Tipo = QString::fromLatin1(tipo);
        i->Cancelado = QStringLiteral("N");
        return i;
    };
    auto camisa = item(1, "2.5", "P");
    camisa->IdGrade = 7;
    camisa->Grade = QStringLiteral("M");
    venda.Itens.Add(std::move(camisa));
    venda.Itens.Add(item(9, "1", "S"));  // a service never enters the movement

    TMovimentacaoBlo b(&c);
    TReturnBoolean r = b.SetVenda(&venda, TTipoNota::tnNFCe);
    ASSERT_FALSE(r.HasError) << r.Mensage.toStdString();
    // A reference to the record inside `b`, so after `Gravar` it shows the id and key that were
    // assigned.
    TMovimentacao &m = b.Registro();
    ASSERT_EQ(m.Itens.Count(), 1);
    const TItemMovimentacaoDto &l = m.Itens.Items(0);
    EXPECT_EQ(l.CodCfop, QStringLiteral("5405"));
    // 2.5 x 10 = 25. ICMS at 18% gives 4.5, and PIS at 1.65% gives 0.4125, kept as 0.41.
    EXPECT_EQ(l.Subtotal, C("25"));
    EXPECT_EQ(l.VIcms, C("4.5"));
    EXPECT_EQ(l.VPis, C("0.41"));
    ASSERT_EQ(l.ItensGrade.size(), 1u);
    // The grid line holds 2 for a sold quantity of 2.5, while the item's subtotal above still uses
    // the full quantity.
    EXPECT_EQ(l.ItensGrade[0]->Qtde.Value(), 2);
    EXPECT_EQ(m.TotalLiquido, C("25"));
    EXPECT_EQ(m.IdOperador, 3);
    // 32 hexadecimal digits and four hyphens, without surrounding braces.
    EXPECT_EQ(m.Uuid.size(), 36);

    // Saved and read back with its grid line.
    run(c, QStringLiteral("INSERT INTO aidfs (idAidf, AIDF, especie, serie, ultimoNumero, numFinal) VALUES (1, 'A', 'NFCe', 1, 0, 9)"));
    r = b.Gravar();
    ASSERT_FALSE(r.HasError) << r.Mensage.toStdString();
    const qint64 id = m.IdMovimentacao;
    // A second business object, so the values come from the database and not from the record `b`
    // still has in memory.
    TMovimentacaoBlo leitor(&c);
    TMovimentacao &lido = leitor.Select(id);
    EXPECT_EQ(lido.NumNf, 1);
    EXPECT_EQ(lido.ChaveNfe, m.ChaveNfe);
    EXPECT_EQ(lido.DtEmissao, QDate(2027, 3, 15));
    ASSERT_EQ(lido.Itens.Count(), 1);
    // The product's own name, not the "P1" given to the sale line.
    EXPECT_EQ(lido.Itens.Items(0).Nome, QStringLiteral("CAMISA"));
    // A date that was never set comes back as an invalid date, not as some default day.
    EXPECT_FALSE(lido.Itens.Items(0).MedDFab.isValid());
    ASSERT_EQ(lido.Itens.Items(0).ItensGrade.size(), 1u);
    EXPECT_EQ(lido.Itens.Items(0).ItensGrade[0]->Grade.Value(), QStringLiteral("M"));

    // Refusals name the product; "VB" skips the ICMS/PIS/COFINS checks, never the IPI one.
    struct Case { qint64 produto; TTipoNota tipo; const char *mensagem; };
    // An empty message means success. The refusals carry the sale line's name, such as P2, not the
    // name in `produtos`.
    const Case cases[] = {
        {2, TTipoNota::tnNFCe, "Informe o CST ICMS do produto 2 - P2"},
        {2, TTipoNota::tnVB, ""},
        {3, TTipoNota::tnVB, "Informe o CST IPI do produto 3 - P3"},
    };
    for (const Case &k : cases) {
        TVendaDto v;
        v.Itens.Add(item(k.produto, "1", "P"));
        const TReturnBoolean rr = b.SetVenda(&v, k.tipo);
        EXPECT_EQ(rr.Mensage, QString::fromUtf8(k.mensagem));
        // A refused sale leaves no half-built lines behind in the record.
        EXPECT_EQ(b.Registro().Itens.Count(), rr.HasError ? 0 : 1);
    }
    TVendaDto zero;
    zero.Itens.Add(item(1, "0", "P"));
    // A zero quantity is reported by an exception, unlike a missing tax code, which comes back in
    // the result.
    EXPECT_THROW(b.SetVenda(&zero, TTipoNota::tnVB), EParamError);
    TMovimentacaoBlo::SetOperadorLogado(QStringLiteral("abc"));
    EXPECT_TRUE(b.SetVenda(&venda, TTipoNota::tnVB).Mensage.contains(QStringLiteral("abc")));
    EXPECT_THROW(TMovimentacaoBlo(nullptr), EParamError);
}

// Four stations number 250 NFC-e each, committing after every save: no number twice.
TEST(TMovimentacaoBlo, ConcurrentStationsNeverShareANumber)
{
    // Four stations of 250 movements each: numbers 1 to 1000 without a gap; the same while one
    // station gives every fifth number back (then 950 live ones, the range at the highest).
    for (const bool devolver : {false, true}) {
        SCOPED_TRACE(devolver ? "com devoluções" : "sem devoluções");
        TTestDatabase db;
        ASSERT_DB(db);
        Ambiente amb;
        run(db.conexao(), QStringLiteral("INSERT INTO aidfs (idAidf, AIDF, especie, serie, ultimoNumero, numFinal) VALUES (1, 'A', 'NFCe', 1, 0, 100000)"));
        // Without this commit the stations, each on a connection of its own, would not see the
        // range.
        db.conexao().Commit();
        const TConexao::Params params = db.params();
        // The threads only count their failures, and the main thread asserts on the total after
        // joining them.
        std::atomic<int> falhas{0};
        std::vector<std::thread> estacoes;
        for (int e = 0; e < 4; ++e) {
            // `e` is copied because the loop variable changes while the threads start. The rest is
            // captured by reference and outlives them, since they are joined before the end of
            // this pass. Each thread opens its own connection, as Qt allows a connection to be
            // used only in the thread that created it.
            estacoes.emplace_back([&, e] {
                TConexao c(QStringLiteral("estacao%1").arg(e));
                if (!c.open(params)) { ++falhas; return; }
                TMovimentacaoBlo b(&c);
                for (int i = 0; i < 250; ++i) {
                    preparar(b, TTipoNota::tnNFCe);
                    // Station 3 may give its number back while the others take theirs.
                    const TReturnBoolean r = b.Gravar();
                    // Rolling back ends the failed transaction, so this station does not go on
                    // holding locks the others wait for.
                    if (r.HasError) { ++falhas; c.Rollback(); continue; }
                    // Runs before the commit, so taking the number and giving it back belong to
                    // one transaction. For `i` from 0 to 245 in steps of 5 that makes 50 cancelled
                    // movements, hence 1000 - 50 = 950 live ones.
                    if (devolver && e == 3 && i % 5 == 0) b.Cancelar();
                    c.Commit();
                }
            });
        }
        for (auto &t : estacoes) t.join();
        EXPECT_EQ(falhas.load(), 0);
        TConexao &c = db.conexao();
        // Ends any transaction still open on this connection, so the reads below start from a
        // fresh view that includes what the stations committed.
        c.Commit();
        // Cancelled movements are left out because a number given back may be taken again by a
        // live one.
        const auto vivos = rows(c, QStringLiteral("SELECT numNF FROM movimentacao WHERE stMov <> 'C' ORDER BY numNF"));
        std::set<int> numeros;
        for (const QStringList &r : vivos) EXPECT_TRUE(numeros.insert(r[0].toInt()).second) << "number twice: " << r[0].toStdString();
        EXPECT_EQ(vivos.size(), devolver ? 950 : 1000);
        const int ultimo = rows(c, QStringLiteral("SELECT ultimoNumero FROM aidfs"))[0][0].toInt();
        EXPECT_EQ(ultimo, *numeros.rbegin());
        // 1000 distinct numbers whose lowest is 1 and highest is 1000 leave no room for a gap.
        // With give-backs only uniqueness, the count and the highest number are checked.
        if (!devolver) {
            EXPECT_EQ(*numeros.begin(), 1);
            EXPECT_EQ(ultimo, 1000);
        }
        for (const QStringList &k : rows(c, QStringLiteral("SELECT chaveNFe FROM movimentacao WHERE stMov <> 'C'")))
            ASSERT_TRUE(chaveValida(k[0])) << k[0].toStdString();
    }
}

TEST(TMovimentacaoBlo, AStationHoldingTheRangeMakesTheOtherWaitThenFail)
{
    TTestDatabase db;
    ASSERT_DB(db);
    Ambiente amb;
    run(db.conexao(), QStringLiteral("INSERT INTO aidfs (idAidf, AIDF, especie, serie, ultimoNumero, numFinal) VALUES (1, 'A', 'NFCe', 1, 0, 100)"));
    db.conexao().Commit();
    TMovimentacaoBlo a(&db.conexao());
    preparar(a, TTipoNota::tnNFCe);
    ASSERT_FALSE(a.Gravar().HasError);  // holds the range, not committed

    auto outra = db.newConnection();
    // Limits the lock wait to one second for this session, so the expected failure comes quickly
    // instead of after the server's usual wait.
    run(*outra, QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1"));
    TMovimentacaoBlo b(outra.get());
    preparar(b, TTipoNota::tnNFCe);
    const TReturnBoolean r = b.Gravar();
    EXPECT_TRUE(r.HasError);
    // A wait on another station stands alone, without the business object's name.
    EXPECT_EQ(r.Mensage, QStringLiteral("Numeração de NFCe em uso por outro caixa. Tente novamente."));
    // The waiting station ends its own transaction before the first one commits, so the count
    // below is read in a new transaction and sees that commit. One row with number 1 shows that
    // the failed attempt left nothing behind.
    outra->Rollback();
    db.conexao().Commit();
    EXPECT_EQ(rows(*outra, QStringLiteral("SELECT COUNT(*), MAX(numNF) FROM movimentacao"))[0], (QStringList{"1", "1"}));
    // After the first commits, the second sees the raised number.
    preparar(b, TTipoNota::tnNFCe);
    ASSERT_FALSE(b.Gravar().HasError);
    EXPECT_EQ(b.Registro().NumNf, 2);
}

// A product's variants with their stock (0 without a stock row), and grid lines read back
// with their variant's name (empty when the variant is gone); neither joined column is written.
TEST(TGradeBlo, VariantsWithTheirStockAndGridLinesWithTheirName)
{
    TTestDatabase db;
    ASSERT_DB(db);
    TConexao &c = db.conexao();
    run(c, QStringLiteral("INSERT INTO grade (idGrade, idProduto, nome) VALUES (7, 1, 'M'), (8, 1, 'G'), (9, 2, 'P')"));
    // Variant 9 belongs to product 2 in `grade`, yet its stock row says product 1. Listing product
    // 1 must not bring it in, so the filter has to go by the variant's product; both tables have
    // an `idProduto`, hence the qualified name in the query.
    run(c, QStringLiteral("INSERT INTO estoque_grade (idGrade, idProduto, estoque) VALUES (7, 1, 12.5), (9, 1, 99)"));
    run(c, QStringLiteral("CALL sincronizar_ids()"));   // the program's keys start above the rows loaded
    TGradeBlo grade(&c);
    const auto variantes = grade.SelectBy(QStringLiteral("grade.idProduto"), QVariant(1));
    ASSERT_FALSE(variantes.HasError) << variantes.Mensage.toStdString();
    QStringList lidas;
    for (const TGradeDto *g : *variantes.Value) lidas << g->Nome.Value() + QLatin1Char('=') + g->Estoque.Value().toPlainString();
    // The order of the variants is not part of what is checked, so they are sorted before
    // comparing.
    lidas.sort();
    EXPECT_EQ(lidas, (QStringList{"G=0", "M=12.5"}));

    TGradeDto nova;
    nova.IdProduto.SetValue(2);
    nova.Nome.SetValue(QStringLiteral("GG"));
    nova.Estoque.SetValue(C("3"));
    grade.SetDto(&nova);
    ASSERT_FALSE(grade.Post().HasError);
    // The stock set on `nova` must not show up in the statement `Post` ran. The new key is read
    // from `nova` itself, which `Post` fills in.
    EXPECT_FALSE(grade.SQL().contains(QStringLiteral("estoque"))) << grade.SQL().toStdString();
    EXPECT_GT(nova.IdGrade.Value(), 9);

    TItensGradeBlo itens(&c);
    // Variant 7 exists and 55 does not; the second line is there to be read back without a name.
    for (const auto &[idGrade, qtde] : {std::pair<qint64, int>{7, 2}, std::pair<qint64, int>{55, 1}}) {
        TItensGradeDto l;
        l.IdMovimentacaoItem.SetValue(300);
        l.IdGrade.SetValue(idGrade);
        l.Grade.SetValue(QStringLiteral("não gravado"));
        l.Qtde.SetValue(qtde);
        itens.SetDto(&l);
        ASSERT_FALSE(itens.Post().HasError);
        // The backticks make this match a column called exactly `grade`, so the legitimate
        // `idGrade` does not trip it.
        EXPECT_FALSE(itens.SQL().contains(QStringLiteral("`grade`"))) << itens.SQL().toStdString();
    }
    // Each `l` above is gone at the end of its pass, so the business object is given null rather
    // than left with a pointer to a destroyed line.
    itens.SetDto(nullptr);
    const auto linhas = itens.SelectByIdMovimentacaoItem(300);
    ASSERT_FALSE(linhas.HasError) << linhas.Mensage.toStdString();
    ASSERT_EQ(linhas.Value->Count(), 2);
    EXPECT_EQ(linhas.Value->Items(0)->Grade.Value(), QStringLiteral("M"));
    EXPECT_EQ(linhas.Value->Items(0)->Qtde.Value(), 2);
    EXPECT_EQ(linhas.Value->Items(1)->Grade.Value(), QString());
    // No lines for an item is a success with an empty list, not an error.
    const auto nenhuma = itens.SelectByIdMovimentacaoItem(301);
    EXPECT_FALSE(nenhuma.HasError);
    EXPECT_EQ(nenhuma.Value->Count(), 0);
}

// A station that took the numbering range inside its sale and then went silent (a pulled cable,
// a frozen program) is ended by the server once its written transaction stood idle past the
// bound, its number given back with it; another station's sale then takes that number.
TEST(TMovimentacaoBlo, AStationSilentWithTheRangeIsEndedByTheServerAndTheOtherGoesOn)
{
    TTestDatabase db;
    ASSERT_DB(db);
    Ambiente amb;
    run(db.conexao(), QStringLiteral("INSERT INTO aidfs (idAidf, AIDF, especie, serie, ultimoNumero, numFinal) VALUES (1, 'A', 'NFCe', 1, 0, 100)"));
    db.conexao().Commit();
    const TConexao::Limites antes = TConexao::limites();
    TConexao::Limites curtos = antes;
    // The idle bound of three seconds is in force only while `calada` is opened. The old limits
    // are put back right after, so connections opened later do not inherit it.
    curtos.ociosaS = 3;
    TConexao::SetLimites(curtos);
    auto calada = db.newConnection();
    TConexao::SetLimites(antes);
    // Asked before the save, so that nothing more is sent on this connection once its transaction
    // holds the range.
    const qint64 sessao = calada->connectionId();
    TMovimentacaoBlo a(calada.get());
    preparar(a, TTipoNota::tnNFCe);
    ASSERT_FALSE(a.Gravar().HasError);   // holds the range, and says nothing more

    TConexao &c = db.conexao();
    bool encerrada = false;
    // Polls every 100 ms for up to 600 rounds, about a minute, and stops as soon as the session is
    // gone. A query that fails counts as still running.
    for (int i = 0; i < 600 && !encerrada; ++i) {
        QSqlQuery q(c.database());
        q.prepare(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = ?"));
        q.addBindValue(sessao);
        encerrada = q.exec() && q.next() && q.value(0).toInt() == 0;
        // Ends the transaction a poll may have opened, so the observing connection does not itself
        // stand idle inside one.
        c.Rollback();
        if (!encerrada) QThread::msleep(100);
    }
    ASSERT_TRUE(encerrada) << "the silent station's session is still at the server";
    TMovimentacaoBlo b(&c);
    preparar(b, TTipoNota::tnNFCe);
    const TReturnBoolean r = b.Gravar();
    ASSERT_FALSE(r.HasError) << r.Mensage.toStdString();
    ASSERT_TRUE(c.Commit());
    // Number 1 had gone to the ended station; getting it again shows that its range update was
    // rolled back. The single row below shows the same for its movement.
    EXPECT_EQ(b.Registro().NumNf, 1);
    EXPECT_EQ(rows(c, QStringLiteral("SELECT COUNT(*), MAX(numNF) FROM movimentacao"))[0], (QStringList{"1", "1"}));
}
