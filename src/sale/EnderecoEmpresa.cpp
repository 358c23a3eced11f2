/*
 * Joins the filled parts from street to state; a street without a number gets ", SN", a number
 * without a street is dropped, and an empty city drops the state too.
 */
#include "sale/EnderecoEmpresa.h"

QString EnderecoEmpresa(const QString &logradouro, const QString &numero, const QString &bairro,
                        const QString &cidade, const QString &uf)
{
    QString s;
    if (!logradouro.isEmpty())
        s = logradouro + (numero.isEmpty() ? QStringLiteral(", SN") : QStringLiteral(", ") + numero);
    if (!bairro.isEmpty())
        s = s.isEmpty() ? bairro : s + QStringLiteral(", ") + bairro;
    if (!cidade.isEmpty())
        s = s.isEmpty() ? cidade + QLatin1Char('-') + uf : s + QStringLiteral(", ") + cidade + QStringLiteral(" - ") + uf;
    return s;
}
