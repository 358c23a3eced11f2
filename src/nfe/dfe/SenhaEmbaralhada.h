#pragma once
#include <QByteArray>

// A password held in memory only scrambled with a key of the time of day ("hhnnsszzz", from the
// program clock) made when the value changes. Assigning the value it already holds changes nothing.
class TSenhaEmbaralhada {
public:
    // False (and nothing changes) when the value is the one already held.
    bool Atribuir(const QByteArray &senha);
    QByteArray Valor() const { return Embaralhar(m_guardada, m_chave); }
    bool Vazia() const { return m_guardada.isEmpty(); }
    const QByteArray &Guardada() const { return m_guardada; }   // the scrambled form held
    void Limpar();

    // The same operation scrambles and unscrambles: each byte unequal to its key character is
    // replaced by the exclusive-or of the two.
    static QByteArray Embaralhar(const QByteArray &texto, const QByteArray &chave);

private:
    QByteArray m_chave;
    QByteArray m_guardada;
};
