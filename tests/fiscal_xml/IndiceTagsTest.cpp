#include "fiscal_xml/IndiceTags.h"
#include <gtest/gtest.h>

namespace {
// The plain search the index must answer like: first match in [de, ate), exact or folded per unit.
qsizetype procurar(const QString &t, const QString &a, qsizetype de, qsizetype ate, bool semCaixa)
{
    de = std::max<qsizetype>(de, 0);
    ate = std::min<qsizetype>(ate, t.size());
    for (qsizetype i = de; i + a.size() <= ate; ++i) {
        qsizetype k = 0;
        while (k < a.size()
               && (semCaixa ? TIndiceTags::dobra(t[i + k].unicode()) == TIndiceTags::dobra(a[k].unicode())
                            : t[i + k] == a[k]))
            ++k;
        if (k == a.size())
            return i;
    }
    return -1;
}
} // namespace

// Every tag text, in every part of the text, letter case folded or not, is found where a plain
// search finds it: tags with attributes, prefixes, self-closed, cut at the end, names outside ASCII.
TEST(IndiceTags, AchaComoABuscaSimples)
{
    const QString textos[] = {
        QString::fromUtf8("<a><det nItem=\"1\"><prod><cProd>A</cProd><CPROD>b</CPROD></prod></det>"
                          "<det nItem=\"2\"><prod><cProd/><cProd x='1'>C</cProd></prod></det:x><total>"),
        QString::fromUtf8("<x>1</x:fim><y>2</y><y>3</y></a><XſE>a</xse><cf>b</CF><ns:g>z</ns:g>"),
        QString::fromUtf8("texto sem tags < > </ <> </> << <a\t>1</a\r\n><b\n/><c/><c:d><z<b>2</b></z</b>"),
        QString::fromUtf8("<det nItem=\"1\"><prod><cPro"),   // cut inside a name
        QString(),
    };
    const QString agulhas[] = {
        "<det ", "</det>", "</det:", "<prod>", "</prod>", "<cProd>", "</cProd>", "<cprod>", "</CPROD>",
        "<cProd ", "<cProd/", "<x>", "</x>", "</x:", "<y>", "</y>", "<xse>", "</XSE>", "<cf>", "</cf>",
        "<a\t", "</a\r", "<b\n", "<b>", "</b>", "<z<", "</z<", "<c/", "<c:", "<ns:", "</ns:", "<total>", "<total", "<cPro", "<>", "</>",
        "<", "</", "<det nItem=\"2\">", "det", "</a>", "< >",
    };
    for (const QString &t : textos) {
        const TIndiceTags ind(t);
        EXPECT_TRUE(ind.de(t));
        const qsizetype n = t.size();
        const qsizetype limites[][2] = {{0, n}, {1, n}, {0, n / 2}, {n / 3, 2 * n / 3}, {n / 2, n + 5}, {-3, 4}, {n, n}};
        for (const QString &a : agulhas) {
            for (const auto &l : limites) {
                for (bool semCaixa : {false, true}) {
                    EXPECT_EQ(ind.achar(a, l[0], l[1], semCaixa), procurar(t, a, l[0], l[1], semCaixa))
                        << t.toStdString() << " | " << a.toStdString() << " [" << l[0] << ", " << l[1] << ") "
                        << semCaixa;
                }
            }
        }
    }
}

// The index answers for the text it was built on only: a copy shares it, a changed text does not.
TEST(IndiceTags, ValeParaOMesmoTexto)
{
    QString t = "<a>1</a>";
    const TIndiceTags ind(t);
    const QString copia = t;
    EXPECT_TRUE(ind.de(copia));
    t[3] = QLatin1Char('2');   // detaches: the index keeps the text it read
    EXPECT_FALSE(ind.de(t));
    EXPECT_EQ(ind.texto(), "<a>1</a>");
    EXPECT_EQ(ind.achar(u"</a>", 0, 100, false), 4);
}
