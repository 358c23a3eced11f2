// People, sales plans and sales against the real server.
#include "core/ClassErrors.h"
#include "sale/BloVendas.h"
#include "sale/PessoaDto.h"
#include "sale/PlanoVendasBlo.h"
#include "sale/SqlValues.h"
#include "support/ScriptedUser.h"
#include "support/TestDatabase.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {
// Checks that people, sales plans and sales survive the trip to a real database and back with the
// same values. The cases seed rows with SQL or by saving through the objects, call the class under
// test, then read back through it or with a plain query that bypasses it. The sale cases share a
// fixture that owns the database and the sale object. Order matters there: saving fills in the
// sale id, and the new-sale flag then decides whether the next save updates that row or writes
// another.
Currency C(const char *s) { return Currency::parse(QString::fromLatin1(s)); }

// Person 10 points to an existing city, accountant (person 20) and route. Person 30 carries keys
// that match no row, so lookups must tolerate dangling references. The empty district of person 10
// and the time part of the birth date are there to be checked too.
const char *kPessoas =
    "INSERT INTO cidades (codCidade, cidade, uf) VALUES ('2304400', 'FORTALEZA', 'CE');"
    "INSERT INTO rotas (idRota, nome, taxaEntrega) VALUES (3, 'CENTRO', 4.5);"
    "INSERT INTO pessoas (idPessoa, razaoSocial, cpfCnpj, email, logradouro, numero, bairro, codCidade, idContador,"
    "  idRota, comissaoVenda, limiteCredito, dtNascimento, tpCliente)"
    "  VALUES (10, 'MARIA DA SILVA', '12345678909', 'maria@exemplo.com.br', 'RUA A', '100', '', '2304400', 20, 3,"
    "  2.5, 1500.75, '1980-05-17 13:45:00', 'S');"
    "INSERT INTO pessoas (idPessoa, razaoSocial, cpfCnpj, vRepasse) VALUES (20, 'CONTABIL LTDA', '11222333000181', 12.3);"
    "INSERT INTO pessoas (idPessoa, razaoSocial, cpfCnpj, codCidade, idContador, idRota)"
    "  VALUES (30, 'SEM CIDADE', '98765432100', '9999999', 999, 77);";

QString scalar(TConexao &c, const QString &sql)
{
    QSqlQuery q(c.database());
    if (!q.exec(sql) || !q.next()) return QStringLiteral("<none>");
    return q.value(0).isNull() ? QStringLiteral("NULL") : q.value(0).toString();
}
}

TEST(PessoaDto, LoadsByIdWithCityAccountantAndRoute)
{
    TTestDatabase db;
    ASSERT_DB(db);
    ASSERT_TRUE(db.runSql(QString::fromLatin1(kPessoas)));
    TPessoaDto p(&db.conexao());
    // Setting the id is what loads the record: the person's row plus the city, accountant and
    // route it refers to. There is no separate load call.
    p.SetIdpessoa(10);
    EXPECT_EQ(p.Idpessoa(), 10);
    EXPECT_EQ(p.Razaosocial, QStringLiteral("MARIA DA SILVA"));
    EXPECT_EQ(p.Cidade, QStringLiteral("FORTALEZA"));
    EXPECT_EQ(p.Uf, QStringLiteral("CE"));
    EXPECT_EQ(p.NomeContador, QStringLiteral("CONTABIL LTDA"));
    // This value belongs to the accountant: the seed gives 12.3 to person 20 and none to person
    // 10.
    EXPECT_EQ(p.VRepasse, C("12.3"));
    EXPECT_EQ(p.Nomerota, QStringLiteral("CENTRO"));
    EXPECT_EQ(p.Taxarota, C("4.5"));
    EXPECT_EQ(p.Comissaovenda, C("2.5"));
    EXPECT_EQ(p.Limitecredito, C("1500.75"));
    // The column holds 13:45 as well; the field keeps the date alone.
    EXPECT_EQ(p.Dtnascimento, QDate(1980, 5, 17));
    EXPECT_EQ(p.Tpcliente, QStringLiteral("S"));
    // The empty district is left out together with its comma, so no ", ," appears.
    EXPECT_EQ(p.GetEndereco(), QStringLiteral("RUA A, 100, FORTALEZA"));

    // Without city, accountant or route (the keys point nowhere).
    p.SetIdpessoa(30);
    EXPECT_EQ(p.Razaosocial, QStringLiteral("SEM CIDADE"));
    EXPECT_TRUE(p.Cidade.isEmpty());
    EXPECT_TRUE(p.Uf.isEmpty());
    EXPECT_TRUE(p.NomeContador.isEmpty());
    EXPECT_TRUE(p.Nomerota.isEmpty());
    EXPECT_EQ(p.VRepasse, Currency());
    EXPECT_EQ(p.Taxarota, Currency());
    EXPECT_TRUE(p.Email.isEmpty());

    // No row: everything empty, the id included.
    p.SetIdpessoa(10);
    p.SetIdpessoa(555);
    EXPECT_EQ(p.Idpessoa(), 0);
    EXPECT_TRUE(p.Razaosocial.isEmpty());
    EXPECT_EQ(p.Limitecredito, Currency());
}

