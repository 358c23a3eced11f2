#pragma once
#include <QString>
#include <QStringView>

// The lines of one receipt written into shared blocks of memory rather than one heap block each:
// a receipt makes hundreds of short lines for the printer's buffer, and allocating and releasing
// every one of them costs more than composing it. Each line is an ordinary QString holding a
// reference to its block, so it may outlive this object, cross threads, be copied or changed (a
// change copies it first, as for any shared string); a block goes with its last line. One line
// is open at a time: `abrir`, write it, `fechar`.
class TBlocoDeLinhas {
public:
    TBlocoDeLinhas() = default;
    ~TBlocoDeLinhas();
    TBlocoDeLinhas(const TBlocoDeLinhas &) = delete;
    TBlocoDeLinhas &operator=(const TBlocoDeLinhas &) = delete;

    // Room for a line of at most `maximo` characters, written from the answer on.
    QChar *abrir(qsizetype maximo);
    // The open line, from what `abrir` answered up to `fim`.
    QString fechar(QChar *fim);
    QString linha(QStringView texto);

private:
    void soltar();

    QTypedArrayData<char16_t> *m_bloco = nullptr;
    char16_t *m_livre = nullptr, *m_fim = nullptr, *m_aberta = nullptr;
    // References taken for the lines still to be made from the block, so that making one needs
    // no atomic operation; given back when the block is left.
    int m_credito = 0;
};
