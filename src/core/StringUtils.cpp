/*
 * Helpers that cut, pad, clean, parse and word texts. Combo items travel as a single text:
 * CarregarItensSQL puts the code between brackets, and ExtrairCodigo, ExtrairDescricao and
 * IndexOfCodigo find it again by those brackets, so the item format and its readers must change
 * together. The date and time parsers both sort characters by mask letter through coletar, and
 * TextoParaDataHora joins them. ValorPorExtenso splits an amount into groups of three digits and
 * words each with CentenaPorExtenso. CarregarItensSQL also needs the database, and TextoParaData
 * asks Clock for today's year.
 */
#include "core/StringUtils.h"

#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "core/Connection.h"
#include "core/Conversion.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cmath>

QString Esquerda(const QString &texto, int n)
{
    // QString::left returns the whole text for a negative count, so this guard is what makes it
    // empty.
    if (n < 1) return QString();
    return texto.left(n);
}

QString Direita(const QString &texto, int n)
{
    if (n < 1) return QString();
    return texto.right(n);
}

QString PadLeft(const QString &texto, const QString &preenchimento, int largura)
{
    // Counts missing characters, while the fill is repeated as a whole: the width comes out right
    // only with a one-character fill. A text already wide enough is returned uncut.
    const int falta = largura - int(texto.length());
    if (falta <= 0) return texto;
    return preenchimento.repeated(falta) + texto;
}

QString PadRight(const QString &texto, const QString &preenchimento, int largura)
{
    const int falta = largura - int(texto.length());
    if (falta <= 0) return texto;
    return texto + preenchimento.repeated(falta);
}

QString PadCenter(const QString &texto, const QString &preenchimento, int largura, bool ambosLados)
{
    // Half the gap, rounded down: a text of 5 in a width of 10 gets 2 fills a side, 9 characters
    // in all. Without ambosLados only the left side is filled.
    const int d = (largura - int(texto.length())) / 2;
    if (d <= 0) return texto;
    QString r = preenchimento.repeated(d) + texto;
    if (ambosLados) r += preenchimento.repeated(d);
    return r;
}

QString IIfStr(bool condicao, const QString &verdadeiro, const QString &falso)
{
    return condicao ? verdadeiro : falso;
}

int SepararTexto(QChar separador, const QString &texto, QStringList &lista)
{
    // Splitting an empty text would append one empty piece; here the list stays as it was. Empty
    // pieces inside a text are kept, so "a;;b" adds three.
    if (texto.isEmpty()) return int(lista.count());
    lista.append(texto.split(separador, Qt::KeepEmptyParts));
    return int(lista.count());
}

QString JuntarTexto(QChar separador, const QStringList &lista)
{
    return lista.join(separador);
}

StringArray StringListToArray(const QStringList &lista)
{
    return lista;
}

QString SomenteNumeros(const QString &texto, const QStringList &extras)
{
    QString r;
    for (QChar c : texto) {
        // A plain range test, since QChar::isDigit would also accept digits of other scripts.
        bool manter = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        for (int i = 0; !manter && i < extras.size(); ++i) manter = extras[i].contains(c);
        if (manter) r += c;
    }
    return r.trimmed();
}

namespace {
const QString kEspeciais = QStringLiteral("¹²³£¢¬§ªº.,-/\\(){}[]");
// Parallel to kSemAcento: the character at a position here becomes the one at the same position
// there. Both must keep the same length, 48, or the lookup reads past the end; the ten symbols at
// the end become spaces.
const QString kAcentos = QStringLiteral("ÁÉÍÓÚáéíóúÀÈÌÒÙàèìòùÂÊÎÔÛâêîôûÃÕãõÜüÇç&ºª§¹²³£¢¬");
const QString kSemAcento = QStringLiteral("AEIOUaeiouAEIOUaeiouAEIOUaeiouAOaoUuCc          ");
const char *const kUrlChars[][2] = {
    {"%", "%25"}, {" ", "%20"}, {"!", "%21"}, {"*", "%2A"}, {"'", "%27"}, {"(", "%28"}, {")", "%29"},
    {";", "%3B"}, {":", "%3A"}, {"@", "%40"}, {"&", "%26"}, {"=", "%3D"}, {"+", "%2B"}, {"$", "%24"},
    {",", "%2C"}, {"/", "%2F"}, {"?", "%3F"}, {"#", "%23"}, {"[", "%5B"}, {"]", "%5D"}, {".", "%2E"},
};
// Stops the build when an entry is added or lost without this count being changed too.
static_assert(sizeof(kUrlChars) / sizeof(kUrlChars[0]) == 21);
}

