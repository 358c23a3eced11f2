#pragma once
#include "core/Currency.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

// One value of a card response as text, with the typed readings the responses use. Readings
// never raise: what cannot be read is 0 (an invalid date).
class TFxInformacao {
public:
    QString AsString;
    int AsInteger() const;
    // Separators dropped, read as cents: "1234", "12,34" and "12.34" all give 12,34.
    Currency AsFloat() const;
    // "DDMMYYYY", or "DDMMYY" in the current year's century.
    QDate AsDate() const;
    // "YYYYMMDDhhnnss".
    QDateTime AsTimeStampSQL() const;
    // An amount written in cents without separators, at least 3 digits; nothing for 0.
    void SetAsValor(Currency valor);
};

// The key of a line: the field code zero-padded to 3 digits, "-", the sequence in 3 digits.
QString FormatarChave(int identificacao, int sequencia);

// One parsed line "key = value".
class TFxTEFLinha {
public:
    int Identificacao = 0;
    int Sequencia = 0;
    TFxInformacao Informacao;

    // The stored line; when none was set, key + " = " + value (empty for code 0).
    QString Linha() const;
    void SetLinha(const QString &linha);
    QString Chave() const;

private:
    QString m_linha;
};

// A line file: lines kept in case-insensitive order, one per field code and sequence. Values are
// Windows-1252 texts; the file is written and read in that code page. A line returned by a read
// is the one shared line, valid until the next read.
class TFxTEFArquivo {
public:
    void GravaInformacao(int identificacao, int sequencia, const QString &informacao);
    void GravaInformacao(int identificacao, int sequencia, const TFxInformacao &informacao)
    {
        GravaInformacao(identificacao, sequencia, informacao.AsString);
    }
    void GravaInformacao(const QString &chave, const QString &informacao);
    // Index of the line beginning with key + " = ", -1 when none.
    int LocalizarLinha(const QString &chave) const;
    TFxInformacao LeInformacao(int identificacao, int sequencia);
    // An absent key reads as a value of one blank.
    TFxTEFLinha &LeLinha(int identificacao, int sequencia);
    TFxTEFLinha &GetLinha(int index);
    int Count() const { return int(m_conteudo.size()); }
    void Clear() { m_conteudo.clear(); }
    const QStringList &Conteudo() const { return m_conteudo; }
    void SetConteudo(const QStringList &linhas);
    void AdicionarLinha(const QString &linha);

    // Replaces the file (left alone when there are no lines) through a temporary file renamed over
    // it, so a crash never leaves half a file; with the flush the data reaches the disk first.
    void GravarArquivo(const QString &nomeArquivo, bool doFlushToDisk = false) const;
    // Raises EFxTEFArquivo "Arquivo: <name> não encontrado".
    void LeArquivo(const QString &nomeArquivo);

private:
    QStringList m_conteudo;
    TFxTEFLinha m_linha;
};

// Deleting the component's files goes through here, so tests can make a deletion fail (the
// suite may run as root, which a read-only folder does not stop).
namespace TEFArquivos {
bool Apagar(const QString &arquivo);
using FalhaApagar = std::function<bool(const QString &arquivo)>;   // true: refuse this deletion
void DefinirFalhaApagar(FalhaApagar falha);
}
