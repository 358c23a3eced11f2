#pragma once
#include "core/Currency.h"
#include "sale/FormaPgtoTipoPg.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <memory>
#include <vector>

// Role of a payment line.
enum class TTipoFormaPgto { Sem, Entrada, Credito, Parcela };

// One payment line of a sale: payment type, role, value, dates and card data.
class TFormaPgtoDto {
public:
    TFormaPgtoDto() { Clear(); }
    void Clear();
    // A copy with every field; dates copied without their checks. The caller owns it.
    std::unique_ptr<TFormaPgtoDto> Clone() const;

    // The three dates refuse a day more than 120 months before today (EParamError);
    // the due date only on instalment lines.
    QDateTime Lancamento() const { return fLancamento; }
    void SetLancamento(const QDateTime &v);
    QDate Pagamento() const { return fPagamento; }
    void SetPagamento(const QDate &v);
    QDate Vencimento() const { return fVencimento; }
    void SetVencimento(const QDate &v);

    TTipoNFCe TipoNFCe() const { return fTipoNFCe; }
    void SetTipoNFCe(TTipoNFCe v) { fTipoNFCe = v; }

    QString CodTipoPg;
    QString Descricao;
    bool Parcelado = false;
    Currency Comissao;
    TTipoFormaPgto Tipo = TTipoFormaPgto::Sem;
    int QtdeParcelas = 0;
    Currency Valor;
    // Change given back that was taken off this line (0 on every other line).
    Currency ValTroco;
    bool TEF = false;
    bool TrasacaoEfetuada = false;
    int TipoIntegracao = 0;
    QString NumeroControle;
    QString CNPJRedeAdquirente;
    int IdMaquineta = 0;
    int IdBandeira = 0;
    QString NumeroAutorizacaoRede;
    QString IdPagamento;
    QString BinCartao;
    QString DonoCartao;
    QString DataExpiracao;
    QString InstituicaoFinanceira;
    QString UltimosQuatroDigitos;
    bool RatearComissao = true;
    bool PosIntegrado = false;

private:
    static bool muitoAntiga(const QDate &d);

    TTipoNFCe fTipoNFCe = TTipoNFCe::Sem;   // NFC-e payment kind of the payment type
    QDateTime fLancamento;
    QDate fPagamento;
    QDate fVencimento;
    bool fCloneMode = false;
};

// The payment lines of a sale. Lines are shared: the closing dialog, the controller and
// the receipts hold the same lines, which live as long as anyone holds them.
class TListaFormaPgto {
public:
    int Add(std::shared_ptr<TFormaPgtoDto> obj);
    int Count() const { return int(fItens.size()); }
    TFormaPgtoDto *operator[](int i) const { return fItens.at(size_t(i)).get(); }
    const std::shared_ptr<TFormaPgtoDto> &Item(int i) const { return fItens.at(size_t(i)); }
    void Delete(int i) { fItens.erase(fItens.begin() + i); }
    void Clear() { fItens.clear(); }
    // First line with exactly that code (case counts); nullptr when none.
    TFormaPgtoDto *Find(const QString &CodTipoPg) const;
    // True for a position inside the list.
    bool FindIndex(int Index) const { return Index >= 0 && Index < Count(); }

    auto begin() const { return fItens.begin(); }
    auto end() const { return fItens.end(); }

private:
    std::vector<std::shared_ptr<TFormaPgtoDto>> fItens;
};
