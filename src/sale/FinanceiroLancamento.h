#pragma once
#include "core/Currency.h"
#include "sale/FinanceiroTipos.h"
#include "sale/FormaPgtoTipoPg.h"
#include "sale/TaxaCartaoBandeiras.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QVector>
#include <memory>
#include <optional>

class TConexao;

// Posts payments as receivables/payables (`contas`) with their cash-book rows, balance
// difference, commission and card fee, in that order, into the connection's open
// transaction (never commits). Keys come from getId.
class TLancamento {
public:
    // Loads every payment type and card fee; a failed select raises its message.
    explicit TLancamento(TConexao *conector);

    int IdOperador = 0;
    qint64 IdConta = 0;  // the last main row posted
    int IdVendedor = 0;
    int IdCaixa = 0;
    int IdCentroCusto = 0;
    TTipoOrigem Origem = TTipoOrigem::Sem;
    TTipoConta Tipo = TTipoConta::Credito;
    QString Status;  // not read (the status is an argument of Lancar)
    qint64 IdOrigem = 0;
    int IdPessoa = 0;
    int Parcela = 0;
    int QtdeParcelas = 0;
    QString Historico;
    QString CodContasCaixa;
    QString CodContasCaixaTaxa;  // empty = no fee row
    QDateTime DtLancamento;      // invalid = now
    QDate DtVencimento;          // invalid = today
    Currency ValDesconto, ValJuros, ValMulta, ValTaxa, Valor, ValorComissao;
    QString CodTipoPg;
    int DiaVencimento = 0;       // fixed day of the month (0 = keep the day)
    int TipoIntegracao = 0, IdMaquineta = 0, IdBandeira = 0;
    QString NumeroControle, CNPJRedeAdquirente, NumeroAutorizacaoRede, IdFila, BinCartao, DonoCartao,
        DataExpiracao, InstituicaoFinanceira, UltimosQuatroDigitos;
    // LancarParcelas: amount and commission of the first instalment when they differ from
    // the others (so that instalments can add up to the exact total).
    std::optional<Currency> ValorPrimeiraParcela;
    std::optional<Currency> ComissaoPrimeiraParcela;

    int QtdeContasCriadas() const { return int(slIdContas.size()); }
    QString IdContasCriaDAS() const { return slIdContas.join(QLatin1Char(',')); }
    void LimparContador() { slIdContas.clear(); }
    bool ComissaoParcelaUnica() const { return bComissaoParcelaUnica; }

    // One payment. Errors come back as "TContas.Lancar" + CR + the cause.
    bool Lancar(TStatusConta Status, bool Credito);
    // QtdeParcelas open instalments, each `intervalo` days after the previous one
    // (0 = 30; whole months first, then the remaining days).
    bool LancarParcelas(const QDateTime &DataBase, int intervalo, bool IncrementarPrimeiro);
    bool LancarParcelas(const QDateTime &DataBase, QVector<int> intervalos, bool IncrementarPrimeiro);

    const TListaTipoPg &TiposPg() const { return *fListaTipoPg; }
    const TListaBanTax &Taxas() const { return *fListaBanTax; }

private:
    void lancar(TStatusConta status, bool credito);

    TConexao *fConector;
    std::shared_ptr<TListaTipoPg> fListaTipoPg;
    std::shared_ptr<TListaBanTax> fListaBanTax;
    QStringList slIdContas;
    bool bComissaoParcelaUnica = false;
};

// The due date with the fixed day: a day the month lacks becomes the month's last day.
QDate VencimentoComDia(const QDate &base, int diaVencimento);
// The poster's text for a payment type missing from `tipo_pg` (a card fee needs its kind).
QString FormaPgtoNaoCadastrada(const QString &codTipoPg);
// Moves a date by whole months (interval div 30), then the remaining days.
QDate AvancarIntervalo(const QDate &data, int intervalo);
