/*
 * Builds, stores, cancels and reads back the service document that belongs to a sale. The methods
 * share one record, dtoServ: SetVenda fills it from the sale, AddItem completes each line with the
 * product's tax data and appends it, CalcularTotais refreshes the totals, and Gravar inserts the
 * result under new keys. Select replaces the record's content with a stored document, and Cancelar
 * acts on the one currently held. Bad arguments mostly raise EParamError; AddItem and Gravar turn
 * an EMavoError into their result record, while Select and Cancelar let it through.
 */
#include "sale/ServicoDocBlo.h"

#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "core/Connection.h"
#include "core/CstFields.h"
#include "sale/CalcularImpostos.h"
#include "sale/Calculo.h"
#include "sale/PessoaDto.h"
#include "sale/SqlValues.h"
#include "sale/VendaDto.h"

#include <QSqlQuery>

using namespace SqlValues;

namespace {
// Turns the CST text into the number CSTPermiteCampo takes: " 01 " gives 1, and an empty or
// non-numeric text gives 0.
int cstNumero(const QString &cst)
{
    bool ok = false;
    const int n = cst.trimmed().toInt(&ok);
    return ok ? n : 0;
}

// The one list of columns for the header: Gravar builds the SQL text from it and binds the values
// from it, so names and values cannot drift apart. A new field goes here and also into Select,
// which reads the same names one by one. Values are copied at the time of the call, so the record
// must be complete before it.
Colunas colunasServico(const TServico &s)
{
    return {
        {QStringLiteral("idServico"), s.IdServico},
        {QStringLiteral("idVenda"), QVariant(s.IdVenda)},
        {QStringLiteral("idPessoa"), s.IdPessoa},
        {QStringLiteral("bairro"), s.Bairro},
        {QStringLiteral("logradouro"), s.Logradouro},
        {QStringLiteral("numero"), s.Numero},
        {QStringLiteral("codcidade"), s.Codcidade},
        {QStringLiteral("modoServ"), s.ModoServ},
        {QStringLiteral("dtEmissao"), date(s.DtEmissao)},
        {QStringLiteral("dtPrestacao"), date(s.DtPrestacao)},
        {QStringLiteral("especie"), s.Especie},
        {QStringLiteral("serie"), s.Serie},
        {QStringLiteral("chaveNFe"), s.ChaveNFe},
        {QStringLiteral("fContinuo"), s.FContinuo},
        {QStringLiteral("AMIDF"), s.AMIDF},
        {QStringLiteral("codServio"), s.CodServio},
        {QStringLiteral("issRetido"), s.IssRetido},
        {QStringLiteral("obs"), s.Obs},
        {QStringLiteral("statusRps"), s.StatusRps},
        {QStringLiteral("cancelado"), s.Cancelado},
        {QStringLiteral("motivoCancelamento"), s.MotivoCancelamento},
        {QStringLiteral("vTotal"), money(s.VTotal)},
        {QStringLiteral("vRecTribCofins"), money(s.VRecTribCofins)},
        {QStringLiteral("vRecTribPis"), money(s.VRecTribPis)},
        {QStringLiteral("vRecTribCsl"), money(s.VRecTribCsl)},
        {QStringLiteral("vRecTribIrpj"), money(s.VRecTribIrpj)},
        {QStringLiteral("vCofinsRetFonte"), money(s.VCofinsRetFonte)},
        {QStringLiteral("vPisRetFonte"), money(s.VPisRetFonte)},
        {QStringLiteral("vCslRetFonte"), money(s.VCslRetFonte)},
        {QStringLiteral("vIrpjRetFonte"), money(s.VIrpjRetFonte)},
        {QStringLiteral("vInssRetFonte"), money(s.VInssRetFonte)},
        {QStringLiteral("vIrrfRetFonte"), money(s.VIrrfRetFonte)},
        {QStringLiteral("vSus"), money(s.VSus)},
    };
}

// Must give the same columns in the same order for each item, because Gravar prepares the
// statement from the first item and only binds the others. The row key idServicoItem is absent
// because Gravar adds it, and Nome and Un are absent because Select takes them from produtos.
Colunas colunasItem(const TServicoItemDto &i)
{
    return {
        {QStringLiteral("idServico"), i.IdServico},
        {QStringLiteral("idItem"), i.IdItem},
        {QStringLiteral("cancelado"), i.Cancelado},
        {QStringLiteral("motivoCancelamento"), i.MotivoCancelamento},
        {QStringLiteral("idProduto"), QVariant(i.IdProduto)},
        {QStringLiteral("valUn"), money(i.ValUn)},
        {QStringLiteral("qtde"), money(i.Qtde)},
        {QStringLiteral("vSubTotal"), money(i.VSubTotal)},
        {QStringLiteral("codigoISS"), i.CodigoISS},
        {QStringLiteral("atividade"), i.Atividade},
        {QStringLiteral("bcISS"), money(i.BcISS)},
        {QStringLiteral("aliquotaISS"), money(i.AliquotaISS)},
        {QStringLiteral("vISS"), money(i.VISS)},
        {QStringLiteral("cstPIS"), i.CstPIS},
        {QStringLiteral("bcPIS"), money(i.BcPIS)},
        {QStringLiteral("pPIS"), money(i.PPIS)},
        {QStringLiteral("vPIS"), money(i.VPIS)},
        {QStringLiteral("cstCOFINS"), i.CstCOFINS},
        {QStringLiteral("bcCOFINS"), money(i.BcCOFINS)},
        {QStringLiteral("pCOFINS"), money(i.PCOFINS)},
        {QStringLiteral("vCOFINS"), money(i.VCOFINS)},
        {QStringLiteral("obs"), i.Obs},
        {QStringLiteral("vIRRF"), money(i.VIRRF)},
        {QStringLiteral("vINSS"), money(i.VINSS)},
        {QStringLiteral("vCSLL"), money(i.VCSLL)},
        {QStringLiteral("numRps"), i.NumRps},
        {QStringLiteral("codVerRps"), i.CodVerRps},
        {QStringLiteral("numNfse"), i.NumNfse},
        {QStringLiteral("codVerNfse"), i.CodVerNfse},
        {QStringLiteral("deducoes"), money(i.Deducoes)},
        {QStringLiteral("descCondicional"), money(i.DescCondicional)},
        {QStringLiteral("descIncondicional"), money(i.DescIncondicional)},
        {QStringLiteral("retencoesFederais"), money(i.RetencoesFederais)},
        {QStringLiteral("outrasRetencoes"), money(i.OutrasRetencoes)},
        {QStringLiteral("vTotal"), money(i.VTotal)},
    };
}
}

