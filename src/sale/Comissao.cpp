/*
 * Holds commission records in an owning list and saves a single record to the comissoes table. The
 * list and the saver are independent: the saver works on a record the caller lends it through
 * SetComissao. Gravar chooses between insert and update by whether the record already has a
 * positive id, builds the statement to match, and binds the same fields in both cases.
 */
#include "sale/Comissao.h"
#include "core/ClassErrors.h"
#include "core/Connection.h"
#include "core/ErroBanco.h"
#include "sale/SqlValues.h"

#include <QSqlQuery>

int TListaComissaoDto::Add(std::unique_ptr<TComissaoDto> c)
{
    // Null is kept out here and in SetObjects, so Find and Objects can dereference entries without
    // testing them.
    if (!c) throw EParamError(QStringLiteral("Informe a comissão."));
    fItens.push_back(std::move(c));
    return int(fItens.size()) - 1;
}

TComissaoDto &TListaComissaoDto::Objects(int index) const
{
    if (index < 0 || index >= int(fItens.size()))
        throw EParamError(QStringLiteral("Comissão %1 fora da lista (%2 comissões).").arg(index).arg(fItens.size()));
    return *fItens[size_t(index)];
}

void TListaComissaoDto::SetObjects(int index, std::unique_ptr<TComissaoDto> c)
{
    // Called for its range check alone. The assignment below destroys the previous record, so
    // references and pointers obtained earlier for that position become invalid.
    Objects(index);
    if (!c) throw EParamError(QStringLiteral("Informe a comissão."));
    fItens[size_t(index)] = std::move(c);
}

TComissaoDto *TListaComissaoDto::Find(const QVariant &idVendedor) const
{
    bool ok = false;
    const int id = idVendedor.toInt(&ok);
    // A value that does not convert is not searched as 0, which would match a record whose seller
    // was never set.
    if (!ok) return nullptr;
    for (const auto &c : fItens)
        if (c->IdVendedor == id) return c.get();
    return nullptr;
}

TComissaoBlo::TComissaoBlo(TConexao *conector) : fConector(conector)
{
    if (!conector) throw EParamError(QStringLiteral("Informe um conector"));
}

void TComissaoBlo::Gravar(TReturnBoolean &result)
{
    result.Clear();
    if (!dto) {
        // A missing record is reported through the message, whereas a database failure raises.
        result.Mensage = QStringLiteral("Nenhuma comissão informada.");
        return;
    }
    try {
        const bool update = dto->IdComissao > 0;
        if (!update) {
            // The new id goes into the caller's record before the insert, so after a success the
            // caller can read it there.
            dto->IdComissao = SqlValues::nextKeys(fConector->database(), QStringLiteral("comissoes"), 1).first();
        }
        // MySQL accepts the SET form for INSERT too, which lets both statements share one list of
        // columns.
        QString sql = update ? QStringLiteral("UPDATE comissoes\n") : QStringLiteral("INSERT INTO comissoes\n");
        sql += QStringLiteral("SET\n  idComissao   = :idComissao,\n  idVendedor   = :idVendedor,\n"
                              "  idConta      = :idConta,\n  dtBase       = :dtBase,\n");
        // The same test guards the bind below; the two must stay alike or placeholder and value no
        // longer match. An update without this date leaves the stored one as it was.
        if (dto->DtFechamento.isValid()) sql += QStringLiteral("  dtFechamento = :dtFechamento,\n");
        sql += QStringLiteral("  tipo         = :tipo,\n  status       = :status,\n  vValor       = :vValor,\n"
                              "  historico    = :historico");
        // The key in the WHERE clause has its own placeholder, as :idComissao is already used in
        // the SET list; both are bound to the same id.
        if (update) sql += QStringLiteral("\nWHERE idComissao  = :idComissaoW");
        QSqlQuery q(fConector->database());
        SqlValues::prepare(q, sql);
        q.bindValue(QStringLiteral(":idComissao"), dto->IdComissao);
        q.bindValue(QStringLiteral(":idVendedor"), dto->IdVendedor);
        q.bindValue(QStringLiteral(":idConta"), dto->IdConta);
        q.bindValue(QStringLiteral(":dtBase"), SqlValues::date(dto->DtBase));
        if (dto->DtFechamento.isValid()) q.bindValue(QStringLiteral(":dtFechamento"), SqlValues::date(dto->DtFechamento));
        q.bindValue(QStringLiteral(":tipo"), dto->Tipo);
        q.bindValue(QStringLiteral(":status"), dto->Status);
        q.bindValue(QStringLiteral(":vValor"), SqlValues::money(dto->Valor));
        // Longer text is cut to 100 characters in the row, while the record keeps it whole.
        q.bindValue(QStringLiteral(":historico"), dto->Historico.left(100));
        if (update) q.bindValue(QStringLiteral(":idComissaoW"), dto->IdComissao);
        SqlValues::exec(q);
        result.HasError = false;
        result.Value = true;
    } catch (const EMavoError &e) {
        dto->IdComissao = 0;  // a later Gravar inserts it anew
        throw EMavoError(ErroBanco::wrapColon(QStringLiteral("TComissaoBlo.Gravar"), QStringLiteral("Erro ao Gravar Comissão.\r") + e.message()));
    }
}
