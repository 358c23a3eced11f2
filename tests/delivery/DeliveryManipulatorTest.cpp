#include "DeliveryStandInProcesso.h"

#include "core/Clock.h"
#include "core/ConfigTable.h"
#include "core/MachineId.h"
#include "core/SecretStore.h"
#include "delivery/DeliveryManipulator.h"
#include "mail/MailSender.h"
#include "SmtpStandin.h"
#include "support/ContadoresSessao.h"
#include "support/TestDatabase.h"
#include "support/TestEnv.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace delivery;

namespace {

// Builds an order whose parts each meet a rule of the import. Items 101 and 102 exist as products
// while 999 does not, and the priced items add up to the subtotal: 25 + 5 = 30. The spaces around
// the name, e-mail, postal code and " 102 " are deliberate, since the import has to trim them.
QByteArray pedidoSupermenu(const QString &id, const QString &fone)
{
    // The two-argument arg() fills both places in one pass, so a percent sign inside the id would
    // not be taken for a placeholder.
    return QStringLiteral(
               R"({"id":"%1","createdAt":"2026-12-16T12:10:00Z","subTotal":30,"deliveryFee":5,)"
               R"("customer":{"name":" ana souza ","phone":"%2","email":" ana@x.com "},)"
               R"("items":[{"name":"Pizza","quantity":1,"price":25,"externalCode":"101","observations":"sem cebola"},)"
               R"({"name":"Brinde","quantity":3,"price":0,"externalCode":"999"},{"name":"Refri","quantity":1,"price":5,"externalCode":" 102 "}],)"
               R"("payments":[{"name":"DINHEIRO","value":30,"prepaid":false,"changeFor":50}],)"
               R"("deliveryAddress":{"city":"CAMPINAS","neighborhood":"Jardim Sem Rota","streetName":"rua a","streetNumber":"10",)"
               R"("reference":"perto da praça","complement":"ap 3","postalCode":" 13000-000 ",)"
               R"("coordinates":{"latitude":-22.905612,"longitude":-47.06087}}})")
        .arg(id, fone)
        .toUtf8();
}

class DeliveryManipulatorTest : public ::testing::Test {
public:
    TTestHome home;
    TTestDatabase db;
    std::unique_ptr<TDeliveryStandInProcesso> standin;
    // Same day as the orders' createdAt but another hour, so a sale stamped 12:10:00 can only have
    // taken its time from the order, not from the clock.
    TManualClock relogio{QDateTime(QDate(2026, 12, 16), QTime(9, 30))};

    void SetUp() override
    {
        ASSERT_DB(db);
        Clock::install(&relogio);
        SetSerialMaquinaOverride(QStringLiteral("MAQ-DELIVERY"));
        standin = std::make_unique<TDeliveryStandInProcesso>(home.file("diario"));
        ASSERT_TRUE(standin->pronto());
        ASSERT_EQ(standin->controlar("chave Chave-Loja"), "ok");
        ASSERT_EQ(standin->controlar("credenciais cli-sh seg-sh loja senha"), "ok");
        config("URLSupermenu", standin->url("/pdv"));
        config("URLIfood", standin->url());
        config("CADeliveryWeb", TestEnv::binaryDir() + "/testpki/ca.pem");
        // Equal to the serial set above except for the outer spaces. The tests that poll therefore
        // also show that the spaces are ignored when the machine is compared.
        config("MaquinaDeliveryWeb", " MAQ-DELIVERY ");
        // The route fees matter: an order from a neighborhood that names no route is given the
        // route with its delivery fee, so a fee of 5 leads to route 2. Products 101 and 102 are
        // the external codes used in the orders, and stock 1 is the default for sold items.
        sql(R"(INSERT INTO grupo_produtos (idGrupoProduto, descricao) VALUES (1, 'Geral');
               INSERT INTO produtos (idProduto, idgrupoProduto, nome, cstICMS) VALUES (101, 1, 'PIZZA GRANDE', '102'), (102, 1, 'REFRIGERANTE', '500');
               INSERT INTO produtos_estoque (idProduto, idEstoque, estoque) VALUES (101, 1, 10), (102, 1, 10);
               INSERT INTO cidades (codCidade, cidade, uf) VALUES ('3509502', 'Campinas', 'SP');
               INSERT INTO rotas (idRota, nome, taxaEntrega) VALUES (1, 'Centro', 3), (2, 'Longe', 5);
               INSERT INTO configuracoes (grupo, chave, valor) VALUES ('INFOGERAL', 'IDESTOQUEPADRAOVENDA', '1');)");
    }
    void TearDown() override
    {
        TDeliveryManipulator::DeleteInstance();
        SetSerialMaquinaOverride(QString());
        Clock::install(nullptr);
        standin.reset();
    }
    void config(const QString &chave, const QString &valor) { SetConfig("DeliveryWeb", chave, valor, db.conexao(), true); }
    // For settings that hold keys and passwords: the value is protected with the store's scope
    // before it is written, the form in which the manager expects to read it.
    void segredo(const QString &chave, const QString &valor) { config(chave, ProtegerSegredo(valor, TEscopoSegredo::Loja)); }
    void sql(const QString &texto)
    {
        // A failed ASSERT leaves only this helper. The test is marked as failed but goes on with
        // its next line.
        QString erro;
        ASSERT_TRUE(db.runSql(texto, &erro)) << erro.toStdString();
    }
    void supermenu() { segredo("Chave2Me", "Chave-Loja"); }
    void ifood()
    {
        config("CredencialIfood", "cli-sh");
        segredo("SenhaShIfood", "seg-sh");
        config("UsuarioIfood", "loja");
        segredo("SenhaIfood", "senha");
    }
    // Iniciar() is needed before Refresh() does anything; a manager that was only obtained does
    // not poll. The clients are already built by GetInstance(), so the credentials must be stored
    // before this call.
    TDeliveryManipulator &manager()
    {
        TDeliveryManipulator &m = TDeliveryManipulator::GetInstance(&db.conexao());
        m.Iniciar();
        return m;
    }
    // Sees committed data only, not what db.conexao() holds in an open transaction.
    // APollCommitsNothingOfTheCountersWork depends on that difference.
    QString valor(const QString &consulta) { return db.scalar(consulta); }
    // Lists the recorded requests of one HTTP method, in the order of the diary, as path, space,
    // body. A request without a body keeps the trailing space, which is why expected values such
    // as "/pdv/events:polling " end in one.
    QStringList caminhos(const QString &metodo)
    {
        QStringList r;
        for (const QJsonObject &o : standin->diario())
            if (o["metodo"].toString() == metodo) r << o["caminho"].toString() + QLatin1Char(' ') + o["corpo"].toString();
        return r;
    }
};

}  // namespace

