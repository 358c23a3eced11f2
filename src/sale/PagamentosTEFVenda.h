#pragma once
#include "tef/TEF.h"

class TConexao;

// The committed sales asked about a card payment a previous run left unconfirmed (served to the
// card clients at start-up): a receivable of a sale not cancelled, on that control number, whose
// rows add up to the payment's amount records it. One plain read on the connection (read committed:
// it sees every station's committed sales), nothing written; a closed connection or a statement
// that fails answers SemResposta.
class TPagamentosTEFVenda : public IPagamentosTEF {
public:
    explicit TPagamentosTEFVenda(TConexao &conexao) : m_con(conexao) {}
    TSituacao Consultar(const QString &numeroControle, Currency valor, qint64 &idVenda) override;

private:
    TConexao &m_con;
};