TEST(PessoaDto, ZeroOrNegativeIdClearsWithoutTheDatabase)
{
    TConexao closed;   // never opened: any query would fail
    TPessoaDto p(&closed);
    p.Razaosocial = QStringLiteral("X");
    // ForceId changes the number alone: it neither queries nor clears, which is why the name set
    // just before survives.
    p.ForceId(5);
    EXPECT_EQ(p.Idpessoa(), 5);
    EXPECT_TRUE(p.Razaosocial == QStringLiteral("X"));
    // Both ids empty the record and end as 0, so a negative id is not kept. The name is set again
    // in each pass to give the clearing something to do.
    for (int id : {0, -1}) {
        p.Razaosocial = QStringLiteral("X");
        EXPECT_NO_THROW(p.SetIdpessoa(id));
        EXPECT_TRUE(p.Razaosocial.isEmpty());
        EXPECT_EQ(p.Idpessoa(), 0);
    }
}

TEST(PessoaDto, ConsultaCNPJ)
{
    TTestDatabase db;
    ASSERT_DB(db);
    ASSERT_TRUE(db.runSql(QString::fromLatin1(kPessoas)));
    TPessoaDto p(&db.conexao());

    // Spaces, a tab and a control character count as no tax id at all, which gives a different
    // message from an id that is not found.
    auto r = p.ConsultaCNPJ(QStringLiteral(" \t\x01 "));
    EXPECT_TRUE(r.HasError);
    EXPECT_EQ(r.Mensage, QStringLiteral("CNPJ não informado."));

    // A search that finds nobody must not wipe what has been typed, unlike SetIdpessoa with an
    // unknown id, which clears the record.
    p.Razaosocial = QStringLiteral("DIGITADO");
    r = p.ConsultaCNPJ(QStringLiteral("00000000000"));
    EXPECT_TRUE(r.HasError);
    EXPECT_EQ(r.Mensage, QStringLiteral("Cliente não encontrado."));
    EXPECT_EQ(p.Razaosocial, QStringLiteral("DIGITADO"));

    // An e-mail typed for the customer stays; an empty one takes the stored one.
    struct Case { const char *typed, *expected; };
    // The second case shows that an e-mail made of blanks counts as empty and gives way to the
    // stored one.
    for (const Case &c : {Case{"outro@exemplo.com", "outro@exemplo.com"}, Case{"  ", "maria@exemplo.com.br"}}) {
        // Without this, the e-mail kept in the first pass and the id found there would carry over
        // into the second.
        p.Clear();
        p.Email = QString::fromLatin1(c.typed);
        r = p.ConsultaCNPJ(QStringLiteral("12345678909"));
        EXPECT_FALSE(r.HasError);
        EXPECT_TRUE(r.Value);
        EXPECT_EQ(p.Idpessoa(), 10);
        EXPECT_EQ(p.Email, QString::fromLatin1(c.expected));
    }
    // Loading by id always replaces it.
    p.Email = QStringLiteral("outro@exemplo.com");
    p.SetIdpessoa(10);
    EXPECT_EQ(p.Email, QStringLiteral("maria@exemplo.com.br"));
    // A hostile tax id is only a value.
    r = p.ConsultaCNPJ(QStringLiteral("1' OR '1'='1"));
    EXPECT_EQ(r.Mensage, QStringLiteral("Cliente não encontrado."));
}

TEST(PessoaDto, AddressParts)
{
    TConexao none;
    TPessoaDto p(&none);
    struct Case { const char *rua, *num, *bairro, *cidade, *esperado; };
    // The comma goes with the part that follows it, not the one before. A number without a street
    // therefore gives ", 10", while a street alone gives "RUA A" with nothing trailing. Empty
    // parts in the middle vanish with their comma.
    const Case cases[] = {
        {"RUA A", "10", "", "CRATO", "RUA A, 10, CRATO"},
        {"RUA A", "10", "CENTRO", "CRATO", "RUA A, 10, CENTRO, CRATO"},
        {"", "10", "", "", ", 10"},
        {"RUA A", "", "", "", "RUA A"},
    };
    for (const Case &c : cases) {
        p.Logradouro = QString::fromLatin1(c.rua);
        p.Numero = QString::fromLatin1(c.num);
        p.Bairro = QString::fromLatin1(c.bairro);
        p.Cidade = QString::fromLatin1(c.cidade);
        EXPECT_EQ(p.GetEndereco(), QString::fromLatin1(c.esperado));
    }
}

