#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

struct _xmlDoc;
struct _xmlNode;

namespace topup {

// One element of a reply. Children are found by name (the first of that name) or by position
// among the element children; a required child that is missing raises EMavoError.
class TNoXml {
public:
    TNoXml() = default;
    explicit TNoXml(_xmlNode *no) : m_no(no) {}
    bool existe() const { return m_no != nullptr; }
    QString nome() const;
    QString texto() const;
    TNoXml filho(const QString &nome) const;         // raises when missing
    TNoXml talvezFilho(const QString &nome) const;   // an empty node when missing
    QList<TNoXml> filhos() const;
    TNoXml filho(int posicao) const;                 // raises when missing

private:
    _xmlNode *m_no = nullptr;
};

// A reply document. Read with network access, DTDs and entity substitution off; an empty text
// gives a document without root. Text that is not XML raises EMavoError.
class TXmlDocumento {
public:
    static std::unique_ptr<TXmlDocumento> ler(const QByteArray &dados);
    ~TXmlDocumento();
    TXmlDocumento(const TXmlDocumento &) = delete;
    TXmlDocumento &operator=(const TXmlDocumento &) = delete;
    bool vazio() const { return !m_doc; }
    TNoXml raiz() const;

private:
    TXmlDocumento() = default;
    _xmlDoc *m_doc = nullptr;
};

}
