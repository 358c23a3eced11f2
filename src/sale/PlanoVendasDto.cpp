#include "sale/PlanoVendasDto.h"

void TPlanoVendasDto::Clear()
{
    IdPlanoVenda = 0;
    Nome.clear();
    Ativo.clear();
    EntradaMin = {};
    DescontoMax = {};
    AcrescimoMax = {};
    Juros = {};
    Comissao = {};
    Intervalo.clear();
    CodTipoPgEnt.clear();
    CodTipoPgPar.clear();
    BaixarEntrada.clear();
}

int TPlanoVendasDto::GetQtdeParcelas() const
{
    // Each step drops up to and including the character after the first backslash, so
    // two backslashes in a row count once (the back office's plans rely on that count).
    QString t = Intervalo;
    int n = t.isEmpty() ? 0 : 1;
    qsizetype pos;
    while ((pos = t.indexOf(QLatin1Char('\\'))) >= 0) {
        t.remove(0, pos + 2);
        ++n;
    }
    return n;
}

QList<int> TPlanoVendasDto::GetIntervalo() const
{
    QList<int> dias;
    QString s = Intervalo + QLatin1Char('\\');
    const int n = GetQtdeParcelas();
    for (int i = 0; i < n; ++i) {
        const qsizetype pos = s.indexOf(QLatin1Char('\\'));
        const QString part = pos >= 0 ? s.left(pos) : s;
        s.remove(0, pos >= 0 ? pos + 1 : s.size());
        bool ok = false;
        const int d = part.toInt(&ok);
        dias << (ok ? d : 30);
    }
    return dias;
}
