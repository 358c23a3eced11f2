/*
 * Builds a fiscal XML text in memory by appending group tags and formatted fields in the order
 * they are called for. wCampo turns a value into text, measures it against its limits, reports
 * through wAlerta and only then appends the element; the CNPJ and CPF methods prepare digits and
 * hand them to it. Decimal values pass through TDecimal, a sign plus digit texts, so rounding
 * works on written digits. Groups and fields share TagNivel and the indentation level, so each
 * start tag needs its end tag in proper nesting. SalvarArquivo writes out what has accumulated.
 */
#include "fiscal_xml/Gerador.h"
#include "fiscal_xml/FxDFeException.h"
#include "fiscal_xml/TextoXML.h"
#include "fiscal_xml/ValidacaoFiscal.h"
#include <QFile>
#include <QSaveFile>
#include <charconv>
#include <cmath>

namespace {
// Lengths count characters, not UTF-16 units.
int tamanho(const QString &s)
{
    int n = 0;
    // A character outside the basic plane takes two units; skipping its low surrogate makes the
    // pair count once.
    for (qsizetype i = 0; i < s.size(); ++i)
        if (!s[i].isLowSurrogate())
            ++n;
    return n;
}

// Keeps ASCII digits only, so punctuation such as "12.345-6" becomes "123456" and digits of other
// scripts are dropped.
QString somenteDigitos(const QString &s)
{
    QString r;
    for (QChar c : s)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            r += c;
    return r;
}

// True for an empty text as well, which is why tcEsp tests for emptiness separately.
bool soDigitos(const QString &s)
{
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

QString padEsquerda(const QString &s, int min)
{
    const int n = tamanho(s);
    return n < min ? QString(min - n, QLatin1Char('0')) + s : s;
}

// A decimal number as sign and digit texts, read without any locale.
struct TDecimal {
    bool negativo = false;
    QString inteiro;   // at least one digit
    QString fracao;
};

// Accepts an optional sign, digits and one separator, point or comma. "1.234,56" fails at its
// second separator, and a lone "-" fails for want of a digit. On failure d may hold a partial
// reading, so callers must look at the result first.
bool lerTextoDecimal(const QString &texto, TDecimal &d)
{
    QString t = texto.trimmed();
    if (t.isEmpty())
        return false;
    d = TDecimal();
    qsizetype i = 0;
    if (t[0] == QLatin1Char('-') || t[0] == QLatin1Char('+')) {
        d.negativo = t[0] == QLatin1Char('-');
        ++i;
    }
    bool separador = false, algum = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            (separador ? d.fracao : d.inteiro) += c;
            algum = true;
        } else if ((c == QLatin1Char('.') || c == QLatin1Char(',')) && !separador) {
            separador = true;
        } else {
            return false;
        }
    }
    if (!algum)
        return false;
    // A text such as ".5" has no integer digits; the added zero keeps the promise of at least one.
    if (d.inteiro.isEmpty())
        d.inteiro = QStringLiteral("0");
    return true;
}

// to_chars gives the shortest digits that read back as the same double, so 1.005 arrives as
// "1.005" and rounds to 1.01 at two decimals, although its binary value lies slightly below.
// Infinity and NaN are refused, as they have no digits.
bool duploParaDecimal(double v, TDecimal &d)
{
    if (!std::isfinite(v))
        return false;
    // Fixed notation of a double needs at most about 330 characters, with the sign and leading
    // zeros of the tiniest values included.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (r.ec != std::errc())
        return false;
    return lerTextoDecimal(QString::fromLatin1(buf, int(r.ptr - buf)), d);
}

