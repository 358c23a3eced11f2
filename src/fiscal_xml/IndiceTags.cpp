#include "fiscal_xml/IndiceTags.h"
#include <algorithm>

namespace {
constexpr quint64 kFnvBase = 14695981039346656037ull;
constexpr quint64 kFnvPrimo = 1099511628211ull;

quint64 misturar(quint64 h, char16_t c) { return (h ^ c) * kFnvPrimo; }

size_t celulaDe(quint64 chave, size_t mascara)
{
    // the low bits of the FNV product are weak: fold the high ones in
    return size_t(chave ^ (chave >> 29) ^ (chave >> 47)) & mascara;
}
} // namespace

TIndiceTags::TIndiceTags(const QString &texto) : m_texto(texto)
{
    const qsizetype n = m_texto.size();
    if (n >= qsizetype(0xFFFFFFF0u))
        return;   // positions are kept in 32 bits
    m_valido = true;
    m_tabela.assign(256, TCelula());

    // First pass: the slot of every tag, in text order; second pass: positions grouped by slot.
    std::vector<quint32> slotDe;
    std::vector<quint32> posDe;
    // about one tag in every ten characters of fiscal XML
    slotDe.reserve(size_t(n / 8 + 16));
    posDe.reserve(size_t(n / 8 + 16));
    const QStringView t(m_texto);
    const char16_t *p = t.utf16();
    qsizetype i = 0;
    while (i < n && p[i] != u'<')
        ++i;
    while (i < n) {
        const bool fim = i + 1 < n && p[i + 1] == u'/';
        qsizetype j = i + (fim ? 2 : 1);
        const qsizetype inicioNome = j;
        quint64 h = kFnvBase;
        while (j < n && !terminaNome(p[j])) {
            h = misturar(h, dobra(p[j]));
            ++j;
        }
        // a tag text needs a name and the character that ends it
        if (j > inicioNome && j < n) {
            const quint64 k = chave(h, fim);
            qsizetype s = lugar(k);
            if (s < 0) {
                s = qsizetype(m_chaves.size());
                m_chaves.push_back(k);
                inserirNaTabela(k, quint32(s));
            }
            slotDe.push_back(quint32(s));
            posDe.push_back(quint32(i));
        }
        // the next "<" is at j or after it (a name holds none); tags are close together, so a
        // plain scan beats a call per tag
        i = j;
        while (i < n && p[i] != u'<')
            ++i;
    }

    m_ini.assign(m_chaves.size() + 1, 0);
    for (const quint32 s : slotDe)
        ++m_ini[s + 1];
    for (size_t s = 1; s < m_ini.size(); ++s)
        m_ini[s] += m_ini[s - 1];
    m_pos.resize(posDe.size());
    std::vector<quint32> proximo(m_ini.begin(), m_ini.end() - 1);
    for (size_t k = 0; k < posDe.size(); ++k)
        m_pos[proximo[slotDe[k]]++] = posDe[k];
}

void TIndiceTags::inserirNaTabela(quint64 k, quint32 slot)
{
    if ((m_chaves.size() + 1) * 2 > m_tabela.size()) {
        // grow: twice the cells, every key placed again
        std::vector<TCelula> nova(m_tabela.size() * 2);
        const size_t mascara = nova.size() - 1;
        for (const TCelula &c : m_tabela) {
            if (c.slot == kLivre)
                continue;
            size_t x = celulaDe(c.chave, mascara);
            while (nova[x].slot != kLivre)
                x = (x + 1) & mascara;
            nova[x] = c;
        }
        m_tabela.swap(nova);
    }
    const size_t mascara = m_tabela.size() - 1;
    size_t x = celulaDe(k, mascara);
    while (m_tabela[x].slot != kLivre)
        x = (x + 1) & mascara;
    m_tabela[x] = {k, slot};
}

qsizetype TIndiceTags::lugar(quint64 k) const
{
    if (m_tabela.empty())
        return -1;
    const size_t mascara = m_tabela.size() - 1;
    for (size_t x = celulaDe(k, mascara);; x = (x + 1) & mascara) {
        const TCelula &c = m_tabela[x];
        if (c.slot == kLivre)
            return -1;
        if (c.chave == k)
            return qsizetype(c.slot);
    }
}

