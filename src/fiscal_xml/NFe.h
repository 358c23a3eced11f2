/*
 * Holds one fiscal document in memory as nested groups with TNFe at the root. Single groups are
 * direct members and repeating ones are owning lists, so every group exists from construction,
 * even when the note does not use it, and absence shows only in the field values. The groups do
 * not check, add up or link their fields: amounts, the key and the signature stay as they were set
 * until someone changes them. A note is either built field by field after the TNFe constructor has
 * set its country defaults, or filled through SetXMLString.
 */
#pragma once
// NF-e / NFC-e document model (layouts 2.00 to 4.00). Plain groups whose names follow the layout;
// the writer (TNFeW) decides what becomes XML, the reader (TNFeR) fills it. Copying a group
// (copy constructor, assignment or Assign) is a deep copy: two documents never share an object.
#include "core/Currency.h"
#include "fiscal_xml/NFeEnums.h"
#include "fiscal_xml/NFeList.h"
#include "fiscal_xml/NFeProc.h"
#include "fiscal_xml/Signature.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace fis {

// ---- identification and parties -------------------------------------------------------------

class TInfNFe {
public:
    TInfNFe() = default;
    // A copy takes the version through its getter, so an unset version is copied as 2.0.
    TInfNFe(const TInfNFe &s) : ID(s.ID), IDLido(s.IDLido), m_versao(s.Versao()) {}
    TInfNFe &operator=(const TInfNFe &s) { Assign(s); return *this; }

    QString ID;
    // The Id of the document the reader filled this model from; empty for a note built here. The
    // writer never re-keys such a note silently: a key built from other fields is an alert. Clear
    // it to give a read note a new key on purpose.
    QString IDLido;
    // Layout version; 0 or negative reads as 2.0.
    double Versao() const { return m_versao > 0 ? m_versao : 2.0; }
    void SetVersao(double v) { m_versao = v; }
    // The raw value tells an unset version from an explicit 2.0, but a copy loses that difference:
    // copying a model that holds 0 stores 2.0, and both getters of the copy then return 2.0.
    double VersaoArmazenada() const { return m_versao; }
    // versao="4.00": two decimals and a point, whatever the locale.
    QString VersaoStr() const;
    void Assign(const TInfNFe &s)
    {
        ID = s.ID;
        IDLido = s.IDLido;
        // Assigning an object to itself also passes here and turns a stored 0 into 2.0.
        m_versao = s.Versao();
    }

private:
    double m_versao = 0;
};

class TRefNF {
public:
    int cUF = 0;
    QString AAMM;
    QString CNPJ;
    // A number here but text in TRefNFP, so a leading zero survives only there: "04" would be 4 in
    // this field.
    int modelo = 0;
    int serie = 0;
    int nNF = 0;
    void Assign(const TRefNF &s) { *this = s; }
};

class TRefNFP {
public:
    int cUF = 0;
    QString AAMM;
    QString CNPJCPF;
    QString IE;
    QString modelo;
    int serie = 0;
    int nNF = 0;
    void Assign(const TRefNFP &s) { *this = s; }
};

class TRefECF {
public:
    TfisECFModRef modelo{};
    QString nECF;
    QString nCOO;
    void Assign(const TRefECF &s) { *this = s; }
};

// One reference to an earlier document. The layout treats the five kinds as alternatives, yet all
// of them are stored side by side and setting one does not clear the others, so an item reused for
// another kind must have the old one emptied first.
class TNFrefCollectionItem {
public:
    QString refNFe;
    QString refCTe;
    TRefNF RefNF;
    TRefNFP RefNFP;
    TRefECF RefECF;
    void Assign(const TNFrefCollectionItem &s) { *this = s; }
};
using TNFrefCollection = TOwningList<TNFrefCollectionItem>;

