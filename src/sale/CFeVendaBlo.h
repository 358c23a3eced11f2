#pragma once
#include <QtGlobal>

class TConexao;
class TSATDto;

// The mark of the CF-e a SAT or MF-e device authorised for a counter sale (table vendas_cfe):
// written as soon as the device answers and read back with the sale, so that the sale is finished
// with that CF-e or the CF-e is cancelled, and the device is never asked for a second one.
// It never commits; a refused statement raises EMavoError.
class TCFeVendaBlo {
public:
    explicit TCFeVendaBlo(TConexao *conector) : fConector(conector) {}

    // The device's answer (serial, number, key, date and time) as the sale's issued CF-e.
    void Gravar(qint64 idVenda, const TSATDto &cfe);
    // The sale's issued CF-e into cfe; false, cfe untouched, when the sale has none.
    bool Ler(qint64 idVenda, TSATDto &cfe);
    // The sale's CF-e was cancelled on the device: it no longer counts as issued.
    void Cancelar(qint64 idVenda);

private:
    TConexao *fConector;
};
