/*
 * Runs the delivery record classes against a test database: rows go in as plain SQL or through
 * Insert, come back through the lookups and filters, and are compared as typed values. Results
 * carry an error flag beside a Value that may be empty, so finding nothing is told apart from
 * failing. The seeds are chosen so that a wrong join, a lost condition or a badly quoted text
 * changes which rows come back. Lists are sorted before comparison where row order is not part of
 * the promise.
 */
#include "delivery/BloItensVendas.h"
#include "delivery/BloPessoas.h"
#include "delivery/BloProdutos.h"
#include "delivery/BloSimples.h"
#include "delivery/BloVendas.h"
#include "sale/StatusDelivery.h"
#include "support/TestDatabase.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace delivery;

namespace {

class DeliveryRecordsTest : public ::testing::Test {
public:
    TTestDatabase db;

    void SetUp() override { ASSERT_DB(db); }
    // The assertion ends this helper, not the test that called it. After a failed seed the later
    // expectations may fail as well, so read the first message.
    void sql(const QString &texto)
    {
        QString erro;
        ASSERT_TRUE(db.runSql(texto, &erro)) << erro.toStdString();
    }
};

// A missing Value gives an empty list, so "nobody found" compares the same whether the lookup
// returns no list or an empty one.
QStringList razoes(const TReturnObjLst<TPessoasDto> &r)
{
    QStringList l;
    if (!r.Value) return l;
    for (TPessoasDto *p : *r.Value) l << p->RazaoSocial.Value();
    l.sort();
    return l;
}

}  // namespace

