// Receipt lines carved from shared blocks must behave as ordinary strings: their own text,
// terminated, independent of each other and of the object that made them, and the block freed
// with its last line (the sanitizer run checks the memory itself).
#include "printers/BlocoDeLinhas.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

QString texto(int i) { return QString(i % 41, QChar(u'a' + i % 26)) + QString::number(i); }

QStringList compor(TBlocoDeLinhas &bloco, int linhas)
{
    QStringList r;
    for (int i = 0; i < linhas; ++i)
        r << bloco.linha(texto(i));
    return r;
}

} // namespace

TEST(BlocoDeLinhas, LinhasSobrevivemAoBlocoEmVariosBlocos)
{
    QStringList linhas;
    {
        TBlocoDeLinhas bloco;
        linhas = compor(bloco, 1000);   // several blocks
        // a line longer than a block, and an empty one
        QChar *p = bloco.abrir(10000);
        linhas << bloco.fechar(std::fill_n(p, 10000, QLatin1Char('x')));
        linhas << bloco.fechar(bloco.abrir(0));
    }
    for (int i = 0; i < 1000; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(linhas[i], texto(i));
        EXPECT_EQ(linhas[i].utf16()[linhas[i].size()], u'\0');
    }
    EXPECT_EQ(linhas[1000], QString(10000, QLatin1Char('x')));
    EXPECT_TRUE(linhas[1001].isEmpty());
    EXPECT_FALSE(linhas[1001].isNull());
}

TEST(BlocoDeLinhas, MudarUmaLinhaNaoTocaAsOutras)
{
    TBlocoDeLinhas bloco;
    QStringList linhas = compor(bloco, 10);
    QString copia = linhas[3];
    EXPECT_FALSE(copia.isDetached());   // shares its block with the other lines
    copia.append(QStringLiteral(" e mais"));
    linhas[4][0] = QLatin1Char('#');
    linhas[5].prepend(QStringLiteral("antes "));
    linhas[6].replace(0, 1, QStringLiteral("XYZ"));
    const QStringList esperado = {texto(0), texto(1), texto(2), texto(3), QLatin1Char('#') + texto(4).mid(1),
                                  QStringLiteral("antes ") + texto(5), QStringLiteral("XYZ") + texto(6).mid(1),
                                  texto(7), texto(8), texto(9)};
    EXPECT_EQ(linhas, esperado);
    EXPECT_EQ(copia, texto(3) + QStringLiteral(" e mais"));
    // a line made after the changes does not overwrite them
    EXPECT_EQ(bloco.linha(QStringLiteral("nova")), QStringLiteral("nova"));
    EXPECT_EQ(linhas, esperado);
}

TEST(BlocoDeLinhas, UltimaLinhaDoBlocoFicaSoComEleECresceNoLugar)
{
    QString ultima;
    {
        TBlocoDeLinhas bloco;
        QStringList linhas = compor(bloco, 20);
        ultima = linhas[7];
        EXPECT_FALSE(ultima.isDetached());
    }
    // the object and the other lines gone, the line owns the block alone: the references taken
    // ahead for lines never made were given back
    EXPECT_TRUE(ultima.isDetached());
    ultima.append(QString(5000, QLatin1Char('z')));
    ultima.prepend(QStringLiteral(">>"));
    EXPECT_EQ(ultima, QStringLiteral(">>") + texto(7) + QString(5000, QLatin1Char('z')));
}
