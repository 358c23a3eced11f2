// Service documents and the CF-e data of a sale, against the real server.
#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "sale/BloVendas.h"
#include "sale/DadosCFeVendaSAT.h"
#include "sale/PessoaDto.h"
#include "sale/ServicoDocBlo.h"
#include "sale/VendaFormaPgtoDto.h"
#include "sat/SatDto.h"
#include "sat/SatErros.h"
#include "support/TestDatabase.h"

#include <QSqlQuery>
#include <gtest/gtest.h>
#include <random>

namespace {
// Runs a sale through its two fiscal outputs against a database: TServicoBlo turns the service
// items into a stored service document, and TVendaSAT turns the product items and payments into
// the data of a CF-e. Both take tax data from the product rows, so some tests change those rows to
// reach a rule. The fixture seeds the register and supplies a sale for customer 7. Constructing
// either object with a sale fills the result at once, but a service document reaches its table
// through Gravar. Refusals arrive in a result object or as an exception, depending on the entry
// point.
Currency C(const char *s) { return Currency::parse(QString::fromLatin1(s)); }

// Product 1 has all that a CF-e line needs. The others carry the gaps the tests rely on: 2 is a
// service without ICMS or CFOP, 3 has no COFINS situation, 4 has an NCM code with no row in ncm,
// and 5 has no CFOP. The CF-e range still has room because 10 is below 999999.
const char *kProdutos =
    "INSERT INTO cidades (codCidade, cidade, uf) VALUES ('2304400', 'FORTALEZA', 'CE');"
    "INSERT INTO pessoas (idPessoa, razaoSocial, cpfCnpj, logradouro, numero, bairro, codCidade)"
    "  VALUES (7, 'ANA CLIENTE', '52998224725', 'RUA B', '12', 'CENTRO', '2304400');"
    "INSERT INTO ncm (codNcm, pNacional, pEstadual, pMunicipal) VALUES ('09012100', 13.45, 18, 0);"
    "INSERT INTO produtos (idProduto, nome, un, codServico, idCnae, pSN, cstPIS, pPIS, cstCOFINS, pCOFINS, cstICMS, pICMS,"
    "  codCfop, codBarras, ncm) VALUES"
    " (1, 'CAFE', 'UN', NULL, NULL, 0, '01', 1.65, '01', 7.6, '00', 18, '5102', '7891000100103', '09012100'),"
    " (2, 'INSTALACAO', 'UN', '14.01', '9511800', 5, '01', 1.65, '01', 7.6, NULL, NULL, NULL, NULL, NULL),"
    " (3, 'SEM COFINS', 'UN', '14.01', '9511800', 5, '01', 1.65, NULL, NULL, NULL, NULL, NULL, NULL, NULL),"
    " (4, 'PAO', 'KG', NULL, NULL, 0, '06', 0, '06', 0, '40', 0, '5102', '9000000000017', 'SEMLINHA'),"
    " (5, 'SEM CFOP', 'UN', NULL, NULL, 0, '01', 1, '01', 1, '00', 18, NULL, NULL, NULL);"
    "INSERT INTO aidfs (idAidf, especie, ultimoNumero, numFinal) VALUES (1, 'CFe', 10, 999999);";

// Kind "S" makes an item a service and "P" a product, which decides the document that takes it.
// IdItem is not set here; the service document test, which checks it on the line, assigns it
// itself.
std::unique_ptr<TItemVendaDto> item(qint64 produto, const char *nome, const char *valUn, const char *qtde,
                                    const char *tipo = "P")
{
    auto i = std::make_unique<TItemVendaDto>();
    i->IdProduto = produto;
    i->Nome = QString::fromLatin1(nome);
    i->ValUn = C(valUn);
    i->Qtde = C(qtde);
    i->Un = QStringLiteral("UN");
    i->Tipo = QString::fromLatin1(tipo);
    return i;
}

QString scalar(TConexao &c, const QString &sql)
{
    QSqlQuery q(c.database());
    if (!q.exec(sql) || !q.next()) return QStringLiteral("<none>");
    return q.value(0).isNull() ? QStringLiteral("NULL") : q.value(0).toString();
}

// Holds the clock, the database and the sale object for one test. Members are destroyed in reverse
// order, so blo goes before the connection it was given, and the clock goes last. Keep db declared
// ahead of blo.
class ServicoCFe : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::install(&clock);
        ASSERT_DB(db);
        ASSERT_TRUE(db.runSql(QString::fromLatin1(kProdutos)));
        // The sale record belongs to blo, so v() can be used only from here on.
        blo = std::make_unique<TVendaBlo>(&db.conexao());
        v().Cliente->SetIdpessoa(7);
        v().Obs = QStringLiteral("obs da venda");
    }
    void TearDown() override { Clock::install(nullptr); }
    TVendaDto &v() { return *blo->Registro(); }
    QString sql(const QString &s) { return scalar(db.conexao(), s); }

    TManualClock clock{QDateTime(QDate(2026, 12, 15), QTime(11, 0))};
    TTestDatabase db;
    std::unique_ptr<TVendaBlo> blo;
};
}