bool TIndiceTags::nomeDaAgulha(QStringView agulha, QStringView &nome, bool &fim)
{
    if (agulha.size() < 3 || agulha[0] != u'<')
        return false;
    fim = agulha[1] == u'/';
    const qsizetype k = fim ? 2 : 1;
    qsizetype j = k;
    while (j < agulha.size() && !terminaNome(agulha[j].unicode()))
        ++j;
    if (j == k || j == agulha.size())
        return false;
    nome = agulha.mid(k, j - k);
    return true;
}

qsizetype TIndiceTags::linear(QStringView agulha, qsizetype de, qsizetype ate, bool semCaixa) const
{
    de = std::max<qsizetype>(de, 0);
    ate = std::min<qsizetype>(ate, m_texto.size());
    if (agulha.isEmpty() || de + agulha.size() > ate)
        return agulha.isEmpty() && de <= ate ? de : -1;
    if (!semCaixa) {
        const qsizetype p = QStringView(m_texto).mid(de, ate - de).indexOf(agulha);
        return p < 0 ? -1 : de + p;
    }
    const qsizetype n = agulha.size();
    const char16_t *p = QStringView(m_texto).utf16();
    const char16_t *a = agulha.utf16();
    for (qsizetype i = de; i + n <= ate; ++i) {
        qsizetype k = 0;
        while (k < n && dobra(p[i + k]) == dobra(a[k]))
            ++k;
        if (k == n)
            return i;
    }
    return -1;
}

TIndiceTags::TNome TIndiceTags::nomeTag(QStringView nome)
{
    TNome r;
    if (nome.isEmpty())
        return r;
    quint64 h = kFnvBase;
    for (QChar c : nome) {
        if (terminaNome(c.unicode()))
            return r;
        h = misturar(h, dobra(c.unicode()));
    }
    r.hash = h;
    r.tamanho = nome.size();
    return r;
}

TIndiceTags::TLista TIndiceTags::lista(const TNome &nome, bool fimTag) const
{
    TLista l;
    l.fimTag = fimTag;
    if (!m_valido || nome.tamanho < 0)
        return l;
    l.tamanhoNome = nome.tamanho;
    const qsizetype s = lugar(chave(nome.hash, fimTag));
    if (s >= 0) {
        l.ini = m_pos.data() + m_ini[size_t(s)];
        l.fim = m_pos.data() + m_ini[size_t(s) + 1];
    }
    return l;
}

qsizetype TIndiceTags::achar(const TLista &l, QStringView agulha, qsizetype de, qsizetype ate, bool semCaixa) const
{
    de = std::max<qsizetype>(de, 0);
    ate = std::min<qsizetype>(ate, m_texto.size());
    const qsizetype n = agulha.size();
    if (n == 0 || de + n > ate)
        return n == 0 && de <= ate ? de : -1;
    // the shape the list answers for; anything else is searched for
    const bool forma = l.tamanhoNome >= 0 && n == l.tamanhoNome + (l.fimTag ? 3 : 2) && agulha[0] == u'<'
        && (agulha[1] == u'/') == l.fimTag && terminaNome(agulha[n - 1].unicode());
    if (!forma)
        return linear(agulha, de, ate, semCaixa);
    const quint32 *c = std::lower_bound(l.ini, l.fim, quint32(de));
    const char16_t *p = QStringView(m_texto).utf16();
    const char16_t *a = agulha.utf16();
    for (; c != l.fim && qsizetype(*c) + n <= ate; ++c) {
        const qsizetype i = qsizetype(*c);
        // the same folded name, perhaps another tag by the hash or by its letter case: compare
        qsizetype k = 0;
        if (semCaixa) {
            // the letter case written is nearly always the one asked for: fold only where it differs
            while (k < n && (p[i + k] == a[k] || dobra(p[i + k]) == dobra(a[k])))
                ++k;
        } else {
            while (k < n && p[i + k] == a[k])
                ++k;
        }
        if (k == n)
            return i;
    }
    return -1;
}

qsizetype TIndiceTags::achar(QStringView agulha, qsizetype de, qsizetype ate, bool semCaixa) const
{
    QStringView nome;
    bool fim = false;
    if (!m_valido || !nomeDaAgulha(agulha, nome, fim))
        return linear(agulha, de, ate, semCaixa);
    return achar(lista(nome, fim), agulha, de, ate, semCaixa);
}
