#pragma once
// Reads the XML text of one NF-e / NFC-e (layouts 2.00 to 4.00, bare or inside nfeProc) into a
// document model, by plain text search. Owns its TLeitor, not the document.
#include "fiscal_xml/Leitor.h"
#include "fiscal_xml/NFe.h"

#include <QStringList>

#include <memory>

namespace fis {

class TNFeR {
public:
    explicit TNFeR(TNFe *nfe);
    ~TNFeR();
    TNFeR(const TNFeR &) = delete;
    TNFeR &operator=(const TNFeR &) = delete;

    TLeitor &Leitor() { return *m_leitor; }
    TNFe *NFe;

    // Reads Leitor().Arquivo into the document; true when complete and no alert was raised.
    // A text that is not one well-formed XML document (cut short, damaged) or that carries a
    // DOCTYPE is not read at all: false, the document untouched, the reason in ListaDeAlertas.
    // An Id whose check digit fails, or a cDV other than the Id's, is read in full but alerts.
    // Raises EFxDFeException on a missing Id or versao attribute and on content its field kind
    // cannot read.
    bool LerXml();
    QStringList ListaDeAlertas;   // of the last LerXml, one line each, in Portuguese

private:
    void lerIde(double v);
    void lerEmit();
    void lerAvulsa();
    void lerDest(double v);
    void lerLocais();
    void lerAutXML();
    void lerItens(double v, const QString &aspas);
    void lerItem(TDetCollectionItem &d, double v);
    void lerProd(TProd &p, double v);
    void lerImposto(TDetCollectionItem &d);
    void lerTotal(double v);
    void lerTransp();
    void lerCobr();
    void lerPag(double v);
    void lerInfAdic();
    void lerFechamento();
    void lerAssinatura();
    void lerProtocolo();
    void conferirChave();

    std::unique_ptr<TLeitor> m_leitor;
    bool m_ideLido = false;
};

} // namespace fis