// Identification of the note. Several of these fields (state, issue date, model, series, number,
// emission type and random code) are also digits of the access key, together with the issuer's
// CNPJ. Changing one of them after the key was made leaves infNFe.ID and cDV as they were, so the
// key has to be built again.
class TIde {
public:
    int cUF = 0;
    int cNF = 0;
    QString natOp;
    TfisIndicadorPagamento indPag{};
    int modelo = 0;
    int serie = 0;
    int nNF = 0;
    QDateTime dEmi;
    // A QDateTime that was never set is invalid, so isValid() tells a missing date from a given
    // one; this holds for the other dates of the model too.
    QDateTime dSaiEnt;
    QDateTime hSaiEnt;  // only its time of day counts
    TfisTipoNFe tpNF{};
    TfisDestinoOperacao idDest{};
    int cMunFG = 0;
    TNFrefCollection NFref;
    TfisTipoImpressao tpImp{};
    TfisTipoEmissao tpEmis{};
    int cDV = 0;
    TfisTipoAmbiente tpAmb{};
    TfisFinalidadeNFe finNFe{};
    TfisConsumidorFinal indFinal{};
    TfisPresencaComprador indPres{};
    TfisProcessoEmissao procEmi{};
    QString verProc;
    QDateTime dhCont;
    QString xJust;
    // Replaces the whole list with copies of the given items. Pointers and references taken
    // earlier from New() or Items() dangle afterwards, because the old items are released; passing
    // the list to itself changes nothing. The other list setters in the model behave the same way.
    void SetNFref(const TNFrefCollection &l) { NFref.Assign(l); }
    // The implicit copy assignment goes member by member and reaches NFref through the list's own
    // operator=, so the references are duplicated, not shared.
    void Assign(const TIde &s) { *this = s; }
};

// Address of the issuer and of the receiver (the same fields).
class TEndereco {
public:
    QString xLgr;
    QString nro;
    QString xCpl;
    QString xBairro;
    int cMun = 0;
    QString xMun;
    QString UF;
    // Held as a number, so leading zeros are lost: 01310-100 is stored as 1310100 and has to be
    // padded back to eight digits when written as text.
    int CEP = 0;
    int cPais = 0;
    QString xPais;
    QString fone;
};
// The issuer's and receiver's addresses are separate types on purpose of overloads such as Assign:
// a TenderDest does not convert to a TenderEmit, so moving data between them goes field by field
// or through TEndereco.
class TenderEmit : public TEndereco {
public:
    void Assign(const TenderEmit &s) { *this = s; }
};
class TenderDest : public TEndereco {
public:
    void Assign(const TenderDest &s) { *this = s; }
};

class TEmit {
public:
    QString CNPJCPF;
    QString xNome;
    QString xFant;
    TenderEmit EnderEmit;
    QString IE;
    QString IEST;
    QString IM;
    QString CNAE;
    // Starts at an explicit value, so an issuer whose tax regime was never set is
    // indistinguishable from one set to crtRegimeNormal.
    TfisCRT CRT = TfisCRT::crtRegimeNormal;
    void Assign(const TEmit &s) { *this = s; }
};

class TAvulsa {
public:
    QString CNPJ;
    QString xOrgao;
    QString matr;
    QString xAgente;
    QString fone;
    QString UF;
    QString nDAR;
    QDateTime dEmi;
    Currency vDAR;
    QString repEmi;
    QDateTime dPag;
    void Assign(const TAvulsa &s) { *this = s; }
};

class TDest {
public:
    QString CNPJCPF;
    QString idEstrangeiro;
    QString xNome;
    // The BRASIL / 1058 default comes from the TNFe constructor, not from this class. A TDest
    // created on its own has country code 0 and an empty country name, and assigning it to a
    // note's Dest overwrites the default with those; EnderEmit in TEmit works alike.
    TenderDest EnderDest;
    TfisindIEDest indIEDest{};
    QString IE;
    QString ISUF;
    QString IM;
    QString Email;
    void Assign(const TDest &s) { *this = s; }
};

// Pick-up and delivery places (the same fields, no country default).
class TLocal {
public:
    QString CNPJCPF;
    QString xNome;
    QString xLgr;
    QString nro;
    QString xCpl;
    QString xBairro;
    int cMun = 0;
    QString xMun;
    QString UF;
    int CEP = 0;
    int cPais = 0;
    QString xPais;
    QString fone;
    QString Email;
    QString IE;
};
class TRetirada : public TLocal {
public:
    void Assign(const TRetirada &s) { *this = s; }
};
class TEntrega : public TLocal {
public:
    void Assign(const TEntrega &s) { *this = s; }
};

class TautXMLCollectionItem {
public:
    QString CNPJCPF;
    void Assign(const TautXMLCollectionItem &s) { *this = s; }
};
using TautXMLCollection = TOwningList<TautXMLCollectionItem>;

