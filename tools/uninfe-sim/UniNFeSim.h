#pragma once
// The folder-exchange emitter program as the point-of-sale program sees it: request files taken
// from the sending folder, answered in the reply, error and stored-documents folders under the
// names that program waits for, deciding through the shared fiscal stand-in core (so a key
// authorised here is a duplicate at the stand-in authority and at the command-file monitor).

#include "Certificado.h"
#include "Controle.h"
#include "Emissor.h"
#include "Entrega.h"
#include "Estado.h"
#include "Relogio.h"
#include "Schema.h"

#include <QByteArray>
#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>

struct PastasUniNFe {
    QString envio, enviadas, erro, retorno, aguardando;
};

class UniNFeSim {
public:
    // Notes and events are signed with `identidade`, which must chain to `confianca`; with a schema
    // folder each note and event detail is checked against its schema.
    UniNFeSim(PastasUniNFe pastas, const QString &formatoSubPasta, fsim::Estado &estado, fsim::Controle controle,
              QString diario, fsim::Relogio relogio, const fsim::Identidade &identidade,
              const fsim::Confianca &confianca, fsim::DadosQrCode qr, QString pastaXsd);

    // One poll of the sending folder; each answer goes to `entregar`.
    void varrer();

    // The period folder format in the emitter's own date notation ("yyyymm", "mm" the month and
    // "nn" the minutes) translated into Qt's.
    static QString formatoQt(const QString &formato);

    std::function<void(const fsim::Entrega &)> entregar;

private:
    struct Pedido;
    fsim::Entrega atender(Pedido &p, const QMap<QString, QString> &ctl, QString &desfecho);
    fsim::Entrega envio(Pedido &p, const QMap<QString, QString> &ctl, QString &desfecho);
    fsim::Entrega evento(Pedido &p, const QMap<QString, QString> &ctl, QString &desfecho);
    fsim::Entrega inutilizacao(Pedido &p, const QMap<QString, QString> &ctl, QString &desfecho);
    fsim::Entrega situacao(Pedido &p, const QMap<QString, QString> &ctl, QString &desfecho);
    fsim::Entrega status(Pedido &p, const QMap<QString, QString> &ctl, QString &desfecho);

    QString subPasta(const QDate &d) const;
    QString em(const QString &pasta, const QString &nome) const;
    QByteArray assinar(const QByteArray &xml, const char *elemento, QString *erro) const;
    void registrar(const QString &arquivo, const QJsonObject &campos, const QString &desfecho) const;
    bool aindaIncompleto(const QString &arquivo);
    // Control entries "restos arquivo=NAME": the error answer of that request as an earlier run
    // left it, dated an hour back, written once.
    void deixarRestos();
    QList<fsim::Arquivo> respostasDeErro(const QString &arquivo) const;

    PastasUniNFe m_pastas;
    QString m_formato;
    fsim::Estado &m_estado;
    fsim::Controle m_controle;
    QString m_diario;
    fsim::Relogio m_relogio;
    const fsim::Identidade &m_id;
    const fsim::Confianca &m_confianca;
    fsim::DadosQrCode m_qr;
    fsim::Schemas m_schemas;
};