TEST_F(ServicoCFe, ServiceDocumentFromTheSaleServiceItems)
{
    EXPECT_THROW(TServicoBlo(nullptr), EParamError);
    v().IdVenda = 500;
    // One of the three items may reach the document: s1 is an active service, s2 is a cancelled
    // one and p is a product.
    auto s1 = item(2, "INSTALACAO", "50", "2", "S");
    s1->IdItem = 1;
    auto s2 = item(2, "INSTALACAO", "80", "1", "S");
    s2->IdItem = 2;
    s2->Cancelado = QStringLiteral("S");
    auto p = item(1, "CAFE", "10", "1");
    p->IdItem = 3;
    v().Itens.Add(std::move(s1));
    v().Itens.Add(std::move(s2));
    v().Itens.Add(std::move(p));

    TServicoBlo serv(&db.conexao(), &v());
    TServico &d = *serv.Registro();
    ASSERT_EQ(d.Itens.Count(), 1);
    const TServicoItemDto &l = *d.Itens.Objects(0);
    EXPECT_EQ(l.IdItem, 1);
    // 50 x 2 = 100 is the base of all three taxes, with the rates of product 2: ISS 5 % is 5, PIS
    // 1.65 % is 1.65 and COFINS 7.6 % is 7.6.
    EXPECT_EQ(l.VSubTotal, C("100"));
    EXPECT_EQ(l.BcISS, C("100"));
    EXPECT_EQ(l.AliquotaISS, C("5"));
    EXPECT_EQ(l.VISS, C("5"));
    EXPECT_EQ(l.CodigoISS, QStringLiteral("14.01"));
    EXPECT_EQ(l.Atividade, QStringLiteral("9511800"));
    EXPECT_EQ(l.CstPIS, QStringLiteral("01"));
    EXPECT_EQ(l.BcPIS, C("100"));
    EXPECT_EQ(l.VPIS, C("1.65"));
    EXPECT_EQ(l.VCOFINS, C("7.6"));
    EXPECT_EQ(d.VTotal, C("100"));
    EXPECT_EQ(d.IdVenda, 500);
    EXPECT_EQ(d.IdPessoa, 7);
    EXPECT_EQ(d.Logradouro, QStringLiteral("RUA B"));
    EXPECT_EQ(d.Codcidade, QStringLiteral("2304400"));
    EXPECT_EQ(d.StatusRps, QStringLiteral("A"));
    EXPECT_EQ(d.ModoServ, QStringLiteral("S"));
    EXPECT_EQ(d.DtEmissao, QDate(2026, 12, 15));
    EXPECT_EQ(d.Obs, QStringLiteral("obs da venda"));

    auto r = serv.Gravar();
    ASSERT_FALSE(r.HasError) << r.Mensage.toStdString();
    // Copied now because d refers to the record inside serv, which the next SetVenda fills again.
    const int primeiro = d.IdServico;
    // Finishing again: the first document is cancelled, a second one is written.
    ASSERT_FALSE(serv.SetVenda(&v()).HasError);
    ASSERT_FALSE(serv.Gravar().HasError);
    const int segundo = serv.Registro()->IdServico;
    EXPECT_NE(primeiro, segundo);
    EXPECT_EQ(sql(QStringLiteral("SELECT statusRps FROM servicos WHERE idServico = %1").arg(primeiro)), QStringLiteral("C"));
    EXPECT_EQ(sql(QStringLiteral("SELECT statusRps FROM servicos WHERE idServico = %1").arg(segundo)), QStringLiteral("A"));
    // A document not yet numbered is stored with zero for numRps and numNfse and an empty text for
    // codVerRps; vISS is the 5 worked out above.
    EXPECT_EQ(sql(QStringLiteral("SELECT CONCAT(numRps, '|', codVerRps, '|', numNfse, '|', vISS) FROM servicos_itens"
                                 " WHERE idServico = %1").arg(segundo)), QStringLiteral("0||0|5"));

    // A second object loads the document, so these values come from the stored rows and not from
    // what serv still holds in memory.
    TServicoBlo outro(&db.conexao());
    TServico *lido = outro.Select(segundo);
    EXPECT_EQ(lido->VTotal, C("100"));
    ASSERT_EQ(lido->Itens.Count(), 1);
    EXPECT_EQ(lido->Itens.Objects(0)->Nome, QStringLiteral("INSTALACAO"));
    EXPECT_EQ(lido->Itens.Objects(0)->VISS, C("5"));
    outro.Cancelar();
    EXPECT_EQ(sql(QStringLiteral("SELECT statusRps FROM servicos WHERE idServico = %1").arg(segundo)), QStringLiteral("C"));
    // The refused number leaves the loaded record as it was: lido still has its line when it is
    // cloned next.
    EXPECT_THROW(outro.Select(-1), EParamError);
    auto copia = lido->Clone();
    EXPECT_EQ(copia->Itens.Count(), 1);
    // Clearing the source shows that Clone copied the lines themselves; a shared list would leave
    // copia empty too.
    lido->Clear();
    EXPECT_EQ(lido->Itens.Count(), 0);
    EXPECT_EQ(copia->Itens.Objects(0)->VISS, C("5"));

    // A product without COFINS situation: the document ends empty.
    auto semCofins = item(3, "SEM COFINS", "10", "1", "S");
    semCofins->IdItem = 4;
    v().Itens.Add(std::move(semCofins));
    auto falha = serv.SetVenda(&v());
    EXPECT_TRUE(falha.HasError);
    EXPECT_FALSE(falha.Value);
    EXPECT_EQ(falha.Mensage, QStringLiteral("Informe o CST COFINS do produto 3"));
    EXPECT_EQ(serv.Registro()->Itens.Count(), 0);
    EXPECT_EQ(serv.Registro()->IdVenda, 0);
    EXPECT_THROW(TServicoBlo(&db.conexao(), &v()), EMavoError);
}

