#include "DeliveryStandInProcesso.h"

#include "core/Clock.h"
#include "core/ConfigTable.h"
#include "core/DeviceWait.h"
#include "delivery/ConfigDelivery.h"
#include "delivery/DeliveryWeb.h"
#include "support/TestDatabase.h"
#include "support/TestEnv.h"

#include <QTimer>
#include <gtest/gtest.h>

using namespace delivery;

namespace {

// The pieces join into one line without a newline, because a newline ends a control line. The
// amounts agree: 2 x 17.3 + 6.9 = 41.5, and with the 6.9 fee 48.4, the sum paid. unknownMember
// checks that a member the reader does not know does no harm.
const QByteArray kPedidoIfood =
    R"({"id":"int-1","reference":"REF-1","createdAt":"2026-12-16T08:15:30-03:00","subTotal":41.5,"deliveryFee":6.9,)"
    R"("customer":{"name":"Ana Souza","taxPayerIdentificationNumber":"123.456.789-09","phone":"(11) 98765-4321"},)"
    R"("items":[{"name":"Pizza","quantity":2,"price":17.3,"externalCode":"101","observations":"sem cebola",)"
    R"("subItems":[{"name":"Borda","quantity":1}]},{"name":"Refri","quantity":1,"price":6.9,"externalCode":"102"}],)"
    R"("payments":[{"name":"DINHEIRO","value":48.4,"prepaid":false,"changeFor":50}],)"
    R"("deliveryAddress":{"city":"Campinas","neighborhood":"Centro","streetName":"Rua A","streetNumber":"10",)"
    R"("coordinates":{"latitude":-22.9056,"longitude":-47.0608}},"unknownMember":{"x":1}})";

class DeliveryWebTest : public ::testing::Test {
public:
    TTestHome home;
    std::unique_ptr<TDeliveryStandInProcesso> standin;