// ---- items ------------------------------------------------------------------------------------

class TNVECollectionItem {
public:
    QString NVE;
};
using TNVECollection = TOwningList<TNVECollectionItem>;

// List items need no Assign of their own: TOwningList duplicates them through their copy
// constructor, which must therefore stay available and copy every field.
class TAdiCollectionItem {
public:
    int nAdicao = 0;
    int nSeqAdi = 0;
    QString cFabricante;
    Currency vDescDI;
    QString nDraw;
};
using TAdiCollection = TOwningList<TAdiCollectionItem>;

class TDICollectionItem {
public:
    QString nDi;
    QDateTime dDi;
    QString xLocDesemb;
    QString UFDesemb;
    QDateTime dDesemb;
    TfisTipoViaTransp tpViaTransp{};
    Currency vAFRMM;
    TfisTipoIntermedio tpIntermedio{};
    QString CNPJ;
    QString UFTerceiro;
    QString cExportador;
    // A list inside a list item. Copying a TDI list copies each declaration and, through it, its
    // additions: two declarations with three additions each give eight new objects, none shared
    // with the source.
    TAdiCollection adi;
    void Setadi(const TAdiCollection &l) { adi.Assign(l); }
    void Assign(const TDICollectionItem &s) { *this = s; }
};
using TDICollection = TOwningList<TDICollectionItem>;

class TdetExportCollectionItem {
public:
    QString nDraw;
    QString nRE;
    QString chNFe;
    Currency qExport;
};
using TdetExportCollection = TOwningList<TdetExportCollectionItem>;

class TRastroCollectionItem {
public:
    QString nLote;
    Currency qLote;
    QDateTime dFab;
    QDateTime dVal;
    QString cAgreg;
};
using TRastroCollection = TOwningList<TRastroCollectionItem>;

class TmedCollectionItem {
public:
    QString cProdANVISA;
    QString xMotivoIsencao;
    QString nLote;
    Currency qLote;
    QDateTime dFab;
    QDateTime dVal;
    Currency vPMC;
};
using TmedCollection = TOwningList<TmedCollectionItem>;

class TarmaCollectionItem {
public:
    TfisTipoArma tpArma{};
    QString nSerie;
    QString nCano;
    QString descr;
};
using TarmaCollection = TOwningList<TarmaCollectionItem>;

class TveicProd {
public:
    TfisTipoOperacao tpOP{};
    QString chassi;
    QString cCor;
    QString xCor;
    QString pot;
    QString Cilin;
    QString pesoL;
    QString pesoB;
    QString nSerie;
    // Kept as text so that the code is preserved as given, leading zero included; CombDescricao()
    // converts it only for its table lookup.
    QString tpComb;
    // The fuel's description ("02 - GASOLINA"); a code outside the table gives tpComb itself.
    QString CombDescricao() const;
    QString nMotor;
    QString CMT;
    QString dist;
    int anoMod = 0;
    int anoFab = 0;
    QString tpPint;
    int tpVeic = 0;
    int espVeic = 0;
    QString VIN;
    TfisCondicaoVeiculo condVeic{};
    QString cMod;
    QString cCorDENATRAN;
    int lota = 0;
    int tpRest = 0;
    void Assign(const TveicProd &s) { *this = s; }
};

class TCIDE {
public:
    Currency qBCProd;
    Currency vAliqProd;
    Currency vCIDE;
};
class TICMSComb {
public:
    Currency vBCICMS;
    Currency vICMS;
    Currency vBCICMSST;
    Currency vICMSST;
};
class TICMSInter {
public:
    Currency vBCICMSSTDest;
    Currency vICMSSTDest;
};
class TICMSCons {
public:
    Currency vBCICMSSTCons;
    Currency vICMSSTCons;
    QString UFcons;
};
class Tencerrante {
public:
    int nBico = 0;
    int nBomba = 0;
    int nTanque = 0;
    Currency vEncIni;
    Currency vEncFin;
};

class TComb {
public:
    int cProdANP = 0;
    Currency pMixGN;
    QString descANP;
    Currency pGLP;
    Currency pGNn;
    Currency pGNi;
    Currency vPart;
    QString CODIF;
    Currency qTemp;
    QString UFcons;
    TCIDE CIDE;
    TICMSComb ICMS;
    TICMSInter ICMSInter;
    TICMSCons ICMSCons;
    Tencerrante encerrante;
    void Assign(const TComb &s) { *this = s; }
};