TEST_F(ServicoCFe, CFeLinesPaymentsAndChange)
{
    EXPECT_THROW(TVendaSAT(nullptr), EParamError);
    // Neither this cancelled coffee nor the service after it may become a CF-e line. The two lines
    // that remain are numbered 1 and 2, without gaps for the items left out.
    auto cancelado = item(1, "CAFE", "10", "1");
    cancelado->Cancelado = QStringLiteral("S");
    v().Itens.Add(std::move(cancelado));
    v().Itens.Add(item(2, "INSTALACAO", "10", "1", "S"));
    auto cafe = item(1, "CAFE", "20", "2");
    // The line shows both discounts as one, 1 + 0.5 = 1.5, and 20 x 2 - 1.5 = 38.5 is its total as
    // well as its PIS base.
    cafe->VDesconto = C("1");
    cafe->VDesRateio = C("0.5");
    v().Itens.Add(std::move(cafe));
    auto pao = item(4, "PAO", "3.333", "3");     // 9,999 -> 10,00
    pao->VAcrRateio = C("0.05");
    v().Itens.Add(std::move(pao));

    const auto linha = [](int tipo, const char *valor) {
        auto l = std::make_shared<TFormaPgtoDto>();
        l->SetTipoNFCe(TTipoNFCe(tipo));
        l->Valor = C(valor);
        return l;
    };
    TListaFormaPgto pg;
    // Lines of one kind are merged into one entry, in order of first appearance: kind 1 becomes 20
    // + 0 + 10 = 30, followed by kind 4 with 18.55. Together they pay 38.5 + 10.05 = 48.55.
    pg.Add(linha(1, "20"));
    pg.Add(linha(1, "0"));
    pg.Add(linha(4, "18.55"));
    pg.Add(linha(1, "10"));
    // An advance payment gets its own entry after the sale's payment lines, even when its value is
    // zero.
    auto antecipado = std::make_unique<TPgtoAntecipado>();
    antecipado->TipoNFCe = TTipoNFCe::CartaoCredito;
    antecipado->Valor = C("0");
    v().LstPgtoParcial.Add(std::move(antecipado));

    TSATDto sat;
    // The constructor does all the work, so the temporary can go at once; the result stays in sat,
    // which belongs to the caller.
    TVendaSAT(&db.conexao(), &sat, &v(), &pg, Currency());
    ASSERT_EQ(sat.Itens.Count(), 2);
    EXPECT_EQ(sat.Itens.GetObject(0).Item, 1);
    EXPECT_EQ(sat.Itens.GetObject(1).Item, 2);
    const TProdutoSATDto &p1 = sat.Itens.GetObject(0).Produto;
    EXPECT_EQ(p1.Codigo, QStringLiteral("1"));
    EXPECT_EQ(p1.EAN, QStringLiteral("7891000100103"));
    EXPECT_EQ(p1.CFOP, QStringLiteral("5102"));
    EXPECT_EQ(p1.ValDesconto(), C("1.5"));
    EXPECT_EQ(p1.GetTotal(), C("38.5"));
    EXPECT_EQ(sat.Itens.GetObject(0).Impostos.Lei12741.Nacional, C("13.45"));
    EXPECT_EQ(sat.Itens.GetObject(0).Impostos.PIS.BaseCalculo, C("38.5"));
    const TProdutoSATDto &p2 = sat.Itens.GetObject(1).Produto;
    EXPECT_TRUE(p2.EAN.isEmpty()) << "an internal 9... code is no EAN";
    EXPECT_EQ(p2.GetTotal(), C("10.05"));
    // The NCM code of the bread has no row in ncm, which gives a tax share of zero and does not
    // refuse the line.
    EXPECT_EQ(sat.Itens.GetObject(1).Impostos.Lei12741.Nacional, Currency());
    EXPECT_EQ(sat.InfCpl, QStringLiteral("obs da venda"));
    EXPECT_EQ(sat.Destinatario.Nome, QStringLiteral("ANA CLIENTE"));
    EXPECT_EQ(sat.Destinatario.Endereco.Cidade, QStringLiteral("FORTALEZA"));
    EXPECT_EQ(sat.Destinatario.Endereco.UF, QStringLiteral("CE"));
    ASSERT_EQ(sat.Pagamento.Count(), 3);
    EXPECT_EQ(sat.Pagamento.GetObject(0).Codigo, 1);
    EXPECT_EQ(sat.Pagamento.GetObject(0).Valor(), C("30"));
    EXPECT_EQ(sat.Pagamento.GetObject(1).Valor(), C("18.55"));
    EXPECT_EQ(sat.Pagamento.GetObject(2).Codigo, 3);
    EXPECT_EQ(sat.Pagamento.GetObject(2).Valor(), Currency());

    // The change goes back to the kind of the line it was taken from (cash 10 + card 50 for 55).
    struct Troco { std::vector<std::pair<int, const char *>> linhas; int linhaDoTroco; std::vector<const char *> esperado; };
    // Payment values arrive with the change of 5 already taken off, and the CF-e needs the amount
    // tendered. In the first case the cash line carries the change, so 5 + 5 = 10. In the last no
    // line does: 3 is not above 5 and is passed over, and the card entry becomes 92 + 5 = 97.
    const Troco casos[] = {
        {{{1, "5"}, {3, "50"}}, 0, {"10", "50"}},      // mended: cash was tendered 10,00
        {{{1, "95"}}, -1, {"100"}},                     // no line carries it: the first entry above the change
        {{{1, "3"}, {3, "92"}}, -1, {"3", "97"}},
    };
    // The zero advance payment from above would add an entry of its own and upset the counts
    // below.
    v().LstPgtoParcial.Clear();
    for (const Troco &c : casos) {
        TListaFormaPgto l;
        for (const auto &[tipo, valor] : c.linhas) l.Add(linha(tipo, valor));
        if (c.linhaDoTroco >= 0) l[c.linhaDoTroco]->ValTroco = C("5");
        TSATDto s;
        TVendaSAT(&db.conexao(), &s, &v(), &l, C("5"));
        ASSERT_EQ(s.Pagamento.Count(), int(c.esperado.size()));
        for (size_t i = 0; i < c.esperado.size(); ++i) EXPECT_EQ(s.Pagamento.GetObject(int(i)).Valor(), C(c.esperado[i]));
    }
}

