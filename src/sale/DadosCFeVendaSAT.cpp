/*
 * Turns a sale into the data of a CF-e. The filling constructor first makes sure a numbering range
 * has room, then copies the recipient, adds the items through AddItem, and totals the payments by
 * kind before adding the change. AddItem reads the product's tax data, brings the line to the sale
 * item's total, and appends it once its tax codes are accepted. A failure AddItem reports in its
 * result is held back until the payments are in; one it throws leaves at once.
 */
#include "sale/DadosCFeVendaSAT.h"

#include "core/ClassErrors.h"
#include "core/Connection.h"
#include "core/DocumentChecks.h"
#include "sale/PessoaDto.h"
#include "sale/SqlValues.h"
#include "sale/VendaDto.h"
#include "sale/VendaFormaPgtoDto.h"
#include "sat/SatDto.h"
#include "sat/SatErros.h"

#include <QSqlQuery>

using namespace SqlValues;

namespace {
// The CST as the CF-e writes it from the forms a product may store: the code of the
// table itself, or its number without the leading zeros ("00" and "0" are "000" for ICMS,
// "1" is "01" for PIS and COFINS); none for anything else.
template <typename Conversao>
auto cstDoProduto(const QString &guardado, int digitos, Conversao converter) -> decltype(converter(QString()))
{
    const QString t = guardado.trimmed();
    if (t.isEmpty()) return std::nullopt;
    // The stored text is tried as it stands first; the numeric reading is only a fallback.
    if (auto direto = converter(t)) return direto;
    bool ok = false;
    const int n = t.toInt(&ok);
    // The length limit stops text such as "0000" from being read as the number 0 and padded into a
    // valid code.
    if (!ok || n < 0 || t.size() > 3) return std::nullopt;
    // With two digits, 1 becomes "01". Padding never shortens, so 101 stays "101", and the
    // converter still decides whether the code exists.
    return converter(QStringLiteral("%1").arg(n, digitos, 10, QLatin1Char('0')));
}

TFormaPgtoSATDto &entradaDoTipo(TListaFormaPgtoSATDto &lista, TTipoNFCe kind)
{
    const int tipo = int(kind);
    // One entry per kind: an existing one is reused, so several payments of the same kind add up
    // in it.
    for (int i = 0; i < lista.Count(); ++i)
        if (lista.GetObject(i).Codigo == tipo) return lista.GetObject(i);
    TFormaPgtoSATDto *e = lista.Add();
    e->Codigo = quint8(tipo);
    // Starts at zero because the callers add to the value they read back.
    e->SetValor(Currency());
    return *e;
}
}

TVendaSAT::TVendaSAT(TConexao *conector) : fConector(conector)
{
    if (!conector) throw EParamError(QStringLiteral("Informe um conector"));
}

