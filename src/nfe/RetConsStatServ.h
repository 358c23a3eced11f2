#pragma once
// Reader of the service-status reply (retConsStatServ). Put the text into Leitor.Arquivo, then
// LerXml: true when the root was found; any failure gives false and keeps what was read so far.
// Never raises.
#include "fiscal_xml/Conversao.h"
#include "fiscal_xml/Leitor.h"
#include <QDateTime>
#include <QString>

class TRetConsStatServ {
public:
    explicit TRetConsStatServ(const QString &sufixo = QString()) : m_sufixo(sufixo) {}

    TLeitor Leitor;
    QString versao;
    TfisTipoAmbiente tpAmb = taProducao;
    QString verAplic;
    int cStat = 0;
    QString xMotivo;
    int cUF = 0;
    QDateTime dhRecbto;
    int tMed = 0;           // seconds
    QDateTime dhRetorno;
    QString xObs;

    bool LerXml();

private:
    QString m_sufixo;
};