TEST_F(DeliveryManipulatorTest, PublicConstructorAndMissingConnectionAreRefused)
{
    // The inner catch checks the message and throws again, so that EXPECT_THROW can still check
    // the type.
    EXPECT_THROW(
        {
            try {
                TDeliveryManipulator m;
            } catch (const EMavoError &e) {
                EXPECT_EQ(e.message().toStdString(), "Para obter um TDeliveryManipulator invoque o método GetIntance");
                throw;
            }
        },
        EMavoError);
    try {
        TDeliveryManipulator::GetInstance(nullptr);
        FAIL();
    } catch (const EMavoError &e) {
        EXPECT_EQ(e.message().toStdString(), "TDeliveryManipulator.GetInstance: Informe o conector para o TDeliveryManipulator");
    }
}

TEST_F(DeliveryManipulatorTest, ClientsFollowTheSettingsPresent)
{
    struct Caso {
        const char *nome;
        bool sm, ifd;
        std::vector<TTipoDeliveryWeb> clientes;
    };
    const Caso casos[] = {
        {"neither", false, false, {}},
        {"Supermenu key only", true, false, {TTipoDeliveryWeb::td2Me}},
        {"iFood only", false, true, {TTipoDeliveryWeb::tdIfood}},
        {"both, Supermenu first", true, true, {TTipoDeliveryWeb::td2Me, TTipoDeliveryWeb::tdIfood}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // Removes what the previous case stored; otherwise the "iFood only" case would still find
        // the Supermenu key and get two clients.
        sql("DELETE FROM configuracoes WHERE chave IN ('CHAVE2ME', 'CREDENCIALIFOOD', 'SENHASHIFOOD', 'USUARIOIFOOD', 'SENHAIFOOD');");
        if (c.sm) supermenu();
        if (c.ifd) ifood();
        TDeliveryManipulator &m = TDeliveryManipulator::GetInstance(&db.conexao());
        std::vector<TTipoDeliveryWeb> tipos;
        // The order of the clients counts as well: with both platforms configured, Supermenu comes
        // before iFood.
        for (const auto &cl : m.Clientes()) tipos.push_back(cl->TipoDelivery());
        EXPECT_EQ(tipos, c.clientes);
        EXPECT_EQ(m.Timer().interval(), 30000);
        EXPECT_EQ(StatusDelivery::Manipulador(), &m);
        // The database holds no sale 7, so the change is answered with a message instead of an
        // exception, whether there are clients or not.
        const TReturnBoolean semCliente = m.SetStatusOrder(7, "X", TStatusOrder::soApproved);
        EXPECT_EQ(semCliente.Mensage.toStdString(), "Objeto não encontrado.");
        // Deleting the instance also clears the pointer StatusDelivery keeps to it, and makes the
        // next GetInstance() build its clients from the new settings.
        TDeliveryManipulator::DeleteInstance();
        EXPECT_EQ(StatusDelivery::Manipulador(), nullptr);
    }
}

TEST_F(DeliveryManipulatorTest, OnePendingApprovalAmongThreeEventsImportsOneSaleWithItsCustomerAndItems)
{
    supermenu();
    // The stored phone has bare digits while the order writes "(19) 3234-5678", so customer 40 is
    // found only if punctuation is left out of the comparison.
    sql("INSERT INTO pessoas (idPessoa, razaoSocial, tel) VALUES (40, 'CLIENTE ANTIGO', '1932345678');");
    ASSERT_EQ(standin->controlar("pedido 2me P-1 " + pedidoSupermenu("P-1", "(19) 3234-5678")), "ok");
    ASSERT_EQ(standin->controlar("evento 2me e1 PENDING_APPROVAL P-1"), "ok");
    ASSERT_EQ(standin->controlar("evento 2me e2 CONFIRMED P-0"), "ok");
    ASSERT_EQ(standin->controlar("evento 2me e3 CANCELLED P-9"), "ok");
    TDeliveryManipulator &m = manager();
    m.Refresh();

    EXPECT_EQ(valor("SELECT GROUP_CONCAT(CONCAT(id, ':', code, ':', tpDeliveryWeb) ORDER BY id) FROM vendas_eventos"),
              "e1:PENDING_APPROVAL:0,e2:CONFIRMED:0,e3:CANCELLED:0");
    ASSERT_EQ(valor("SELECT COUNT(*) FROM vendas"), "1");
    // Values the import derives: the change is 50 - 30 = 20, the city name becomes its code
    // 3509502, reference and complement are joined into one field, and the coordinates are rounded
    // to four decimals. "Jardim Sem Rota" names no route, so the fee of 5 selects route 2.
    EXPECT_EQ(valor("SELECT CONCAT_WS('|', status, tpDelivery, idCliente, razaoSocial, correlationId, tpDeliveryWeb, dtVenda, hrVenda, "
                    "subtotal, vTroco, codCidade, bairro, logradouro, numero, complemento, cep, cel, latitude, longitude, idRota) FROM vendas"),
              "P|2|40|ANA SOUZA|P-1|0|2026-12-16|12:10:00|30|20|3509502|JARDIM SEM ROTA|RUA A|10|PERTO DA PRAÇA AP 3|13000-000|1932345678|"
              "-22.9056|-47.0609|2");
    // The text shows the 50,00 the customer will pay with, not the change of 20,00 kept in vTroco.
    // Entries are separated by a carriage return, and the item without a product is told here
    // instead of being dropped in silence.
    EXPECT_EQ(valor("SELECT obs FROM vendas").toStdString(),
              "Pagamento: DINHEIRO Valor: R$ 30,00 Pago: Não Troco: R$ 50,00\rItem não importado: Brinde (código 999) qtd 3");
    // Numbering follows the imported items, not the position in the order: Refri is third in the
    // order but becomes item 2, because Brinde is left out. Name and cstICMS come from the
    // product, the observation from the order.
    EXPECT_EQ(valor("SELECT GROUP_CONCAT(CONCAT_WS('|', idItem, idProduto, nome, tipo, qtde, valUn, vTotal, idEstoque, dtInclusao, cstICMS, "
                    "IFNULL(obs, '')) ORDER BY idItem SEPARATOR ';') FROM itens_vendas"),
              "1|101|PIZZA GRANDE|P|1|25|25|1|2026-12-16|102|sem cebola;2|102|REFRIGERANTE|P|1|5|5|1|2026-12-16|500|");
    EXPECT_EQ(valor("SELECT COUNT(*) FROM pessoas"), "1");   // found by phone, not inserted again
    // One request acknowledges the three events together. value(0) yields an empty string if
    // nothing was posted, so the check then fails instead of reading past the end of the list.
    EXPECT_EQ(caminhos("POST").value(0).toStdString(),
              R"(/pdv/events/acknowledgment [{"id" : "e1"}, {"id" : "e2"}, {"id" : "e3"}])");
    EXPECT_EQ(standin->controlar("pendentes 2me"), "ok 0");
    const auto &alertas = m.Alertas().Mostrados();
    ASSERT_EQ(alertas.size(), 2);
    EXPECT_EQ(alertas[0].first, "Erro Delivery");
    EXPECT_EQ(alertas[0].second.toStdString(), "Pedido P-1: Item não importado: Brinde (código 999) qtd 3");
    EXPECT_EQ(alertas[1], qMakePair(QStringLiteral("Delivery Web"), QStringLiteral("Novos pedidos em espera.")));
    EXPECT_EQ(m.Alertas().Abertos().size(), 2);

    // Committed: another connection sees it.
    auto outra = db.newConnection();
    QSqlQuery q(outra->database());
    ASSERT_TRUE(q.exec("SELECT COUNT(*) FROM vendas") && q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
}

TEST_F(DeliveryManipulatorTest, IfoodOrderGetsIntegrationAndItsCustomerByTaxIdOrName)
{
    ifood();
    // The tax number has punctuation and spaces, and the name Bruno differs from the OUTRO NOME
    // stored under that number, so a match with person 50 can only come from the digits of the tax
    // number.
    const QByteArray comCpf = R"({"reference":"R-1","subTotal":10,"deliveryFee":3,)"
                              R"("customer":{"name":"Bruno","taxPayerIdentificationNumber":" 123.456.789-09 ","phone":" 0800 123 "},)"
                              R"("payment":{"label":"Cartão online"},"deliveryAddress":{"neighborhood":"centro"}})";
    // Without a tax number the name decides. Its quotation marks must survive both the JSON and
    // the database lookup for person 51 to be found.
    const QByteArray semCpf = R"({"reference":"R-2","subTotal":10,"customer":{"name":"Bar do \"Zé\""}})";
    ASSERT_EQ(standin->controlar("pedido ifood R-1 " + comCpf), "ok");
    ASSERT_EQ(standin->controlar("pedido ifood R-2 " + semCpf), "ok");
    ASSERT_EQ(standin->controlar("evento ifood i1 PLACED R-1"), "ok");
    ASSERT_EQ(standin->controlar("evento ifood i2 PLACED R-2"), "ok");
    sql(R"(INSERT INTO pessoas (idPessoa, razaoSocial, cpfCnpj) VALUES (50, 'OUTRO NOME', '12345678909'), (51, 'Bar do "Zé"', NULL);)");
    TDeliveryManipulator &m = manager();
    m.Refresh();
    // CONCAT_WS leaves NULLs out. R-2 has neither address nor fee, so its idRota is NULL and the
    // lone 1 in its result is tpDeliveryWeb. The phone of R-1 is trimmed but keeps its inner
    // space.
    EXPECT_EQ(valor("SELECT GROUP_CONCAT(CONCAT_WS('|', correlationId, idCliente, cel, obs, idRota, tpDeliveryWeb, cpfCnpj) ORDER BY correlationId "
                    "SEPARATOR ';') FROM vendas"),
              "R-1|50|0800 123|Pagamento: Cartão online|1|1|12345678909;R-2|51||Pagamento: |1|");
    const QStringList posts = caminhos("POST");
    // Unlike the acknowledgment, which covers both events at once, the integration status is sent
    // once per order and has no body.
    EXPECT_TRUE(posts.contains("/v1.0/orders/R-1/statuses/integration ")) << posts.join("\n").toStdString();
    EXPECT_TRUE(posts.contains("/v1.0/orders/R-2/statuses/integration "));
    EXPECT_TRUE(posts.contains(R"(/v1.0/events/acknowledgment [{"id" : "i1"}, {"id" : "i2"}])"));
    EXPECT_EQ(standin->controlar("status ifood R-1"), "ok integration");
}

