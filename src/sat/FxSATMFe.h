#pragma once
// The SAT component's model for the MF-e: each device function becomes one command of the
// component "MF-e" sent through the Integrador. While the model exists the Integrador's
// session-number and log handlers are its own: a SAT command in progress gives the Integrador
// its session number (so the envelope and the device reply carry the same number); any other
// exchange (the VFP-e) keeps the program's own numbering through the handler saved at creation.
// The saved handlers are put back when the model goes.
#include "sat/FxSATClass.h"

#include <functional>

class TFxIntegrador;

class TFxSATMFe_integrador_XML : public TFxSATClass {
public:
    // Raises "Componente FxIntegrador não atribuido a FxSAT" when the component has no Integrador.
    explicit TFxSATMFe_integrador_XML(TFxSAT *dono);
    ~TFxSATMFe_integrador_XML() override;

    QByteArray AssociarAssinatura(const QByteArray &CNPJvalue, const QByteArray &assinaturaCNPJs) override;
    QByteArray AtivarSAT(int subComando, const QByteArray &CNPJ, int cUF) override;
    QByteArray AtualizarSoftwareSAT() override;
    QByteArray BloquearSAT() override;
    QByteArray CancelarUltimaVenda(const QByteArray &chave, const QByteArray &dadosCancelamento) override;
    QByteArray ComunicarCertificadoICPBRASIL(const QByteArray &certificado) override;
    QByteArray ConfigurarInterfaceDeRede(const QByteArray &dadosConfiguracao) override;
    QByteArray ConsultarNumeroSessao(int cNumeroDeSessao) override;
    QByteArray ConsultarSAT() override;
    QByteArray ConsultarStatusOperacional() override;
    QByteArray DesbloquearSAT() override;
    QByteArray EnviarDadosVenda(const QByteArray &dadosVenda) override;
    QByteArray ExtrairLogs() override;
    QByteArray TesteFimAFim(const QByteArray &dadosVenda) override;
    QByteArray TrocarCodigoDeAtivacao(const QByteArray &codigoDeAtivacaoOuEmergencia, int opcao,
                                      const QByteArray &novoCodigo) override;

    // One line, single blanks, no blank between elements; declaration and bytes kept.
    static QByteArray Compactar(const QByteArray &xml);

private:
    // Clear, component "MF-e", the method and its (name, value) parameters; empty values are
    // left out. The Integrador's reply text.
    QByteArray enviar(const QString &metodo, const QList<QPair<QString, QString>> &parametros);
    QString codigo() const;

    TFxIntegrador &m_integrador;
    std::function<void(int &)> m_sessaoAnterior;
    std::function<void(const QString &, bool &)> m_logAnterior;
};