// The connection is kept as a plain pointer and used by later calls, so it must outlive this
// object. The record is created here, and the methods below use it without a null check.
TServicoBlo::TServicoBlo(TConexao *conector) : fConector(conector)
{
    if (!conector) throw EParamError(QStringLiteral("Informe um conector"));
    dtoServ = std::make_unique<TServico>();
}

// Delegates first, so the connection is checked and dtoServ exists before SetVenda runs. A
// constructor has no result to return, hence an error record becomes an exception.
TServicoBlo::TServicoBlo(TConexao *conector, const TVendaDto *dtoVenda) : TServicoBlo(conector)
{
    const TReturnBoolean r = SetVenda(dtoVenda);
    if (r.HasError) throw EMavoError(r.Mensage);
}

// Takes ownership of the given record. Null empties the current one instead of removing it, so
// dtoServ stays usable. A replacement destroys the old record, and with it any pointer obtained
// earlier from Select.
void TServicoBlo::SetRegistro(std::unique_ptr<TServico> servico)
{
    dtoServ->Clear();
    if (servico) dtoServ = std::move(servico);
}

// Empties the record in place: a pointer from Select stays valid but then sees the cleared data.
void TServicoBlo::Clear()
{
    dtoServ->Clear();
}

// Copies the sale's header and customer address, then takes over its service lines. The first line
// that AddItem refuses stops the work and clears the whole record, so no half-filled document
// remains; the message of that line is returned.
TReturnBoolean TServicoBlo::SetVenda(const TVendaDto *dtoVenda)
{
    if (!dtoVenda) throw EParamError(QStringLiteral("Informe a venda"));
    TReturnBoolean r;
    r.Clear();
    TServico &s = *dtoServ;
    s.IdVenda = dtoVenda->IdVenda;
    s.ModoServ = QStringLiteral("S");
    s.StatusRps = QStringLiteral("A");
    s.DtEmissao = Clock::today();
    s.DtPrestacao = Clock::today();
    s.Obs = dtoVenda->Obs;
    if (const TPessoaDto *c = dtoVenda->Cliente) {
        s.IdPessoa = c->Idpessoa();
        s.Codcidade = c->Codcidade;
        s.Bairro = c->Bairro;
        s.Logradouro = c->Logradouro;
        s.Numero = c->Numero;
    }
    // Old lines go first, so a second call does not add the sale's services twice.
    s.Itens.Clear();
    TReturnInteger ri;
    // Set by hand because the loop may add nothing: a sale without service lines then counts as
    // success, with an empty document.
    ri.HasError = false;
    for (const auto &it : dtoVenda->Itens) {
        // Only lines of Tipo "S" that are not cancelled enter the document; the rest of the sale
        // is passed over.
        if (it->Cancelado == QLatin1String("S") || it->Tipo != QLatin1String("S")) continue;
        auto linha = std::make_unique<TServicoItemDto>();
        linha->Cancelado = it->Cancelado;
        linha->IdItem = it->IdItem;
        linha->IdProduto = it->IdProduto;
        linha->Qtde = it->Qtde;
        linha->ValUn = it->ValUn;
        // This subtotal later serves AddItem as the ISS base, whereas PIS and COFINS are worked
        // out from quantity and unit price.
        linha->VSubTotal = it->GetSubTotal(true);
        ri = AddItem(std::move(linha));
        if (ri.HasError) break;
    }
    r.HasError = ri.HasError;
    r.Mensage = ri.Mensage;
    r.Value = !r.HasError;
    if (r.HasError) {
        dtoServ->Clear();
    } else {
        // AddItem has already refreshed the totals after each line, but with no service line it
        // never ran, and this call is what resets them to zero.
        CalcularTotais();
    }
    return r;
}