TEST_F(DeliveryManipulatorTest, FailedFetchOrInsertLeavesTheEventForTheNextPollAndAnOrderIsNeverImportedTwice)
{
    supermenu();
    ASSERT_EQ(standin->controlar("pedido 2me P-1 " + pedidoSupermenu("P-1", "11999990000")), "ok");
    ASSERT_EQ(standin->controlar("pedido 2me P-2 " + pedidoSupermenu("P-2", "11888880000")), "ok");
    ASSERT_EQ(standin->controlar("evento 2me e1 PENDING_APPROVAL P-1"), "ok");
    ASSERT_EQ(standin->controlar("evento 2me e2 PENDING_APPROVAL P-2"), "ok");
    // The trailing 1 limits the fault to one request, so the next poll can fetch P-1.
    ASSERT_EQ(standin->controlar("falha /pdv/orders/P-1 500 1"), "ok");
    // The first insert of an item of P-2's sale is refused by the database.
    sql(R"(CREATE TABLE falha_itens (n INT NOT NULL) ENGINE=Aria TRANSACTIONAL=0;
           INSERT INTO falha_itens VALUES (1);
           DELIMITER //
           CREATE TRIGGER recusa_item BEFORE INSERT ON itens_vendas FOR EACH ROW
           BEGIN
             IF (SELECT n FROM falha_itens) > 0 THEN
               UPDATE falha_itens SET n = n - 1;
               SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'item recusado';
             END IF;
           END//
           DELIMITER ;)");
    TDeliveryManipulator &m = manager();
    m.Refresh();
    // Nothing of either order stayed; both events wait at the platform.
    EXPECT_EQ(valor("SELECT COUNT(*) FROM vendas"), "0");
    EXPECT_EQ(valor("SELECT COUNT(*) FROM pessoas"), "0");
    EXPECT_EQ(valor("SELECT COUNT(*) FROM vendas_eventos"), "0");
    EXPECT_EQ(standin->controlar("pendentes 2me"), "ok 2");
    // The failures of one poll are gathered in a single alert, so both orders are looked for in
    // the same text.
    ASSERT_EQ(m.Alertas().Mostrados().size(), 1);
    EXPECT_EQ(m.Alertas().Mostrados()[0].first, "Erro Delivery");
    EXPECT_TRUE(m.Alertas().Mostrados()[0].second.contains("Pedido P-1 não importado: Internal Server Error"));
    EXPECT_TRUE(m.Alertas().Mostrados()[0].second.contains("Pedido P-2 não importado: itens_vendas: ")) << m.Alertas().Mostrados()[0].second.toStdString();

    // Next poll: both imported once.
    m.Refresh();
    EXPECT_EQ(valor("SELECT GROUP_CONCAT(correlationId ORDER BY correlationId) FROM vendas"), "P-1,P-2");
    // Two items for each of the two orders, as Brinde has no product. Rows left from the refused
    // attempt would raise the count.
    EXPECT_EQ(valor("SELECT COUNT(*) FROM itens_vendas"), "4");
    EXPECT_EQ(standin->controlar("pendentes 2me"), "ok 0");

    // The platform sends an event again (an acknowledgment lost, the program stopped before it):
    // recorded once, acknowledged, never imported a second time.
    ASSERT_EQ(standin->controlar("evento 2me e1 PENDING_APPROVAL P-1"), "ok");
    m.Refresh();
    EXPECT_EQ(valor("SELECT COUNT(*) FROM vendas"), "2");
    // Still one row for each event id: the repeated e1 adds none.
    EXPECT_EQ(valor("SELECT COUNT(*) FROM vendas_eventos"), "2");
    EXPECT_EQ(standin->controlar("pendentes 2me"), "ok 0");
}

