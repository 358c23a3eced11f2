// The note of a stock movement: movements of a shop in São Paulo seeded on the real database, built
// into the NF-e component and written to the user's private folder; the valid ones, signed with the
// test PKI, pass the schema and the business rules, with totals and payments checked against sums
// made here; every refusal carries the assembly's prefix and leaves no note behind.
#include "DFeTestSupport.h"
#include "MensagensTeste.h"
#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "core/ConfigTable.h"
#include "core/Globais.h"
#include "fiscal_xml/ChaveAcesso.h"
#include "fiscal_xml/TimeZone.h"
#include "nfe/FxNFe.h"
#include "nfe/RaizXML.h"
#include "support/TestDatabase.h"
#include "support/TestEnv.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace fis;

namespace {

Currency C(const char *v) { return Currency::parse(QString::fromLatin1(v)); }

using TColunas = QList<QPair<QString, QVariant>>;

// Columns of a row, the later ones replacing the earlier of the same name.
TColunas juntar(TColunas base, const TColunas &mudancas)
{
    for (const auto &m : mudancas) {
        auto it = std::find_if(base.begin(), base.end(), [&](const auto &c) { return c.first == m.first; });
        if (it != base.end())
            it->second = m.second;
        else
            base << m;
    }
    return base;
}

// Day shared by the movements, the postings and the manual clock; a movement issued on another day
// needs relogio moved too, as the test of the renewed key does.
const QDate kDia(2024, 3, 15);

// A bare sale numbered 1000 + id, so id 5 gives note 1005, issued at 10:20:30, half a minute
// before the fixture's clock. It names no recipient and points at row 1 of aidfs and of nat_op,
// both seeded in SetUp. The NF-e movement is built on it too, so a change here reaches both kinds
// of note.
TColunas movimentoNFCe(qint64 id)
{
    return {{"idMovimentacao", id}, {"especie", "nfce"},       {"modoMov", "S"},       {"idAidf", 1},
            {"serie", "1"},         {"numNF", 1000 + id},      {"dtEmissao", kDia},    {"hrEmissao", QTime(10, 20, 30)},
            {"dtMovimentacao", kDia}, {"hrMovimentacao", QTime(10, 20, 30)}, {"tpEmissao", "1"}, {"finNFe", 1},
            {"idNatOp", 1},         {"uf", "SP"},              {"codCidade", ""},      {"valICMSST", 0}};
}

// An NF-e to a business in the shop's city with its state registration.
TColunas movimentoNFe(qint64 id)
{
    return juntar(movimentoNFCe(id), {{"especie", "NFE"},
                                      {"nomePessoa", "COMERCIAL ABC LTDA"},
                                      {"cpfCnpj", "11.444.777/0001-61"},
                                      {"rgIe", "110.042.490.114"},
                                      {"logradouro", "AVENIDA PAULISTA"},
                                      {"numero", "1000"},
                                      {"bairro", "BELA VISTA"},
                                      {"codCidade", "3550308"},
                                      {"cidade", "SAO PAULO"},
                                      {"cep", "01310-100"},
                                      {"codPais", "1058"},
                                      {"telefone", "(11) 3333-4444"},
                                      {"emial", "compras@abc.com.br"},
                                      {"modFrete", 9}});
}

// The taxes are worked out from the subtotal of 25.90 and rounded to the cent: 18 % is 4.662, kept
// as 4.66; 0.65 % is 0.16835, kept as 0.17; 3 % is 0.777, kept as 0.78. A test that changes the
// amount changes bases and taxes with it if the note is to agree with itself. The row id is mov *
// 100 + idItem, unique while idItem stays below 100: movement 11, item 1 is 1101.
TColunas itemArroz(qint64 mov, int idItem)
{
    return {{"idMovimentacaoItem", mov * 100 + idItem}, {"idMovimentacao", mov}, {"idItem", idItem},
            {"idProduto", 1},  {"codCfop", "5102"}, {"qtde", 1},          {"valUn", 25.9},   {"subTotal", 25.9},
            {"cstICMS", "000"}, {"orig", 0},       {"bcICMS", 25.9},     {"pICMS", 18},     {"vICMS", 4.66},
            {"cstIPI", "-1"},  {"cstPIS", "01"},   {"bcPIS", 25.9},      {"pPIS", 0.65},    {"vPIS", 0.17},
            {"cstCOFINS", "01"}, {"bcCOFINS", 25.9}, {"pCOFINS", 3},     {"vCOFINS", 0.78}, {"tipo", "P"}};
}

// A posting is tied to its movement through tpOrigem and idOrigem, and the caller keeps the id
// unique. Tipo C with an ordinary historico counts as payment of the note; the first test shows
// tipo D and a history starting with RST: being left out. codTipoPg refers to the rows of tipo_pg
// seeded in SetUp.
TColunas conta(qint64 mov, qint64 id, double valor, const char *codTipoPg)
{
    return {{"idConta", id},         {"tpOrigem", "MOV"},   {"idOrigem", mov},     {"tipo", "C"},
            {"status", "A"},         {"valor", valor},      {"codTipoPg", codTipoPg}, {"dtVencimento", kDia.addDays(30)},
            {"dtLancamento", QDateTime(kDia, QTime(10, 20))}, {"historico", "Venda"}};
}

// SetUp puts the company, the clock, the component and the lookup tables in place; a test then
// seeds a movement with its items, and montar builds it into fx, where nota reads it. Company,
// clock and time zone mode are global, so TearDown resets them. googletest makes a new object for
// each test, so fx, arquivo and chave start afresh.
class RaizXMLTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_DB(db);
        // Only the address is handed over, so relogio has to stay alive until TearDown installs
        // nullptr.
        Clock::install(&relogio);
        ObterTimeZoneConf().setModoDeteccao(tzTabelaUF);
        // Saved before the reset below, which wipes the fields so that nothing set elsewhere, such
        // as the accountant, reaches this note.
        empresaAntes = DadosEmpresa;
        TEmpresa &e = DadosEmpresa;
        e = TEmpresa();
        e.RazaoSocial = "MERCADO BOM PRECO LTDA";
        e.CNPJ = "11.222.333/0001-81";
        e.IE = "110.042.490.114";
        e.CRT = 3;
        e.CodCidade = "3550308";
        e.Cidade = "SAO PAULO";
        e.UF = "SP";
        e.Logradouro = "RUA DAS FLORES";
        e.Numero = "100";
        e.Bairro = "CENTRO";
        e.CEP = "01001-000";
        e.Tel = "(11) 3222-1000";
        // The company's side of taHomologacao set below; 1 would be production, as the test of the
        // own component shows.
        e.Ambiente = 2;

