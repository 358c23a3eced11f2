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

} // namespace fimp::extrato
