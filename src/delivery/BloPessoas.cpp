/*
 * Finds customers by appending one condition to the default select. Tax ids and phones are reduced
 * to digits first, names only trimmed.
 */
#include "delivery/BloPessoas.h"

#include "core/StringUtils.h"

namespace delivery {

TReturnObjLst<TPessoasDto> TPessoasBlo::SelectByCpfCnpj(const QString &CpfCnpj)
{
    QStringList sql = GetDefaultSelect();
    sql << QStringLiteral("WHERE cpfCnpj = ?");
    return GetList(sql, {SomenteNumeros(CpfCnpj).trimmed()});
}

TReturnObjLst<TPessoasDto> TPessoasBlo::SelectByNome(const QString &Nome)
{
    QStringList sql = GetDefaultSelect();
    sql << QStringLiteral("WHERE razaoSocial = ?");
    return GetList(sql, {Nome.trimmed()});
}

TReturnObjLst<TPessoasDto> TPessoasBlo::SelectByCel(const QString &Cel)
{
    const QString digitos = SomenteNumeros(Cel);
    QStringList sql = GetDefaultSelect();
    // "%%" would match every person who has any phone at all.
    if (digitos.isEmpty()) {
        // An impossible condition still goes through GetList, so the caller gets an ordinary empty
        // result.
        sql << QStringLiteral("WHERE 1 = 0");
        return GetList(sql);
    }
    // "(11) 98765" becomes "%1198765%": the digits may stand anywhere in the column but must be
    // adjacent there.
    const QString padrao = QLatin1Char('%') + digitos + QLatin1Char('%');
    sql << QStringLiteral("WHERE cel LIKE ?") << QStringLiteral("   OR tel LIKE ?");
    return GetList(sql, {padrao, padrao});
}

}  // namespace delivery