TEST(PlanoVendasBlo, InsertSelectAndHeldRecord)
{
    TTestDatabase db;
    ASSERT_DB(db);
    TplanoVendasBlo blo(&db.conexao());
    // Refers to the record the object holds, so the values set here are what Gravar writes. The
    // reference must not be used once that record may have been replaced, as NewPlanoVenda does
    // further down.
    auto &r = *blo.Registro();
    r.Nome = QStringLiteral("30/60/90");
    r.Ativo = QStringLiteral("S");
    r.EntradaMin = C("20");
    r.Juros = C("2.5");
    r.Comissao = C("1.25");
    // The day counts are stored as one text split by backslashes, 30\60\90, which GetIntervalo
    // turns into the list 30, 60, 90.
    r.Intervalo = QStringLiteral("30\\60\\90");
    r.CodTipoPgEnt = QStringLiteral("01");
    r.CodTipoPgPar = QStringLiteral("05");
    r.BaixarEntrada = QStringLiteral("S");
    blo.Gravar();
    // Gravar puts the number of the new row into the held record.
    const int id = r.IdPlanoVenda;
    ASSERT_GT(id, 0);

    // With true, the plan is loaded into a record of its own and the held one stays a separate
    // object. With false, the held record itself is filled and returned.
    auto novo = blo.SelectPlanoVenda(id, true);
    EXPECT_NE(novo.get(), blo.Registro().get());
    EXPECT_EQ(novo->Nome, QStringLiteral("30/60/90"));
    EXPECT_EQ(novo->EntradaMin, C("20"));
    EXPECT_EQ(novo->Juros, C("2.5"));
    EXPECT_EQ(novo->Comissao, C("1.25"));
    EXPECT_EQ(novo->GetIntervalo(), (QList<int>{30, 60, 90}));
    EXPECT_EQ(novo->CodTipoPgPar, QStringLiteral("05"));

    auto held = blo.SelectPlanoVenda(id, false);
    EXPECT_EQ(held.get(), blo.Registro().get());
    // An unknown id still returns the held record, not null, but emptied and with id 0. Callers
    // have to test the id to learn whether a plan was found.
    held = blo.SelectPlanoVenda(id + 1000, false);
    EXPECT_EQ(held.get(), blo.Registro().get());
    EXPECT_EQ(held->IdPlanoVenda, 0);
    EXPECT_TRUE(held->Nome.isEmpty());

    // A record given to NewPlanoVenda stays alive with its other holder.
    auto mine = std::make_shared<TPlanoVendasDto>();
    mine->Nome = QStringLiteral("MEU");
    // The record is taken over as it is, not copied: both pointers lead to the same object.
    blo.NewPlanoVenda(mine);
    EXPECT_EQ(blo.Registro().get(), mine.get());
    // Null asks for a fresh empty record. The outgoing one is cleared first, so a caller who still
    // needs its values must copy them before this call.
    blo.NewPlanoVenda(nullptr);
    EXPECT_EQ(mine->Nome, QStringLiteral("")) << "the held record is emptied when replaced";
    EXPECT_NE(blo.Registro().get(), mine.get());
    EXPECT_TRUE(blo.Registro()->Nome.isEmpty());
}

TEST(PlanoVendasBlo, FailingInsertRaisesAndResetsTheId)
{
    TTestDatabase db;
    ASSERT_DB(db);
    // Removes a column the insert names, so the save fails in the database and not in a check made
    // beforehand.
    ASSERT_TRUE(db.runSql(QStringLiteral("ALTER TABLE plano_vendas DROP COLUMN baixarEntrada;")));
    TplanoVendasBlo blo(&db.conexao());
    blo.Registro()->Nome = QStringLiteral("PLANO");
    try {
        blo.Gravar();
        ADD_FAILURE() << "saved";
    } catch (const EMavoError &e) {
        // The text starts with class and method, then the plain message and a carriage return.
        // Only that start is compared, because what follows depends on the database.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("TplanoVendasBlo.Gravar: Erro ao Gravar plano de venda.\r")))
            << e.message().toStdString();
    }
    // A failed insert leaves no number behind, so the record cannot be taken for a saved plan.
    EXPECT_EQ(blo.Registro()->IdPlanoVenda, 0);
}