        fx.Configuracoes().WebServices().TimeZoneConf.setModoDeteccao(tzTabelaUF);
        fx.Configuracoes().Arquivos().setIniServicos(tmp.path() + "/sem-arquivo.ini");
        fx.Configuracoes().Arquivos().setPathSchemas(TestEnv::schemaDir() + "/nfe-4.00");
        // An NFC-e carries a QR code whose hash takes the CSC, so it and its id are set before a
        // consumer note is built.
        fx.Configuracoes().Geral().setIdCSC("1");
        fx.Configuracoes().Geral().setCSC("CSC0123456789ABCDEF");
        fx.Configuracoes().Geral().setSSLLib(libOpenSSL);
        fx.Configuracoes().WebServices().setUF("SP");
        fx.Configuracoes().WebServices().Ambiente = taHomologacao;
        dfetest::usarPfx(fx.SSL(), "client");

        inserir("aidfs", {{"idAidf", 1}, {"AIDF", "1"}, {"especie", "NFCE"}, {"serie", 1}});
        inserir("nat_op", {{"idNatOp", 1}, {"descricao", "VENDA DE MERCADORIA"}});
        inserir("paises", {{"codPais", "1058"}, {"pais", "BRASIL"}});
        inserir("paises", {{"codPais", "2496"}, {"pais", "ESTADOS UNIDOS"}});
        // The approximate taxes of an exit add pNacional and pEstadual: 13.45 + 18 = 31.45 %, or
        // 8.15 on 25.90. The 15.1 of pInternacional does not enter for an item with orig 0.
        inserir("ncm", {{"codNcm", "10063021"}, {"pNacional", 13.45}, {"pInternacional", 15.1}, {"pEstadual", 18},
                        {"pMunicipal", 0}});
        inserir("produtos", {{"idProduto", 1}, {"nome", "ARROZ TIPO 1 5KG"}, {"un", "UN"}, {"ncm", "10063021"},
                             {"codBarras", "7891234567895"}});
        // The barcode 123 is no valid GTIN, so notes of this product are expected to say SEM GTIN.
        inserir("produtos", {{"idProduto", 2}, {"nome", "GASOLINA COMUM"}, {"un", "L"}, {"ncm", "27101259"},
                             {"codBarras", "123"}});
        // comb_pGLP is 60 here and 55 on the item of the gas case, so that test can tell which of
        // the two the note took.
        inserir("produtos", {{"idProduto", 3}, {"nome", "GAS LP 13KG"}, {"un", "UN"}, {"ncm", "27111910"},
                             {"pesoLiquido", 13}, {"comb_pGLP", 60}, {"comb_pGNn", 40}, {"comb_pGNi", 0}});
        inserir("simp", {{"codigo", "320102001"}, {"produto", "GASOLINA C COMUM"}});
        inserir("simp", {{"codigo", "210203001"}, {"produto", "GLP"}});
        inserir("tipo_pg", {{"codTipoPg", "DI"}, {"tPag", 1}});
        inserir("tipo_pg", {{"codTipoPg", "CC"}, {"tPag", 3}});
        inserir("tipo_pg", {{"codTipoPg", "BO"}, {"tPag", 15}});
        inserir("tipo_pg", {{"codTipoPg", "XX"}, {"tPag", 6}});
        inserir("pessoas", {{"idPessoa", 7}, {"razaoSocial", "TRANSPORTES RAPIDO LTDA"},
                            {"cpfCnpj", "11.444.777/0001-61"}, {"rgIe", "110.042.490.114"}});
    }
    void TearDown() override
    {
        DadosEmpresa = empresaAntes;
        ObterTimeZoneConf().setModoDeteccao(tzSistema);
        // relogio dies with the fixture after this, so the global clock must let go of it first.
        Clock::install(nullptr);
    }

    // Column names go into the SQL text, while values are bound by position, hence the same order
    // in both loops. An ASSERT that fails here leaves only this helper: the failure is recorded
    // and the test goes on without the row.
    void inserir(const QString &tabela, const TColunas &colunas)
    {
        QStringList nomes, marcas;
        for (const auto &c : colunas) {
            nomes << "`" + c.first + "`";
            marcas << "?";
        }
        QSqlQuery q(db.conexao().database());
        ASSERT_TRUE(q.prepare("INSERT INTO " + tabela + " (" + nomes.join(",") + ") VALUES (" + marcas.join(",") + ")"));
        for (const auto &c : colunas)
            q.addBindValue(c.second);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }
    void executar(const QString &sql, const QVariantList &valores = {})
    {
        QSqlQuery q(db.conexao().database());
        ASSERT_TRUE(q.prepare(sql));
        for (const QVariant &v : valores)
            q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }

    // Needs a successful montar first, because a refused build leaves the list empty. Ask again
    // after each build rather than holding the reference across it.
    TNFe &nota() { return fx.NotasFiscais()[0].NFe(); }

    // Builds the movement; the message of its failure, empty when it was written.
    QString montar(qint64 id)
    {
        TRaizXML raiz(db.conexao(), &fx);
        raiz.Produto.verProc = "MavoPDV 5.0";
        raiz.Movimentacao = id;
        try {
            // A false result is recorded as a failure here, but the caller still gets the empty
            // text of success.
            EXPECT_TRUE(raiz.Salvar());
        } catch (const EMavoError &e) {
            EXPECT_EQ(fx.NotasFiscais().Count(), 0);
            EXPECT_EQ(raiz.FileName(), QString());
            return e.message();
        }
        arquivo = raiz.FileName();
        chave = raiz.ChaveNfe();
        return QString();
    }

    // Signed as the emitter signs it, against the schema and the rules of the note read back.
    void conferirAssinadaValida(const QString &nome)
    {
        SCOPED_TRACE(nome.toStdString());
        ASSERT_TRUE(QFileInfo::exists(arquivo));
        NotaFiscal &n = fx.NotasFiscais()[0];
        EXPECT_TRUE(n.Alertas.isEmpty()) << n.Alertas.toStdString();
        EXPECT_TRUE(n.ValidarRegrasdeNegocios()) << n.ErroRegrasdeNegocios.toStdString();

        TFxNFe lido;
        lido.Configuracoes().Geral().setModeloDF(nota().Ide.modelo == 65 ? moNFCe : moNFe);
        lido.Configuracoes().WebServices().setUF("SP");
        lido.NotasFiscais().LoadFromFile(arquivo);
        ASSERT_EQ(lido.NotasFiscais().Count(), 1);
        EXPECT_TRUE(lido.NotasFiscais()[0].ValidarRegrasdeNegocios())
            << lido.NotasFiscais()[0].ErroRegrasdeNegocios.toStdString();

        const QByteArray xml = n.XMLAssinado();
        msgteste::guardar("raiz-" + nome + "-nfe.xml", QString::fromUtf8(xml));
        EXPECT_EQ(msgteste::validarXsd(QString::fromUtf8(xml), "nfe_v4.00.xsd"), QString());
        conferirTotais();
    }

    // vNF and the payments, summed here from the items.
    void conferirTotais()
    {
        const TNFe &n = nota();
        Currency vNF, vProd, vICMS, pagos;
        for (const TDetCollectionItem &d : n.Det) {
            vProd += d.Prod.vProd;
            vICMS += d.Imposto.ICMS.vICMS;
            vNF += d.Prod.vProd - d.Prod.vDesc + d.Prod.vFrete + d.Prod.vSeg + d.Prod.vOutro + d.Imposto.ICMS.vICMSST
                   + d.Imposto.ICMS.vFCPST + d.Imposto.IPI.vIPI + d.Imposto.II.vII;
        }
        for (const TpagCollectionItem &p : n.pag)
            pagos += p.vPag;
        EXPECT_EQ(n.Total.ICMSTot.vProd, vProd);
        EXPECT_EQ(n.Total.ICMSTot.vICMS, vICMS);
        EXPECT_EQ(n.Total.ICMSTot.vNF, vNF);
        // A return or an adjustment is left out: the return case carries one group without
        // payment, whose zero would not match its vNF.
        if (n.Ide.finNFe != fnDevolucao && n.Ide.finNFe != fnAjuste) {
            EXPECT_EQ(pagos, vNF);
        }
    }

    TTestDatabase db;
    QTemporaryDir tmp;
    // The shop's wall clock in São Paulo, whatever the machine's zone.
    TManualClock relogio{QDateTime(kDia, QTime(10, 21), Qt::OffsetFromUTC, -3 * 3600)};
    TEmpresa empresaAntes;
    TFxNFe fx;
    QString arquivo, chave;
};

