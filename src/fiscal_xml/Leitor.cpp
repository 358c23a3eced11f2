#include "fiscal_xml/Leitor.h"
#include "fiscal_xml/FxDFeException.h"
#include "fiscal_xml/TextoXML.h"
#include <QFile>
#include <QStringDecoder>
#include <QStringView>
#include <QVarLengthArray>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace {
// Position of `agulha` in `t` from `de`, or -1. Views only: no copies of the document.
qsizetype achar(QStringView t, QStringView agulha, qsizetype de = 0, Qt::CaseSensitivity cs = Qt::CaseSensitive)
{
    if (de < 0 || de > t.size())
        return -1;
    // Over the whole document the general search skips ahead faster than a plain scan.
    if (cs != Qt::CaseSensitive || agulha.size() < 2 || t.size() - de > 4096)
        return t.indexOf(agulha, de, cs);
    // A plain scan for the first character and a compare there: the tags searched are short and
    // the texts small, where a general search costs more in setting up than in searching.
    const char16_t *p = t.utf16();
    const char16_t *a = agulha.utf16();
    const qsizetype n = agulha.size();
    const char16_t primeiro = a[0];
    const qsizetype ultimo = t.size() - n;
    for (qsizetype i = de; i <= ultimo; ++i) {
        if (p[i] != primeiro)
            continue;
        qsizetype k = 1;
        while (k < n && p[i + k] == a[k])
            ++k;
        if (k == n)
            return i;
    }
    return -1;
}

char16_t dobra(char16_t c)
{
    if (c < 0x80)
        return c >= u'A' && c <= u'Z' ? char16_t(c + 0x20) : c;
    return char16_t(QChar::toCaseFolded(char32_t(c)));
}

// Case-insensitive `achar` for the field tags, folding each character as it is compared
// (no folded copies of the group). A tag name outside ASCII goes the general way.
qsizetype acharSemCaixa(QStringView t, QStringView agulha, qsizetype de = 0)
{
    if (de < 0 || de > t.size())
        return -1;
    const qsizetype n = agulha.size();
    if (n == 0)
        return t.indexOf(agulha, de, Qt::CaseInsensitive);
    char16_t a[64];
    if (n > qsizetype(sizeof a / sizeof a[0]))
        return t.indexOf(agulha, de, Qt::CaseInsensitive);
    for (qsizetype k = 0; k < n; ++k) {
        const char16_t c = agulha[k].unicode();
        if (c >= 0x80)
            return t.indexOf(agulha, de, Qt::CaseInsensitive);
        a[k] = dobra(c);
    }
    const QChar *p = t.data();
    const qsizetype ultimo = t.size() - n;
    // A first character that is no letter (the "<" of a tag) matches only itself.
    const bool primeiroExato = !((a[0] >= u'a' && a[0] <= u'z'));
    for (qsizetype i = de; i <= ultimo; ++i) {
        if (primeiroExato) {
            if (p[i].unicode() != a[0])
                continue;
        } else if (dobra(p[i].unicode()) != a[0]) {
            continue;
        }
        qsizetype k = 1;
        while (k < n && dobra(p[i + k].unicode()) == a[k])
            ++k;
        if (k == n)
            return i;
    }
    return -1;
}

QStringView cauda(QStringView t, qsizetype de)
{
    if (de >= t.size())
        return QStringView();
    return t.mid(de < 0 ? 0 : de);
}

QStringView cabeca(QStringView t, qsizetype n)
{
    if (n <= 0)
        return QStringView();
    return n >= t.size() ? t : t.left(n);
}

// A tag text "<name>" / "</name>" built on the stack; its last character can be swapped.
class TAgulha {
public:
    TAgulha(QLatin1String abre, QStringView nome, QChar fim)
    {
        b.reserve(abre.size() + nome.size() + 1);
        for (char c : abre)
            b.append(QLatin1Char(c));
        b.append(nome.data(), nome.size());
        b.append(fim);
    }
    void fim(QChar c) { b.back() = c; }
    QStringView v() const { return QStringView(b.constData(), b.size()); }

private:
    QVarLengthArray<QChar, 72> b;
};

