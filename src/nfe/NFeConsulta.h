#pragma once
#include "fiscal_xml/NFeProc.h"
#include "nfe/NFeWebService.h"
#include "nfe/RetConsSitNFe.h"
#include <QDateTime>

// The situation of one note by its access key: authorised, denied, cancelled or unknown, with its
// protocol, its cancellation and its events. When the note is loaded its protocol is attached and
// its nfeProc rebuilt. Executar is true for a processed (authorised or denied) or a cancelled note,
// which is not the same as authorised: callers tell them apart by cStat and protNFe with the
// component's CstatAutorizado, CstatDenegado and CstatCancelada.
class TNFeConsulta : public TNFeWebService {
public:
    TNFeConsulta(TFxNFe &owner, TNotasFiscais &notas);

    QString NFeChave() const { return m_chave; }
    // Keeps the digits when they form a valid key; otherwise raises EFxNFeException before any exchange.
    void setNFeChave(const QString &chave);
    bool ExtrairEventos = false;   // write the note's events to files (with the archive switch)

    QString Protocolo;
    QDateTime DhRecbto;
    QString XMotivo;
    QString versao;
    TfisTipoAmbiente TpAmb = taHomologacao;
    QString verAplic;
    int cStat = 0;
    int cUF = 0;
    QString RetNFeDFe;   // the note and its events in one document; empty without events
    bool ChaveRecusada = false;   // the reply's protocol named no valid key or another one: nothing was taken
    fis::TProcNFe protNFe;
    TRetCancNFe retCancNFe;
    TRetEventoNFeCollection procEventoNFe;
    // The cancellation's registered event (procEventoNFe of a 110111 answered 135 or 155) as the
    // reply carried it, its namespace declared; empty when the reply holds none.
    QString ProcEventoCancelamento;

    void Clear() override;
    void DefinirURL() override;
    QString MontarUFSoap() override;
    void DefinirDadosMsg() override;
    void DefinirParametrosIntegrador() override;
    bool TratarResposta() override;
    QString MontarMsgLog() override;
    QString MontarPrefixoArquivo() override { return m_chave.trimmed(); }

protected:
    QStringList ElementosResposta() const override;

private:
    void GravarEventosExtraidos(const QString &bloco);
    // Each procEventoNFe of the reply's block: its content and the element as a document of its own.
    QList<QPair<QString, QString>> EventosDoBloco(const QString &bloco) const;

    TNotasFiscais &m_notas;
    QString m_chave;
};
