#pragma once
#include "fiscal_xml/ConversaoNFe.h"
#include "nfe/dfe/Configuracoes.h"

// The general group of the NF-e configuration: model, layout, NFC-e security code and QR version,
// and the options handed to the XML writer.
class TGeralConfNFe : public TGeralConf {
public:
    using TGeralConf::TGeralConf;

    TfisModeloDF ModeloDF() const { return m_modelo; }
    void setModeloDF(TfisModeloDF m);   // also ModeloDFCodigo
    // The model with what goes with it: the tag rejection 938 asks for (always for NF-e, never for
    // NFC-e), the layout and the QR-code version (an NFC-e of "CE" with setting NFe/VersaoNFe 0 keeps
    // layout 3.10 and QR code 1.00; every other note layout 4.00, QR code 2.00).
    void AplicarModelo(TfisModeloDF m, const QString &uf, int versaoNFe);
    int ModeloDFCodigo() const { return m_modeloCodigo; }
    // Six digits, zero-padded; a text that is no number gives "000000", a longer number its first six.
    QString IdCSC() const { return m_idCSC; }
    void setIdCSC(const QString &id);
    // The shop's secret: stored trimmed, never logged.
    QString CSC() const { return m_csc; }
    void setCSC(const QString &csc);

    TfisVersaoDF VersaoDF = ve400;
    bool AtualizarXMLCancelado = false;
    TfisVersaoQrCode VersaoQRCode = veqr200;
    bool CamposFatObrigatorios = true;
    TForcarGeracaoTag ForcarGerarTagRejeicao938 = fgtNunca;

private:
    TfisModeloDF m_modelo = moNFe;
    int m_modeloCodigo = 55;
    QString m_idCSC, m_csc;
};

// The files group of the NF-e configuration: the folders of notes, events and voided ranges.
class TArquivosConfNFe : public TArquivosConf {
public:
    using TArquivosConf::TArquivosConf;

    // Model 55 "NFe", 65 "NFCe", 0 the owner's model; another code leaves the model folder to GetPath.
    QString GetPathNFe(const QDateTime &data = QDateTime(), const QString &cnpj = QString(),
                       const QString &ie = QString(), int modelo = 0);
    QString GetPathEvento(TfisTpEvento tipoEvento, const QString &cnpj = QString(), const QString &ie = QString(),
                          const QDateTime &data = QDateTime());
    QString GetPathInu(const QString &cnpj = QString(), const QString &ie = QString());

    bool EmissaoPathNFe = false;               // date folder by the emission date
    bool SalvarEvento = false;
    bool SalvarApenasNFeProcessadas = false;
    bool NormatizarMunicipios = false;
    QString PathNFe, PathInu, PathEvento;
    QString PathArquivoMunicipios;
};

// The configuration of the NF-e component: the DF-e configuration with the NF-e groups and the
// NF-e service table.
class TConfiguracoesNFe : public TConfiguracoes {
public:
    explicit TConfiguracoesNFe(QObject *owner = nullptr);

    TGeralConfNFe &Geral() { return static_cast<TGeralConfNFe &>(TConfiguracoes::Geral()); }
    TArquivosConfNFe &Arquivos() { return static_cast<TArquivosConfNFe &>(TConfiguracoes::Arquivos()); }

protected:
    std::unique_ptr<TGeralConf> CreateGeralConf() override;
    std::unique_ptr<TArquivosConf> CreateArquivosConf() override;
};
