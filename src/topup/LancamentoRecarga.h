#pragma once
#include "core/Currency.h"

#include <QString>

class TConexao;

namespace topup {

class IRegargaOnline;
class TRetorno;

// Where top-up sales are posted: settings "CaixaRecarga" and "ContasCaixaRegarca" of group "Regarga".
struct TContaRecarga {
    int IdCaixa = 0;
    QString CodContasCaixa;
};

// Reads both settings; a missing one is told to the operator (information box with `caption`)
// and gives false.
bool LerContaRecarga(TConexao &conexao, const QString &caption, TContaRecarga &conta);

// A sale the provider has confirmed, as the cash book and the error log name it.
struct TVendaRecargaConfirmada {
    int Compra = 0;
    qint64 CodOnline = 0;
    Currency Valor;
    QString Historico;
    QString Produto;   // plan or operator, for the log
};

// Posts the confirmed sale as a paid credit of the logged-in operator (first payment type of the
// data module's list) and commits. The provider already holds the money, so a failed posting is
// rolled back, written to the error log with the sale, and offered again until it succeeds or the
// operator declines; a declined one is told with the sale's numbers. True once posted.
bool LancarVendaRecarga(TConexao &conexao, const TContaRecarga &conta, const TVendaRecargaConfirmada &venda,
                        const QString &caption);

// What the provider says of a sale whose confirmation got no document or no result back.
enum class TDesfechoConfirmacao { Confirmada, Pendente, Desconhecido };

// A confirmation whose reply was lost may have been carried out, and a confirmed sale leaves the
// provider's pending list, so it is asked the sale's status a few times (a pause before each) until
// it answers. Only a status that reads 0 is Confirmada, which the caller posts. Pendente is told
// (the sale stays in "Pendentes"); no answer or any other status is told as unknown and the sale is
// written to the error log.
TDesfechoConfirmacao ConsultarConfirmacaoPerdida(IRegargaOnline &recarga, TConexao &conexao, const TVendaRecargaConfirmada &venda);

// Finalizar's reply to a confirmation that says nothing of its outcome: none, or no document.
bool ConfirmacaoSemDesfecho(const TRetorno *resposta);

}
