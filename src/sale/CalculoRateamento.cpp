/*
 * Spreads an amount over registered money cells by weight. The caller registers cells, may change
 * the number of decimals, and then calls one of the two public apportioning methods, which share
 * the private ratear and differ in the cells that receive.
 */
#include "sale/CalculoRateamento.h"
#include "core/ClassErrors.h"

void TRateamento::AddValor(Currency *celula)
{
    // Refused at registration because ratear dereferences the pointers without a check.
    if (!celula) throw EParamError(QStringLiteral("Informe o valor a ratear."));
    fConjunto.push_back(celula);
}

void TRateamento::AddDescAcres(Currency *celula)
{
    if (!celula) throw EParamError(QStringLiteral("Informe o destino do rateio."));
    fConjuntoDescAcres.push_back(celula);
}

void TRateamento::SetQtdeDecimais(TRoundToRange qtde)
{
    if (qtde < -37 || qtde > 0)
        throw EParamError(QStringLiteral("Casas decimais fora da faixa (-37 a 0): %1.").arg(qtde));
    qtdeDec = qtde;
}

void TRateamento::Clear()
{
    // The number of decimals survives a Clear.
    fConjunto.clear();
    fConjuntoDescAcres.clear();
}

void TRateamento::Ratear(Currency valor)
{
    ratear(valor, fConjunto);
}

void TRateamento::RatearDescAcres(Currency valor)
{
    // ratear indexes the receivers by weight position, so a shorter list would be read past its
    // end.
    if (fConjuntoDescAcres.size() < fConjunto.size())
        throw EParamError(QStringLiteral("Informe um destino para cada valor do rateio."));
    ratear(valor, fConjuntoDescAcres);
}

void TRateamento::ratear(Currency valor, const std::vector<Currency *> &destino)
{
    Currency total;
    for (const Currency *c : fConjunto) total += *c;
    // Guards the division below; weights that cancel out to zero are refused as well.
    if (fConjunto.empty() || total.isZero())
        throw EParamError(QStringLiteral("Não há valores para ratear."));

    const Currency montante = TCalculo::Arredondamento(qtdeDec, valor);
    // 10.00 over three cells of 1.00 gives a ratio of 3.33, shares adding up to 9.99, and 0.01
    // left for the first cell.
    const Currency razao = TCalculo::ArredondamentoQuociente(qtdeDec, montante, total);

    // The shares are computed from the weights before any cell changes, so a weight cell
    // that is also its own receiver is read at its original value.
    std::vector<Currency> pesos;
    pesos.reserve(fConjunto.size());
    for (const Currency *c : fConjunto) pesos.push_back(*c);

    Currency dado;
    Currency maiorPeso;
    size_t maior = 0;
    for (size_t i = 0; i < pesos.size(); ++i) {
        const Currency parte = TCalculo::Arredondamento(qtdeDec, TCalculo::Produto(razao, pesos[i]));
        // A ratio rounded up can use up the amount early: 0.05 over eight cells of 1.00 gives 0.01
        // each, stops after six, and the last step takes 0.01 back from the first.
        if (montante.abs() < dado.abs()) break;
        *destino[i] += parte;
        dado += parte;
        // The strict comparison keeps the first of equal weights.
        if (pesos[i] > maiorPeso) {
            maiorPeso = pesos[i];
            maior = i;
        }
    }
    if (dado != montante) *destino[maior] += montante - dado;
}
