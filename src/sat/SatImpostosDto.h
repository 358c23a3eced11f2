/*
 * Holds the tax figures of one CF-e item as plain values, one struct per tax, gathered in a single
 * aggregate. Each Clear assigns a freshly constructed object over the current one, so the member
 * initialisers are the one definition of the empty state and a new member is reset without
 * touching Clear. The CST conversions go through SatCst; parsing yields an optional, so a caller
 * has to test it before using the code.
 */
#pragma once
#include "core/Currency.h"
#include "sat/SatEnumerators.h"

#include <QString>

// Taxes of one CF-e item; every part starts (and clears) to its listed empty value.

struct TLei12741 {
    Currency Nacional, Estadual, Municipal;  // approximate burden rates, percent
    void Clear() { *this = TLei12741(); }
};

struct TICMSSATDto {
    // The origin starts at a real value, so unlike the CST it cannot show whether anyone has set
    // it.
    TOrigemMercadoria orig = TOrigemMercadoria::omNacional;
    TCstCsosn CST = TCstCsosn::icmsVazio;
    Currency Percentual, Valor;
    QString CstToString() const { return SatCst::toString(CST); }
    static std::optional<TCstCsosn> StringToCst(const QString &cst) { return SatCst::icmsFromString(cst); }
    void Clear() { *this = TICMSSATDto(); }
};

struct TPISSATDto {
    TCstPis CST = TCstPis::pisVazio;
    Currency BaseCalculo, Percentual, Valor;
    QString CstToString() const { return SatCst::toString(CST); }
    static std::optional<TCstPis> StringToCst(const QString &cst) { return SatCst::pisFromString(cst); }
    void Clear() { *this = TPISSATDto(); }
};

struct TPISSTSATDto {
    Currency BaseCalculo, Percentual, Valor;
    void Clear() { *this = TPISSTSATDto(); }
};

struct TCOFINSSATDto {
    TCstCofins CST = TCstCofins::cofVazio;
    Currency BaseCalculo, Percentual, Valor;
    QString CstToString() const { return SatCst::toString(CST); }
    static std::optional<TCstCofins> StringToCst(const QString &cst) { return SatCst::cofinsFromString(cst); }
    void Clear() { *this = TCOFINSSATDto(); }
};

struct TCOFINSSTSATDto {
    Currency BaseCalculo, Percentual, Valor;
    void Clear() { *this = TCOFINSSTSATDto(); }
};

struct TISSQNSATDto {
    Currency vDeducISSQN, BaseCalculo, vAliq, vISSQN;
    int cMunFG = 0;
    int cListServ = 0;
    QString cServTribMun;
    int cNatOp = 0;
    bool IncentivoFisc = false;
    void Clear() { *this = TISSQNSATDto(); }
};

struct TImpostosSATDto {
    TLei12741 Lei12741;
    TICMSSATDto ICMS;
    TPISSATDto PIS;
    TPISSTSATDto PISST;
    TCOFINSSATDto COFINS;
    TCOFINSSTSATDto COFINSST;
    TISSQNSATDto ISSQN;
    // Replaces all the parts at once, so it does not depend on their own Clear methods.
    void Clear() { *this = TImpostosSATDto(); }
};
