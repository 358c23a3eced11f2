/*
 * Takes access keys apart and works out the modulo 11 check digits of keys, CNPJs and CPFs.
 * Chave::of uses modulo11 to judge a key it was given, and chaveDosProtocolos uses it to make a
 * new key that still checks.
 */
#include "Chave.h"

#include <QList>
#include <QRegularExpression>

namespace fsim {

QString soDigitos(const QString &s)
{
    QString d;
    for (const QChar c : s)
        if (c.isDigit() && c.unicode() < 128) d += c;
    return d;
}

// Weights run 2 to 9 from the right and start over. For "261": 1*2 + 6*3 + 2*4 = 28, remainder 6,
// digit 5. Remainders 0 and 1 give 0.
int modulo11(const QString &digits)
{
    int peso = 2, soma = 0;
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        soma += digits.at(i).digitValue() * peso;
        peso = peso == 9 ? 2 : peso + 1;
    }
    const int r = soma % 11;
    return r < 2 ? 0 : 11 - r;
}

Chave Chave::of(const QString &text)
{
    Chave c;
    const QString d = soDigitos(text);
    // Any other length returns the default Chave, for which valid() is false.
    if (d.size() != 44) return c;
    c.digitos = d;
    c.cUF = d.left(2).toInt();
    c.ano = d.mid(2, 2).toInt();
    c.mes = d.mid(4, 2).toInt();
    c.cnpj = d.mid(6, 14);
    c.modelo = d.mid(20, 2).toInt();
    c.serie = d.mid(22, 3).toInt();
    c.nNF = d.mid(25, 9).toLongLong();
    c.tpEmis = d.mid(34, 1).toInt();
    c.digitoOk = modulo11(d.left(43)) == d.at(43).digitValue();
    return c;
}

namespace {
// For 112223330001 with the first CNPJ weights the sum is 102, remainder 3, digit 8.
int dv(const QString &base, const QList<int> &pesos)
{
    int s = 0;
    for (int i = 0; i < pesos.size(); ++i) s += base.at(i).digitValue() * pesos.at(i);
    const int r = s % 11;
    return r < 2 ? 0 : 11 - r;
}
bool todosIguais(const QString &d) { return d.count(d.at(0)) == d.size(); }
} // namespace

bool cnpjValido(const QString &d)
{
    if (d.size() != 14 || soDigitos(d) != d || todosIguais(d)) return false;
    const QList<int> p1{5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    QList<int> p2{6};
    p2 << p1;
    return dv(d, p1) == d.at(12).digitValue() && dv(d, p2) == d.at(13).digitValue();
}

bool cpfValido(const QString &d)
{
    if (d.size() != 11 || soDigitos(d) != d || todosIguais(d)) return false;
    const QList<int> p1{10, 9, 8, 7, 6, 5, 4, 3, 2};
    const QList<int> p2{11, 10, 9, 8, 7, 6, 5, 4, 3, 2};
    return dv(d, p1) == d.at(9).digitValue() && dv(d, p2) == d.at(10).digitValue();
}

QByteArray chaveDosProtocolos(const QByteArray &resposta, const QString &modo)
{
    static const QRegularExpression protocolo("<infProt\\b.*?<chNFe>(\\d{44})</chNFe>",
                                              QRegularExpression::DotMatchesEverythingOption);
    const QString t = QString::fromUtf8(resposta);
    QString saida;
    qsizetype pos = 0;
    for (QRegularExpressionMatchIterator it = protocolo.globalMatch(t); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QString chave = m.captured(1);
        if (modo == "digito-errado") {
            chave[43] = QChar('0' + (chave.at(43).digitValue() + 1) % 10);
        } else {
            // The number wraps from 999999999 to 0 to stay nine digits wide, so 25 + 9 + 9 digits
            // make the 43 that modulo11 needs.
            const qint64 nNF = (chave.mid(25, 9).toLongLong() + 1) % 1000000000;
            chave = chave.left(25) + QString::number(nNF).rightJustified(9, '0') + chave.mid(34, 9);
            chave += QString::number(modulo11(chave));
        }
        saida += t.mid(pos, m.capturedStart(1) - pos) + chave;
        pos = m.capturedEnd(1);
    }
    return (saida + t.mid(pos)).toUtf8();
}

} // namespace fsim
