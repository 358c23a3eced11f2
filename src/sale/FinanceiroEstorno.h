#pragma once
#include "core/Currency.h"
#include "sale/FinanceiroTipos.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class TConexao;

// Reverses a settled row of `contas`: the row is reopened (or cancelled), the settled amount
// goes back through the cash book, and the open rows tied to it ("RST:" + its id) are removed.
class TEstorno {
public:
    explicit TEstorno(TConexao *conector);

    qint64 IdConta = 0;
    QString Motivo;
    QDateTime DtEstorno;
    int IdOperador = 0;
    int IdCaixa = 0;
    QString CodContasCaixa;

    // False (after telling why) when the row cannot be reversed; errors come back as
    // "TContas.Estornar" + CR + the cause.
    bool Estornar(bool Cancelar);

private:
    TConexao *fConector;
};

// Cancels (open rows) or reverses (settled rows) every row of an origin. The station's
// register and the setting InfoGeral/codContaCaixaEstorno are checked first. With
// `somenteVerificar` the settled rows are only listed. Errors: "Erro ao Cancelar Conta" + CR.
bool CancelarContas(TConexao &conexao, TTipoOrigem Origem, bool somenteVerificar, qint64 IdOrigem,
                    const TOperadorCaixa &operador);
// Cancels one row (the reason bound as a parameter, first 50 characters).
void CancelarConta(TConexao &conexao, const QString &Motivo, qint64 IdConta, int idOperadorLogado);

// Accounts of the cash-book chart as combo items ("[code] description"). TipoLancamento: one
// letter or empty; Transferencia 1 = transfers only, 2 = no transfers, else all.
QStringList GetListaContasCaixa(TConexao &conexao, const QString &TipoLancamento, quint8 Transferencia);
// The code of the first payment type of that NFC-e kind; empty when none.
QString GetCodTipoPg(TConexao &conexao, int tPag);
bool PossuiContasVencidas(TConexao &conexao, int IdPessoa);
// The customer's limit minus the open rows; 999.999.999,00 when no limit is set.
Currency GetLimiteCreditoDisponivel(TConexao &conexao, int IdPessoa);