namespace {
// Builds a valid item that has no item number, price table or grid yet. The caller owns it until
// it is moved into the sale's list, so anything to be changed is set before that or reached
// through the list.
std::unique_ptr<TItemVendaDto> novoItem(qint64 produto, const char *valUn, const char *qtde)
{
    auto i = std::make_unique<TItemVendaDto>();
    i->IdProduto = produto;
    i->Nome = QStringLiteral("PRODUTO %1").arg(produto);
    i->ValUn = C(valUn);
    i->Qtde = C(qtde);
    i->Un = QStringLiteral("UN");
    i->Tipo = QStringLiteral("P");
    i->IdEstoque = 1;
    i->DtInclusao = QDate(2026, 12, 15);
    return i;
}

// Each test gets its own seeded database and sale object. The database is declared first, so it is
// destroyed last and outlives the object that uses its connection.
class VendaBloTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_DB(db);
        ASSERT_TRUE(db.runSql(QString::fromLatin1(kPessoas)));
        blo = std::make_unique<TVendaBlo>(&db.conexao());
    }
    QString sql(const QString &s) { return scalar(db.conexao(), s); }
    // Fetches the current record at each call, so it stays right after a sale has been loaded or
    // cleared.
    TVendaDto &v() { return *blo->Registro(); }

    TTestDatabase db;
    std::unique_ptr<TVendaBlo> blo;
};
}

TEST_F(VendaBloTest, SavedSaleReadsBackWithTheSameTotalsItemsPeopleAndPlan)
{
    TplanoVendasBlo planos(&db.conexao());
    planos.Registro()->Nome = QStringLiteral("3X");
    planos.Registro()->Intervalo = QStringLiteral("30\\60\\90");
    planos.Registro()->Comissao = C("1.5");
    planos.Gravar();
    const int idPlano = planos.Registro()->IdPlanoVenda;

    v().Cliente->SetIdpessoa(10);
    v().Vendedor->SetIdpessoa(20);
    // Loads the plan as a separate record, so the sale does not share the one that the plan object
    // goes on using.
    v().PlanoVenda = planos.SelectPlanoVenda(idPlano, true);
    v().DtVenda = QDate(2026, 12, 15);
    v().HrVenda = QTime(14, 30, 5);
    v().Status = TStatusVenda::svFinalizada;
    // Accents and single quotes check that the text reaches the column unchanged and does not
    // break the statement.
    v().Obs = QStringLiteral("Entregar às 18h; portão 'azul'");
    v().Frete = C("5");
    v().VJuros = C("1.23");
    v().QtdeParcelas = 3;
    v().Intervalo = QStringLiteral("30\\60\\90");
    v().Entrada = QStringLiteral("S");
    v().VEntrada = C("10");
    // 2 x 12.346 is 24.692, which becomes 24.69. Rounding the unit price first would give 2 x
    // 12.35 = 24.70.
    auto a = novoItem(101, "12.346", "2");       // 24.69
    a->VAcrRateio = C("1.5");
    a->IdTabelaPreco = 4;
    a->IdGrade = 9;
    a->CustoUn = C("6");
    // 3 x 1.999 is 5.997. For type "C" the extra decimals are cut, giving 5.99 where rounding
    // would give 6.00; less the 0.99 discount, that leaves 5.
    auto b = novoItem(102, "1.999", "3");        // fuel: 5.99
    b->Tipo = QStringLiteral("C");
    b->VDesRateio = C("0.99");
    auto c = novoItem(103, "50", "1");
    // A cancelled item is still stored and read back, which is why three rows are expected below.
    c->Cancelado = QStringLiteral("S");
    v().Itens.Add(std::move(a));
    v().Itens.Add(std::move(b));
    v().Itens.Add(std::move(c));

    // Taken before saving, so both the stored columns and the reloaded sale are compared with what
    // was in memory at the time.
    const Currency total = v().GetTotal(true, true, true);
    const Currency sub = v().GetSubTotal(true);
    auto r = blo->Gravar();
    ASSERT_FALSE(r.HasError) << r.Mensage.toStdString();
    EXPECT_TRUE(r.Value);
    const qint64 id = v().IdVenda;
    ASSERT_GT(id, 0);
    EXPECT_EQ(sql(QStringLiteral("SELECT vTotal FROM vendas WHERE idVenda = %1").arg(id)), total.toPlainString());
    EXPECT_EQ(sql(QStringLiteral("SELECT subtotal FROM vendas WHERE idVenda = %1").arg(id)), sub.toPlainString());
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM itens_vendas WHERE idVenda = %1").arg(id)), QStringLiteral("3"));
    EXPECT_EQ(sql(QStringLiteral("SELECT GROUP_CONCAT(idItem ORDER BY idItem) FROM itens_vendas WHERE idVenda = %1").arg(id)),
              QStringLiteral("1,2,3"));

    // Empties the record, so the checks that follow can pass only on values that came from the
    // database.
    blo->Clear();
    TVendaDto *lida = blo->SelectVenda(id, false);
    ASSERT_EQ(lida, blo->Registro());
    // Loading a sale switches the new-sale flag off, so a later Gravar updates this row instead of
    // adding another.
    EXPECT_FALSE(blo->NewVenda());
    EXPECT_EQ(lida->IdVenda, id);
    EXPECT_EQ(lida->GetTotal(true, true, true), total);
    EXPECT_EQ(lida->GetSubTotal(true), sub);
    EXPECT_EQ(lida->Status, TStatusVenda::svFinalizada);
    EXPECT_EQ(lida->DtVenda, QDate(2026, 12, 15));
    EXPECT_EQ(lida->HrVenda, QTime(14, 30, 5));
    EXPECT_EQ(lida->Obs, QStringLiteral("Entregar às 18h; portão 'azul'"));
    EXPECT_EQ(lida->QtdeParcelas, 3);
    EXPECT_EQ(lida->TpDeliveryWeb, -1);
    EXPECT_EQ(lida->Cliente->Razaosocial, QStringLiteral("MARIA DA SILVA"));
    EXPECT_EQ(lida->Vendedor->Idpessoa(), 20);
    ASSERT_TRUE(lida->PlanoVenda);
    EXPECT_EQ(lida->PlanoVenda->IdPlanoVenda, idPlano);
    EXPECT_EQ(lida->PlanoVenda->Comissao, C("1.5"));
    ASSERT_EQ(lida->Itens.Count(), 3);
    // 24.69 plus the 1.50 surcharge. After a reload the surcharge is part of the item's total
    // surcharge and the share field is zero; if it came back in both places, it would be counted
    // twice.
    EXPECT_EQ(lida->Itens[0]->GetTotal(true), C("26.19"));
    EXPECT_EQ(lida->Itens[0]->GetVAcrescimoTotal(), C("1.5"));
    EXPECT_EQ(lida->Itens[0]->VAcrRateio, Currency());
    EXPECT_EQ(lida->Itens[0]->IdTabelaPreco, 4);
    EXPECT_EQ(lida->Itens[0]->IdGrade, 9);
    EXPECT_EQ(lida->Itens[1]->GetTotal(true), C("5"));
    EXPECT_EQ(lida->Itens[2]->Cancelado, QStringLiteral("S"));
    EXPECT_EQ(lida->Itens[0]->IdVenda, id);

    // Rounded unit prices when asked.
    lida = blo->SelectVenda(id, true);
    // With true, the unit price is rounded to two decimals on loading, 12.346 to 12.35. The stored
    // price is exact, as the load with false showed by its total of 26.19.
    EXPECT_EQ(lida->Itens[0]->ValUn, C("12.35"));
}

