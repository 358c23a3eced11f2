#pragma once
#include "HttpStandIn.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

// Both delivery platforms on one loopback HTTPS server: Supermenu under "/pdv" (key checked in
// "Authorization") and iFood at the root (password grant at "/oauth/token", bearer tokens, "/v1.0"
// and "/v3.0"). Events stay queued until acknowledged; orders, events and faults come from control
// lines (README.md). Every request is journalled.
class TDeliveryStandIn {
public:
    explicit TDeliveryStandIn(const QString &diario);
    THttpStandIn &http() { return m_http; }
    // One control line; the answer line ("ok ..." or "erro ...").
    QByteArray controlar(const QByteArray &linha);

private:
    struct Evento {
        QString id, code, correlationId, createdAt;
    };
    struct Plataforma {
        QList<Evento> eventos;
        QHash<QString, QByteArray> pedidos;   // by id (Supermenu) or reference (iFood)
        QHash<QString, QString> status;       // last status set per order
    };
    struct Falha {
        QByteArray prefixo;
        QByteArray modo;
        int vezes = -1;   // -1: always
    };

    THttpStandIn::Response atender(const THttpStandIn::Request &r);
    THttpStandIn::Response supermenu(const THttpStandIn::Request &r, const QByteArray &caminho);
    THttpStandIn::Response ifood(const THttpStandIn::Request &r, const QByteArray &caminho);
    bool falhar(const QByteArray &caminho, THttpStandIn::Response &resp);
    static QByteArray listaEventos(const QList<Evento> &eventos);
    static int reconhecer(Plataforma &p, const QByteArray &corpo, bool *valido);
    void registrar(const THttpStandIn::Request &r, const THttpStandIn::Response &resp);
    Plataforma *plataforma(const QByteArray &nome);

    THttpStandIn m_http;
    Plataforma m_2me, m_ifood;
    QByteArray m_chave;                                  // expected Supermenu "Authorization"
    QString m_clientId, m_secret, m_usuario, m_senha;    // expected iFood credentials
    QSet<QByteArray> m_tokens;
    int m_proximoToken = 1;
    QList<Falha> m_falhas;
    QFile m_diario;
    int m_sequencia = 0;
};