// One product line. The groups for vehicles, medicines, weapons and fuel are all present at once,
// and filling one does not empty the others. When a line changes from one kind of product to
// another, the former group must be reset, or its data stays in the model.
class TProd {
public:
    QString cProd;
    // Independent of the item's place in Det, which counts from 0. Deleting index 1 from lines
    // numbered 1, 2 and 3 leaves 1 and 3, so numbers must be set again after lines are removed or
    // reordered.
    int nItem = 0;
    QString cEAN;
    QString xProd;
    QString NCM;
    TNVECollection NVE;
    QString EXTIPI;
    QString CFOP;
    QString uCom;
    Currency qCom;
    // A binary double, unlike the quantity and the total, so compare it with a tolerance rather
    // than for equality. vProd is not derived from it: with qCom 3 and vUnCom 2.50, vProd becomes
    // 7.50 only when it is set.
    double vUnCom = 0;
    Currency vProd;
    QString cEANTrib;
    QString uTrib;
    Currency qTrib;
    double vUnTrib = 0;
    Currency vFrete;
    Currency vSeg;
    Currency vDesc;
    Currency vOutro;
    TfisIndicadorTotal IndTot{};
    TDICollection DI;
    QString xPed;
    QString nItemPed;
    TdetExportCollection detExport;
    TRastroCollection rastro;
    TveicProd veicProd;
    TmedCollection med;
    TarmaCollection arma;
    TComb comb;
    QString nRECOPI;
    QString nFCI;
    QString CEST;
    // Given an explicit "none" start, whereas IndTot above is value-initialised with {} and so
    // begins at the enum's zero value.
    TfisIndEscala indEscala = TfisIndEscala::ieNenhum;
    QString CNPJFab;
    QString cBenef;

    void SetCFOP(const QString &v) { CFOP = v; }
    void SetNVE(const TNVECollection &l) { NVE.Assign(l); }
    void SetDI(const TDICollection &l) { DI.Assign(l); }
    void SetdetExport(const TdetExportCollection &l) { detExport.Assign(l); }
    void Setrastro(const TRastroCollection &l) { rastro.Assign(l); }
    void Setmed(const TmedCollection &l) { med.Assign(l); }
    void Setarma(const TarmaCollection &l) { arma.Assign(l); }
    void Assign(const TProd &s) { *this = s; }
};

class TICMS {
public:
    TfisOrigemMercadoria orig{};
    TfisCSTIcms CST{};
    // CST and CSOSN are both stored and nothing in the model ties either to Emit.CRT. In the
    // layout CSOSN belongs to Simples Nacional issuers and CST to the normal regime, so a caller
    // that changes the regime has to revisit every item's code.
    TfisCSOSNIcms CSOSN{};
    TfisDeterminacaoBaseIcms modBC{};
    Currency pRedBC, vBC, pICMS, vICMS;
    TfisDeterminacaoBaseIcmsST modBCST{};
    Currency pMVAST, pRedBCST, vBCST, pICMSST, vICMSST;
    QString UFST;
    Currency pBCOp, vBCSTRet, vICMSSTRet;
    TfisMotivoDesoneracaoICMS motDesICMS{};
    Currency pCredSN, vCredICMSSN, vBCSTDest, vICMSSTDest, vICMSDeson, vICMSOp, pDif, vICMSDif;
    Currency vBCFCP, pFCP, vFCP, vBCFCPST, pFCPST, vFCPST, vBCFCPSTRet, pFCPSTRet, vFCPSTRet;
    Currency pST, pRedBCEfet, vBCEfet, pICMSEfet, vICMSEfet, vICMSSubstituto;
    void Assign(const TICMS &s) { *this = s; }
};

class TIPI {
public:
    QString clEnq;
    QString CNPJProd;
    QString cSelo;
    int qSelo = 0;
    QString cEnq;
    TfisCstIpi CST{};
    Currency vBC, qUnid, vUnid, pIPI, vIPI;
    void Assign(const TIPI &s) { *this = s; }
};

