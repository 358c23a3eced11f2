/*
 * Holds one sale in memory and moves it to and from the tables vendas and itens_vendas.
 * SelectVenda fills the record and marks it as existing, Clear marks it as new, and Gravar follows
 * that mark to update or insert. colunasVenda and colunasItem turn the record into column lists
 * that serve both kinds of statement. Cancelling and reopening change rows directly and leave the
 * record in memory as it was. These methods open and commit no transaction themselves, so a caller
 * that needs several statements kept together must provide one.
 */
#include "sale/BloVendas.h"

#include "core/ClassErrors.h"
#include "core/Connection.h"
#include "core/ErroBanco.h"
#include "core/UserInteraction.h"
#include "sale/PessoaDto.h"
#include "sale/PlanoVendasBlo.h"
#include "sale/SqlValues.h"

#include <QSet>
#include <QSqlQuery>
#include <QStringList>
#include <utility>
#include <vector>

using namespace SqlValues;

namespace {
Colunas colunasVenda(const TVendaDto &r)
{
    // A customer object may be present without a registered id. The key column is then NULL, while
    // the name and document it carries are still written to the sale row.
    const bool comCliente = r.Cliente && r.Cliente->Idpessoa() > 0;
    const bool comVendedor = r.Vendedor && r.Vendedor->Idpessoa() > 0;
    const bool comPlano = r.PlanoVenda && r.PlanoVenda->IdPlanoVenda > 0;
    // Subtotal, discounts, surcharges and total are computed by the record's getters at the moment
    // of saving. vTotal has the amount already paid added back, because the totals subtract it: a
    // sale of 100 with 30 paid is stored as 100 and not as 70.
    return {
        {QStringLiteral("chassiVeiculo"), r.ChassiVeiculo},
        {QStringLiteral("comissao"), money(r.Comissao)},
        {QStringLiteral("cpfCnpj"), r.Cliente ? r.Cliente->Cpfcnpj : QString()},
        {QStringLiteral("custoVenda"), money(r.GetCustoVenda())},
        {QStringLiteral("dtVenda"), date(r.DtVenda)},
        {QStringLiteral("entrada"), r.Entrada},
        {QStringLiteral("frete"), money(r.Frete)},
        {QStringLiteral("hrVenda"), time(r.HrVenda)},
        {QStringLiteral("idCliente"), comCliente ? QVariant(r.Cliente->Idpessoa()) : nullInt()},
        {QStringLiteral("idOrdemServico"), QVariant(int32_t(r.IdOrdemServico))},
        {QStringLiteral("idPessoaRT"), r.IdPessoaRT},
        {QStringLiteral("idPlanoVenda"), comPlano ? QVariant(r.PlanoVenda->IdPlanoVenda) : nullInt()},
        {QStringLiteral("idVenda"), QVariant(r.IdVenda)},
        {QStringLiteral("idVendedor"), comVendedor ? QVariant(r.Vendedor->Idpessoa()) : nullInt()},
        {QStringLiteral("intervalo"), r.Intervalo},
        {QStringLiteral("nomeRT"), r.NomeRT},
        {QStringLiteral("obs"), r.Obs},
        {QStringLiteral("pAcrescimo"), money(r.GetPAcrescimoTotal())},
        {QStringLiteral("pDesconto"), money(r.GetPDescontoTotal())},
        {QStringLiteral("pJuros"), money(r.PJuros)},
        {QStringLiteral("pRT"), money(r.PRT)},
        {QStringLiteral("pesoBruto"), money(r.PesoBruto)},
        {QStringLiteral("pesoLiquido"), money(r.PesoLiquido)},
        {QStringLiteral("placaVeiculo"), r.PlacaVeiculo},
        {QStringLiteral("qtdeParcelas"), QVariant(qint64(r.QtdeParcelas))},
        {QStringLiteral("razaoSocial"), r.Cliente ? r.Cliente->Razaosocial : QString()},
        {QStringLiteral("status"), VendaStatus::letra(r.Status)},
        {QStringLiteral("subtotal"), money(r.GetSubTotal(true))},
        {QStringLiteral("tipoFrete"), r.TipoFrete},
        {QStringLiteral("vAcrescimo"), money(r.GetVAcrescimoTotal())},
        {QStringLiteral("vDesconto"), money(r.GetVDescontoTotal())},
        {QStringLiteral("vEntrada"), money(r.VEntrada + r.GetTotalPagoAntecipado())},
        {QStringLiteral("vParcela"), money(r.VParcela)},
        {QStringLiteral("vJuros"), money(r.VJuros)},
        {QStringLiteral("vRT"), money(r.VRT)},
        {QStringLiteral("vTotal"), money(r.GetTotal(true, true, true) + r.GetTotalPagoAntecipado())},
        {QStringLiteral("tipo"), r.Tipo},
        {QStringLiteral("prazo"), r.Prazo},
    };
}

// The sale's key comes in as an argument, so a row does not depend on what the item holds. The
// names and their order are the same for every item, which lets gravar prepare the UPDATE once.
// vSubTotal and vTotal are computed for the table and are not read back by SelectVenda.
Colunas colunasItem(const TItemVendaDto &i, qint64 idVenda)
{
    return {
        {QStringLiteral("alturaM2"), money(i.AlturaM2)},
        {QStringLiteral("cancelado"), i.Cancelado},
        {QStringLiteral("cstICMS"), i.CstICMS},
        {QStringLiteral("custoUn"), money(i.CustoUn)},
        {QStringLiteral("dtInclusao"), date(i.DtInclusao)},
        {QStringLiteral("idEstoque"), i.IdEstoque},
        {QStringLiteral("idItem"), i.IdItem},
        {QStringLiteral("idProduto"), QVariant(i.IdProduto)},
        {QStringLiteral("idTabelaPreco"), i.IdTabelaPreco > 0 ? QVariant(i.IdTabelaPreco) : nullInt()},
        {QStringLiteral("idVenda"), QVariant(idVenda)},
        {QStringLiteral("idGrade"), i.IdGrade > 0 ? QVariant(int32_t(i.IdGrade)) : nullInt()},
        {QStringLiteral("larguraM2"), money(i.LarguraM2)},
        {QStringLiteral("nome"), i.Nome},
        {QStringLiteral("obs"), i.Obs},
        {QStringLiteral("pAcrescimo"), money(i.GetPAcrescimoTotal())},
        {QStringLiteral("pDesconto"), money(i.GetPDescontoTotal())},
        {QStringLiteral("pICMS"), money(i.PICMS)},
        {QStringLiteral("pesoBruto"), money(i.PesoBruto)},
        {QStringLiteral("pesoLiquido"), money(i.PesoLiquido)},
        {QStringLiteral("qtde"), money(i.Qtde)},
        {QStringLiteral("qtdeM2"), money(i.QtdeM2)},
        {QStringLiteral("tipo"), i.Tipo},
        {QStringLiteral("un"), i.Un},
        {QStringLiteral("vAcrescimo"), money(i.GetVAcrescimoTotal())},
        {QStringLiteral("vAquisicao"), money(i.VAquisicao)},
        {QStringLiteral("vComissao3"), money(i.VComissao3)},
        {QStringLiteral("vDesconto"), money(i.GetVDescontoTotal())},
        {QStringLiteral("vSubTotal"), money(i.GetSubTotal(true))},
        {QStringLiteral("vTotal"), money(i.GetTotal(true))},
        {QStringLiteral("valUn"), money(i.ValUn)},
        {QStringLiteral("pComissaoGrupoProdutos"), money(i.PComissaoGrupoProdutos)},
        {QStringLiteral("pComissaoTabelaPreco"), money(i.PComissaoTabelaPreco)},
        {QStringLiteral("idVendedor"), i.IdVendedor},
        {QStringLiteral("pComissaoVendedor"), money(i.PComissaoVendedor)},
    };
}

QString className(const std::exception &e)
{
    // The cast to a pointer gives null for a foreign exception instead of throwing, and such
    // errors are all reported under the one name "Exception".
    if (auto m = dynamic_cast<const EMavoError *>(&e)) return m->className();
    return QStringLiteral("Exception");
}

QString message(const std::exception &e)
{
    // EMavoError holds its text as a QString, which is used directly; other exceptions give bytes
    // that are read as UTF-8.
    if (auto m = dynamic_cast<const EMavoError *>(&e)) return m->message();
    return QString::fromUtf8(e.what());
}
}