// Completes the item from its product, computes the taxes and takes ownership of it. On success
// Value is what Itens.Add returns, on failure it stays -1. The early returns set just the message
// and rely on the state that Clear leaves in HasError; success sets it to false explicitly.
TReturnInteger TServicoBlo::AddItem(std::unique_ptr<TServicoItemDto> item)
{
    TReturnInteger r;
    r.Clear();
    r.Value = -1;
    if (!item) {
        r.Mensage = QStringLiteral("Informe a venda");
        return r;
    }
    try {
        QSqlQuery q(fConector->database());
        q.setForwardOnly(true);
        prepare(q, QStringLiteral("SELECT\n  codServico,\n  idCnae,\n  pSN,\n  cstPIS,\n  pPIS,\n  cstCOFINS,\n"
                                  "  pCOFINS\nFROM produtos\nWHERE idProduto = :idProduto"));
        q.bindValue(QStringLiteral(":idProduto"), QVariant(item->IdProduto));
        exec(q);
        const bool row = q.next();
        // A product that does not exist gets the same message as one whose cstPIS is NULL. The
        // test is for NULL alone: an empty text passes and becomes 0 in cstNumero.
        if (!row || q.value(QStringLiteral("cstPIS")).isNull()) {
            r.Mensage = QStringLiteral("Informe o CST PIS do produto %1").arg(item->IdProduto);
            return r;
        }
        if (q.value(QStringLiteral("cstCOFINS")).isNull()) {
            r.Mensage = QStringLiteral("Informe o CST COFINS do produto %1").arg(item->IdProduto);
            return r;
        }
        item->CodigoISS = text(q, "codServico");
        item->Atividade = text(q, "idCnae");

        // Quantity, price and both rates must be set before Calcular; the bases and values read
        // further down are its results.
        TcalcularImpostos calc;
        calc.SetQtde(item->Qtde);
        calc.SetValorUnit(item->ValUn);
        calc.PIS().Aliquota = money(q, "pPIS");
        calc.COMFINS().Aliquota = money(q, "pCOFINS");
        calc.Calcular();

        item->CstPIS = text(q, "cstPIS");
        // The CST decides about the base alone: when the field is not allowed, BcPIS keeps the
        // value the item came with, while rate and value are stored in either case. COFINS follows
        // the same pattern below.
        if (CSTPermiteCampo(cstNumero(item->CstPIS), 21, QStringLiteral("S"), false)) item->BcPIS = calc.PIS().BC;
        item->PPIS = calc.PIS().Aliquota;
        item->VPIS = calc.PIS().Valor;
        item->CstCOFINS = text(q, "cstCOFINS");
        if (CSTPermiteCampo(cstNumero(item->CstCOFINS), 25, QStringLiteral("S"), false))
            item->BcCOFINS = calc.COMFINS().BC;
        item->PCOFINS = calc.COMFINS().Aliquota;
        item->VCOFINS = calc.COMFINS().Valor;

        item->BcISS = item->VSubTotal;
        // The ISS rate comes from the product's pSN column. With a rate of 2,79 and a subtotal of
        // 33,33 the exact product is 0,929907, which is stored as 0,9299.
        item->AliquotaISS = money(q, "pSN");
        // One rounding to four decimals of the exact rate / 100 x base.
        item->VISS = AbntRounding::toCurrencyHalfEven(TCalculo::PercentualDe(item->AliquotaISS, item->VSubTotal));
    } catch (const EMavoError &e) {
        // The item has not been added at this point and is destroyed on return, so the document
        // stays as it was.
        r.Mensage = e.message();
        return r;
    }
    // Appended after all queries and calculations have succeeded; the totals must come after it so
    // that they include the new line.
    r.Value = dtoServ->Itens.Add(std::move(item));
    r.HasError = false;
    CalcularTotais();
    return r;
}