class TII {
public:
    Currency vBc, vDespAdu, vII, vIOF;
    void Assign(const TII &s) { *this = s; }
};

class TPIS {
public:
    TfisCstPis CST{};
    Currency vBC, pPIS, vPIS, qBCProd, vAliqProd;
    void Assign(const TPIS &s) { *this = s; }
};

class TPISST {
public:
    // The spelling differs from TPIS: vBc and pPis here, vBC and pPIS there. C++ is
    // case-sensitive, so code moved between the two groups needs its field names adapted.
    Currency vBc, pPis, qBCProd, vAliqProd, vPIS;
    void Assign(const TPISST &s) { *this = s; }
};

class TCOFINS {
public:
    TfisCstCofins CST{};
    // vBCProd and qBCProd are separate fields; setting one does not fill the other, and TCOFINSST
    // has only qBCProd.
    Currency vBC, pCOFINS, vCOFINS, vBCProd, vAliqProd, qBCProd;
    void Assign(const TCOFINS &s) { *this = s; }
};

class TCOFINSST {
public:
    Currency vBC, pCOFINS, qBCProd, vAliqProd, vCOFINS;
    void Assign(const TCOFINSST &s) { *this = s; }
};

class TISSQN {
public:
    Currency vBC, vAliq, vISSQN;
    int cMunFG = 0;
    QString cListServ;
    TfisISSQNcSitTrib cSitTrib{};
    Currency vDeducao, vOutro, vDescIncond, vDescCond;
    TfisindISSRet indISSRet{};
    Currency vISSRet;
    TfisindISS indISS{};
    QString cServico;
    int cMun = 0;
    int cPais = 0;
    QString nProcesso;
    TfisindIncentivo indIncentivo{};
    void Assign(const TISSQN &s) { *this = s; }
};

class TICMSUFDest {
public:
    Currency vBCUFDest, vBCFCPUFDest, pFCPUFDest, pICMSUFDest, pICMSInter, pICMSInterPart;
    Currency vFCPUFDest, vICMSUFDest, vICMSUFRemet;
    void Assign(const TICMSUFDest &s) { *this = s; }
};

// Taxes of one line, all held by value. A tax that does not apply is still there with its initial
// values, so no null check is possible and code that reads the model must decide from the fields
// whether a group counts.
class TImposto {
public:
    Currency vTotTrib;
    TICMS ICMS;
    TIPI IPI;
    TII II;
    TPIS PIS;
    TPISST PISST;
    TCOFINS COFINS;
    TCOFINSST COFINSST;
    TISSQN ISSQN;
    TICMSUFDest ICMSUFDest;
    void Assign(const TImposto &s) { *this = s; }
};

class TDetCollectionItem {
public:
    TProd Prod;
    TImposto Imposto;
    Currency pDevol;
    Currency vIPIDevol;
    QString infAdProd;
    void Assign(const TDetCollectionItem &s) { *this = s; }
};
using TDetCollection = TOwningList<TDetCollectionItem>;

// ---- totals, transport, billing, payment and closing groups ------------------------------------

class TICMSTot {
public:
    // Stored totals, not computed ones. Adding, changing or deleting a line in Det leaves them
    // untouched: removing a line with vProd 40.00 from a note with vProd 100.00 still shows 100.00
    // here until the caller sets 60.00.
    Currency vBC, vICMS, vICMSDeson, vFCPUFDest, vICMSUFDest, vICMSUFRemet, vFCP, vBCST, vST, vFCPST;
    Currency vFCPSTRet, vProd, vFrete, vSeg, vDesc, vII, vIPI, vIPIDevol, vPIS, vCOFINS, vOutro, vNF;
    Currency vTotTrib;
};

class TISSQNtot {
public:
    Currency vServ, vBC, vISS, vPIS, vCOFINS;
    QDateTime dCompet;
    Currency vDeducao, vOutro, vDescIncond, vDescCond, vISSRet;
    TfisRegTribISSQN cRegTrib{};
};

class TretTrib {
public:
    Currency vRetPIS, vRetCOFINS, vRetCSLL, vBCIRRF, vIRRF, vBCRetPrev, vRetPrev;
};

class TTotal {
public:
    TICMSTot ICMSTot;
    TISSQNtot ISSQNtot;
    TretTrib retTrib;
    void Assign(const TTotal &s) { *this = s; }
};

