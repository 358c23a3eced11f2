#include "fiscal_xml/Leitor.h"
#include "fiscal_xml/FxDFeException.h"
#include "fiscal_xml/TextoXML.h"
#include <QFile>
#include <QStringView>
#include <QTimeZone>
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

// s without blanks at its ends; s itself (no copy, no count) when it has none, the usual case.
const QString &aparado(const QString &s, QString &guarda)
{
    if (s.isEmpty() || (!s.front().isSpace() && !s.back().isSpace()))
        return s;
    guarda = s.trimmed();
    return guarda;
}

QStringView cauda(QStringView t, qsizetype de)
{
    if (de >= t.size())
        return QStringView();
    return t.mid(de < 0 ? 0 : de);
}

// A tag text "<name>" / "</name>" built on the stack; its last character can be swapped.
class TAgulha {
public:
    TAgulha(QLatin1String abre, QStringView nome, QChar fim)
    {
        n = abre.size() + nome.size() + 1;
        p = pilha;
        if (n > qsizetype(sizeof pilha / sizeof pilha[0])) {
            monte.resize(n);
            p = reinterpret_cast<char16_t *>(monte.data());
        }
        for (qsizetype i = 0; i < abre.size(); ++i)
            p[i] = char16_t(uchar(abre.data()[i]));
        std::copy(nome.utf16(), nome.utf16() + nome.size(), p + abre.size());
        p[n - 1] = fim.unicode();
    }
    TAgulha(const TAgulha &) = delete;
    TAgulha &operator=(const TAgulha &) = delete;
    void fim(QChar c) { p[n - 1] = c.unicode(); }
    QStringView v() const { return QStringView(p, n); }

private:
    char16_t pilha[72];
    QString monte;   // a name too long for the stack
    char16_t *p;
    qsizetype n;
};

// XML white space: what may end a tag name before its attributes or its ">".
constexpr QChar kBrancos[] = {QLatin1Char(' '), QLatin1Char('\t'), QLatin1Char('\r'), QLatin1Char('\n')};

bool branco(QChar c)
{
    return c == kBrancos[0] || c == kBrancos[1] || c == kBrancos[2] || c == kBrancos[3];
}

// The first tag text `agulha` ending in any XML white space: `achar(agulha, ate)` finds one
// ending, searching before `ate` (-1: anywhere); each later search stops at the best found so far.
template <class F>
qsizetype aposBranco(TAgulha &agulha, F &&achar, qsizetype ate)
{
    qsizetype melhor = -1;
    for (QChar c : kBrancos) {
        agulha.fim(c);
        const qsizetype p = achar(agulha.v(), melhor >= 0 ? melhor + agulha.v().size() - 1 : ate);
        if (p >= 0 && (melhor < 0 || p < melhor))
            melhor = p;
    }
    return melhor;
}

// The usual number text ("-"? digits ("." digits)?) converted without a locale object, correctly
// rounded like the general conversion; false for any other shape (left to the general one).
bool decimalSimples(QStringView n, double &v, bool &ok)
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

// The zone offset "+hh:mm" / "-hh:mm" written right after the 19 characters of a date and time,
// in seconds east of UTC; false when there is none of that shape.
bool fusoAposDataHora(const QString &s, int &segundos)
{
    if (s.size() < 25 || (s[19] != QLatin1Char('+') && s[19] != QLatin1Char('-')) || s[22] != QLatin1Char(':'))
        return false;
    for (int i : {20, 21, 23, 24})
        if (s[i] < QLatin1Char('0') || s[i] > QLatin1Char('9'))
            return false;
    const int h = (s[20].unicode() - '0') * 10 + (s[21].unicode() - '0');
    const int m = (s[23].unicode() - '0') * 10 + (s[24].unicode() - '0');
    if (m > 59 || h * 60 + m > 14 * 60)
        return false;
    segundos = (h * 3600 + m * 60) * (s[19] == QLatin1Char('-') ? -1 : 1);
    return true;
}

// A date and time with the offset it was written with, so that writing it again gives the same
// instant and text; without one, a wall-clock value as every other date.
TFisVariant dataHoraComFuso(const QDate &d, const QTime &t, const QString &s)
{
    int segundos = 0;
    if (!fusoAposDataHora(s, segundos))
        return dataHora(d, t);
    // An offset of zero as a zone of its own: Qt::OffsetFromUTC with 0 would become Qt::UTC,
    // which here means "no offset".
    if (segundos == 0)
        return TFisVariant(QDateTime(d, t, QTimeZone(0)));
    return TFisVariant(QDateTime(d, t, Qt::OffsetFromUTC, segundos));
}
} // namespace

