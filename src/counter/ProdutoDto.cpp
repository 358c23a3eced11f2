/*
 * Holds a product with its price list and answers questions about it, some from memory and some
 * from the database. The plain fields live in the TProdutoCampos base, so they can be reset or
 * copied in one assignment, while the price list is owned separately and needs its own step.
 * GetNomeEstendido relies on GetValorVenda for the price, and GetControleLote and GetOpcionais
 * query through the connection given at construction.
 */
#include "counter/ProdutoDto.h"

#include "core/ClassErrors.h"
#include "core/Connection.h"
#include "core/Conversion.h"
#include "counter/TamanhoDto.h"
#include "sale/Calculo.h"
#include "sale/SqlValues.h"

#include <QSqlQuery>

QString LetraManufatura(TTIpoManufatura t)
{
    switch (t) {
    case TTIpoManufatura::tmPropria: return QStringLiteral("P");
    case TTIpoManufatura::tmTerceiros: return QStringLiteral("T");
    case TTIpoManufatura::tmKit: return QStringLiteral("K");
    case TTIpoManufatura::tmTodos: break;
    }
    return QStringLiteral("-");
}

TProdutoDto::TProdutoDto(TConexao &conector) : fConector(conector), fLstPrecos(std::make_unique<TListaPrecosDto>()) {}

void TProdutoDto::Clear()
{
    // Assigns a fresh set of fields to the base part only, which leaves the connection in place.
    static_cast<TProdutoCampos &>(*this) = TProdutoCampos{};
    fLstPrecos->Clear();
}

std::unique_ptr<TProdutoDto> TProdutoDto::Clone() const
{
    auto c = std::make_unique<TProdutoDto>(fConector);
    static_cast<TProdutoCampos &>(*c) = *this;
    // The list is held by unique_ptr, so it is cloned; changing the copy's prices leaves this
    // product's alone.
    c->fLstPrecos = fLstPrecos->Clone();
    return c;
}

TPrecoDto *TProdutoDto::GetValorVenda(Currency Quantidade) const
{
    // Searches from the end, so the last matching price wins and tiers must be stored by rising
    // minimum. With minimums 0, 10 and 50, a quantity of 12 gets the 10 tier. The returned price
    // still belongs to the list, and nullptr means none applies.
    for (int i = fLstPrecos->Count() - 1; i >= 0; --i)
        if ((*fLstPrecos)[i]->QtdeMinima <= Quantidade) return (*fLstPrecos)[i];
    return nullptr;
}

bool TProdutoDto::GetControleLote()
{
    if (ID <= 0) return false;
    QSqlQuery q(fConector.database());
    SqlValues::prepare(q, QStringLiteral("SELECT controleLote FROM produtos WHERE idProduto = ?"));
    q.addBindValue(ID);
    SqlValues::exec(q);
    if (!q.next()) return false;
    // The answer is also stored in the field; the early exits above return false and leave the
    // field as it was.
    controleLote = q.value(0).toString() == QLatin1String("S");
    return controleLote;
}

int TProdutoDto::GetTipoToEnum() const
{
    const QString t = Tipo.toUpper();
    // An empty or longer code gives -1, as does a letter not in the string; "s" gives 1.
    if (t.size() != 1) return -1;
    return int(QStringLiteral("PSVMCGD").indexOf(t.at(0)));
}

QString TProdutoDto::GetNomeEstendido(Currency qtde) const
{
    QString r = nome;
    if (PercentIBPTax > Currency(0)) {
        const TPrecoDto *preco = GetValorVenda(qtde);
        const Currency valor = preco ? preco->Valor() : Currency(0);
        // Rounds once, at the end: 18% of 9.99 is 1.7982, times 3 is 5.3946, shown as 5.39.
        // Rounding per unit first would give 5.40.
        const Currency imposto =
            TCalculo::Arredondamento(-2, AbntRounding::ExactDecimal::percentOf(PercentIBPTax, valor).times(qtde));
        r += QStringLiteral(" Impostos: ") + CurrencyToTextFmt(PercentIBPTax, TFloatFormat::ffFixed, 2) + QStringLiteral("% ")
             + CurrencyToTextFmt(imposto, TFloatFormat::ffFixed, 2) + QLatin1Char('$');
    }
    if (!cest.isEmpty()) r = QStringLiteral("CEST") + cest + QLatin1Char(' ') + r;
    return r;
}

std::unique_ptr<TListaOpcionaisDto> TProdutoDto::GetOpcionais(const TTamanhoDto *tamanho) const
{
    auto lista = std::make_unique<TListaOpcionaisDto>();
    QSqlQuery q(fConector.database());
    SqlValues::prepare(q, QStringLiteral(
        "SELECT po.idOpcional, p.nome, COALESCE(pt.valVenda, p.valVenda) AS valor\n"
        "FROM produtos_opcionais po\n"
        "JOIN produtos p ON p.idProduto = po.idOpcional\n"
        "LEFT JOIN produtos_tamanho pt ON pt.idProduto = po.idOpcional AND pt.idTamanho = ?\n"
        "WHERE po.idProduto = ?"));
    // Placeholders are filled in order, size before product. A null size matches no row in the
    // LEFT JOIN, so COALESCE falls back to the add-on's own price.
    q.addBindValue(tamanho ? QVariant(tamanho->ID) : SqlValues::nullInt());
    q.addBindValue(ID);
    SqlValues::exec(q);
    while (q.next()) {
        auto o = std::make_unique<TOpcionalDto>();
        o->ID = SqlValues::int64(q, "idOpcional");
        o->Nome = SqlValues::text(q, "nome");
        o->Valor = SqlValues::money(q, "valor");
        // Add-ons start out checked, but Qtde stays 0, so their subtotal is zero until a quantity
        // is set.
        o->Checked = true;
        lista->Add(std::move(o));
    }
    return lista;
}
