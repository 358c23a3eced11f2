#pragma once
#include "core/Currency.h"
#include "fiscal_xml/ConversaoNFe.h"
#include "fiscal_xml/FxDFeException.h"
#include "nfe/ConfiguracoesNFe.h"
#include "nfe/EnvEventoNFe.h"
#include "nfe/FxDFe.h"
#include "nfe/InutNFe.h"
#include "nfe/NotasFiscais.h"
#include <atomic>

class IFxNFeDANFe;
class TWebServices;

// The NF-e component's failures.
class EFxNFeException : public EFxDFeException {
public:
    using EFxDFeException::EFxDFeException;
    QString className() const override { return QStringLiteral("EFxNFeException"); }
};

// The correction letter being prepared.
struct TCartaCorrecao {
    TEventoNFe CCe;
};

// The in-process NF-e / NFC-e component: the NF-e configuration, the note list, the event lists, the
// voiding request, the link to a DANFE component and the activity status, over the DF-e base
// (service table, files, mail, facade, failures). The status may change on an exchange's thread;
// OnStatusChange then runs on that thread.
class TFxNFe : public TFxDFe {
public:
    explicit TFxNFe(QObject *owner = nullptr);
    ~TFxNFe() override;

    TConfiguracoesNFe &Configuracoes() { return static_cast<TConfiguracoesNFe &>(TFxDFe::Configuracoes()); }
    TNotasFiscais &NotasFiscais() { return m_notas; }
    TCartaCorrecao &CartaCorrecao() { return m_cartaCorrecao; }
    TEventoNFe &EventoNFe() { return m_evento; }
    TinutNFe &InutNFe() { return m_inut; }
    TWebServices &WebServices() { return *m_webServices; }

    IFxNFeDANFe *DANFE() const { return m_danfe; }
    // Linked both ways; the previous DANFE loses its back-link.
    void setDANFE(IFxNFeDANFe *danfe);

    TStatusFxNFe Status() const { return m_status.load(); }
    void SetStatus(TStatusFxNFe status);

    QString GetNomeModeloDFe() const override;
    QString GetNameSpaceURI() const override;
    QString NomeSchemaDoServico(const QString &nomeServico) override;

    static bool CstatConfirmada(int cStat);
    static bool CstatProcessado(int cStat);
    static bool CstatCancelada(int cStat);
    // Of a note's protocol: authorised (100, 150) or denied (110, 301, 302, 303); both count as
    // confirmed, and a denied note keeps its nfeProc, but only an authorised one is issued.
    static bool CstatAutorizado(int cStat);
    static bool CstatDenegado(int cStat);
    static bool EhAutorizacao(TfisVersaoDF versao, TfisModeloDF modelo, int ufCodigo);

    // The configured state (SVC-AN / SVC-RS in those emission forms), layout version and environment.
    void LerServicoDeParams(TLayOut layOut, double &versao, QString &url, QString &servico, QString &soapAction);
    void LerServicoDeParams(TLayOut layOut, double &versao, QString &url);
    // The version found for the layout's service, "0.00".
    QString LerVersaoDeParams(TLayOut layOut);
    using TFxDFe::LerVersaoDeParams;
    using TFxDFe::LerServicoDeParams;

    // The schema file of the layout for the version, "" when none.
    QString GerarNomeArqSchema(TLayOut layOut, double versaoServico);
    QString GerarNomeArqSchemaEvento(TSchemaNFe schemaEvento, double versaoServico);

    static TfisVersaoQrCode AjustarVersaoQRCode(TfisVersaoQrCode versaoQRCode, TfisVersaoDF versaoXML);
    QString GetURLConsultaNFCe(int cUF, TfisTipoAmbiente ambiente, double versao);
    // Raises EFxNFeException without the shop's CSC and a positive id: the QR-code hash is made of them.
    void ExigirCSC();
    QString GetURLQRCode(int cUF, TfisTipoAmbiente ambiente, const QString &chaveNFe, const QString &destinatario,
                         const QDateTime &dataHoraEmissao, const Currency &valorTotalNF, const Currency &valorTotalICMS,
                         const QString &digestValue, double versao);
    // The 36 digits printed on a contingency DANFE.
    static QString GerarChaveContingencia(const fis::TNFe &nfe);

    bool Enviar(int lote, bool imprimir = true, bool sincrono = false, bool zipado = false);
    bool Enviar(const QString &lote, bool imprimir = true, bool sincrono = false, bool zipado = false);
    bool Consultar(const QString &chave = QString(), bool extrairEventos = false);
    bool EnviarEvento(int idLote);
    void ImprimirEvento();
    bool DistribuicaoDFe(int cUFAutor, const QString &cnpjCPF, const QString &ultNSU, const QString &nsu,
                         const QString &chNFe = QString());
    bool DistribuicaoDFePorChaveNFe(int cUFAutor, const QString &cnpjCPF, const QString &chNFe);

    // stNFeEmail while it runs, stIdle afterwards, also on failure.
    void EnviarEmail(const QString &sPara, const QString &sAssunto, const QString &sMensagem,
                     const QStringList &sCC = {}, const QStringList &anexos = {},
                     const std::optional<QByteArray> &xml = std::nullopt, const QString &nomeArq = QString(),
                     const QStringList &sReplyTo = {}) override;

protected:
    std::unique_ptr<TConfiguracoes> CreateConfiguracoes() override;

private:
    IFxNFeDANFe *m_danfe = nullptr;
    TNotasFiscais m_notas{this};
    TCartaCorrecao m_cartaCorrecao;
    TEventoNFe m_evento;
    TinutNFe m_inut;
    std::atomic<TStatusFxNFe> m_status{stIdle};
    std::unique_ptr<TWebServices> m_webServices;
};