// Step "find the end of the wanted occurrence": the text up to the end of the first end tag,
// or its first len + 3 characters when there is none. `ausente`: the text is known to hold
// neither end tag, so neither is searched for.
QStringView ateFim(QStringView t, const QString &tagFim, bool ausente = false)
{
    qsizetype p = -1;
    if (!ausente) {
        TAgulha a(QLatin1String("</"), tagFim, QLatin1Char('>'));
        p = achar(t, a.v());
        if (p < 0) {
            a.fim(QLatin1Char(':'));
            p = achar(t, a.v());
        }
    }
    const qsizetype n = tagFim.size() + 3;
    return cabeca(t, p < 0 ? n : p + n);
}

QString aparaDireita(QStringView v)
{
    qsizetype f = v.size();
    while (f > 0 && v[f - 1].unicode() <= 0x20)
        --f;
    return v.left(f).toString();
}

// The usual number text ("-"? digits ("." digits)?) converted without a locale object, correctly
// rounded like the general conversion; false for any other shape (left to the general one).
bool decimalSimples(const QString &n, double &v, bool &ok)
{
    const qsizetype tam = n.size();
    if (tam == 0 || tam > 64)
        return false;
    char buf[64];
    qsizetype i = 0;
    if (n[0] == QLatin1Char('-'))
        buf[i++] = '-';
    const qsizetype inicioDigitos = i;
    bool ponto = false;
    qsizetype depoisDoPonto = 0;
    for (; i < tam; ++i) {
        const char16_t c = n[i].unicode();
        if (c >= u'0' && c <= u'9') {
            buf[i] = char(c);
            if (ponto)
                ++depoisDoPonto;
        } else if (c == u'.' && !ponto && i > inicioDigitos) {
            buf[i] = '.';
            ponto = true;
        } else {
            return false;
        }
    }
    if (i == inicioDigitos || (ponto && depoisDoPonto == 0))
        return false;
    const auto r = std::from_chars(buf, buf + tam, v);
    if (r.ec != std::errc() || r.ptr != buf + tam)
        return false;
    ok = true;
    return true;
}

[[noreturn]] void conteudoInvalido(const QString &tag, const QString &conteudo)
{
    throw EFxDFeException(QStringLiteral("Tag <") + tag + QStringLiteral("> com conteúdo inválido. ") + conteudo);
}

// Reads `n` digits at 1-based `pos`; anything else is a badly shaped date or time.
int parte(const QString &s, int pos, int n, const QString &tag)
{
    if (pos - 1 + n > s.size())
        conteudoInvalido(tag, s);
    int v = 0;
    for (int i = pos - 1; i < pos - 1 + n; ++i) {
        const QChar c = s[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            conteudoInvalido(tag, s);
        v = v * 10 + (c.unicode() - '0');
    }
    return v;
}

QDate data(int a, int m, int d, const QString &tag, const QString &s)
{
    const QDate r(a, m, d);
    if (!r.isValid())
        conteudoInvalido(tag, s);
    return r;
}

QTime hora(int h, int mi, int se, const QString &tag, const QString &s)
{
    const QTime r(h, mi, se);
    if (!r.isValid())
        conteudoInvalido(tag, s);
    return r;
}

TFisVariant dataHora(const QDate &d, const QTime &t)
{
    return TFisVariant(QDateTime(d, t, Qt::UTC));
}
} // namespace