TEST_F(ServicoCFe, CFeRefusalsAndReconciliation)
{
    TSATDto sat;
    TReturnInteger r;
    TVendaSAT cfe(&db.conexao());
    auto semCfop = item(5, "SEM CFOP", "1", "1");
    // AddItem does not throw for a missing tax field: it puts the message in r, with -1 as the
    // value. The constructor turns the same message into an exception further down.
    cfe.AddItem(&sat, semCfop.get(), r, 1);
    EXPECT_TRUE(r.HasError);
    EXPECT_EQ(r.Value, -1);
    EXPECT_EQ(r.Mensage, QStringLiteral("Informe o CFOP para CF-e do produto 5 - SEM CFOP"));
    // Product 2 lacks both the ICMS situation and the CFOP, so the message shows that ICMS is
    // checked first.
    auto servico = item(2, "INSTALACAO", "1", "1");
    cfe.AddItem(&sat, servico.get(), r, 1);
    EXPECT_EQ(r.Mensage, QStringLiteral("Informe o CST ICMS do produto 2 - INSTALACAO"));

    // 3 x 3,333 is 10,00 on the line; a sale item of 9,99 makes the line give a discount of 0,01.
    auto pao = item(4, "PAO", "3.333", "3");
    pao->VDesRateio = C("0.01");
    // The same r still holds the previous error, so a successful call has to reset it. The bread
    // lands at position 0, which shows that the two refused items added nothing to sat.
    cfe.AddItem(&sat, pao.get(), r, 1);
    ASSERT_FALSE(r.HasError);
    EXPECT_EQ(sat.Itens.GetObject(0).Produto.GetTotal(), pao->GetTotal(true));

    // A failing line is raised after the payments were added.
    v().Itens.Add(item(1, "CAFE", "5", "1"));
    v().Itens.Add(item(5, "SEM CFOP", "1", "1"));
    TListaFormaPgto pg;
    auto l = std::make_shared<TFormaPgtoDto>();
    l->SetTipoNFCe(TTipoNFCe::Dinheiro);
    l->Valor = C("6");
    pg.Add(l);
    TSATDto s2;
    try {
        TVendaSAT(&db.conexao(), &s2, &v(), &pg, Currency());
        ADD_FAILURE() << "accepted";
    } catch (const EParamError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Informe o CFOP para CF-e do produto 5 - SEM CFOP"));
    }
    // The coffee before the bad item and the cash entry are still there: after the exception the
    // data is partly filled, not rolled back.
    EXPECT_EQ(s2.Itens.Count(), 1);
    EXPECT_EQ(s2.Pagamento.Count(), 1);

    // Without a usable CF-e range nothing is filled.
    ASSERT_TRUE(db.runSql(QStringLiteral("UPDATE aidfs SET ultimoNumero = numFinal;")));
    db.conexao().Commit();
    TSATDto s3;
    try {
        TVendaSAT(&db.conexao(), &s3, &v(), &pg, Currency());
        ADD_FAILURE() << "accepted";
    } catch (const EPropertyError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Cadastre a AIDF CFe"));
    }
    EXPECT_EQ(s3.Pagamento.Count(), 0);
}

