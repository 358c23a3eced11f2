#pragma once
#include "core/ReturnRecords.h"
#include "delivery/ConfigDelivery.h"
#include "delivery/DeliveryDeserializer.h"
#include "sale/StatusDelivery.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <memory>

class QNetworkAccessManager;

namespace delivery {

// A client of one delivery platform's order API over HTTPS. Every operation is one exchange on
// the calling (GUI) thread: it waits in an event loop that takes no user input, under the
// device-wait mark, up to the configured time-out on the program clock. No operation raises; each
// reports through its result. A client has one request, so a call made while another of the same
// client is waiting fails with "Comunicação com a plataforma em andamento.".
class ADeliveryWeb {
public:
    virtual ~ADeliveryWeb();
    ADeliveryWeb(const ADeliveryWeb &) = delete;
    ADeliveryWeb &operator=(const ADeliveryWeb &) = delete;

    TTipoDeliveryWeb TipoDelivery() const { return fTipoDelivery; }

    virtual TReturnCustom<TListEvents> GetEvents();
    virtual TReturnCustom<TOrder> GetOrder(const QString &ID);
    // Ids: the JSON body (TListEvents::ToListId).
    virtual TReturnBoolean SetAcknowEvents(const QString &Ids);
    virtual TReturnBoolean SetStatusOrder(const QString &ID, TStatusOrder StatusOrder) = 0;
    virtual TReturnBoolean RefreshAuthorization() = 0;

protected:
    ADeliveryWeb(TTipoDeliveryWeb tipo, const TConexaoPlataforma &conexao);

    // The one request of the client: resource (segments in braces), its segments, form or body.
    struct TRequest {
        QByteArray Metodo = "GET";
        QString Recurso;
        QMap<QString, QString> Segmentos;
        QList<QPair<QString, QString>> Formulario;   // sent url-encoded when not empty
        QByteArray Corpo;
        bool TemCorpo = false;
    };
    struct TResposta {
        bool Respondeu = false;    // an HTTP status came back
        int Status = 0;
        QString StatusTexto;
        QByteArray Corpo;
        QString Erro;              // why nothing came back
        bool Sucesso() const { return Respondeu && Status >= 200 && Status <= 299; }
        // The status text, or what kept the exchange from ending.
        QString Motivo() const;
    };

    // No resource, segments, form nor body; the client headers stay.
    void LimparRequest();
    TResposta Executar();
    void SetBaseAtual(const QString &url) { fBaseAtual = url; }
    const QString &BaseAPI() const { return fConexao.BaseURL; }
    void SetCabecalho(const QByteArray &nome, const QByteArray &valor) { fCabecalhos[nome] = valor; }
    QByteArray Cabecalho(const QByteArray &nome) const { return fCabecalhos.value(nome); }

    TRequest fRestRequest;

private:
    TConexaoPlataforma fConexao;
    QString fBaseAtual;
    QMap<QByteArray, QByteArray> fCabecalhos;   // sent with every request of this client
    std::unique_ptr<QNetworkAccessManager> fRestClient;
    TTipoDeliveryWeb fTipoDelivery;
    bool fOcupado = false;
};

// Supermenu: the shop's key in "Authorization", one base address (with "/pdv").
class TDelivery2Me : public ADeliveryWeb {
public:
    explicit TDelivery2Me(const TConexaoPlataforma &conexao);
    // The "Authorization" header, unchanged.
    void SetAuthorization(const QString &Authorization);
    TReturnBoolean SetStatusOrder(const QString &ID, TStatusOrder StatusOrder) override;
    // Nothing to renew: always succeeds.
    TReturnBoolean RefreshAuthorization() override;
    static QString StatusOrderToStr(TStatusOrder status);
};

// iFood: an OAuth 2.0 password grant at "oauth/token"; the order API under "/v1.0", the refusal
// under "/v3.0".
class TDeliveryIfood : public ADeliveryWeb {
public:
    explicit TDeliveryIfood(const TConexaoPlataforma &conexao);
    // On success the bearer token is in force and the credentials are kept for RefreshAuthorization;
    // a failure leaves the earlier token. Either way "/v1.0" is in force afterwards.
    TReturnBoolean SetCredentials(const QString &aClient_id, const QString &aClient_secret, const QString &aUsername,
                                  const QString &aPassword);
    TReturnCustom<TListEvents> GetEvents() override;
    TReturnCustom<TOrder> GetOrder(const QString &ID) override;
    TReturnBoolean SetAcknowEvents(const QString &Ids) override;
    TReturnBoolean SetStatusOrder(const QString &ID, TStatusOrder StatusOrder) override;
    TReturnBoolean RefreshAuthorization() override;

    QString ClienteID, ClienteSecret, Username, Password;   // of the last successful token request

private:
    // 0: the API address alone, 1: "/v1.0", 3: "/v3.0".
    void SetBaseURL(int indice);
};

}  // namespace delivery