    void SetUp() override
    {
        standin = std::make_unique<TDeliveryStandInProcesso>(home.file("diario"));
        ASSERT_TRUE(standin->pronto());
        // Must match what supermenu() sends as its authorization, and the next line must match the
        // values in ifood().
        ASSERT_EQ(standin->controlar("chave Chave-Loja 42"), "ok");
        ASSERT_EQ(standin->controlar("credenciais cli-1 s3cr&t= loja@teste senha+1"), "ok");
    }
    void TearDown() override
    {
        // The manual clocks are locals of the test bodies and are gone by now, so the installed
        // pointer must be dropped before more code asks for the time.
        Clock::install(nullptr);
        for (const QJsonObject &o : standin->diario())
            TestEnv::keepDocument(QStringLiteral("delivery"), TestEnv::currentTestName() + QStringLiteral("/pedidos.jsonl"),
                                  QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n');
        standin.reset();
    }
    TConexaoPlataforma conexao(const QString &caminho, int tempoLimiteMs = 30000) const
    {
        return {standin->url(caminho), TestEnv::binaryDir() + QStringLiteral("/testpki/ca.pem"), tempoLimiteMs};
    }
    std::unique_ptr<TDelivery2Me> supermenu()
    {
        auto c = std::make_unique<TDelivery2Me>(conexao("/pdv"));
        c->SetAuthorization(QStringLiteral("Chave-Loja 42"));
        return c;
    }
    // Asks for a token at once, so creating this client adds a request to the journal. Code that
    // counts requests must take its starting count afterwards. EXPECT is used because googletest's
    // ASSERT macros cannot stand in a function that returns a value.
    std::unique_ptr<TDeliveryIfood> ifood()
    {
        auto c = std::make_unique<TDeliveryIfood>(conexao(QString()));
        const TReturnBoolean r = c->SetCredentials("cli-1", "s3cr&t=", "loja@teste", "senha+1");
        EXPECT_FALSE(r.HasError) << r.Mensage.toStdString();
        return c;
    }
    // With an empty journal the index is -1, for which QList::value returns an empty object, so
    // the expectations fail on empty strings instead of crashing.
    QJsonObject ultimo() const { return standin->diario().value(standin->diario().size() - 1); }
    int pedidos() const { return int(standin->diario().size()); }
};

}  // namespace

TEST_F(DeliveryWebTest, TokenGrantPostsTheFiveFieldsAndEveryLaterRequestCarriesTheBearer)
{
    auto c = ifood();
    const QJsonObject token = ultimo();
    EXPECT_EQ(token["metodo"].toString(), "POST");
    EXPECT_EQ(token["caminho"].toString(), "/oauth/token");
    // Compared as raw text to check the form encoding: unescaped, the & in the secret would start
    // a new field and the + in the password would be read as a space.
    EXPECT_EQ(token["corpo"].toString(),
              "client_id=cli-1&client_secret=s3cr%26t%3D&username=loja%40teste&password=senha%2B1&grant_type=password");
    EXPECT_EQ(token["cabecalhos"].toObject()["content-type"].toString(), "application/x-www-form-urlencoded");
    EXPECT_EQ(c->ClienteID, "cli-1");

    ASSERT_FALSE(c->GetEvents().HasError);
    const QJsonObject cab = ultimo()["cabecalhos"].toObject();
    // The token path has no version, while this one carries "/v1.0"; the client has to switch
    // between the two around a grant.
    EXPECT_EQ(ultimo()["caminho"].toString(), "/v1.0/events:polling");
    EXPECT_EQ(cab["authorization"].toString(), "Bearer tok-1");
    EXPECT_EQ(cab["cache-control"].toString(), "no-cache");
    EXPECT_EQ(cab["pragma"].toString(), "no-cache");
    EXPECT_EQ(cab["accept"].toString(), "application/json, text/plain; q=0.9, text/html;q=0.8");
    EXPECT_EQ(cab["accept-charset"].toString(), "UTF-8, *;q=0.8");

    // A refused token request keeps the earlier token and puts "/v1.0" back.
    const TReturnBoolean recusa = c->SetCredentials("cli-1", "errada", "loja@teste", "senha+1");
    EXPECT_TRUE(recusa.HasError);
    EXPECT_EQ(recusa.Mensage.toStdString(), "Unauthorized");
    // The refused secret "errada" was not kept. The renewal below depends on that, as it sends the
    // stored credentials again.
    EXPECT_EQ(c->ClienteSecret, "s3cr&t=");
    ASSERT_FALSE(c->GetEvents().HasError);
    EXPECT_EQ(ultimo()["caminho"].toString(), "/v1.0/events:polling");
    EXPECT_EQ(ultimo()["cabecalhos"].toObject()["authorization"].toString(), "Bearer tok-1");

    // The renewal repeats the grant with the kept credentials.
    ASSERT_FALSE(c->RefreshAuthorization().HasError);
    ASSERT_FALSE(c->GetEvents().HasError);
    // The second successful grant gives tok-2; the refused one in between used up no number.
    EXPECT_EQ(ultimo()["cabecalhos"].toObject()["authorization"].toString(), "Bearer tok-2");
}

TEST_F(DeliveryWebTest, EventPollOutcomes)
{
    struct Caso {
        const char *nome;
        bool ifood;
        QByteArray falha;   // control line, empty: none
        bool erro;
        std::string mensagem;
    };
    // The same status means different things: 404 is an empty list for iFood but an error for
    // Supermenu. The first row sets no fault and relies on the iFood queue being empty.
    const Caso casos[] = {
        {"iFood 404 is an empty list", true, "", false, ""},
        {"Supermenu 404 is an error", false, "falha /pdv/events 404 1", true, "Not Found"},
        {"plain-text body becomes the message", false, "falha /pdv/events texto 1", true, "Servico em manutencao"},
        {"JSON that is not a list", true, "falha /v1.0/events naoarray 1", true,
         "Conversão de tipo inválida: a resposta não é uma lista JSON."},
        {"401", true, "falha /v1.0/events 401 1", true, "Unauthorized"},
        {"500 from iFood is its status text", true, "falha /v1.0/events 500 1", true, "Internal Server Error"},
    };
    auto sm = supermenu();
    auto ifd = ifood();
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        if (!c.falha.isEmpty()) {
            // A fault set on "/v1.0/events" also hits "/v1.0/events:polling", so the path works as
            // a prefix. Each of these faults is used up by its own poll, which keeps the rows
            // independent of one another.
            ASSERT_EQ(standin->controlar(c.falha), "ok");
        }
        const TReturnCustom<TListEvents> r = c.ifood ? ifd->GetEvents() : sm->GetEvents();
        EXPECT_EQ(r.HasError, c.erro);
        EXPECT_EQ(r.Mensage.toStdString(), c.mensagem);
        if (!c.erro) {
            ASSERT_TRUE(r.Value);
            EXPECT_TRUE(r.Value->empty());
        }
    }
    // With the faults used up, an empty Supermenu queue is a successful empty list, unlike its 404
    // above.
    const TReturnCustom<TListEvents> vazioSm = sm->GetEvents();
    ASSERT_FALSE(vazioSm.HasError);
    EXPECT_TRUE(vazioSm.Value->empty());
}

