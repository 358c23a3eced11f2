#pragma once
#include "core/Currency.h"
#include "core/ReturnRecords.h"

#include <QDate>
#include <QString>

class TConexao;

enum class TTipoPontucao { Sem = 0, Credito = 1, Debito = 2 };

// One loyalty row (`pontuacao_fidelidade`): a credit tied to a sale or a debit tied to a
// stock movement.
struct TPontuacaoDto {
    qint64 IdPontuacao = 0;
    int IdCliente = 0;
    QDate DtLancamento;
    TTipoPontucao Tipo = TTipoPontucao::Sem;
    int Pontos = 0;
    qint64 IdVenda = 0;         // 0 = NULL
    qint64 IdMovimentacao = 0;  // 0 = NULL
    static QString GetTableName() { return QStringLiteral("pontuacao_fidelidade"); }
    void Clear() { *this = TPontuacaoDto(); }
};

struct TReturnPontuacaoValores {
    int Credito = 0;
    int Debito = 0;
    int Saldo = 0;
};

// Settings of the group "CartaoFidelidade": Ativado, PontosPorValorPago (comma or point as
// the decimal separator), ValidadePontos (months).
class TPontuacaoBlo {
public:
    explicit TPontuacaoBlo(TConexao *conector);
    TPontuacaoDto &Registro() { return fObj; }

    // Points for a paid value: value x setting + value x the customer's own rate, to whole
    // points (an exact half to even); one row per sale, replaced when credited again.
    TReturnBoolean AddCredito(qint64 idVenda, int idCliente, Currency Value);
    // CartaoFidelidade/PontosPorValorPago (default 1) into *porValor; a failed result with the
    // text AddCredito gives when the setting is not a number.
    TReturnBoolean LerPontosPorValorPago(Currency *porValor) const;
    TReturnBoolean AddDebito(qint64 idMovimentacao, int idCliente, int Value);
    TPontuacaoDto &SelectByIdVenda(qint64 id);
    TPontuacaoDto &SelectByIdMovimentacao(qint64 id);
    // Valid points: finished sales, movements not cancelled, rows since LimiteValidade.
    TReturnPontuacaoValores GetValores(int idCliente) const;
    int GetValidadeMeses() const;
    QDate LimiteValidade() const;

private:
    TPontuacaoDto &selectBy(const char *coluna, qint64 id);
    TReturnBoolean gravar();

    TConexao *fConector;
    TPontuacaoDto fObj;
};
