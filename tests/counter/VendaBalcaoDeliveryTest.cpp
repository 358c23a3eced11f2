#include "VendaBalcaoFixture.h"

#include "sale/VendaBalcaoForm.h"

#include <QPushButton>

// What the delivery window hands over, through the interface alone: a saved delivery sale with
// its courier and fee, the buttons that would swap or cancel it disabled, closing on its own.
TEST_F(VendaBalcaoTest, DeliverySaleHandedOverThroughTheInterfaceOpensWithItsFee)
{
    ASSERT_TRUE(db.runSql(QStringLiteral(
        "INSERT INTO vendas (idVenda, status, tipo, tpDelivery, idCliente, razaoSocial, subTotal, vTotal, idEntregador, dtVenda, hrVenda)"
        " VALUES (70, 'E', 'NOR', 2, 15, 'MARIA DA SILVA', 30, 30, 12, '2026-03-10', '08:30:00');"
        "INSERT INTO itens_vendas (idVendaItem, idVenda, idItem, idProduto, nome, tipo, qtde, valUn, vSubTotal, vTotal, idEstoque, cancelado)"
        " VALUES (700, 70, 1, 101, 'PIZZA GRANDE', 'P', 1, 30, 30, 30, 1, 'N');")));
    TfrmVendaBalcao *w = abrir();
    ASSERT_NE(w, nullptr);
    IVendaBalcaoForm *form = w;
    form->SetVenda(std::make_unique<TVenda>(&db.conexao(), TModoVenda::VendaBalcao));
    form->SetIdQmc(1);
    form->SetIdEntregador(12);
    form->SetDelivery(true);
    form->SetTaxaServico(true);
    form->SetTipoComissao(TTipoComissao::Normal);
    form->SetPercentTaxa(Currency::parse("10"));
    form->SetValorTaxa(Currency::parse("3"));
    form->BloquearOperacoesDelivery();
    form->SetAutoFechar(true);
    form->AbrirVenda(70, true, false);

    EXPECT_TRUE(w->VendaAberta());
    EXPECT_EQ(w->Itens().rowCount(), 1);
    EXPECT_EQ(w->IdEntregador(), 12);
    EXPECT_TRUE(w->Delivery());
    EXPECT_EQ(w->ValorTaxa(), Currency::parse("3"));
    EXPECT_TRUE(w->AutoFechar());
    for (const char *b : {"btnVendas", "BtnCancel", "BtnCacelaItem"}) {
        SCOPED_TRACE(b);
        EXPECT_FALSE(filho<QPushButton>(w, b)->isEnabled());
    }
    EXPECT_FALSE(filho<QPushButton>(w, "btnGravar")->isVisibleTo(w));
    // F8 and F4 reach the disabled handlers: nothing is asked, the sale stays.
    TScriptedUser u;
    tecla(w, Qt::Key_F8);
    tecla(w, Qt::Key_F4);
    EXPECT_TRUE(u.seen().isEmpty());
    EXPECT_EQ(w->Itens().rowCount(), 1);
}