class TTransporta {
public:
    QString CNPJCPF, xNome, IE, xEnder, xMun, UF;
};

class TretTransp {
public:
    Currency vServ, vBCRet, pICMSRet, vICMSRet;
    // Belongs to the transport service and is independent of the CFOP in each product line.
    QString CFOP;
    int cMunFG = 0;
};

class TveicTransp {
public:
    QString placa, UF, RNTC;
};
class TreboqueCollectionItem {
public:
    QString placa, UF, RNTC;
};
using TreboqueCollection = TOwningList<TreboqueCollectionItem>;

class TLacresCollectionItem {
public:
    QString nLacre;
};
using TLacresCollection = TOwningList<TLacresCollectionItem>;

class TVolCollectionItem {
public:
    int qVol = 0;
    QString esp, marca, nVol;
    Currency pesoL, pesoB;
    // Seals belong to their volume, so deleting a volume from Vol releases its seals with it.
    TLacresCollection Lacres;
    void SetLacres(const TLacresCollection &l) { Lacres.Assign(l); }
};
using TVolCollection = TOwningList<TVolCollectionItem>;

class TTransp {
public:
    TfisModalidadeFrete modFrete{};
    TTransporta Transporta;
    TretTransp retTransp;
    TveicTransp veicTransp;
    TVolCollection Vol;
    TreboqueCollection Reboque;
    QString vagao;
    QString balsa;
    void SetVol(const TVolCollection &l) { Vol.Assign(l); }
    void SetReboque(const TreboqueCollection &l) { Reboque.Assign(l); }
    void Assign(const TTransp &s) { *this = s; }
};

class TFat {
public:
    QString nFat;
    // The net value is not derived: with vOrig 100.00 and vDesc 10.00, vLiq must be set to 90.00
    // by the caller. The instalments in Dup are not checked against it either.
    Currency vOrig, vDesc, vLiq;
};
class TDupCollectionItem {
public:
    QString nDup;
    QDateTime dVenc;
    Currency vDup;
};
using TDupCollection = TOwningList<TDupCollectionItem>;

class TCobr {
public:
    TFat Fat;
    TDupCollection Dup;
    void SetDup(const TDupCollection &l) { Dup.Assign(l); }
    void Assign(const TCobr &s) { *this = s; }
};

class TpagCollectionItem {
public:
    // Starts at ipNenhum, unlike indPag in TIde, which begins at the enum's zero value; the two
    // fields are not kept in step.
    TfisIndicadorPagamento indPag = TfisIndicadorPagamento::ipNenhum;
    TfisFormaPagamento tPag{};
    Currency vPag;
    TtpIntegra tpIntegra{};
    QString CNPJ;
    TfisBandeiraCartao tBand{};
    QString cAut;
};

// The payments with the change given; copying copies vTroco and every payment.
class TpagCollection : public TOwningList<TpagCollectionItem> {
public:
    // Belongs to the list as a whole, not to a payment. Clear() and Delete() come from the base
    // class and leave it as it is, so emptying the payments does not reset the change.
    Currency vTroco;
    // Hides the base Assign, which is not virtual. Called through a TOwningList reference, the
    // base version would run instead and copy the payments without vTroco.
    void Assign(const TpagCollection &s)
    {
        vTroco = s.vTroco;
        TOwningList<TpagCollectionItem>::Assign(s);
    }
};

class TobsContCollectionItem {
public:
    QString xCampo, xTexto;
};
using TobsContCollection = TOwningList<TobsContCollectionItem>;
// Same fields as TobsContCollectionItem but a different type, so the taxpayer's and the tax
// office's remarks cannot be assigned to each other's list by mistake.
class TobsFiscoCollectionItem {
public:
    QString xCampo, xTexto;
};
using TobsFiscoCollection = TOwningList<TobsFiscoCollectionItem>;
class TprocRefCollectionItem {
public:
    QString nProc;
    TfisIndicadorProcesso indProc{};
};
using TprocRefCollection = TOwningList<TprocRefCollectionItem>;

