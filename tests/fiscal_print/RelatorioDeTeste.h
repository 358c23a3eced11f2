#pragma once
// Reports the print tests share: receipt rolls of a few bands, and a way to run the outside checkers.
#include "fiscal_print/report/Relatorio.h"

#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

namespace fimp::rel::teste {

inline QString executar(const QString &programa, const QStringList &args, QByteArray *saida = nullptr)
{
    QProcess p;
    p.start(programa, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << programa.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << programa.toStdString() << ": " << p.readAllStandardError().toStdString();
    const QByteArray out = p.readAllStandardOutput();
    if (saida)
        *saida = out;
    return QString::fromUtf8(out);
}

inline QFont fonte(int pontos, bool negrito = false)
{
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPointSize(pontos);
    f.setBold(negrito);
    return f;
}

inline TRotulo &rotulo(TBanda &b, const QRectF &area, const QString &texto)
{
    TRotulo &r = b.adicionar<TRotulo>(area);
    r.Texto = texto;
    r.Fonte = fonte(8);
    return r;
}

// A receipt roll: a header, one detail line per item, a total and the page label.
struct TCupom {
    TRelatorio r;
    QStringList itens;
    int atual = 0;
    explicit TCupom(const QString &nome, QStringList lista) : itens(std::move(lista))
    {
        r.Titulo = nome;
        r.LarguraPapelMm = 80;
        r.AlturaPapelMm = 0;
        r.MargemEsquerdaMm = r.MargemDireitaMm = 2;
        r.MargemSuperiorMm = r.MargemInferiorMm = 2;
        const double w = r.larguraUtil();
        TBanda &cab = r.adicionarBanda(tbCabecalho);
        cab.Altura = 18;
        rotulo(cab, QRectF(0, 0, w, 18), nome).Fonte = fonte(10, true);
        TBanda &det = r.adicionarBanda(tbDetalhe);
        det.Altura = 16;
        TRotulo &linha = rotulo(det, QRectF(0, 0, w, 16), QString());
        det.AntesDeImprimir = [this, &linha](TBanda &, bool &) { linha.Texto = itens[atual]; };
        r.NumeroRegistros = [this] { return int(itens.size()); };
        r.AoMudarRegistro = [this](int i) { atual = i; };
        TBanda &sum = r.adicionarBanda(tbSumario);
        sum.Altura = 30;
        sum.adicionar<TLinha>(QRectF(0, 0, w, 4)).Pontilhada = true;
        rotulo(sum, QRectF(0, 6, w, 16), QStringLiteral("TOTAL DE ITENS %1").arg(itens.size()));
        TBanda &rod = r.adicionarBanda(tbRodape);
        TNumeroPagina &n = rod.adicionar<TNumeroPagina>(QRectF(0, 0, w, 16));
        n.Texto = QStringLiteral("Pagina %1 de %2");
        n.Fonte = fonte(7);
    }
};


} // namespace fimp::rel::teste
