#pragma once
// Reads the XML text of one NF-e / NFC-e (layouts 2.00 to 4.00, bare or inside nfeProc) into a
// document model, by plain text search. Owns its TLeitor, not the document.
#include "fiscal_xml/Leitor.h"
#include "fiscal_xml/NFe.h"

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

    // Reads Leitor().Arquivo into the document; true when complete. Raises EFxDFeException on a
    // missing Id or versao attribute and on content its field kind cannot read.
    bool LerXml();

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

    std::unique_ptr<TLeitor> m_leitor;
};

} // namespace fis