class TInfAdic {
public:
    QString infAdFisco;
    QString infCpl;
    TobsContCollection obsCont;
    TobsFiscoCollection obsFisco;
    TprocRefCollection procRef;
    void SetobsCont(const TobsContCollection &l) { obsCont.Assign(l); }
    void SetobsFisco(const TobsFiscoCollection &l) { obsFisco.Assign(l); }
    void SetprocRef(const TprocRefCollection &l) { procRef.Assign(l); }
    void Assign(const TInfAdic &s) { *this = s; }
};

class TExporta {
public:
    QString UFembarq, xLocEmbarq, UFSaidaPais, xLocExporta, xLocDespacho;
    void Assign(const TExporta &s) { *this = s; }
};

class TCompra {
public:
    QString xNEmp, xPed, xCont;
    void Assign(const TCompra &s) { *this = s; }
};

class TForDiaCollectionItem {
public:
    // Starts at 0, which is no day of a month, so a new entry needs its day set.
    int dia = 0;
    Currency qtde;
};
using TForDiaCollection = TOwningList<TForDiaCollectionItem>;
class TDeducCollectionItem {
public:
    QString xDed;
    Currency vDed;
};
using TDeducCollection = TOwningList<TDeducCollectionItem>;

class TCana {
public:
    QString safra;
    QString ref;
    TForDiaCollection fordia;
    // The three quantities are doubles and are kept separately; neither they nor the amounts below
    // follow changes in fordia or deduc, so the caller updates them together.
    double qTotMes = 0;
    double qTotAnt = 0;
    double qTotGer = 0;
    TDeducCollection deduc;
    Currency vFor, vTotDed, vLiqFor;
    void Setfordia(const TForDiaCollection &l) { fordia.Assign(l); }
    void Setdeduc(const TDeducCollection &l) { deduc.Assign(l); }
    void Assign(const TCana &s) { *this = s; }
};

class TinfRespTec {
public:
    QString CNPJ, xContato, email, fone;
    int idCSRT = 0;
    // Stored ready-made; it is not calculated again when the note's key changes.
    QString hashCSRT;
    void Assign(const TinfRespTec &s) { *this = s; }
};

class TinfNFeSupl {
public:
    // The text is not rebuilt when the key or the environment changes, so it must be set again
    // after such a change.
    QString qrCode;    // without any CDATA wrapper
    QString urlChave;
    void Assign(const TinfNFeSupl &s) { *this = s; }
};

// ---- the document -----------------------------------------------------------------------------

class TNFe {
public:
    TNFe();
    // Declaring the copy operations and the destructor suppresses the implicit move, so std::move
    // on a TNFe still makes a full copy of every line. Pass large notes by reference where no copy
    // is wanted.
    TNFe(const TNFe &other) = default;
    TNFe &operator=(const TNFe &other) = default;
    ~TNFe();

    TInfNFe infNFe;
    TIde Ide;
    TEmit Emit;
    TAvulsa Avulsa;
    TDest Dest;
    TRetirada Retirada;
    TEntrega Entrega;
    TautXMLCollection autXML;
    TDetCollection Det;
    TTotal Total;
    TCobr Cobr;
    TpagCollection pag;
    TTransp Transp;
    TInfAdic InfAdic;
    TExporta exporta;
    TCompra compra;
    TCana cana;
    TinfNFeSupl infNFeSupl;
    // Editing other groups does not touch the signature. A signature read or made earlier stays in
    // the model after such an edit but no longer matches the changed content, so the note must be
    // signed again.
    TSignature signature;
    // Works on its own XML_NFe and XML_prot texts, not on the groups above: GerarXML() wraps the
    // NFe element found in XML_NFe, and changes made to this model do not reach that result.
    // Copying it copies the texts and gives the copy its own generator.
    TProcNFe procNFe;
    TinfRespTec infRespTec;

    void SetautXML(const TautXMLCollection &l) { autXML.Assign(l); }
    // A pointer to a line obtained from Det.New() stays valid while further lines are added, since
    // the list stores pointers to its items, but not after this call.
    void SetDet(const TDetCollection &l) { Det.Assign(l); }
    void Setpag(const TpagCollection &l) { pag.Assign(l); }

    // Deep copy of every group; afterwards the two documents share no object.
    void Assign(const TNFe &source);
    // Reads an NF-e XML text into this document through the NF-e reader (TNFeR::LerXml); its
    // alerts go to `alertas` when given.
    bool SetXMLString(const QString &xml, QStringList *alertas = nullptr);
};

} // namespace fis
