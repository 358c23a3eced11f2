#pragma once
// The state folder the fiscal stand-ins share, so a key authorised through one of them is a
// duplicate through the others. Records are JSON files by kind and name, documents plain files:
//     notas/<key>.json, notas/<key>-nfe.xml, notas/<key>-protNFe.xml   authorised or denied notes
//     eventos/<key>_<tpEvento>_<seq>.json and .xml (procEventoNFe)      registered events
//     recibos/<nRec>.json                                              receipts of batches
//     inutilizacoes/<Id>.json                                          voided number ranges
//     contadores.json                                                  protocol, receipt and NSU counters
// Callers hold lock() for a whole request; several processes may share the folder.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QLockFile>
#include <QString>
#include <memory>
#include <optional>

namespace fsim {

class Estado {
public:
    explicit Estado(QString pasta);
    const QString &pasta() const { return m_pasta; }

    std::unique_ptr<QLockFile> lock() const;

    std::optional<QJsonObject> registro(const QString &tipo, const QString &nome) const;
    void gravar(const QString &tipo, const QString &nome, const QJsonObject &o) const;
    QList<QJsonObject> registros(const QString &tipo) const;   // by file name order

    QByteArray documento(const QString &tipo, const QString &arquivo) const;
    void gravarDocumento(const QString &tipo, const QString &arquivo, const QByteArray &bytes) const;

    qint64 proximo(const QString &contador) const;   // 1, 2, 3 ... per counter name

    // 15-digit numbers: protocol "1" + state + year + 10 digits; receipt state + "1" + 12 digits.
    QString novoProtocolo(int cUF, int ano2) const;
    QString novoRecibo(int cUF) const;

private:
    QString caminho(const QString &tipo, const QString &arquivo) const;
    QString m_pasta;
};

} // namespace fsim
