#pragma once
// Body of the situation query of one note (consSitNFe). GerarXML empties the writer's output and
// alerts, writes the message and answers true when no field check raised an alert; it never raises.
#include "fiscal_xml/Conversao.h"
#include "fiscal_xml/Gerador.h"
#include <QString>

class TConsSitNFe {
public:
    TGerador Gerador;
    TfisTipoAmbiente tpAmb = taProducao;
    QString chNFe;    // access key, 44 digits
    QString Versao;   // versao attribute ("4.00")

    bool GerarXML();
};