TEST_F(DeliveryManipulatorTest, ImportCommittedBeforeAStopIsNotRepeatedByTheNextRun)
{
    supermenu();
    ASSERT_EQ(standin->controlar("pedido 2me P-1 " + pedidoSupermenu("P-1", "11999990000")), "ok");
    ASSERT_EQ(standin->controlar("evento 2me e1 PENDING_APPROVAL P-1"), "ok");
    // The acknowledgment never arrives: the program stops between import and acknowledgment.
    ASSERT_EQ(standin->controlar("falha /pdv/events/acknowledgment queda"), "ok");
    manager().Refresh();
    EXPECT_EQ(valor("SELECT COUNT(*) FROM vendas"), "1");
    EXPECT_EQ(standin->controlar("pendentes 2me"), "ok 1");
    // The next manager starts with nothing in memory, so it can recognise the order only by what
    // the database holds.
    TDeliveryManipulator::DeleteInstance();

    ASSERT_EQ(standin->controlar("limpar-falhas"), "ok");
    TDeliveryManipulator &m = manager();
    m.Refresh();
    EXPECT_EQ(valor("SELECT COUNT(*) FROM vendas"), "1");
    EXPECT_EQ(standin->controlar("pendentes 2me"), "ok 0");
    // The alerts belong to the new instance. An order already imported is neither announced as new
    // nor reported as an error.
    EXPECT_TRUE(m.Alertas().Mostrados().isEmpty());
}

