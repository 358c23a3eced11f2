#pragma once
#include <QChar>
#include <QtGlobal>

class TConexao;
class TSATDto;

// The mark of the CF-e a SAT or MF-e device authorised for a counter sale (table vendas_cfe):
// written as soon as the device answers and read back with the sale, so that the sale is finished
// with that CF-e or the CF-e is cancelled, and the device is never asked for a second one.
// Its status: 'P' the request went (or may have gone) to the device, written with the sale before
// it goes out; 'E' issued; 'X' its cancellation asked of the device, written before it goes out;
// 'C' cancelled on the device. A 'P' or 'X' sale is settled by asking the device, never sent again.
// It never commits; a refused statement raises EMavoError.
class TCFeVendaBlo {
public:
    explicit TCFeVendaBlo(TConexao *conector) : fConector(conector) {}

    // The sale's status letter, or a null QChar when it has no row.
    QChar Situacao(qint64 idVenda);
    // The request of the sale's CF-e is about to go to the device ('P', no number nor key yet).
    void Pendente(qint64 idVenda);
    // The device holds nothing of the sale's request: its 'P' row goes.
    void DescartarPendente(qint64 idVenda);
    // The cancellation of the sale's issued CF-e is about to go to the device ('E' to 'X'), or the
    // device refused it ('X' back to 'E').
    void PedirCancelamento(qint64 idVenda);
    void DesistirCancelamento(qint64 idVenda);
    // The same intent for the earlier sale whose CF-e movement carries that key ('E' or a standing
    // 'X' to 'X'; a sale without a row gets one; a 'C' stays); answers the sale. EMavoError when no
    // CF-e movement has the key.
    qint64 PedirCancelamentoDaChave(const QString &chave);

    // The device's answer (serial, number, key, date and time) as the sale's issued CF-e.
    void Gravar(qint64 idVenda, const TSATDto &cfe);
    // The sale's issued CF-e ('E', or 'X' still standing) into cfe; false, cfe untouched, when the sale has none.
    bool Ler(qint64 idVenda, TSATDto &cfe);
    // The sale's CF-e was cancelled on the device: it no longer counts as issued.
    void Cancelar(qint64 idVenda);

private:
    TConexao *fConector;
};
