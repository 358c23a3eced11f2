/*
 * Appends each entry to the journal as one compact JSON line; an empty path turns the journal off.
 */
#include "Diario.h"

#include <QFile>
#include <QJsonDocument>

namespace fsim {

void Diario::registrar(QJsonObject linha, const QString &hora) const
{
    if (m_path.isEmpty()) return;
    linha.insert("hora", hora);
    QFile f(m_path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Append))
        f.write(QJsonDocument(linha).toJson(QJsonDocument::Compact) + "\n");
}

} // namespace fsim
