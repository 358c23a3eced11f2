// Finishing counter sales on the real server, rows compared with what finishing must write: a
// mixed NFC-e (a product and a service) with card instalments for a customer with a due day,
// and a sale paid in part, then completed, its earlier payment moving to the movement.
#include "core/Clock.h"
#include "sale/MovimentacaoBlo.h"
#include "sale/Venda.h"
#include "support/ContadoresSessao.h"
#include "support/TestDatabase.h"

#include <QSqlQuery>
#include <map>
#include <gtest/gtest.h>

namespace {

// Parses a decimal literal with a point, such as "1.5", so amounts reach the sale as Currency
// values without passing through a floating-point number.
Currency C(const char *s) { return Currency::parse(QString::fromLatin1(s)); }

// Shared ground for the tests here: a fixed clock, one station, one company and a seeded database.
// The clock, station and company are process-wide settings, so SetUp and TearDown must stay paired
// or one test's values would leak into the next.
class VendaFinalizar : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These settings come before the database check on purpose-neutral ground: GoogleTest
        // calls TearDown even when an ASSERT in SetUp fails, so they are undone whether or not the
        // database is there.
        Clock::install(&clock);
        TVenda::SetEstacao({1, QStringLiteral("3"), QStringLiteral("OPERADOR3"), false});
        TMovimentacaoBlo::SetEmpresa({QStringLiteral("3550308"), QStringLiteral("12.345.678/0001-95"), 2, 3});
        ASSERT_DB(db);
        // Product 1 has no service code and product 2 has one, which is what lets a single sale
        // yield both a movement and a service. Type '03' is the one that allows instalments. The
        // number range starts at 0, so the first note finished in a test must come out as number
        // 1.
        ASSERT_TRUE(db.runSql(QStringLiteral(
            "INSERT INTO produtos (idProduto, nome, tpManufatura, cstICMS, pICMS, cstPIS, pPIS, cstCOFINS, pCOFINS, cstIPI,"
            " codCfop, un, ncm, codServico, pSN) VALUES"
            " (1, 'CAFE', 'T', '00', 18, '01', 1.65, '01', 7.6, '99', '5102', 'UN', '09012100', NULL, NULL),"
            " (2, 'INSTALACAO', NULL, '00', 0, '01', 1.65, '01', 7.6, '99', '5102', 'UN', '00000000', '14.01', 5);"
            "INSERT INTO pessoas (idPessoa, razaoSocial, diaVencimento) VALUES (9, 'CLIENTE9', 10);"
            "INSERT INTO tipo_pg (codTipoPg, descricao, parcelado, tPag) VALUES ('01', 'DINHEIRO', 'N', 1), ('03', 'CARTAO CREDITO', 'S', 3);"
            "INSERT INTO aidfs (idAidf, AIDF, especie, serie, ultimoNumero, numFinal) VALUES (1, 'NFCE', 'NFCe', 1, 0, 999);"
            "INSERT INTO configuracoes VALUES ('INFOGERAL', 'CODCONTASCAIXAVENDA', '1.01.001');")));
    }
    // The clock is a member of the fixture, so it has to be uninstalled here; otherwise the global
    // pointer would outlive the object it points to.
    void TearDown() override
    {
        TMovimentacaoBlo::SetEmpresa({});
        TVenda::SetEstacao({});
        Clock::install(nullptr);
    }
    QString sql(const QString &s)
    {
        QSqlQuery q(db.conexao().database());
        if (!q.exec(s) || !q.next()) return QStringLiteral("<none>");
        return q.value(0).isNull() ? QStringLiteral("NULL") : q.value(0).toString();
    }
    // Builds a sale line whose ownership passes to the caller. Any product other than 1 is named
    // INSTALACAO, so a test with other products must set Nome itself.
    static std::unique_ptr<TItemVendaDto> item(qint64 produto, const char *tipo, const char *qtde, const char *valUn)
    {
        auto i = std::make_unique<TItemVendaDto>();
        i->IdProduto = produto;
        i->Nome = produto == 1 ? QStringLiteral("CAFE") : QStringLiteral("INSTALACAO");
        i->Tipo = QString::fromLatin1(tipo);
        i->IdEstoque = 1;
        i->Qtde = C(qtde);
        i->ValUn = C(valUn);
        return i;
    }
    // Builds one payment line. The code must be one of those seeded in tipo_pg, and the default of
    // 0 instalments suits cash.
    static std::shared_ptr<TFormaPgtoDto> linha(const char *cod, TTipoNFCe k, const char *valor, TTipoFormaPgto tipo,
                                                int parcelas = 0)
    {
        auto l = std::make_shared<TFormaPgtoDto>();
        l->CodTipoPg = QString::fromLatin1(cod);
        l->SetTipoNFCe(k);
        l->Valor = C(valor);
        l->Tipo = tipo;
        l->QtdeParcelas = parcelas;
        return l;
    }

    // The expected due dates rest on this day: due day 10 gives 2026-12-10 in the sale's own
    // month, and monthly instalments from there run into the next year, so the change of year is
    // covered too.
    TManualClock clock{QDateTime(QDate(2026, 12, 15), QTime(16, 0))};
    TTestDatabase db;
};

