#pragma once
#include "sale/TipoComissao.h"
#include <QDateTime>
#include <QString>
#include <QVariant>

class TConexao;

// Origin of a receivable or payable row (`contas.tpOrigem`).
enum class TTipoOrigem { Sem, DNF, MOV, VEN, SER, CON, OS };
QString CodigoOrigem(TTipoOrigem o);  // "-", "DNF", "MOV", "VEN", "SER", "CON", "OS"

enum class TTipoConta { Credito, Debito };     // "C" receivable, "D" payable
enum class TStatusConta { Aberta, Paga, Cancelada };  // "A", "P", "C"
QString LetraTipoConta(TTipoConta t);
QString LetraStatusConta(TStatusConta s);

// How commissions are owed; 4 = the whole commission goes with the first instalment.

// The station's operator and cash register for operations that need them.
struct TOperadorCaixa {
    int IdOperador = 0;  // the logged-in operator (0 = nobody logged in)
    int IdCaixa = 0;     // the station's cash register (0 = none chosen)
};

namespace FinanceiroSql {
// A shared setting of `configuracoes` (group and key in upper case); the default when the
// row is missing or NULL.
QVariant LerConfig(TConexao &conexao, const QString &grupo, const QString &chave, const QVariant &padrao);
// Date-time and date as bound values ("yyyy-MM-dd HH:mm:ss"; an invalid one as NULL).
QVariant dataHora(const QDateTime &dt);
}