// Item 2 is seeded before item 1, yet the note has to list them by idItem. The goods are 51.80 +
// 25.90 = 77.70 and the two card postings 40 + 37.70 = 77.70, so either of the other postings, 5
// each, would push the payments past the total.
TEST_F(RaizXMLTest, NFCeOfASaleWithoutRecipientIsWrittenPrivatelyAndPassesSchemaAndRules)
{
    inserir("movimentacao", juntar(movimentoNFCe(1), {{"codCidade", "355030"}, {"nomePessoa", QVariant()}}));
    inserir("itens", juntar(itemArroz(1, 2), {{"qtde", 2}, {"subTotal", 51.8}, {"bcICMS", 51.8}, {"vICMS", 9.32},
                                             {"bcPIS", 51.8}, {"vPIS", 0.34}, {"bcCOFINS", 51.8}, {"vCOFINS", 1.55}}));
    inserir("itens", juntar(itemArroz(1, 1), {}));
    // Two card postings of one card payment (type and control number) are one payment group.
    inserir("contas", juntar(conta(1, 11, 40, "CC"), {{"NumeroControle", "000123"}, {"CodigoBandeira", 2},
                                                      {"CNPJRedeAdquirente", "01027058000191"},
                                                      {"NumeroAutorizacaoRede", "A1B2C3"}, {"TipoIntegracao", 2}}));
    inserir("contas", juntar(conta(1, 12, 37.7, "CC"), {{"NumeroControle", "000123"}, {"CodigoBandeira", 2}}));
    // Postings of a restaurant's settlement and of the other direction are not the note's.
    inserir("contas", juntar(conta(1, 13, 5, "DI"), {{"historico", "RST: mesa 4"}}));
    inserir("contas", juntar(conta(1, 14, 5, "DI"), {{"tipo", "D"}}));
    ASSERT_EQ(montar(1), QString());

    const TNFe &n = nota();
    EXPECT_EQ(n.Ide.modelo, 65);
    EXPECT_EQ(QFileInfo(arquivo).fileName(), chave + "-nfe.xml");
    EXPECT_EQ(chave.size(), 44);
    struct stat st {};
    // lstat does not follow links, so a link standing where the private folder belongs would be
    // looked at as a link and not as the folder behind it.
    ASSERT_EQ(::lstat(QFile::encodeName(QFileInfo(arquivo).path()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(QFileInfo(arquivo).path(), QDir::tempPath() + "/mavopdv-" + QString::number(geteuid()));
    EXPECT_EQ(n.Dest.EnderDest.cMun, 0);        // a six-digit city gives no address
    EXPECT_EQ(n.Dest.indIEDest, inNaoContribuinte);
    EXPECT_EQ(n.Ide.indFinal, cfConsumidorFinal);
    EXPECT_FALSE(n.Ide.dSaiEnt.isValid());
    // Drawn: not server 1 and the time of issue, 10:20:30.
    EXPECT_TRUE(CodigoNumericoValido(n.Ide.cNF, n.Ide.nNF)) << n.Ide.cNF;
    EXPECT_NE(n.Ide.cNF, 1102030);
    ASSERT_EQ(n.Det.Count(), 2);
    EXPECT_EQ(n.Det[0].Prod.vProd, C("25.90"));   // in idItem order
    EXPECT_EQ(n.Det[0].Prod.cEAN, "7891234567895");
    EXPECT_EQ(n.Det[0].Imposto.vTotTrib, C("8.15"));   // (13.45 + 18) % of 25.90 = 8.14555
    ASSERT_EQ(n.pag.Count(), 1);
    EXPECT_EQ(n.pag[0].tPag, fpCartaoCredito);
    EXPECT_EQ(n.pag[0].vPag, C("77.70"));
    EXPECT_EQ(n.pag[0].tBand, bcMasterCard);
    // Both postings fall due in 30 days, and still this consumer note gets no parcels.
    EXPECT_EQ(n.Cobr.Dup.Count(), 0);
    conferirAssinadaValida("nfce");
}

// Each movement is a valid note of its kind; the checks name what the kind is about.
TEST_F(RaizXMLTest, NFeFixturesPassSchemaAndRulesWithTotalsAndPaymentsThatAgree)
{
    struct Caso {
        const char *nome;
        std::function<void(RaizXMLTest &, qint64)> semear;
        std::function<void(const TNFe &)> conferir;
    };
    const Caso casos[] = {
        {"duas-parcelas-rateadas",
         [](RaizXMLTest &t, qint64 id) {
             t.inserir("movimentacao", movimentoNFe(id));
             t.inserir("itens", juntar(itemArroz(id, 1), {{"qtde", 4}, {"valUn", 25}, {"subTotal", 100}, {"bcICMS", 100}, {"vICMS", 18},
                                                          {"bcPIS", 100}, {"vPIS", 0.65}, {"bcCOFINS", 100}, {"vCOFINS", 3}}));
             // 50 + 49.99 makes 99.99 for a note of 100.00; the missing cent goes to the first
             // parcel. These postings have no control number and stay two payments, unlike the
             // card postings of the NFC-e test.
             t.inserir("contas", conta(id, id * 10 + 1, 50, "BO"));
             t.inserir("contas", juntar(conta(id, id * 10 + 2, 49.99, "BO"), {{"dtVencimento", kDia.addDays(60)}}));
         },
         [](const TNFe &n) {
             EXPECT_EQ(n.Dest.indIEDest, inContribuinte);
             EXPECT_EQ(n.Dest.IE, "110042490114");
             EXPECT_EQ(n.Dest.Email, "compras@abc.com.br");
             EXPECT_EQ(n.Ide.indFinal, cfNao);
             ASSERT_EQ(n.Cobr.Dup.Count(), 2);
             EXPECT_EQ(n.Cobr.Dup[0].vDup, C("50.01"));   // 99.99 apportioned to 100.00
             EXPECT_EQ(n.Cobr.Dup[1].vDup, C("49.99"));
             EXPECT_EQ(n.Cobr.Dup[1].nDup, "002");
             EXPECT_EQ(n.Cobr.Fat.vLiq, C("100.00"));
             ASSERT_EQ(n.pag.Count(), 2);
             EXPECT_EQ(n.pag[0].tPag, fpBoletoBancario);
             EXPECT_EQ(n.pag[0].indPag, ipPrazo);
         }},
        {"combustivel-repasse",
         [](RaizXMLTest &t, qint64 id) {
             t.inserir("movimentacao", movimentoNFe(id));
             // The item says 060 for ICMS, and for this fuel the note is expected with cstRep60.
             // No contas row is seeded, so the assembly makes up a single cash payment of the
             // total, 59.90.
             t.inserir("itens", juntar(itemArroz(id, 1), {{"idProduto", 2}, {"tipo", "C"}, {"comb_cProdANP", "320102001"},
                                                          {"codCfop", "5656"}, {"cstICMS", "060"}, {"bcICMS", 0},
                                                          {"pICMS", 0}, {"vICMS", 0}, {"qtde", 10}, {"valUn", 5.99},
                                                          {"subTotal", 59.9}, {"bcPIS", 0}, {"pPIS", 0}, {"vPIS", 0},
                                                          {"cstPIS", "04"}, {"cstCOFINS", "04"}, {"bcCOFINS", 0},
                                                          {"pCOFINS", 0}, {"vCOFINS", 0}}));
         },
         [](const TNFe &n) {
             EXPECT_EQ(n.Det[0].Imposto.ICMS.CST, cstRep60);
             EXPECT_EQ(n.Det[0].Prod.comb.cProdANP, 320102001);
             EXPECT_EQ(n.Det[0].Prod.comb.descANP, "GASOLINA C COMUM");
             EXPECT_EQ(n.Det[0].Prod.comb.UFcons, "SP");
             EXPECT_EQ(n.Det[0].Prod.cEAN, "SEM GTIN");
             ASSERT_EQ(n.pag.Count(), 1);   // no postings: cash of the total
             EXPECT_EQ(n.pag[0].tPag, fpDinheiro);
         }},
        {"consumidor-final-interestadual",
         [](RaizXMLTest &t, qint64 id) {
             // A person with a CPF and no state registration, in another state: the note becomes
             // interstate, for a final consumer who is a non-contributor. The difference between
             // 18 % at the destination and 12 % interstate is 6 %, or 60.00 of 1000, and the
             // destination state gets all of it.
             t.inserir("movimentacao", juntar(movimentoNFe(id), {{"nomePessoa", "JOAO DA SILVA"}, {"cpfCnpj", "111.444.777-35"},
                                                                 {"rgIe", ""}, {"codCidade", "3304557"}, {"cidade", "RIO DE JANEIRO"},
                                                                 {"uf", "RJ"}, {"cep", "20040-002"}, {"codPais", ""}}));
             t.inserir("itens", juntar(itemArroz(id, 1), {{"codCfop", "6102"}, {"qtde", 1}, {"valUn", 1000}, {"subTotal", 1000},
                                                          {"bcICMS", 1000}, {"pICMS", 12}, {"vICMS", 120}, {"pICMSUFDest", 18},
                                                          {"pFCPUFDest", 0}, {"bcPIS", 1000}, {"vPIS", 6.5},
                                                          {"bcCOFINS", 1000}, {"vCOFINS", 30}}));
         },
         [](const TNFe &n) {
             EXPECT_EQ(n.Ide.idDest, doInterestadual);
             EXPECT_EQ(n.Ide.indFinal, cfConsumidorFinal);
             EXPECT_EQ(n.Dest.indIEDest, inNaoContribuinte);
             EXPECT_EQ(n.Dest.EnderDest.cPais, 1058);   // no country given for an address in Brazil
             EXPECT_EQ(n.Dest.EnderDest.xPais, "BRASIL");
             const TICMSUFDest &u = n.Det[0].Imposto.ICMSUFDest;
             EXPECT_EQ(u.pICMSInter, Currency(12));
             EXPECT_EQ(u.pICMSInterPart, Currency(100));
             EXPECT_EQ(u.vICMSUFDest, C("60.00"));
             EXPECT_EQ(u.vICMSUFRemet, Currency());
             EXPECT_EQ(n.Total.ICMSTot.vICMSUFDest, C("60.00"));
         }},
        {"fcp-st",
         [](RaizXMLTest &t, qint64 id) {
             // The ST base is 100 plus 40 %, 140; 18 % of it is 25.20, less the 18.00 of own ICMS
             // gives 7.20. FCP ST is 2 % of 140, 2.80. The ST total comes from the item's 7.20 and
             // not from valICMSST, which is 18 on the movement.
             t.inserir("movimentacao", juntar(movimentoNFe(id), {{"valICMSST", 18}}));
             t.inserir("itens", juntar(itemArroz(id, 1), {{"cstICMS", "010"}, {"qtde", 1}, {"valUn", 100}, {"subTotal", 100},
                                                          {"bcICMS", 100}, {"vICMS", 18}, {"bcICMSST", 140}, {"pICMSST", 18},
                                                          {"vICMSST", 7.2}, {"pAgrICMSST", 40}, {"bcFCPST", 140},
                                                          {"pFCPST", 2}, {"vFCPST", 2.8}, {"bcPIS", 100}, {"vPIS", 0.65},
                                                          {"bcCOFINS", 100}, {"vCOFINS", 3}}));
         },
         [](const TNFe &n) {
             EXPECT_EQ(n.Total.ICMSTot.vFCPST, C("2.80"));
             EXPECT_EQ(n.Total.ICMSTot.vST, C("7.20"));
             EXPECT_EQ(n.Total.ICMSTot.vNF, C("110.00"));   // 100 + 7.20 ST + 2.80 FCP ST
         }},
        {"importacao",
         [](RaizXMLTest &t, qint64 id) {
             // An entry from abroad: state EX with city 9999999 and a country that paises knows.
             // No contas row is seeded, so the payment made up has to include the import tax for
             // conferirTotais to agree.
             t.inserir("movimentacao", juntar(movimentoNFe(id), {{"modoMov", "E"}, {"nomePessoa", "ACME FOODS INC"}, {"cpfCnpj", ""},
                                                                 {"rgIe", ""}, {"uf", "EX"}, {"codCidade", "9999999"},
                                                                 {"cidade", "EXTERIOR"}, {"codPais", "2496"}, {"cep", ""},
                                                                 {"nDI", "240012345678"}, {"dDI", kDia.addDays(-10)},
                                                                 {"xLocDesemb", "SANTOS"}, {"UFDesemb", "SP"},
                                                                 {"dDesemb", kDia.addDays(-5)}, {"tpViaTransp", "1"},
                                                                 {"vAFRMM", 12.5}, {"tpIntermedio", "1"}}));
             t.inserir("itens", juntar(itemArroz(id, 1), {{"codCfop", "3102"}, {"nAdicao", 1}, {"nSeqAdic", 1},
                                                          {"cFabricante", "FAB01"}, {"bcII", 25.9}, {"vII", 2.59}}));
         },
         [](const TNFe &n) {
             EXPECT_EQ(n.Ide.idDest, doExterior);
             EXPECT_EQ(n.Dest.EnderDest.cPais, 2496);
             EXPECT_EQ(n.Det[0].Prod.DI.Count(), 1);
             EXPECT_EQ(n.Total.ICMSTot.vNF, C("28.49"));   // 25.90 + 2.59 import tax
         }},
        {"devolucao-sem-pagamento",
         [](RaizXMLTest &t, qint64 id) {
             // finNFe 4 makes the note a return, and modoMov E an entry. The referenced note is
             // given by its access key in refNFe, with tipo 4. No posting is seeded, and here that
             // gives a group without payment instead of cash.
             t.inserir("movimentacao", juntar(movimentoNFe(id), {{"finNFe", 4}, {"modoMov", "E"}}));
             t.inserir("itens", juntar(itemArroz(id, 1), {{"codCfop", "1202"}}));
             t.inserir("notas_referenciadas", {{"idNotasReferenciadas", 1}, {"idMovimentacao", id}, {"tipo", 4},
                                               {"refNFe", "35240311222333000181550010000012341102030408"}});
         },
         [](const TNFe &n) {
             EXPECT_EQ(n.Ide.finNFe, fnDevolucao);
             EXPECT_EQ(n.Ide.tpNF, tnEntrada);
             ASSERT_EQ(n.Ide.NFref.Count(), 1);
             ASSERT_EQ(n.pag.Count(), 1);
             EXPECT_EQ(n.pag[0].tPag, fpSemPagamento);
             EXPECT_EQ(n.pag[0].vPag, Currency());
         }},
    };
    qint64 id = 10;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        c.semear(*this, ++id);
        ASSERT_EQ(montar(id), QString());
        c.conferir(nota());
        conferirAssinadaValida(c.nome);
    }
}

TEST_F(RaizXMLTest, ItemFieldsRecipientKindsAndTheCountryOfAnAddressInBrazil)
{
    struct Caso {
        const char *nome;
        TColunas movimento, item;
        std::function<void(const TNFe &)> conferir;
    };
    const Caso casos[] = {
        {"isento em SP", {{"rgIe", "ISENTO"}, {"uf", "SP"}}, {},
         [](const TNFe &n) { EXPECT_EQ(n.Dest.indIEDest, inNaoContribuinte); }},
        {"isento no RJ", {{"rgIe", "ISENTO"}, {"uf", "RJ"}, {"codCidade", "3304557"}}, {},
         [](const TNFe &n) {
             // ISENTO is read by state and by ST: in SP without ST the recipient is a
             // non-contributor; in RJ, or in SP with ST on the movement, it is exempt.
             EXPECT_EQ(n.Dest.indIEDest, inIsento);
             EXPECT_EQ(n.Dest.IE, QString());
             EXPECT_EQ(n.Ide.idDest, doInterestadual);
         }},
        {"isento com ST", {{"rgIe", "ISENTO"}, {"uf", "SP"}, {"valICMSST", 3}}, {},
         [](const TNFe &n) { EXPECT_EQ(n.Dest.indIEDest, inIsento); }},
        {"país sem número", {{"codPais", "BR"}}, {},
         [](const TNFe &n) {
             EXPECT_EQ(n.Dest.EnderDest.cPais, 1058);
             EXPECT_EQ(n.Dest.EnderDest.xPais, "BRASIL");
         }},
        {"exterior", {{"uf", "EX"}, {"codPais", "2496"}, {"codCidade", "9999999"}}, {},
         [](const TNFe &n) {
             EXPECT_EQ(n.Ide.idDest, doExterior);
             EXPECT_EQ(n.Dest.EnderDest.cPais, 2496);
             EXPECT_EQ(n.Dest.EnderDest.xPais, "ESTADOS UNIDOS");
         }},
        {"quantidade e GTIN inválido", {}, {{"qtde", 1.23456}, {"valUn", 2.0004}, {"idProduto", 2}},
         [](const TNFe &n) {
             EXPECT_EQ(n.Det[0].Prod.qCom, C("1.235"));
             EXPECT_EQ(n.Det[0].Prod.qTrib, C("1.235"));
             // The unit price as the item holds it: three places would move vUnCom × qCom off vProd.
             EXPECT_DOUBLE_EQ(n.Det[0].Prod.vUnCom, 2.0004);
             EXPECT_DOUBLE_EQ(n.Det[0].Prod.vUnTrib, 2.0004);
             EXPECT_EQ(n.Det[0].Prod.cEAN, "SEM GTIN");
             EXPECT_EQ(n.Det[0].Prod.cEANTrib, "SEM GTIN");
         }},
        {"CSOSN 102", {}, {{"cstICMS", "102"}},
         [](const TNFe &n) {
             // cstICMS can hold either code: 102 is taken as CSOSN and leaves CST empty, with the
             // company's CRT still 3.
             EXPECT_EQ(n.Det[0].Imposto.ICMS.CSOSN, csosn102);
             EXPECT_EQ(n.Det[0].Imposto.ICMS.CST, cstVazio);
         }},
        {"GLP de 13 kg", {}, {{"idProduto", 3}, {"tipo", "G"}, {"comb_cProdANP", "210203001"}, {"qtde", 2}, {"valUn", 100},
                               {"subTotal", 200}, {"pesoLiquido", 13}, {"comb_pGLP", 55}},
         [](const TNFe &n) {
             // Two cylinders of 13 kg are taxed as 26 kg. 200 / 26 = 7.6923076923 per kg is kept
             // as a double in vUnTrib, while vPart, a Currency, holds 7.6923.
             const TProd &p = n.Det[0].Prod;
             EXPECT_EQ(p.uTrib, "KG");
             EXPECT_EQ(p.qTrib, Currency(26));
             EXPECT_NEAR(p.vUnTrib, 7.6923076923, 1e-9);
             EXPECT_EQ(p.comb.vPart, C("7.6923"));
             EXPECT_EQ(p.comb.pGLP, Currency(55));   // an NF-e takes the item's shares
         }},
        {"importação", {{"nDI", "240012345678"}, {"dDI", kDia.addDays(-10)}, {"xLocDesemb", "SANTOS"}, {"UFDesemb", "SP"},
                        {"dDesemb", kDia.addDays(-5)}, {"tpViaTransp", "1"}, {"vAFRMM", 12.5}, {"tpIntermedio", "1"},
                        {"modoMov", "E"}},
         {{"codCfop", "3102"}, {"nAdicao", 1}, {"nSeqAdic", 1}, {"cFabricante", "FAB01"}, {"bcII", 25.9}, {"vII", 2.59}},
         [](const TNFe &n) {
             const TProd &p = n.Det[0].Prod;
             ASSERT_EQ(p.DI.Count(), 1);
             EXPECT_EQ(p.DI[0].nDi, "240012345678");
             EXPECT_EQ(p.DI[0].tpViaTransp, tvMaritima);
             EXPECT_EQ(p.DI[0].cExportador, "sem codigo");
             EXPECT_EQ(p.DI[0].CNPJ, "11222333000181");
             ASSERT_EQ(p.DI[0].adi.Count(), 1);
             EXPECT_EQ(p.DI[0].adi[0].cFabricante, "FAB01");
             EXPECT_EQ(n.Det[0].Imposto.II.vII, C("2.59"));
             EXPECT_EQ(n.Total.ICMSTot.vII, C("2.59"));
             EXPECT_EQ(n.Det[0].Imposto.vTotTrib, Currency());   // approximate taxes only on exits
         }},
        {"contingência", {{"tpEmissao", "9"}}, {},
         [](const TNFe &n) {
             EXPECT_EQ(n.Ide.tpEmis, teOffLine);
             EXPECT_EQ(n.Ide.xJust, "SEFAZ indisponível");
             // The manual clock stands still between build and check, so the two times can be
             // compared for equality.
             EXPECT_EQ(n.Ide.dhCont, Clock::now());
         }},
        {"transportador e volume", {{"modFrete", 0}, {"IdTransportador", 7}, {"qtdeVolumes", 3}, {"especieVolumes", "CAIXA"},
                                    {"pesoL", 12.5}, {"pesoB", 13.25}, {"UfTransp", "SP"}},
         {},
         [](const TNFe &n) {
             EXPECT_EQ(n.Transp.modFrete, mfContaEmitente);
             // Name and documents come from row 7 of pessoas through IdTransportador; the movement
             // itself gives only the state.
             EXPECT_EQ(n.Transp.Transporta.CNPJCPF, "11444777000161");
             EXPECT_EQ(n.Transp.Transporta.xNome, "TRANSPORTES RAPIDO LTDA");
             EXPECT_EQ(n.Transp.Transporta.IE, "110042490114");
             ASSERT_EQ(n.Transp.Vol.Count(), 1);
             EXPECT_EQ(n.Transp.Vol[0].qVol, 3);
             EXPECT_EQ(n.Transp.Vol[0].pesoB, C("13.25"));
         }},
        {"exportação", {{"UFSaidaPais", "SP"}, {"xLocExporta", "PORTO DE SANTOS"}, {"xLocDespacho", "SANTOS"}}, {},
         [](const TNFe &n) {
             EXPECT_EQ(n.exporta.UFSaidaPais, "SP");
             EXPECT_EQ(n.exporta.xLocExporta, "PORTO DE SANTOS");
         }},
        {"veículo", {}, {{"tipo", "V"}, {"veic_tpOperacao", 2}, {"veic_chassi", "9BWZZZ377VT004251"}, {"veic_codCor", "12"},
                          {"veic_numMotor", "ABC123"}, {"veic_anoModelo", 2024}, {"veic_anoFabricacao", 2023},
                          {"veic_tpVeiculo", 6}, {"veic_especieVeiculo", 1}, {"veic_lotacao", 5},
                          {"veic_codMarcaModelo", 1234567}, {"veic_numSerie", "1234567890"}},
         [](const TNFe &n) {
             const TveicProd &v = n.Det[0].Prod.veicProd;
             EXPECT_EQ(v.tpOP, toFaturamentoDireto);
             EXPECT_EQ(v.chassi, "9BWZZZ377VT004251");
             EXPECT_EQ(v.cCor, "0012");
             // Padded with zeros on the left to 21 characters: 15 zeros and the 6 of ABC123. The
             // colour is likewise padded to 4.
             EXPECT_EQ(v.nMotor, QString(15, '0') + "ABC123");
             EXPECT_EQ(v.nSerie, "1234567890");   // longer than 9: never cut
             EXPECT_EQ(v.cMod, "1234567");
             EXPECT_EQ(v.tpVeic, 6);
             EXPECT_EQ(v.VIN, "N");
         }},
    };
    qint64 id = 20;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        inserir("movimentacao", juntar(movimentoNFe(++id), c.movimento));
        inserir("itens", juntar(itemArroz(id, 1), c.item));
        ASSERT_EQ(montar(id), QString());
        c.conferir(nota());
    }
}

// Each row breaks one thing in a movement and item that build as they come from the helpers, or
// adds one row that is refused. A code outside its list reads as a space, the field and inválido;
// missing data reads as an Informe sentence. montar itself checks after each refusal that the
// component and the file name are empty.
TEST_F(RaizXMLTest, EveryRefusalCarriesThePrefixAndLeavesNoNote)
{
    const QString p = "TRaizXML.Salvar\r";
    struct Caso {
        const char *nome;
        TColunas movimento, item;
        QString erro;
        // Runs after movement and item are in, for refusals that need a posting or a referenced
        // note; cases without it leave it null and the loop skips it.
        std::function<void(RaizXMLTest &, qint64)> extra = nullptr;
    };
    const Caso casos[] = {
        {"NF-e sem destinatário", {{"nomePessoa", QVariant()}}, {}, p + "Informe o destinatário/Remetente."},
        {"sem AIDF", {{"idAidf", QVariant()}}, {}, p + "Informe o AIDF."},
        {"sem CFOP", {}, {{"codCfop", ""}, {"idItem", 7}}, p + "Informe CFOP do item 7"},
        {"série com letra", {{"serie", "A"}}, {}, p + " Série inválido"},
        {"frete sem transportador", {{"modFrete", 0}}, {}, p + "Informe os dados do Transportador"},
        {"CST fora da lista", {}, {{"cstICMS", "61"}}, p + " CstICMS inválido"},
        {"CST PIS fora da lista", {}, {{"cstPIS", "10"}}, p + " CstPIS inválido"},
        {"operação de veículo", {}, {{"tipo", "V"}, {"veic_tpOperacao", 4}}, p + " veic_tpOperacao inválido"},
        {"combustível sem descrição ANP", {}, {{"tipo", "C"}, {"comb_cProdANP", "999999999"}},
         p + "Informe o nome do produto ANP do código 999999999"},
        {"GLP sem peso", {}, {{"tipo", "G"}, {"comb_cProdANP", "210203001"}, {"pesoLiquido", 0}},
         p + "Informe o peso líquido do produto 1 - ARROZ TIPO 1 5KG"},
        {"forma de pagamento fora do leiaute", {}, {}, p + " tPag inválido",
         [](RaizXMLTest &t, qint64 id) { t.inserir("contas", conta(id, id * 10, 25.9, "XX")); }},
        {"UF referenciada em letras", {}, {}, p + " UF da NF referenciada inválido",
         [](RaizXMLTest &t, qint64 id) {
             t.inserir("notas_referenciadas", {{"idNotasReferenciadas", int(id)}, {"idMovimentacao", id}, {"tipo", 2},
                                               {"cUF", "SP"}, {"dtEmissao", kDia}, {"serie", 1}, {"nNF", 12}});
         }},
        {"tipo de referência desconhecido", {}, {}, p + " Tipo da NF referenciada inválido",
         [](RaizXMLTest &t, qint64 id) {
             t.inserir("notas_referenciadas", {{"idNotasReferenciadas", int(id)}, {"idMovimentacao", id}, {"tipo", 9}});
         }},
    };
    qint64 id = 40;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        inserir("movimentacao", juntar(movimentoNFe(++id), c.movimento));
        inserir("itens", juntar(itemArroz(id, 1), c.item));
        if (c.extra)
            c.extra(*this, id);
        EXPECT_EQ(montar(id), c.erro);
    }

    EXPECT_EQ(montar(0), p + "Informe a ID da movimentação.");
    // A good note built before is not left in the component by a failing one.
    inserir("movimentacao", movimentoNFe(++id));
    inserir("itens", itemArroz(id, 1));
    ASSERT_EQ(montar(id), QString());
    ASSERT_EQ(fx.NotasFiscais().Count(), 1);
    // Only the global company changes, not the database, so the very movement that just built is
    // now refused, and montar finds the component empty.
    DadosEmpresa.CodCidade.clear();
    EXPECT_EQ(montar(id), p + "Informe a cidade do emitente.");
}