bool TLeitor::CarregarArquivo(const QString &CaminhoArquivo)
{
    QFile f(CaminhoArquivo);
    if (!f.open(QIODevice::ReadOnly))
        throw EFxDFeException(QStringLiteral("Não foi possível ler o arquivo \"%1\": %2")
                                  .arg(CaminhoArquivo, f.errorString()));
    const QString texto = DecodificarBytes(f.readAll());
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
    return n >= 0 && n <= 10 ? m_niveis[size_t(n)].texto : QString();
}

std::shared_ptr<const TIndiceTags> TLeitor::indiceDe(const QString &texto)
{
    for (size_t i = 0; i < m_indices.size(); ++i) {
        if (m_indices[i] && m_indices[i]->de(texto)) {
            std::rotate(m_indices.begin(), m_indices.begin() + qsizetype(i), m_indices.begin() + qsizetype(i) + 1);
            return m_indices[0];
        }
    }
    // a level may still hold the text after it left the recent ones
    for (const TTrecho &n : m_niveis)
        if (n.indice && n.indice->de(texto))
            return n.indice;
    std::rotate(m_indices.rbegin(), m_indices.rbegin() + 1, m_indices.rend());
    m_indices[0] = std::make_shared<const TIndiceTags>(texto);
    return m_indices[0];
}

void TLeitor::atualizarNivel0()
{
    TTrecho &n0 = m_niveis[0];
    if (n0.indice && n0.indice->de(Arquivo))
        return;
    n0.indice = indiceDe(Arquivo);
    n0.ini = 0;
    n0.fim = Arquivo.size();
    n0.texto = Arquivo;
}

QString TLeitor::rExtrai(int nivel, const QString &TagInicio, const QString &TagFim, int item)
{
    if (nivel < 1 || nivel > 10)
        throw EFxDFeException(QStringLiteral("Nível %1 inválido ao extrair a tag <%2>: use de 1 a 10.")
                                  .arg(nivel)
                                  .arg(TagInicio.trimmed()));
    atualizarNivel0();
    if (!m_niveis[size_t(nivel - 1)].indice) {
        // a level never cut: its text is empty
        static const std::shared_ptr<const TIndiceTags> indiceVazio = std::make_shared<const TIndiceTags>(QString());
        TTrecho vazio;
        vazio.indice = indiceVazio;
        return extrair(nivel, vazio, TagInicio, TagFim, item);
    }
    // extrair writes level nivel only, so the level above is read in place
    return extrair(nivel, m_niveis[size_t(nivel - 1)], TagInicio, TagFim, item);
}

QString TLeitor::rExtraiTrecho(int nivel, const QString &texto, qsizetype ini, qsizetype fim, const QString &TagInicio,
                               const QString &TagFim, int item)
{
    if (nivel < 1 || nivel > 10)
        throw EFxDFeException(QStringLiteral("Nível %1 inválido ao extrair a tag <%2>: use de 1 a 10.")
                                  .arg(nivel)
                                  .arg(TagInicio.trimmed()));
    atualizarNivel0();
    TTrecho fonte;
    fonte.indice = indiceDe(texto);
    fonte.ini = std::clamp<qsizetype>(ini, 0, texto.size());
    fonte.fim = std::clamp<qsizetype>(fim, fonte.ini, texto.size());
    return extrair(nivel, fonte, TagInicio, TagFim, item);
}

QString TLeitor::extrair(int nivel, const TTrecho &fonte, const QString &TagInicio_, const QString &TagFim_, int item)
{
    // copies (shared, not duplicated): a tag name given from Grupo or a level stays as given
    QString g1, g2;
    const QString TagInicio = aparado(TagInicio_, g1);
    const QString fimDado = aparado(TagFim_, g2);
    const QString TagFim = fimDado.isEmpty() ? TagInicio : fimDado;
    const TIndiceTags &ind = *fonte.indice;
    Grupo.clear();
    m_grupo = TTrecho();

    // each name is looked up in the index once, for all the searches below
    const TIndiceTags::TLista fins = ind.lista(TagFim, true);
    const TIndiceTags::TLista inicios = ind.lista(TagInicio, false);
    TAgulha fimTag(QLatin1String("</"), TagFim, QLatin1Char('>'));
    const qsizetype pulo = TagFim.size() + 3;
    // The part [a, b) of the source text still searched.
    qsizetype a = fonte.ini;
    qsizetype b = fonte.fim;
    for (int i = 1; i < item && a < b; ++i) {
        const qsizetype p = ind.achar(fins, fimTag.v(), a, b, false);
        a = std::min(b, p < 0 ? a + pulo : p + pulo);
    }
    // Up to the end of the first end tag ("</name>", else "</name:"), or its length when none.
    auto ateFim = [&] {
        fimTag.fim(QLatin1Char('>'));
        qsizetype p = ind.achar(fins, fimTag.v(), a, b, false);
        if (p < 0) {
            fimTag.fim(QLatin1Char(':'));
            p = ind.achar(fins, fimTag.v(), a, b, false);
        }
        b = std::min(b, p < 0 ? a + pulo : p + pulo);
    };
    ateFim();

    TAgulha inicio(QLatin1String("<"), TagInicio, QLatin1Char('>'));
    qsizetype ini = ind.achar(inicios, inicio.v(), a, b, false);
    if (ini < 0)
        ini = aposBranco(inicio, [&](QStringView agulha, qsizetype ate) { return ind.achar(inicios, agulha, a, ate, false); }, b);
    if (ini < 0) {
        inicio.fim(QLatin1Char(':'));
        ini = ind.achar(inicios, inicio.v(), a, b, false);
    }
    if (ini < 0 || TagInicio.isEmpty())
        return QString();

    a = ini;
    ateFim();
    const QChar *p = ind.texto().constData();
    while (b > a && p[b - 1].unicode() <= 0x20)
        --b;
    TTrecho &nivelN = m_niveis[size_t(nivel)];
    nivelN.indice = fonte.indice;
    nivelN.ini = a;
    nivelN.fim = b;
    nivelN.texto = ind.texto().mid(a, b - a);
    m_grupo = nivelN;
    Grupo = nivelN.texto;
    return Grupo;
}

