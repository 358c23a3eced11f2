#include "FinalizarVendaBalcaoFixture.h"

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
    ASSERT_EQ(entregas.LinhaAtual()->idVenda, "701");

    TScriptedUser u;
    u.expectMessage(QStringLiteral("Existe uma venda em aberto. Finalize a venda ou cancele antes de fechar o delivery."));
    entregas.btnFecharDeliveryClick();
    EXPECT_TRUE(u.allConsumed());
    EXPECT_EQ(TMDI::instance().FindForm(QStringLiteral("TfrmVendaBalcao")), w);
    ASSERT_EQ(w->Venda()->GetDados()->Itens.Count(), 1);
    EXPECT_EQ(w->Venda()->GetDados()->Itens[0]->Nome, QStringLiteral("ARROZ"));
    EXPECT_EQ(w->Itens().rowCount(), 1);
    EXPECT_FALSE(w->Delivery());
    EXPECT_FALSE(w->AutoFechar());
}
