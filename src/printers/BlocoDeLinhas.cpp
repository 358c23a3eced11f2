#include "printers/BlocoDeLinhas.h"

#include <algorithm>
#include <new>

namespace {
// The characters of a block: a few pages. Larger blocks, freed together at the end of the heap,
// make the C library hand the memory back to the system and fault it in again for the next
// receipt, which on a busy machine costs more than all the lines.
constexpr qsizetype kCapacidade = 4096;
// References taken ahead for one block; a line takes at least its terminator, so a block of the
// usual size never runs out of them.
constexpr int kCreditoMaximo = kCapacidade;
}

TBlocoDeLinhas::~TBlocoDeLinhas() { soltar(); }

void TBlocoDeLinhas::soltar()
{
    if (!m_bloco)
        return;
    // this object's own reference and the ones no line took
    const int parte = m_credito + 1;
    if (m_bloco->ref_.fetchAndSubOrdered(parte) == parte)
        QTypedArrayData<char16_t>::deallocate(m_bloco);
    m_bloco = nullptr;
    m_livre = m_fim = m_aberta = nullptr;
    m_credito = 0;
}

QChar *TBlocoDeLinhas::abrir(qsizetype maximo)
{
    maximo = std::max<qsizetype>(maximo, 0);
    if (!m_bloco || m_credito == 0 || m_fim - m_livre < maximo + 1) {
        soltar();
        // a line longer than a block gets a block of its own
        auto [bloco, dados] = QTypedArrayData<char16_t>::allocate(std::max(kCapacidade, maximo + 1));
        if (!bloco)
            throw std::bad_alloc();
        m_bloco = bloco;
        m_livre = dados;
        m_fim = dados + bloco->alloc;
        m_credito = kCreditoMaximo;
        // nobody else sees the block yet
        m_bloco->ref_.storeRelaxed(1 + m_credito);
    }
    m_aberta = m_livre;
    return reinterpret_cast<QChar *>(m_aberta);
}

QString TBlocoDeLinhas::fechar(QChar *fim)
{
    char16_t *const f = reinterpret_cast<char16_t *>(fim);
    Q_ASSERT(m_aberta && f >= m_aberta && f < m_fim);
    *f = u'\0';   // a QString's text is terminated
    const qsizetype n = f - m_aberta;
    char16_t *const inicio = m_aberta;
    m_livre = f + 1;
    m_aberta = nullptr;
    --m_credito;
    return QString(QStringPrivate(m_bloco, inicio, n));
}

QString TBlocoDeLinhas::linha(QStringView texto)
{
    QChar *p = abrir(texto.size());
    return fechar(std::copy(texto.begin(), texto.end(), p));
}