QString RemoverCaracteresEspeciais(const QString &texto, bool removerEspacos)
{
    // Trimming comes before the removal, so a space uncovered by it stays: "- 12" becomes " 12"
    // unless removerEspacos is set.
    QString r = texto.trimmed();
    for (QChar c : kEspeciais) r.remove(c);
    if (removerEspacos) r.remove(QLatin1Char(' '));
    return r;
}

QString RemoverAcentos(const QString &texto)
{
    QString r = texto;
    for (qsizetype i = 0; i < r.size(); ++i) {
        const qsizetype p = kAcentos.indexOf(r[i]);
        if (p >= 0) r[i] = kSemAcento[p];
    }
    return r;
}

QString CodificarURL(const QString &texto)
{
    // "%" goes first, so the codes made later are never encoded again.
    QString r = texto;
    // Works only from the table: characters not listed there, accented letters among them, pass
    // unchanged.
    for (const auto &par : kUrlChars) r.replace(QLatin1String(par[0]), QLatin1String(par[1]));
    return r;
}

QStringList CarregarItensSQL(TConexao &conexao, const QString &sql, const QString &campoCodigo,
                             const QString &campoDescricao, const QString &primeiroItem, bool descricaoPrimeiro)
{
    QStringList lista;
    QSqlQuery q(conexao.database());
    if (!q.exec(sql)) throw EMavoError(TextoErroBanco(q));
    // The prefix has no brackets, so for a plain primeiroItem ExtrairCodigo gives an empty code.
    if (!primeiroItem.isEmpty()) lista << QStringLiteral("- ") + primeiroItem;
    while (q.next()) {
        // The code already ends in a space and another is added before the description, giving
        // "[5]  Name". The readers trim their pieces, so the double space does not reach them.
        const QString codigo = QStringLiteral("[") + q.value(campoCodigo).toString() + QStringLiteral("] ");
        const QString descricao = campoDescricao.isEmpty() ? QString() : q.value(campoDescricao).toString();
        if (descricaoPrimeiro)
            lista << descricao + QLatin1Char(' ') + codigo;
        else
            lista << (campoDescricao.isEmpty() ? codigo : codigo + QLatin1Char(' ') + descricao);
    }
    return lista;
}

QString ExtrairCodigo(const QString &item)
{
    // The first brackets in the item count, so a description placed before the code must hold none
    // of its own.
    const qsizetype fecha = item.indexOf(QLatin1Char(']'));
    if (fecha < 0) return QString();
    const qsizetype abre = item.indexOf(QLatin1Char('['));
    // Without an opening bracket before it, everything up to the closing one is the code: "12]"
    // gives "12".
    if (abre < 0 || abre > fecha) return item.left(fecha);
    return item.mid(abre + 1, fecha - abre - 1);
}

// Mode 0 takes what follows the code, mode 1 what precedes it, and other modes give an empty text.
// An item without a closing bracket has no description in either mode.
QString ExtrairDescricao(const QString &item, int modo)
{
    const qsizetype fecha = item.indexOf(QLatin1Char(']'));
    if (fecha < 0) return QString();
    if (modo == 0) return item.mid(fecha + 1).trimmed();
    if (modo == 1) {
        const qsizetype abre = item.indexOf(QLatin1Char('['));
        return (abre < 0 ? item : item.left(abre)).trimmed();
    }
    return QString();
}

