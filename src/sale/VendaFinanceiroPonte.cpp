#include "sale/VendaFinanceiroPonte.h"

#include "core/ClassErrors.h"
#include "sale/FinanceiroEstorno.h"
#include "sale/FinanceiroTipos.h"

namespace VendaFinanceiro {

bool CancelarContas(TConexao &conexao, const QString &origem, qint64 idOrigem, int idOperador, int idCaixa)
{
    TTipoOrigem o = TTipoOrigem::Sem;
    for (TTipoOrigem t : {TTipoOrigem::DNF, TTipoOrigem::MOV, TTipoOrigem::VEN, TTipoOrigem::SER, TTipoOrigem::CON,
                          TTipoOrigem::OS})
        if (CodigoOrigem(t) == origem) o = t;
    if (o == TTipoOrigem::Sem) throw EParamError(QStringLiteral("Origem de contas desconhecida: %1").arg(origem));
    TOperadorCaixa operador;
    operador.IdOperador = idOperador;
    operador.IdCaixa = idCaixa;
    return ::CancelarContas(conexao, o, false, idOrigem, operador);
}

}
