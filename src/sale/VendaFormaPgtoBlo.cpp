/*
 * Runs one query over tipo_pg and turns each row into a new payment line; value, dates and role
 * keep the defaults set by the line's constructor.
 */
#include "sale/VendaFormaPgtoBlo.h"

#include "core/Connection.h"
#include "sale/SqlValues.h"

#include <QSqlQuery>

std::shared_ptr<TListaFormaPgto> TFormaPgtoBlo::GetListaFormaPgto() const
{
    QSqlQuery q(fConector->database());
    q.setForwardOnly(true);
    SqlValues::prepare(q, QStringLiteral("SELECT\n  codTipoPg,\n  descricao,\n  parcelado,\n  tPag\nFROM tipo_pg\n"
                                         "ORDER BY\n  codtipoPg"));
    SqlValues::exec(q);
    auto lista = std::make_shared<TListaFormaPgto>();
    while (q.next()) {
        auto f = std::make_shared<TFormaPgtoDto>();
        f->CodTipoPg = SqlValues::text(q, "codTipoPg");
        f->Descricao = SqlValues::text(q, "descricao");
        f->Parcelado = SqlValues::text(q, "parcelado") == QLatin1String("S");
        bool ok = false;
        const int tPag = SqlValues::text(q, "tPag").trimmed().toInt(&ok);
        // When tPag is not a whole number, ok is false and the line becomes Dinheiro without TEF;
        // " 03 " is trimmed and read as 3.
        f->SetTipoNFCe(ok ? TipoNFCeDeNumero(tPag) : TTipoNFCe::Dinheiro);
        f->TEF = ok && TipoNFCeEhCartao(TipoNFCeDeNumero(tPag));
        lista->Add(std::move(f));
    }
    return lista;
}