TVendaSAT::TVendaSAT(TConexao *conector, TSATDto *dtoSAT, const TVendaDto *dtoVenda,
                     const TListaFormaPgto *ListaPagamento, Currency ValorTroco)
    : TVendaSAT(conector)
{
    if (!dtoVenda) throw EParamError(QStringLiteral("Informe a venda"));

    QSqlQuery q(fConector->database());
    q.setForwardOnly(true);
    // Counts the ranges that still have numbers left; COALESCE makes a range with no last number
    // count as unused. This runs before dtoSAT is touched, so raising here leaves it unchanged.
    prepare(q, QStringLiteral("SELECT\n  COUNT(*) AS Qtde\nFROM aidfs\nWHERE\n  especie = :especie\n"
                              "  AND COALESCE(ultimoNumero, 0) < numFinal"));
    q.bindValue(QStringLiteral(":especie"), QStringLiteral("CFe"));
    exec(q);
    if (!q.next() || q.value(0).toLongLong() == 0) throw EPropertyError(QStringLiteral("Cadastre a AIDF CFe"));

    // Without a customer the recipient fields stay as the caller left them.
    if (const TPessoaDto *c = dtoVenda->Cliente) {
        dtoSAT->Destinatario.CnpjCpf = c->Cpfcnpj;
        dtoSAT->Destinatario.Nome = c->Razaosocial;
        dtoSAT->Destinatario.Endereco.Logradouro = c->Logradouro;
        dtoSAT->Destinatario.Endereco.Numero = c->Numero;
        dtoSAT->Destinatario.Endereco.Bairro = c->Bairro;
        dtoSAT->Destinatario.Endereco.Cidade = c->Cidade;
        dtoSAT->Destinatario.Endereco.UF = c->Uf;
    }
    dtoSAT->InfCpl = dtoVenda->Obs;

    // Keeps the first reported failure. The loop stops there, but the raise waits for the end of
    // the constructor.
    TReturnInteger falha;
    falha.HasError = false;
    int n = 0;
    for (const auto &it : dtoVenda->Itens) {
        // Skipped items do not advance n, so the lines are numbered without gaps: with the second
        // of three items cancelled, the others become 1 and 2.
        if (it->Cancelado == QLatin1String("S") || it->Tipo == QLatin1String("S")) continue;
        TReturnInteger r;
        AddItem(dtoSAT, it.get(), r, ++n);
        if (r.HasError) {
            falha = r;
            break;
        }
    }

    TFormaPgtoDto *linhaTroco = nullptr;
    if (ListaPagamento) {
        for (const auto &l : *ListaPagamento) {
            // Tested before the zero-value skip, so a line with change but no value of its own is
            // still remembered.
            if (l->ValTroco > Currency() && !linhaTroco) linhaTroco = l.get();
            if (l->Valor.isZero()) continue;
            TFormaPgtoSATDto &e = entradaDoTipo(dtoSAT->Pagamento, l->TipoNFCe());
            e.SetValor(e.Valor() + l->Valor);
        }
    }
    // Partial payments go into the same entries by kind, so they merge with the payments above.
    for (int i = 0; i < dtoVenda->LstPgtoParcial.Count(); ++i) {
        const TPgtoAntecipado *p = dtoVenda->LstPgtoParcial.GetObject(i);
        TFormaPgtoSATDto &e = entradaDoTipo(dtoSAT->Pagamento, p->TipoNFCe);
        e.SetValor(e.Valor() + p->Valor);
    }

    // With no payment entry there is nothing to carry the change, so it is left out.
    if (ValorTroco > Currency() && dtoSAT->Pagamento.Count() > 0) {
        // The change goes back where it was tendered: the kind of the line it was taken from.
        TFormaPgtoSATDto *destino = nullptr;
        // The search can come up empty, since a remembered line of zero value created no entry for
        // its kind; the next loop then chooses.
        if (linhaTroco) {
            for (int i = 0; i < dtoSAT->Pagamento.Count() && !destino; ++i)
                if (dtoSAT->Pagamento.GetObject(i).Codigo == int(linhaTroco->TipoNFCe())) destino = &dtoSAT->Pagamento.GetObject(i);
        }
        for (int i = 0; i < dtoSAT->Pagamento.Count() && !destino; ++i) {
            TFormaPgtoSATDto &e = dtoSAT->Pagamento.GetObject(i);
            // Takes the first entry larger than the change, or else the last one, so destino is
            // set by the time it is used. For a change of 5.00, entries of 3.00 and 20.00 give the
            // second, which becomes 25.00.
            if (e.Valor() > ValorTroco || i == dtoSAT->Pagamento.Count() - 1) destino = &e;
        }
        destino->SetValor(destino->Valor() + ValorTroco);
    }

    if (falha.HasError) throw EParamError(falha.Mensage);
}

