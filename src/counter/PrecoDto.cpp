/*
 * Resets and copies prices, and rounds the stored value on reading while fValor keeps what was
 * set.
 */
#include "counter/PrecoDto.h"

#include "sale/Calculo.h"

void TPrecoDto::Clear()
{
    PComissao = Currency(0);
    Descricao.clear();
    ID = 0;
    Nome.clear();
    QtdeMinima = Currency(0);
    fValor = Currency(0);
}

Currency TPrecoDto::Valor() const { return TCalculo::Arredondamento(-3, fValor); }

std::unique_ptr<TPrecoDto> TPrecoDto::Clone() const
{
    auto c = std::make_unique<TPrecoDto>(*this);
    // The copy constructor has just copied the unrounded fValor; this replaces it, so 1.2346
    // becomes 1.235 in the copy.
    c->SetValor(Valor());
    return c;
}

std::unique_ptr<TListaPrecosDto> TListaPrecosDto::Clone() const
{
    auto c = std::make_unique<TListaPrecosDto>();
    for (const auto &p : fItens) c->Add(p->Clone());
    return c;
}
