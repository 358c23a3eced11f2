#pragma once
// A batch of NF-e events and its request document envEvento. GerarXML empties the writer's output
// and alerts, writes every event in list order (setting each one's id) and answers true when no
// check raised an alert; content never makes it raise. LerXML / LerXMLFromString append one event
// read from an event document (procEventoNFe or evento) and answer the reply reader's result.
#include "fiscal_xml/Gerador.h"
#include "fiscal_xml/NFeList.h"
#include "fiscal_xml/Signature.h"
#include "nfe/EventoNFe.h"
#include <QString>

class TInfEventoCollectionItem {
public:
    TInfEvento InfEvento;
    TSignature signature;       // written after infEvento when it holds a reference URI
    TRetInfEvento RetInfEvento;
    QString XML;                // the whole document the event was read from
};

// GetItem outside 0 .. Count() - 1 raises fis::EListIndexError.
using TInfEventoCollection = fis::TOwningList<TInfEventoCollectionItem>;

class TEventoNFe {
public:
    TGerador Gerador;
    int idLote = 0;
    TInfEventoCollection Evento;
    QString Versao;             // versao of envEvento, evento and detEvento, and verEvento ("1.00")

    bool GerarXML();
    // A file that cannot be read gives false.
    bool LerXML(const QString &CaminhoArquivo);
    bool LerXMLFromString(const QString &AXML);

private:
    void gerarEvento(TInfEventoCollectionItem &item);
};