TEST_F(ServicoCFe, GeneratedSalesAddUpOnTheCFe)
{
    // The fixed seed repeats the same forty sales on each run, so the round number in a failure
    // message leads back to the same data.
    std::mt19937 rng(1215);
    std::uniform_int_distribution<int> preco(1, 20000), qtd(1, 4000), pick(0, 9);
    for (int rodada = 0; rodada < 40; ++rodada) {
        TVendaDto &venda = v();
        venda.Itens.Clear();
        const int n = 1 + pick(rng);
        for (int i = 0; i < n; ++i) {
            auto it = item(1, "CAFE", "1", "1");
            // Raw values count ten-thousandths, so prices run from 0.001 to 20.000 and quantities
            // from 0.001 to 4.000. The shared discount is 0.00 to 0.09, the shared surcharge 0.00
            // to 0.02 and the shared fee 0 or 0.05.
            it->ValUn = Currency::fromRaw(qint64(preco(rng)) * 10);      // three decimals
            it->Qtde = Currency::fromRaw(qint64(qtd(rng)) * 10);
            it->VDesRateio = Currency::fromRaw(qint64(pick(rng)) * 100);
            it->VAcrRateio = Currency::fromRaw(qint64(pick(rng) % 3) * 100);
            it->VTaxaRateio = Currency::fromRaw(qint64(pick(rng) % 2) * 500);
            // A tiny price and quantity can leave nothing after the discount. Such items are
            // skipped, so a sale may have fewer than n lines.
            if (it->GetTotal(true) <= Currency()) continue;
            venda.Itens.Add(std::move(it));
        }
        const Currency total = venda.GetTotal(true, false, false);
        TListaFormaPgto pg;
        auto a = std::make_shared<TFormaPgtoDto>();
        a->SetTipoNFCe(TTipoNFCe::Dinheiro);
        // Between 0 and 0.9 in steps of a tenth.
        const Currency troco = Currency::fromRaw(qint64(pick(rng)) * 1000);
        a->Valor = total;   // the change already taken off
        a->ValTroco = troco;
        pg.Add(a);
        TSATDto sat;
        TVendaSAT(&db.conexao(), &sat, &venda, &pg, troco);
        Currency linhas;
        for (int i = 0; i < sat.Itens.Count(); ++i) linhas += sat.Itens.GetObject(i).Produto.GetTotal();
        // Both sides are rounded per line, so any line rounded differently from its sale item
        // would show up as a difference here.
        EXPECT_EQ(linhas, total) << "round " << rodada;
        Currency pago;
        for (int i = 0; i < sat.Pagamento.Count(); ++i) pago += sat.Pagamento.GetObject(i).Valor();
        // The entry must hold the amount tendered, total plus change; taking the change off again
        // has to give the sale total exactly.
        EXPECT_EQ(pago - troco, total) << "round " << rodada;
    }
}

