/*
 * Moves service documents and their lines between holders: a document is emptied, copied or
 * searched here, never read from or written to the database. Clear and Clone both go through
 * copyHeader, so the list of header fields exists once. The lines are handled apart from the
 * header, because their list owns them.
 */
#include "sale/ServicoDocDto.h"

int TListaServicoItem::Add(std::unique_ptr<TServicoItemDto> item)
{
    fItens.push_back(std::move(item));
    return Count() - 1;
}

TServicoItemDto *TListaServicoItem::Find(qint64 idItem) const
{
    for (const auto &i : fItens)
        if (i->IdItem == idItem) return i.get();
    return nullptr;
}

// A fresh, empty document is copied over this one, so each header field returns to the default of
// its declaration; the lines are freed separately.
void TServico::Clear()
{
    TServico vazio;
    vazio.copyHeader(*this);
    Itens.Clear();
}

// A header field added to the class must be added here too, or Clear would keep its old value and
// Clone would lose it. Itens is left to the callers.
void TServico::copyHeader(TServico &to) const
{
    to.IdServico = IdServico;
    to.IdVenda = IdVenda;
    to.IdPessoa = IdPessoa;
    to.Bairro = Bairro;
    to.Logradouro = Logradouro;
    to.Numero = Numero;
    to.Codcidade = Codcidade;
    to.ModoServ = ModoServ;
    to.DtEmissao = DtEmissao;
    to.DtPrestacao = DtPrestacao;
    to.Especie = Especie;
    to.Serie = Serie;
    to.ChaveNFe = ChaveNFe;
    to.FContinuo = FContinuo;
    to.AMIDF = AMIDF;
    to.CodServio = CodServio;
    to.IssRetido = IssRetido;
    to.Obs = Obs;
    to.StatusRps = StatusRps;
    to.Cancelado = Cancelado;
    to.MotivoCancelamento = MotivoCancelamento;
    to.VTotal = VTotal;
    to.VRecTribCofins = VRecTribCofins;
    to.VRecTribPis = VRecTribPis;
    to.VRecTribCsl = VRecTribCsl;
    to.VRecTribIrpj = VRecTribIrpj;
    to.VCofinsRetFonte = VCofinsRetFonte;
    to.VPisRetFonte = VPisRetFonte;
    to.VCslRetFonte = VCslRetFonte;
    to.VIrpjRetFonte = VIrpjRetFonte;
    to.VInssRetFonte = VInssRetFonte;
    to.VIrrfRetFonte = VIrrfRetFonte;
    to.VSus = VSus;
}

std::unique_ptr<TServico> TServico::Clone() const
{
    auto c = std::make_unique<TServico>();
    copyHeader(*c);
    for (const auto &i : Itens) c->Itens.Add(i->Clone());
    return c;
}