// An access key holds the year and month of issue. While the month stays the same, the key stored
// in chaveNFe is kept even though the time of issue changes; once the movement passes to another
// month, that key no longer fits and a new one is expected.
TEST_F(RaizXMLTest, KeyKeptInTheMonthOfItsFirstBuildAndRenewedInALaterOne)
{
    inserir("movimentacao", movimentoNFCe(5));
    inserir("itens", itemArroz(5, 1));
    ASSERT_EQ(montar(5), QString());
    const QString primeira = chave;
    executar("UPDATE movimentacao SET chaveNFe = ?, hrEmissao = ? WHERE idMovimentacao = 5", {primeira, QTime(11, 0)});
    ASSERT_EQ(montar(5), QString());
    EXPECT_EQ(chave, primeira);

    executar("UPDATE movimentacao SET dtEmissao = ?, dtMovimentacao = ? WHERE idMovimentacao = 5",
             {QDate(2024, 4, 2), QDate(2024, 4, 2)});
    // The clock moves along to one minute past the 11:00 of issue, so that the note is recent when
    // its rules are checked below.
    relogio.set(QDateTime(QDate(2024, 4, 2), QTime(11, 1), Qt::OffsetFromUTC, -3 * 3600));
    ASSERT_EQ(montar(5), QString());
    EXPECT_NE(chave, primeira);
    EXPECT_TRUE(CodigoNumericoValido(nota().Ide.cNF, nota().Ide.nNF)) << nota().Ide.cNF;
    // 1110000 would be server 1 followed by the 11:00:00 of issue; the number has to be drawn
    // instead.
    EXPECT_NE(nota().Ide.cNF, 1110000);
    conferirAssinadaValida("nova-chave");
}