TEST_F(DeliveryManipulatorTest, ItemsTakeTheStockSettingAsItStandsAtEachOrder)
{
    supermenu();
    // The same manager serves all the cases, so a setting read once and kept would fail from the
    // second case on. Spaces around the number are ignored, and text that is no number gives stock
    // 0.
    TDeliveryManipulator &m = manager();
    const struct {
        const char *valor;
        const char *estoque;
    } casos[] = {{"2", "2"}, {" 3 ", "3"}, {"loja", "0"}};
    int n = 0;
    for (const auto &caso : casos) {
        SCOPED_TRACE(caso.valor);
        const QString id = QStringLiteral("P-%1").arg(++n);
        sql(QStringLiteral("UPDATE configuracoes SET valor = '%1' WHERE chave = 'IDESTOQUEPADRAOVENDA';").arg(caso.valor));
        ASSERT_EQ(standin->controlar("pedido 2me " + id.toUtf8() + ' ' + pedidoSupermenu(id, "1190000000" + QString::number(n))), "ok");
        ASSERT_EQ(standin->controlar("evento 2me e" + QByteArray::number(n) + " PENDING_APPROVAL " + id.toUtf8()), "ok");
        m.Refresh();
        // DISTINCT folds the order's two items into one value; items with different stocks would
        // show up as a list and fail the comparison.
        EXPECT_EQ(valor(QStringLiteral("SELECT GROUP_CONCAT(DISTINCT i.idEstoque) FROM itens_vendas i JOIN vendas v ON v.idVenda = i.idVenda "
                                       "WHERE v.correlationId = '%1'").arg(id)),
                  caso.estoque);
    }
}

