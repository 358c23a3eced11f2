#pragma once
// The authority's decisions on events and on voided number ranges, over the shared state, so every
// stand-in registers them alike: cancellation (110111), correction letter (110110), the recipient's
// manifestations (2102xx, national service only).

#include "Estado.h"
#include "Nfe.h"
#include "Relogio.h"
#include "Schema.h"
#include "Xml.h"

#include <QMap>

namespace fsim {

struct ContextoEvento {
    const Estado &estado;
    const Relogio &relogio;
    Schemas *schemas = nullptr;      // set: each detEvento is checked against its event schema
    QString tpAmbServico;            // "1" or "2"; empty takes the event's
    bool nacional = false;           // the national event service (AN): cOrgao 91, manifestations
    QMap<QString, QString> ctl;      // cstat (any code), xmotivo
};

struct ResultadoEvento {
    QString chave, tpEvento, nSeqEvento, nProt, dhRegEvento;
    int cStat = 0;
    QString xMotivo;
    QByteArray infEvento;            // <infEvento> of the answer
    QByteArray procEventoNFe;        // the signed event and its answer, when registered
};

// Checks: signature (297), detail schema (215), environment (252); unknown key 217 (136 for the
// manifestations, registered without link); cancellation: protocol 222, already cancelled 218,
// 135 (or 155 by control); correction letter 135; a manifestation off the national service 494;
// an event already registered with that sequence 573.
ResultadoEvento registrarEvento(const XmlDoc &doc, xmlNodePtr evento, const ContextoEvento &ctx);

// <retEvento versao="1.00"> of one answer.
QByteArray retEvento(const ResultadoEvento &r);

struct ResultadoInutilizacao {
    int cStat = 0;
    QString xMotivo, nProt, dhRecbto, id;
    QByteArray retInutNFe;           // the whole answer
    QByteArray procInutNFe;          // request and answer, when voided
};

// inutNFe 4.00: signature (297), certificate's CNPJ root (213), the Id against its fields (215),
// environment (252); a range with an authorised number 241, the same range again 563, else 102.
ResultadoInutilizacao inutilizar(const XmlDoc &doc, xmlNodePtr inutNFe, const Estado &estado, const Relogio &relogio,
                                 const QString &tpAmbServico, const QMap<QString, QString> &ctl);

} // namespace fsim