bool TLeitor::CarregarArquivo(const QString &CaminhoArquivo)
{
    QFile f(CaminhoArquivo);
    if (!f.open(QIODevice::ReadOnly))
        throw EFxDFeException(QStringLiteral("Não foi possível ler o arquivo \"%1\": %2")
                                  .arg(CaminhoArquivo, f.errorString()));
    const QByteArray bytes = f.readAll();
    QString texto;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        texto = QString::fromUtf8(bytes.mid(3));
    } else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder dec(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        texto = dec(bytes.mid(2));
    } else {
        // Without a BOM: UTF-8 when the bytes are valid UTF-8 (the usual fiscal file), else Windows-1252.
        QStringDecoder dec(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        texto = dec(bytes);
        if (dec.hasError())
            texto = CP1252ParaTexto(bytes);
    }
    // Lines joined with CR LF after every line, the last one included.
    QString r;
    r.reserve(texto.size() + 2);
    qsizetype i = 0;
    const qsizetype n = texto.size();
    while (i < n) {
        qsizetype j = i;
        while (j < n && texto[j] != QLatin1Char('\r') && texto[j] != QLatin1Char('\n'))
            ++j;
        r += QStringView(texto).mid(i, j - i);
        r += QLatin1String("\r\n");
        if (j < n && texto[j] == QLatin1Char('\r') && j + 1 < n && texto[j + 1] == QLatin1Char('\n'))
            ++j;
        i = j + 1;
    }
    Arquivo = r;
    return true;
}

bool TLeitor::CarregarArquivo(QTextStream &Stream)
{
    Arquivo = Stream.readAll();
    return true;
}

QString TLeitor::Nivel(int n) const
{
    return n >= 0 && n <= 10 ? m_niveis[size_t(n)] : QString();
}

namespace {
quint32 hashNome(QStringView v)
{
    quint32 h = 2166136261u;
    for (QChar c : v)
        h = (h ^ c.unicode()) * 16777619u;
    return h;
}
} // namespace

bool TLeitor::fimAusente(int nivelFonte, const QString &fonte, const QString &tagFim)
{
    for (QChar c : tagFim)
        if (c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char(':'))
            return false;
    TIndiceFins &ind = m_fins[size_t(nivelFonte)];
    if (ind.texto.constData() != fonte.constData() || ind.texto.size() != fonte.size()) {
        ind.texto = fonte;
        ind.hashes.clear();
        const char16_t *p = reinterpret_cast<const char16_t *>(fonte.constData());
        const qsizetype n = fonte.size();
        for (qsizetype i = 0; i + 1 < n; ++i) {
            if (p[i] != u'<' || p[i + 1] != u'/')
                continue;
            qsizetype j = i + 2;
            while (j < n && p[j] != u'>' && p[j] != u':' && p[j] != u'<')
                ++j;
            if (j < n && p[j] != u'<')
                ind.hashes.push_back(hashNome(QStringView(p + i + 2, j - i - 2)));
            i = j - 1;
        }
        if (ind.hashes.size() > 64)
            std::sort(ind.hashes.begin(), ind.hashes.end());
    }
    const quint32 h = hashNome(tagFim);
    if (ind.hashes.size() > 64)
        return !std::binary_search(ind.hashes.begin(), ind.hashes.end(), h);
    // a small group: looking through is cheaper than sorting
    return std::find(ind.hashes.begin(), ind.hashes.end(), h) == ind.hashes.end();
}

