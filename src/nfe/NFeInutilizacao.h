#pragma once
#include "nfe/NFeWebService.h"
#include <QDateTime>

// Voiding of a range of note numbers: the signed inutNFe for a CNPJ, model, series, year and range
// with a justification. Executar is true when the authority voided it (102); a range already
// voided (563) still yields the proof, with a false result. The inputs keep their values.
class TNFeInutilizacao : public TNFeWebService {
public:
    explicit TNFeInutilizacao(TFxNFe &owner);

    QString ID;          // "ID" + 41 digits, set when the request is built
    QString Protocolo;
    int Modelo = 55;
    int Serie = 0;
    QString CNPJ;
    int Ano = 0;         // two digits; four are written less 2000
    int NumeroInicial = 0;
    int NumeroFinal = 0;
    QString Justificativa() const { return m_justificativa; }
    // Trimmed; empty or shorter than 15 characters raises before any exchange.
    void setJustificativa(const QString &justificativa);
    QString versao;
    TfisTipoAmbiente TpAmb = taHomologacao;
    QString verAplic;
    int cStat = 0;
    QString xMotivo;
    int cUF = 0;
    QDateTime dhRecbto;
    QString NomeArquivo;       // the proof's file, written only with the archive switch
    QString XML_ProcInutNFe;   // the signed request and the reply body as received

    void Clear() override;
    void DefinirURL() override;
    void DefinirDadosMsg() override;
    void DefinirParametrosIntegrador() override;
    bool TratarResposta() override;
    QString MontarMsgLog() override;
    QString MontarPrefixoArquivo() override;

protected:
    QStringList ElementosResposta() const override;

private:
    QString m_justificativa;
};