namespace {
// Returns the code with its brackets, so that procurarCodigo compares whole codes and "[1]" does
// not match "[12]".
QString chaveDaLinha(const QString &linha, bool codigoNoFim)
{
    if (codigoNoFim) {
        const qsizetype abre = linha.indexOf(QLatin1Char('['));
        return (abre < 0 ? linha : linha.mid(abre)).trimmed();
    }
    const qsizetype fecha = linha.indexOf(QLatin1Char(']'));
    return fecha < 0 ? QString() : linha.left(fecha + 1).trimmed();
}

int procurarCodigo(const QStringList &linhas, const QString &codigo, int padrao, bool codigoNoFim)
{
    const QString chave = QStringLiteral("[") + codigo + QStringLiteral("]");
    for (int i = 0; i < linhas.size(); ++i)
        if (chaveDaLinha(linhas[i], codigoNoFim) == chave) return i;
    return padrao;
}
}

int IndexOfCodigo(const QStringList *linhas, const QString &codigo, int padrao, bool codigoNoFim)
{
    // A null or empty list gives -1 rather than padrao, which is the answer only when there are
    // lines and none matches.
    if (!linhas || linhas->isEmpty()) return -1;
    return procurarCodigo(*linhas, codigo, padrao, codigoNoFim);
}

namespace {
// "reads as a non-zero number": a whole number other than 0.
bool numeroNaoZero(const QString &s, int &v)
{
    return TryParseInt(s, v) && v != 0;
}

// Sends each character of the text to the destination of the mask letter at its position:
// "dd/mm/yyyy" over "05/03/2024" gives "05", "03" and "2024". Separators in the text are not
// checked. Mask and text must have equal length, which both callers test first.
void coletar(const QString &mascara, const QString &texto, const QString &letras, QString *destinos[3])
{
    const QString m = mascara.toLower();
    for (qsizetype i = 0; i < m.size(); ++i) {
        const qsizetype k = letras.indexOf(m[i]);
        if (k >= 0) *destinos[k] += texto[i];
    }
}
}

QDate TextoParaData(const QString &mascara, const QString &texto)
{
    if (mascara.length() != texto.length()) throw EMavoError(QStringLiteral("O formato não confere com a string."));
    if (texto.trimmed().isEmpty()) return QDate();
    QString dia, mes, ano;
    QString *dest[3] = {&dia, &mes, &ano};
    coletar(mascara, texto, QStringLiteral("dmy"), dest);
    // A day or month that is blank, zero or not a number stays 1, and such a year becomes the
    // current one: "00/00/2024" gives 1 January 2024.
    int d = 1, m = 1, y = 0;
    int v = 0;
    if (numeroNaoZero(dia, v)) {
        if (dia.length() > 2) throw EMavoError(QStringLiteral("O dia deve conter ate 2 dígitos."));
        d = v;
    }
    if (numeroNaoZero(mes, v)) {
        if (mes.length() > 2) throw EMavoError(QStringLiteral("O mês deve conter ate 2 dígitos."));
        m = v;
    }
    if (numeroNaoZero(ano, v)) {
        if (ano.length() == 2) {
            // A two-digit year takes the century of today's date: in 2025, "99" gives 2099.
            const QString seculo = QString::number(Clock::today().year()).left(2);
            y = (seculo + ano).toInt();
        } else if (ano.length() == 4) {
            y = v;
        } else {
            throw EMavoError(QStringLiteral("O ano deve conter 2 ou 4 dígitos."));
        }
    } else {
        y = Clock::today().year();
    }
    const QDate r(y, m, d);
    // QDate refuses days such as 31 February but accepts negative years, hence the second test.
    if (!r.isValid() || y < 1) throw EMavoError(QStringLiteral("Não é uma data válida."));
    return r;
}

