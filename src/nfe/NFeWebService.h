#pragma once
#include "fiscal_xml/ConversaoNFe.h"
#include "nfe/DFeWebService.h"
#include "nfe/dfe/DFeSSLTipos.h"

class TFxNFe;
class TConfiguracoesNFe;
class TNotasFiscais;
class NotaFiscal;

// The first note of the list whose Id digits equal the key's digits, or none.
NotaFiscal *NotaDaChave(TNotasFiscais &notas, const QString &chave);

// What every NF-e service shares: the component's status while it runs, the address by layout,
// the versaoDados header item, the WSDL names of its table row and the Integrador's component
// name. An NF-e (model 55) exchange never goes through the Integrador.
class TNFeWebService : public TDFeWebService {
public:
    explicit TNFeWebService(TFxNFe &owner);

    TStatusFxNFe Status = stIdle;                // the component's status while this service runs
    TLayOut Layout = LayNfeStatusServico;

    void Clear() override;
    void PrepararServico() override;
    void EncerrarServico() override;
    void DefinirURL() override;
    void DefinirServicoEAction() override;
    void DefinirParametrosIntegrador() override;
    QString GerarVersaoDadosSoap() override;
    void TransmitirEnvelope() override;

    // NF-e for a key of model "55", NFC-e for "65", otherwise the configured model.
    TfisModeloDF ModeloPelaChave(const QString &chave);

protected:
    // The names of the service's row: WSDL name and action suffix of 4.00, the 3.10 name, the
    // Integrador's method.
    void definirNomes(const QString &wsdl40, const QString &acao40, const QString &wsdl310,
                      const QString &metodoIntegrador);
    // The layout version the names are chosen by: the configured one unless the service says.
    virtual TfisVersaoDF versaoLayout();
    // The Integrador's method name, "H" in front in homologation.
    void definirMetodoIntegrador();
    // The Integrador's versaoDados as the configured document version, for the services whose
    // own version is not what the Integrador is told.
    void versaoDadosConfigurada();
    // A note with its protocol filed when the file settings ask for it: over the file it came from,
    // and under its standard name when that differs.
    void arquivarNota(NotaFiscal &nota);
    // A protocol is taken only when its key is a valid key and one of those sent (the digits of
    // the notes' keys); else Msg says which key came and the answer is false.
    bool conferirChaveDoProtocolo(const QString &chaveProtocolo, const QStringList &chavesEnviadas);
    bool conferirChaveDoProtocolo(const QString &chaveProtocolo, TNotasFiscais &notas);

    TFxNFe &m_fxNFe;
    TConfiguracoesNFe &m_configuracoesNFe;
    TSSLType m_oldSSLType = LT_all;
    QString m_oldHeaderElement;

private:
    QString m_wsdl40, m_acao40, m_wsdl310, m_metodoIntegrador;
};