// The first half puts a link to another folder where the private one belongs and expects a
// refusal, with that other folder still empty. The second half puts a real folder there, open to
// all, and expects the build to go on after narrowing it to 0700.
TEST_F(RaizXMLTest, APlantedLinkInPlaceOfThePrivateFolderIsRefusedAndNothingWritten)
{
    inserir("movimentacao", movimentoNFCe(6));
    inserir("itens", itemArroz(6, 1));
    // The system's temporary folder of this test alone.
    const QByteArray tmpdirAntes = qgetenv("TMPDIR");
    // QDir::tempPath reads TMPDIR on Unix, so from here on the private folder is looked for inside
    // tmp. The guard below acts on every way out of the test, a failed ASSERT included.
    qputenv("TMPDIR", tmp.path().toUtf8());
    const auto restaurar = qScopeGuard([&] { qputenv("TMPDIR", tmpdirAntes); });
    // Made from an explicit template under the former temporary folder, since the default would
    // now land inside tmp.
    QTemporaryDir alheia(tmpdirAntes.isEmpty() ? QString("/tmp/alheia-XXXXXX") : QString(tmpdirAntes) + "/alheia-XXXXXX");
    const QString pasta = tmp.path() + "/mavopdv-" + QString::number(geteuid());
    ASSERT_TRUE(QFile::link(alheia.path(), pasta));
    EXPECT_EQ(montar(6), "TRaizXML.Salvar\rA pasta temporária " + pasta + " não pertence a este usuário");
    EXPECT_TRUE(QDir(alheia.path()).isEmpty());

    // A folder of ours left open to others is closed again before the note goes in.
    QFile::remove(pasta);
    ASSERT_TRUE(QDir().mkdir(pasta));
    ASSERT_EQ(::chmod(QFile::encodeName(pasta).constData(), 0777), 0);
    ASSERT_EQ(montar(6), QString());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(pasta).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

} // namespace

