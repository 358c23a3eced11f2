#pragma once
#include "core/Currency.h"

#include <QDateTime>
#include <QString>

class TConexao;

// One row of the cash book `livro_caixa` as the program posts it.
struct TLivroCaixaLinha {
    QDateTime dtLancamento;
    QDateTime dtCadastro;
    QString tipo;            // "C" credit, "D" debit
    Currency valor;          // always positive; the sign is in tipo
    QString codTipoPg;
    QString historico;       // up to 100 characters
    QString codContasCaixa;
    int caixa = 0;           // the operator
    int idCaixa = 0;         // the register
    QString docGerador;      // receivable that produced the row; empty = NULL
};

// The cash-book writer shared by the cash control and the sale postings: the key comes from
// getId('livro_caixa'); a failed post is logged to the day's post-error file and a duplicate
// key is retried (up to four times) with a new key. Never commits. Throws EMavoError on failure.
namespace LivroCaixa {
qint64 Postar(TConexao &conexao, const TLivroCaixaLinha &linha);
}
