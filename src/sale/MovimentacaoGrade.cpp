/*
 * Publishes the fields of variants and grid lines by name, and adds one left join to each
 * framework select so that the joined value, a variant's stock or a grid line's variant name,
 * arrives with the row.
 */
#include "sale/MovimentacaoGrade.h"

TGradeDto::TGradeDto()
{
    publish({{QLatin1StringView("IdGrade"), &IdGrade}, {QLatin1StringView("IdProduto"), &IdProduto},
             {QLatin1StringView("Nome"), &Nome}, {QLatin1StringView("Estoque"), &Estoque}});
}

QStringList TGradeBlo::GetDefaultSelect()
{
    // The join matches variant and product together; as a LEFT JOIN it keeps variants that have no
    // stock row.
    return ComJuncoes(TBLO::GetDefaultSelect(), {QStringLiteral("  e.estoque,")},
                      {QStringLiteral("  LEFT JOIN estoque_grade AS e ON (e.idGrade = grade.idgrade AND e.idProduto = grade.idProduto)")});
}

TItensGradeDto::TItensGradeDto()
{
    publish({{QLatin1StringView("IdItensGrade"), &IdItensGrade}, {QLatin1StringView("IdMovimentacaoItem"), &IdMovimentacaoItem},
             {QLatin1StringView("IdGrade"), &IdGrade}, {QLatin1StringView("Grade"), &Grade},
             {QLatin1StringView("Qtde"), &Qtde}});
}

QStringList TItensGradeBlo::GetDefaultSelect()
{
    return ComJuncoes(TBLO::GetDefaultSelect(), {QStringLiteral("  g.nome AS grade,")},
                      {QStringLiteral("  LEFT JOIN grade AS g ON (g.idGrade = itens_grade.idGrade)")});
}

TReturnObjLst<TItensGradeDto> TItensGradeBlo::SelectByIdMovimentacaoItem(qint64 aValue)
{
    QStringList sql = GetDefaultSelect();
    // The id is a number, so it can be written into the text without quoting.
    sql << QStringLiteral("WHERE itens_grade.idMovimentacaoItem = ") + QString::number(aValue)
        << QStringLiteral("ORDER BY itens_grade.idItensGrade");
    return GetList(sql);
}