void TVendaSAT::AddItem(TSATDto *dtoSAT, const TItemVendaDto *item, TReturnInteger &r, int idItem)
{
    r.Clear();
    // The early returns below fill in just the message; HasError is set to false only after the
    // line has been added.
    r.Value = -1;
    if (!item) {
        r.Mensage = QStringLiteral("Informe a venda");
        return;
    }
    QSqlQuery q(fConector->database());
    q.setForwardOnly(true);
    // The left join still returns a product whose NCM has no row in the ncm table; its three
    // Lei12741 rates are then null.
    prepare(q, QStringLiteral("SELECT\n  p.codCfop,\n  p.cstCOFINS,\n  p.cstICMS,\n  p.cstPIS,\n  p.pCOFINS,\n"
                              "  p.pICMS,\n  p.pPIS,\n  p.codBarras,\n  p.ncm,\n  n.pNacional,\n  n.pEstadual,\n"
                              "  n.pMunicipal\nFROM produtos p\n  LEFT JOIN ncm n ON(n.codNcm = p.ncm)\n"
                              "WHERE p.idProduto = :idProduto"));
    q.bindValue(QStringLiteral(":idProduto"), QVariant(item->IdProduto));
    exec(q);
    const bool row = q.next();
    const QString sufixo = QStringLiteral("%1 - %2").arg(item->IdProduto).arg(item->Nome);
    const struct { const char *col; const char *msg; } exigidos[] = {
        {"cstICMS", "Informe o CST ICMS do produto "},
        {"cstPIS", "Informe o CST PIS do produto "},
        {"cstCOFINS", "Informe o CST COFINS do produto "},
        {"codCfop", "Informe o CFOP para CF-e do produto "},
    };
    for (const auto &e : exigidos) {
        // A product that is not found is reported as missing its first required field. Only NULL
        // is caught here; an empty CST gets through and is refused by the conversion further down.
        if (!row || q.value(QString::fromLatin1(e.col)).isNull()) {
            r.Mensage = QString::fromUtf8(e.msg) + sufixo;
            return;
        }
    }

    auto linha = std::make_unique<TItemSATDto>();
    linha->Item = idItem;
    TProdutoSATDto &p = linha->Produto;
    try {
        p.Codigo = QString::number(item->IdProduto);
        p.Nome = item->Nome;
        p.Unidade = item->Un;
        p.SetQuantidade(item->Qtde);
        p.SetValUnitario(item->ValUn);
        const QString codBarras = text(q, "codBarras");
        // A bar code that fails the check is not copied, so the line goes on without it.
        if (GTINValido(codBarras, true)) p.EAN = codBarras;
        p.NCM = text(q, "ncm");
        p.CFOP = text(q, "codCfop");
        p.SetValDesconto(item->VDesconto + item->VDesRateio);
        p.SetValOutro(item->VAcrescimo + item->VAcrRateio + item->VTaxaRateio);

        // The line's total must be the sale item's total.
        const Currency t = item->GetTotal(true), total = p.GetTotal();
        // An existing discount absorbs the difference in either direction: with a sale total of
        // 9.99, a line total of 10.00 and a discount of 1.00, the discount becomes 1.01. Without
        // one, an excess becomes a new discount and a shortfall goes to the other charges.
        if (t != total) {
            if (p.ValDesconto() > Currency()) {
                p.SetValDesconto(p.ValDesconto() - (t - total));
            } else if (t < total) {
                p.SetValDesconto(total - t);
            } else if (p.ValOutro() > Currency()) {
                p.SetValOutro(p.ValOutro() + (t - total));
            } else if (t > total) {
                p.SetValOutro(t - total);
            }
        }
    } catch (const ESat &e) {
        // Say which item the operator has to correct.
        throw ESat(QStringLiteral("Item %1 – %2: %3").arg(idItem).arg(item->Nome, e.message()));
    }

    // A line never leaves without its tax situations: an unknown code is the product's to correct.
    const auto icms = cstDoProduto(text(q, "cstICMS"), 3, &TICMSSATDto::StringToCst);
    const auto pis = cstDoProduto(text(q, "cstPIS"), 2, &TPISSATDto::StringToCst);
    const auto cofins = cstDoProduto(text(q, "cstCOFINS"), 2, &TCOFINSSATDto::StringToCst);
    // The optional is tested before it is read, and the empty code counts as refused just like a
    // failed conversion. Past the loop below, all three can be dereferenced.
    const struct { bool ok; const char *imposto; const char *col; } csts[] = {
        {icms && *icms != TCstCsosn::icmsVazio, "ICMS", "cstICMS"},
        {pis && *pis != TCstPis::pisVazio, "PIS", "cstPIS"},
        {cofins && *cofins != TCstCofins::cofVazio, "COFINS", "cstCOFINS"},
    };
    for (const auto &c : csts) {
        if (c.ok) continue;
        r.Mensage = QStringLiteral("CST %1 \"%2\" do produto %3 não é aceito no CF-e.")
                        .arg(QString::fromLatin1(c.imposto), text(q, c.col), sufixo);
        return;
    }

    TImpostosSATDto &imp = linha->Impostos;
    // The origin is fixed for every line rather than read from the product.
    imp.ICMS.orig = TOrigemMercadoria::omNacional;
    imp.ICMS.CST = *icms;
    imp.ICMS.Percentual = money(q, "pICMS");
    imp.PIS.CST = *pis;
    // Read after the total was adjusted, so the PIS and COFINS bases match the sale item's total.
    imp.PIS.BaseCalculo = p.GetTotal();
    imp.PIS.Percentual = money(q, "pPIS");
    imp.COFINS.CST = *cofins;
    imp.COFINS.BaseCalculo = p.GetTotal();
    imp.COFINS.Percentual = money(q, "pCOFINS");
    imp.Lei12741.Nacional = money(q, "pNacional");
    imp.Lei12741.Estadual = money(q, "pEstadual");
    imp.Lei12741.Municipal = money(q, "pMunicipal");

    // Appended last, so a refused line never reaches dtoSAT; until then the unique_ptr frees it on
    // any return or exception.
    r.Value = dtoSAT->Itens.Add(std::move(linha));
    r.HasError = false;
}
