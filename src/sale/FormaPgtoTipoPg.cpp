/*
 * Looks up the shop's payment types and classifies their NFC-e kinds. Queries extend the default
 * select of the base class, and the resulting list is searched by code in memory.
 */
#include "sale/FormaPgtoTipoPg.h"
#include "core/ClassErrors.h"

#include <QMetaEnum>

QString NomeTipoNFCe(TTipoNFCe t)
{
    const char *nome = QMetaEnum::fromType<TTipoNFCe>().valueToKey(int(t));
    // Placeholders are real enumerators and have names; this fallback serves values outside the
    // enum, so 120 gives "null_120".
    return nome ? QString::fromLatin1(nome) : QStringLiteral("null_%1").arg(int(t), 2, 10, QLatin1Char('0'));
}

TTipoNFCe TipoNFCeDeNumero(int numero)
{
    // The enum names every number from 0 to 99, so the cast always meets an enumerator.
    return numero >= 0 && numero <= 99 ? TTipoNFCe(numero) : TTipoNFCe::Sem;
}

bool TipoNFCeEhCartao(TTipoNFCe t)
{
    const int n = int(t);
    // The voucher kinds 10 to 13 count as cards too.
    return n == 3 || n == 4 || (n >= 10 && n <= 13);
}

TTipoPgDto::TTipoPgDto()
{
    publish({{QLatin1StringView("CodTipoPg"), &CodTipoPg}, {QLatin1StringView("Descricao"), &Descricao},
             {QLatin1StringView("Parcelado"), &Parcelado}, {QLatin1StringView("TPag"), &TPag}});
}

TTipoPgDto *TListaTipoPg::Find(const QString &CodTipoPg) const
{
    // Linear search; the first match wins, and the pointer refers to the list's own item.
    for (TTipoPgDto *t : *this)
        if (t->CodTipoPg.Value() == CodTipoPg) return t;
    return nullptr;
}

TTipoPgBlo::TTipoPgBlo(TConexao *conector) : TBLO(conector), fRegistro(std::make_unique<TTipoPgDto>())
{
    if (!conector) throw EParamError(QStringLiteral("Informe um conector"));
    // The base class works on this record, while fRegistro keeps ownership.
    SetDto(fRegistro.get());
}

TReturnListaTipoPg TTipoPgBlo::SelecionarPorTipoNFCe(TTipoNFCe tipo)
{
    QStringList sql = GetDefaultSelect();
    sql << QStringLiteral("WHERE tPag = ") + QString::number(int(tipo)) << QStringLiteral("ORDER BY tipo_pg.codTipoPg");
    return GetList(sql);
}

TReturnListaTipoPg TTipoPgBlo::SelectDistinctTipoNFCe()
{
    // One row per kind: the lowest code of each (a plain GROUP BY would pick any row).
    QStringList sql = GetDefaultSelect();
    // If codes 03 and 07 both have kind 3, only 03 is returned.
    sql << QStringLiteral("WHERE") << QStringLiteral("  tPag IN (1, 2, 3, 99)")
        << QStringLiteral("  AND codTipoPg = (SELECT MIN(t2.codTipoPg) FROM tipo_pg AS t2 WHERE t2.tPag = tipo_pg.tPag)")
        << QStringLiteral("ORDER BY tPag");
    return GetList(sql);
}