TEST_F(DeliveryManipulatorTest, CreatingTheManagerReadsNoProductAndTheFirstImportFindsThem)
{
    supermenu();
    // Measures the rows the session reads while the manager is created. The counter starts just
    // before GetInstance() and is read before DeleteInstance(), so the cleanup is not counted.
    const auto criar = [this] {
        TContadoresSessao contadores(db.conexao());
        TDeliveryManipulator::GetInstance(&db.conexao());
        const qlonglong linhas = contadores.linhasLidas();
        TDeliveryManipulator::DeleteInstance();
        return linhas;
    };
    const qlonglong comDois = criar();
    // Uses MariaDB's sequence tables. The new ids run from 1001 to 4000, clear of the products 101
    // and 102 that the order needs.
    sql("INSERT INTO produtos (idProduto, idgrupoProduto, nome, cstICMS) SELECT 1000 + seq, 1, CONCAT('PRODUTO ', seq), '102'"
        " FROM seq_1_to_3000;"
        "INSERT INTO produtos_estoque (idProduto, idEstoque, estoque) SELECT 1000 + seq, 1, 5 FROM seq_1_to_3000;");
    const qlonglong comMuitos = criar();
    // Compares two creations instead of setting an absolute limit, so the fixed cost of reading
    // settings cancels out. Loading the products would add at least 3000 rows, far above the
    // margin of 300.
    EXPECT_LT(comMuitos - comDois, 300) << "rows read at creation: " << comDois << " with 2 products, " << comMuitos << " with 3002";

    ASSERT_EQ(standin->controlar("pedido 2me P-1 " + pedidoSupermenu("P-1", "(19) 3234-5678")), "ok");
    ASSERT_EQ(standin->controlar("evento 2me e1 PENDING_APPROVAL P-1"), "ok");
    manager().Refresh();
    EXPECT_EQ(valor("SELECT GROUP_CONCAT(CONCAT_WS('|', idItem, idProduto, nome) ORDER BY idItem SEPARATOR ';') FROM itens_vendas"),
              "1|101|PIZZA GRANDE;2|102|REFRIGERANTE");
}

// What the customer ordered and paid is what the sale holds: a pizza's priced sub-item and
// addition are its surcharge, its discount its discount, and the order's discount beyond its items'
// own is spread over the items by their value. An order whose items do not reach its total less
// the delivery fee is imported all the same, the difference told in `obs` and in the alert.
TEST_F(DeliveryManipulatorTest, ItemsCarryTheirSubItemsAdditionsAndDiscountsAndTheOrderMustAddUp)
{
    supermenu();
    // The pizza is 30 plus 5 for the sub-item and 1 for the addition, and the drinks are 2 x 5,
    // giving the subtotal of 46. With the fee of 5 and the discount of 6 the right total is 45, so
    // P-1 adds up and P-2, sent with 50, does not.
    const auto pedido = [](const char *id, const char *total) {
        return QStringLiteral(
                   R"({"id":"%1","createdAt":"2026-12-16T12:10:00Z","subTotal":46,"deliveryFee":5,"discount":6,"totalPrice":%2,)"
                   R"("items":[{"name":"Pizza","quantity":1,"price":30,"subItemsPrice":5,"addition":1,"discount":2,"externalCode":"101",)"
                   R"("subItems":[{"name":"Borda recheada","quantity":1,"price":5}]},)"
                   R"({"name":"Refri","quantity":2,"price":5,"externalCode":"102"}],)"
                   R"("payments":[{"name":"PIX","value":%2,"prepaid":true}]})")
            .arg(QLatin1String(id), QLatin1String(total))
            .toUtf8();
    };
    ASSERT_EQ(standin->controlar("pedido 2me P-1 " + pedido("P-1", "45")), "ok");
    ASSERT_EQ(standin->controlar("pedido 2me P-2 " + pedido("P-2", "50")), "ok");
    ASSERT_EQ(standin->controlar("evento 2me e1 PENDING_APPROVAL P-1"), "ok");
    ASSERT_EQ(standin->controlar("evento 2me e2 PENDING_APPROVAL P-2"), "ok");
    TDeliveryManipulator &m = manager();
    m.Refresh();

    const QString itens = QStringLiteral("SELECT GROUP_CONCAT(CONCAT_WS('|', i.idItem, i.qtde, i.valUn, i.vSubTotal, "
                                         "COALESCE(i.vAcrescimo, 0), COALESCE(i.vDesconto, 0), i.vTotal) ORDER BY i.idItem SEPARATOR ';') FROM itens_vendas i JOIN vendas v ON v.idVenda = "
                                         "i.idVenda WHERE v.correlationId = '%1'");
    // 4,00 of the order's 6,00 are beyond the pizza's own 2,00: 3,00 on its 30,00, 1,00 on the 10,00.
    for (const char *id : {"P-1", "P-2"}) {
        SCOPED_TRACE(id);
        // The pizza ends at 30 + 6 - 5 = 31 and the drinks at 10 - 1 = 9, 40 in all. Both orders
        // give the same items, because a total that does not match changes none of their values.
        EXPECT_EQ(valor(itens.arg(QLatin1String(id))).toStdString(), "1|1|30|30|6|5|31;2|2|5|10|0|1|9");
    }
    EXPECT_EQ(valor("SELECT obs FROM vendas WHERE correlationId = 'P-1'").toStdString(), "Pagamento: PIX Valor: R$ 45,00 Pago: Sim");
    // P-2 without its fee is 50 - 5 = 45 against items of 40. For P-1 it is 45 - 5 = 40, so
    // nothing is added to its text.
    const std::string diferenca = "Diferença de R$ 5,00 entre o pedido sem a entrega (R$ 45,00) e os itens importados (R$ 40,00)";
    EXPECT_EQ(valor("SELECT obs FROM vendas WHERE correlationId = 'P-2'").toStdString(), "Pagamento: PIX Valor: R$ 50,00 Pago: Sim\r" + diferenca);
    const auto &alertas = m.Alertas().Mostrados();
    ASSERT_EQ(alertas.size(), 2);
    EXPECT_EQ(alertas[0].first, "Erro Delivery");
    EXPECT_EQ(alertas[0].second.toStdString(), "Pedido P-2: " + diferenca);
}