// Starts from zero each time, so it can be called repeatedly. VTotal is the sum of quantity times
// unit price of the lines not cancelled: 2 x 50,00 and 1 x 30,00 give 130,00, or 100,00 once the
// second is cancelled. The other amounts stay zero, so a value put into them by hand is lost at
// the next AddItem.
void TServicoBlo::CalcularTotais()
{
    TServico &s = *dtoServ;
    s.VRecTribCofins = s.VRecTribPis = s.VRecTribCsl = s.VRecTribIrpj = Currency();
    s.VCofinsRetFonte = s.VPisRetFonte = s.VCslRetFonte = s.VIrpjRetFonte = Currency();
    s.VInssRetFonte = s.VIrrfRetFonte = s.VSus = s.VTotal = Currency();
    for (const auto &i : s.Itens)
        if (i->Cancelado != QLatin1String("S")) s.VTotal += i->Qtde * i->ValUn;
}

// Always inserts: saving again stores a new document under a new key and gives the sale's earlier
// ones status "C". It begins and ends no transaction itself, so making these statements succeed or
// fail together is up to the caller.
TReturnBoolean TServicoBlo::Gravar()
{
    TReturnBoolean r;
    r.Clear();
    TServico &s = *dtoServ;
    try {
        QSqlQuery q(fConector->database());
        // Has to run before the insert, or it would also mark the new document. Without a sale id
        // it is skipped, since the condition would match the rows stored with idVenda 0.
        if (s.IdVenda > 0) {
            prepare(q, QStringLiteral("UPDATE servicos\nSET StatusRps = :StatusRps\nWHERE idVenda = :idVenda"));
            q.bindValue(QStringLiteral(":StatusRps"), QStringLiteral("C"));
            q.bindValue(QStringLiteral(":idVenda"), QVariant(s.IdVenda));
            exec(q);
        }
        // The document's key and its lines' in one call.
        const QList<QList<qint64>> chaves =
            nextKeys(fConector->database(), {{QStringLiteral("servicos"), 1}, {QStringLiteral("servicos_itens"), s.Itens.Count()}});
        // The keys come back in the order of the request: the header's first, then the lines'.
        // Both counts are checked before the first insert; a document without lines expects an
        // empty second list.
        if (chaves[0].size() != 1) throw EMavoError(QStringLiteral("Erro ao recuperar ID do serviço."));
        if (chaves[1].size() != s.Itens.Count()) throw EMavoError(QStringLiteral("Erro ao recuperar ID do item do serviço."));
        // The key and the default dates must be in the record before colunasServico copies its
        // values.
        s.IdServico = int(chaves[0].first());
        if (!s.DtEmissao.isValid()) s.DtEmissao = Clock::today();
        if (!s.DtPrestacao.isValid()) s.DtPrestacao = Clock::today();
        const Colunas cs = colunasServico(s);
        prepare(q, QStringLiteral("INSERT INTO servicos\nSET\n") + setLines(cs));
        bindAll(q, cs);
        exec(q);
        // The statement is prepared once, with the first line, and afterwards only bound and
        // executed again. Cancelled lines are written too, as the loop has no filter.
        bool pronto = false;
        int n = 0;
        for (const auto &i : s.Itens) {
            i->IdServico = s.IdServico;
            // Keys are handed out in list order, and Select sorts by them when reading the lines
            // back.
            const qint64 idItem = chaves[1].at(n++);
            const Colunas ci = colunasItem(*i);
            if (!pronto) {
                // The row key is written by hand as the first column; mid(2) skips the first two
                // characters of the setLines text so that the column list continues right after
                // the comma.
                prepare(q, QStringLiteral("INSERT INTO servicos_itens\nSET\n  idServicoItem = :idServicoItem\n  ,") +
                               setLines(ci).mid(2));
                pronto = true;
            }
            bindAll(q, ci);
            q.bindValue(QStringLiteral(":idServicoItem"), QVariant(idItem));
            exec(q);
        }
        r.HasError = false;
        r.Value = true;
    } catch (const EMavoError &e) {
        // Database errors of this type are returned in the record instead of thrown, so the caller
        // must look at HasError.
        r.HasError = true;
        r.Value = false;
        r.Mensage = e.message();
    }
    return r;
}