TEST_F(DeliveryWebTest, EventsAreReadInUtcAndStayQueuedUntilAcknowledged)
{
    ASSERT_EQ(standin->controlar("evento 2me a1 PENDING_APPROVAL P-1 2026-12-16T08:00:00-03:00"), "ok");
    ASSERT_EQ(standin->controlar("evento 2me b2 CONFIRMED P-1"), "ok");
    auto sm = supermenu();
    const TReturnCustom<TListEvents> r = sm->GetEvents();
    ASSERT_FALSE(r.HasError) << r.Mensage.toStdString();
    ASSERT_EQ(r.Value->size(), 2u);
    const TEvents &e = r.Value->at(0);
    EXPECT_EQ(e.Id, "a1");
    EXPECT_EQ(e.Code, "PENDING_APPROVAL");
    EXPECT_EQ(e.CorrelationId, "P-1");
    // 08:00 at -03:00 is 11:00 UTC. QDateTime compares instants, so this alone would also pass for
    // a local time; the next check pins the time spec.
    EXPECT_EQ(e.CreatedAt, QDateTime(QDate(2026, 12, 16), QTime(11, 0), Qt::UTC));
    EXPECT_EQ(e.CreatedAt.timeSpec(), Qt::UTC);

    // The spaces around the colon matter here, since the text is compared exactly, and again below
    // as the body sent.
    EXPECT_EQ(r.Value->ToListId().toStdString(), R"([{"id" : "a1"}, {"id" : "b2"}])");
    EXPECT_EQ(TListEvents().ToListId().toStdString(), "[]");
    // Still there on the next poll.
    EXPECT_EQ(sm->GetEvents().Value->size(), 2u);
    const TReturnBoolean ack = sm->SetAcknowEvents(r.Value->ToListId());
    ASSERT_FALSE(ack.HasError) << ack.Mensage.toStdString();
    EXPECT_EQ(ultimo()["corpo"].toString(), R"([{"id" : "a1"}, {"id" : "b2"}])");
    EXPECT_EQ(ultimo()["cabecalhos"].toObject()["content-type"].toString(), "application/json;charset=utf-8");
    // Two polls left both events in the queue; the acknowledgment is what empties it.
    EXPECT_EQ(standin->controlar("pendentes 2me"), "ok 0");
}

TEST_F(DeliveryWebTest, AcknowledgmentBodyEscapesIdsAndEachPlatformJudgesTheReply)
{
    TListEvents lista;
    lista.push_back(TEvents{QStringLiteral(R"(x"1\)"), {}, {}, {}, false});
    EXPECT_EQ(lista.ToListId().toStdString(), R"([{"id" : "x\"1\\"}])");

    // Supermenu needs a JSON reply; iFood's empty 202 is a success.
    auto sm = supermenu();
    ASSERT_EQ(standin->controlar("falha /pdv/events/acknowledgment vazio 1"), "ok");
    const TReturnBoolean smVazio = sm->SetAcknowEvents("[]");
    EXPECT_TRUE(smVazio.HasError);
    // This failure has no text, so a caller must go by HasError and not by whether Mensage is
    // empty.
    EXPECT_EQ(smVazio.Mensage.toStdString(), "");
    auto ifd = ifood();
    ASSERT_EQ(standin->controlar("evento ifood e1 PLACED R-1"), "ok");
    const TReturnBoolean ok = ifd->SetAcknowEvents(R"([{"id" : "e1"}])");
    EXPECT_FALSE(ok.HasError) << ok.Mensage.toStdString();
    EXPECT_TRUE(ok.Value);
    EXPECT_EQ(ultimo()["caminho"].toString(), "/v1.0/events/acknowledgment");
    EXPECT_EQ(standin->controlar("pendentes ifood"), "ok 0");
}

