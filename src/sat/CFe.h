#pragma once
// The CF-e (fiscal receipt of the SAT system, model 59) of one sale in memory: the sale data the
// program sends to the device and the authorised document the device returns (layouts 0.07 and
// 0.08). TCFeW writes it, TCFeR reads it. Every group is owned by its parent; lists own their items.
// The XML given to or taken from the document is bytes: what this program writes is UTF-8;
// other bytes are read as UTF-8 when valid, else as Windows-1252 (files of older installations).
#include "core/Currency.h"
#include "fiscal_xml/Conversao.h"
#include "fiscal_xml/NFeList.h"
#include "fiscal_xml/Signature.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QTime>

namespace fiscfe {

// A day-count date-time read and written as its date and its time of day: writing one part keeps
// the other; a cleared value is day zero (1899-12-30) at midnight.
class TDataHoraCFe {
public:
    QDate dEmi() const { return m_dia; }
    QTime hEmi() const { return m_hora; }
    void SetdEmi(const QDate &d) { m_dia = d.isValid() ? d : QDate(1899, 12, 30); }
    void SethEmi(const QTime &t) { m_hora = t.isValid() ? t : QTime(0, 0); }
    void Clear() { m_dia = QDate(1899, 12, 30); m_hora = QTime(0, 0); }

private:
    QDate m_dia = QDate(1899, 12, 30);
    QTime m_hora = QTime(0, 0);
};

class TInfCFe {
public:
    Currency versao;           // layout of the authorised CF-e (0.07)
    Currency versaoDadosEnt;   // layout of the sale data sent
    int versaoSB = 0;          // device's basic software
    QString ID;                // 44-digit key; the reader stores it without "CFe"
    void Clear() { *this = TInfCFe(); }
};

class Tide : public TDataHoraCFe {
public:
    int cUF = 0;
    int cNF = 0;
    int modelo = 0;
    int nserieSAT = 0;
    int nCFe = 0;
    int cDV = 0;
    TfisTipoAmbiente tpAmb = taHomologacao;
    QString CNPJ;               // the software house's
    QString signAC;             // signature of the commercial application, up to 344 characters
    QString assinaturaQRCODE;
    int numeroCaixa = 0;
    void Clear() { *this = Tide(); }
    // Only what belongs to one sale: cNF, nCFe, the emission date-time, cDV, assinaturaQRCODE.
    void ClearSessao();
};

class TenderEmit {
public:
    QString xLgr, nro, xCpl, xBairro, xMun;
    int CEP = 0;
    void Clear() { *this = TenderEmit(); }
};

class TEmit {
public:
    QString CNPJ, xNome, xFant;
    TenderEmit EnderEmit;
    QString IE, IM;
    TfisRegTrib cRegTrib = RTSimplesNacional;
    TfisRegTribISSQN cRegTribISSQN = RTISSNenhum;
    TfisindRatISSQN indRatISSQN = irSim;
    void Clear() { *this = TEmit(); }
};

class TDest {
public:
    QString CNPJCPF, xNome;
    void Clear() { *this = TDest(); }
};

class TEntrega {
public:
    QString xLgr, nro, xCpl, xBairro, xMun, UF;
    void Clear() { *this = TEntrega(); }
};

class TobsFiscoDetCollectionItem {
public:
    QString xCampoDet, xTextoDet;
};
using TobsFiscoDetCollection = fis::TOwningList<TobsFiscoDetCollectionItem>;

class TProd {
public:
    QString cProd, cEAN, xProd, NCM, CEST, CFOP, uCom;
    bool EhCombustivel = false;
    Currency qCom;
    double vUnCom = 0;
    Currency vProd;
    TfisindRegra indRegra = irArredondamento;
    Currency vDesc, vOutro, vItem, vRatDesc, vRatAcr;
    TobsFiscoDetCollection obsFiscoDet;
};

class TICMS {
public:
    TfisOrigemMercadoria orig = oeNacional;
    TfisCSTIcms CST = cst00;
    TfisCSOSNIcms CSOSN = csosnVazio;
    Currency pICMS, vICMS;
};

class TPIS {
public:
    TfisCstPis CST = pis01;
    Currency vBC, pPIS, vPIS, qBCProd, vAliqProd;
};

class TPISST {
public:
    Currency vBc, pPis, qBCProd, vAliqProd, vPIS;
};

class TCOFINS {
public:
    TfisCstCofins CST = cof01;
    Currency vBC, pCOFINS, vCOFINS, vAliqProd, qBCProd;
};

class TCOFINSST {
public:
    Currency vBC, pCOFINS, qBCProd, vAliqProd, vCOFINS;
};

class TISSQN {
public:
    Currency vDeducISSQN, vBC, vAliq, vISSQN;
    int cMunFG = 0;
    QString cListServ, cServTribMun;
    int cNatOp = 0;   // above zero: a service item
    TfisindIncentivo indIncFisc = iiNao;
};

class TImposto {
public:
    Currency vItem12741;
    TICMS ICMS;
    TPIS PIS;
    TPISST PISST;
    TCOFINS COFINS;
    TCOFINSST COFINSST;
    TISSQN ISSQN;
};

class TDetCollectionItem {
public:
    int nItem = 0;
    TProd Prod;
    TImposto Imposto;
    QString infAdProd;
};
using TDetCollection = fis::TOwningList<TDetCollectionItem>;

class TICMSTot {
public:
    Currency vICMS, vProd, vDesc, vPIS, vCOFINS, vPISST, vCOFINSST, vOutro;
};

class TISSQNtot {
public:
    Currency vBC, vISS, vPIS, vCOFINS, vPISST, vCOFINSST;
};

class TDescAcrEntr {
public:
    Currency vDescSubtot, vAcresSubtot;
};

class TTotal {
public:
    TICMSTot ICMSTot;
    Currency vCFe;
    TISSQNtot ISSQNtot;
    TDescAcrEntr DescAcrEntr;
    Currency vCFeLei12741;
    void Clear() { *this = TTotal(); }
};

class TMPCollectionItem {
public:
    TfisCodigoMP cMP = mpDinheiro;
    Currency vMP;
    int cAdmC = 0;
};

// The payments; clearing them also clears the change.
class TMPCollection : public fis::TOwningList<TMPCollectionItem> {
public:
    Currency vTroco;
    void Clear()
    {
        fis::TOwningList<TMPCollectionItem>::Clear();
        vTroco = Currency();
    }
};

class TobsFiscoCollectionItem {
public:
    QString xCampo, xTexto;
};
using TobsFiscoCollection = fis::TOwningList<TobsFiscoCollectionItem>;

class TInfAdic {
public:
    QString infCpl;
    TobsFiscoCollection obsFisco;   // remarks inside infAdic (layout 0.07)
    void Clear() { *this = TInfAdic(); }
};

class TCFe {
public:
    TCFe();

