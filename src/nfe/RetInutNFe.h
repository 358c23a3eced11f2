#pragma once
// Reader of the voiding reply (retInutNFe), also of a stored proof (ProcInutNFe) or a bare infInut.
// Put the text into Leitor.Arquivo, then LerXml: true when retInutNFe or infInut was found; any
// failure gives false and keeps what was read so far. Never raises.
#include "fiscal_xml/Conversao.h"
#include "fiscal_xml/Leitor.h"
#include <QDateTime>
#include <QString>

class TRetInutNFe {
public:
    TLeitor Leitor;
    QString versao;
    QString Id;             // Id of the request's infInut, when the text holds the request
    TfisTipoAmbiente tpAmb = taProducao;
    QString verAplic;
    int cStat = 0;
    QString xMotivo;
    QString xJust;
    int cUF = 0;
    int ano = 0;
    QString CNPJ;
    int Modelo = 0;
    int Serie = 0;
    int nNFIni = 0;
    int nNFFin = 0;
    QDateTime dhRecbto;
    QString nProt;

    bool LerXml();
};
