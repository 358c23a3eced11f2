#pragma once
// One NF-e event in memory (cancellation, correction letter, the recipient's manifestations and the
// other kinds) and one answer of the authority to it. Plain records apart from the accessors noted.
#include "core/Currency.h"
#include "fiscal_xml/Conversao.h"
#include "fiscal_xml/NFeList.h"
#include <QDateTime>
#include <QString>

// The recipient named in an EPEC event.
class TDestinatario {
public:
    QString UF;
    QString CNPJCPF;
    QString idEstrangeiro;
    QString IE;
};

// An item of an extension request.
class TitemPedidoCollectionItem {
public:
    int numItem = 0;
    Currency qtdeItem;
};

using TitemPedidoCollection = fis::TOwningList<TitemPedidoCollectionItem>;

class TDetEvento {
public:
    // The condition-of-use text every correction letter carries, written without accents.
    static const QString &CondicaoDeUsoCCe();

    QString versao;
    QString descEvento;
    QString xCorrecao;
    QString nProt;
    QString xJust;
    int cOrgaoAutor = 0;
    TfisTipoAutor tpAutor = taEmpresaEmitente;
    QString verAplic;
    QString chNFeRef;     // referenced key (cancellation by substitution)
    QDateTime dhEmi;
    TfisTipoNFe tpNF = tnEntrada;
    QString IE;
    TDestinatario dest;
    Currency vNF;
    Currency vICMS;
    Currency vST;
    TitemPedidoCollection itemPedido;
    QString idPedidoCancelado;

    const QString &xCondUso() const { return m_xCondUso; }
    // An empty text stores the condition-of-use text instead.
    void setxCondUso(const QString &valor);

private:
    QString m_xCondUso;
};

class TInfEvento {
public:
    QString id;                // Id of infEvento; the writer sets it
    TfisTipoAmbiente tpAmb = taProducao;
    QString CNPJ;              // the author's CNPJ or CPF
    QString chNFe;
    QDateTime dhEvento;        // wall-clock time; the writer adds the organ's state offset
    TfisTpEvento tpEvento = teNaoMapeado;
    int nSeqEvento = 0;
    QString versaoEvento;      // as read from a document
    TDetEvento detEvento;

    // The stored organ code; while none is stored (0), the key's state code (0 when not a number).
    int cOrgao() const;
    void setcOrgao(int valor) { m_cOrgao = valor; }
    // Six-digit code of the kind ("110111"); "" when the kind has none.
    QString TipoEvento() const;
    // The kind's description as written in descEvento; "" for kinds without one.
    QString DescEvento() const;

private:
    int m_cOrgao = 0;
};

class TRetchNFePendCollectionItem {
public:
    QString ChavePend;
};

using TRetchNFePendCollection = fis::TOwningList<TRetchNFePendCollectionItem>;

// One answer of the authority (the infEvento of retEvento).
class TRetInfEvento {
public:
    QString Id;
    QString NomeArquivo;
    TfisTipoAmbiente tpAmb = taProducao;
    QString verAplic;
    int cOrgao = 0;
    int cStat = 0;
    QString xMotivo;
    QString chNFe;
    TfisTpEvento tpEvento = teNaoMapeado;
    QString xEvento;
    int nSeqEvento = 0;
    QString CNPJDest;
    QString emailDest;
    int cOrgaoAutor = 0;
    QDateTime dhRegEvento;
    QString nProt;
    TRetchNFePendCollection chNFePend;
    QString XML;               // the answer's infEvento group as read (or the proof built from it)
};
