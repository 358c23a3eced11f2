#pragma once
// The authorised document: the signed NFe element followed by the authority's protocol, filed
// as nfeProc. Also the protocol fields of every document model.
#include "fiscal_xml/Gerador.h"
#include "fiscal_xml/NFeEnums.h"

#include <QDateTime>
#include <QString>
#include <memory>

namespace fis {

class TProcNFe {
public:
    TProcNFe();
    TProcNFe(const TProcNFe &other);
    TProcNFe &operator=(const TProcNFe &other);
    ~TProcNFe();

    TGerador &Gerador() { return *m_gerador; }
    const TGerador &Gerador() const { return *m_gerador; }

    TfisTipoAmbiente tpAmb{};
    QString verAplic;
    QString chNFe;
    QDateTime dhRecbto;
    QString nProt;
    QString digVal;
    int cStat = 0;
    QString xMotivo;
    QString Versao;
    int cMsg = 0;
    QString xMsg;
    QString XML_NFe;
    QString XML_prot;

    // Copies every property except the generator.
    void Assign(const TProcNFe &source);
    // Builds nfeProc into Gerador().ArquivoFormatoXML; true when no alert was raised. On any
    // failure the output is left empty.
    bool GerarXML();

private:
    std::unique_ptr<TGerador> m_gerador;
};

} // namespace fis
