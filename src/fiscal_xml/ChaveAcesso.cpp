/*
 * Builds, checks and reads 44-digit fiscal access keys: 43 digits of fixed-width fields followed
 * by a modulo 11 check digit. Reading functions drop everything but digits first, so a key written
 * in groups is accepted, and then cut fields by position. Some of them validate the key to learn
 * its model, because model 59 has other field positions. Random numeric codes come from one
 * generator shared by the whole process, guarded by a mutex and seeded on first use unless a seed
 * was set before.
 */
#include "fiscal_xml/ChaveAcesso.h"
#include "core/NFeAccessKey.h"
#include "fiscal_xml/ValidacaoFiscal.h"
#include <mutex>
#include <random>

namespace {
// Accepts ASCII digits only; digits of other scripts would break the arithmetic with '0' further
// down.
QString digitos(const QString &s)
{
    QString r;
    for (QChar c : s)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            r += c;
    return r;
}

// Decimal, padded with zeros to `largura`; a longer number keeps its leftmost digits.
QString campo(long long v, int largura)
{
    QString s = QString::number(v);
    if (s.size() < largura)
        s = QString(largura - s.size(), QLatin1Char('0')) + s;
    return s.left(largura);
}

// Empty text, as cut from a key that is too short, gives 0.
int inteiro(const QString &s)
{
    bool ok = false;
    const int v = s.toInt(&ok);
    return ok ? v : 0;
}

struct TGerador {
    std::mutex mutex;
    std::mt19937_64 motor;
    bool semeado = false;
};

TGerador &gerador()
{
    static TGerador g;
    return g;
}
} // namespace

void DefinirSementeCodigoNumerico(uint64_t semente)
{
    auto &g = gerador();
    std::lock_guard<std::mutex> lock(g.mutex);
    g.motor.seed(semente);
    // Keeps GerarCodigoNumerico() from replacing this seed, so a given seed yields a repeatable
    // sequence.
    g.semeado = true;
}

bool CodigoNumericoValido(int codigo, int numeroDocumento) { return CodigoNumericoAceito(codigo, numeroDocumento); }

int GerarCodigoNumerico(int numeroDocumento)
{
    auto &g = gerador();
    std::lock_guard<std::mutex> lock(g.mutex);
    if (!g.semeado) {
        std::random_device rd;
        g.motor.seed((uint64_t(rd()) << 32) ^ rd());
        g.semeado = true;
    }
    // Values have at most eight digits, the width of the field in the key. The loop draws again
    // until a code is accepted for this document number.
    std::uniform_int_distribution<int> dist(0, 99999998);
    for (;;) {
        const int c = dist(g.motor);
        if (CodigoNumericoValido(c, numeroDocumento))
            return c;
    }
}

int CalcularDigitoChaveAcesso(const QString &chave43, bool *ok)
{
    const QString d = digitos(chave43);
    // The digit is computed whatever the length; `ok` tells whether the input was exactly 43
    // digits without separators.
    if (ok)
        *ok = d.size() == 43 && chave43.size() == 43;
    int soma = 0, peso = 2;
    const int n = int(std::min<qsizetype>(d.size(), 43));
    // Weights run 2 to 9 from the right and start over. For zeros ending in 123 the sum is 3*2 +
    // 2*3 + 1*4 = 16, the remainder 5 and the digit 6.
    for (int i = n - 1; i >= 0; --i) {
        soma += (d[i].unicode() - '0') * peso;
        peso = peso == 9 ? 2 : peso + 1;
    }
    const int r = soma % 11;
    // Remainders 0 and 1 would give 11 and 10, which are not single digits, so they become 0.
    return r <= 1 ? 0 : 11 - r;
}

