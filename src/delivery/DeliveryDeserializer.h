#pragma once
#include "core/Currency.h"
#include "core/JsonObject.h"

#include <QDateTime>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// The platforms' JSON replies as plain classes. Members are matched to the properties without
// regard to case, unknown members are ignored, a missing member leaves the zero value (empty
// text, 0, false, no object, empty list); date-times are held in UTC.
namespace delivery {

namespace json {
// A nested object: a new one when the member is a JSON object, none otherwise.
template <class O, class T>
JsonMember<O> objeto(const char *name, std::shared_ptr<T> O::*member)
{
    return jsonMember<O>(name, std::function<void(O &, const QJsonValue &)>([member](O &o, const QJsonValue &v) {
        if (!v.isObject()) return;
        auto p = std::make_shared<T>();
        JSONFillObject(*p, v.toObject());
        o.*member = p;
    }));
}
// An array of objects; elements that are not objects are passed over.
template <class O, class T>
JsonMember<O> lista(const char *name, std::vector<T> O::*member)
{
    return jsonMember<O>(name, std::function<void(O &, const QJsonValue &)>([member](O &o, const QJsonValue &v) {
        (o.*member).clear();
        for (const QJsonValue &e : v.toArray()) {
            if (!e.isObject()) continue;
            T item;
            JSONFillObject(item, e.toObject());
            (o.*member).push_back(std::move(item));
        }
    }));
}
// An array of texts.
template <class O>
JsonMember<O> textos(const char *name, QStringList O::*member)
{
    return jsonMember<O>(name, std::function<void(O &, const QJsonValue &)>([member](O &o, const QJsonValue &v) {
        (o.*member).clear();
        for (const QJsonValue &e : v.toArray()) (o.*member) << e.toString();
    }));
}
}  // namespace json

struct TEvents {
    QString Id;
    QString Code;            // "PENDING_APPROVAL" and "PLACED" announce a new order
    QString CorrelationId;   // the order the event concerns
    QDateTime CreatedAt;
    bool Integrated = false;
    static const QList<JsonMember<TEvents>> &jsonMembers();
};

// The pending events of one poll, in the platform's order.
class TListEvents : public std::vector<TEvents> {
public:
    // The acknowledgment body: [{"id" : "a1"}, {"id" : "b2"}], "[]" for none; ids as JSON strings.
    QString ToListId() const;
};

struct TCoordinates {
    double Latitude = 0;
    double Longitude = 0;
    static const QList<JsonMember<TCoordinates>> &jsonMembers();
};

struct TAddress {
    QString FormattedAddress, Country, State, City;
    std::shared_ptr<TCoordinates> Coordinates;
    QString Neighborhood, StreetName, StreetNumber, PostalCode, Reference, Complement;
    static const QList<JsonMember<TAddress>> &jsonMembers();
};

struct TMerchant {
    QString Id, Name;
    QStringList Phones;
    std::shared_ptr<TAddress> Address;
    static const QList<JsonMember<TMerchant>> &jsonMembers();
};

struct TLocalizer {
    QString Id;
    static const QList<JsonMember<TLocalizer>> &jsonMembers();
};

struct TPayment {
    QString Kind, Label, Legend, CVV, Name, Code;
    Currency Value;
    bool Prepaid = false;
    QString ExternalCode, Issuer, Collector;
    Currency ChangeFor;   // what the customer pays in cash and wants change for
    static const QList<JsonMember<TPayment>> &jsonMembers();
};

struct TCustomer {
    QString Id, Name;
    QString TaxPayerIdentificationNumber;   // CPF or CNPJ
    QString Phone, Email;
    int OrdersCountOnRestaurant = 0;
    static const QList<JsonMember<TCustomer>> &jsonMembers();
};

struct TItem {
    QString Reference, Name;
    int Quantity = 0;
    Currency Price;   // unit price
    Currency SubItemsPrice, TotalPrice, Discount, Addition;
    QString ExternalCode;   // the shop's product id (produtos.idProduto)
    QString Observations;
    std::vector<TItem> SubItems;
    static const QList<JsonMember<TItem>> &jsonMembers();
};

struct TOrder {
    QString Id;          // the sale's correlation id at Supermenu
    QString Reference;   // the sale's correlation id at iFood, and the id of its status changes
    QString ShortReference;
    QDateTime CreatedAt;
    QString Type;
    std::shared_ptr<TMerchant> Merchant;
    std::shared_ptr<TPayment> Payment;   // used when Payments is empty
    std::vector<TPayment> Payments;
    std::shared_ptr<TCustomer> Customer;
    std::vector<TItem> Items;
    Currency SubTotal, TotalPrice, DeliveryFee, Discount;
    std::shared_ptr<TAddress> DeliveryAddress;
    QDateTime DeliveryDateTime;
    std::shared_ptr<TLocalizer> Localizer;
    int PreparationTimeInSeconds = 0;
    static const QList<JsonMember<TOrder>> &jsonMembers();
};

// The token reply of iFood; only access_token is used.
struct TAccessToken {
    QString access_token, token_type;
    int expires_in = 0;
    QString scope;
    static const QList<JsonMember<TAccessToken>> &jsonMembers();
};

}  // namespace delivery
