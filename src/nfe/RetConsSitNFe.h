#pragma once
// Reader of the situation reply of a note (retConsSitNFe): its protocol, its cancellation and every
// event document it carries. Also reads a synchronous authorisation reply once its root is renamed.
// Put the text into Leitor.Arquivo, then LerXml: true when the root was found; any failure gives
// false and keeps what was read so far. Never raises.
#include "fiscal_xml/Conversao.h"
#include "fiscal_xml/Leitor.h"
#include "fiscal_xml/NFeList.h"
#include "fiscal_xml/NFeProc.h"
#include "nfe/RetEnvEventoNFe.h"
#include <QDateTime>
#include <QString>

// The cancellation of the older layouts (infCanc).
class TRetCancNFe {
public:
    QString versao;
    TfisTipoAmbiente tpAmb = taProducao;
    QString verAplic;
    int cStat = 0;
    QString xMotivo;
    int cUF = 0;
    QString chNFE;
    QDateTime dhRecbto;
    QString nProt;
};

class TRetEventoNFeCollectionItem {
public:
    TRetEventoNFe RetEventoNFe;
};

using TRetEventoNFeCollection = fis::TOwningList<TRetEventoNFeCollectionItem>;

class TRetConsSitNFe {
public:
    TLeitor Leitor;
    QString versao;
    TfisTipoAmbiente tpAmb = taProducao;
    QString verAplic;
    int cStat = 0;
    QString xMotivo;
    int cUF = 0;
    QDateTime dhRecbto;
    QString chNFe;
    fis::TProcNFe protNFe;                   // used only for its protocol fields
    TRetCancNFe retCancNFe;
    TRetEventoNFeCollection procEventoNFe;   // in document order
    QString nRec;
    QString XMLprotNFe;                      // the whole protNFe element

    bool LerXml();
};