QString TLeitor::rExtrai(int nivel, const QString &TagInicio_, const QString &TagFim_, int item)
{
    if (nivel < 1 || nivel > 10)
        throw EFxDFeException(QStringLiteral("Nível %1 inválido ao extrair a tag <%2>: use de 1 a 10.")
                                  .arg(nivel)
                                  .arg(TagInicio_.trimmed()));
    m_niveis[0] = Arquivo;
    const QString TagInicio = TagInicio_.trimmed();
    const QString TagFim = TagFim_.trimmed().isEmpty() ? TagInicio : TagFim_.trimmed();
    const QString fonte = m_niveis[size_t(nivel - 1)];   // shared, not copied
    QStringView t(fonte);
    Grupo.clear();

    const TAgulha fimTag(QLatin1String("</"), TagFim, QLatin1Char('>'));
    const qsizetype pulo = TagFim.size() + 3;
    const bool ausente = fimAusente(nivel - 1, fonte, TagFim);
    for (int i = 1; i < item && !t.isEmpty(); ++i) {
        const qsizetype p = ausente ? -1 : achar(t, fimTag.v());
        t = cauda(t, p < 0 ? pulo : p + pulo);
    }
    t = ateFim(t, TagFim, ausente);

    TAgulha inicio(QLatin1String("<"), TagInicio, QLatin1Char('>'));
    qsizetype ini = achar(t, inicio.v());
    if (ini < 0) {
        inicio.fim(QLatin1Char(' '));
        ini = achar(t, inicio.v());
    }
    if (ini < 0) {
        inicio.fim(QLatin1Char(':'));
        ini = achar(t, inicio.v());
    }
    if (ini < 0 || TagInicio.isEmpty())
        return QString();

    t = ateFim(cauda(t, ini), TagFim, ausente);
    const QString grupo = aparaDireita(t);
    m_niveis[size_t(nivel)] = grupo;
    Grupo = grupo;
    return grupo;
}

const std::vector<qsizetype> &TLeitor::marcasDoGrupo()
{
    if (m_grupoMarcado.constData() != Grupo.constData() || m_grupoMarcado.size() != Grupo.size()) {
        m_grupoMarcado = Grupo;   // held, so the data pointer identifies the text while cached
        m_marcas.clear();
        const QChar *p = m_grupoMarcado.constData();
        const qsizetype n = m_grupoMarcado.size();
        for (qsizetype i = 0; i < n; ++i)
            if (p[i] == QLatin1Char('<'))
                m_marcas.push_back(i);
    }
    return m_marcas;
}

// Case-insensitive search of a tag text (it starts with "<") in Grupo from its start.
qsizetype TLeitor::acharTag(QStringView agulha)
{
    const qsizetype n = agulha.size();
    if (n == 0 || n > 64 || agulha[0] != QLatin1Char('<'))
        return acharSemCaixa(QStringView(Grupo), agulha);
    char16_t a[64];
    for (qsizetype k = 0; k < n; ++k) {
        const char16_t c = agulha[k].unicode();
        if (c >= 0x80)
            return acharSemCaixa(QStringView(Grupo), agulha);
        a[k] = dobra(c);
    }
    const std::vector<qsizetype> &marcas = marcasDoGrupo();
    const QChar *p = Grupo.constData();
    const qsizetype ultimo = Grupo.size() - n;
    for (const qsizetype i : marcas) {
        if (i > ultimo)
            break;
        qsizetype k = 1;
        while (k < n && dobra(p[i + k].unicode()) == a[k])
            ++k;
        if (k == n)
            return i;
    }
    return -1;
}

