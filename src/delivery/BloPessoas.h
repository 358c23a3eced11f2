#pragma once
#include "core/Blo.h"
#include "delivery/DtoPessoas.h"

namespace delivery {

// The customers of the delivery import, looked up by tax id, name or phone. Every looked-up
// value is bound, never written into the statement. Raises nothing and never commits.
class TPessoasBlo : public TBLO<TPessoasDto> {
public:
    using TBLO::TBLO;
    // Whose `cpfCnpj` equals the digits of the argument.
    TReturnObjLst<TPessoasDto> SelectByCpfCnpj(const QString &CpfCnpj);
    // Whose `razaoSocial` equals the trimmed argument exactly.
    TReturnObjLst<TPessoasDto> SelectByNome(const QString &Nome);
    // Whose `cel` or `tel` contains the digits of the argument; a phone without digits finds nobody.
    TReturnObjLst<TPessoasDto> SelectByCel(const QString &Cel);
};

}  // namespace delivery
