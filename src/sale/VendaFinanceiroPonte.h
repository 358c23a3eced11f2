#pragma once
#include "core/Currency.h"
#include "core/ReturnRecords.h"

#include <QDate>
#include <QList>
#include <QString>

class TConexao;
class TListaFormaPgto;

// The sale controller's way to the financial postings. Kept in a unit of its own so that the
// controller's enumerations and the postings' ones never meet in one translation unit.
namespace VendaFinanceiro {
// Cancels or reverses every posting of an origin ("MOV", "SER", "VEN"); false or an error
// (raised with its text) when that cannot be done.
bool CancelarContas(TConexao &conexao, const QString &origem, qint64 idOrigem, int idOperador, int idCaixa);

// What the receivables of a sale are posted with.
struct TRecebimento {
    QString Origem;                 // "MOV", "SER" or "VEN"
    qint64 IdOrigem = 0;
    int IdOperador = 0;
    int IdCaixa = 0;
    int IdVendedor = 0;
    int IdPessoa = 0;
    int DiaVencimento = 0;          // the customer's due day
    QString Historico;
    QString CodContasCaixa;
    QString CodContasCaixaTaxa;
    bool VendaBalcao = true;        // counter sale (instalment lines hold the whole amount)
    bool Pedido = false;            // an order under a sales plan: cards and vouchers settle at once too
    bool BaixarNaHora = true;       // settle at once (orders: the plan's BaixarEntrada)
    // Orders: the amount the instalment line stands for (the sale's total less the down
    // payment), which its instalments add up to; 0 = the line's value times the count.
    Currency ValorParcelado;
    bool ParcelaUnica = false;      // the whole commission on the first instalment
    QList<int> Intervalos;          // the plan's instalment days (orders and mobile sales)
};
// One open debit posting (outside parties' commission, RT share); the poster's answer.
bool LancarDebito(TConexao &conexao, const QString &origem, qint64 idOrigem, int idOperador, int idCaixa,
                  const QString &conta, int idPessoa, const QString &historico, const QString &codTipoPg,
                  const QDate &vencimento, Currency valor);
// What posting the receivables would refuse, found without writing anything: the sale
// account, the cash register, an instalment line without a count (or, outside the counter,
// without a plan interval for each instalment), a card line whose terminal and brand have no
// fee row, or whose fee goes to a card company under a payment type missing from `tipo_pg`.
// The failed result carries the text to show.
TReturnBoolean ConferirRecebimento(TConexao &conexao, const TRecebimento &r, const TListaFormaPgto &linhas);
// Posts the receivables of the payment lines (after ConferirRecebimento, whose refusal it
// returns); Value = the last `contas` row written.
TReturnInt64 LancarContasReceber(TConexao &conexao, const TRecebimento &r, const TListaFormaPgto &linhas);
}
