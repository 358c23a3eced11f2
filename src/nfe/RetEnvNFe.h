#pragma once
// Reader of the asynchronous batch reply (retEnviNFe) with its receipt. Put the text into
// Leitor.Arquivo, then LerXml: true when the root was found; any failure gives false and keeps
// what was read so far. Never raises. A synchronous reply's protocol is read by TRetConsSitNFe.
#include "fiscal_xml/Conversao.h"
#include "fiscal_xml/Leitor.h"
#include <QDateTime>
#include <QString>

class TInfREC {
public:
    QString nRec;
    QDateTime dhRecbto;
    int tMed = 0;   // seconds
};

class TretEnvNFe {
public:
    TLeitor Leitor;
    QString versao;
    TfisTipoAmbiente tpAmb = taProducao;
    QString verAplic;
    int cStat = 0;
    QString xMotivo;
    int cUF = 0;
    TInfREC infRec;

    bool LerXml();
};
