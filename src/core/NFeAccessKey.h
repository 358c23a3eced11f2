#pragma once
#include "core/ReturnRecords.h"
#include <QDateTime>
#include <QString>
#include <QStringList>

// Building and checking the 44-digit access key of an NF-e / NFC-e, for any part of the program
// (the fiscal numbering of a sale included), without the fiscal XML layer.

// A string list whose Add ignores an empty text (and answers 0).
class TStringListNFe : public QStringList {
public:
    int Add(const QString &s);
};

// Builds the key from its parts. Padding never cuts: a part longer than its width stays whole
// and the key is longer than 44 (callers refuse such input). A part holding a non-digit makes
// GeraID raise the modulo-11 conversion error (EMavoError).
class TGeraChaveNFe {
public:
    TGeraChaveNFe(int modelo, int ambiente);

    int fModelo;              // kept; not used by the build
    int fAmbiente;            // kept; not used by the build
    TStringListNFe Texto;     // auxiliary; not used by the build
    QString versao = QStringLiteral("3.10");

    // inputs
    int cUF = 0;
    QDateTime dhEmi;
    QString CnpjCpf;
    QString modelo;
    int serie = 0;
    int nNF = 0;
    int tpEmis = 0;
    QString cNF;
    // outputs
    QString ID;               // "NFe" + key
    int cDV = 0;

    bool GeraID();
    QString getID() const { return ID; }
};

// The numeric code (cNF) of a new key: drawn from the system's random source, 0..99,999,998,
// never one the authority refuses for that document number (CodigoNumericoAceito).
int SortearCodigoNumerico(int numeroDocumento);
// False for the trivial codes (0, 11111111 ... 99999999, 12345678 ... 90123456, 1234567) and for
// the document's own number.
bool CodigoNumericoAceito(int codigo, int numeroDocumento);

// Splits a key given by a user or another system and checks it; never raises.
class TValidaChaveNFe {
public:
    explicit TValidaChaveNFe(const QString &chave);

    void SetChaveNFe(const QString &chave);
    TReturnBoolean GetResultado() const { return fResultado; }

    QString Chave() const { return fChave; }
    QString UF() const { return fUF; }
    QString Ano() const { return fAno; }
    QString Mes() const { return fMes; }
    QString Cnpj() const { return fCnpj; }
    QString Modelo() const { return fModelo; }
    QString Serie() const { return fSerie; }
    int Numero() const;
    QString Tipo() const { return fTipo; }
    QString CodAcesso() const { return fCodAcesso; }
    QString DV() const { return fDV; }

private:
    void validar();

    QString fChave, fUF, fAno, fMes, fCnpj, fModelo, fSerie, fNumero, fTipo, fCodAcesso, fDV;
    TReturnBoolean fResultado;
};