// The maker as technical responsible only where the state asks for it; the accountant's CNPJ, else
// CPF, may download the note.
TEST_F(RaizXMLTest, TechnicalResponsibleByStateAndTheAccountantsDownload)
{
    struct Caso {
        const char *uf, *cnpjContador, *cpfContador;
        bool respTec;
        QString autXML;
    };
    const Caso casos[] = {
        {"SP", "", "", false, QString()},
        {"PR", "11.444.777/0001-61", "111.444.777-35", true, "11444777000161"},
        {"SP", "11.444.777/0001-00", "111.444.777-35", false, "11144477735"},
        {"AM", "", "123", true, QString()},
    };
    qint64 id = 60;
    for (const Caso &c : casos) {
        SCOPED_TRACE(std::string(c.uf) + " " + c.cnpjContador + " " + c.cpfContador);
        DadosEmpresa.UF = c.uf;
        DadosEmpresa.Contador.CNPJ = c.cnpjContador;
        DadosEmpresa.Contador.CPF = c.cpfContador;
        inserir("movimentacao", movimentoNFe(++id));
        inserir("itens", itemArroz(id, 1));
        ASSERT_EQ(montar(id), QString());
        EXPECT_EQ(nota().infRespTec.CNPJ, c.respTec ? TRaizXML::ProdutoPadrao().CNPJ : QString());
        EXPECT_EQ(nota().infRespTec.xContato, c.respTec ? TRaizXML::ProdutoPadrao().xContato : QString());
        ASSERT_EQ(nota().autXML.Count(), c.autXML.isEmpty() ? 0 : 1);
        if (!c.autXML.isEmpty()) {
            EXPECT_EQ(nota().autXML[0].CNPJCPF, c.autXML);
        }
    }
}