TEST_F(VendaFinalizar, MixedNFCeWithCardInstalmentsForACustomerWithADueDay)
{
    TVenda venda(&db.conexao(), TModoVenda::VendaBalcao);
    venda.AddItem(item(1, "P", "2", "10"));
    venda.AddItem(item(2, "S", "1", "30"));
    venda.SetCliente(9);
    auto lista = std::make_shared<TListaFormaPgto>();
    // The two payment lines must cover the goods exactly: 2 x 10 + 1 x 30 = 50, paid as 20 in cash
    // and 30 by card.
    lista->Add(linha("01", TTipoNFCe::Dinheiro, "20", TTipoFormaPgto::Entrada));
    lista->Add(linha("03", TTipoNFCe::CartaoCredito, "30", TTipoFormaPgto::Parcela, 3));
    venda.SetPagamento(lista);
    auto r = venda.PreFinalizar(TTipoEmissaoDocumento::NFCe);
    ASSERT_FALSE(r.HasError) << r.Mensage.toStdString();
    db.conexao().Commit();

    const qint64 id = venda.GetDados()->IdVenda, mov = venda.GetIdMovimentacao();
    const int serv = venda.GetIdServico();
    ASSERT_GT(mov, 0);
    ASSERT_GT(serv, 0);
    // CONCAT_WS skips null arguments, so a column left null shortens the text and fails the
    // comparison instead of passing unnoticed. The cash goes into vEntrada and the card total into
    // vParcela.
    EXPECT_EQ(sql(QStringLiteral("SELECT CONCAT_WS('|', status, dtVenda, vEntrada, vParcela) FROM vendas WHERE idVenda = %1").arg(id)),
              QStringLiteral("F|2026-12-15|20|30"));
    EXPECT_EQ(sql(QStringLiteral("SELECT CONCAT_WS('|', idVenda, tpNota, stMov, modoMov, finNFe, numNF, idPessoa)"
                                 " FROM movimentacao WHERE idMovimentacao = %1").arg(mov)),
              QStringLiteral("%1|NFCe|M|S|1|1|9").arg(id));
    // Just the product may appear among the movement's items; the service line belongs to the
    // servicos row checked next, tied to the same sale and customer.
    EXPECT_EQ(sql(QStringLiteral("SELECT GROUP_CONCAT(CONCAT_WS(':', idProduto, qtde)) FROM itens WHERE idMovimentacao = %1").arg(mov)),
              QStringLiteral("1:2"));
    EXPECT_EQ(sql(QStringLiteral("SELECT CONCAT_WS('|', idVenda, idPessoa, statusRps) FROM servicos WHERE idServico = %1").arg(serv)),
              QStringLiteral("%1|9|A").arg(id));
    // The postings go under the movement: cash settled (the poster puts the customer's due day
    // on it too), the card's three instalments on the customer's due day, a month apart,
    // adding up to the line.
    EXPECT_EQ(sql(QStringLiteral("SELECT GROUP_CONCAT(CONCAT_WS(':', codTipoPg, status, valor, dtVencimento, idPessoa, historico)"
                                 " ORDER BY idConta SEPARATOR ' | ') FROM contas")).toStdString(),
              QStringLiteral("01:P:20:2026-12-10:9:Venda %1 | 03:A:10:2027-01-10:9:Venda %1 | "
                             "03:A:10:2027-02-10:9:Venda %1 | 03:A:10:2027-03-10:9:Venda %1").arg(id).toStdString());
    // One cash row plus three card rows make 4. The query above lists all receivables without
    // looking at their origin, so this one proves that they hang on the movement.
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM contas WHERE tpOrigem = 'MOV' AND idOrigem = %1").arg(mov)), QStringLiteral("4"));
    // The mixed sale uses up a single number of the NFC-e range, although it writes both a
    // movement and a service.
    EXPECT_EQ(sql(QStringLiteral("SELECT ultimoNumero FROM aidfs")), QStringLiteral("1"));
}

