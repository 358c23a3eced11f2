#include "fiscal_print/ExtratoTextos.h"

#include "fiscal_print/TextoImpressao.h"

#include <QStringList>

namespace fimp::extrato {

QString Dinheiro(const Currency &v) { return FormatarFloat(QStringLiteral(",0.00"), v.toDouble()); }

QString SerieSAT(int numero) { return FormatarFloat(QStringLiteral("000,000,000"), numero); }

QString DataHora(const QDate &d, const QTime &t)
{
    return d.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" - ") + t.toString(QStringLiteral("HH:mm:ss"));
}

QString ChaveFormatada(const QString &chave)
{
    QStringList grupos;
    for (qsizetype i = 0; i < chave.size(); i += 4)
        grupos << chave.mid(i, 4);
    return grupos.join(QLatin1Char(' '));
}

QString NomeDoMeio(TfisCodigoMP meio)
{
    switch (meio) {
    case mpDinheiro: return QStringLiteral("Dinheiro");
    case mpCheque: return QStringLiteral("Cheque");
    case mpCartaodeCredito: return QStringLiteral("Cartão de Crédito");
    case mpCartaodeDebito: return QStringLiteral("Cartão de Débito");
    case mpCreditoLoja: return QStringLiteral("Crédito Loja");
    case mpValeAlimentacao: return QStringLiteral("Vale Alimentação");
    case mpValeRefeicao: return QStringLiteral("Vale Refeição");
    case mpValePresente: return QStringLiteral("Vale Presente");
    case mpValeCombustivel: return QStringLiteral("Vale Combustível");
    case mpOutros: return QStringLiteral("Outros");
    }
    return QString();
}

QString NumeroComplementoBairro(const QString &nro, const QString &xCpl, const QString &xBairro)
{
    QString t;
    if (!nro.trimmed().isEmpty())
        t += QStringLiteral(", ") + nro.trimmed();
    t += QLatin1Char(' ');
    if (!xCpl.trimmed().isEmpty())
        t += xCpl.trimmed() + QLatin1Char(' ');
    if (!xBairro.trimmed().isEmpty())
        t += xBairro.trimmed() + QLatin1Char(' ');
    return t;
}

QList<TAjusteItem> AjustesDoItem(const Currency &vDesc, const Currency &vOutro, const Currency &vRatDesc, const Currency &vRatAcr)
{
    const struct {
        const char *rotulo;
        const Currency &valor;
        const char *padrao;
    } ajustes[] = {{"desconto sobre item", vDesc, "-,0.00"},
                   {"acréscimo sobre item", vOutro, "+,0.00"},
                   {"rateio de desconto sobre subtotal", vRatDesc, "-,0.00"},
                   {"rateio de acréscimo sobre subtotal", vRatAcr, "+,0.00"}};
    QList<TAjusteItem> r;
    for (const auto &a : ajustes)
        if (a.valor > Currency())
            r.append({QString::fromUtf8(a.rotulo), FormatarFloat(QString::fromLatin1(a.padrao), a.valor.toDouble())});
    return r;
}

} // namespace fimp::extrato
