#pragma once
// Body of the batch-receipt query (consReciNFe). GerarXML empties the writer's output and alerts,
// writes the message and answers true when no field check raised an alert; it never raises.
#include "fiscal_xml/Conversao.h"
#include "fiscal_xml/Gerador.h"
#include <QString>

class TConsReciDFe {
public:
    // ns: the text put in the start tag (xmlns="…"); sufixo: "NFe" for notes.
    TConsReciDFe(const QString &versao, const QString &ns, const QString &sufixo);

    TGerador Gerador;
    TfisTipoAmbiente tpAmb = taProducao;
    QString nRec;   // receipt number, 15 digits

    bool GerarXML();

private:
    QString m_versao, m_ns, m_sufixo;
};