TVendaBlo::TVendaBlo(TConexao *conector)
    : fConector(conector),
      fRegistro(std::make_unique<TVendaDto>()),
      fCliente(std::make_unique<TPessoaDto>(conector)),
      fVendedor(std::make_unique<TPessoaDto>(conector))
{
    // The record gets plain pointers to the two persons while this object keeps ownership, so the
    // record must not be used after this object is gone.
    fRegistro->Cliente = fCliente.get();
    fRegistro->Vendedor = fVendedor.get();
}

// Defined here, where TPessoaDto is a complete type, as unique_ptr needs in order to delete it.
TVendaBlo::~TVendaBlo() = default;

void TVendaBlo::Clear()
{
    fRegistro->Clear();
    // After this the next Gravar inserts a sale instead of updating the one that was loaded.
    fNewVenda = true;
}

// Standard exceptions do not leave this method: their text goes into Mensage. Success is set after
// the last statement has run, so a caller must look at the result before treating the sale as
// saved.
TReturnBoolean TVendaBlo::Gravar()
{
    TReturnBoolean r;
    r.Clear();
    try {
        TVendaDto &v = *fRegistro;
        if (!fNewVenda) {
            gravar(nullptr);
        } else {
            // Gravar does not clear fNewVenda, so saving the same new record twice arrives here
            // with a key. The earlier row is given status "C" and a fresh sale is inserted: sale
            // 10 is cancelled and its contents are stored again under the next key.
            if (v.IdVenda > 0) Cancelar();
            // A new sale has no saved items: its key and every item's come from one statement.
            const QList<QList<qint64>> chaves = nextKeys(fConector->database(), {{QStringLiteral("vendas"), 1},
                                                                               {QStringLiteral("itens_vendas"), v.Itens.Count()}});
            // chaves[0] belongs to vendas and chaves[1] to the items, in the order of the request.
            if (chaves[0].size() != 1) {
                r.Mensage = QStringLiteral("Erro ao recuperar ID da venda.");
                return r;
            }
            v.IdVenda = chaves[0].first();
            // One key per item is required, because gravar later pairs rows and keys by position.
            // The check stands before the INSERT, so a short list does not leave a sale row
            // without its items.
            if (chaves[1].size() != v.Itens.Count()) throw EMavoError(QStringLiteral("Erro ao recuperar ID do item da venda."));
            gravar(&chaves[1]);
        }
        r.HasError = false;
        r.Value = true;
    } catch (const std::exception &e) {
        r.Mensage = ErroBanco::wrap(className(e), message(e));
    }
    return r;
}

