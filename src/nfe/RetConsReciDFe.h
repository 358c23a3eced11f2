#pragma once
// Reader of the batch-receipt reply (retConsReciNFe): the batch status and, only for a processed
// batch (104), one protocol per note. Put the text into Leitor.Arquivo, then LerXML: true when the
// root was found; any failure gives false and keeps what was read so far. Never raises.
#include "fiscal_xml/Conversao.h"
#include "fiscal_xml/Leitor.h"
#include "fiscal_xml/NFeList.h"
#include <QDateTime>
#include <QString>

class TProtDFeCollectionItem {
public:
    QString Id;
    TfisTipoAmbiente tpAmb = taProducao;
    QString verAplic;
    QString chDFe;
    QDateTime dhRecbto;
    QString nProt;
    QString digVal;
    int cStat = 0;
    QString xMotivo;
    QString XMLprotDFe;   // the whole protocol element
    int cMsg = 0;
    QString xMsg;
};

using TProtDFeCollection = fis::TOwningList<TProtDFeCollectionItem>;

class TRetConsReciDFe {
public:
    explicit TRetConsReciDFe(const QString &sufixo = QStringLiteral("NFe")) : m_sufixo(sufixo) {}

    TLeitor Leitor;
    QString versao;
    TfisTipoAmbiente tpAmb = taProducao;
    QString verAplic;
    QString nRec;
    int cStat = 0;
    QString xMotivo;
    int cUF = 0;
    int cMsg = 0;
    QString xMsg;
    TProtDFeCollection ProtDFe;

    bool LerXML();

private:
    QString m_sufixo;
};