// The tax situations of every CF-e line from the forms a product stores them in; a code the
// CF-e does not know is refused naming the product, never sent empty.
TEST_F(ServicoCFe, CFeLineTaxSituationsFromTheStoredForms)
{
    // The last field is the expected ICMS:PIS:COFINS text when the line is accepted, or the full
    // message when it is refused.
    struct Caso { const char *icms, *pis, *cofins; const char *linha; };
    // Spaces around a code are ignored and short codes are filled with zeros on the left, ICMS to
    // three digits and the other two to two: "60" becomes 060 and "6" becomes 06. A three-digit
    // ICMS code such as "102" stays as it is.
    const Caso casos[] = {
        {"00", "01", "01", "000:01:01"},
        {"000", "1", "01", "000:01:01"},
        {"60", "06", "6", "060:06:06"},
        {" 40 ", "07", "07", "040:07:07"},
        {"102", "49", "99", "102:49:99"},
        {"0", "01", "01", "000:01:01"},
        {"01", "01", "01", "CST ICMS \"01\" do produto 1 - CAFE não é aceito no CF-e."},
        {"190", "01", "01", "CST ICMS \"190\" do produto 1 - CAFE não é aceito no CF-e."},
        {"XX", "01", "01", "CST ICMS \"XX\" do produto 1 - CAFE não é aceito no CF-e."},
        {"", "01", "01", "CST ICMS \"\" do produto 1 - CAFE não é aceito no CF-e."},
        {"00", "48", "01", "CST PIS \"48\" do produto 1 - CAFE não é aceito no CF-e."},
        {"00", "01", "100", "CST COFINS \"100\" do produto 1 - CAFE não é aceito no CF-e."},
    };
    // One object serves all the cases while the product row changes beneath it, so AddItem has to
    // read the row again for each item.
    TVendaSAT cfe(&db.conexao());
    for (const Caso &c : casos) {
        SCOPED_TRACE(std::string(c.icms) + "/" + c.pis + "/" + c.cofins);
        QSqlQuery q(db.conexao().database());
        ASSERT_TRUE(q.prepare(QStringLiteral("UPDATE produtos SET cstICMS = ?, cstPIS = ?, cstCOFINS = ? WHERE idProduto = 1")));
        q.addBindValue(QString::fromLatin1(c.icms));
        q.addBindValue(QString::fromLatin1(c.pis));
        q.addBindValue(QString::fromLatin1(c.cofins));
        ASSERT_TRUE(q.exec());
        TSATDto sat;
        TReturnInteger r;
        auto cafe = item(1, "CAFE", "10", "1");
        cfe.AddItem(&sat, cafe.get(), r, 1);
        if (r.HasError) {
            // Compared as UTF-8 bytes because the messages contain accents, which fromLatin1 would
            // garble.
            EXPECT_EQ(r.Mensage.toStdString(), c.linha);
            EXPECT_EQ(sat.Itens.Count(), 0);
        } else {
            ASSERT_EQ(sat.Itens.Count(), 1);
            const TImpostosSATDto &imp = sat.Itens.GetObject(0).Impostos;
            EXPECT_EQ((imp.ICMS.CstToString() + ':' + imp.PIS.CstToString() + ':' + imp.COFINS.CstToString()).toStdString(),
                      c.linha);
        }
    }
}