TEST_F(VendaFinalizar, PaidInPartThenCompletedMovesTheEarlierPaymentToTheMovement)
{
    // Kept outside the block because the first TVenda is destroyed at its end; the second one must
    // rebuild the sale from the database by this id.
    qint64 id = 0;
    {
        TVenda venda(&db.conexao(), TModoVenda::VendaBalcao);
        venda.AddItem(item(1, "P", "5", "10"));
        venda.GetDados()->Tipo = QStringLiteral("ESP");
        venda.GetDados()->Status = TStatusVenda::svAberta;
        // The open sale is saved first so that it already has an id, which the partial payment's
        // receivable then uses as its origin.
        ASSERT_FALSE(venda.Gravar().HasError);
        db.conexao().Commit();
        id = venda.GetDados()->IdVenda;

        // 20,00 of 50,00 now: only the receivable, under the sale itself.
        venda.PagamentoParcial = true;
        auto lista = std::make_shared<TListaFormaPgto>();
        lista->Add(linha("01", TTipoNFCe::Dinheiro, "20", TTipoFormaPgto::Entrada));
        venda.SetPagamento(lista);
        // An NFC-e is asked for, but with PagamentoParcial set the call stops at the receivable:
        // the movement id stays 0 and the sale stays open with status A.
        auto r = venda.PreFinalizar(TTipoEmissaoDocumento::NFCe);
        ASSERT_FALSE(r.HasError) << r.Mensage.toStdString();
        db.conexao().Commit();
        EXPECT_EQ(venda.GetIdMovimentacao(), 0);
    }
    // Origin VEN with the sale's id marks a payment that has no movement yet. This is the row that
    // must change its origin when the sale is completed.
    EXPECT_EQ(sql(QStringLiteral("SELECT GROUP_CONCAT(CONCAT_WS(':', tpOrigem, idOrigem, status, valor, historico)) FROM contas")),
              QStringLiteral("VEN:%1:P:20:Pgto Parcial Venda %1").arg(id));
    EXPECT_EQ(sql(QStringLiteral("SELECT CONCAT_WS('|', COUNT(*), MIN(status)) FROM vendas")), QStringLiteral("1|A"));
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM movimentacao")), QStringLiteral("0"));

    // Later the rest is paid: the sale is finished, both payments under its movement.
    TVenda venda(&db.conexao(), TModoVenda::VendaBalcao);
    ASSERT_TRUE(venda.SelectVenda(id, false));
    ASSERT_EQ(venda.GetDados()->LstPgtoParcial.Count(), 1);
    // Loading the sale brings back the earlier payment, so the amount left is 50 - 20 = 30. The
    // next payment line covers just that remainder.
    EXPECT_EQ(venda.GetDados()->GetTotal(true, true, true), C("30"));
    auto lista = std::make_shared<TListaFormaPgto>();
    lista->Add(linha("01", TTipoNFCe::Dinheiro, "30", TTipoFormaPgto::Entrada));
    venda.SetPagamento(lista);
    auto r = venda.PreFinalizar(TTipoEmissaoDocumento::NFCe);
    ASSERT_FALSE(r.HasError) << r.Mensage.toStdString();
    db.conexao().Commit();
    const qint64 mov = venda.GetIdMovimentacao();
    // Read again after finishing, and kept apart from the id used for loading, so the checks do
    // not assume that the two are equal.
    const qint64 final = venda.GetDados()->IdVenda;
    ASSERT_GT(mov, 0);
    EXPECT_EQ(sql(QStringLiteral("SELECT status FROM vendas WHERE idVenda = %1").arg(final)), QStringLiteral("F"));
    // The earlier payment keeps its row, its value and its "Pgto Parcial" text with the first id;
    // its origin alone changes from VEN to MOV. Ordering by idConta puts it before the new payment
    // of 30.
    EXPECT_EQ(sql(QStringLiteral("SELECT GROUP_CONCAT(CONCAT_WS(':', tpOrigem, idOrigem, status, valor, historico)"
                                 " ORDER BY idConta SEPARATOR ' | ') FROM contas")),
              QStringLiteral("MOV:%1:P:20:Pgto Parcial Venda %2 | MOV:%1:P:30:Venda %3").arg(mov).arg(id).arg(final));
    // 20 + 30 = 50, the full price of 5 x 10: the earlier payment is neither lost nor counted
    // twice.
    EXPECT_EQ(sql(QStringLiteral("SELECT SUM(valor) FROM contas WHERE tpOrigem = 'MOV' AND idOrigem = %1").arg(mov)),
              QStringLiteral("50"));
}

} // namespace

