#pragma once
#include "core/Currency.h"
#include "sale/FormaPgtoTipoPg.h"
#include "sale/ItemVendaDto.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>
#include <memory>
#include <vector>

class TPessoaDto;
class TPlanoVendasDto;

// Status of a sale in `vendas.status`, one letter each (see VendaStatus functions).
enum class TStatusVenda {
    svTodos, svDisponivel, svInativa, svMontando, svAberta, svCancelada, svFinalizada,
    svTransferida, svEmitidoNF, svAfericao, svVerificada, svEntregar, svReservado, svPendente
};

namespace VendaStatus {
QString letra(TStatusVenda s);
// Exact match, case counting; empty, NULL and any letter not in the table read as svTodos.
TStatusVenda deLetra(const QString &letra);
}

// An advance payment already posted as a receivable of the sale.
class TPgtoAntecipado {
public:
    TPgtoAntecipado() { Clear(); }
    void Clear();

    qint64 IdConta = 0;
    QDateTime Lancamento;
    QString Forma;            // "[" + code + "] " + description
    Currency Valor;
    TTipoNFCe TipoNFCe = TTipoNFCe::Sem;   // NFC-e payment kind of the payment type
};

// Owning list of advance payments.
class TListaPgtoAntecipado {
public:
    int Add(std::unique_ptr<TPgtoAntecipado> obj);
    int Count() const { return int(fItens.size()); }
    TPgtoAntecipado *GetObject(int index) const { return fItens.at(size_t(index)).get(); }
    void SetObject(int index, std::unique_ptr<TPgtoAntecipado> item) { fItens.at(size_t(index)) = std::move(item); }
    void Clear() { fItens.clear(); }

private:
    std::vector<std::unique_ptr<TPgtoAntecipado>> fItens;
};

// The header of one counter sale with its items and totals. Customer and seller are
// attached by the sale's business object (which owns them); the plan is shared with
// whoever chose it and stays alive as long as the header refers to it.
class TVendaDto {
public:
    TVendaDto();
    TVendaDto(const TVendaDto &) = delete;
    TVendaDto &operator=(const TVendaDto &) = delete;

    // Empties customer, seller and plan in place, resets the fields, empties the lists.
    void Clear();

    Currency GetSubTotal(bool pComissao3) const;
    Currency GetVEntrada(bool pComissao3) const;
    // Items' totals less the advance payments, plus interest and freight as asked.
    Currency GetTotal(bool pComissao3, bool pJuro, bool pFrete) const;
    Currency GetVAcrescimoTotal() const;
    Currency GetVDescontoTotal() const;
    Currency GetPAcrescimoTotal() const;
    Currency GetPDescontoTotal() const;
    Currency GetComissao3() const;
    Currency GetCustoVenda() const;
    Currency GetTotalPesoBruto() const;
    Currency GetTotalPesoLiquido() const;
    Currency GetTotalPagoAntecipado() const;
    int GetQtdeItens() const;

    TPessoaDto *Cliente = nullptr;
    TPessoaDto *Vendedor = nullptr;
    std::shared_ptr<TPlanoVendasDto> PlanoVenda;

    QString ChassiVeiculo;
    Currency Comissao;
    Currency CustoVenda;
    QDate DtVenda;
    QString Entrada;
    Currency Frete;
    QTime HrVenda;
    qint64 IdOrdemServico = 0;
    int IdPessoaRT = 0;
    qint64 IdVenda = 0;
    QString Intervalo;
    TListaItensVendaDto Itens;
    QString NomeRT;
    QString Obs;
    Currency PAcrescimo;
    Currency PDesconto;
    Currency PJuros;
    Currency PRT;
    Currency PesoBruto;
    Currency PesoLiquido;
    QString PlacaVeiculo;
    qint64 QtdeParcelas = 0;
    TStatusVenda Status = TStatusVenda::svTodos;
    int TipoFrete = 1;
    Currency VAcrescimo;
    Currency VDesconto;
    Currency VEntrada;
    Currency VParcela;
    Currency VJuros;
    Currency VRT;
    QString Tipo;
    QList<int> DeleteItems;
    TListaPgtoAntecipado LstPgtoParcial;
    int KM = 0;
    int Vale = 0;             // kept by Clear
    int Prazo = 0;
    QString CorrelationId;
    int TpDeliveryWeb = -1;
};