TEST_F(DeliveryWebTest, OrderIsReadWithItsPartsAndGetsTheLocalTimeWhenUndated)
{
    // Installed before the orders are read, because an order without createdAt takes its time from
    // this clock. It stands still here, so the comparison with now() further down is exact.
    TManualClock relogio(QDateTime(QDate(2026, 12, 16), QTime(9, 30)));
    Clock::install(&relogio);
    ASSERT_EQ(standin->controlar("pedido ifood REF-1 " + kPedidoIfood), "ok");
    ASSERT_EQ(standin->controlar(R"(pedido 2me a/b?c {"id":"a/b?c","subTotal":10})"), "ok");
    auto ifd = ifood();
    const TReturnCustom<TOrder> r = ifd->GetOrder("REF-1");
    ASSERT_FALSE(r.HasError) << r.Mensage.toStdString();
    const TOrder &o = *r.Value;
    EXPECT_EQ(o.Reference, "REF-1");
    // 08:15:30 at -03:00 is 11:15:30 UTC.
    EXPECT_EQ(o.CreatedAt, QDateTime(QDate(2026, 12, 16), QTime(11, 15, 30), Qt::UTC));
    EXPECT_EQ(o.SubTotal, Currency::parse("41.5"));
    EXPECT_EQ(o.DeliveryFee, Currency::parse("6.9"));
    ASSERT_TRUE(o.Customer);
    EXPECT_EQ(o.Customer->TaxPayerIdentificationNumber, "123.456.789-09");
    ASSERT_EQ(o.Items.size(), 2u);
    EXPECT_EQ(o.Items[0].Quantity, 2);
    EXPECT_EQ(o.Items[0].Price, Currency::parse("17.3"));
    EXPECT_EQ(o.Items[0].ExternalCode, "101");
    ASSERT_EQ(o.Items[0].SubItems.size(), 1u);
    ASSERT_EQ(o.Payments.size(), 1u);
    EXPECT_EQ(o.Payments[0].ChangeFor, Currency::parse("50"));
    // The document has the list "payments" but no single "payment", so the one stays empty while
    // the other holds an entry.
    EXPECT_FALSE(o.Payment);
    ASSERT_TRUE(o.DeliveryAddress && o.DeliveryAddress->Coordinates);
    EXPECT_DOUBLE_EQ(o.DeliveryAddress->Coordinates->Latitude, -22.9056);
    EXPECT_EQ(ultimo()["caminho"].toString(), "/v1.0/orders/REF-1");

    // An id is one path segment, whatever it holds.
    auto sm = supermenu();
    const TReturnCustom<TOrder> s = sm->GetOrder("a/b?c");
    ASSERT_FALSE(s.HasError) << s.Mensage.toStdString();
    // The slash becomes %2F and the question mark %3F; sent as they are, they would add a segment
    // and start a query.
    EXPECT_EQ(ultimo()["caminho"].toString(), "/pdv/orders/a%2Fb%3Fc");
    EXPECT_EQ(s.Value->CreatedAt, relogio.now());
    EXPECT_FALSE(s.Value->Customer);
    const TReturnCustom<TOrder> falta = sm->GetOrder("nenhum");
    EXPECT_TRUE(falta.HasError);
    EXPECT_EQ(falta.Mensage.toStdString(), "Not Found");
}