TFisVariant TLeitor::rCampo(TfisTipoCampo Tipo, const QString &TAG_, const QString &TAGparada_)
{
    const QString TAG = TAG_.trimmed();
    const QString TAGparada = TAGparada_.trimmed();
    const QStringView g(Grupo);
    TAgulha abre(QLatin1String("<"), TAG, QLatin1Char('>'));
    const TAgulha fecha(QLatin1String("</"), TAG, QLatin1Char('>'));
    const qsizetype tamanhoAbre = abre.v().size();

    qsizetype s = TAG.isEmpty() ? -1 : acharTag(abre.v());
    const qsizetype f = TAG.isEmpty() ? -1 : acharTag(fecha.v());
    // Where the field starts, for the stop-tag test: its plain start tag, or one with attributes.
    qsizetype inicioCampo = s;
    if (inicioCampo < 0 && !TAG.isEmpty()) {
        abre.fim(QLatin1Char(' '));
        inicioCampo = acharTag(abre.v());
    }

    QString conteudo;
    bool depoisDaParada = false;
    if (!TAGparada.isEmpty()) {
        const TAgulha parada(QLatin1String("<"), TAGparada, QLatin1Char('>'));
        const qsizetype e = acharTag(parada.v());
        depoisDaParada = e >= 0 && inicioCampo >= 0 && e < inicioCampo;
    }
    if (!depoisDaParada && f >= 0) {
        qsizetype ini = -1;
        if (s >= 0) {
            ini = s + tamanhoAbre;
        } else {
            // a start tag with attributes: content after the last ">" before the end tag
            const qsizetype gt = g.left(f).lastIndexOf(QLatin1Char('>'));
            if (gt >= 0 && inicioCampo >= 0 && gt >= inicioCampo)
                ini = gt + 1;
        }
        if (ini >= 0 && ini <= f)
            conteudo = g.mid(ini, f - ini).trimmed().toString();
    }

    switch (Tipo) {
    case tcBoolStr:
    case tcStrOrig:
    case tcNumStr:
        conteudoInvalido(TAG, conteudo);
    case tcStr:
        return DecodificarTextoXML(conteudo);
    case tcEsp:
        return conteudo;
    default:
        break;
    }
    if (conteudo.isEmpty()) {
        if (Tipo == tcInt) return TFisVariant(0);
        if (Tipo >= tcDe2 && Tipo <= tcDe10) return TFisVariant(0.0);
        return TFisVariant(QDateTime());   // the zero date
    }
    switch (Tipo) {
    case tcInt: {
        QString d;
        d.reserve(conteudo.size());
        for (QChar c : conteudo)
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                d += c;
        bool ok = false;
        const qlonglong v = d.toLongLong(&ok);
        return TFisVariant(ok ? v : 0LL);
    }
    case tcDe2: case tcDe3: case tcDe4: case tcDe6: case tcDe8: case tcDe10: {
        QString t = conteudo;
        qsizetype ultimo = -1;
        for (qsizetype i = 0; i < t.size(); ++i)
            if (t[i] == QLatin1Char('.') || t[i] == QLatin1Char(','))
                ultimo = i;
        QString n;
        n.reserve(t.size());
        for (qsizetype i = 0; i < t.size(); ++i) {
            if (t[i] == QLatin1Char('.') || t[i] == QLatin1Char(',')) {
                if (i == ultimo) n += QLatin1Char('.');
            } else {
                n += t[i];
            }
        }
        double v = 0.0;
        bool ok = false;
        if (!decimalSimples(n, v, ok))
            v = n.toDouble(&ok);
        return TFisVariant(ok && std::isfinite(v) ? v : 0.0);
    }
    case tcDat:
        if (conteudo.size() < 10 || conteudo[4] != QLatin1Char('-') || conteudo[7] != QLatin1Char('-'))
            conteudoInvalido(TAG, conteudo);
        return dataHora(data(parte(conteudo, 1, 4, TAG), parte(conteudo, 6, 2, TAG), parte(conteudo, 9, 2, TAG), TAG, conteudo),
                        QTime(0, 0));
    case tcDatHor:
        if (conteudo.contains(QLatin1Char('/'))) {
            // DD/MM/YYYY hh:nn:ss
            const QDate d = data(parte(conteudo, 7, 4, TAG), parte(conteudo, 4, 2, TAG), parte(conteudo, 1, 2, TAG), TAG, conteudo);
            if (conteudo.size() < 19)
                conteudoInvalido(TAG, conteudo);
            return dataHora(d, hora(parte(conteudo, 12, 2, TAG), parte(conteudo, 15, 2, TAG), parte(conteudo, 18, 2, TAG), TAG, conteudo));
        } else {
            if (conteudo.size() < 19 || conteudo[4] != QLatin1Char('-') || conteudo[7] != QLatin1Char('-'))
                conteudoInvalido(TAG, conteudo);
            const QDate d = data(parte(conteudo, 1, 4, TAG), parte(conteudo, 6, 2, TAG), parte(conteudo, 9, 2, TAG), TAG, conteudo);
            return dataHora(d, hora(parte(conteudo, 12, 2, TAG), parte(conteudo, 15, 2, TAG), parte(conteudo, 18, 2, TAG), TAG, conteudo));
        }
    case tcHor:
        if (conteudo.size() < 8)
            conteudoInvalido(TAG, conteudo);
        return TFisVariant(hora(parte(conteudo, 1, 2, TAG), parte(conteudo, 4, 2, TAG), parte(conteudo, 7, 2, TAG), TAG, conteudo));
    case tcDatCFe:
        return dataHora(data(parte(conteudo, 1, 4, TAG), parte(conteudo, 5, 2, TAG), parte(conteudo, 7, 2, TAG), TAG, conteudo),
                        QTime(0, 0));
    case tcHorCFe:
        return TFisVariant(hora(parte(conteudo, 1, 2, TAG), parte(conteudo, 3, 2, TAG), parte(conteudo, 5, 2, TAG), TAG, conteudo));
    case tcDatVcto:
        return dataHora(data(parte(conteudo, 7, 4, TAG), parte(conteudo, 4, 2, TAG), parte(conteudo, 1, 2, TAG), TAG, conteudo),
                        QTime(0, 0));
    case tcDatHorCFe:
        return dataHora(data(parte(conteudo, 1, 4, TAG), parte(conteudo, 5, 2, TAG), parte(conteudo, 7, 2, TAG), TAG, conteudo),
                        hora(parte(conteudo, 9, 2, TAG), parte(conteudo, 11, 2, TAG), parte(conteudo, 13, 2, TAG), TAG, conteudo));
    default:
        return TFisVariant();
    }
}

