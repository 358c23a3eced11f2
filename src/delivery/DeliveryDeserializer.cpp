/*
 * Lists, for each reply class, which JSON member fills which field, and builds the acknowledgment
 * body for events. The filling routine works from these tables; nested objects and lists are
 * filled by the helpers of the json namespace, which start the same routine on the inner class, so
 * an order is read down to its sub-items. A field left out of its table is not filled from the
 * JSON.
 */
#include "delivery/DeliveryDeserializer.h"

#include <QJsonDocument>

namespace delivery {

const QList<JsonMember<TEvents>> &TEvents::jsonMembers()
{
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid; the other tables work the same way.
    static const QList<JsonMember<TEvents>> m = {
        jsonMember("Id", &TEvents::Id), jsonMember("Code", &TEvents::Code),
        jsonMember("CorrelationId", &TEvents::CorrelationId), jsonMember("CreatedAt", &TEvents::CreatedAt),
        jsonMember("Integrated", &TEvents::Integrated)};
    return m;
}

QString TListEvents::ToListId() const
{
    QStringList objetos;
    // QJsonDocument takes only an array or an object at the top level, so the id is wrapped in a
    // one-element array to get it escaped.
    for (const TEvents &e : *this) {
        // The id as a JSON string: quotes and backslashes in an id cannot break the body.
        const QByteArray umId = QJsonDocument(QJsonArray{e.Id}).toJson(QJsonDocument::Compact);
        // Cuts the array's brackets off: ["a1"] has 6 bytes, and the 4 from position 1 are "a1"
        // with its quotes. An id holding a quote keeps its backslash escape.
        objetos << QStringLiteral("{\"id\" : ") + QString::fromUtf8(umId.mid(1, umId.size() - 2)) + QLatin1Char('}');
    }
    return QLatin1Char('[') + objetos.join(QStringLiteral(", ")) + QLatin1Char(']');
}

const QList<JsonMember<TCoordinates>> &TCoordinates::jsonMembers()
{
    static const QList<JsonMember<TCoordinates>> m = {jsonMember("Latitude", &TCoordinates::Latitude),
                                                      jsonMember("Longitude", &TCoordinates::Longitude)};
    return m;
}

const QList<JsonMember<TAddress>> &TAddress::jsonMembers()
{
    // Coordinates stays a null pointer when the reply has no such object, so test it before
    // reading a position.
    static const QList<JsonMember<TAddress>> m = {
        jsonMember("FormattedAddress", &TAddress::FormattedAddress), jsonMember("Country", &TAddress::Country),
        jsonMember("State", &TAddress::State), jsonMember("City", &TAddress::City),
        json::objeto("Coordinates", &TAddress::Coordinates), jsonMember("Neighborhood", &TAddress::Neighborhood),
        jsonMember("StreetName", &TAddress::StreetName), jsonMember("StreetNumber", &TAddress::StreetNumber),
        jsonMember("PostalCode", &TAddress::PostalCode), jsonMember("Reference", &TAddress::Reference),
        jsonMember("Complement", &TAddress::Complement)};
    return m;
}

const QList<JsonMember<TMerchant>> &TMerchant::jsonMembers()
{
    // Phone elements that are not JSON strings become empty texts and still take a place in the
    // list.
    static const QList<JsonMember<TMerchant>> m = {jsonMember("Id", &TMerchant::Id), jsonMember("Name", &TMerchant::Name),
                                                   json::textos("Phones", &TMerchant::Phones),
                                                   json::objeto("Address", &TMerchant::Address)};
    return m;
}

const QList<JsonMember<TLocalizer>> &TLocalizer::jsonMembers()
{
    static const QList<JsonMember<TLocalizer>> m = {jsonMember("Id", &TLocalizer::Id)};
    return m;
}

const QList<JsonMember<TPayment>> &TPayment::jsonMembers()
{
    // One table serves both the order's single Payment and the entries of its Payments list.
    static const QList<JsonMember<TPayment>> m = {
        jsonMember("Kind", &TPayment::Kind),       jsonMember("Label", &TPayment::Label),
        jsonMember("Legend", &TPayment::Legend),   jsonMember("CVV", &TPayment::CVV),
        jsonMember("Name", &TPayment::Name),       jsonMember("Code", &TPayment::Code),
        jsonMember("Value", &TPayment::Value),     jsonMember("Prepaid", &TPayment::Prepaid),
        jsonMember("ExternalCode", &TPayment::ExternalCode), jsonMember("Issuer", &TPayment::Issuer),
        jsonMember("Collector", &TPayment::Collector),       jsonMember("ChangeFor", &TPayment::ChangeFor)};
    return m;
}

const QList<JsonMember<TCustomer>> &TCustomer::jsonMembers()
{
    static const QList<JsonMember<TCustomer>> m = {
        jsonMember("Id", &TCustomer::Id), jsonMember("Name", &TCustomer::Name),
        jsonMember("TaxPayerIdentificationNumber", &TCustomer::TaxPayerIdentificationNumber),
        jsonMember("Phone", &TCustomer::Phone), jsonMember("Email", &TCustomer::Email),
        jsonMember("OrdersCountOnRestaurant", &TCustomer::OrdersCountOnRestaurant)};
    return m;
}

const QList<JsonMember<TItem>> &TItem::jsonMembers()
{
    // SubItems holds items of this same class, so nesting can go to any depth. The helper's
    // function runs only while a reply is being filled, so building this table does not call
    // itself.
    static const QList<JsonMember<TItem>> m = {
        jsonMember("Reference", &TItem::Reference),       jsonMember("Name", &TItem::Name),
        jsonMember("Quantity", &TItem::Quantity),         jsonMember("Price", &TItem::Price),
        jsonMember("SubItemsPrice", &TItem::SubItemsPrice), jsonMember("TotalPrice", &TItem::TotalPrice),
        jsonMember("Discount", &TItem::Discount),         jsonMember("Addition", &TItem::Addition),
        jsonMember("ExternalCode", &TItem::ExternalCode), jsonMember("Observations", &TItem::Observations),
        json::lista("SubItems", &TItem::SubItems)};
    return m;
}

const QList<JsonMember<TOrder>> &TOrder::jsonMembers()
{
    // Payment and Payments are filled independently, and choosing between them is left to the
    // reader of the order. Merchant, Payment, Customer, DeliveryAddress and Localizer may be null.
    // They are shared pointers, so a copied order points to the same nested objects, and a change
    // through one copy shows in the other.
    static const QList<JsonMember<TOrder>> m = {
        jsonMember("Id", &TOrder::Id),
        jsonMember("Reference", &TOrder::Reference),
        jsonMember("ShortReference", &TOrder::ShortReference),
        jsonMember("CreatedAt", &TOrder::CreatedAt),
        jsonMember("Type", &TOrder::Type),
        json::objeto("Merchant", &TOrder::Merchant),
        json::objeto("Payment", &TOrder::Payment),
        json::lista("Payments", &TOrder::Payments),
        json::objeto("Customer", &TOrder::Customer),
        json::lista("Items", &TOrder::Items),
        jsonMember("SubTotal", &TOrder::SubTotal),
        jsonMember("TotalPrice", &TOrder::TotalPrice),
        jsonMember("DeliveryFee", &TOrder::DeliveryFee),
        jsonMember("Discount", &TOrder::Discount),
        json::objeto("DeliveryAddress", &TOrder::DeliveryAddress),
        jsonMember("DeliveryDateTime", &TOrder::DeliveryDateTime),
        json::objeto("Localizer", &TOrder::Localizer),
        jsonMember("PreparationTimeInSeconds", &TOrder::PreparationTimeInSeconds)};
    return m;
}

const QList<JsonMember<TAccessToken>> &TAccessToken::jsonMembers()
{
    // These names keep their underscores because the matching disregards only case: "accesstoken"
    // would not fill access_token.
    static const QList<JsonMember<TAccessToken>> m = {
        jsonMember("access_token", &TAccessToken::access_token), jsonMember("token_type", &TAccessToken::token_type),
        jsonMember("expires_in", &TAccessToken::expires_in), jsonMember("scope", &TAccessToken::scope)};
    return m;
}

}  // namespace delivery