QTime TextoParaHora(const QString &mascara, const QString &texto)
{
    if (mascara.length() != texto.length()) throw EMavoError(QStringLiteral("O formato não confere com a string."));
    if (texto.trimmed().isEmpty()) return QTime(0, 0);
    QString hora, minuto, segundo;
    QString *dest[3] = {&hora, &minuto, &segundo};
    // Minutes use "n", leaving "m" to the month, so TextoParaDataHora can pass one mask such as
    // "dd/mm/yyyy hh:nn:ss" to both parsers.
    coletar(mascara, texto, QStringLiteral("hns"), dest);
    int h = 0, n = 0, s = 0, v = 0;
    if (numeroNaoZero(hora, v)) {
        if (hora.length() > 2) throw EMavoError(QStringLiteral("A hora deve conter ate 2 dígitos."));
        h = v;
    }
    if (numeroNaoZero(minuto, v)) {
        if (minuto.length() > 2) throw EMavoError(QStringLiteral("Os minutos devem conter ate 2 dígitos."));
        n = v;
    }
    if (numeroNaoZero(segundo, v)) {
        if (segundo.length() > 2) throw EMavoError(QStringLiteral("Os segundos devem conter ate 2 dígitos."));
        s = v;
    }
    if (!QTime::isValid(h, n, s, 0)) throw EMavoError(QStringLiteral("Não é uma hora válida."));
    return QTime(h, n, s);
}

QDateTime TextoParaDataHora(const QString &mascara, const QString &texto)
{
    const QDate d = TextoParaData(mascara, texto);
    const QTime t = TextoParaHora(mascara, texto);
    // A blank text gives a null date, replaced here by ZeroDate() with midnight.
    return QDateTime(d.isValid() ? d : ZeroDate(), t);
}

namespace {
// These tables start at the value 1, so lookups subtract 1; kDez covers 11 to 19, while ten itself
// is in kDezenas.
const char *const kUnidades[] = {"Um", "Dois", "Tres", "Quatro", "Cinco", "Seis", "Sete", "Oito", "Nove"};
const char *const kDez[] = {"Onze", "Doze", "Treze", "Quatorze", "Quinze", "Dezesseis", "Dezessete", "Dezoito", "Dezenove"};
const char *const kDezenas[] = {"Dez", "Vinte", "Trinta", "Quarenta", "Cinquenta", "Sessenta", "Setenta", "Oitenta", "Noventa"};
const char *const kCentenas[] = {"Cento", "Duzentos", "Trezentos", "Quatrocentos", "Quinhentos",
                                 "Seiscentos", "Setecentos", "Oitocentos", "Novecentos"};
const char *const kMeses[] = {"Janeiro", "Fevereiro", "Março", "Abril", "Maio", "Junho", "Julho",
                              "Agosto", "Setembro", "Outubro", "Novembro", "Dezembro"};

int digito(QChar c) { return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ? c.unicode() - '0' : 0; }
}

QString CentenaPorExtenso(const QString &tresDigitos, bool permitirZero)
{
    // Shorter texts are filled with zeros and longer ones keep their last three characters: "7" is
    // read as "007".
    const QString t3 = PadLeft(tresDigitos, QStringLiteral("0"), 3).right(3);
    if (t3 == QLatin1String("000") && permitirZero) return QStringLiteral("Zero");
    const int h = digito(t3[0]), t = digito(t3[1]), u = digito(t3[2]);
    QString dezena, unidade, centena;
    // 11 to 19 are a single word, kept in unidade with dezena empty, so no " e " is put inside it.
    if (t == 1 && u != 0) {
        unidade = QString::fromUtf8(kDez[u - 1]);
    } else {
        if (t > 0) dezena = QString::fromUtf8(kDezenas[t - 1]);
        if (u > 0) unidade = QString::fromUtf8(kUnidades[u - 1]);
    }
    // Exactly one hundred is "Cem"; with anything after it the word is "Cento", as in "Cento e Um"
    // for 101.
    if (h == 1 && dezena.isEmpty() && unidade.isEmpty())
        centena = QStringLiteral("Cem");
    else if (h > 0)
        centena = QString::fromUtf8(kCentenas[h - 1]);
    QString r = centena;
    if (!centena.isEmpty() && (!dezena.isEmpty() || !unidade.isEmpty())) r += QStringLiteral(" e ");
    r += dezena;
    if (!dezena.isEmpty() && !unidade.isEmpty()) r += QStringLiteral(" e ");
    r += unidade;
    return r;
}