// Without the emitter's component the assembly configures its own from the settings and the company.
TEST_F(RaizXMLTest, OwnComponentTakesTheSettingsAndTheServerId)
{
    struct Caso {
        const char *idServ, *tpEmissao, *versao;
        qint64 idServidor;
        TfisTipoEmissao forma;
        TfisVersaoDF versaoDF;
    };
    const Caso casos[] = {
        {nullptr, nullptr, nullptr, 1, teNormal, ve400},
        {"7", "9", "0", 7, teOffLine, ve310},
        {"sete", "1", "1", 1, teNormal, ve400},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.idServ ? c.idServ : "sem configurações");
        // Settings of the row before would otherwise remain in the table and hide a default.
        executar("DELETE FROM configuracoes");
        if (c.idServ) {
            SetConfig("MYSQL", "IDSERV", c.idServ, db.conexao(), false);
            SetConfig("InfoGeral", "tpEmissao", c.tpEmissao, db.conexao(), false);
            SetConfig("NFe", "VersaoNFe", c.versao, db.conexao(), false);
            SetConfig("NFe", "pastaSchemas", TestEnv::schemaDir() + "/nfe-4.00", db.conexao(), false);
        }
        DadosEmpresa.UF = "PR";
        DadosEmpresa.Ambiente = 1;
        TRaizXML raiz(db.conexao());
        EXPECT_TRUE(raiz.bDestruirFx());
        EXPECT_EQ(raiz.nIdServidor(), c.idServidor);
        TConfiguracoesNFe &conf = raiz.FxNFe().Configuracoes();
        EXPECT_EQ(conf.Geral().FormaEmissao, c.forma);
        EXPECT_EQ(conf.Geral().VersaoDF, c.versaoDF);
        EXPECT_EQ(conf.Geral().ModeloDF(), moNFe);
        EXPECT_EQ(conf.WebServices().UF(), "PR");
        EXPECT_EQ(conf.WebServices().Ambiente, taProducao);
        EXPECT_FALSE(conf.Arquivos().Salvar);
        if (c.idServ) {
            EXPECT_EQ(conf.Arquivos().PathSchemas(), TestEnv::schemaDir() + "/nfe-4.00/");
        }
        EXPECT_EQ(raiz.ChaveNfe(), QString());
    }
    TRaizXML doEmissor(db.conexao(), &fx);
    EXPECT_FALSE(doEmissor.bDestruirFx());
    // Given a component, the assembly works on that same object and leaves its destruction to the
    // owner.
    EXPECT_EQ(&doEmissor.FxNFe(), &fx);
}

