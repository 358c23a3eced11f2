#pragma once
// Body of the service-status request (consStatServ). GerarXML empties the writer's output and
// alerts, writes the message and answers true when no field check raised an alert; it never raises.
#include "fiscal_xml/Conversao.h"
#include "fiscal_xml/Gerador.h"
#include <QString>

class TConsStatServ {
public:
    // versao: "4.00"…; namespace: the text put in the start tag (xmlns="…"); sufixo: the group
    // suffix of the document kind ("" for NF-e); gerarcUF: whether cUF is written.
    TConsStatServ(const QString &versao, const QString &ns, const QString &sufixo, bool gerarcUF);

    TGerador Gerador;
    TfisTipoAmbiente tpAmb = taProducao;
    int cUF = 0;

    bool GerarXML();

private:
    QString m_versao, m_ns, m_sufixo;
    bool m_gerarcUF;
};
