#pragma once
#include "core/Currency.h"
#include "core/ReturnRecords.h"

#include <QString>
#include <functional>
#include <memory>

class AMiniImpressora;
class ATEF;
class TVenda;

// The paper of a sale on the station's receipt printer: the non-fiscal receipt, one ticket per
// whole unit, the promissory note and the card vouchers. Nothing prints when the station has no
// receipt printer; printer failures are shown and never reach the caller.
class TReciboVenda {
public:
    explicit TReciboVenda(TVenda &venda);

    void Imprimir();
    void ImprimirPreVenda();
    void ImprimirPromissoria();
    // Value: go on (printed, or the operator gave up the voucher); HasError: not printed.
    TReturnBoolean ImprimirTEF(const QString &NumeroControle);
    void ReimprimirTEF();
    void CancelarTEF();

    // The card client used; InstanciaTEF when none is given.
    void SetTEF(std::shared_ptr<ATEF> tef) { fTEF = std::move(tef); }
    // The retry question "Deseja continuar a impressão do Comprovante?": true for "Sim".
    // The dialog TfrmReimprimir by default.
    static std::function<bool()> PerguntarReimprimir;

    // pt_BR formats fixed in code, whatever the machine's locale.
    static QString Fixo(Currency v, int decimais);          // 1234,50
    static QString Numero(Currency v);                      // 1.234,50
    static QString Moeda(Currency v);                       // R$ 1.234,50
    static QString DataHora(const QDate &d, const QTime &t); // 15/12/2026 10:30:00

private:
    bool semImpressora() const;
    bool imprimirComprovanteTEF(const QString &NumeroControle);
    ATEF *tef() const;
    bool retentarAteImprimir(const QString &NumeroControle);

    TVenda &fVenda;
    std::shared_ptr<ATEF> fTEF;
};