// Only the branches that go through lerTextoDecimal reset d; the integer branch leaves fracao as
// it came in, so d has to arrive fresh.
bool paraDecimal(const TFisVariant &valor, TDecimal &d)
{
    const auto &st = valor.storage();
    if (const auto *c = std::get_if<Currency>(&st)) {
        const int64_t raw = c->raw();
        d.negativo = raw < 0;
        // Negating in unsigned arithmetic also holds for the lowest int64_t, whose positive
        // counterpart does not fit the signed type.
        const uint64_t a = raw < 0 ? uint64_t(0) - uint64_t(raw) : uint64_t(raw);
        d.inteiro = QString::number(a / uint64_t(Currency::Scale));
        // Padding to four digits keeps the place value: a raw amount of 10050 gives "1" and
        // "0050", not "50".
        d.fracao = QStringLiteral("%1").arg(a % uint64_t(Currency::Scale), 4, 10, QLatin1Char('0'));
        return true;
    }
    if (const auto *i = std::get_if<int64_t>(&st)) {
        d.negativo = *i < 0;
        const uint64_t a = *i < 0 ? uint64_t(0) - uint64_t(*i) : uint64_t(*i);
        d.inteiro = QString::number(a);
        return true;
    }
    if (const auto *x = std::get_if<double>(&st))
        return duploParaDecimal(*x, d);
    if (const auto *s = std::get_if<QString>(&st)) {
        if (lerTextoDecimal(*s, d))
            return true;
        bool ok = false;
        const double x = s->trimmed().toDouble(&ok);
        return ok && duploParaDecimal(x, d);
    }
    return false;
}

// Money straight from its scaled integer, already rounded to `casas` decimals (half away from
// zero), as paraDecimal + arredondar would give it; false for any other kind of value.
bool moedaArredondada(const TFisVariant &valor, int casas, TDecimal &d)
{
    const auto *c = std::get_if<Currency>(&valor.storage());
    // The limit of 18 decimals keeps the digits within buf; a refusal leaves d untouched, so
    // paraDecimal can still fill it.
    if (!c || casas < 0 || casas > 18)
        return false;
    static_assert(Currency::Scale == 10000, "four decimals of money");
    const int64_t raw = c->raw();
    d.negativo = raw < 0;
    const uint64_t a = raw < 0 ? uint64_t(0) - uint64_t(raw) : uint64_t(raw);
    uint64_t q = a;      // the value in units of 10^-casas (casas < 4), else of 10^-4
    int digitos = 4;     // decimals held by q
    if (casas < 4) {
        uint64_t div = 1;
        for (int k = casas; k < 4; ++k)
            div *= 10;
        // div is a power of ten from 10 upwards, so half of it is exact. Working on the magnitude
        // makes ties move away from zero for both signs.
        q = a / div + (a % div >= div / 2 ? 1 : 0);
        digitos = casas;
    }
    uint64_t escala = 1;
    for (int k = 0; k < digitos; ++k)
        escala *= 10;
    d.inteiro = QString::number(q / escala);
    char16_t buf[24];
    uint64_t f = q % escala;
    for (int k = digitos - 1; k >= 0; --k) {
        buf[k] = char16_t(u'0' + f % 10);
        f /= 10;
    }
    for (int k = digitos; k < casas; ++k)
        buf[k] = u'0';
    d.fracao = QString(reinterpret_cast<const QChar *>(buf), casas);
    return true;
}

// Rounds to `casas` decimals, half away from zero.
void arredondar(TDecimal &d, int casas)
{
    if (d.fracao.size() <= casas) {
        d.fracao += QString(casas - d.fracao.size(), QLatin1Char('0'));
        return;
    }
    // The first dropped digit decides alone, since later digits can only push the magnitude
    // further past the half.
    const bool sobe = d.fracao[casas] >= QLatin1Char('5');
    QString digitos = d.inteiro + d.fracao.left(casas);
    if (sobe) {
        qsizetype i = digitos.size() - 1;
        for (; i >= 0; --i) {
            if (digitos[i] == QLatin1Char('9')) {
                digitos[i] = QLatin1Char('0');
            } else {
                digitos[i] = QChar(digitos[i].unicode() + 1);
                break;
            }
        }
        if (i < 0)
            digitos.prepend(QLatin1Char('1'));
    }
    d.inteiro = digitos.left(digitos.size() - casas);
    d.fracao = digitos.right(casas);
    while (d.inteiro.size() > 1 && d.inteiro[0] == QLatin1Char('0'))
        d.inteiro.remove(0, 1);
}

bool ehZero(const TDecimal &d)
{
    for (QChar c : d.inteiro + d.fracao)
        if (c != QLatin1Char('0'))
            return false;
    return true;
}