// Writes the sale row, then removes deleted items, then updates or inserts the rest. chavesItens
// is null for an existing sale; for a new one it must hold as many keys as the sale has items.
// Errors leave as exceptions, which Gravar turns into its result.
void TVendaBlo::gravar(const QList<qint64> *chavesItens)
{
    TVendaDto &v = *fRegistro;
    QSqlQuery q(fConector->database());

    const Colunas cv = colunasVenda(v);
    // MySQL's INSERT ... SET form takes the same assignment list as UPDATE, so one column list
    // serves both statements.
    QString sql = (fNewVenda ? QStringLiteral("INSERT INTO vendas") : QStringLiteral("UPDATE vendas")) +
                  QStringLiteral("\nSET\n") + setLines(cv);
    // No separate bind follows for this parameter: idVenda is one of the columns in cv, so bindAll
    // supplies its value.
    if (!fNewVenda) sql += QStringLiteral("\nWHERE idVenda     = :idVenda");
    {
        TComandoPreparado comando = preparado(fConector->database(), sql);
        bindAll(*comando, cv);
        exec(*comando);
        // A sale saved in a transaction that was never committed is not there to update.
        if (!fNewVenda)
            exigirLinha(*comando, fConector->database(), QStringLiteral("vendas"), QStringLiteral("idVenda"), v.IdVenda,
                        QStringLiteral("A venda %1 não está gravada no banco de dados.").arg(v.IdVenda));
    }

    // Runs before the saved numbers are read. A deleted number is therefore absent from salvos,
    // and an item in the list that carries it is inserted instead of updating a row that is gone.
    for (int idItem : std::as_const(v.DeleteItems)) {
        prepare(q, QStringLiteral("DELETE FROM itens_vendas\nWHERE idVenda = :idVenda\n  AND idItem  = :idItem"));
        q.bindValue(QStringLiteral(":idVenda"), QVariant(v.IdVenda));
        q.bindValue(QStringLiteral(":idItem"), idItem);
        exec(q);
    }

    QSet<int> salvos;
    // Ends as the highest item number in use. With 1, 2 and 4 saved and a 6 in the list, two
    // unnumbered items become 7 and 8; the gaps at 3 and 5 are not filled.
    int h = 0;
    // A new sale has no rows to look up, so salvos stays empty and every item goes the INSERT way.
    if (!chavesItens) {
        prepare(q, QStringLiteral("SELECT idItem\nFROM itens_vendas\nWHERE idVenda = :idVenda\nORDER BY idItem"));
        q.bindValue(QStringLiteral(":idVenda"), QVariant(v.IdVenda));
        exec(q);
        while (q.next()) {
            h = q.value(0).toInt();
            salvos.insert(h);
        }
    }
    // New items are numbered above every saved number and above every number already in the
    // list, wherever it stands, so no two rows of the sale share one number.
    for (const auto &item : v.Itens)
        if (item->IdItem > h) h = item->IdItem;

    // Saved items are updated one by one (the statement prepared once); new ones take their keys
    // in one statement and go in by multi-row INSERTs.
    QSqlQuery qUpd(fConector->database());
    // The UPDATE text is built from the first saved item met. Later items bind their values to the
    // same statement, and a sale with no saved items does not prepare it at all.
    bool updPronto = false;
    std::vector<Colunas> novos;
    for (const auto &item : v.Itens) {
        item->IdVenda = v.IdVenda;
        // Zero means not yet numbered. The number is written into the item itself, so the record
        // in memory agrees with the table after saving.
        if (item->IdItem == 0) item->IdItem = ++h;
        const Colunas ci = colunasItem(*item, v.IdVenda);
        // The saved rows decide, not the item's number: an item that already has a number but no
        // row in the table is inserted.
        if (salvos.contains(item->IdItem)) {
            if (!updPronto) {
                prepare(qUpd, QStringLiteral("UPDATE itens_vendas\nSET\n") + setLines(ci) +
                                  QStringLiteral("\nWHERE idVenda = :idVenda AND idItem = :idItem"));
                updPronto = true;
            }
            bindAll(qUpd, ci);
            exec(qUpd);
        } else {
            Colunas linha;
            for (const auto &c : ci) linha.emplace_back(c.first, bindable(c.second));
            novos.push_back(std::move(linha));
        }
    }
    // Leaves before any keys are requested when there were only updates.
    if (novos.empty()) return;
    QList<qint64> chaves;
    // For a new sale novos holds every item, so its size equals the key count that Gravar has
    // checked.
    if (chavesItens) {
        chaves = *chavesItens;
    } else {
        try {
            chaves = nextKeys(fConector->database(), QStringLiteral("itens_vendas"), int(novos.size()));
        } catch (const EMavoError &) {
            // The cause is replaced by a message about the item key, the same text Gravar uses
            // when the count is wrong.
            throw EMavoError(QStringLiteral("Erro ao recuperar ID do item da venda."));
        }
    }
    // Row i takes key i. Every row gets the key column in the same first place, so all rows of the
    // multi-row INSERT keep the same column order.
    for (size_t i = 0; i < novos.size(); ++i) novos[i].insert(novos[i].begin(), {QStringLiteral("idVendaItem"), QVariant(chaves.at(int(i)))});
    insertRows(fConector->database(), QStringLiteral("itens_vendas"), novos);
}