// antes, tagAntes and qrAntes are what the component holds before the build; modelo, tag and qr
// are what it must hold after. The switch of model also takes the version from 3.10 to 4.00 and,
// in the NFC-e row, the QR code from veqr100 to veqr200.
TEST_F(RaizXMLTest, AComponentSetForTheOtherModelTakesTheSettingsOfTheMovementsModel)
{
    inserir("movimentacao", movimentoNFe(11));
    inserir("itens", itemArroz(11, 1));
    inserir("contas", conta(11, 111, 25.9, "DI"));
    inserir("movimentacao", movimentoNFCe(12));
    inserir("itens", itemArroz(12, 1));
    inserir("contas", conta(12, 121, 25.9, "DI"));
    struct Caso {
        const char *nome;
        TfisModeloDF antes;
        TForcarGeracaoTag tagAntes;
        TfisVersaoQrCode qrAntes;
        qint64 movimento;
        TfisModeloDF modelo;
        TForcarGeracaoTag tag;
        TfisVersaoQrCode qr;
    };
    const Caso casos[] = {
        {"NF-e num componente de NFC-e", moNFCe, fgtNunca, veqr200, 11, moNFe, fgtSempre, veqr200},
        {"NFC-e num componente de NF-e", moNFe, fgtSempre, veqr100, 12, moNFCe, fgtNunca, veqr200},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TGeralConfNFe &g = fx.Configuracoes().Geral();
        g.setModeloDF(c.antes);
        g.ForcarGerarTagRejeicao938 = c.tagAntes;
        g.VersaoQRCode = c.qrAntes;
        g.VersaoDF = ve310;
        ASSERT_EQ(montar(c.movimento), QString());
        EXPECT_EQ(g.ModeloDF(), c.modelo);
        EXPECT_EQ(g.ModeloDFCodigo(), nota().Ide.modelo);
        EXPECT_EQ(g.ForcarGerarTagRejeicao938, c.tag);
        EXPECT_EQ(g.VersaoDF, ve400);
        EXPECT_EQ(g.VersaoQRCode, c.qr);
        EXPECT_EQ(nota().infNFe.Versao(), 4.0);
    }
    // A component already on the movement's model keeps its own settings.
    TGeralConfNFe &g = fx.Configuracoes().Geral();
    // The loop ended on the NFC-e row, so the component is already set for movement 12. This
    // value, which a switch of model would replace with fgtNunca, has to survive the build.
    g.ForcarGerarTagRejeicao938 = fgtSomenteProducao;
    ASSERT_EQ(montar(12), QString());
    EXPECT_EQ(g.ForcarGerarTagRejeicao938, fgtSomenteProducao);
}

// Validar works on the note already in the component: raiz here is a new object with no
// Movimentacao set, and the note was built by another one inside montar.
TEST_F(RaizXMLTest, ValidarListsTheRejectionsOfTheBuiltNote)
{
    inserir("movimentacao", movimentoNFCe(8));
    inserir("itens", itemArroz(8, 1));
    ASSERT_EQ(montar(8), QString());
    TRaizXML raiz(db.conexao(), &fx);
    const TReturnString boa = raiz.Validar();
    EXPECT_FALSE(boa.HasError) << boa.Value.toStdString();
    // The note keeps the environment it was built with, so changing the component alone makes the
    // two differ and gives rejection 252.
    fx.Configuracoes().WebServices().Ambiente = taProducao;
    const TReturnString ruim = raiz.Validar();
    EXPECT_TRUE(ruim.HasError);
    EXPECT_TRUE(ruim.Value.contains("252-Rejeição: Ambiente informado diverge")) << ruim.Value.toStdString();
}
