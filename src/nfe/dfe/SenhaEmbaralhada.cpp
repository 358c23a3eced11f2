/*
 * Keeps a value XORed with a repeating key, made anew whenever Atribuir receives a different
 * value.
 */
#include "nfe/dfe/SenhaEmbaralhada.h"
#include "core/Clock.h"

QByteArray TSenhaEmbaralhada::Embaralhar(const QByteArray &texto, const QByteArray &chave)
{
    if (chave.isEmpty())
        return texto;
    QByteArray r(texto);
    for (qsizetype i = 0; i < r.size(); ++i) {
        const char k = chave.at(i % chave.size());
        // 'A' (0x41) under '1' (0x31) becomes 0x70, and back again. A byte equal to its key
        // character stays, as XOR would make it zero.
        if (r.at(i) != k)
            r[i] = char(r.at(i) ^ k);
    }
    return r;
}

bool TSenhaEmbaralhada::Atribuir(const QByteArray &senha)
{
    if (!m_chave.isEmpty() && Embaralhar(senha, m_chave) == m_guardada)
        return false;
    m_chave = Clock::time().toString(QStringLiteral("hhmmsszzz")).toLatin1();
    m_guardada = Embaralhar(senha, m_chave);
    return true;
}

void TSenhaEmbaralhada::Limpar()
{
    m_chave.clear();
    m_guardada.clear();
}