// Loads a sale into the shared record and returns a pointer to it, which this object still owns.
// The next successful call refills the same record, so a caller cannot keep two sales side by side
// this way. The result is null when the sale does not exist.
TVendaDto *TVendaBlo::SelectVenda(qint64 id, bool Arredondar)
{
    if (!fRegistro) throw EPropertyError(QStringLiteral("Selecione uma venda."));
    // Zero passes this test and goes on to the query; negative ids are refused with an exception.
    if (id < 0) throw EParamError(QStringLiteral("A ID da venda deve ser maior ou igual a zero."));

    QSqlQuery qv(fConector->database());
    qv.setForwardOnly(true);
    prepare(qv, QStringLiteral(
        "SELECT\n  chassiVeiculo\n  ,comissao\n  ,cpfCnpj\n  ,custoVenda\n  ,dtVenda\n  ,entrada\n  ,frete\n"
        "  ,hrVenda\n  ,idCliente\n  ,idOrdemServico\n  ,idPessoaRT\n  ,idPlanoVenda\n  ,idVenda\n  ,idVendedor\n"
        "  ,intervalo\n  ,nomeRT\n  ,obs\n  ,pAcrescimo\n  ,pDesconto\n  ,pJuros\n  ,pRT\n  ,pesoBruto\n"
        "  ,pesoLiquido\n  ,placaVeiculo\n  ,qtdeParcelas\n  ,razaoSocial\n  ,status\n  ,tipoFrete\n"
        "  ,vAcrescimo\n  ,vDesconto\n  ,vEntrada\n  ,vParcela\n  ,vJuros\n  ,vRT\n  ,tipo\n  ,prazo\n"
        "  ,correlationId\n  ,tpDeliveryWeb\nFROM vendas\nWHERE idVenda = :idVenda"));
    qv.bindValue(QStringLiteral(":idVenda"), QVariant(id));
    exec(qv);
    // Up to this point the record has not been touched, so a missing sale leaves the one loaded
    // before as it was.
    if (!qv.next()) {
        UserInteraction::instance().messageBox(QStringLiteral("Venda não encontrada"),
                                               QStringLiteral("Selecionar Venda"), 64, true);
        return nullptr;
    }

    QSqlQuery qi(fConector->database());
    qi.setForwardOnly(true);
    // With Arredondar a unit price of 1.239 is read as 1.24, and the alias keeps the column name
    // the loop below reads. The rounded price then stands in the record, and gravar writes ValUn
    // as it finds it there.
    prepare(qi, QStringLiteral("SELECT\n  i.alturaM2\n  ,i.cancelado\n  ,i.cstICMS\n  ,i.custoUn\n  ,i.dtInclusao\n"
                               "  ,i.idEstoque\n  ,i.idItem\n  ,i.idProduto\n  ,i.idTabelaPreco\n  ,i.idVenda\n"
                               "  ,i.idGrade\n  ,i.larguraM2\n  ,i.nome\n  ,i.obs\n  ,i.pAcrescimo\n  ,i.pDesconto\n"
                               "  ,i.pICMS\n  ,i.pesoBruto\n  ,i.pesoLiquido\n  ,i.qtde\n  ,i.qtdeM2\n  ,i.tipo\n"
                               "  ,i.un\n  ,i.vAcrescimo\n  ,i.vAquisicao\n  ,i.vComissao3\n  ,i.vDesconto\n") +
                (Arredondar ? QStringLiteral("  ,ROUND(i.valUn, 2) AS valUn\n") : QStringLiteral("  ,i.valUn\n")) +
                QStringLiteral("  ,i.pComissaoGrupoProdutos\n  ,i.pComissaoTabelaPreco\n  ,i.idVendedor\n"
                               "  ,i.pComissaoVendedor\nFROM itens_vendas AS i\nWHERE i.idVenda = :idVenda\n"
                               "ORDER BY i.idItem"));
    qi.bindValue(QStringLiteral(":idVenda"), QVariant(id));
    exec(qi);

    // Both queries have run by now, so a database error in either of them leaves the earlier
    // record intact. Clear must come before the fields are filled, since it also puts the record
    // back into the new state.
    Clear();
    TVendaDto &v = *fRegistro;

    fCliente->SetIdpessoa(integer(qv, "idCliente"));
    // Without a registered customer the name and document come from the copy kept in the sale row.
    if (fCliente->Idpessoa() < 1) {
        fCliente->Razaosocial = text(qv, "razaoSocial");
        fCliente->Cpfcnpj = text(qv, "cpfCnpj");
    }
    fVendedor->SetIdpessoa(integer(qv, "idVendedor"));

    v.ChassiVeiculo = text(qv, "chassiVeiculo");
    v.Comissao = money(qv, "comissao");
    v.CustoVenda = money(qv, "custoVenda");
    v.DtVenda = date(qv, "dtVenda");
    v.Entrada = text(qv, "entrada");
    v.Frete = money(qv, "frete");
    v.HrVenda = time(qv, "hrVenda");
    v.IdOrdemServico = int32_t(int64(qv, "idOrdemServico"));
    v.IdPessoaRT = integer(qv, "idPessoaRT");
    v.IdVenda = int64(qv, "idVenda");
    v.Intervalo = text(qv, "intervalo");
    v.NomeRT = text(qv, "nomeRT");
    v.Obs = text(qv, "obs");
    v.PAcrescimo = money(qv, "pAcrescimo");
    v.PDesconto = money(qv, "pDesconto");
    v.PJuros = money(qv, "pJuros");
    v.PRT = money(qv, "pRT");
    v.PesoBruto = money(qv, "pesoBruto");
    v.PesoLiquido = money(qv, "pesoLiquido");
    v.PlacaVeiculo = text(qv, "placaVeiculo");
    v.QtdeParcelas = int64(qv, "qtdeParcelas");
    v.Status = VendaStatus::deLetra(text(qv, "status"));
    v.TipoFrete = integer(qv, "tipoFrete");
    v.VAcrescimo = money(qv, "vAcrescimo");
    v.VDesconto = money(qv, "vDesconto");
    v.VEntrada = money(qv, "vEntrada");
    v.VParcela = money(qv, "vParcela");
    v.VJuros = money(qv, "vJuros");
    v.VRT = money(qv, "vRT");
    v.Tipo = text(qv, "tipo");
    v.Prazo = integer(qv, "prazo");
    v.CorrelationId = text(qv, "correlationId");
    // -1 keeps a NULL column apart from a stored 0. This field and correlationId are read here but
    // are missing from colunasVenda, so updating the sale leaves both columns unchanged.
    v.TpDeliveryWeb = qv.value(QStringLiteral("tpDeliveryWeb")).isNull() ? -1 : integer(qv, "tpDeliveryWeb");

    TplanoVendasBlo planoBlo(fConector);
    v.PlanoVenda = planoBlo.SelectPlanoVenda(integer(qv, "idPlanoVenda"), false);

    while (qi.next()) {
        auto item = std::make_unique<TItemVendaDto>(false);
        item->AlturaM2 = money(qi, "alturaM2");
        item->Cancelado = text(qi, "cancelado");
        item->CstICMS = text(qi, "cstICMS");
        item->CustoUn = money(qi, "custoUn");
        item->DtInclusao = date(qi, "dtInclusao");
        item->IdEstoque = integer(qi, "idEstoque");
        item->IdItem = integer(qi, "idItem");
        item->IdProduto = int64(qi, "idProduto");
        item->IdTabelaPreco = integer(qi, "idTabelaPreco");
        item->IdVenda = int64(qi, "idVenda");
        item->IdGrade = int64(qi, "idGrade");
        item->LarguraM2 = money(qi, "larguraM2");
        item->Nome = text(qi, "nome");
        item->Obs = text(qi, "obs");
        item->PAcrescimo = money(qi, "pAcrescimo");
        item->PDesconto = money(qi, "pDesconto");
        item->PICMS = money(qi, "pICMS");
        item->PesoBruto = money(qi, "pesoBruto");
        item->PesoLiquido = money(qi, "pesoLiquido");
        item->Qtde = money(qi, "qtde");
        item->QtdeM2 = money(qi, "qtdeM2");
        item->Tipo = text(qi, "tipo");
        item->Un = text(qi, "un");
        item->VAcrescimo = money(qi, "vAcrescimo");
        item->VAquisicao = money(qi, "vAquisicao");
        item->VComissao3 = money(qi, "vComissao3");
        item->VDesconto = money(qi, "vDesconto");
        item->ValUn = money(qi, "valUn");
        item->PComissaoGrupoProdutos = money(qi, "pComissaoGrupoProdutos");
        item->PComissaoTabelaPreco = money(qi, "pComissaoTabelaPreco");
        item->IdVendedor = integer(qi, "idVendedor");
        item->PComissaoVendedor = money(qi, "pComissaoVendedor");
        // The move hands the item over to the list; the local pointer is empty afterwards.
        v.Itens.Add(std::move(item));
    }

    lerPgtoParcial(v.IdVenda);
    // Set at the very end, so a sale whose loading was broken off by an exception is not marked as
    // existing.
    fNewVenda = false;
    return fRegistro.get();
}