QString MontarChaveAcesso(int cUF, const QString &cnpjCpf, int serie, int modelo, int cNF, int tpEmis, int numero,
                          const QDate &dataEmissao)
{
    // Both 0 and -1 ask for a random code; anything lower is written as eight zeros.
    if (cNF == -1 || cNF == 0)
        cNF = GerarCodigoNumerico(numero);
    else if (cNF < -1)
        cNF = 0;
    QString doc = digitos(cnpjCpf);
    // An 11-digit CPF gets three leading zeros.
    doc = doc.size() < 14 ? QString(14 - doc.size(), QLatin1Char('0')) + doc : doc.left(14);
    const QString aamm = dataEmissao.isValid() ? dataEmissao.toString(QStringLiteral("yyMM")) : QStringLiteral("9912");
    // The widths add up to 2 + 4 + 14 + 2 + 3 + 9 + 1 + 8 = 43.
    const QString chave = campo(cUF, 2) + aamm + doc + campo(modelo, 2) + campo(serie, 3) + campo(numero, 9) +
                          campo(tpEmis, 1) + campo(cNF, 8);
    return chave + QString::number(CalcularDigitoChaveAcesso(chave));
}

QString MontarChaveAcesso(int cUF, const QString &cnpjCpf, int serie, int modelo, int cNF, int tpEmis, int numero,
                          const QDateTime &dataEmissao)
{
    // The substitute date is valid and yields "9912", the same text the QDate overload uses for an
    // invalid date.
    return MontarChaveAcesso(cUF, cnpjCpf, serie, modelo, cNF, tpEmis, numero,
                             dataEmissao.isValid() ? dataEmissao.date() : QDate(1899, 12, 30));
}

bool ValidarChaveAcesso(const QString &chave)
{
    const QString d = digitos(chave);
    if (d.size() != 44)
        return false;
    bool ok = false;
    const int dv = CalcularDigitoChaveAcesso(d.left(43), &ok);
    if (!ok || dv != d[43].unicode() - '0')
        return false;
    if (!ValidarCodigoUF(d.left(2).toInt()))
        return false;
    if (!ValidarAAMM(d.mid(2, 4)))
        return false;
    const int serie = d.mid(22, 3).toInt();
    // In these series the issuer is a CPF, read from position 9 to skip the three padding zeros.
    if (serie >= 920 && serie <= 969)
        return ValidarCPF(d.mid(9, 11));
    return ValidarCNPJ(d.mid(6, 14));
}

QString ModeloDaChave(const QString &chave)
{
    // An invalid key gives an empty model, so the callers below then use the layout of the models
    // other than 59.
    return ValidarChaveAcesso(chave) ? digitos(chave).mid(20, 2) : QString();
}

int CodigoUFDaChave(const QString &chave)
{
    return inteiro(digitos(chave).left(2));
}

QString CNPJDaChave(const QString &chave)
{
    return digitos(chave).mid(6, 14);
}

int SerieDaChave(const QString &chave)
{
    const QString d = digitos(chave);
    return inteiro(ModeloDaChave(chave) == QLatin1String("59") ? d.mid(22, 9) : d.mid(22, 3));
}

int CodigoNumericoDaChave(const QString &chave)
{
    const QString d = digitos(chave);
    return inteiro(ModeloDaChave(chave) == QLatin1String("59") ? d.mid(37, 6) : d.mid(35, 8));
}

int TipoEmissaoDaChave(const QString &chave)
{
    if (ModeloDaChave(chave) == QLatin1String("59"))
        return 0;
    return inteiro(digitos(chave).mid(34, 1));
}

int DigitoDaChave(const QString &chave)
{
    const QString d = digitos(chave);
    // Takes the last digit at any length; an empty key gives 0, which is also a possible check
    // digit.
    return d.isEmpty() ? 0 : d.back().unicode() - '0';
}

QString FormatarChaveAcesso(const QString &chave)
{
    const QString d = digitos(chave);
    QString r;
    // A full key becomes eleven groups of four; with other lengths the last group may be shorter.
    for (qsizetype i = 0; i < d.size(); i += 4) {
        if (i)
            r += QLatin1Char(' ');
        r += d.mid(i, 4);
    }
    return r;
}