// Finished again (a sale first finished without a document): the earlier movement is cancelled
// and stripped, the new movement takes its number, and the earlier movement's receivables are
// cancelled before the new ones. Once a movement holds a key (an NFC-e pending at the authority
// or authorised) the sale is not finished again: that note may stand, and nothing is written.
TEST_F(VendaFinalizar, FinishingAgainCancelsTheEarlierMovementAndItsReceivablesUntilOneHoldsAKey)
{
    // Unlike in SetUp, the fifth station value is given explicitly as false. The cash receivable
    // of the second finishing is expected with status A, where the tests using SetUp's station
    // expect P.
    TVenda::SetEstacao({1, QStringLiteral("3"), QStringLiteral("OPERADOR3"), false, false});
    ASSERT_TRUE(db.runSql(QStringLiteral("INSERT INTO configuracoes VALUES ('INFOGERAL', 'CODCONTACAIXAESTORNO', '1.09');")));
    TVenda venda(&db.conexao(), TModoVenda::VendaBalcao);
    venda.AddItem(item(1, "P", "2", "10"));
    auto lista = std::make_shared<TListaFormaPgto>();
    lista->Add(linha("01", TTipoNFCe::Dinheiro, "20", TTipoFormaPgto::Entrada));
    venda.SetPagamento(lista);
    auto r = venda.PreFinalizar(TTipoEmissaoDocumento::dNaoFiscal);
    ASSERT_FALSE(r.HasError) << r.Mensage.toStdString();
    db.conexao().Commit();
    // Must be read before the second finishing, after which the same sale object returns the new
    // movement's id.
    const qint64 primeiro = venda.GetIdMovimentacao();
    r = venda.PreFinalizar(TTipoEmissaoDocumento::NFCe);
    ASSERT_FALSE(r.HasError) << r.Mensage.toStdString();
    db.conexao().Commit();
    const qint64 segundo = venda.GetIdMovimentacao();
    const qint64 id = venda.GetDados()->IdVenda;
    ASSERT_NE(primeiro, segundo);
    // The cancelled movement's text ends at C because its numNF is null and CONCAT_WS drops it,
    // while the new movement ends in number 1. Both keep the sale's id.
    const QString movimentos = QStringLiteral("%1:%3:VB:C,%2:%3:NFCe:M:1").arg(primeiro).arg(segundo).arg(id);
    const QString contas = QStringLiteral("MOV:%1:C:20,MOV:%2:A:20").arg(primeiro).arg(segundo);
    // Kept as a lambda so the very same state can be checked twice: once after the second
    // finishing and again after the refused third, which must leave movements, receivables and the
    // number range as they were.
    const auto conferir = [&] {
        EXPECT_EQ(sql(QStringLiteral("SELECT GROUP_CONCAT(CONCAT_WS(':', idMovimentacao, idVenda, tpNota, stMov, numNF)"
                                     " ORDER BY idMovimentacao) FROM movimentacao")).toStdString(),
                  movimentos.toStdString());
        EXPECT_EQ(sql(QStringLiteral("SELECT GROUP_CONCAT(CONCAT_WS(':', tpOrigem, idOrigem, status, valor) ORDER BY idConta)"
                                     " FROM contas WHERE tipo = 'C'")).toStdString(),
                  contas.toStdString());
        EXPECT_EQ(sql(QStringLiteral("SELECT ultimoNumero FROM aidfs")), QStringLiteral("1"));
    };
    conferir();
    r = venda.PreFinalizar(TTipoEmissaoDocumento::NFCe);
    EXPECT_TRUE(r.HasError);
    EXPECT_TRUE(r.Mensage.contains(QStringLiteral("A venda já possui documento fiscal emitido"))) << r.Mensage.toStdString();
    // Committing after the refusal too would make permanent anything the call had written before
    // giving up, and the repeated check would then show it.
    db.conexao().Commit();
    conferir();
}

