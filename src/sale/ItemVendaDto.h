#pragma once
#include "core/Currency.h"

#include <QDate>
#include <QString>
#include <memory>
#include <vector>

// One sold item of a counter sale. Its money values are computed from its own fields so
// that screens, receipts, movements and saved rows all use the same numbers.
class TItemVendaDto {
public:
    TItemVendaDto() : TItemVendaDto(ClearTag{}) {}
    explicit TItemVendaDto(bool /*novo*/) : TItemVendaDto(ClearTag{}) {}

    void Clear();
    // A new item with every field copied; the caller owns it.
    std::unique_ptr<TItemVendaDto> Clone() const;

    Currency GetValUn(bool Comissao3) const;
    // Unit price x quantity rounded to cents once from the exact product (fuel: cut).
    Currency GetSubTotal(bool pComissao3) const;
    Currency GetVEntrada(bool pComissao3) const { return GetSubTotal(pComissao3); }
    Currency GetVAcrescimoTotal() const { return VAcrescimo + VAcrRateio + VTaxaRateio; }
    Currency GetVDescontoTotal() const { return VDesconto + VDesRateio; }
    Currency GetTotal(bool pComissao3) const;
    Currency GetPAcrescimoTotal() const;
    Currency GetPDescontoTotal() const;
    Currency GetComissao3() const { return Qtde * VComissao3; }
    Currency GetCustoTotal() const { return Qtde * CustoUn; }
    Currency GetTotalPesoBruto() const { return Qtde * PesoBruto; }
    Currency GetTotalPesoLiquido() const { return Qtde * PesoLiquido; }
    Currency GetVComissaoVendedor() const;
    Currency GetVComissaoGrupoProdutos() const;
    Currency GetVComissaoTabelaPreco() const;
    // "2,5 X 1,2 X 0,8": pieces, height and width with a decimal comma.
    QString GetM2() const;

    // Active means exactly "N".
    bool Ativo() const { return Cancelado == QLatin1String("N"); }

    Currency AlturaM2;
    QString Cancelado;
    bool CobrarTaxaServico = true;
    Currency PComissaoVendedor;
    Currency PComissaoGrupoProdutos;
    Currency PComissaoTabelaPreco;
    QString CstICMS;
    Currency CustoUn;
    QDate DtInclusao;
    int IdEstoque = 0;
    int IdItem = 0;
    qint64 IdProduto = 0;
    int IdTabelaPreco = 0;
    qint64 IdVenda = 0;
    int IdVendedor = 0;
    qint64 IdGrade = 0;
    QString Grade;
    Currency LarguraM2;
    QString Nome;
    QString Obs;
    Currency PAcrescimo;
    Currency PDesconto;
    Currency PICMS;
    Currency PesoBruto;
    Currency PesoLiquido;
    Currency Qtde;
    Currency QtdeM2;
    QString Tipo;
    QString Un;
    Currency VAcrescimo;
    Currency VAcrRateio;
    Currency VJuros;
    Currency VAquisicao;
    Currency VComissao3;
    Currency VDesconto;
    Currency VDesRateio;
    Currency ValUn;
    Currency VTaxaRateio;
    QString Lote;
    int ClasseTerapeutica = 0;
    bool UsoProlongado = false;
    QString RegistroMSMedicamento;

private:
    struct ClearTag {};
    explicit TItemVendaDto(ClearTag);
};

// The sale's items in the order they were added; the list owns them.
class TListaItensVendaDto {
public:
    int Count() const { return int(fItens.size()); }
    TItemVendaDto *operator[](int i) const { return fItens.at(size_t(i)).get(); }
    TItemVendaDto *Items(int i) const { return fItens.at(size_t(i)).get(); }

    // Takes ownership; returns the index.
    int Add(std::unique_ptr<TItemVendaDto> item);
    int Add(TItemVendaDto *item) { return Add(std::unique_ptr<TItemVendaDto>(item)); }
    void Insert(int index, std::unique_ptr<TItemVendaDto> item);
    // Removes and frees the item at index.
    void Delete(int index);
    int IndexOf(const TItemVendaDto *item) const;
    void Clear() { fItens.clear(); }

    // First item with that number, cancelled ones included; nullptr when none.
    TItemVendaDto *Find(qint64 idItem) const;
    TItemVendaDto *FindProduto(qint64 aIdProduto) const;
    TItemVendaDto *FindProdutoEstoque(qint64 aIdProduto, int aIdEstoque) const;

    auto begin() const { return fItens.begin(); }
    auto end() const { return fItens.end(); }

private:
    std::vector<std::unique_ptr<TItemVendaDto>> fItens;
};
