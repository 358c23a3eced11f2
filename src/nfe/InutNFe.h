#pragma once
// The request to void a range of note numbers (inutNFe). GerarXML empties the writer's output and
// alerts, writes the unsigned request (the signature block only when it holds a reference URI) and
// answers true when no check raised an alert; it never raises. The reply goes to RetInutNFe.
#include "fiscal_xml/Conversao.h"
#include "fiscal_xml/Gerador.h"
#include "fiscal_xml/Leitor.h"
#include "fiscal_xml/Signature.h"
#include "nfe/RetInutNFe.h"
#include <QString>

class TinutNFe {
public:
    TLeitor Leitor;
    TGerador Gerador;
    TfisTipoAmbiente tpAmb = taProducao;
    int cUF = 0;
    int ano = 0;            // two digits or four (a year above 2000 is written less 2000)
    QString CNPJ;           // only its digits are written
    int modelo = 0;         // 55 or 65
    int serie = 0;
    int nNFIni = 0;
    int nNFFin = 0;
    QString xJust;
    QString Versao;         // versao attribute ("4.00")
    TRetInutNFe RetInutNFe;
    TSignature signature;
    QString XML;
    QString IDInutilizacao; // "ID" + 41 digits, set by GerarXML

    bool GerarXML();
};