TEST_F(VendaBloTest, WalkInCustomerAndNoSellerAreNullWithTheTypedNameKept)
{
    // No id is set, so this customer exists only as text in the sale.
    v().Cliente->Razaosocial = QStringLiteral("CONSUMIDOR JOSE");
    v().Cliente->Cpfcnpj = QStringLiteral("52998224725");
    v().Itens.Add(novoItem(1, "3", "1"));
    ASSERT_FALSE(blo->Gravar().HasError);
    const qint64 id = v().IdVenda;
    const QString w = QStringLiteral(" FROM vendas WHERE idVenda = %1").arg(id);
    // People and plans with id 0 must be written as null, since 0 would look like a reference to a
    // row.
    EXPECT_EQ(sql(QStringLiteral("SELECT idCliente") + w), QStringLiteral("NULL"));
    EXPECT_EQ(sql(QStringLiteral("SELECT idVendedor") + w), QStringLiteral("NULL"));
    EXPECT_EQ(sql(QStringLiteral("SELECT idPlanoVenda") + w), QStringLiteral("NULL"));
    EXPECT_EQ(sql(QStringLiteral("SELECT razaoSocial") + w), QStringLiteral("CONSUMIDOR JOSE"));
    EXPECT_EQ(sql(QStringLiteral("SELECT cpfCnpj") + w), QStringLiteral("52998224725"));
    EXPECT_EQ(sql(QStringLiteral("SELECT tipo") + w), QStringLiteral("NOR"));

    // With no customer id to look up, the name and tax id have to come back from the sale's own
    // columns.
    blo->SelectVenda(id, false);
    EXPECT_EQ(v().Cliente->Idpessoa(), 0);
    EXPECT_EQ(v().Cliente->Razaosocial, QStringLiteral("CONSUMIDOR JOSE"));
    EXPECT_EQ(v().Cliente->Cpfcnpj, QStringLiteral("52998224725"));
}

