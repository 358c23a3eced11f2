#include "sale/MovimentacaoGrade.h"
#include "core/ClassErrors.h"
#include "core/Connection.h"
#include "sale/SqlValues.h"

#include <QSqlQuery>

TGradeBlo::TGradeBlo(TConexao *conector) : fConector(conector)
{
    if (!conector) throw EParamError(QStringLiteral("Informe um conector"));
}

QString TGradeBlo::GetDefaultSelect()
{
    return QStringLiteral("SELECT\n  e.estoque,\n  grade.idGrade,\n  grade.idProduto,\n  grade.nome\nFROM grade\n"
                          "  LEFT JOIN estoque_grade AS e ON (e.idGrade = grade.idgrade AND e.idProduto = grade.idProduto)");
}

TReturnValue<std::shared_ptr<std::vector<TGradeDto>>> TGradeBlo::SelectByIdProduto(qint64 idProduto) const
{
    TReturnValue<std::shared_ptr<std::vector<TGradeDto>>> r;
    try {
        QSqlQuery q(fConector->database());
        SqlValues::prepare(q, GetDefaultSelect() + QStringLiteral("\nWHERE grade.idProduto = ?\nORDER BY grade.idGrade"));
        q.addBindValue(idProduto);
        SqlValues::exec(q);
        auto lista = std::make_shared<std::vector<TGradeDto>>();
        while (q.next())
            lista->push_back({SqlValues::int64(q, "idGrade"), SqlValues::int64(q, "idProduto"), SqlValues::text(q, "nome"),
                              SqlValues::money(q, "estoque").roundedHalfEven(2)});
        r.Value = lista;
        r.HasError = false;
    } catch (const EMavoError &e) {
        r.Mensage = e.message();
    }
    return r;
}

TReturnBoolean TGradeBlo::Post(TGradeDto &dto) const
{
    TReturnBoolean r;
    try {
        QSqlQuery q(fConector->database());
        SqlValues::prepare(q, dto.IdGrade > 0 ? QStringLiteral("UPDATE grade SET idProduto = ?, nome = ? WHERE idGrade = ?")
                                              : QStringLiteral("INSERT INTO grade (idProduto, nome) VALUES (?, ?)"));
        q.addBindValue(dto.IdProduto);
        q.addBindValue(dto.Nome);
        if (dto.IdGrade > 0) q.addBindValue(dto.IdGrade);
        SqlValues::exec(q);
        if (dto.IdGrade <= 0) dto.IdGrade = q.lastInsertId().toLongLong();
        r.HasError = false;
        r.Value = true;
    } catch (const EMavoError &e) {
        r.Mensage = e.message();
    }
    return r;
}

TItensGradeBlo::TItensGradeBlo(TConexao *conector) : fConector(conector)
{
    if (!conector) throw EParamError(QStringLiteral("Informe um conector"));
}

QString TItensGradeBlo::GetDefaultSelect()
{
    return QStringLiteral("SELECT\n  g.nome AS grade,\n  itens_grade.idItensGrade,\n  itens_grade.idMovimentacaoItem,\n"
                          "  itens_grade.idGrade,\n  itens_grade.qtde\nFROM itens_grade\n"
                          "  LEFT JOIN grade AS g ON (g.idGrade = itens_grade.idGrade)");
}

TReturnValue<std::shared_ptr<TListaItensGrade>> TItensGradeBlo::SelectByIdMovimentacaoItem(qint64 aValue) const
{
    TReturnValue<std::shared_ptr<TListaItensGrade>> r;
    try {
        QSqlQuery q(fConector->database());
        SqlValues::prepare(q, GetDefaultSelect() + QStringLiteral("\nWHERE itens_grade.idMovimentacaoItem = ?\nORDER BY itens_grade.idItensGrade"));
        q.addBindValue(aValue);
        SqlValues::exec(q);
        auto lista = std::make_shared<TListaItensGrade>();
        while (q.next()) {
            auto g = std::make_unique<TItensGradeDto>();
            g->IdItensGrade = SqlValues::int64(q, "idItensGrade");
            g->IdMovimentacaoItem = SqlValues::int64(q, "idMovimentacaoItem");
            g->IdGrade = SqlValues::int64(q, "idGrade");
            g->Grade = SqlValues::text(q, "grade");
            g->Qtde = SqlValues::integer(q, "qtde");
            lista->push_back(std::move(g));
        }
        r.Value = lista;
        r.HasError = false;
    } catch (const EMavoError &e) {
        r.Mensage = e.message();
    }
    return r;
}

TReturnBoolean TItensGradeBlo::Post(TItensGradeDto &dto) const
{
    TReturnBoolean r;
    try {
        QSqlQuery q(fConector->database());
        SqlValues::prepare(q, dto.IdItensGrade > 0
                                  ? QStringLiteral("UPDATE itens_grade SET idMovimentacaoItem = ?, idGrade = ?, qtde = ? WHERE idItensGrade = ?")
                                  : QStringLiteral("INSERT INTO itens_grade (idMovimentacaoItem, idGrade, qtde) VALUES (?, ?, ?)"));
        q.addBindValue(dto.IdMovimentacaoItem);
        q.addBindValue(dto.IdGrade);
        q.addBindValue(dto.Qtde);
        if (dto.IdItensGrade > 0) q.addBindValue(dto.IdItensGrade);
        SqlValues::exec(q);
        if (dto.IdItensGrade <= 0) dto.IdItensGrade = q.lastInsertId().toLongLong();
        r.HasError = false;
        r.Value = true;
    } catch (const EMavoError &e) {
        r.Mensage = e.message();
    }
    return r;
}
