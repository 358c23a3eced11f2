/*
 * Paints a TPanel off screen, reads the pixels back from the grabbed image, and checks the
 * colour-number conversion and the rounded mask. The gradient tests set both colours, switch the
 * gradient on and size the panel before it is grabbed.
 */
#include "counter/Panel.h"

#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

namespace {
QImage pintar(TPanel &p)
{
    p.show();
    return p.grab().toImage();
}
}

TEST(TPanelTest, ColourNumbersKeepBlueInTheHighByte)
{
    // 12279812 is 187 * 65536 + 96 * 256 + 4, so the lowest byte is red and the highest is blue.
    EXPECT_EQ(TPanel::CorDeTColor(12279812), QColor(4, 96, 187));
    EXPECT_EQ(TPanel::CorDeTColor(96044), QColor(44, 119, 1));
}

TEST(TPanelTest, OneRowHighPaintsColor1)
{
    TPanel p;
    p.SetColor1(QColor(111, 211, 50));
    p.SetColor2(QColor(44, 119, 1));
    p.SetGradiente(true);
    p.resize(40, 1);
    const QImage img = pintar(p);
    ASSERT_EQ(img.height(), 1);
    for (int x = 0; x < img.width(); ++x) EXPECT_EQ(img.pixelColor(x, 0), QColor(111, 211, 50)) << x;
}

TEST(TPanelTest, EqualColoursGiveAFlatPanel)
{
    TPanel p;
    p.SetColor1(QColor(229, 237, 240));
    p.SetColor2(QColor(229, 237, 240));
    p.SetGradiente(true);
    p.resize(30, 25);
    const QImage img = pintar(p);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); x += 7) EXPECT_EQ(img.pixelColor(x, y), QColor(229, 237, 240)) << x << "," << y;
}

// Row i of h: c1 + ceil(i * (c2 - c1) / h), rising and falling channels (ceil of a negative step
// goes towards zero).
TEST(TPanelTest, RowsFollowTheGradientFormula)
{
    TPanel p;
    p.SetColor1(QColor(0, 255, 100));
    p.SetColor2(QColor(255, 0, 100));
    p.SetGradiente(true);
    p.resize(20, 10);
    const QImage img = pintar(p);
    struct Linha { int y, r, g; };
    // Row 1 is 0 + ceil(25.5) = 26 and 255 + ceil(-25.5) = 230; row 9 stops at 230 and 26, so the
    // second colour is not reached.
    const Linha linhas[] = {{0, 0, 255}, {1, 26, 230}, {5, 128, 128}, {9, 230, 26}};
    for (const Linha &l : linhas) {
        SCOPED_TRACE(l.y);
        EXPECT_EQ(img.pixelColor(3, l.y), QColor(l.r, l.g, 100));
        EXPECT_EQ(img.pixelColor(17, l.y), QColor(l.r, l.g, 100));
    }
}

TEST(TPanelTest, OnlyARoundedPanelGetsAMask)
{
    TPanel p;
    p.resize(100, 60);
    p.MakeRounded();
    // MakeRounded alone sets no mask while the flag is off; SetArrendondar(true) then applies one
    // without a further call.
    EXPECT_TRUE(p.mask().isEmpty());
    p.SetArrendondar(true);
    EXPECT_FALSE(p.mask().isEmpty());
    EXPECT_FALSE(p.mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(p.mask().contains(QPoint(50, 30)));
    EXPECT_TRUE(p.mask().contains(QPoint(50, 0)));
}
