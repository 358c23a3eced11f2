#pragma once
// Reader of the authority's event replies (retEnvEvento, or the retEvento of a proof) and of the
// event part of a whole event document (procEventoNFe). Put the text into Leitor.Arquivo, then
// LerXml: true when an event or an answer was read; any failure gives false and keeps what was
// read so far. Never raises.
#include "fiscal_xml/Conversao.h"
#include "fiscal_xml/Leitor.h"
#include "fiscal_xml/NFeList.h"
#include "fiscal_xml/Signature.h"
#include "nfe/EventoNFe.h"
#include <QString>

class TRetInfEventoCollectionItem {
public:
    TRetInfEvento RetInfEvento;
};

using TRetInfEventoCollection = fis::TOwningList<TRetInfEventoCollectionItem>;

class TRetEventoNFe {
public:
    TLeitor Leitor;
    int idLote = 0;
    QString versao;
    QString verAplic;
    QString xMotivo;
    TfisTipoAmbiente tpAmb = taProducao;
    int cOrgao = 0;
    int cStat = 0;
    TRetInfEventoCollection retEvento;   // one answer per infEvento, in document order
    TInfEvento InfEvento;                // the event of a whole event document
    TSignature signature;                // and its signature
    QString XML;                         // the event document this reply was read from, when kept

    bool LerXml();

private:
    bool lerEvento();
    void lerRespostas();
};
