#pragma once
#include "fiscal_xml/NFeProc.h"
#include "nfe/NFeWebService.h"
#include <QDateTime>
#include <memory>

class TNotasFiscais;
class NotaFiscal;
class TRetConsSitNFe;
class TretEnvNFe;
class TRetConsReciDFe;

// A service on a batch of the component's notes: the batch's layout version and address come from
// its first note (model, state and environment, which must be the configured one), else from the
// configuration.
class TNFeWebServiceLote : public TNFeWebService {
public:
    TNFeWebServiceLote(TFxNFe &owner, TNotasFiscais &notas);

    void PrepararServico() override;
    void DefinirURL() override;

protected:
    TfisVersaoDF versaoLayout() override { return m_versaoDF; }
    // The protocol's record onto the note (after the digest check), and, for a processed note, its
    // nfeProc as XMLOriginal, filed when the file settings ask for it.
    void anexarProtocolo(NotaFiscal &nota, const fis::TProcNFe &protocolo, const QString &xmlProtocolo,
                         bool processado);
    NotaFiscal *notaDaChave(const QString &chave);

    TNotasFiscais &m_notas;
    TfisVersaoDF m_versaoDF = ve400;
};

// Submission of a batch, synchronous (the protocol comes back at once and is attached) or by
// receipt (Executar is true once the batch was received, 103). The batch is each note's signed NFe
// element; a batch over 500 KB fails before anything is sent.
class TNFeRecepcao : public TNFeWebServiceLote {
public:
    TNFeRecepcao(TFxNFe &owner, TNotasFiscais &notas);
    ~TNFeRecepcao() override;

    QString Lote;     // batch number, kept across Clear
    QString Recibo;
    QString versao;
    TfisTipoAmbiente TpAmb = taHomologacao;
    QString verAplic;
    int cStat = 0;
    int cUF = 0;
    QString xMotivo;
    QDateTime dhRecbto;
    int TMed = 0;
    QString Protocolo;
    bool Sincrono = false;   // kept across Clear
    bool Zipado = false;

    void Clear() override;
    void DefinirDadosMsg() override;
    void DefinirParametrosIntegrador() override;
    bool TratarResposta() override;
    QString MontarMsgLog() override;
    QString MontarPrefixoArquivo() override;

protected:
    QStringList ElementosResposta() const override;

private:
    std::unique_ptr<TRetConsSitNFe> m_retSinc;
    std::unique_ptr<TretEnvNFe> m_retAsync;
};

// Polls a batch's receipt until it is processed (104) or the retries run out, waiting on the
// program clock in between; then attaches each protocol to its note. Executar is true when at
// least one note of the list is confirmed; Msg then lists the notes that are not.
class TNFeRetRecepcao : public TNFeWebServiceLote {
public:
    TNFeRetRecepcao(TFxNFe &owner, TNotasFiscais &notas);
    ~TNFeRetRecepcao() override;

    QString Recibo;   // kept across Clear
    QString Protocolo;
    QString ChaveNFe;
    QString versao;
    TfisTipoAmbiente TpAmb = taHomologacao;
    QString verAplic;
    int cStat = 0;
    int cUF = 0;
    QString xMotivo;
    int cMsg = 0;
    QString xMsg;
    TRetConsReciDFe &NFeRetorno() { return *m_retorno; }

    void Clear() override;
    void DefinirDadosMsg() override;
    void DefinirParametrosIntegrador() override;
    bool TratarResposta() override;
    void EncerrarServico() override;
    QString MontarMsgLog() override;
    QString MontarPrefixoArquivo() override { return Recibo; }
    bool Executar() override;

protected:
    QStringList ElementosResposta() const override;

private:
    bool ProcessarProtocolos();
    std::unique_ptr<TRetConsReciDFe> m_retorno;
};
