#pragma once
#include "sale/PlanoVendasDto.h"

#include <memory>

class TConexao;

// Reads sales plans by id and inserts new ones. Plan records are shared: a sale that
// attaches the held record keeps it alive after this object is gone or holds another.
class TplanoVendasBlo {
public:
    explicit TplanoVendasBlo(TConexao *conector);

    void Clear();
    const std::shared_ptr<TPlanoVendasDto> &Registro() const { return fRegistro; }

    // Novo true: a new record for the caller; false: the held record, emptied first.
    std::shared_ptr<TPlanoVendasDto> SelectPlanoVenda(int id, bool Novo);
    // Empties the held record, then holds the given one (a new empty one when none).
    // A given record is never freed here: whoever else holds it keeps it.
    void NewPlanoVenda(std::shared_ptr<TPlanoVendasDto> planoVenda);
    // Inserts the held record as a new plan; raises with the id back at 0 on failure.
    void Gravar();

private:
    TConexao *fConector;
    std::shared_ptr<TPlanoVendasDto> fRegistro;
};
