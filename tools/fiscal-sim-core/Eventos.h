#pragma once
// The authority's decisions on events and on voided number ranges, over the shared state, so every
// stand-in registers them alike: cancellation (110111), correction letter (110110), the recipient's
// manifestations (2102xx, national service only).

#include "Certificado.h"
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
    const Confianca &confianca;      // the authorities the signing certificate must chain to (291, 293)
    Schemas *schemas = nullptr;      // set: each detEvento is checked against its event schema
    QString tpAmbServico{};          // "1" or "2"; empty takes the event's
    bool nacional = false;           // the national event service (AN): cOrgao 91, manifestations
    QMap<QString, QString> ctl{};    // cstat (any code), xmotivo
    int modelo = 0;                  // the model the service serves (55, 65): a key of the other gets 999; 0 either
};

struct ResultadoEvento {
    QString chave, tpEvento, nSeqEvento, nProt, dhRegEvento;
    int cStat = 0;
    QString xMotivo;
    QByteArray infEvento;            // <infEvento> of the answer
    QByteArray procEventoNFe;        // the signed event and its answer, when registered
};

// Checks: signature (297), the signing certificate's validity and chain (291, 293), detail schema
// (215), environment (252), an Id other than "ID" + tpEvento + key + two-digit sequence (572), a
// certificate of another CNPJ root than the author's (213), the key's model (999, with a model); a
// manifestation off the national service, or the issuer's cancellation or correction letter on it
// (494); the issuer's events by another author (574); an event dated more than five minutes after
// the stand-in's clock (578); unknown key 217 (136 for the manifestations, registered without link);
// the issuer's events dated before the note's emission (577); the issuer's events on a denied note
// 205; an event already registered with that type and sequence 573, a cancellation too;
// cancellation: protocol 222, already cancelled by another event 218, more than 24 hours after the
// authorisation on the stand-in's clock 501, 135 (or 155 by control); correction letter 135.
ResultadoEvento registrarEvento(const XmlDoc &doc, xmlNodePtr evento, const ContextoEvento &ctx);

// <retEvento versao="1.00"> of one answer.
QByteArray retEvento(const ResultadoEvento &r);

struct ResultadoInutilizacao {
    int cStat = 0;
    QString xMotivo, nProt, dhRecbto, id;
    QByteArray retInutNFe;           // the whole answer
    QByteArray procInutNFe;          // request and answer, when voided
};

// inutNFe 4.00: signature (297), the signing certificate's validity and chain (291, 293) and CNPJ
// root (213), the Id against its fields (215), environment (252); a range with an authorised or
// denied number 241, the same range again 563, a range sharing a number with a voided one 256,
// else 102.
ResultadoInutilizacao inutilizar(const XmlDoc &doc, xmlNodePtr inutNFe, const Estado &estado, const Relogio &relogio,
                                 const Confianca &confianca, const QString &tpAmbServico,
                                 const QMap<QString, QString> &ctl);

} // namespace fsim