void TVendaBlo::lerPgtoParcial(qint64 idVenda)
{
    // Receivables already posted for this sale (a sale paid in part and finished later):
    // the totals subtract them so the customer is not charged twice.
    QSqlQuery q(fConector->database());
    q.setForwardOnly(true);
    // The LEFT JOIN keeps a posting whose payment type has no row in tipo_pg. The separate NULL
    // test is needed because in SQL a NULL status compared with <> is not true, and the posting
    // would drop out of the list.
    prepare(q, QStringLiteral("SELECT\n  c.idConta\n  ,c.dtLancamento\n  ,c.codTipoPg\n  ,t.descricao\n  ,t.tPag\n"
                              "  ,c.valor\nFROM contas AS c\n"
                              "  LEFT JOIN tipo_pg AS t ON (t.codTipoPg = c.codTipoPg)\n"
                              "WHERE c.tpOrigem = :tpOrigem\n  AND c.idOrigem = :idOrigem\n  AND c.tipo = :tipo\n"
                              "  AND (c.status IS NULL OR c.status <> :statusCanc)\nORDER BY c.idConta"));
    q.bindValue(QStringLiteral(":tpOrigem"), QStringLiteral("VEN"));
    q.bindValue(QStringLiteral(":idOrigem"), QVariant(idVenda));
    q.bindValue(QStringLiteral(":tipo"), QStringLiteral("C"));
    q.bindValue(QStringLiteral(":statusCanc"), QStringLiteral("C"));
    exec(q);
    while (q.next()) {
        auto p = std::make_unique<TPgtoAntecipado>();
        p->IdConta = int64(q, "idConta");
        p->Lancamento = dateTime(q, "dtLancamento");
        // Code "2" with description "Cheque" gives "[2] Cheque".
        p->Forma = QStringLiteral("[") + text(q, "codTipoPg") + QStringLiteral("] ") + text(q, "descricao");
        p->Valor = money(q, "valor");
        bool ok = false;
        // The column is read as text and may be missing through the join. " 17 " gives 17, while
        // empty or non-numeric text fails the conversion and the type becomes Sem.
        const int tPag = text(q, "tPag").trimmed().toInt(&ok);
        p->TipoNFCe = ok ? TipoNFCeDeNumero(tPag) : TTipoNFCe::Sem;
        fRegistro->LstPgtoParcial.Add(std::move(p));
    }
}

