#include "fiscal_print/TextoImpressao.h"

#include "fiscal_xml/TextoXML.h"
#include "printers/BlocoDeLinhas.h"

#include <QHash>
#include <QStringList>
#include <QVarLengthArray>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace fimp {

namespace {

bool digito(QChar c) { return c == QLatin1Char('0') || c == QLatin1Char('#'); }

constexpr double kPotencias[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// Most values are short decimals: when |valor| times 10^casas is an integer m below 10^15 whose
// quotient m / 10^casas reads back as |valor| itself, that decimal has at most 15 digits, so it
// is the shortest text of the double, and m holds its digits already rounded.
bool decimalCurto(double valor, int casas, std::uint64_t &m)
{
    const double a = std::fabs(valor);
    if (casas >= 16)
        return false;
    const double escalado = a * kPotencias[casas];
    if (!(escalado < 1e15))
        return false;
    // to the nearest integer, ties to even, as nearbyint in the default mode: below 2^52 adding
    // and taking 2^52 away again leaves no fraction, and no library call
    constexpr double k2a52 = 4503599627370496.0;
    const double inteiro = (escalado + k2a52) - k2a52;
    if (inteiro / kPotencias[casas] != a)
        return false;
    m = std::uint64_t(inteiro);
    return true;
}

// The decimal digits of |valor| rounded half away from zero to `casas` places, without a point,
// into `saida` (room for 312 + casas); answers how many of them belong to the integer part.
// Taken from the shortest text that reads back as the same double, so a value typed as 1.005
// rounds as 1.005 and not as its binary neighbour. Receipts format thousands of numbers, so this
// works on characters and allocates nothing.
int digitosArredondados(double valor, int casas, char *saida)
{
    const double a = std::fabs(valor);
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed);
    const char *fim = r.ptr;
    const char *ponto = std::find(static_cast<const char *>(buf), fim, '.');
    const int nInteiro = int(ponto - buf);
    const char *f = ponto == fim ? fim : ponto + 1;
    const int nFracao = int(fim - f);
    std::memcpy(saida + 1, buf, size_t(nInteiro));
    for (int k = 0; k < casas; ++k)
        saida[1 + nInteiro + k] = k < nFracao ? f[k] : '0';
    int total = 1 + nInteiro + casas;
    saida[0] = '0';   // room for a carry
    if (nFracao > casas && f[casas] >= '5') {
        int k = total - 1;
        while (saida[k] == '9')
            saida[k--] = '0';
        ++saida[k];
    }
    // Leading zeros go, down to one integer digit.
    int inicio = 0;
    while (inicio < total - casas - 1 && saida[inicio] == '0')
        ++inicio;
    std::memmove(saida, saida + inicio, size_t(total - inicio));
    return total - inicio - casas;
}

// The digits of `v` written leftwards ending at `fim`, two at a time (none for zero); answers
// where they start.
char *escreverDigitos(char *fim, std::uint64_t v)
{
    static constexpr char kPares[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                     "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                     "8081828384858687888990919293949596979899";
    for (; v > 0xFFFFFFFFu; v /= 100) {
        fim -= 2;
        std::memcpy(fim, kPares + 2 * (v % 100), 2);
    }
    std::uint32_t u = std::uint32_t(v);   // shorter steps once it fits in 32 bits
    for (; u >= 100; u /= 100) {
        fim -= 2;
        std::memcpy(fim, kPares + 2 * (u % 100), 2);
    }
    if (u >= 10) {
        fim -= 2;
        std::memcpy(fim, kPares + 2 * u, 2);
    } else if (u > 0) {
        *--fim = char('0' + u);
    }
    return fim;
}

} // namespace

TPadraoFloat::TPadraoFloat(const QString &padrao) : m_padrao(padrao.isEmpty() ? QStringLiteral(",0.00") : padrao)
{
    const QChar *pad = m_padrao.constData();
    const qsizetype n = m_padrao.size();
    for (qsizetype k = 0; k < n && m_ponto < 0; ++k)
        if (pad[k] == QLatin1Char('.'))
            m_ponto = k;
    const qsizetype fimInteira = m_ponto < 0 ? n : m_ponto;
    while (m_primeiro < n && !digito(pad[m_primeiro]))
        ++m_primeiro;
    // Integer digits always shown: the placeholders from the first "0" on.
    bool contando = false;
    for (qsizetype k = 0; k < fimInteira; ++k) {
        const QChar c = pad[k];
        if (c == QLatin1Char(','))
            m_agrupar = true;
        if (c == QLatin1Char('0'))
            contando = true;
        if (contando && digito(c))
            ++m_minimoInteiro;
    }
    for (qsizetype k = fimInteira + 1; k < n; ++k)
        if (digito(pad[k])) {
            ++m_casas;
            if (pad[k] == QLatin1Char('0'))
                m_minimoFracao = m_casas;
        }
    // Literals before the first placeholder lead, the others follow the number in their order.
    for (qsizetype k = 0; k < n; ++k)
        if (!digito(pad[k]) && pad[k] != QLatin1Char(',') && k != m_ponto)
            (k < m_primeiro ? m_antes : m_depois) += pad[k];
}

qsizetype TPadraoFloat::maximo() const
{
    // a double has at most 309 integer digits, plus the carry
    const qsizetype largura = m_minimoInteiro + 310;
    return 1 + m_padrao.size() + largura + largura / 3 + 1 + m_casas;
}

QChar *TPadraoFloat::escrever(QChar *p, double valor) const
{
    if (m_primeiro == m_padrao.size())
        return std::copy(m_padrao.cbegin(), m_padrao.cend(), p);   // no digit at all: the pattern is the text

    std::uint64_t m;
    if (decimalCurto(valor, m_casas, m)) {
        // every digit of the scaled value in one pass from the right, in 32 bits when it fits (most
        // do), zeros added up to one integer digit; then the parts as the pattern wants them
        char d[24];
        char *const fimD = d + sizeof d;
        char *q = escreverDigitos(fimD, m);
        while (fimD - q < m_casas + 1)
            *--q = '0';
        const char *const fracao = fimD - m_casas;
        int nInteiro = int(fracao - q);
        if (nInteiro == 1 && *q == '0')
            nInteiro = 0;   // an integer part of zero has no digit of its own
        int nFracao = m_casas;
        while (nFracao > m_minimoFracao && fracao[nFracao - 1] == '0')
            --nFracao;
        const int largura = std::max(m_minimoInteiro, nInteiro);
        if (valor < 0 && m != 0)
            *p++ = QLatin1Char('-');
        p = std::copy(m_antes.cbegin(), m_antes.cend(), p);
        QChar *e = p + largura + (m_agrupar && largura > 0 ? (largura - 1) / 3 : 0);
        p = e;
        const char *digito = fracao;
        for (int k = 0, grupo = 0; k < largura; ++k, ++grupo) {
            if (m_agrupar && grupo == 3) {
                *--e = QLatin1Char('.');
                grupo = 0;
            }
            *--e = QLatin1Char(k < nInteiro ? *--digito : '0');
        }
        if (nFracao > 0) {
            *p++ = QLatin1Char(',');
            p = std::copy(fracao, fracao + nFracao, p);
        }
        return std::copy(m_depois.cbegin(), m_depois.cend(), p);
    }

    QVarLengthArray<char, 400> digitos(312 + m_casas);
    int nInteiro = digitosArredondados(valor, m_casas, digitos.data());
    const char *fracao = digitos.data() + nInteiro;
    int nFracao = m_casas;
    while (nFracao > m_minimoFracao && fracao[nFracao - 1] == '0')
        --nFracao;
    const char *inteiro = digitos.data();
    if (nInteiro == 1 && inteiro[0] == '0' && m_minimoInteiro == 0)
        nInteiro = 0;
    const int zerosAEsquerda = std::max(0, m_minimoInteiro - nInteiro);
    const bool zero = std::all_of(inteiro, inteiro + nInteiro, [](char c) { return c == '0'; })
                      && std::all_of(fracao, fracao + nFracao, [](char c) { return c == '0'; });

    // The sign, the literals, the digits with their separators and the decimals.
    const int largura = zerosAEsquerda + nInteiro;
    if (valor < 0 && !zero)
        *p++ = QLatin1Char('-');
    p = std::copy(m_antes.cbegin(), m_antes.cend(), p);
    for (int k = 0; k < largura; ++k) {
        if (m_agrupar && k > 0 && (largura - k) % 3 == 0)
            *p++ = QLatin1Char('.');
        *p++ = QLatin1Char(k < zerosAEsquerda ? '0' : inteiro[k - zerosAEsquerda]);
    }
    if (nFracao > 0) {
        *p++ = QLatin1Char(',');
        for (int k = 0; k < nFracao; ++k)
            *p++ = QLatin1Char(fracao[k]);
    }
    return std::copy(m_depois.cbegin(), m_depois.cend(), p);
}

void TPadraoFloat::acrescentar(QString &saida, double valor) const
{
    QVarLengthArray<QChar, 512> texto(maximo());
    saida.append(texto.data(), escrever(texto.data(), valor) - texto.data());
}

void AcrescentarFloat(QString &saida, const QString &padrao, double valor) { TPadraoFloat(padrao).acrescentar(saida, valor); }

QString FormatarFloat(const QString &padrao, double valor)
{
    QString r;
    AcrescentarFloat(r, padrao, valor);
    return r;
}

QString PadraoDecimal(int casas)
{
    return casas < 1 ? QStringLiteral("0") : QStringLiteral(",0.") + QString(casas, QLatin1Char('0'));
}

QString Justificar(const QString &texto, int colunas)
{
    // The result is always `colunas` long: written in place.
    QString r(std::max(colunas, 0), Qt::Uninitialized);
    EscreverJustificado(r.data(), texto, colunas);
    return r;
}

QChar *EscreverJustificado(QChar *p, QStringView texto, int colunas)
{
    const int n = std::max(colunas, 0);
    QChar *const fim = p + n;
    QStringView t = texto.left(n);
    // a receipt justifies dozens of short lines: the marks counted and the blanks looked for in place
    int marcas = 0;
    for (QChar c : t)
        marcas += c == QLatin1Char('|');
    if (marcas == 0) {
        EscreverBrancos(std::copy(t.begin(), t.end(), p), fim - p - t.size());
        return fim;
    }
    if (t.front().isSpace() || t.back().isSpace())
        t = t.trimmed();
    const int brancos = n + marcas - int(t.size());
    const int cada = brancos / marcas;
    const int aMais = brancos - marcas * cada;   // the rightmost ones take one more
    // the pieces between the marks copied whole, the blanks in runs
    const QChar *c = t.begin();
    for (int vista = 1; vista <= marcas; ++vista) {
        const QChar *marca = std::find(c, t.end(), QLatin1Char('|'));
        p = EscreverBrancos(std::copy(c, marca, p), cada + (vista > marcas - aMais ? 1 : 0));
        c = marca + 1;
    }
    std::copy(c, t.end(), p);
    return fim;
}

QChar *EscreverBrancos(QChar *p, qsizetype n)
{
    // receipt lines are padded with dozens of blanks: copied from a ready run
    static constexpr qsizetype kRun = 64;
    static const struct TRun {
        QChar c[kRun];
        TRun() { std::fill_n(c, kRun, QLatin1Char(' ')); }
    } run;
    for (; n > kRun; n -= kRun)
        p = std::copy_n(run.c, kRun, p);
    return n > 0 ? std::copy_n(run.c, n, p) : p;
}

QChar *EscreverQuantidadeUnidadeValor(QChar *p, QStringView qtd, QStringView un, QStringView valor, int colunas)
{
    if (colunas < 48) {
        p = EscreverTexto(p, qtd);
        *p++ = QLatin1Char('|');
        p = EscreverTexto(p, un);
        p = EscreverTexto(p, QLatin1String(" X "));
        return EscreverTexto(p, valor);
    }
    p = EscreverAjustado(p, qtd, 15);
    *p++ = QLatin1Char(' ');
    p = EscreverAjustado(p, un, 6);
    p = EscreverTexto(p, QLatin1String(" X "));
    return EscreverAjustado(p, valor, 13);
}

QString LinhaJustificada(TBlocoDeLinhas &linhas, QStringView prefixo, QStringView texto, int colunas)
{
    QChar *const l = linhas.abrir(prefixo.size() + std::max(colunas, 0));
    return linhas.fechar(EscreverJustificado(EscreverTexto(l, prefixo), texto, colunas));
}

QString QuebrarLinhas(const QString &texto, int colunas)
{
    const int n = std::max(colunas, 1);
    const QString t = PassarPorCP1252(texto);
    if (t.size() <= n && !t.contains(QLatin1Char('\n')) && !t.contains(QLatin1Char('\r')))
        return t;   // one line that fits
    // Each receipt wraps a few blocks: the lines are cut as views of the text and written once
    // into scratch room, made one string at the end. Every line but the first takes a CR LF and
    // at least one character of the text.
    QVarLengthArray<QChar, 1024> saida(3 * t.size() + 2);
    QChar *o = saida.data();
    bool primeira = true;
    auto linha = [&](QStringView v) {
        if (!primeira) {
            *o++ = QLatin1Char('\r');
            *o++ = QLatin1Char('\n');
        }
        o = std::copy(v.begin(), v.end(), o);
        primeira = false;
    };
    const QStringView todo(t);
    qsizetype inicio = 0;
    for (;;) {
        // CR LF, CR and LF each end a line: one scan of the line finds the first of them
        qsizetype fim = inicio;
        while (fim < todo.size() && todo[fim] != QLatin1Char('\r') && todo[fim] != QLatin1Char('\n'))
            ++fim;
        QStringView resto = todo.mid(inicio, fim - inicio);
        bool quebrada = false;
        while (resto.size() > n) {
            quebrada = true;
            qsizetype corte;
            if (resto[n] == QLatin1Char(' '))
                corte = n;
            else {
                const qsizetype branco = resto.left(n).lastIndexOf(QLatin1Char(' '));
                corte = branco < 0 ? n : branco + 1;
            }
            linha(resto.left(corte));
            resto = resto.mid(corte);
            qsizetype k = 0;
            while (k < resto.size() && resto[k] == QLatin1Char(' '))
                ++k;
            resto = resto.mid(k);
        }
        if (!quebrada || !resto.isEmpty())   // blanks after the last break leave no empty line
            linha(resto);
        if (fim >= todo.size())
            break;
        inicio = fim + (todo[fim] == QLatin1Char('\r') && fim + 1 < todo.size() && todo[fim + 1] == QLatin1Char('\n') ? 2 : 1);
    }
    return QString(saida.data(), o - saida.data());
}

namespace {

QString digitosDe(const QString &t)
{
    QString d;
    d.reserve(t.size());
    for (QChar c : t)
        if (c.isDigit())
            d += c;
    return d;
}

// The digits of `t`, zeros added on the left up to `n`, the first `n` of them in the "9"s of
// `mascara`, its other characters as they stand. Every receipt prints a few: written in place.
QString preencherMascara(QLatin1String mascara, int n, QStringView t)
{
    QVarLengthArray<QChar, 32> d;
    for (QChar c : t)
        if (c.isDigit())
            d.append(c);
    const qsizetype zeros = std::max<qsizetype>(0, n - d.size());
    QString r(mascara.size(), Qt::Uninitialized);
    QChar *p = r.data();
    qsizetype k = 0;
    for (char m : mascara) {
        *p++ = m != '9' ? QLatin1Char(m) : k < zeros ? QLatin1Char('0') : d[k - zeros];
        k += m == '9';
    }
    return r;
}

// The digits in the "9"s of a mask that has as many and ends with one, its other characters as
// they stand, written in place.
QString encaixarDigitos(QStringView mascara, QStringView digitos)
{
    QString r(mascara.size(), Qt::Uninitialized);
    QChar *p = r.data();
    qsizetype k = 0;
    for (QChar m : mascara)
        *p++ = m == QLatin1Char('9') ? digitos[k++] : m;
    return r;
}

} // namespace

QString FormatarCNPJ(const QString &cnpj) { return preencherMascara(QLatin1String("99.999.999/9999-99"), 14, cnpj); }

QString FormatarCNPJouCPF(const QString &documento)
{
    const QString d = digitosDe(documento);
    if (d.isEmpty())
        return QString();
    if (d.size() == 14)
        return FormatarCNPJ(d);
    return preencherMascara(QLatin1String("999.999.999-99"), 11, d);
}

QString FormatarCEP(const QString &cep) { return preencherMascara(QLatin1String("99999-999"), 8, cep); }

QString FormatarFone(const QString &fone)
{
    const QString d = digitosDe(fone);
    switch (d.size()) {
    case 8: return encaixarDigitos(u"9999-9999", d);
    case 9: return encaixarDigitos(u"99999-9999", d);
    case 10: return encaixarDigitos(u"(99)9999-9999", d);
    case 11: return encaixarDigitos(u"(99)99999-9999", d);
    default: return fone.trimmed();
    }
}

QString FormatarIE(const QString &ie, const QString &uf)
{
    // The usual written forms, by state; a state may have more than one length.
    static const QHash<QString, QStringList> formas = {
        {QStringLiteral("AC"), {QStringLiteral("99.999.999/999-99")}},
        {QStringLiteral("AM"), {QStringLiteral("99.999.999-9")}},
        {QStringLiteral("BA"), {QStringLiteral("999999-99"), QStringLiteral("9999999-99")}},
        {QStringLiteral("CE"), {QStringLiteral("99999999-9")}},
        {QStringLiteral("DF"), {QStringLiteral("99999999999-99")}},
        {QStringLiteral("ES"), {QStringLiteral("999.999.99-9")}},
        {QStringLiteral("GO"), {QStringLiteral("99.999.999-9")}},
        {QStringLiteral("MG"), {QStringLiteral("999.999.999/9999")}},
        {QStringLiteral("MT"), {QStringLiteral("9999999999-9")}},
        {QStringLiteral("PA"), {QStringLiteral("99-999999-9")}},
        {QStringLiteral("PB"), {QStringLiteral("99999999-9")}},
        {QStringLiteral("PE"), {QStringLiteral("9999999-99")}},
        {QStringLiteral("PR"), {QStringLiteral("99999999-99")}},
        {QStringLiteral("RJ"), {QStringLiteral("99.999.99-9")}},
        {QStringLiteral("RN"), {QStringLiteral("99.999.999-9"), QStringLiteral("99.9.999.999-9")}},
        {QStringLiteral("RO"), {QStringLiteral("9999999999999-9")}},
        {QStringLiteral("RS"), {QStringLiteral("999/9999999")}},
        {QStringLiteral("SC"), {QStringLiteral("999.999.999")}},
        {QStringLiteral("SE"), {QStringLiteral("99999999-9")}},
        {QStringLiteral("SP"), {QStringLiteral("999.999.999.999")}},
    };
    const QString t = ie.trimmed();
    const QString d = digitosDe(t);
    if (d.isEmpty() || d.size() != t.size())
        return t;
    for (const QString &forma : formas.value(uf.trimmed().toUpper()))
        if (forma.count(QLatin1Char('9')) == d.size())
            return encaixarDigitos(forma, d);
    return t;
}

QString PassarPorCP1252(const QString &texto)
{
    // ASCII and Latin-1 above 0xA0 stand in Windows-1252 as they are: most texts need no round trip.
    const bool igual = std::all_of(texto.cbegin(), texto.cend(), [](QChar c) { return c.unicode() < 0x80 || (c.unicode() >= 0xA0 && c.unicode() <= 0xFF); });
    return igual ? texto : CP1252ParaTexto(TextoParaCP1252(texto));
}

char *TextoCurto(char *b, char *fim, double valor)
{
    const auto r = std::fabs(valor) < 1e15 ? std::to_chars(b, fim, valor, std::chars_format::fixed) : std::to_chars(b, fim, valor);
    return r.ptr;
}

} // namespace fimp