TEST_F(VendaBloTest, SavingAgainAsNewCancelsTheOldRowAndCopiesEveryItem)
{
    v().Status = TStatusVenda::svAberta;
    v().Itens.Add(novoItem(1, "3", "1"));
    v().Itens.Add(novoItem(2, "4", "1"));
    ASSERT_FALSE(blo->Gravar().HasError);
    const qint64 first = v().IdVenda;
    // The record already has an id but still counts as new, so this save writes a second sale and
    // marks the first as cancelled. Call SetNewVenda(false) before saving when the same row should
    // be updated.
    ASSERT_FALSE(blo->Gravar().HasError);   // NewVenda left True
    const qint64 second = v().IdVenda;
    EXPECT_NE(first, second);
    EXPECT_EQ(sql(QStringLiteral("SELECT status FROM vendas WHERE idVenda = %1").arg(first)), QStringLiteral("C"));
    EXPECT_EQ(sql(QStringLiteral("SELECT status FROM vendas WHERE idVenda = %1").arg(second)), QStringLiteral("A"));
    // The items are copied, not moved: the cancelled sale keeps its own two.
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM itens_vendas WHERE idVenda = %1").arg(first)), QStringLiteral("2"));
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM itens_vendas WHERE idVenda = %1").arg(second)), QStringLiteral("2"));
}

TEST_F(VendaBloTest, ItemNumberingUpdatesDeletesAndNulls)
{
    auto a = novoItem(1, "1", "1");
    a->IdTabelaPreco = 5;
    a->IdGrade = 6;
    v().Itens.Add(std::move(a));
    v().Itens.Add(novoItem(2, "2", "1"));
    ASSERT_FALSE(blo->Gravar().HasError);
    // From here on each save must update the same sale, so that the item rows can be followed from
    // one save to the next.
    blo->SetNewVenda(false);
    const qint64 id = v().IdVenda;
    // Writes each row as item:product:cancelled:table:grid, for example 1:1:N:5:6. IFNULL is
    // needed because CONCAT with a null gives null, and GROUP_CONCAT would then drop the whole row
    // without notice.
    const auto rows = [&] {
        return sql(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(idItem, ':', idProduto, ':', cancelado, ':',"
                                  " IFNULL(idTabelaPreco, 'N'), ':', IFNULL(idGrade, 'N')) ORDER BY idItem)"
                                  " FROM itens_vendas WHERE idVenda = %1").arg(id));
    };
    EXPECT_EQ(rows(), QStringLiteral("1:1:N:5:6,2:2:N:N:N"));

    // List order item 2, a new item, item 1: the new one is 3; 1 and 2 are updated.
    auto um = std::move(const_cast<std::unique_ptr<TItemVendaDto> &>(*v().Itens.begin()));
    auto dois = std::move(const_cast<std::unique_ptr<TItemVendaDto> &>(*(v().Itens.begin() + 1)));
    v().Itens.Clear();
    um->Cancelado = QStringLiteral("S");
    dois->Qtde = C("7");
    v().Itens.Add(std::move(dois));
    v().Itens.Add(novoItem(3, "3", "1"));
    v().Itens.Add(std::move(um));
    ASSERT_FALSE(blo->Gravar().HasError);
    // The highest number in use is 2, so the new item gets 3 although it stands second in the
    // list. Position does not change the numbers of saved items.
    EXPECT_EQ(v().Itens[1]->IdItem, 3);
    EXPECT_EQ(rows(), QStringLiteral("1:1:S:5:6,2:2:N:N:N,3:3:N:N:N"));
    EXPECT_EQ(sql(QStringLiteral("SELECT qtde FROM itens_vendas WHERE idVenda = %1 AND idItem = 2").arg(id)),
              QStringLiteral("7"));

    // A new item ahead of a numbered, unsaved item above every saved number gets a number of its own.
    auto numerado = novoItem(5, "5", "1");
    // This item has a number but no row yet, so the save has to insert it: a number alone does not
    // mean that the item was saved.
    numerado->IdItem = 4;
    v().Itens.Insert(0, novoItem(4, "4", "1"));
    v().Itens.Add(std::move(numerado));
    ASSERT_FALSE(blo->Gravar().HasError);
    // The list holds numbers 2, 3, 1 and 4, so the unnumbered item gets 5. Counting from the saved
    // rows alone would give 4 and clash with the item at the end. Hence 4:5 and 5:4 below: item 4
    // is product 5, and item 5 is product 4.
    EXPECT_EQ(v().Itens[0]->IdItem, 5);
    EXPECT_EQ(rows(), QStringLiteral("1:1:S:5:6,2:2:N:N:N,3:3:N:N:N,4:5:N:N:N,5:4:N:N:N"));

    // Item 2 removed from the list and noted for deletion.
    v().Itens.Delete(v().Itens.IndexOf(v().Itens.Find(2)));
    v().DeleteItems << 2;
    ASSERT_FALSE(blo->Gravar().HasError);
    EXPECT_EQ(rows(), QStringLiteral("1:1:S:5:6,3:3:N:N:N,4:5:N:N:N,5:4:N:N:N"));
    EXPECT_EQ(v().DeleteItems, QList<int>{2}) << "the list is emptied by the controller, not here";
}

