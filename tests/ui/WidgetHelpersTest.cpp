/*
 * Checks the card brand pictures and the widget helpers for focus and menu lookup against small
 * widgets built in each test, with null pointers among the inputs.
 */
#include "ui/Bandeiras.h"
#include "ui/WidgetHelpers.h"

#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

TEST(Bandeiras, CardBrandPictures)
{
    EXPECT_EQ(ImagemBandeira("visa").size(), QSize(60, 40));
    // An unknown brand still has to give a picture of the common size.
    EXPECT_EQ(ImagemBandeira("Desconhecida").size(), QSize(60, 40));
    EXPECT_NE(ImagemBandeira("VISA").toImage(), ImagemBandeira("MASTERCARD").toImage());
}

TEST(WidgetHelpers, FocusOnlyVisibleEnabledControls)
{
    QWidget janela;
    auto *layout = new QVBoxLayout(&janela);
    auto *painel = new QWidget;
    auto *dentro = new QLineEdit(painel);
    auto *fora = new QLineEdit;
    layout->addWidget(painel);
    layout->addWidget(fora);
    janela.show();
    EXPECT_TRUE(ControleVisivelHabilitado(nullptr));
    EXPECT_TRUE(ControleVisivelHabilitado(dentro));
    // Only the parent is hidden or disabled here, so the helper must take the ancestors' state
    // into account.
    painel->hide();
    EXPECT_FALSE(ControleVisivelHabilitado(dentro));
    FocarControle(dentro);   // nothing happens, no error
    painel->show();
    painel->setEnabled(false);
    EXPECT_FALSE(ControleVisivelHabilitado(dentro));
    EXPECT_TRUE(ControleVisivelHabilitado(fora));
    FocarControle(nullptr);
}

TEST(WidgetHelpers, IndexOfCodigoMenu)
{
    QMenu menu;
    EXPECT_EQ(IndexOfCodigoMenu(&menu, "1", 3, false), 3);   // no children: the default
    menu.addAction("[1] Um");
    menu.addAction("[2] Dois");
    // "2" matches the "[2]" prefix of the second action, hence index 1 and not the default 3.
    EXPECT_EQ(IndexOfCodigoMenu(&menu, "2", 3, false), 1);
    EXPECT_EQ(IndexOfCodigoMenu(nullptr, "2", 3, false), 3);
}
