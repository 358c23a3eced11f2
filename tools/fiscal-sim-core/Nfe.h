#pragma once
// Names, status texts and reply pieces of the NF-e layout that every fiscal stand-in writes.
// Reason texts are written as the authorities send them: without accents.

#include <QByteArray>
#include <QMap>
#include <QString>

namespace fsim {

inline constexpr const char *kNsNFe = "http://www.portalfiscal.inf.br/nfe";
inline constexpr const char *kVerAplic = "SEFAZ-SIM_1.0";

// The published reason of a status code ("" for codes the stand-ins never give).
QString motivo(int cStat);

// The reason text, changed as a control entry asks: xmotivo=accents (UTF-8 accents added),
// xmotivo=entities ("&" and "<" in the text), any other value replaces it.
QString motivoControlado(int cStat, const QMap<QString, QString> &ctl);

// The IBGE code of a state's abbreviation ("SP" 35), 0 for anything else.
int codigoUF(const QString &sigla);

bool autorizado(int cStat);   // 100, 150
bool denegado(int cStat);     // 110, 301, 302, 303

struct Protocolo {
    QString tpAmb, verAplic = kVerAplic, chNFe, dhRecbto, nProt, digVal;
    int cStat = 0;
    QString xMotivo;
};

// <protNFe versao="4.00"> with infProt; Id "ID" + nProt only when a protocol number is given.
QByteArray protNFe(const Protocolo &p, const QString &versao = "4.00");

// <nfeProc versao xmlns> holding the note (without declaration) and its protNFe.
QByteArray nfeProc(const QByteArray &nfe, const QByteArray &prot, const QString &versao = "4.00");

// The element's bytes without an XML declaration in front.
QByteArray semDeclaracao(const QByteArray &xml);

} // namespace fsim
