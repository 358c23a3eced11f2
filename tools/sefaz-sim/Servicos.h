#pragma once
// The services of the stand-in tax authority: its address table (one path per authority,
// environment and service), the SOAP 1.2 frame checks, and the answers, all over the shared state.

#include "Autorizacao.h"
#include "Certificado.h"
#include "Controle.h"
#include "Distribuicao.h"
#include "Diario.h"
#include "Estado.h"
#include "Relogio.h"
#include "Schema.h"

#include <QByteArray>
#include <QMap>
#include <QString>

struct ServicoWs {
    QString nome;        // last path segment, the WSDL name: "NFeAutorizacao4"
    QString operacao;    // control name: status, autorizacao, recibo, consulta, inutilizacao, evento, distribuicao
    QString versao;      // "4.00" or "3.10"
    QString acao;        // the SOAP action suffix ("" in 3.10: the action is the namespace)
    QString resultado;   // the result element of the reply
    QString corpo = "nfeDadosMsg";
    QString ns() const { return "http://www.portalfiscal.inf.br/nfe/wsdl/" + nome; }
    QString acaoEsperada() const { return acao.isEmpty() ? ns() : ns() + acao; }
};

const ServicoWs *servicoPorNome(const QString &nome);
QList<ServicoWs> todosServicos();

struct Requisicao {
    QString caminho, contentType, soapAction;
    QByteArray corpo;
    QString hostLocal;          // address the request reached: 127.0.0.1 or 127.0.0.2
    QString certSubject, certSerial;
    QByteArray certDer;         // the TLS client certificate
};

struct Resposta {
    int http = 200;
    QByteArray corpo;
    QString contentType = "application/soap+xml; charset=utf-8";
    enum class Entrega { Normal, Silencio, Fechar } entrega = Entrega::Normal;
    int atrasoMs = 0;
    int cStat = 0;
};

class SefazSim {
public:
    // Notes, voids and events must be signed by a certificate that chains to `confianca`.
    SefazSim(fsim::Estado &estado, const fsim::Confianca &confianca, fsim::Controle controle, fsim::Diario diario,
             fsim::Relogio relogio, QString pastaXsd, QString pastaDfe = {});
    Resposta atender(const Requisicao &req);
    // The shop's CSC: an NFC-e whose QR-code hash was not made with it is refused (464).
    void setCsc(const QString &csc) { m_csc = csc; }

private:
    struct Mensagem;
    QByteArray processar(const ServicoWs &s, Mensagem &m, QMap<QString, QString> &ctl,
                         fsim::Controle::Leitura &leitura, int &cStat);
    QByteArray status(Mensagem &m, const QMap<QString, QString> &ctl, int &cStat);
    QByteArray autorizacao(Mensagem &m, const QMap<QString, QString> &ctl, fsim::Controle::Leitura &leitura,
                           int &cStat);
    QByteArray recibo(Mensagem &m, const QMap<QString, QString> &ctl, int &cStat);
    QByteArray consulta(Mensagem &m, const QMap<QString, QString> &ctl, int &cStat);
    QByteArray inutilizacao(Mensagem &m, const QMap<QString, QString> &ctl, int &cStat);
    QByteArray evento(Mensagem &m, const QMap<QString, QString> &ctl, fsim::Controle::Leitura &leitura, int &cStat);
    QByteArray distribuicao(Mensagem &m, const QMap<QString, QString> &ctl, int &cStat);

    fsim::Estado &m_estado;
    const fsim::Confianca &m_confianca;
    fsim::Controle m_controle;
    fsim::Diario m_diario;
    fsim::Relogio m_relogio;
    fsim::Schemas m_schemas;
    fsim::AcervoDFe m_acervo;
    QString m_csc;
};
