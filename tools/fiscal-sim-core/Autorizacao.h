#pragma once
// The authority's decisions on notes, shared by every stand-in that authorises, so they decide
// alike and share one state: checks of one note, the answer to a situation query, the status.

#include "Certificado.h"
#include "Estado.h"
#include "Nfe.h"
#include "Relogio.h"
#include "Schema.h"
#include "Xml.h"

#include <QMap>

namespace fsim {

struct ContextoNota {
    const Estado &estado;
    const Relogio &relogio;
    const Confianca &confianca;         // the authorities the signing certificate must chain to (291, 293)
    Schemas *schemas = nullptr;         // set: each note is checked against nfe_v4.00.xsd (225)
    QString tpAmbServico{};             // "1" or "2", the environment the request reached
    QString nRec{};                     // receipt of the batch, kept with the note
    QMap<QString, QString> ctl{};       // control settings for this note: cstat, xmotivo, digval
    QString csc{};                      // set: an NFC-e's QR-code hash must be made with it (464)
    // The authority the request reached: a state ("SP"), "SVRS", "SVC-AN", "SVC-RS" or "AN"; a note
    // of a state it does not serve gets 226. Empty for the emitter programs, which send each note
    // to its own state's authority.
    QString autoridade{};
    int modelo = 0;                     // the model the service serves (55, 65): the other one gets 999; 0 either
};

struct ResultadoNota {
    QString chave;
    Protocolo prot;
    QByteArray protXml;                 // <protNFe> as answered
    bool registrada = false;            // authorised or denied: kept in the state
};

// Checks in the authority's order: key (502, also when it differs from the note's fields; 236),
// schema (225), environment (252), the authority's state (226) and model (999), signature (297), the
// signing certificate's validity and chain (291, 293) and CNPJ root (213), the NFC-e QR-code hash
// (464, with a CSC), the content on the stand-in's clock (897, 703, 704, 564, 610, 865), the same key
// again (204, 205), the issuer's number under another key (539), a voided number (206); then the
// control's decision, 100 by default.
ResultadoNota autorizarNota(const XmlDoc &doc, xmlNodePtr nfe, const ContextoNota &ctx);

// The note as a document of its own (namespace declared on it), without XML declaration.
QByteArray documentoProprio(xmlNodePtr node);

// <retConsSitNFe versao="4.00">: 100/150/110/301/302/303 with protNFe, 101 with protNFe and the
// cancellation's procEventoNFe, 217 for a key the state does not hold.
QByteArray retConsSitNFe(const Estado &estado, const QString &chave, const QString &tpAmb, int cUF,
                         const QString &dhRecbto, const QMap<QString, QString> &ctl, int *cStat = nullptr);

// <retConsStatServ versao="4.00">: 107, or the control's cstat (108, 109).
QByteArray retConsStatServ(const QString &tpAmb, int cUF, const QString &dhRecbto,
                           const QMap<QString, QString> &ctl, int *cStat = nullptr);

} // namespace fsim