// Finishing sends as many statements for 12 lines as for 2: the lines take their keys in one
// statement and go in by multi-row INSERTs, and the products' tax rows are read once. The rows
// are those of a line-by-line save: keys apart, one sale line and one movement line per item.
TEST_F(VendaFinalizar, StatementsOfAFinishingDoNotGrowWithItsLines)
{
    // seq_1_to_12 is a virtual table of MariaDB's Sequence engine, giving products 101 to 112.
    // Each line of the sale then has a product of its own, so reading tax rows product by product
    // would raise the statement count.
    ASSERT_TRUE(db.runSql(QStringLiteral(
        "INSERT INTO produtos (idProduto, nome, tpManufatura, cstICMS, pICMS, cstPIS, pPIS, cstCOFINS, pCOFINS, cstIPI, codCfop, un, ncm)"
        " SELECT 100 + seq, CONCAT('ITEM ', seq), 'T', '00', 18, '01', 1.65, '01', 7.6, '99', '5102', 'UN', '09012100' FROM seq_1_to_12;")));
    std::map<int, qlonglong> comandos;
    for (int linhas : {2, 12}) {
        SCOPED_TRACE(linhas);
        TVenda venda(&db.conexao(), TModoVenda::VendaBalcao);
        for (int i = 1; i <= linhas; ++i) {
            // Each line is worth 2 x 1.5 = 3, which is why the payment below is 3 * linhas: 6 for
            // two lines and 36 for twelve.
            auto it = item(100 + i, "P", "2", "1.5");
            it->Nome = QStringLiteral("ITEM %1").arg(i);
            venda.AddItem(std::move(it));
        }
        auto lista = std::make_shared<TListaFormaPgto>();
        // The temporary QByteArray lives until the end of the full statement, so the pointer stays
        // valid while linha parses it.
        lista->Add(linha("01", TTipoNFCe::Dinheiro, QByteArray::number(3 * linhas).constData(), TTipoFormaPgto::Entrada));
        venda.SetPagamento(lista);
        // Created after the sale is filled and read straight after PreFinalizar, before the commit
        // and the check queries, so that their statements do not enter the count.
        TContadoresSessao contadores(db.conexao());
        auto r = venda.PreFinalizar(TTipoEmissaoDocumento::NFCe);
        comandos[linhas] = contadores.comandos();
        ASSERT_FALSE(r.HasError) << r.Mensage.toStdString();
        ASSERT_TRUE(db.conexao().Commit());
        const qint64 id = venda.GetDados()->IdVenda, mov = venda.GetIdMovimentacao();
        // For 12 lines this expects "12|12|1|12|24": twelve rows, twelve different keys, item
        // numbers from 1 to 12 and a quantity of 24. Keys handed out twice would lower the second
        // figure.
        EXPECT_EQ(sql(QStringLiteral("SELECT CONCAT(COUNT(*), '|', COUNT(DISTINCT idVendaItem), '|', MIN(idItem), '|', MAX(idItem), '|', SUM(qtde))"
                                     " FROM itens_vendas WHERE idVenda = %1").arg(id)),
                  QStringLiteral("%1|%1|1|%1|%2").arg(linhas).arg(2 * linhas));
        // The tax total follows from 18% of 3.00 = 0.54 per line: 1.08 for two lines and 6.48 for
        // twelve. The minimum of cstICMS and codCfop shows that the product's tax data reached the
        // rows.
        EXPECT_EQ(sql(QStringLiteral("SELECT CONCAT(COUNT(*), '|', COUNT(DISTINCT idMovimentacaoItem), '|', MIN(idItem), '|', MAX(idItem), '|',"
                                     " SUM(qtde), '|', MIN(cstICMS), '|', MIN(codCfop), '|', ROUND(SUM(vICMS), 2))"
                                     " FROM itens WHERE idMovimentacao = %1").arg(mov)),
                  QStringLiteral("%1|%1|1|%1|%2|00|5102|%3").arg(linhas).arg(2 * linhas).arg(linhas == 2 ? "1.08" : "6.48"));
    }
    // Equality is asked for rather than a fixed number, so a finishing may gain or lose a
    // statement as long as the count does not depend on the lines.
    EXPECT_EQ(comandos[12], comandos[2]) << "statements for 2 lines: " << comandos[2] << ", for 12: " << comandos[12];
}