QString ValorPorExtenso(double valor, bool comMoeda)
{
    // The fixed group positions only hold from 0 to 999.999.999,99.
    const double centavosD = std::round(valor * 100.0);
    // Tested after rounding and before the conversion to an integer, which is undefined for NaN or
    // huge values. 999999999.996 rounds up past the limit and is refused, while -0.001 rounds to
    // zero and passes.
    if (!std::isfinite(valor) || centavosD < 0 || centavosD > 99999999999.0)
        throw EParamError(QStringLiteral("ValorPorExtenso: o valor deve estar entre 0 e 999.999.999,99."));
    const qint64 centavos = qint64(centavosD);
    // Nine digits make three fixed groups: 1234567 becomes "001234567", read as 001 million, 234
    // thousand and 567.
    const QString texto = PadLeft(QString::number(centavos / 100), QStringLiteral("0"), 9);
    const QString cents = PadLeft(QString::number(centavos % 100), QStringLiteral("0"), 2);
    // A zero group gives an empty text and is left out below; the cents ask for "Zero" instead.
    // With currency, 1234.50 becomes "Um Mil e Duzentos e Trinta e Quatro Reais e Cinquenta
    // Centavos".
    const QString milhoes = CentenaPorExtenso(texto.mid(0, 3), false);
    const QString milhares = CentenaPorExtenso(texto.mid(3, 3), false);
    const QString unidades = CentenaPorExtenso(texto.mid(6, 3), false);
    const QString centWords = CentenaPorExtenso(QStringLiteral("0") + cents, true);
    QString r;
    if (!milhoes.isEmpty())
        r += milhoes + (texto.mid(0, 3).toInt() == 1 ? QStringLiteral(" Milhão") : QStringLiteral(" Milhões"));
    if (!milhares.isEmpty()) {
        if (!milhoes.isEmpty()) r += QStringLiteral(" e");
        r += QLatin1Char(' ') + milhares + QStringLiteral(" Mil");
    }
    if (!unidades.isEmpty()) {
        if (!milhares.isEmpty()) r += QStringLiteral(" e");
        r += QLatin1Char(' ') + unidades;
    }
    // Without currency the cents are not written, though they were rounded first: 1.999 gives
    // "Dois", and an amount under half a cent gives an empty text.
    if (comMoeda) {
        if (!milhoes.isEmpty() || !milhares.isEmpty() || !unidades.isEmpty()) r += QStringLiteral(" Reais e");
        r += QLatin1Char(' ') + centWords + (centWords == QLatin1String("Um") ? QStringLiteral(" Centavo")
                                                                              : QStringLiteral(" Centavos"));
    }
    return r.trimmed();
}

QString MesPorExtenso(int mes, int tipo)
{
    if (mes < 1 || mes > 12) return QString();
    const QString nome = QString::fromUtf8(kMeses[mes - 1]);
    if (tipo == 1) return nome.toUpper();
    if (tipo == 2) return nome.toLower();
    return nome;
}

QString Modulo11(const QString &digitos, int pesoMaximo, const QString &substituto)
{
    int soma = 0;
    int peso = 2;
    for (qsizetype i = digitos.size() - 1; i >= 0; --i) {
        const QChar c = digitos[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            throw EMavoError(QStringLiteral("'%1' não é um valor inteiro válido").arg(c));
        // Weights run from the rightmost digit, 2 up to pesoMaximo and then 2 again. For "123"
        // with maximum 9 the sum is 3*2 + 2*3 + 1*4 = 16, the remainder 5 and the result "6".
        soma += (c.unicode() - '0') * peso;
        peso = peso >= pesoMaximo ? 2 : peso + 1;
    }
    const int r = 11 - (soma % 11);
    // Remainders 1 and 0 give 10 and 11, which are not single digits, so the caller's substitute
    // is returned. An empty text sums to 0 and ends here too.
    if (r == 10 || r == 11) return substituto;
    return QString::number(r);
}

QString SemLinhasVazias(const QString &texto)
{
    QStringList linhas;
    for (const QString &l : texto.split(QRegularExpression(QStringLiteral("\r\n|\r|\n"))))
        if (!l.trimmed().isEmpty()) linhas << l;
    return linhas.join(QLatin1Char('\r'));
}
