#include "fiscal_print/ExtratoTextos.h"

#include "fiscal_print/TextoImpressao.h"

#include <QStringList>

#include <charconv>

namespace fimp::extrato {

namespace {
const QString kPadraoDinheiro = QStringLiteral(",0.00");
}

QString Dinheiro(const Currency &v)
{
    QString r;
    AcrescentarDinheiro(r, v);
    return r;
}

void AcrescentarDinheiro(QString &saida, const Currency &v)
{
    QChar buf[kDinheiroMaximo];
    saida.append(buf, EscreverDinheiro(buf, v) - buf);
}

QChar *EscreverDinheiro(QChar *p, const Currency &v)
{
    // Up to 15 digits the value's shortest decimal text is its own four places, so rounding them
    // as integers gives what the pattern gives, without the double's text.
    constexpr int64_t kLimite = 1000000000000000;
    const int64_t raw = v.raw();
    if (raw <= -kLimite || raw >= kLimite) {
        static const TPadraoFloat padrao(kPadraoDinheiro);
        return padrao.escrever(p, v.toDouble());
    }
    // the reais and the cents apart, each from the raw value in one step; the cents rounded
    // half away from zero, carrying into the reais
    const uint64_t absoluto = uint64_t(raw < 0 ? -raw : raw);
    uint64_t inteiro = absoluto / 10000;
    unsigned decimais = (unsigned(absoluto - inteiro * 10000) + 50) / 100;
    if (decimais == 100) {
        ++inteiro;
        decimais = 0;
    }
    if (raw < 0 && (inteiro | decimais) != 0)
        *p++ = QLatin1Char('-');
    if (inteiro < 1000) {
        // most values of a receipt: no thousands
        const unsigned i = unsigned(inteiro);
        if (i >= 100)
            *p++ = QLatin1Char(char('0' + i / 100));
        if (i >= 10)
            *p++ = QLatin1Char(char('0' + i / 10 % 10));
        *p++ = QLatin1Char(char('0' + i % 10));
    } else {
        // written from the right, straight into place: the integer digits in groups of three
        int digitos = 1;
        for (uint64_t t = inteiro; t >= 10; t /= 10)
            ++digitos;
        QChar *const fim = p + digitos + (digitos - 1) / 3;
        QChar *e = fim;
        for (int grupo = 0;; ++grupo) {
            if (grupo == 3) {
                *--e = QLatin1Char('.');
                grupo = 0;
            }
            *--e = QLatin1Char(char('0' + inteiro % 10));
            inteiro /= 10;
            if (inteiro == 0)
                break;
        }
        p = fim;
    }
    *p++ = QLatin1Char(',');
    *p++ = QLatin1Char(char('0' + decimais / 10));
    *p++ = QLatin1Char(char('0' + decimais % 10));
    return p;
}

QString SerieSAT(int numero)
{
    static const TPadraoFloat padrao(QStringLiteral("000,000,000"));   // read once: every extract prints it
    QString r;
    padrao.acrescentar(r, numero);
    return r;
}

QString DataHora(const QDate &d, const QTime &t)
{
    // Every extract prints one: the digits written directly; years outside 1..9999 as Qt writes them.
    if (!d.isValid() || !t.isValid() || d.year() < 1 || d.year() > 9999)
        return d.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" - ") + t.toString(QStringLiteral("HH:mm:ss"));
    QString r(21, Qt::Uninitialized);
    QChar *p = r.data();
    auto dois = [&p](int v) {
        *p++ = QLatin1Char(char('0' + v / 10));
        *p++ = QLatin1Char(char('0' + v % 10));
    };
    int ano, mes, dia;
    d.getDate(&ano, &mes, &dia);
    dois(dia);
    *p++ = QLatin1Char('/');
    dois(mes);
    *p++ = QLatin1Char('/');
    dois(ano / 100);
    dois(ano % 100);
    for (char c : {' ', '-', ' '})
        *p++ = QLatin1Char(c);
    dois(t.hour());
    *p++ = QLatin1Char(':');
    dois(t.minute());
    *p++ = QLatin1Char(':');
    dois(t.second());
    return r;
}

QString ChaveFormatada(const QString &chave)
{
    const qsizetype n = chave.size();
    if (n == 0)
        return QString();
    QString r(n + (n - 1) / 4, Qt::Uninitialized);
    QChar *p = r.data();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && i % 4 == 0)
            *p++ = QLatin1Char(' ');
        *p++ = chave[i];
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
    return QString();
}

QString NumeroComplementoBairro(const QString &nro, const QString &xCpl, const QString &xBairro)
{
    const QStringView n = QStringView(nro).trimmed(), c = QStringView(xCpl).trimmed(), b = QStringView(xBairro).trimmed();
    QString t;
    t.reserve(n.size() + c.size() + b.size() + 6);
    if (!n.isEmpty()) {
        t += QLatin1String(", ");
        t += n;
    }
    t += QLatin1Char(' ');
    for (QStringView parte : {c, b})
        if (!parte.isEmpty()) {
            t += parte;
            t += QLatin1Char(' ');
        }
    return t;
}

int AjustesDoItem(TAjusteValor (&ajustes)[4], const Currency &vDesc, const Currency &vOutro, const Currency &vRatDesc, const Currency &vRatAcr)
{
    // Asked for every item of a receipt: the labels are made once.
    static const QString rotulos[] = {QStringLiteral("desconto sobre item"), QStringLiteral("acréscimo sobre item"),
                                      QStringLiteral("rateio de desconto sobre subtotal"),
                                      QStringLiteral("rateio de acréscimo sobre subtotal")};
    const Currency *valores[] = {&vDesc, &vOutro, &vRatDesc, &vRatAcr};
    int n = 0;
    for (int i = 0; i < 4; ++i)
        if (*valores[i] > Currency())
            ajustes[n++] = {&rotulos[i], QLatin1Char(i % 2 ? '+' : '-'), valores[i]};
    return n;
}

TAjustesItem AjustesDoItem(const Currency &vDesc, const Currency &vOutro, const Currency &vRatDesc, const Currency &vRatAcr)
{
    TAjusteValor ajustes[4];
    const int n = AjustesDoItem(ajustes, vDesc, vOutro, vRatDesc, vRatAcr);
    TAjustesItem r;
    for (int i = 0; i < n; ++i)
        r.append({*ajustes[i].rotulo, ajustes[i].sinal + Dinheiro(*ajustes[i].valor)});
    return r;
}

} // namespace fimp::extrato
