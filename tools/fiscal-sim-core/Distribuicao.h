#pragma once
// The national distribution of documents to an interested party. The documents come from a
// fixture folder, one subfolder per CNPJ or CPF holding files named "<NSU>-<schema>.xml"
// (e.g. "001-resNFe_v1.01.xml"); each goes out as a docZip (gzip, then Base64) with its 15-digit
// NSU and its schema name ("resNFe_v1.01.xsd").

#include "Estado.h"
#include "Relogio.h"
#include "Xml.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

namespace fsim {

struct ItemDFe {
    qint64 nsu = 0;
    QString schema;      // "procNFe_v4.00.xsd"
    QString chave;       // the note's key, when the document names one
    QByteArray xml;
};

class AcervoDFe {
public:
    explicit AcervoDFe(QString pasta = {}) : m_pasta(std::move(pasta)) {}
    QList<ItemDFe> itens(const QString &cnpjCpf) const;   // by NSU

private:
    QString m_pasta;
};

QByteArray gzipBase64(const QByteArray &xml);

struct ResultadoDist {
    int cStat = 0;
    QByteArray retDistDFeInt;
    QList<ItemDFe> itens;
};

// Whether a party may be served to the holder of a certificate: 0, or 489 / 490 for a CNPJ or CPF
// that fails its check digits, 593 for a CNPJ of another root than the certificate's.
int conferirInteressado(const QString &cnpjCpf, const QString &cnpjCertificado);

// distDFeInt 1.01, for the holder of the TLS client certificate whose CNPJ is given (489, 490, 593
// as conferirInteressado): distNSU/ultNSU (pages of at most 50, or the control's "pagina"), consNSU/NSU,
// consChNFe/chNFe. 138 with documents, 137 with none; 656 when a party asks the same ultNSU again
// within the control's "intervalo" seconds (3600 by default), or by control "cstat=656". With the
// control's "fim=nunca" every distNSU gets one more document (the fixture's, cycled, under the next
// NSU) and a maxNSU a thousand above, so a client that follows maxNSU never reaches it.
ResultadoDist distribuir(xmlNodePtr distDFeInt, const AcervoDFe &acervo, const Estado &estado,
                         const Relogio &relogio, const QString &tpAmbServico, const QString &cnpjCertificado,
                         const QMap<QString, QString> &ctl);

// The whole document of one key for the party (the complete note before its summary), or empty.
ItemDFe documentoPorChave(const AcervoDFe &acervo, const QString &cnpjCpf, const QString &chave);

} // namespace fsim
