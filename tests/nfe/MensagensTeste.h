#pragma once
// Helpers of the message tests: schema validation by xmllint, documents kept for inspection, the
// placeholder signature the schemas demand, the keys and the fixed zone of the examples.
#include "fiscal_xml/Signature.h"
#include "fiscal_xml/TimeZone.h"
#include <QDateTime>
#include <QString>

namespace msgteste {

inline const QString kChaveNFCe = QStringLiteral("35240311222333000181650010000000101123456787");
inline const QString kChaveNFe = QStringLiteral("35240311222333000181550010000000771123456783");
inline const QString kChaveNFe2 = QStringLiteral("35240311222333000181550010000000781123456780");
// Series 920: the issuer field holds the CPF 123.456.789-09.
inline const QString kChaveSerie920 = QStringLiteral("35240300012345678909559200000000511123456786");
inline const QString kNs = QStringLiteral("http://www.portalfiscal.inf.br/nfe");

// A date-time as the readers give it from a text dated -03:00: that wall clock at that offset.
inline QDateTime dh(int a, int m, int d, int h, int mi, int s)
{
    return QDateTime(QDate(a, m, d), QTime(h, mi, s), Qt::OffsetFromUTC, -3 * 3600);
}
// ... and from a text without an offset: a wall clock alone.
inline QDateTime dhSemFuso(int a, int m, int d, int h, int mi, int s)
{
    return QDateTime(QDate(a, m, d), QTime(h, mi, s), Qt::UTC);
}

// xmllint --schema against the repository's (or NFE_XSD_DIR's) 4.00 schemas; "" when valid, else
// xmllint's report. A missing schema folder fails the test.
QString validarXsd(const QString &xml, const QString &arquivoXsd);
// Keeps the text under $MAVOPDV_TEST_OUT/nfe/ when that is set.
void guardar(const QString &nome, const QString &xml);
// A signature block of placeholder values referring to #id.
void assinaturaFicticia(TSignature &s, const QString &id);

// The offsets by state table, whatever the machine's zone; restores the system mode at the end.
class TFusoPorUF {
public:
    TFusoPorUF() { ObterTimeZoneConf().setModoDeteccao(tzTabelaUF); }
    ~TFusoPorUF() { ObterTimeZoneConf().setModoDeteccao(tzSistema); }
};

} // namespace msgteste