const TLeitor::TTrecho &TLeitor::trechoDoGrupo()
{
    auto mesmo = [this](const TTrecho &t) {
        return t.indice && t.texto.constData() == Grupo.constData() && t.texto.size() == Grupo.size();
    };
    if (mesmo(m_grupo))
        return m_grupo;
    for (const TTrecho &n : m_niveis)
        if (mesmo(n))
            return n;
    // set by the caller: the text is indexed on its own (and held, so its data identifies it)
    m_grupo.indice = indiceDe(Grupo);
    m_grupo.ini = 0;
    m_grupo.fim = Grupo.size();
    m_grupo.texto = Grupo;
    return m_grupo;
}

// Case-insensitive search of a tag text in the group, ending before `ate` (-1: the group's end);
// the position in the group's source text.
qsizetype TLeitor::acharTag(const TTrecho &g, const TIndiceTags::TLista &l, QStringView agulha, bool nomeAscii,
                            qsizetype ate)
{
    const qsizetype fim = ate < 0 ? g.fim : std::min(ate, g.fim);
    if (!nomeAscii || agulha.size() > 64) {
        // a name outside ASCII (or a very long one): the general comparison's folding
        const qsizetype p = g.v().indexOf(agulha, 0, Qt::CaseInsensitive);
        return p < 0 || g.ini + p + agulha.size() > fim ? -1 : g.ini + p;
    }
    return g.indice->achar(l, agulha, g.ini, fim, true);
}

namespace {
bool ascii(QStringView v)
{
    for (QChar c : v)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}
} // namespace

