/*
 * Turns the values of a fiscal receipt extract into the text that is printed: money, numbers,
 * dates, the access key, payment names, address parts and item adjustments. The functions are free
 * and keep no state, so none depends on an earlier call.
 */
#include "fiscal_print/ExtratoTextos.h"

#include "fiscal_print/TextoImpressao.h"

namespace fimp::extrato {

QString Dinheiro(const Currency &v) { return FormatarFloat(QStringLiteral(",0.00"), v.toDouble()); }

QString SerieSAT(int numero) { return FormatarFloat(QStringLiteral("000,000,000"), numero); }

QString DataHora(const QDate &d, const QTime &t)
{
    return d.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" - ") + t.toString(QStringLiteral("HH:mm:ss"));
}

// A group starts at each multiple of four, with a blank before it except at the first. The last
// group may be shorter: "123456" gives "1234 56".
QString ChaveFormatada(const QString &chave)
{
    QString r;
    for (qsizetype i = 0; i < chave.size(); i += 4) {
        if (i > 0)
            r += QLatin1Char(' ');
        r += chave.mid(i, 4);
    }
    return r;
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
    // Reached for a value outside the list, which prints as no text.
    return QString();
}

// Number "10", no complement and district "Centro" give ", 10 Centro "; with the three blank the
// result is a single blank.
QString NumeroComplementoBairro(const QString &nro, const QString &xCpl, const QString &xBairro)
{
    QString t;
    if (!nro.trimmed().isEmpty())
        t += QStringLiteral(", ") + nro.trimmed();
    t += QLatin1Char(' ');
    for (const QString &parte : {xCpl.trimmed(), xBairro.trimmed()})
        if (!parte.isEmpty())
            t += parte + QLatin1Char(' ');
    return t;
}

TAjustesItem AjustesDoItem(const Currency &vDesc, const Currency &vOutro, const Currency &vRatDesc, const Currency &vRatAcr)
{
    TAjustesItem r;
    // Zero and negative amounts leave no entry, so an item without adjustments yields an empty
    // list.
    auto ajuste = [&r](const QString &rotulo, const char *sinal, const Currency &v) {
        if (v > Currency())
            r.append({rotulo, QLatin1String(sinal) + Dinheiro(v)});
    };
    ajuste(QStringLiteral("desconto sobre item"), "-", vDesc);
    ajuste(QStringLiteral("acréscimo sobre item"), "+", vOutro);
    ajuste(QStringLiteral("rateio de desconto sobre subtotal"), "-", vRatDesc);
    ajuste(QStringLiteral("rateio de acréscimo sobre subtotal"), "+", vRatAcr);
    return r;
}

} // namespace fimp::extrato
