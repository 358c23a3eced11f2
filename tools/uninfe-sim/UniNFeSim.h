#pragma once
// The folder-exchange emitter program as the point-of-sale program sees it: request files taken
// from the sending folder, answered in the reply, error and stored-documents folders under the
// names that program waits for, deciding through the shared fiscal stand-in core (so a key
// authorised here is a duplicate at the stand-in authority and at the command-file monitor).

#include "Certificado.h"
#include "Controle.h"
#include "Emissor.h"
#include "Estado.h"
#include "Relogio.h"

#include <QByteArray>
#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>

struct PastasUniNFe {
    QString envio, enviadas, erro, retorno, aguardando;
};

// One file an answer writes (under a temporary name, then renamed), in list order so the file that
// reveals the outcome lands last. A request "moved" to the error folder is written there again.
struct Passo {
    QString destino;
    QByteArray bytes;
};

struct Resposta {
    QList<Passo> passos;
    int atrasoMs = 0;        // control atraso=N (seconds)
    bool duasEtapas = false; // control escrita=duas-etapas: the last file first cut short
    bool vazioAntes = false; // control vazio=1: the last file first empty
};

class UniNFeSim {
public:
    UniNFeSim(PastasUniNFe pastas, const QString &formatoSubPasta, fsim::Estado &estado, fsim::Controle controle,
              QString diario, fsim::Relogio relogio, const fsim::Identidade &identidade, fsim::DadosQrCode qr);

    // One poll of the sending folder; each answer's steps go to `entregar`.
    void varrer();
    // Writes an answer's steps now (the delays are the caller's: the program runs them on its timer).
    static void executar(const QList<Passo> &passos);

    // The period folder format in the emitter's own date notation ("yyyymm", "mm" the month and
    // "nn" the minutes) translated into Qt's.
    static QString formatoQt(const QString &formato);

    std::function<void(const Resposta &)> entregar;

private:
    struct Pedido;
    Resposta atender(Pedido &p, const QMap<QString, QString> &ctl, QString &desfecho);
    Resposta envio(Pedido &p, const QMap<QString, QString> &ctl, QString &desfecho);
    Resposta evento(Pedido &p, const QMap<QString, QString> &ctl, QString &desfecho);
    Resposta inutilizacao(Pedido &p, const QMap<QString, QString> &ctl, QString &desfecho);
    Resposta situacao(Pedido &p, const QMap<QString, QString> &ctl, QString &desfecho);
    Resposta status(Pedido &p, const QMap<QString, QString> &ctl, QString &desfecho);

    QString subPasta(const QDate &d) const;
    QString em(const QString &pasta, const QString &nome) const;
    QByteArray assinar(const QByteArray &xml, const char *elemento, QString *erro) const;
    void registrar(const QString &arquivo, const QJsonObject &campos, const QString &desfecho) const;
    bool aindaIncompleto(const QString &arquivo);

    PastasUniNFe m_pastas;
    QString m_formato;
    fsim::Estado &m_estado;
    fsim::Controle m_controle;
    QString m_diario;
    fsim::Relogio m_relogio;
    const fsim::Identidade &m_id;
    fsim::DadosQrCode m_qr;
};
