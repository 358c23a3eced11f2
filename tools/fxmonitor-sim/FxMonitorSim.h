#pragma once
// The command-file monitor program as the point-of-sale program sees it: one-line command files
// (Windows-1252, CR LF) taken from its command folder and answered in its reply folder in INI form
// (or a text starting "ERRO:"), XML documents travelling through the exchange folder. Decisions come
// from the shared fiscal stand-in core and state, so a key authorised elsewhere is a duplicate here.

#include "Certificado.h"
#include "Controle.h"
#include "Distribuicao.h"
#include "Emissor.h"
#include "Entrega.h"
#include "Estado.h"
#include "Relogio.h"
#include "Schema.h"

#include <QJsonObject>
#include <QStringList>
#include <functional>

struct PastasFxMonitor {
    QString comandos, respostas, troca, enviadas;
};

class FxMonitorSim {
public:
    struct Opcoes {
        QString diario;          // journal, one JSON line per command
        QString pastaDfe;        // documents of the distribution (as the stand-in authority's --dfe)
        int cUF = 35;            // the company's state, for voids and the status
        QString tpAmb = "2";     // the environment the monitor is set to
        QString pastaXsd;        // set: each note and event detail is checked against its schema
    };

    // Notes, events and voids are signed with `identidade`, which must chain to `confianca`.
    FxMonitorSim(PastasFxMonitor pastas, fsim::Estado &estado, fsim::Controle controle, fsim::Relogio relogio,
                 const fsim::Identidade &identidade, const fsim::Confianca &confianca, fsim::DadosQrCode qr,
                 Opcoes opcoes);

    // One poll of the command folder; each answer goes to `entregar`.
    void varrer();
    std::function<void(const fsim::Entrega &)> entregar;

    // A command line: the name and, in parentheses, arguments separated by commas, each quoted or
    // bare. Empty `erro` when it parsed.
    struct Comando {
        QString nome;
        QStringList args;
        QString erro;
    };
    static Comando interpretar(const QString &linha);
    static QString deWindows1252(const QByteArray &bytes);

private:
    struct Secoes;
    QString resposta(const QString &arquivo) const;   // the reply file of a command file
    QByteArray atender(const Comando &c, const QMap<QString, QString> &ctl, QList<fsim::Arquivo> &antes,
                       QJsonObject &campos, QString &desfecho);
    QByteArray enviarNFe(const Comando &c, const QMap<QString, QString> &ctl, QList<fsim::Arquivo> &antes,
                         QJsonObject &campos);
    QByteArray cancelar(const Comando &c, const QMap<QString, QString> &ctl, QList<fsim::Arquivo> &antes,
                        QJsonObject &campos);
    QByteArray enviarEvento(const Comando &c, const QMap<QString, QString> &ctl, QList<fsim::Arquivo> &antes,
                            QJsonObject &campos);
    QByteArray distribuicao(const Comando &c, QJsonObject &campos);
    QByteArray inutilizar(const Comando &c, const QMap<QString, QString> &ctl, QJsonObject &campos);
    QByteArray consultar(const Comando &c, const QMap<QString, QString> &ctl, QJsonObject &campos);

    // The exchange file a command names; empty when it is not a file of the exchange folder.
    QString arquivoDeTroca(const QString &caminho) const;
    bool aindaIncompleto(const QString &arquivo);

    PastasFxMonitor m_pastas;
    fsim::Estado &m_estado;
    fsim::Controle m_controle;
    fsim::Relogio m_relogio;
    const fsim::Identidade &m_id;
    const fsim::Confianca &m_confianca;
    fsim::DadosQrCode m_qr;
    Opcoes m_op;
    fsim::AcervoDFe m_acervo;
    fsim::Schemas m_schemas;
};