TEST_F(DeliveryManipulatorTest, OtherMachinesAndAFailedTokenRenewalDoNotPoll)
{
    supermenu();
    ifood();
    // With an event waiting, a poll that ran by mistake would have something to fetch and
    // acknowledge.
    ASSERT_EQ(standin->controlar("evento 2me e1 CONFIRMED P-1"), "ok");
    struct Caso {
        const char *nome;
        QString maquina;
        bool iniciar;
    };
    // Each case fails one condition only: the last one names the right machine, so the missing
    // Iniciar() is all that holds the poll back.
    const Caso casos[] = {{"another machine", "OUTRA", true}, {"no machine named", "", true}, {"not started", "MAQ-DELIVERY", false}};
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        config("MaquinaDeliveryWeb", c.maquina);
        TDeliveryManipulator &m = TDeliveryManipulator::GetInstance(&db.conexao());
        if (c.iniciar) m.Iniciar();
        const int antes = int(standin->diario().size());
        m.Refresh();
        // Compares the whole diary, so not even a token request may go out.
        EXPECT_EQ(int(standin->diario().size()), antes);
        TDeliveryManipulator::DeleteInstance();
    }
    config("MaquinaDeliveryWeb", "MAQ-DELIVERY");
    TDeliveryManipulator &m = manager();
    // Only iFood uses this token, yet its failed renewal stops the poll for both platforms.
    ASSERT_EQ(standin->controlar("falha /oauth/token 401"), "ok");
    m.Refresh();
    ASSERT_EQ(m.Alertas().Mostrados().size(), 1);
    EXPECT_EQ(m.Alertas().Mostrados()[0], qMakePair(QStringLiteral("Erro Delivery"), QStringLiteral("Entrar em contato com Suporte.")));
    EXPECT_EQ(standin->controlar("pendentes 2me"), "ok 1");   // the Supermenu poll did not run either
    EXPECT_TRUE(caminhos("GET").isEmpty());
    // Status changes still reach the platform.
    ASSERT_EQ(standin->controlar(R"(pedido 2me P-1 {"id":"P-1"})"), "ok");
    // No sale was stored for P-1, so the id is 0 and the order is found by its platform code.
    EXPECT_FALSE(m.SetStatusOrder(0, "P-1", TStatusOrder::soApproved).HasError);
}

// The mail of a note or a password reminder waits on its server as a device does: the order poll
// on the shared connection skips meanwhile and runs after it.
TEST_F(DeliveryManipulatorTest, NoPollWhileAMailWaitsOnItsServer)
{
    supermenu();
    TDeliveryManipulator &m = manager();
    QTemporaryDir pasta;
    ASSERT_TRUE(pasta.isValid());
    TSmtpStandin smtp(pasta.filePath("caixa"));
    // The mail server stays silent, so the send ends in failure once the limit of 1000 ms has
    // passed. That leaves time for many firings of the 20 ms timer.
    smtp.setModo(TSmtpStandin::Modo::Silencio);
    ASSERT_TRUE(smtp.iniciar());
    TMailConta conta;
    conta.servidor = "127.0.0.1";
    conta.porta = smtp.serverPort();
    conta.emailRemetente = "loja@mavo.test";
    conta.tempoLimiteMs = 1000;
    TMailMensagem msg;
    msg.para = {"ana@mavo.test"};
    msg.assunto = "NFC-e";
    msg.corpo = "Sua nota.";

    // The manager's poll as its timer runs it, every few milliseconds during the mail.
    int disparos = 0;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++disparos;
        m.Refresh();
    });
    timer.start();
    QString erro;
    EXPECT_FALSE(TMailSender::EnviarSemTravar(conta, msg, erro));
    timer.stop();
    // Proves that timers did run during the send; without it the check for no GET could pass
    // merely because Refresh() was never called.
    EXPECT_GT(disparos, 0);
    EXPECT_TRUE(caminhos("GET").isEmpty()) << caminhos("GET").join(' ').toStdString();
    m.Refresh();
    // Exactly one request: no event is queued, so no order is fetched after the poll.
    EXPECT_EQ(caminhos("GET"), QStringList{"/pdv/events:polling "});
}

