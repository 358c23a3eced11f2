#pragma once
#include "core/ReturnRecords.h"

#include <QString>
#include <memory>
#include <vector>

class TConexao;

// NFC-e payment kind (tPag); the ordinal is the code. Codes between the named ones are
// placeholders ("null_06" ... "null_98"), so every stored number 0..99 converts.
enum class TTipoNFCe : int {
    Sem = 0, Dinheiro = 1, Cheque = 2, CartaoCredito = 3, CartaoDebito = 4, CreditoLoja = 5,
    ValeAlimentacao = 10, ValeRefeicao = 11, ValePresente = 12, ValeCombustivel = 13, Outros = 99,
};
QString NomeTipoNFCe(TTipoNFCe t);  // the name, or "null_NN" for a placeholder
// The kind of a stored number; a number outside 0..99 gives Sem.
TTipoNFCe TipoNFCeDeNumero(int numero);
bool TipoNFCeEhCartao(TTipoNFCe t);  // 3, 4 and 10..13

// A payment type of the shop (`tipo_pg`).
struct TTipoPgDto {
    QString CodTipoPg;
    QString Descricao;
    bool Parcelado = false;
    TTipoNFCe TPag = TTipoNFCe::Sem;
    static QString GetTableName() { return QStringLiteral("tipo_pg"); }
};

class TListaTipoPg {
public:
    std::vector<TTipoPgDto> Itens;
    int Count() const { return int(Itens.size()); }
    // Exact match of the code ("01" is not "1"); nullptr when none.
    const TTipoPgDto *Find(const QString &CodTipoPg) const;
};

using TReturnListaTipoPg = TReturnValue<std::shared_ptr<TListaTipoPg>>;

class TTipoPgBlo {
public:
    explicit TTipoPgBlo(TConexao *conector);
    TReturnListaTipoPg SelectAll() const;
    TReturnListaTipoPg SelecionarPorTipoNFCe(TTipoNFCe tipo) const;
    // One payment type per kind among cash, cheque, credit card and "Outros".
    TReturnListaTipoPg SelectDistinctTipoNFCe() const;
    static QString GetDefaultSelect();

private:
    TReturnListaTipoPg select(const QString &sql, const QVariantList &binds) const;
    TConexao *fConector;
};
