/*
 * Holds a service document in memory: one header with its totals, and the list of lines it owns.
 * The types only carry values; the totals are plain fields that no method here recalculates. Lines
 * enter the list as unique pointers and leave it as borrowed raw pointers, which end with the
 * line.
 */
#pragma once
#include "core/Currency.h"

#include <QDate>
#include <QString>
#include <memory>
#include <vector>

// One line of a service document (table `servicos_itens`).
class TServicoItemDto {
public:
    TServicoItemDto() = default;
    void Clear() { *this = TServicoItemDto(); }
    std::unique_ptr<TServicoItemDto> Clone() const { return std::make_unique<TServicoItemDto>(*this); }
    // Worked out from quantity and unit price at each call, 2 × 3.50 giving 7.00. It neither reads
    // nor updates VSubTotal and VTotal, which hold what was last stored in them.
    Currency GetTotal() const { return Qtde * ValUn; }

    int IdServico = 0;
    int IdItem = 0;
    QString Cancelado;
    QString MotivoCancelamento;
    qint64 IdProduto = 0;
    Currency ValUn;
    Currency Qtde;
    Currency VSubTotal;
    QString CodigoISS;
    QString Atividade;
    Currency BcISS;
    Currency AliquotaISS;
    Currency VISS;
    QString CstPIS;
    Currency BcPIS;
    Currency PPIS;
    Currency VPIS;
    QString CstCOFINS;
    Currency BcCOFINS;
    Currency PCOFINS;
    Currency VCOFINS;
    QString Obs;
    Currency VIRRF;
    Currency VINSS;
    Currency VCSLL;
    int NumRps = 0;
    QString CodVerRps;
    int NumNfse = 0;
    QString CodVerNfse;
    Currency Deducoes;
    Currency DescCondicional;
    Currency DescIncondicional;
    Currency RetencoesFederais;
    Currency OutrasRetencoes;
    Currency VTotal;
    // Read with the line (product name and unit), never written.
    QString Nome;
    QString Un;
};

// The document's lines; the list owns them.
class TListaServicoItem {
public:
    // Takes ownership and returns the new line's index, 0 for the first.
    int Add(std::unique_ptr<TServicoItemDto> item);
    int Count() const { return int(fItens.size()); }
    // An index outside the list raises std::out_of_range. The pointer is borrowed and dies when
    // the line is replaced or the list cleared.
    TServicoItemDto *Objects(int i) const { return fItens.at(size_t(i)).get(); }
    // The line that stood at the index is destroyed, so pointers to it end here.
    void SetObjects(int i, std::unique_ptr<TServicoItemDto> item) { fItens.at(size_t(i)) = std::move(item); }
    // Returns the first line with this IdItem, or nullptr; the pointer stays owned by the list.
    TServicoItemDto *Find(qint64 idItem) const;
    void Clear() { fItens.clear(); }
    auto begin() const { return fItens.begin(); }
    auto end() const { return fItens.end(); }

private:
    std::vector<std::unique_ptr<TServicoItemDto>> fItens;
};

// One service document (table `servicos`), the basis of the municipal service invoice.
class TServico {
public:
    TServico() = default;
    // Copying is disabled because the lines have a single owner; a second document is made on
    // purpose, with Clone.
    TServico(const TServico &) = delete;
    TServico &operator=(const TServico &) = delete;
    // Empties every field and frees the lines.
    void Clear();
    // The copy has lines of its own, so changing either document leaves the other as it was.
    std::unique_ptr<TServico> Clone() const;

    int IdServico = 0;
    qint64 IdVenda = 0;
    int IdPessoa = 0;
    QString Bairro;
    QString Logradouro;
    QString Numero;
    QString Codcidade;
    QString ModoServ;
    QDate DtEmissao;
    QDate DtPrestacao;
    QString Especie;
    QString Serie;
    QString ChaveNFe;
    QString FContinuo;
    QString AMIDF;
    QString CodServio;
    QString IssRetido;
    QString Obs;
    QString StatusRps;
    QString Cancelado;
    QString MotivoCancelamento;
    Currency VTotal;
    Currency VRecTribCofins;
    Currency VRecTribPis;
    Currency VRecTribCsl;
    Currency VRecTribIrpj;
    Currency VCofinsRetFonte;
    Currency VPisRetFonte;
    Currency VCslRetFonte;
    Currency VIrpjRetFonte;
    Currency VInssRetFonte;
    Currency VIrrfRetFonte;
    Currency VSus;
    TListaServicoItem Itens;

private:
    // Copies the header only; Itens of the target keeps whatever it held.
    void copyHeader(TServico &to) const;
};
