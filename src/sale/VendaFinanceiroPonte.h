#pragma once
#include <QString>

class TConexao;

// The sale controller's way to the financial postings. Kept in a unit of its own so that the
// controller's enumerations and the postings' ones never meet in one translation unit.
namespace VendaFinanceiro {
// Cancels or reverses every posting of an origin ("MOV", "SER", "VEN"); false or an error
// (raised with its text) when that cannot be done.
bool CancelarContas(TConexao &conexao, const QString &origem, qint64 idOrigem, int idOperador, int idCaixa);
}
