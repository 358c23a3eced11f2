#pragma once
// The reply of the document distribution service (retDistDFeInt) with its documents: each docZip
// is Base64 of gzip data, unpacked here (at most 10 MiB a document) and read as a note summary, an
// event summary, a complete note or a complete event. Put the text into Leitor.Arquivo, then
// LerXml: false when the reply has no retDistDFeInt; malformed Base64 or compressed data, an
// oversized document and an unknown schema name raise EFxDFeException with the reason.
#include "core/Currency.h"
#include "fiscal_xml/Conversao.h"
#include "fiscal_xml/Leitor.h"
#include "fiscal_xml/NFeList.h"
#include <QDateTime>
#include <QString>

class TresDFe {
public:
    QString chDFe, CNPJCPF, xNome, IE;
    QDateTime dhEmi;
    TfisTipoNFe tpNF = tnSaida;
    Currency vNF;
    QString digVal;
    QDateTime dhRecbto;
    QString nProt;
    TSituacaoDFe cSitDFe = snAutorizado;
};

class TresEvento {
public:
    int cOrgao = 0;
    QString CNPJCPF, chDFe;
    QDateTime dhEvento;
    TfisTpEvento tpEvento = teNaoMapeado;
    int nSeqEvento = 0;
    QString xEvento;
    QDateTime dhRecbto;
    QString nProt;
};

class TDetEventoCTe {
public:
    QString chCTe, modal;
    QDateTime dhEmi;
    QString nProt;
    QDateTime dhRecbto;
};

class TDetEventoEmit {
public:
    QString CNPJ, IE, xNome;
};

class TitensAverbadosCollectionItem {
public:
    QDateTime dhEmbarque, dhAverbacao;
    QString nDue;
    int nItem = 0, nItemDue = 0, qItem = 0, motAlteracao = 0;
};

using TitensAverbadosCollection = fis::TOwningList<TitensAverbadosCollectionItem>;

class TprocEvento_DetEvento {
public:
    QString Versao, DescEvento, nProt, xJust, xCorrecao;
    int tpAutor = 0;
    QString verAplic;
    TDetEventoCTe CTe;
    TDetEventoEmit Emit;   // "emit" is a Qt keyword
    TitensAverbadosCollection itensAverbados;
};

class TprocEvento_RetInfEvento {
public:
    QString Id;
    TfisTipoAmbiente tpAmb = taProducao;
    QString verAplic;
    int cOrgao = 0, cStat = 0;
    QString xMotivo, chDFe;
    TfisTpEvento tpEvento = teNaoMapeado;
    QString xEvento;
    int nSeqEvento = 0;
    QString CNPJDest, emailDest;
    int cOrgaoAutor = 0;
    QDateTime dhRegEvento;
    QString nProt;
};

class TprocEvento {
public:
    QString Id;
    int cOrgao = 0;
    TfisTipoAmbiente tpAmb = taProducao;
    QString CNPJ, chDFe;
    QDateTime dhEvento;
    TfisTpEvento tpEvento = teNaoMapeado;
    int nSeqEvento = 0;
    QString verEvento;
    TprocEvento_DetEvento DetEvento;
    TprocEvento_RetInfEvento RetInfEvento;
};

class TdocZipCollectionItem {
public:
    QString NSU;
    TSchemaDFe schema = schresNFe;
    QString InfZip;   // the Base64 text as received
    TresDFe resDFe;
    TresEvento resEvento;
    TprocEvento procEvento;
    QString XML;      // the unpacked document, declared
    QString NomeArq;
};

using TdocZipCollection = fis::TOwningList<TdocZipCollectionItem>;

class TRetDistDFeInt {
public:
    // tpDFe: the document kind ("NFe"), which names several elements.
    explicit TRetDistDFeInt(const QString &tpDFe = QStringLiteral("NFe")) : m_tpDFe(tpDFe) {}

    TLeitor Leitor;
    QString versao;
    TfisTipoAmbiente tpAmb = taProducao;
    QString verAplic;
    int cStat = 0;
    QString xMotivo;
    QDateTime dhResp;
    QString ultNSU, maxNSU;
    QString XML;   // the reply as received
    TdocZipCollection docZip;

    bool LerXml();
    bool LerXMLFromFile(const QString &arquivo);

    // Base64, then gzip, inflated to at most `limite` bytes; raises EFxDFeException otherwise.
    static QByteArray Descompactar(const QString &base64, qsizetype limite = kLimiteDocumento);
    static constexpr qsizetype kLimiteDocumento = 10 * 1024 * 1024;

private:
    void lerDocumento(TdocZipCollectionItem &item, const QString &documento);
    QString m_tpDFe;
};