QString TLeitor::rCampoCNPJCPF(const QString &TAGparada)
{
    const QString cnpj = rCampo(tcStr, QStringLiteral("CNPJ"), TAGparada).toString();
    if (!cnpj.trimmed().isEmpty())
        return cnpj;
    return rCampo(tcStr, QStringLiteral("CPF"), TAGparada).toString();
}

QString TLeitor::rAtributo(const QString &Atributo, const QString &Tag)
{
    if (Atributo.trimmed().isEmpty())
        return QString();
    const QStringView g(Grupo);
    const QString tag = Tag.trimmed();
    const qsizetype t = tag.isEmpty() ? -1 : achar(g, tag);

    QString nome = Atributo;
    QStringList agulhas;
    if (Atributo.endsWith(QLatin1Char('='))) {
        agulhas << Atributo;
    } else {
        agulhas << Atributo + QLatin1Char('=') << Atributo + QLatin1Char(' ');
    }
    auto buscar = [&](qsizetype de) {
        for (const QString &a : agulhas) {
            const qsizetype p = achar(g, a, de);
            if (p >= 0)
                return p;
        }
        return qsizetype(-1);
    };
    qsizetype p = buscar(0);
    if (t >= 0 && p < t)
        p = buscar(t);
    if (p < 0)
        return QString();

    QStringView resto = cauda(g, p + nome.size()).trimmed();
    const qsizetype dq = resto.indexOf(QLatin1Char('"'));
    const qsizetype sq = resto.indexOf(QLatin1Char('\''));
    QChar aspa = QLatin1Char('"');
    if (sq >= 0 && (dq < 0 || sq < dq))
        aspa = QLatin1Char('\'');
    const qsizetype a1 = resto.indexOf(aspa);
    if (a1 < 0)
        return QString();
    resto = resto.mid(a1 + 1).trimmed();
    const qsizetype a2 = resto.indexOf(aspa);
    if (a2 <= 0)
        return QString();
    return DecodificarTextoXML(resto.left(a2).toString());
}

int TLeitor::PosLast(const QString &SubStr, const QString &S)
{
    if (SubStr.isEmpty())
        return 0;
    return int(S.lastIndexOf(SubStr) + 1);
}