// The NFC-e's number is taken by the finishing's last statement: while the receivables are written
// the range has not moved (its row is not locked yet). When another station took that number
// meanwhile (a trigger moves the range as it would), the note gets the next one and its key anew.
TEST_F(VendaFinalizar, TheNumberIsTakenLastAndAnotherStationsNumberIsNeverRepeated)
{
    // vistoAoLancar is the range's last number as seen while a receivable is inserted, kept as
    // text because sql() returns text; numero is the number the note must end up with.
    struct Caso { const char *nome; bool outraEstacao; const char *vistoAoLancar; int numero; };
    const Caso casos[] = {
        {"nobody else numbers meanwhile", false, "0", 1},
        {"another station takes number 1 meanwhile", true, "1", 2},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        db.conexao().Commit();   // the reads of the case before end with their transaction
        // Each case starts with the range at 0 and no movements. The trigger first moves the range
        // if the case asks for it, then records its value in sonda. The condition ultimoNumero = 0
        // lets that move happen once, however many receivables are inserted. Being a trigger, it
        // runs inside the sale's own transaction and needs no second connection.
        ASSERT_TRUE(db.runSql(QStringLiteral(
            "DROP TRIGGER IF EXISTS contas_sonda; DROP TABLE IF EXISTS sonda; CREATE TABLE sonda (ultimo INT);"
            "UPDATE aidfs SET ultimoNumero = 0; DELETE FROM contas; DELETE FROM itens; DELETE FROM movimentacao;"
            "\nDELIMITER //\nCREATE TRIGGER contas_sonda BEFORE INSERT ON contas FOR EACH ROW BEGIN"
            " IF %1 THEN UPDATE aidfs SET ultimoNumero = 1 WHERE idAidf = 1 AND ultimoNumero = 0; END IF;"
            " INSERT INTO sonda SELECT COALESCE(ultimoNumero, 0) FROM aidfs WHERE idAidf = 1; END//\nDELIMITER ;\n")
                                  .arg(c.outraEstacao ? "TRUE" : "FALSE")));
        TVenda venda(&db.conexao(), TModoVenda::VendaBalcao);
        venda.AddItem(item(1, "P", "2", "10"));
        auto lista = std::make_shared<TListaFormaPgto>();
        lista->Add(linha("01", TTipoNFCe::Dinheiro, "20", TTipoFormaPgto::Entrada));
        venda.SetPagamento(lista);
        auto r = venda.PreFinalizar(TTipoEmissaoDocumento::NFCe);
        ASSERT_FALSE(r.HasError) << r.Mensage.toStdString();
        ASSERT_TRUE(db.conexao().Commit());
        const qint64 mov = venda.GetIdMovimentacao();
        // DISTINCT folds the probes into one value if all inserts saw the same number. A 0 in the
        // first case proves that the finishing had not yet touched the range when it wrote the
        // receivables.
        EXPECT_EQ(sql(QStringLiteral("SELECT GROUP_CONCAT(DISTINCT ultimo) FROM sonda")), QString::fromLatin1(c.vistoAoLancar));
        // In an NF-e access key, positions 26 to 34 hold the note's number padded to nine digits,
        // so number 2 must read 000000002. Comparing it with numNF catches a key built from a
        // number that was later replaced.
        EXPECT_EQ(sql(QStringLiteral("SELECT CONCAT_WS('|', numNF, SUBSTRING(chaveNFe, 26, 9), idAidf, serie) FROM movimentacao"
                                     " WHERE idMovimentacao = %1").arg(mov)),
                  QStringLiteral("%1|%2|1|1").arg(c.numero).arg(c.numero, 9, 10, QLatin1Char('0')));
        EXPECT_EQ(venda.GetMovimentancaoBlo()->Registro().NumNf, c.numero) << "the held movement has the number written";
        // The range ends exactly on the note's number: 0 to 1 in the first case, and in the second
        // 1 by the trigger and then 2, with no number skipped.
        EXPECT_EQ(sql(QStringLiteral("SELECT ultimoNumero FROM aidfs")), QString::number(c.numero));
    }
}