// The ISS of a service line is rate / 100 x base rounded once: 2,555 % of 100,00 is 2,555
// (not 0,0256 x 100,00 = 2,56).
TEST_F(ServicoCFe, ServiceTaxIsRoundedOnce)
{
    struct Caso { const char *pSN, *valUn, *iss; };
    // 33.33 x 2.555 % is 0.85158, kept as 0.8516. Rounding 0.02555 to four decimals first, as
    // 0.0256, would give 0.8532.
    for (const Caso &c : {Caso{"2.555", "100", "2.555"}, Caso{"2.555", "33.33", "0.8516"}, Caso{"5", "100", "5"}}) {
        SCOPED_TRACE(c.pSN + std::string(" x ") + c.valUn);
        ASSERT_TRUE(db.runSql(QStringLiteral("UPDATE produtos SET pSN = %1 WHERE idProduto = 2").arg(QLatin1String(c.pSN))));
        v().Itens.Clear();
        v().Itens.Add(item(2, "INSTALACAO", c.valUn, "1", "S"));
        // Built anew in each round so that the document is worked out with the rate just written
        // to the product.
        TServicoBlo serv(&db.conexao(), &v());
        ASSERT_EQ(serv.Registro()->Itens.Count(), 1);
        EXPECT_EQ(serv.Registro()->Itens.Objects(0)->VISS, C(c.iss));
    }
}
