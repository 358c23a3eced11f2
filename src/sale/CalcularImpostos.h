#pragma once
#include "core/Currency.h"

#include <QString>

// Value holders of one line's taxes; rates and percentages are percent values (18.00 = 18 %).
struct TICMS {
    Currency Valor, Aliquota, PercentRed, BC;
    QString CST;
};

struct TICMSST {
    Currency Valor, Aliquota, PercentAgr, PercentRed, BC;
};

// One holder type for each of PIS, COFINS and IPI.
struct TPisCofinsIpi {
    Currency Valor, Aliquota, BC;
    QString CST;
};

struct TFCP {
    Currency Valor, Aliquota, BC;
};

// The taxes of one document line: the caller sets the line's values and writes the rates
// into the holders, then Calcular fills bases and values (money rounded to two decimals).
class TcalcularImpostos {
public:
    TcalcularImpostos() = default;

    TICMS &ICMS() { return fIcms; }
    TICMSST &ICMSST() { return fIcmsSt; }
    TPisCofinsIpi &PIS() { return fPis; }
    TPisCofinsIpi &COMFINS() { return fCofins; }
    TPisCofinsIpi &IPI() { return fIpi; }
    TFCP &FCP() { return fFCP; }
    TFCP &FCPST() { return fFCPST; }
    TFCP &FCPSTRet() { return fFCPSTRet; }
    const TICMS &ICMS() const { return fIcms; }
    const TICMSST &ICMSST() const { return fIcmsSt; }
    const TPisCofinsIpi &PIS() const { return fPis; }
    const TPisCofinsIpi &COMFINS() const { return fCofins; }
    const TPisCofinsIpi &IPI() const { return fIpi; }
    const TFCP &FCP() const { return fFCP; }
    const TFCP &FCPST() const { return fFCPST; }
    const TFCP &FCPSTRet() const { return fFCPSTRet; }

    // Each raises EParamError and keeps the former value when the value is refused.
    void SetQtde(Currency v);                  // > 0
    void SetValorUnit(Currency v);             // >= 0
    void SetValorDesconto(Currency v);         // >= 0
    void SetValorOutrasDespesas(Currency v);   // >= 0
    void SetValorSeguro(Currency v);           // >= 0
    void SetFrete(int modalidade, Currency v); // >= 0

    Currency Qtde() const { return fQtde; }
    Currency ValorUnit() const { return fValUn; }
    Currency ValorDesconto() const { return fDesconto; }
    Currency ValorOutrasDespesas() const { return fOutrDesp; }
    Currency ValorSeguro() const { return fSeguro; }
    Currency Frete() const { return fFrete; }
    int ModFrete() const { return fModFrete; }

    // Quantity x unit value, rounded to two decimals.
    Currency GetSubTotal() const;
    void Calcular();
    // Clears quantity, unit value, the ICMS CST and every base, rate, value and ICMS/ICMS-ST
    // percentage; keeps discount, other expenses, insurance, freight, modality and the
    // CST of PIS, COFINS and IPI.
    void Limpar();

private:
    Currency fQtde, fValUn, fOutrDesp, fSeguro, fDesconto;
    int fModFrete = 0;
    Currency fFrete;
    TICMS fIcms;
    TICMSST fIcmsSt;
    TPisCofinsIpi fPis, fCofins, fIpi;
    TFCP fFCPST, fFCP, fFCPSTRet;
};