TEST_F(DeliveryWebTest, StatusChangesPerPlatform)
{
    ASSERT_EQ(standin->controlar(R"(pedido 2me P-1 {"id":"P-1"})"), "ok");
    ASSERT_EQ(standin->controlar(R"(pedido ifood R-1 {"reference":"R-1"})"), "ok");
    auto sm = supermenu();
    auto ifd = ifood();

    // Refused before anything is sent.
    int antes = pedidos();
    const TReturnBoolean integrado = sm->SetStatusOrder("P-1", TStatusOrder::soIntegrated);
    EXPECT_EQ(integrado.Mensage.toStdString(), "Delivery Supermenu não suporta status de Integrado.");
    const TReturnBoolean cancelado = ifd->SetStatusOrder("R-1", TStatusOrder::soCancelled);
    EXPECT_EQ(cancelado.Mensage.toStdString(), "Cancele o pedido no portal.");
    EXPECT_TRUE(integrado.HasError && cancelado.HasError);
    // The count was taken after both clients were created, so iFood's token request is already in
    // it and an equal count proves that neither refusal sent anything.
    EXPECT_EQ(pedidos(), antes);

    struct Caso {
        TStatusOrder status;
        const char *metodo, *caminho;
    };
    // soDelivered has to stay last: it leaves P-1 delivered, and the repeated call after the loop
    // counts on that to get its refusal.
    const Caso supermenuCasos[] = {
        {TStatusOrder::soApproved, "PATCH", "/pdv/orders/P-1/statuses/APPROVED"},
        {TStatusOrder::soDispatch, "PATCH", "/pdv/orders/P-1/statuses/OUT_FOR_DELIVERY"},
        {TStatusOrder::soDelivered, "PATCH", "/pdv/orders/P-1/statuses/DELIVERED"},
    };
    for (const Caso &c : supermenuCasos) {
        SCOPED_TRACE(c.caminho);
        const TReturnBoolean r = sm->SetStatusOrder("P-1", c.status);
        EXPECT_FALSE(r.HasError) << r.Mensage.toStdString();
        EXPECT_EQ(ultimo()["metodo"].toString(), c.metodo);
        EXPECT_EQ(ultimo()["caminho"].toString(), c.caminho);
    }
    // The platform answers 500 when the order has that status already.
    const TReturnBoolean repetido = sm->SetStatusOrder("P-1", TStatusOrder::soDelivered);
    EXPECT_TRUE(repetido.HasError);
    EXPECT_EQ(repetido.Mensage.toStdString(),
              "Não foi possível alterar a situação do pedido web. (pedido já pode estar na situação informada)");

    // The refusal goes to "/v3.0" and the rows after it are back on "/v1.0", so the version
    // changes for that one request. It is also the only row with a body; the others send none.
    const Caso ifoodCasos[] = {
        {TStatusOrder::soIntegrated, "POST", "/v1.0/orders/R-1/statuses/integration"},
        {TStatusOrder::soApproved, "POST", "/v1.0/orders/R-1/statuses/confirmation"},
        {TStatusOrder::soRefused, "POST", "/v3.0/orders/R-1/statuses/cancellationRequested"},
        {TStatusOrder::soDispatch, "POST", "/v1.0/orders/R-1/statuses/dispatch"},
        {TStatusOrder::soDelivered, "POST", "/v1.0/orders/R-1/statuses/delivery"},
    };
    for (const Caso &c : ifoodCasos) {
        SCOPED_TRACE(c.caminho);
        const TReturnBoolean r = ifd->SetStatusOrder("R-1", c.status);
        EXPECT_FALSE(r.HasError) << r.Mensage.toStdString();
        EXPECT_EQ(ultimo()["caminho"].toString(), c.caminho);
        const QString corpo = c.status == TStatusOrder::soRefused
                                  ? R"({"cancellationCode": "509", "details": "Operador decidiu rejeitar o pedido"})"
                                  : "";
        EXPECT_EQ(ultimo()["corpo"].toString(), corpo);
    }
    const TReturnBoolean semPedido = ifd->SetStatusOrder("R-9", TStatusOrder::soApproved);
    EXPECT_EQ(semPedido.Mensage.toStdString(), "Not Found");
}