TEST_F(VendaBloTest, SelectRefusalsStatusLettersAndMissingSale)
{
    // A negative id is a caller's error and raises, while an id that matches no sale shows a
    // message and returns null.
    EXPECT_THROW(blo->SelectVenda(-1, false), EParamError);
    // Marks the current record, to show that a failed selection leaves it untouched.
    v().Obs = QStringLiteral("mantida");
    {
        TScriptedUser user;
        user.expectMessage(QStringLiteral("Venda não encontrada"));
        EXPECT_EQ(blo->SelectVenda(987654, false), nullptr);
        ASSERT_EQ(user.seen().size(), 1);
        EXPECT_EQ(user.seen()[0].caption, QStringLiteral("Selecionar Venda"));
        EXPECT_EQ(user.seen()[0].flags, 64);
    }
    EXPECT_EQ(v().Obs, QStringLiteral("mantida"));

    ASSERT_FALSE(blo->Gravar().HasError);
    const qint64 id = v().IdVenda;
    struct Case { const char *valor; TStatusVenda s; };
    // Each value is a piece of SQL with its own quotes, so that NULL can be among them. Letters
    // are matched by case: 'f' is not 'F' and falls back to svTodos, as empty and null do.
    for (const Case &c : {Case{"'F'", TStatusVenda::svFinalizada}, Case{"''", TStatusVenda::svTodos},
                          Case{"NULL", TStatusVenda::svTodos}, Case{"'f'", TStatusVenda::svTodos},
                          Case{"'P'", TStatusVenda::svPendente}}) {
        QSqlQuery q(db.conexao().database());
        ASSERT_TRUE(q.exec(QStringLiteral("UPDATE vendas SET status = %1, tpDeliveryWeb = 2 WHERE idVenda = %2")
                               .arg(QString::fromLatin1(c.valor)).arg(id)));
        ASSERT_NE(blo->SelectVenda(id, false), nullptr);
        EXPECT_EQ(v().Status, c.s) << c.valor;
        EXPECT_EQ(v().TpDeliveryWeb, 2);
    }
}

TEST_F(VendaBloTest, PartlyPaidSaleListsItsPaymentsAndOwesOnlyTheRest)
{
    v().Itens.Add(novoItem(1, "100", "1"));
    ASSERT_FALSE(blo->Gravar().HasError);
    const qint64 id = v().IdVenda;
    // Only postings 1 and 2 count. The others differ in one respect each: 3 has status C, 4 is of
    // type D, and 5 has another origin with the same number. The single arg call fills in every %1
    // with the sale id.
    ASSERT_TRUE(db.runSql(QStringLiteral(
        "INSERT INTO tipo_pg (codTipoPg, descricao, tPag) VALUES ('01', 'DINHEIRO', '01'), ('03', 'CARTAO', '03');"
        "INSERT INTO contas (idConta, tpOrigem, idOrigem, tipo, status, dtLancamento, codTipoPg, valor) VALUES"
        " (1, 'VEN', %1, 'C', 'P', '2026-12-10 09:00:00', '01', 30),"
        " (2, 'VEN', %1, 'C', 'A', '2026-12-11 10:00:00', '03', 20.5),"
        " (3, 'VEN', %1, 'C', 'C', '2026-12-11 10:00:00', '01', 99),"
        " (4, 'VEN', %1, 'D', 'P', '2026-12-11 10:00:00', '01', 99),"
        " (5, 'MOV', %1, 'C', 'P', '2026-12-11 10:00:00', '01', 99);").arg(id)));
    db.conexao().Commit();
    ASSERT_NE(blo->SelectVenda(id, false), nullptr);
    ASSERT_EQ(v().LstPgtoParcial.Count(), 2);
    const TPgtoAntecipado *p = v().LstPgtoParcial.GetObject(0);
    EXPECT_EQ(p->IdConta, 1);
    EXPECT_EQ(p->Forma, QStringLiteral("[01] DINHEIRO"));
    EXPECT_EQ(p->Valor, C("30"));
    // The kind comes from the tPag column of the payment type: 01 gives cash here, and 03 gives
    // credit card for the second payment.
    EXPECT_EQ(p->TipoNFCe, TTipoNFCe::Dinheiro);
    EXPECT_EQ(p->Lancamento, QDateTime(QDate(2026, 12, 10), QTime(9, 0)));
    EXPECT_EQ(v().LstPgtoParcial.GetObject(1)->TipoNFCe, TTipoNFCe::CartaoCredito);
    // 30 + 20.5 = 50.5 already paid, so of the 100 the sale still owes 49.5.
    EXPECT_EQ(v().GetTotalPagoAntecipado(), C("50.5"));
    EXPECT_EQ(v().GetTotal(true, true, true), C("49.5"));

    // Saved again, the row keeps the whole total and counts the payments as paid in.
    ASSERT_FALSE(blo->Gravar().HasError);
    EXPECT_EQ(sql(QStringLiteral("SELECT vTotal FROM vendas WHERE idVenda = %1").arg(id)), QStringLiteral("100"));
    EXPECT_EQ(sql(QStringLiteral("SELECT vEntrada FROM vendas WHERE idVenda = %1").arg(id)), QStringLiteral("50.5"));
}