// Marks the loaded sale's row with status "C" and does nothing without a key. The items, the
// postings in contas and the Status field in memory are not changed.
void TVendaBlo::Cancelar()
{
    if (fRegistro->IdVenda <= 0) return;
    QSqlQuery q(fConector->database());
    prepare(q, QStringLiteral("UPDATE vendas\nSET `status` = :status\nWHERE idVenda = :idVenda"));
    q.bindValue(QStringLiteral(":status"), QStringLiteral("C"));
    q.bindValue(QStringLiteral(":idVenda"), QVariant(fRegistro->IdVenda));
    exec(q);
}

// Works from a movement's id and does not look at the loaded sale. Zero does nothing, and an id
// that is not in movimentacao updates no row.
void TVendaBlo::Cancelar(qint64 IdMovimentacao)
{
    if (IdMovimentacao == 0) return;
    QSqlQuery q(fConector->database());
    prepare(q, QStringLiteral("UPDATE vendas\nSET `status` = :statusCanc\nWHERE idVenda IN(\n"
                              "  SELECT idVenda FROM movimentacao WHERE idMovimentacao = :idMovimentacao\n)"));
    q.bindValue(QStringLiteral(":statusCanc"), QStringLiteral("C"));
    q.bindValue(QStringLiteral(":idMovimentacao"), QVariant(IdMovimentacao));
    exec(q);
}