TEST(DeliveryPagamentoTest, PaymentLinesAndChange)
{
    TOrder o;
    o.Payment = std::make_shared<TPayment>();
    o.Payment->Label = QStringLiteral("Crédito");
    EXPECT_EQ(TextoPagamento(o).toStdString(), "Pagamento: Crédito");
    // With no entry in Payments, the text falls back on the label of the single Payment, and there
    // is no change to add up.
    EXPECT_EQ(SomaTroco(o), Currency());
    TPayment dinheiro, pix;
    dinheiro.Name = "DINHEIRO";
    dinheiro.Value = Currency::parse("30");
    dinheiro.ChangeFor = Currency::parse("50");
    pix.Name = "PIX";
    pix.Value = Currency::parse("1234.5");
    pix.Prepaid = true;
    // Payment is still set to "Crédito" here, yet the text no longer shows it: once the list has
    // entries, they take its place.
    o.Payments = {dinheiro, pix};
    EXPECT_EQ(TextoPagamento(o).toStdString(),
              "Pagamento: DINHEIRO Valor: R$ 30,00 Pago: Não Troco: R$ 50,00\rPagamento: PIX Valor: R$ 1.234,50 Pago: Sim");
    // Only the cash entry names an amount to be changed: 50 - 30 = 20. PIX has none and adds
    // nothing, rather than minus its value.
    EXPECT_EQ(SomaTroco(o), Currency::parse("20"));
}

// The poll works on a connection of its own: what the counter's connection holds uncommitted (a
// closing's or a withdrawal's work under way) is neither committed nor rolled back by it.
TEST_F(DeliveryManipulatorTest, APollCommitsNothingOfTheCountersWork)
{
    supermenu();
    ASSERT_EQ(standin->controlar("pedido 2me P-1 " + pedidoSupermenu("P-1", "11999990000")), "ok");
    ASSERT_EQ(standin->controlar("evento 2me e1 PENDING_APPROVAL P-1"), "ok");
    TDeliveryManipulator &m = manager();
    QSqlQuery q(db.conexao().database());
    ASSERT_TRUE(q.exec("INSERT INTO caixas (idCaixa, descricao) VALUES (7, 'EM ANDAMENTO')"));
    m.Refresh();
    EXPECT_EQ(valor("SELECT COUNT(*) FROM vendas WHERE correlationId = 'P-1'"), "1");
    // A 1 here would mean that the poll had committed the counter's open transaction. The commit
    // that follows covers the opposite case, because a row already rolled back could not be stored
    // by it.
    EXPECT_EQ(valor("SELECT COUNT(*) FROM caixas WHERE idCaixa = 7"), "0");
    // The counter's work is still its own: committed now, it is stored.
    ASSERT_TRUE(db.conexao().Commit());
    EXPECT_EQ(valor("SELECT COUNT(*) FROM caixas WHERE idCaixa = 7"), "1");

    // A poll whose import fails leaves the counter's work alone too.
    ASSERT_EQ(standin->controlar("pedido 2me P-2 " + pedidoSupermenu("P-2", "11888880000")), "ok");
    ASSERT_EQ(standin->controlar("evento 2me e2 PENDING_APPROVAL P-2"), "ok");
    ASSERT_EQ(standin->controlar("falha /pdv/orders/P-2 500 1"), "ok");
    ASSERT_TRUE(q.exec("INSERT INTO caixas (idCaixa, descricao) VALUES (8, 'EM ANDAMENTO')"));
    m.Refresh();
    EXPECT_EQ(valor("SELECT COUNT(*) FROM vendas WHERE correlationId = 'P-2'"), "0");
    ASSERT_TRUE(db.conexao().Commit());
    EXPECT_EQ(valor("SELECT COUNT(*) FROM caixas WHERE idCaixa = 8"), "1");
}

// An iFood order stored while its integration never went out (the program stopped after the
// commit): the event comes again, the order is not imported again, and it is told integrated.
TEST_F(DeliveryManipulatorTest, AnOrderFoundImportedIsToldIntegratedAgain)
{
    ifood();
    ASSERT_EQ(standin->controlar(R"(pedido ifood R-1 {"reference":"R-1","subTotal":10,"customer":{"name":"Bruno"}})"), "ok");
    ASSERT_EQ(standin->controlar("evento ifood i1 PLACED R-1"), "ok");
    // This fault hits one request, while the one on the acknowledgment has no count and lasts.
    // Together they leave the sale committed, the order not told integrated and its event still
    // pending.
    ASSERT_EQ(standin->controlar("falha /v1.0/orders/R-1/statuses/integration 500 1"), "ok");
    ASSERT_EQ(standin->controlar("falha /v1.0/events/acknowledgment 500"), "ok");
    manager().Refresh();
    EXPECT_EQ(valor("SELECT COUNT(*) FROM vendas WHERE correlationId = 'R-1'"), "1");
    EXPECT_NE(standin->controlar("status ifood R-1"), "ok integration");
    EXPECT_EQ(standin->controlar("pendentes ifood"), "ok 1");
    TDeliveryManipulator::DeleteInstance();
    ASSERT_EQ(standin->controlar("limpar-falhas"), "ok");

    TDeliveryManipulator &m = manager();
    m.Refresh();
    EXPECT_EQ(valor("SELECT COUNT(*) FROM vendas WHERE correlationId = 'R-1'"), "1");
    // The second run has nothing to import, so this status can only come from sending the
    // integration again for the sale it found stored.
    EXPECT_EQ(standin->controlar("status ifood R-1"), "ok integration") << caminhos("POST").join("\n").toStdString();
    EXPECT_EQ(standin->controlar("pendentes ifood"), "ok 0");
}