TEST_F(VendaBloTest, CancelByMovementAndReopenMovesOnlyThatOriginsPostings)
{
    ASSERT_FALSE(blo->Gravar().HasError);
    const qint64 id = v().IdVenda;
    blo->SetNewVenda(false);
    // Three postings share the number 700 under different origins, so an update that matched by
    // number alone would be noticed.
    ASSERT_TRUE(db.runSql(QStringLiteral(
        "INSERT INTO movimentacao (idMovimentacao, idVenda) VALUES (700, %1);"
        "INSERT INTO contas (idConta, tpOrigem, idOrigem, tipo, status, codTipoPg, valor) VALUES"
        " (11, 'MOV', 700, 'C', 'A', '01', 10), (12, 'SER', 700, 'C', 'A', '01', 10),"
        " (13, 'CON', 700, 'C', 'A', '01', 10);").arg(id)));
    db.conexao().Commit();

    // Movement 0 changes nothing. The sale was saved without a status, which IFNULL turns into an
    // empty text.
    blo->Cancelar(0);
    EXPECT_EQ(sql(QStringLiteral("SELECT IFNULL(status, '') FROM vendas WHERE idVenda = %1").arg(id)), QString());
    // The argument is the movement's number, not the sale's: the sale is reached through the
    // movement row.
    blo->Cancelar(700);
    EXPECT_EQ(sql(QStringLiteral("SELECT status FROM vendas WHERE idVenda = %1").arg(id)), QStringLiteral("C"));

    // Reopening sets the sale to pending and hands the MOV posting over to it: origin VEN, with
    // the sale id in place of 700. The SER and CON postings keep both origin and number.
    blo->ReabrirMobile(700);
    EXPECT_EQ(sql(QStringLiteral("SELECT status FROM vendas WHERE idVenda = %1").arg(id)), QStringLiteral("P"));
    EXPECT_EQ(sql(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(idConta, tpOrigem, idOrigem) ORDER BY idConta) FROM contas")),
              QStringLiteral("11VEN%1,12SER700,13CON700").arg(id));
}

TEST_F(VendaBloTest, FailureGivesClassNameAndMessage)
{
    // The sale row can still be written, and the failure comes when the item is inserted.
    ASSERT_TRUE(db.runSql(QStringLiteral("ALTER TABLE itens_vendas DROP COLUMN pComissaoVendedor;")));
    v().Itens.Add(novoItem(1, "1", "1"));
    // Unlike the plan's Gravar, which raises, this one returns the failure: the class name of the
    // exception, a carriage return, then its message.
    auto r = blo->Gravar();
    EXPECT_TRUE(r.HasError);
    EXPECT_FALSE(r.Value);
    EXPECT_TRUE(r.Mensage.startsWith(QStringLiteral("ESQLError\r"))) << r.Mensage.toStdString();
    EXPECT_TRUE(r.Mensage.contains(QStringLiteral("pComissaoVendedor"))) << r.Mensage.toStdString();
    // After a failed save the id may be set, so success has to be judged by HasError and not by
    // IdVenda.
    EXPECT_GT(v().IdVenda, 0) << "the ids assigned so far stay";
}
