#pragma once
#include "core/Blo.h"
#include "core/Currency.h"
#include "core/Dto.h"
#include "core/ReturnRecords.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <memory>

class TConexao;

namespace TiposPontuacao {
Q_NAMESPACE
enum class TTipoPontucao { Sem = 0, Credito = 1, Debito = 2 };
Q_ENUM_NS(TTipoPontucao)
}
using TiposPontuacao::TTipoPontucao;

// One loyalty row (`pontuacao_fidelidade`): a credit tied to a sale (idMovimentacao NULL) or
// a debit tied to a stock movement (idVenda NULL).
class TPontuacaoDto : public TDto {
    MAVO_DTO(TPontuacaoDto, "pontuacao_fidelidade")
public:
    TInt64Field IdPontuacao{this, QStringLiteral("idPontuacao"), QStringLiteral("Id Pontuação"), TKeyField::AutoInc, 0};
    TIntegerField IdCliente{this, QStringLiteral("idCliente"), QStringLiteral("Id Cliente"), TKeyField::Normal, 0};
    TDateField DtLancamento{this, QStringLiteral("dtLancamento"), QStringLiteral("Dt. Lançamento"), TKeyField::Normal, QDate()};
    TEnumField<TTipoPontucao> Tipo{this, QStringLiteral("tipo"), QStringLiteral("Tipo"), TKeyField::Normal, TTipoPontucao::Sem, 0};
    TIntegerField Pontos{this, QStringLiteral("pontos"), QStringLiteral("Pontos"), TKeyField::Normal, 0};
    TInt64Field IdVenda{this, QStringLiteral("idVenda"), QStringLiteral("Id Venda"), TKeyField::Normal, 0};
    TInt64Field IdMovimentacao{this, QStringLiteral("idMovimentacao"), QStringLiteral("Id Movimentação"), TKeyField::Normal, 0};

    TPontuacaoDto();
};

struct TReturnPontuacaoValores {
    int Credito = 0;
    int Debito = 0;
    int Saldo = 0;
};

// Settings of the group "CartaoFidelidade": Ativado, PontosPorValorPago (comma or point as
// the decimal separator), ValidadePontos (months). Its current record is its own.
class TPontuacaoBlo : public TBLO<TPontuacaoDto> {
public:
    explicit TPontuacaoBlo(TConexao *conector);

    // Points for a paid value: value x setting + value x the customer's own rate, to whole
    // points (an exact half to even); one row per sale, replaced when credited again.
    TReturnBoolean AddCredito(qint64 idVenda, int idCliente, Currency Value);
    // CartaoFidelidade/PontosPorValorPago (default 1) into *porValor; a failed result with the
    // text AddCredito gives when the setting is not a number.
    TReturnBoolean LerPontosPorValorPago(Currency *porValor) const;
    TReturnBoolean AddDebito(qint64 idMovimentacao, int idCliente, int Value);
    // The row of that sale or movement (the first, when there are several) becomes the current
    // record; a failed select raises its message.
    TPontuacaoDto &SelectByIdVenda(qint64 id);
    TPontuacaoDto &SelectByIdMovimentacao(qint64 id);
    // Valid points: finished sales, movements not cancelled, rows since LimiteValidade.
    TReturnPontuacaoValores GetValores(int idCliente) const;
    int GetValidadeMeses() const;
    QDate LimiteValidade() const;

private:
    TPontuacaoDto &selectBy(const char *coluna, qint64 id);
    // Update when the current record came from the table, else Insert.
    TReturnBoolean gravar();

    std::unique_ptr<TPontuacaoDto> fRegistro;
};
