#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// The card-payment client of the run. Errors raise EMavoError.
class ATEF {
public:
    virtual ~ATEF() = default;
    virtual bool FinalizaDia() = 0;
    // The voucher lines of a transaction of this run (customer copy, then shop copy), or of the
    // last administrative operation whatever the control number.
    virtual QStringList GetImpressao(const QString &NumeroControle) = 0;
    virtual bool ReimpressaoCupom() = 0;
    virtual bool CancelamentoPagamento(const QString &NumeroControle) = 0;
    virtual bool FinalizaTransacao() = 0;
};

// Picks the client that the configuration file's TEF / Tipo names (0 DPOS, 1 SiTef).
// Clients register themselves at start-up; a kind nobody registered gives none.
class TTEFFactory {
public:
    using Criador = std::function<std::shared_ptr<ATEF>()>;
    static void Registrar(int tipo, Criador criador);
    // Raises "TTEFFactory.GetTTEF: " + the cause.
    static std::shared_ptr<ATEF> GetTTEF();
};

// The program's card-payment client, present only when TEF is on and the client was made.
extern std::shared_ptr<ATEF> InstanciaTEF;
