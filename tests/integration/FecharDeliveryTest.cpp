#include "DeliveryStandInProcesso.h"
#include "FinalizarVendaBalcaoFixture.h"

#include "core/MachineId.h"
#include "core/SecretStore.h"
#include "delivery/DeliveryManipulator.h"
#include "delivery/FrmDeliveryWeb.h"

// The delivery window over the counter-sale window the operator is ringing a sale up in: closing a
// delivery there would hand it another sale and throw the items away.
TEST_F(FinalizarVendaBalcaoTest, FecharDeliveryWithASaleBeingRungUpRefusesAndTheItemStays)
{
    ASSERT_TRUE(db.runSql("INSERT INTO rotas (idRota, nome, taxaEntrega) VALUES (1, 'Centro', 3);"
                          "INSERT INTO vendas (idVenda, status, tpDelivery, razaoSocial, cel, subTotal, idRota, dtVenda, hrVenda)"
                          " VALUES (701, 'E', 2, 'CLIENTE 701', '11988887010', 30, 1, '2026-03-10', '08:30:00');"));
    ASSERT_TRUE(db.conexao().Commit());
    TfrmVendaBalcao *w = abrir();
    ASSERT_NE(w, nullptr);
    item(w, 10, "8");
    delivery::TfrmDeliveryWeb entregas(db.conexao());
    entregas.show();
    entregas.CarregarDeliverys();
    ASSERT_NE(entregas.LinhaAtual(), nullptr);
    // Shows that an order is really selected, so the refusal below cannot come from an empty list.
    ASSERT_EQ(entregas.LinhaAtual()->idVenda, "701");

    TScriptedUser u;
    u.expectMessage(QStringLiteral("Existe uma venda em aberto. Finalize a venda ou cancele antes de fechar o delivery."));
    entregas.btnFecharDeliveryClick();
    EXPECT_TRUE(u.allConsumed());
    // Comparing the pointer proves that the same window is still open, not a new one under the
    // same name.
    EXPECT_EQ(TMDI::instance().FindForm(QStringLiteral("TfrmVendaBalcao")), w);
    // The item is checked in the sale's data and again in the grid, since either could be emptied
    // without the other.
    ASSERT_EQ(w->Venda()->GetDados()->Itens.Count(), 1);
    EXPECT_EQ(w->Venda()->GetDados()->Itens[0]->Nome, QStringLiteral("ARROZ"));
    EXPECT_EQ(w->Itens().rowCount(), 1);
    // Neither flag may be left set by the refused closing, or the operator's own sale would go on
    // as a delivery.
    EXPECT_FALSE(w->Delivery());
    EXPECT_FALSE(w->AutoFechar());
}

