#pragma once
#include "core/ObjLst.h"
#include "core/ReturnRecords.h"

#include <QString>
#include <memory>

namespace delivery {

// The one-row rule of the selects by key: a failed select keeps its message; no row succeeds
// without a record; one row is the result (taken out of the list, owned by the result); more
// rows fail with "A quantidade de registros de <tabela> encontrada diverge de um.".
template <class T>
TReturnCustom<T> UmRegistro(const TReturnObjLst<T> &lista, const QString &tabela)
{
    TReturnCustom<T> r;
    r.Clear();
    if (lista.HasError) {
        r.Mensage = lista.Mensage;
        return r;
    }
    if (lista.Value->Count() > 1) {
        r.Mensage = QStringLiteral("A quantidade de registros de ") + tabela + QStringLiteral(" encontrada diverge de um.");
        return r;
    }
    if (T *unico = lista.Value->First()) r.Value.reset(lista.Value->Extract(unico));
    r.HasError = false;
    return r;
}

}  // namespace delivery
