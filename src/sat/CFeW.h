#pragma once
// Writes a CF-e as XML in two forms: the sale data (only what the commercial application fills,
// sent to the device) or the full CF-e (plus what the device fills when it authorises). Bad
// content never raises: each failed check is an alert in Gerador.ListaDeAlertas and the element
// is still written. The text, without declaration, is left in Gerador.ArquivoFormatoXML.
#include "fiscal_xml/Conversao.h"
#include "fiscal_xml/Gerador.h"

namespace fiscfe {

class TCFe;
class TDetCollectionItem;

// The CF-e writer's own options.
class TGeradorOpcoes {
public:
    bool AjustarTagNro = true;                              // pad 1- and 2-digit address numbers
    TfisTagAssinatura GerarTagAssinatura = taSomenteSeAssinada;
    bool ValidarListaServicos = false;                      // check cListServ against the service list
};

class TCFeW {
public:
    explicit TCFeW(TCFe &AOwner);
    TCFeW(const TCFeW &) = delete;
    TCFeW &operator=(const TCFeW &) = delete;

    TCFe &CFe;
    TGerador Gerador;
    TGeradorOpcoes Opcoes;

    // true when no alert was recorded.
    bool GerarXml(bool ApenasTagsAplicacao);

private:
    void GerarInfCFe();
    void GerarIde();
    void GerarEmit();
    void GerarDest();
    void GerarEntrega();
    void GerarDet();
    void GerarProd(TDetCollectionItem &item);
    void GerarImposto(const TDetCollectionItem &item);
    void GerarICMS(const TDetCollectionItem &item);
    void GerarISSQN(const TDetCollectionItem &item);
    void GerarPIS(const TDetCollectionItem &item);
    void GerarPISST(const TDetCollectionItem &item);
    void GerarCOFINS(const TDetCollectionItem &item);
    void GerarCOFINSST(const TDetCollectionItem &item);
    void GerarTotal();
    void GerarPgto();
    void GerarInfAdic();
    void GerarObsFisco();

    bool m_apenasTagsAplicacao = false;
    bool completo() const { return !m_apenasTagsAplicacao; }
};

} // namespace fiscfe
