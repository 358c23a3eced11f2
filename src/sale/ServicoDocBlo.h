#pragma once
#include "core/ReturnRecords.h"
#include "sale/ServicoDocDto.h"

#include <memory>

class TConexao;
class TVendaDto;

// Builds the service document of a sale from its service items and saves it into
// `servicos` / `servicos_itens`. It records the document with its RPS status only.
class TServicoBlo {
public:
    // No connection raises EParamError "Informe um conector".
    explicit TServicoBlo(TConexao *conector);
    // The same, then SetVenda; a failure raises its message.
    TServicoBlo(TConexao *conector, const TVendaDto *dtoVenda);

    TServico *Registro() const { return dtoServ.get(); }
    // Clears the current document and makes the given one current.
    void SetRegistro(std::unique_ptr<TServico> servico);

    // Fills the document from the sale's active service items; on failure it is left empty.
    TReturnBoolean SetVenda(const TVendaDto *dtoVenda);
    // Completes the line's taxes from its product and adds it; Value = index, -1 on failure.
    TReturnInteger AddItem(std::unique_ptr<TServicoItemDto> item);
    void CalcularTotais();
    // Saves the document as a new one, the sale's earlier documents cancelled.
    TReturnBoolean Gravar();
    void Cancelar();
    TServico *Select(int id);
    void Clear();

private:
    TConexao *fConector;
    std::unique_ptr<TServico> dtoServ;
};