TEST_F(DeliveryRecordsTest, PeopleLookupsBindTheirValues)
{
    // The raw string hands both backslashes to the database, whose own literal syntax reads them
    // as one. Row 2 therefore holds a single backslash, as the expected values below do. Row 3 is
    // the beginning of that name and must not turn up in its lookup.
    sql(R"(INSERT INTO pessoas (idPessoa, razaoSocial, cpfCnpj, cel, tel) VALUES
           (1, 'Ana Souza', '12345678909', '11987654321', NULL),
           (2, 'Bar do "Zé" \\ Filial', '11222333000181', NULL, '1932345678'),
           (3, 'Bar do "Zé"', NULL, '19911112222', NULL),
           (4, 'Sem telefone', NULL, NULL, NULL);)");
    TPessoasBlo blo(&db.conexao());
    struct Caso {
        const char *nome;
        TReturnObjLst<TPessoasDto> r;
        QStringList esperado;
    };
    // The lookups run while this array is built, before the loop checks them. Inputs are reduced
    // to what is stored: the tax id becomes 11222333000181, and "3234-5678" becomes 32345678,
    // which matches the end of 1932345678.
    const Caso casos[] = {
        {"tax id written with points, slash and dash", blo.SelectByCpfCnpj(" 11.222.333/0001-81 "), {R"(Bar do "Zé" \ Filial)"}},
        {"name with a double quote and a backslash", blo.SelectByNome(R"(  Bar do "Zé" \ Filial )"), {R"(Bar do "Zé" \ Filial)"}},
        {"name that would end a literal", blo.SelectByNome(R"(x" OR "1"="1)"), {}},
        {"digits found in cel", blo.SelectByCel("(11) 98765-4321"), {"Ana Souza"}},
        {"digits found in tel", blo.SelectByCel("3234-5678"), {R"(Bar do "Zé" \ Filial)"}},
        {"a phone without digits finds nobody", blo.SelectByCel("sem número"), {}},
        {"an empty phone finds nobody", blo.SelectByCel(""), {}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        ASSERT_FALSE(c.r.HasError) << c.r.Mensage.toStdString();
        EXPECT_EQ(razoes(c.r), c.esperado);
    }
    // Still the four seeded rows: no lookup text was run as a statement that adds or removes
    // people.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM pessoas"), "4");
}

TEST_F(DeliveryRecordsTest, ProductsAreListedOncePerStockRowWithTheirGroup)
{
    // Product 101 has two stock rows, 102 has none, and 103 has stock but names group 9, which
    // does not exist. The two expected rows are both 101, so a product lacking either its stock or
    // its group is left out.
    sql(R"(INSERT INTO grupo_produtos (idGrupoProduto, descricao) VALUES (1, 'Pizzas');
           INSERT INTO estoque (idEstoque, descricao) VALUES (1, 'Loja'), (2, 'Depósito');
           INSERT INTO produtos (idProduto, idgrupoProduto, nome, valVenda) VALUES
             (101, 1, 'Pizza', 17.30), (102, 1, 'Sem estoque', 5), (103, 9, 'Sem grupo', 5);
           INSERT INTO produtos_estoque (idProduto, idEstoque, estoque) VALUES (101, 1, 4), (101, 2, 6), (103, 1, 1);)");
    TProdutosBlo blo(&db.conexao());
    const TReturnObjLst<TProdutosDto> r = blo.SelectAll();
    ASSERT_FALSE(r.HasError) << r.Mensage.toStdString();
    ASSERT_EQ(r.Value->Count(), 2);
    QList<Currency> estoques;
    for (TProdutosDto *p : *r.Value) {
        EXPECT_EQ(p->IdProduto.Value(), 101);
        EXPECT_EQ(p->NomeGrupoProduto.Value(), "Pizzas");
        EXPECT_EQ(p->ValVenda.Value(), Currency::parse("17.30"));
        estoques << p->Estoque.Value();
    }
    std::sort(estoques.begin(), estoques.end());
    EXPECT_EQ(estoques, (QList<Currency>{Currency::parse("4"), Currency::parse("6")}));
    // The first row found wins a lookup by product.
    ASSERT_TRUE(r.Value->Locate("IdProduto", 101));
    // Both rows carry product 101, so the id cannot tell which one Locate chose; comparing the
    // current record with First() can.
    EXPECT_EQ(r.Value->Registro(), r.Value->First());
}

TEST_F(DeliveryRecordsTest, SaleItemsAndEventsGoInThroughTheFrameworkAndComeBackByKey)
{
    sql("INSERT INTO pessoas (idPessoa, razaoSocial) VALUES (7, 'Vendedor Sete');");
    TVendasBlo vendas(&db.conexao());
    // An unknown id is no error: HasError stays false and Value is empty, so callers must test
    // both.
    EXPECT_EQ(vendas.SelectById(999).HasError, false);
    EXPECT_FALSE(vendas.SelectById(999).Value);

    TVendasDto venda;
    venda.Status.SetValue("P");
    // These 62 characters come back as 50, the length checked below.
    venda.RazaoSocial.SetValue("Cliente com um nome bem comprido que passa de cinquenta letras");
    venda.IdVendedor.SetValue(7);
    venda.DtVenda.SetValue(QDate(2026, 12, 16));
    venda.HrVenda.SetValue(QTime(9, 5, 1));
    // 48.405 lies halfway between two cents and is read back as 48.40.
    venda.VTotal.SetValue(Currency::parse("48.405"));
    venda.CorrelationId.SetValue("REF-1");
    venda.TpDeliveryWeb.SetValue(int(TTipoDeliveryWeb::tdIfood));
    venda.Tipo.SetValue(TipoVendaTexto(TTipoVenda::Normal));
    // The sale is handed over by address and Insert writes the new key into it, so venda must
    // outlive the call; its IdVenda is used for the rest of the test.
    vendas.SetDto(&venda);
    const TReturnBoolean ins = vendas.Insert();
    ASSERT_FALSE(ins.HasError) << ins.Mensage.toStdString();
    ASSERT_GT(venda.IdVenda.Value(), 0);

    const TReturnCustom<TVendasDto> lida = vendas.SelectById(venda.IdVenda.Value());
    ASSERT_FALSE(lida.HasError) << lida.Mensage.toStdString();
    ASSERT_TRUE(lida.Value);
    EXPECT_EQ(lida.Value->Vendedor.Value(), "Vendedor Sete");
    EXPECT_EQ(lida.Value->RazaoSocial.Value().size(), 50);
    EXPECT_EQ(lida.Value->VTotal.Value(), Currency::parse("48.40"));
    EXPECT_EQ(lida.Value->HrVenda.Value(), QTime(9, 5, 1));
    EXPECT_EQ(lida.Value->Tipo.Value(), "NOR");

    TItensVendasBlo itens(&db.conexao());
    // A sale without items gives 0 rather than an error, so the maximum plus one is a usable
    // number for the first item too.
    EXPECT_EQ(vendas.GetMaxIdItem(venda.IdVenda.Value()).Value, 0);
    for (int i = 1; i <= 2; ++i) {
        TItemVendaDto *item = itens.Registro();
        // The same record object serves both rounds, so it is cleared first to keep the first
        // item's values out of the second.
        item->Clear();
        item->IdVenda.SetValue(venda.IdVenda.Value());
        item->IdItem.SetValue(i);
        item->IdProduto.SetValue(100 + i);
        item->Qtde.SetValue(Currency::parse("1.2346"));
        item->IdVendedor.SetValue(7);
        const TReturnBoolean r = itens.Insert();
        ASSERT_FALSE(r.HasError) << r.Mensage.toStdString();
    }
    const TReturnInteger max = vendas.GetMaxIdItem(venda.IdVenda.Value());
    ASSERT_FALSE(max.HasError) << max.Mensage.toStdString();
    EXPECT_EQ(max.Value, 2);
    const TReturnObjLst<TItemVendaDto> todos = itens.SelectByIdVenda(venda.IdVenda.Value());
    ASSERT_FALSE(todos.HasError) << todos.Mensage.toStdString();
    ASSERT_EQ(todos.Value->Count(), 2);
    // The quantity keeps three decimals and is rounded, not cut: 1.2346 becomes 1.235.
    EXPECT_EQ(todos.Value->First()->Qtde.Value(), Currency::parse("1.235"));
    EXPECT_EQ(todos.Value->First()->Vendedor.Value(), "Vendedor Sete");
    const TReturnCustom<TItemVendaDto> segundo = itens.SelectById(venda.IdVenda.Value(), 2);
    ASSERT_TRUE(segundo.Value);
    EXPECT_EQ(segundo.Value->IdProduto.Value(), 102);
    // An item has two keys: sale plus item number, and its own row id. The id read through the
    // first must find the row through the second.
    EXPECT_TRUE(itens.SelectByIdVendaItem(segundo.Value->IdVendaItem.Value()).Value);
    EXPECT_FALSE(itens.SelectById(venda.IdVenda.Value(), 3).Value);

    TVendasEventosBlo eventos(&db.conexao());
    TVendasEventosDto e;
    // The apostrophe and the backslash must come back unchanged, neither dropped nor doubled.
    e.Id.SetValue(R"(ev'1\)");
    e.Code.SetValue("PLACED");
    e.CreatedAt.SetValue(QDateTime(QDate(2026, 12, 16), QTime(11, 0)));
    e.Integrated.SetValue(1);
    e.TpDeliveryWeb.SetValue(1);
    eventos.SetDto(&e);
    ASSERT_FALSE(eventos.Insert().HasError);
    const TReturnObjLst<TVendasEventosDto> lidos = eventos.SelectAll();
    ASSERT_EQ(lidos.Value->Count(), 1);
    EXPECT_EQ(lidos.Value->First()->Id.Value(), R"(ev'1\)");
}

TEST_F(DeliveryRecordsTest, SaleFiltersAddOnlyTheConditionsThatAreSet)
{
    sql(R"(INSERT INTO vendas (idVenda, status, tipo, dtVenda, idVendedor) VALUES
           (1, 'P', 'NOR', '2026-12-01', 5), (2, 'A', 'ABS', '2026-12-10', 5), (3, 'P', 'ABS', '2026-12-20', 6);)");
    TVendasBlo blo(&db.conexao());
    auto ids = [&](const TFiltros &f) {
        const TReturnObjLst<TVendasDto> r = blo.Select(f);
        EXPECT_FALSE(r.HasError) << r.Mensage.toStdString();
        QList<qint64> l;
        if (r.Value)
            for (TVendasDto *v : *r.Value) l << v->IdVenda.Value();
        std::sort(l.begin(), l.end());
        return l;
    };
    TFiltros f;
    f.Status = "P";
    // Sale 3 has type ABS and is still returned, because the default type Normal adds no type
    // condition.
    EXPECT_EQ(ids(f), (QList<qint64>{1, 3}));
    f.Clear();
    f.DtInicio = QDate(2026, 12, 5);   // one date alone adds no date condition
    EXPECT_EQ(ids(f), (QList<qint64>{1, 2, 3}));
    f.DtFim = QDate(2026, 12, 31);
    f.Tipo = TTipoVenda::ABS;
    EXPECT_EQ(ids(f), (QList<qint64>{2, 3}));
    // The filter is not cleared here, so conditions add up: the dates and ABS leave sales 2 and 3,
    // and Frentista, matched with idVendedor, leaves 3.
    f.Frentista = 6;
    EXPECT_EQ(ids(f), (QList<qint64>{3}));
    f.Clear();
    // Taken as a value this equals no status; read as SQL it could select every sale.
    f.Status = R"(P\' OR 1=1 -- )";
    EXPECT_EQ(ids(f), QList<qint64>{});
    EXPECT_EQ(f.Tipo, TTipoVenda::Normal);
}
