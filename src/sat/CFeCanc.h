#pragma once
// The cancellation CF-e: built from the sale's CF-e, sent to the device in its request form and
// read back in the full form the device authorises. Its groups are its own classes, distinct
// from the CF-e's classes of the same names. The rules on bytes and files are the CF-e's.
#include "core/Currency.h"
#include "fiscal_xml/NFeList.h"
#include "fiscal_xml/Signature.h"
#include "sat/CFe.h"

#include <QByteArray>
#include <QString>

namespace fiscfecanc {

using fiscfe::TDataHoraCFe;

// dEmi / hEmi: the emission of the cancelled CF-e.
class TInfCFe : public TDataHoraCFe {
public:
    double versao = 0;
    QString ID;       // the cancellation's key, without "CFe" as the reader stores it
    QString chCanc;   // the cancelled CF-e's key, with its "CFe" prefix
    void Clear() { *this = TInfCFe(); }
};

// dEmi / hEmi: the cancellation's own emission.
class Tide : public TDataHoraCFe {
public:
    int cUF = 0, cNF = 0, modelo = 0, nserieSAT = 0, nCFe = 0, cDV = 0;
    QString CNPJ;   // the software house's
    QString signAC, assinaturaQRCODE;
    int numeroCaixa = 0;
    void Clear() { *this = Tide(); }
    void ClearSessao();
};

class TenderEmit {
public:
    QString xLgr, nro, xCpl, xBairro, xMun;
    int CEP = 0;
};

class TEmit {
public:
    QString CNPJ, xNome, xFant;
    TenderEmit EnderEmit;
    QString IE, IM;
    void Clear() { *this = TEmit(); }
};

class TDest {
public:
    QString CNPJCPF;
};

class TTotal {
public:
    Currency vCFe;
};

class TobsFiscoCollectionItem {
public:
    QString xCampo, xTexto;
};
using TobsFiscoCollection = fis::TOwningList<TobsFiscoCollectionItem>;

class TInfAdic {
public:
    TobsFiscoCollection obsFisco;
};

class TCFeCanc {
public:
    TCFeCanc() { Clear(); }

    TInfCFe infCFe;
    Tide ide;
    TEmit Emit;
    TDest Dest;
    TTotal Total;
    TInfAdic InfAdic;
    TSignature signature;
    QString NomeArquivo;

    bool RetirarAcentos = true;
    bool RetirarEspacos = true;
    bool IdentarXML = false;
    int TamanhoIdentacao = 3;

    void Clear();
    void ClearSessao();

    const QByteArray &XMLOriginal() const { return m_xmlOriginal; }
    QByteArray AsXMLString();
    void SetAsXMLString(const QByteArray &xml) { SetXMLString(xml); }
    // true: the request the device receives; false: the full cancellation.
    QByteArray GerarXML(bool ApenasTagsAplicacao);
    void SetXMLString(const QByteArray &AValue);
    bool LoadFromFile(const QString &AFileName);
    bool SaveToFile(const QString &AFileName);

private:
    QByteArray m_xmlOriginal;
};

} // namespace fiscfecanc
