#pragma once
// The journal of a stand-in: one JSON object a line, "hora" first, appended as each request ends.

#include <QJsonObject>
#include <QString>

namespace fsim {

class Diario {
public:
    explicit Diario(QString path = {}) : m_path(std::move(path)) {}
    void registrar(QJsonObject linha, const QString &hora) const;

private:
    QString m_path;
};

} // namespace fsim