// Puts the loaded sale back to status "P" and moves postings made under another origin to it. For
// sale 12, with IdOrigem 90 and kind "X", the contas rows of X 90 become rows of VEN 12.
// lerPgtoParcial searches by that pair, so the next SelectVenda can count them as already paid.
void TVendaBlo::ReabrirMobile(qint64 IdOrigem, const QString &tpOrigemAnterior)
{
    if (fRegistro->IdVenda <= 0) return;
    QSqlQuery q(fConector->database());
    prepare(q, QStringLiteral("UPDATE vendas\nSET `status` = :status\nWHERE idVenda = :idVenda"));
    q.bindValue(QStringLiteral(":status"), QStringLiteral("P"));
    q.bindValue(QStringLiteral(":idVenda"), QVariant(fRegistro->IdVenda));
    exec(q);
    // Only the postings of the old origin kind move: another kind may use the same number.
    prepare(q, QStringLiteral("UPDATE contas\nSET `tpOrigem` = :tpOrigem\n   ,`idOrigem` = :idOrigemOld\n"
                              "WHERE idOrigem = :idOrigemNew\n  AND tpOrigem = :tpOrigemAnterior"));
    q.bindValue(QStringLiteral(":tpOrigem"), QStringLiteral("VEN"));
    // The parameter names run against the direction of the change: idOrigemOld carries the sale's
    // key that is written, and idOrigemNew the number being searched for. Exchanging the two would
    // search by the wrong number.
    q.bindValue(QStringLiteral(":idOrigemOld"), QVariant(fRegistro->IdVenda));
    q.bindValue(QStringLiteral(":idOrigemNew"), QVariant(IdOrigem));
    q.bindValue(QStringLiteral(":tpOrigemAnterior"), tpOrigemAnterior);
    exec(q);
}
