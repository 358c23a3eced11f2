#pragma once
#include "core/ReturnRecords.h"
#include "sale/VendaDto.h"

#include <QString>
#include <memory>

class TConexao;
class TPessoaDto;

// The business object of one counter sale: holds its record, saves it as one row of
// `vendas` and one row of `itens_vendas` per item, reads it back and changes its status.
// Every statement binds all of its values; it never commits or rolls back.
class TVendaBlo {
public:
    explicit TVendaBlo(TConexao *conector);
    ~TVendaBlo();

    TVendaDto *Registro() const { return fRegistro.get(); }
    bool NewVenda() const { return fNewVenda; }
    void SetNewVenda(bool v) { fNewVenda = v; }

    void Clear();
    // Saves the held sale; failure: HasError with class name + CR + message.
    TReturnBoolean Gravar();
    // Reads sale `id` into the held record (nullptr when it does not exist, after telling
    // the operator). Arredondar reads unit prices rounded to cents by the server.
    TVendaDto *SelectVenda(qint64 id, bool Arredondar);
    // Marks the held sale's row cancelled.
    void Cancelar();
    // Marks cancelled the sale of that stock movement.
    void Cancelar(qint64 IdMovimentacao);
    // Sets the held sale pending and moves to it the postings of origin kind tpOrigemAnterior
    // with id IdOrigem.
    void ReabrirMobile(qint64 IdOrigem, const QString &tpOrigemAnterior = QStringLiteral("MOV"));

    TConexao *Conector() const { return fConector; }

private:
    // chavesItens: the new items' keys when taken beforehand (a new sale), else null.
    void gravar(const QList<qint64> *chavesItens);
    void lerPgtoParcial(qint64 idVenda);

    TConexao *fConector;
    std::unique_ptr<TVendaDto> fRegistro;
    std::unique_ptr<TPessoaDto> fCliente;
    std::unique_ptr<TPessoaDto> fVendedor;
    bool fNewVenda = true;
};