int casasDecimais(TfisTipoCampo t)
{
    switch (t) {
    case tcDe2: return 2;
    case tcDe3: return 3;
    case tcDe4: return 4;
    case tcDe6: return 6;
    case tcDe8: return 8;
    case tcDe10: return 10;
    default: return -1;
    }
}

QDateTime dataDoValor(const TFisVariant &valor, const QString &tag)
{
    bool ok = false;
    const QDateTime d = valor.toDateTime(&ok);
    if (!ok)
        throw EFxDFeException(QStringLiteral("Valor \"%1\" não é uma data/hora válida para a tag <%2>.")
                                  .arg(valor.toString(), tag));
    return d;
}

// The variant's zero date stands for "no date", so such a field is handled as empty rather than
// written.
bool dataZero(const QDateTime &d)
{
    return !d.isValid() || d.date() == TFisVariant::zeroDate();
}
} // namespace

QString TGerador::indent() const
{
    if (!Opcoes.IdentarXML)
        return QString();
    const int n = Opcoes.TamanhoIdentacao * Opcoes.NivelIdentacao;
    return n > 0 ? QString(n, QLatin1Char(' ')) : QString();
}

// TagNivel and the indentation level are both updated here, so a group written by wTexto instead
// would appear in neither.
void TGerador::wGrupo(const QString &TAG, const QString &ID, bool Identar)
{
    Q_UNUSED(ID);
    const bool fim = TAG.startsWith(QLatin1Char('/'));
    const QString texto = fim ? QLatin1Char('/') + Prefixo + TAG.mid(1) : Prefixo + TAG;

    if (!TagConstaNaLista(texto, IgnorarTagNivel)) {
        if (!fim) {
            TagNivel += QLatin1Char('<') + texto + QLatin1Char('>');
        } else {
            const QString nome = texto.mid(1);
            // A start tag may carry attributes, as in <det nItem="1">, which the bare name of the
            // end tag would not match. The path is therefore cut at the first "<det", which also
            // drops whatever was opened after it.
            if (nome.startsWith(QLatin1String("det"))) {
                const int p = TagNivel.indexOf(QLatin1String("<det"));
                if (p >= 0)
                    TagNivel.truncate(p);
            } else {
                const QString item = QLatin1Char('<') + nome + QLatin1Char('>');
                const int p = TagNivel.indexOf(item);
                if (p >= 0)
                    TagNivel.remove(p, item.size());
            }
        }
    }

    // An end tag lowers the level before it is indented, and a start tag raises it only after
    // being written, so the two line up and the content sits one level deeper.
    if (Identar && fim)
        --Opcoes.NivelIdentacao;
    if (TagConstaNaLista(texto, IgnorarTagIdentacao))
        --Opcoes.NivelIdentacao;

    if (Opcoes.IdentarXML)
        ArquivoFormatoXML += indent();
    ArquivoFormatoXML += QLatin1Char('<');
    ArquivoFormatoXML += texto;
    ArquivoFormatoXML += QLatin1Char('>');
    if (Opcoes.IdentarXML)
        ArquivoFormatoXML += QLatin1String("\r\n");

    if (Identar && !fim)
        ++Opcoes.NivelIdentacao;
}