TFisVariant TLeitor::rCampo(TfisTipoCampo Tipo, const QString &TAG_, const QString &TAGparada_)
{
    QString g1;
    const QString &TAG = aparado(TAG_, g1);
    const TTrecho &g = trechoDoGrupo();
    TAgulha abre(QLatin1String("<"), TAG, QLatin1Char('>'));
    const TAgulha fecha(QLatin1String("</"), TAG, QLatin1Char('>'));
    const qsizetype tamanhoAbre = abre.v().size();

    // Without its end tag a field is empty whatever else the group holds: most fields asked
    // for are absent, so that is looked up first.
    const TIndiceTags::TNome nome = TIndiceTags::nomeTag(TAG);
    const bool tagAscii = ascii(TAG);
    const qsizetype f = TAG.isEmpty() ? -1 : acharTag(g, g.indice->lista(nome, true), fecha.v(), tagAscii);
    QString conteudo;
    if (f >= 0) {
        const TIndiceTags::TLista inicios = g.indice->lista(nome, false);
        qsizetype s = acharTag(g, inicios, abre.v(), tagAscii);
        // Where the field starts, for the stop-tag test: its first start tag, plain or with white
        // space after the name (attributes); s stays the plain one only when that comes first.
        const qsizetype comBranco = aposBranco(
            abre, [&](QStringView agulha, qsizetype ate) { return acharTag(g, inicios, agulha, tagAscii, ate); },
            s >= 0 ? s + tamanhoAbre - 1 : -1);
        if (comBranco >= 0 && (s < 0 || comBranco < s))
            s = -1;
        const qsizetype inicioCampo = s >= 0 ? s : comBranco;
        bool depoisDaParada = false;
        QString g2;
        const QString &TAGparada = aparado(TAGparada_, g2);
        if (!TAGparada.isEmpty()) {
            const TAgulha parada(QLatin1String("<"), TAGparada, QLatin1Char('>'));
            const qsizetype e = acharTag(g, g.indice->lista(TAGparada, false), parada.v(), ascii(TAGparada));
            depoisDaParada = e >= 0 && inicioCampo >= 0 && e < inicioCampo;
        }
        if (!depoisDaParada) {
            const QStringView texto(g.indice->texto());
            qsizetype ini = -1;
            if (s >= 0) {
                ini = s + tamanhoAbre;
            } else {
                // a start tag with attributes: content after the last ">" before the end tag
                const qsizetype gt = texto.mid(g.ini, f - g.ini).lastIndexOf(QLatin1Char('>'));
                if (gt >= 0 && inicioCampo >= 0 && g.ini + gt >= inicioCampo)
                    ini = g.ini + gt + 1;
            }
            if (ini >= 0 && ini <= f)
                conteudo = texto.mid(ini, f - ini).trimmed().toString();
        }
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
        // the digits gathered on the stack (a long text on the heap)
        char16_t pilha[64];
        QString monte;
        char16_t *d = pilha;
        if (conteudo.size() > qsizetype(sizeof pilha / sizeof pilha[0])) {
            monte.resize(conteudo.size());
            d = reinterpret_cast<char16_t *>(monte.data());
        }
        qsizetype m = 0;
        for (QChar c : conteudo)
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                d[m++] = c.unicode();
        bool ok = false;
        const qlonglong v = QStringView(d, m).toLongLong(&ok);
        return TFisVariant(ok ? v : 0LL);
    }
    case tcDe2: case tcDe3: case tcDe4: case tcDe6: case tcDe8: case tcDe10: {
        const qsizetype tam = conteudo.size();
        const char16_t *t = reinterpret_cast<const char16_t *>(conteudo.constData());
        qsizetype ultimo = -1;
        for (qsizetype i = 0; i < tam; ++i)
            if (t[i] == u'.' || t[i] == u',')
                ultimo = i;
        char16_t pilha[64];
        QString monte;
        char16_t *n = pilha;
        if (tam > qsizetype(sizeof pilha / sizeof pilha[0])) {
            monte.resize(tam);
            n = reinterpret_cast<char16_t *>(monte.data());
        }
        qsizetype m = 0;
        for (qsizetype i = 0; i < tam; ++i) {
            if (t[i] == u'.' || t[i] == u',') {
                if (i == ultimo)
                    n[m++] = u'.';
            } else {
                n[m++] = t[i];
            }
        }
        const QStringView numero(n, m);
        double v = 0.0;
        bool ok = false;
        if (!decimalSimples(numero, v, ok))
            v = numero.toDouble(&ok);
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
            return dataHoraComFuso(
                d, hora(parte(conteudo, 12, 2, TAG), parte(conteudo, 15, 2, TAG), parte(conteudo, 18, 2, TAG), TAG, conteudo),
                conteudo);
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
    // "name=", else the first "name" followed by white space (blanks before the "=")
    const bool comIgual = Atributo.endsWith(QLatin1Char('='));
    const QString igual = comIgual ? Atributo : Atributo + QLatin1Char('=');
    auto buscar = [&](qsizetype de) {
        const qsizetype p = achar(g, igual, de);
        if (p >= 0 || comIgual)
            return p;
        qsizetype melhor = -1;
        for (QChar c : kBrancos) {
            const qsizetype q = achar(g, Atributo + c, de);
            if (q >= 0 && (melhor < 0 || q < melhor))
                melhor = q;
        }
        return melhor;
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

qsizetype TLeitor::PosTagComAtributo(QStringView texto, QStringView nome, QStringView atributo, qsizetype de,
                                     qsizetype *valor)
{
    const auto pular = [&](qsizetype i) {
        while (i < texto.size() && branco(texto[i]))
            ++i;
        return i;
    };
    for (qsizetype p = de; (p = texto.indexOf(QLatin1Char('<'), p)) >= 0; ++p) {
        qsizetype i = p + 1;
        if (!texto.mid(i).startsWith(nome))
            continue;
        i += nome.size();
        if (i >= texto.size() || !branco(texto[i]))
            continue;
        i = pular(i);
        if (!texto.mid(i).startsWith(atributo))
            continue;
        i = pular(i + atributo.size());
        if (i >= texto.size() || texto[i] != QLatin1Char('='))
            continue;
        if (valor)
            *valor = i + 1;
        return p;
    }
    return -1;
}

int TLeitor::PosLast(const QString &SubStr, const QString &S)
{
    if (SubStr.isEmpty())
        return 0;
    return int(S.lastIndexOf(SubStr) + 1);
}