TEST_F(DeliveryWebTest, StalledReplyEndsAtTheTimeOutWhileTheWindowsTimersRun)
{
    TManualClock relogio(QDateTime(QDate(2026, 12, 16), QTime(9, 0)));
    Clock::install(&relogio);
    // The limit is counted on the program clock: five timer firings of 1 s each use up the 5 s,
    // while little real time passes.
    auto sm = std::make_unique<TDelivery2Me>(conexao("/pdv", 5000));
    sm->SetAuthorization(QStringLiteral("Chave-Loja 42"));
    // No count is given, so this fault lasts until "limpar-falhas" clears it.
    ASSERT_EQ(standin->controlar("falha /pdv/events parado"), "ok");

    // A timer of the window: it fires during the wait, sees the device-wait mark, and a second
    // call of the same client is refused meanwhile. Each firing moves the program clock 1 s.
    int disparos = 0;
    bool marcado = true;
    QString segunda;
    QTimer janela;
    janela.setInterval(5);
    QObject::connect(&janela, &QTimer::timeout, [&] {
        ++disparos;
        marcado = marcado && DeviceWait::active();
        // Only the first firing calls the client again. The call must return at once with its own
        // message and leave the waiting request undisturbed.
        if (disparos == 1) segunda = sm->GetEvents().Mensage;
        relogio.advance(1000);
    });
    janela.start();
    // The call has to run the event loop while it waits; without that the timer would not fire,
    // the clock would stand still and the limit would not be reached.
    const TReturnCustom<TListEvents> r = sm->GetEvents();
    // Stopped before the client is used again, or the timer would go on moving the clock during
    // the later calls.
    janela.stop();
    EXPECT_TRUE(r.HasError);
    EXPECT_EQ(r.Mensage.toStdString(), "Tempo limite de 5 s esgotado na comunicação com a plataforma.");
    EXPECT_GE(disparos, 5);
    EXPECT_TRUE(marcado);
    EXPECT_EQ(segunda.toStdString(), "Comunicação com a plataforma em andamento.");
    EXPECT_FALSE(DeviceWait::active());

    // A dropped connection is a communication failure; the client works again afterwards.
    ASSERT_EQ(standin->controlar("limpar-falhas"), "ok");
    ASSERT_EQ(standin->controlar("falha /pdv/events queda"), "ok");
    const TReturnCustom<TListEvents> queda = sm->GetEvents();
    EXPECT_TRUE(queda.HasError);
    EXPECT_TRUE(queda.Mensage.startsWith("Falha na comunicação com a plataforma: ")) << queda.Mensage.toStdString();
    ASSERT_EQ(standin->controlar("limpar-falhas"), "ok");
    EXPECT_FALSE(sm->GetEvents().HasError);
}

TEST_F(DeliveryWebTest, PlatformCertificateIsVerifiedAgainstTheConfiguredAuthorities)
{
    TDelivery2Me semCA({standin->url("/pdv"), QString(), 30000});
    semCA.SetAuthorization("Chave-Loja 42");
    const TReturnCustom<TListEvents> r = semCA.GetEvents();
    EXPECT_TRUE(r.HasError);
    EXPECT_TRUE(r.Mensage.startsWith("Falha na comunicação com a plataforma: ")) << r.Mensage.toStdString();

    TDelivery2Me caErrada({standin->url("/pdv"), home.file("nada.pem"), 30000});
    // No authorization is set on this client: the unreadable file is reported first, with its
    // path, in a message of its own.
    EXPECT_EQ(caErrada.GetEvents().Mensage.toStdString(),
              ("Arquivo de certificados confiáveis inválido ou não encontrado: " + home.file("nada.pem")).toStdString());
}

TEST(DeliveryConfigTest, PlatformAddressesAndTimeOutComeFromTheSettings)
{
    TTestDatabase db;
    ASSERT_DB(db);
    // Nothing is stored yet, so these are the built-in values: an https address, 30 s and no
    // authority file.
    TConexaoPlataforma padrao = LerConexaoPlataforma(TTipoDeliveryWeb::td2Me, db.conexao());
    EXPECT_TRUE(padrao.BaseURL.startsWith("https://"));
    EXPECT_TRUE(padrao.BaseURL.endsWith("/pdv"));
    EXPECT_TRUE(LerConexaoPlataforma(TTipoDeliveryWeb::tdIfood, db.conexao()).BaseURL.startsWith("https://"));
    EXPECT_EQ(padrao.TempoLimiteMs, 30000);
    EXPECT_TRUE(padrao.ArquivoCA.isEmpty());

    // The trailing slash is removed when the setting is read, since request paths begin with one
    // and would otherwise produce two.
    SetConfig("DeliveryWeb", "URLIfood", "https://127.0.0.1:9/", db.conexao(), true);
    SetConfig("DeliveryWeb", "CADeliveryWeb", "/tmp/ca.pem", db.conexao(), true);
    // The setting is in seconds and the field in milliseconds, so "7" becomes 7000.
    SetConfig("DeliveryWeb", "TempoLimiteDeliveryWeb", "7", db.conexao(), true);
    const TConexaoPlataforma c = LerConexaoPlataforma(TTipoDeliveryWeb::tdIfood, db.conexao());
    EXPECT_EQ(c.BaseURL.toStdString(), "https://127.0.0.1:9");
    EXPECT_EQ(c.ArquivoCA.toStdString(), "/tmp/ca.pem");
    EXPECT_EQ(c.TempoLimiteMs, 7000);
}
