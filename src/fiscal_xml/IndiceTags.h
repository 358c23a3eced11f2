#pragma once
#include <QString>
#include <QStringView>
#include <vector>

// Where the tags of one text are, by name, so that a tag text ("<name>", "</name>", "<name ",
// "<name:" ...) is found inside any part of the text without scanning it. Built in one pass over
// the text; the text is held (shared, not copied), so the index stays valid for it.
//
// Names are keyed with their letter case folded one UTF-16 unit at a time, as the reader compares
// field tags; a case-sensitive search checks the candidates exactly.
class TIndiceTags {
public:
    explicit TIndiceTags(const QString &texto);

    // The same text (same data), so that this index answers for it.
    bool de(const QString &t) const
    {
        return t.constData() == m_texto.constData() && t.size() == m_texto.size();
    }
    const QString &texto() const { return m_texto; }

    // First position p, de <= p and p + agulha.size() <= ate, where agulha occurs in the text
    // (letter case folded one unit at a time when semCaixa), or -1. A tag text ("<" or "</", a
    // name, then a character that ends a name: ">", " ", ":", "/", "<", tab, CR, LF) is looked up;
    // any other text is searched for in the range.
    qsizetype achar(QStringView agulha, qsizetype de, qsizetype ate, bool semCaixa) const;

    // The tags of one name, start or end ("</"), for several searches of that name: the name is
    // hashed and looked up once. A name that holds a character ending a name is not listed.
    struct TLista {
        const quint32 *ini = nullptr;
        const quint32 *fim = nullptr;
        qsizetype tamanhoNome = -1;   // -1: not listed, the searches scan
        bool fimTag = false;
    };
    // A name hashed once, for its start and its end tags; tamanho -1 when it cannot be listed.
    struct TNome {
        quint64 hash = 0;
        qsizetype tamanho = -1;
    };
    static TNome nomeTag(QStringView nome);
    TLista lista(const TNome &nome, bool fimTag) const;
    TLista lista(QStringView nome, bool fimTag) const { return lista(nomeTag(nome), fimTag); }
    // achar for agulha = "<" or "</" (as the list), the list's name, one character ending a name.
    qsizetype achar(const TLista &l, QStringView agulha, qsizetype de, qsizetype ate, bool semCaixa) const;

    // The letter-case fold the reader uses, one UTF-16 unit at a time.
    static char16_t dobra(char16_t c)
    {
        if (c < 0x80)
            return c >= u'A' && c <= u'Z' ? char16_t(c + 0x20) : c;
        return char16_t(QChar::toCaseFolded(char32_t(c)));
    }

private:
    static bool terminaNome(char16_t c)
    {
        // ">", " ", ":", "/", "<", tab, CR and LF, all below 64: one bit each
        constexpr quint64 fins = (1ull << '>') | (1ull << ' ') | (1ull << ':') | (1ull << '/') | (1ull << '<')
            | (1ull << '\t') | (1ull << '\r') | (1ull << '\n');
        return c < 64 && ((fins >> c) & 1u);
    }
    // The name of a tag text and whether it is an end tag; false when agulha is no tag text.
    static bool nomeDaAgulha(QStringView agulha, QStringView &nome, bool &fim);
    static quint64 chave(quint64 hash, bool fim) { return (hash << 1) | (fim ? 1u : 0u); }
    qsizetype lugar(quint64 chave) const;   // slot of a key, -1 when absent
    void inserirNaTabela(quint64 chave, quint32 slot);
    qsizetype linear(QStringView agulha, qsizetype de, qsizetype ate, bool semCaixa) const;

    QString m_texto;
    struct TCelula {
        quint64 chave = 0;
        quint32 slot = kLivre;
    };
    static constexpr quint32 kLivre = 0xFFFFFFFFu;
    std::vector<TCelula> m_tabela;   // open addressing, a power of two in size
    std::vector<quint64> m_chaves;   // key of each slot
    // positions of slot s: m_pos[m_ini[s] .. m_ini[s + 1]), in text order
    std::vector<quint32> m_ini;
    std::vector<quint32> m_pos;
    bool m_valido = false;   // false for a text too long to index: every search is then a scan
};