void TGerador::wCampo(TfisTipoCampo Tipo, const QString &ID_, const QString &TAG_, int min, int max, int ocorrencias,
                      const TFisVariant &valor, const QString &Descricao, bool ParseTextoXML, const QString &Atributo_)
{
    // A skipped field is neither converted nor checked, so even an unusable date raises nothing.
    if (ocorrencias < 0)
        return;
    const QString ID = ID_.trimmed();
    const QString TAG = Prefixo + TAG_.trimmed();
    const QString Atributo = Atributo_.trimmed();
    const bool obrigatorio = ocorrencias == 1;

    QString texto;
    bool vazio = false;
    int minimo = min, maximo = max;

    switch (Tipo) {
    case tcStr:
        texto = valor.toString().trimmed();
        vazio = texto.isEmpty();
        break;
    case tcStrOrig:
        texto = valor.toString();
        vazio = texto.isEmpty();
        break;
    case tcNumStr:
        texto = valor.toString().trimmed();
        vazio = texto.isEmpty();
        if (!vazio)
            texto = padEsquerda(texto, min);
        break;
    case tcEsp:
        texto = valor.toString().trimmed();
        vazio = valor.toString().isEmpty();
        if (texto.isEmpty() || !soDigitos(texto))
            wAlerta(ID, TAG, Descricao, QStringLiteral("Conteúdo inválido"));
        break;
    // A value that cannot be converted counts as 0. Zero is left out when optional but written
    // when required, padded to min: with min 3, 0 becomes "000" and 7 becomes "007".
    case tcInt: {
        bool ok = false;
        const int64_t n = valor.toInt64(&ok);
        const int64_t v = ok ? n : 0;
        texto = padEsquerda(QString::number(v), min);
        vazio = v == 0 && !obrigatorio;
        break;
    }
    case tcDe2: case tcDe3: case tcDe4: case tcDe6: case tcDe8: case tcDe10: {
        const int casas = casasDecimais(Tipo);
        // The limits count digits, so the separator needs one character more: limits of 3 and 15
        // become 4 and 16.
        if (!Opcoes.SuprimirDecimais) {
            ++minimo;
            ++maximo;
        }
        TDecimal d;
        const bool moeda = moedaArredondada(valor, casas, d);
        if (!moeda && !paraDecimal(valor, d)) {
            texto = QStringLiteral("0.00");
            vazio = !obrigatorio;
        } else {
            // Money comes back already rounded; the other kinds still carry all their digits.
            if (!moeda)
                arredondar(d, casas);
            // Tested after rounding, so -0.001 with two decimals is written as "0.00" without a
            // minus sign.
            const bool zero = ehZero(d);
            const bool inteiro = d.fracao.count(QLatin1Char('0')) == d.fracao.size();
            texto = (d.negativo && !zero ? QStringLiteral("-") : QString()) + d.inteiro;
            // Under SuprimirDecimais, 5.00 becomes "5" while 5.50 keeps both decimals.
            if (!(Opcoes.SuprimirDecimais && inteiro) && casas > 0)
                texto += Opcoes.DecimalChar + d.fracao;
            vazio = zero && !obrigatorio;
        }
        texto = padEsquerda(texto, minimo);
        // Surplus decimals: only on the formatted text, so they are rounded without an alert;
        // a text without the decimal character (a whole value under SuprimirDecimais) has none.
        const int p = texto.indexOf(Opcoes.DecimalChar);
        if (p >= 0) {
            const QString resto = texto.mid(p + 1 + casas, 10);
            bool ok = false;
            const qlonglong r = resto.toLongLong(&ok);
            if (ok && r > 0)
                wAlerta(ID, TAG, Descricao, QStringLiteral("Numero máximo de casas decimais permitidas ") +
                                                QString::number(casas));
        }
        break;
    }
    case tcDat: case tcDatCFe: case tcDatVcto: case tcDatHor: case tcDatHorCFe: {
        const QDateTime d = dataDoValor(valor, TAG);
        vazio = dataZero(d);
        if (!vazio) {
            const QDate dt = d.date();
            const QTime hr = d.time();
            switch (Tipo) {
            case tcDat: texto = dt.toString(QStringLiteral("yyyy-MM-dd")); break;
            case tcDatCFe: texto = dt.toString(QStringLiteral("yyyyMMdd")); break;
            case tcDatVcto: texto = dt.toString(QStringLiteral("dd/MM/yyyy")); break;
            case tcDatHor:
                texto = dt.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('T') + hr.toString(QStringLiteral("HH:mm:ss"));
                break;
            default:
                texto = dt.toString(QStringLiteral("yyyyMMdd")) + hr.toString(QStringLiteral("HHmmss"));
                break;
            }
        }
        break;
    }
    case tcHor: case tcHorCFe: {
        const QDateTime d = dataDoValor(valor, TAG);
        const QTime hr = d.isValid() ? d.time() : QTime(0, 0);
        // Midnight counts as no time given; fractions of a second are ignored in this test.
        vazio = hr.hour() == 0 && hr.minute() == 0 && hr.second() == 0;
        if (!vazio)
            texto = hr.toString(Tipo == tcHor ? QStringLiteral("HH:mm:ss") : QStringLiteral("HHmmss"));
        break;
    }
    case tcBoolStr:
        texto = valor.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        vazio = false;
        break;
    }

    const int n = tamanho(texto);
    QString msg;
    // A required field with a minimum of 0 may be empty without an alert. The check for the
    // maximum comes last and replaces an earlier message.
    if (obrigatorio && vazio && minimo > 0)
        msg = QStringLiteral("Nenhum valor informado");
    else if (!texto.isEmpty() && n < minimo)
        msg = QStringLiteral("Tamanho menor que o mínimo permitido");
    if (n > maximo)
        msg = QStringLiteral("Tamanho maior que o máximo permitido");
    // The offending value is quoted only when there is one to show.
    if (!msg.isEmpty() && !vazio && msg != QLatin1String("Nenhum valor informado"))
        msg += QStringLiteral(" [") + valor.toString() + QLatin1Char(']');
    // Called even when msg is empty, because wAlerta ignores a blank alert.
    wAlerta(ID, TAG, Descricao, msg);

    // Placed after the checks so that validation alone still collects its alerts.
    if (Opcoes.SomenteValidar)
        return;

    if (!obrigatorio && vazio)
        return;
    // Appended piece by piece: the document grows in place.
    QString &x = ArquivoFormatoXML;
    if (Opcoes.IdentarXML)
        x += indent();
    x += QLatin1Char('<');
    x += TAG;
    if (!Atributo.isEmpty()) {
        x += QLatin1Char(' ');
        x += Atributo;
    }
    if (obrigatorio && vazio) {
        if (Opcoes.TagVaziaNoFormatoResumido) {
            x += QLatin1String("/>");
        } else {
            x += QLatin1String("></");
            x += TAG;
            x += QLatin1Char('>');
        }
    } else {
        x += QLatin1Char('>');
        // With ParseTextoXML false the text goes in as it is, so the caller must supply valid XML
        // content.
        if (ParseTextoXML)
            x += PrepararTextoXML(Opcoes.RetirarEspacos, texto, Opcoes.RetirarAcentos, Opcoes.QuebraLinha, true);
        else
            x += texto;
        x += QLatin1String("</");
        x += TAG;
        x += QLatin1Char('>');
    }
    if (Opcoes.IdentarXML)
        ArquivoFormatoXML += QLatin1String("\r\n");
}