// A web order with a priced sub-item, an addition, an item discount and an order discount, imported
// from the platform's stand-in, out for delivery, closed on the counter window: its rows hold what
// the customer ordered, the closing dialog proposes the order's total and the finished sale keeps it.
TEST_F(FinalizarVendaBalcaoTest, AClosedWebOrderIsSoldAtTheTotalTheCustomerPaid)
{
    TDeliveryStandInProcesso plataforma(home.file(QStringLiteral("delivery")));
    ASSERT_TRUE(plataforma.pronto());
    ASSERT_EQ(plataforma.controlar("chave Chave-Loja"), "ok");
    SetSerialMaquinaOverride(QStringLiteral("MAQ-DELIVERY"));
    struct TFim {
        ~TFim()
        {
            delivery::TDeliveryManipulator::DeleteInstance();
            SetSerialMaquinaOverride(QString());
        }
    } fim;
    const auto plataformaWeb = [this](const char *chave, const QString &valor) { config("DeliveryWeb", chave, valor); };
    plataformaWeb("URLSupermenu", plataforma.url(QStringLiteral("/pdv")));
    plataformaWeb("CADeliveryWeb", TestEnv::binaryDir() + QStringLiteral("/testpki/ca.pem"));
    // The same name as the serial override above, so this station counts as the delivery machine.
    plataformaWeb("MaquinaDeliveryWeb", QStringLiteral("MAQ-DELIVERY"));
    plataformaWeb("Chave2Me", ProtegerSegredo(QStringLiteral("Chave-Loja"), TEscopoSegredo::Loja));
    // The route matches the order's neighbourhood, Centro, and its delivery fee of 5.
    ASSERT_TRUE(db.runSql("INSERT INTO rotas (idRota, nome, taxaEntrega) VALUES (1, 'Centro', 5);"));
    ASSERT_TRUE(db.conexao().Commit());
    // 2 x 8,00 with 3,00 of sub-items, 1,00 added and 2,00 off; 30,00 of service; 6,60 off the
    // order, 4,60 of it beyond the items' own; 5,00 of delivery.
    const QByteArray pedido =
        R"({"id":"W-1","createdAt":"2026-03-10T08:30:00Z","subTotal":50,"deliveryFee":5,"discount":6.6,"totalPrice":48.4,)"
        R"("customer":{"name":"Ana Souza","phone":"11999990000"},)"
        R"("items":[{"name":"Arroz","quantity":2,"price":8,"subItemsPrice":3,"addition":1,"discount":2,"externalCode":"10",)"
        R"("subItems":[{"name":"Embalagem","quantity":1,"price":3}]},)"
        R"({"name":"Instalacao","quantity":1,"price":30,"externalCode":"60"}],)"
        R"("payments":[{"name":"DINHEIRO","value":48.4,"prepaid":false}],)"
        R"("deliveryAddress":{"neighborhood":"Centro","streetName":"Rua A","streetNumber":"10"}})";
    ASSERT_EQ(plataforma.controlar("pedido 2me W-1 " + pedido), "ok");
    ASSERT_EQ(plataforma.controlar("evento 2me e1 PENDING_APPROVAL W-1"), "ok");
    delivery::TDeliveryManipulator &manipulador = delivery::TDeliveryManipulator::GetInstance(&db.conexao());
    manipulador.Iniciar();
    manipulador.Refresh();
    EXPECT_EQ(manipulador.Alertas().Mostrados().size(), 1) << manipulador.Alertas().Mostrados().value(0).second.toStdString();
    // The first row's addition is 3 + 1 = 4. The 4.60 left of the order discount is 10% of the 46
    // of subtotals, so the rows take 1.60 and 3.00: 16 + 4 - (2 + 1.60) = 16.40 and 30 - 3 = 27.
    EXPECT_EQ(db.scalar("SELECT GROUP_CONCAT(CONCAT_WS('|', idItem, idProduto, qtde, valUn, vSubTotal, vAcrescimo, vDesconto, vTotal)"
                        " ORDER BY idItem SEPARATOR ';') FROM itens_vendas"),
              QStringLiteral("1|10|2|8|16|4|3.6|16.4;2|60|1|30|30|0|3|27"));
    // Approved and out for delivery.
    ASSERT_TRUE(db.runSql("UPDATE vendas SET status = 'E' WHERE correlationId = 'W-1';"));
    ASSERT_TRUE(db.conexao().Commit());

    TfrmVendaBalcao *w = abrir();
    ASSERT_NE(w, nullptr);
    delivery::TfrmDeliveryWeb entregas(db.conexao());
    entregas.show();
    entregas.CarregarDeliverys();
    ASSERT_NE(entregas.LinhaAtual(), nullptr);
    entregas.btnFecharDeliveryClick();
    // With no sale in progress, the same click brings the order's two items to the counter window.
    ASSERT_EQ(w->Venda()->GetDados()->Itens.Count(), 2);

    QString proposto, total;
    // Set up before F6, because the dialog opens and is answered within that key press. The texts
    // are copied to locals so they can be compared once the dialog has closed.
    quandoFechar([&](TfrmFinalizaVendaBalcao *d) {
        proposto = d->findChild<TEditEx *>(QStringLiteral("edtFormaPg1"))->text();
        total = d->findChild<TEditEx *>(QStringLiteral("edtTotal"))->text();
        d->BtnPagarClick();
    });
    TScriptedUser u;
    u.expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes);
    tecla(w, Qt::Key_F6);
    EXPECT_TRUE(u.allConsumed());
    // 16.40 + 27 of items and 5 of delivery make 48.40, the order's totalPrice.
    EXPECT_EQ(proposto, QStringLiteral("48,40"));
    EXPECT_EQ(total, QStringLiteral("R$ 48,40"));
    // Discards whatever was not committed, so the reads below see only what finishing the sale
    // really saved.
    db.conexao().Rollback();
    EXPECT_EQ(db.scalar("SELECT status FROM vendas WHERE correlationId = 'W-1'"), QStringLiteral("F"));
    // The imported rows added up to 43.40, so by now the item rows also carry the 5.00 of
    // delivery.
    EXPECT_EQ(db.scalar("SELECT CAST(SUM(vTotal) AS DECIMAL(10,2)) FROM itens_vendas"), QStringLiteral("48.4"));
    EXPECT_EQ(db.scalar("SELECT CAST(SUM(valor) AS DECIMAL(10,2)) FROM contas"), QStringLiteral("48.4"));
}
