/*
 * Reads a sales plan by id and inserts the held plan as a new row. The held record is shared, so
 * emptying or refilling it in place shows through every pointer to it; a caller that needs an
 * independent plan asks SelectPlanoVenda for a new one. Gravar writes whatever fRegistro holds, so
 * the plan must be attached or filled first.
 */
#include "sale/PlanoVendasBlo.h"

#include "core/ClassErrors.h"
#include "core/Connection.h"
#include "core/ErroBanco.h"
#include "sale/SqlValues.h"

#include <QSqlQuery>

using namespace SqlValues;

TplanoVendasBlo::TplanoVendasBlo(TConexao *conector)
    : fConector(conector), fRegistro(std::make_shared<TPlanoVendasDto>())
{
}

void TplanoVendasBlo::Clear()
{
    fRegistro->Clear();
}

std::shared_ptr<TPlanoVendasDto> TplanoVendasBlo::SelectPlanoVenda(int id, bool Novo)
{
    std::shared_ptr<TPlanoVendasDto> r;
    if (Novo) {
        r = std::make_shared<TPlanoVendasDto>();
    } else {
        if (!fRegistro) fRegistro = std::make_shared<TPlanoVendasDto>();
        // Emptied before the query, so a statement that raises leaves no values of the previous
        // plan behind.
        fRegistro->Clear();
        r = fRegistro;
    }
    QSqlQuery q(fConector->database());
    q.setForwardOnly(true);
    prepare(q, QStringLiteral("SELECT\n  idPlanoVenda\n  ,nome\n  ,ativo\n  ,entradaMin\n  ,descontoMax\n"
                              "  ,acrescimoMax\n  ,juros\n  ,comissao\n  ,intervalo\n  ,codTipoPgEnt\n"
                              "  ,codTipoPgPar\n  ,baixarEntrada\nFROM plano_vendas\n"
                              "WHERE idPlanoVenda = :idPlanoVenda"));
    q.bindValue(QStringLiteral(":idPlanoVenda"), id);
    exec(q);
    if (q.next()) {
        r->IdPlanoVenda = integer(q, "idPlanoVenda");
        r->Nome = text(q, "nome");
        r->Ativo = text(q, "ativo");
        r->EntradaMin = money(q, "entradaMin");
        r->DescontoMax = money(q, "descontoMax");
        r->AcrescimoMax = money(q, "acrescimoMax");
        r->Juros = money(q, "juros");
        r->Comissao = money(q, "comissao");
        r->Intervalo = text(q, "intervalo");
        r->CodTipoPgEnt = text(q, "codTipoPgEnt");
        r->CodTipoPgPar = text(q, "codTipoPgPar");
        r->BaixarEntrada = text(q, "baixarEntrada");
    } else {
        // An unknown id gives a cleared record, not a null pointer.
        r->Clear();
    }
    return r;
}

void TplanoVendasBlo::NewPlanoVenda(std::shared_ptr<TPlanoVendasDto> planoVenda)
{
    // Other holders of the old record see it emptied too. Passing the record already held also
    // empties it, since both pointers name one object.
    if (fRegistro) fRegistro->Clear();
    fRegistro = planoVenda ? std::move(planoVenda) : std::make_shared<TPlanoVendasDto>();
}

void TplanoVendasBlo::Gravar()
{
    TPlanoVendasDto &r = *fRegistro;
    try {
        QSqlQuery q(fConector->database());
        // The new key overwrites any id the record had, so saving a plan read earlier adds another
        // row.
        r.IdPlanoVenda = int(nextKeys(fConector->database(), QStringLiteral("plano_vendas"), 1).first());

        const Colunas cols = {
            {QStringLiteral("idPlanoVenda"), QVariant(qint64(r.IdPlanoVenda))},
            {QStringLiteral("nome"), r.Nome},
            {QStringLiteral("ativo"), r.Ativo},
            {QStringLiteral("entradaMin"), money(r.EntradaMin)},
            {QStringLiteral("descontoMax"), money(r.DescontoMax)},
            {QStringLiteral("acrescimoMax"), money(r.AcrescimoMax)},
            {QStringLiteral("juros"), money(r.Juros)},
            {QStringLiteral("comissao"), money(r.Comissao)},
            {QStringLiteral("intervalo"), r.Intervalo},
            {QStringLiteral("codTipoPgEnt"), r.CodTipoPgEnt},
            {QStringLiteral("codTipoPgPar"), r.CodTipoPgPar},
            {QStringLiteral("baixarEntrada"), r.BaixarEntrada},
        };
        // setLines and bindAll take the same list, so a column added to cols reaches both the
        // statement and its values.
        prepare(q, QStringLiteral("INSERT INTO plano_vendas\nSET\n") + setLines(cols));
        bindAll(q, cols);
        exec(q);
    } catch (const EMavoError &e) {
        // Keeps the record from carrying a key whose insert failed.
        r.IdPlanoVenda = 0;
        throw EMavoError(ErroBanco::wrap(QStringLiteral("TplanoVendasBlo.Gravar: Erro ao Gravar plano de venda."),
                                          e.message()));
    }
}