void TGerador::wCampoCNPJCPF(const QString &ID1, const QString &ID2, const QString &CNPJCPF, bool obrigatorio,
                             bool PreencheZeros)
{
    QString numero = somenteDigitos(CNPJCPF.trimmed());
    int n = numero.size();
    const int ocorr = obrigatorio ? 1 : 0;
    // Up to 11 digits are taken as a CPF, more as a CNPJ, and no digits at all as a CNPJ.
    if (n == 0 || n > 11) {
        // Restores lost leading zeros: 13 digits gain one, and a required empty number becomes 14
        // zeros. Longer numbers keep their first 14 digits. An optional empty number stays empty,
        // so wCampo writes nothing.
        if (PreencheZeros && n != 14 && (obrigatorio || n > 0)) {
            numero = n > 14 ? numero.left(14) : QString(14 - n, QLatin1Char('0')) + numero;
            n = 14;
        }
        wCampo(tcStr, ID1, QStringLiteral("CNPJ"), 0, 14, ocorr, numero);
        if (n > 0 && !ValidarCNPJ(numero))
            wAlerta(ID1, QStringLiteral("CNPJ"), QStringLiteral("CNPJ"), QStringLiteral("Conteúdo inválido"));
    } else {
        if (PreencheZeros && n != 11) {
            numero = QString(11 - n, QLatin1Char('0')) + numero;
            n = 11;
        }
        wCampo(tcStr, ID2, QStringLiteral("CPF"), 0, 11, ocorr, numero);
        if (!ValidarCPF(numero))
            wAlerta(ID2, QStringLiteral("CPF"), QStringLiteral("CPF"), QStringLiteral("Conteúdo inválido"));
    }
    // Reached with another length only when PreencheZeros is false, since filling leaves 0, 11 or
    // 14 digits.
    if (n != 0 && n != 11 && n != 14)
        wAlerta(ID1 + QLatin1Char('-') + ID2, QStringLiteral("CNPJ-CPF"), QStringLiteral("CNPJ/CPF"),
                QStringLiteral("Conteúdo inválido"));
}

