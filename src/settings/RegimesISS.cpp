/*
 * Builds the ISS regime list for a municipality by turning its code text into a number and
 * choosing on it. Some codes append items to a shared base of five, others replace the whole list
 * because descriptions differ, and the rest fall through to a prefix test.
 */
#include "settings/RegimesISS.h"

QStringList RegimesISS(const QString &codCidade)
{
    const QStringList base = {QStringLiteral("[1] Normal"), QStringLiteral("[2] Estimativa"), QStringLiteral("[3] Isenta"),
                              QStringLiteral("[4] Não-Incidência"), QStringLiteral("[5] Imune")};
    bool ok = false;
    const int codigo = codCidade.trimmed().toInt(&ok);
    // Empty or non-numeric text ends here with the five base items.
    if (!ok) return base;
    switch (codigo) {
    case 1302603: case 1400605: case 2211001: case 2312908: case 2910800: case 2927408: case 3106200:
        return base + QStringList{QStringLiteral("[6] MEI"), QStringLiteral("[7] Tributada Simples Nacional")};
    case 2303709:
        return base + QStringList{QStringLiteral("[6] ISS Devido a Outro Município"), QStringLiteral("[7] Optantes do Simples Nacional")};
    case 2304400:
        return {QStringLiteral("[1] Normal"), QStringLiteral("[2] Estimativa (DDS - Fortaleza(CE))"), QStringLiteral("[3] Isenta"),
                QStringLiteral("[4] Não-Incidência"), QStringLiteral("[5] Imune"),
                QStringLiteral("[6] ISS Devido a Outro Município (DDS - Fortaleza(CE))"),
                QStringLiteral("[7] Optantes do Simples Nacional"), QStringLiteral("[8] Exigibilidade Suspensa por Decisão Judicial"),
                QStringLiteral("[9] Exigibilidade Suspensa por Procedimento Administrativo")};
    case 2305506:
        return {QStringLiteral("[1] Normal"), QStringLiteral("[2] Estimativa"), QStringLiteral("[3] Isento de ISSQN"),
                QStringLiteral("[4] Não-Incidência"), QStringLiteral("[5] Imune"), QStringLiteral("[6] Não Tributável")};
    default:
        break;
    }
    // Reached only by codes without a case of their own. For example 2408102 starts with "24" and
    // gets [1] to [5] and then [7], with no [6].
    if (QString::number(codigo).startsWith(QStringLiteral("24")))
        return base + QStringList{QStringLiteral("[7] Tributada Simples Nacional")};
    return base;
}