    TInfCFe infCFe;
    Tide ide;
    TEmit Emit;
    TDest Dest;
    TEntrega Entrega;
    TDetCollection Det;
    TTotal Total;
    TMPCollection Pagto;
    TInfAdic InfAdic;
    TobsFiscoCollection obsFisco;   // remarks at document level (layout 0.08)
    TSignature signature;
    QString NomeArquivo;

    // Writer options.
    bool RetirarAcentos = true;
    bool RetirarEspacos = true;
    bool IdentarXML = false;
    int TamanhoIdentacao = 3;
    bool AjustarTagNro = true;

    // The whole document but the writer options.
    void Clear();
    // What belongs to one sale; keeps infCFe, the configuration part of ide and Emit.
    void ClearSessao();

    // The XML last produced by GerarXML or given to SetXMLString.
    const QByteArray &XMLOriginal() const { return m_xmlOriginal; }
    // XMLOriginal, else the full form.
    QByteArray AsXMLString();
    void SetAsXMLString(const QByteArray &xml) { SetXMLString(xml); }

    // true: the sale data; false: the full CF-e. UTF-8 with declaration; becomes XMLOriginal.
    // Writer alerts are dropped: content never makes it fail.
    QByteArray GerarXML(bool ApenasTagsAplicacao);
    // Fills the document from a CF-e. A reader error (bad item number, impossible date) raises
    // and leaves the document partly filled and XMLOriginal unchanged.
    void SetXMLString(const QByteArray &AValue);
    // Raise on file errors, leaving the document and NomeArquivo as they were; true otherwise.
    bool LoadFromFile(const QString &AFileName);
    // Writes AsXMLString as it is; empty bytes leave an existing file untouched; no folder is created.
    bool SaveToFile(const QString &AFileName);

private:
    QByteArray m_xmlOriginal;
};

} // namespace fiscfe