// Works on the document held in the record, by its own key, where Gravar marks by sale. It does
// nothing when none has been saved or loaded. Only the table row changes: StatusRps in dtoServ
// keeps its old value until the next Select.
void TServicoBlo::Cancelar()
{
    if (dtoServ->IdServico <= 0) return;
    QSqlQuery q(fConector->database());
    prepare(q, QStringLiteral("UPDATE servicos\nSET StatusRps = :StatusRps\nWHERE idServico = :idServico"));
    q.bindValue(QStringLiteral(":StatusRps"), QStringLiteral("C"));
    q.bindValue(QStringLiteral(":idServico"), dtoServ->IdServico);
    exec(q);
}

// Loads a document with its lines into the shared record and returns a pointer to it, still owned
// by this object. The result is not null even for an unknown id, which leaves the cleared record,
// so look at IdServico to tell. The next Select overwrites the same object.
TServico *TServicoBlo::Select(int id)
{
    if (id < 0) throw EParamError(QStringLiteral("A ID do serviço deve ser maior ou igual a zero."));
    dtoServ->Clear();
    QSqlQuery q(fConector->database());
    q.setForwardOnly(true);
    prepare(q, QStringLiteral("SELECT *\nFROM servicos\nWHERE idServico = :idServico"));
    q.bindValue(QStringLiteral(":idServico"), id);
    exec(q);
    TServico &s = *dtoServ;
    // The header must be read before the query object is prepared again for the lines, because
    // that discards this result.
    if (q.next()) {
        s.IdServico = integer(q, "idServico");
        s.IdVenda = int64(q, "idVenda");
        s.IdPessoa = integer(q, "idPessoa");
        s.Bairro = text(q, "bairro");
        s.Logradouro = text(q, "logradouro");
        s.Numero = text(q, "numero");
        s.Codcidade = text(q, "codcidade");
        s.ModoServ = text(q, "modoServ");
        s.DtEmissao = date(q, "dtEmissao");
        s.DtPrestacao = date(q, "dtPrestacao");
        s.Especie = text(q, "especie");
        s.Serie = text(q, "serie");
        s.ChaveNFe = text(q, "chaveNFe");
        s.FContinuo = text(q, "fContinuo");
        s.AMIDF = text(q, "AMIDF");
        s.CodServio = text(q, "codServio");
        s.IssRetido = text(q, "issRetido");
        s.Obs = text(q, "obs");
        s.StatusRps = text(q, "statusRps");
        s.Cancelado = text(q, "cancelado");
        s.MotivoCancelamento = text(q, "motivoCancelamento");
        s.VTotal = money(q, "vTotal");
        s.VRecTribCofins = money(q, "vRecTribCofins");
        s.VRecTribPis = money(q, "vRecTribPis");
        s.VRecTribCsl = money(q, "vRecTribCsl");
        s.VRecTribIrpj = money(q, "vRecTribIrpj");
        s.VCofinsRetFonte = money(q, "vCofinsRetFonte");
        s.VPisRetFonte = money(q, "vPisRetFonte");
        s.VCslRetFonte = money(q, "vCslRetFonte");
        s.VIrpjRetFonte = money(q, "vIrpjRetFonte");
        s.VInssRetFonte = money(q, "vInssRetFonte");
        s.VIrrfRetFonte = money(q, "vIrrfRetFonte");
        s.VSus = money(q, "vSus");
    }
    // The inner join supplies the product's current name and unit, and leaves out a line whose
    // product no longer exists in produtos.
    prepare(q, QStringLiteral("SELECT i.*, p.nome, p.un\nFROM servicos_itens AS i\n"
                              "  JOIN produtos AS p ON (p.idProduto = i.idProduto)\nWHERE idServico = :idServico\n"
                              "ORDER BY i.idServicoItem"));
    q.bindValue(QStringLiteral(":idServico"), id);
    exec(q);
    while (q.next()) {
        // Rates, bases and tax values are taken as stored and not computed again, so a later
        // change to the product does not alter a saved document.
        auto i = std::make_unique<TServicoItemDto>();
        i->IdServico = integer(q, "idServico");
        i->IdItem = integer(q, "idItem");
        i->Cancelado = text(q, "cancelado");
        i->MotivoCancelamento = text(q, "motivoCancelamento");
        i->IdProduto = int64(q, "idProduto");
        i->ValUn = money(q, "valUn");
        i->Qtde = money(q, "qtde");
        i->VSubTotal = money(q, "vSubTotal");
        i->CodigoISS = text(q, "codigoISS");
        i->Atividade = text(q, "atividade");
        i->BcISS = money(q, "bcISS");
        i->AliquotaISS = money(q, "aliquotaISS");
        i->VISS = money(q, "vISS");
        i->CstPIS = text(q, "cstPIS");
        i->BcPIS = money(q, "bcPIS");
        i->PPIS = money(q, "pPIS");
        i->VPIS = money(q, "vPIS");
        i->CstCOFINS = text(q, "cstCOFINS");
        i->BcCOFINS = money(q, "bcCOFINS");
        i->PCOFINS = money(q, "pCOFINS");
        i->VCOFINS = money(q, "vCOFINS");
        i->Obs = text(q, "obs");
        i->VIRRF = money(q, "vIRRF");
        i->VINSS = money(q, "vINSS");
        i->VCSLL = money(q, "vCSLL");
        i->NumRps = integer(q, "numRps");
        i->CodVerRps = text(q, "codVerRps");
        i->NumNfse = integer(q, "numNfse");
        i->CodVerNfse = text(q, "codVerNfse");
        i->Deducoes = money(q, "deducoes");
        i->DescCondicional = money(q, "descCondicional");
        i->DescIncondicional = money(q, "descIncondicional");
        i->RetencoesFederais = money(q, "retencoesFederais");
        i->OutrasRetencoes = money(q, "outrasRetencoes");
        i->VTotal = money(q, "vTotal");
        i->Nome = text(q, "nome");
        i->Un = text(q, "un");
        s.Itens.Add(std::move(i));
    }
    // The totals are those read from the header row; CalcularTotais is not called here.
    return dtoServ.get();
}