void TGerador::wCampoCNPJ(const QString &ID, const QString &CNPJ, int cPais, bool obrigatorio)
{
    if (cPais == 1058) {
        const QString numero = somenteDigitos(CNPJ.trimmed());
        wCampo(tcEsp, ID, QStringLiteral("CNPJ"), 14, 14, obrigatorio ? 1 : 0, numero, QStringLiteral("CNPJ(MF)"));
        if (!ValidarCNPJ(numero))
            wAlerta(ID, QStringLiteral("CNPJ"), QStringLiteral("CNPJ(MF)"), QStringLiteral("Conteúdo inválido"));
    } else {
        // Written as required whatever obrigatorio says, so the element appears even though it is
        // empty; the zero minimum keeps wCampo from raising an alert.
        wCampo(tcStr, ID, QStringLiteral("CNPJ"), 0, 0, 1, QString());
    }
}

void TGerador::wCampoCPF(const QString &ID, const QString &CPF, int cPais, bool obrigatorio)
{
    if (cPais == 1058) {
        const QString numero = somenteDigitos(CPF.trimmed());
        wCampo(tcEsp, ID, QStringLiteral("CPF"), 11, 11, obrigatorio ? 1 : 0, numero, QStringLiteral("CPF"));
        if (!ValidarCPF(numero))
            wAlerta(ID, QStringLiteral("CPF"), QStringLiteral("CPF"), QStringLiteral("Conteúdo inválido"));
    } else {
        wCampo(tcStr, ID, QStringLiteral("CPF"), 0, 0, 1, QString());
    }
}

// With the default format, path "<a><b>", ID "X1", tag "c", description "d" and message "m" give
// "TAG:<a><b> ID:X1/c(d) - m.". The replacements run one after another, so a later placeholder
// inside an inserted text is replaced too.
void TGerador::wAlerta(const QString &ID, const QString &TAG, const QString &Descricao, const QString &Alerta)
{
    if (Alerta.trimmed().isEmpty())
        return;
    QString s = Opcoes.FormatoAlerta;
    s.replace(QLatin1String("%TAGNIVEL%"), TagNivel);
    s.replace(QLatin1String("%TAG%"), TAG);
    s.replace(QLatin1String("%ID%"), ID);
    s.replace(QLatin1String("%MSG%"), Alerta);
    s.replace(QLatin1String("%DESCRICAO%"), Descricao.trimmed());
    ListaDeAlertas.append(s);
}

// Neither indentation nor SomenteValidar affects this text.
void TGerador::wTexto(const QString &Texto)
{
    ArquivoFormatoXML += Texto;
}

void TGerador::gtNivel(const QString &) {}
void TGerador::gtCampo(const QString &, const QString &) {}
void TGerador::gtAjustarRegistros(const QString &) {}

bool TGerador::SalvarArquivo(const QString &CaminhoArquivo, TfisFormatoGravacao FormatoGravacao)
{
    // UTF-8 without BOM, as the declaration of the text says; a kept accent stays intact.
    const QString &texto = FormatoGravacao == fgXML ? ArquivoFormatoXML : ArquivoFormatoTXT;
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
    // leaves an existing file as it was.
    QSaveFile f(CaminhoArquivo);
    if (!f.open(QIODevice::WriteOnly))
        throw EFxDFeException(QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2")
                                  .arg(CaminhoArquivo, f.errorString()));
    const QByteArray bytes = texto.toUtf8() + "\r\n";
    if (f.write(bytes) != bytes.size() || !f.commit())
        throw EFxDFeException(QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2")
                                  .arg(CaminhoArquivo, f.errorString()));
    return true;
}
