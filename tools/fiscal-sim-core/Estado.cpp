/*
 * Keeps records, documents and counters as files under one folder. Records are JSON objects stored
 * through the document functions, and caminho builds the path for both. Nothing is cached, so each
 * call sees what other processes have written; the functions do not lock by themselves, which
 * leaves the caller to keep the result of lock() alive across related reads and writes.
 */
#include "Estado.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

namespace fsim {

Estado::Estado(QString pasta) : m_pasta(std::move(pasta)) { QDir().mkpath(m_pasta); }

std::unique_ptr<QLockFile> Estado::lock() const
{
    auto l = std::make_unique<QLockFile>(m_pasta + "/.lock");
    l->setStaleLockTime(30000);
    // Waits without a time limit; the lock is released when the returned object is destroyed.
    l->lock();
    return l;
}

QString Estado::caminho(const QString &tipo, const QString &arquivo) const
{
    // Names come from requests: keep them to one plain file name inside the kind's folder.
    QString safe = arquivo;
    safe.replace('/', '_').replace('\\', '_');
    // A name such as ".." becomes "_..", which no longer means the parent folder.
    if (safe.startsWith('.')) safe.prepend('_');
    return m_pasta + "/" + tipo + "/" + safe;
}

std::optional<QJsonObject> Estado::registro(const QString &tipo, const QString &nome) const
{
    QFile f(caminho(tipo, nome + ".json"));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    const QJsonDocument d = QJsonDocument::fromJson(f.readAll());
    if (!d.isObject()) return std::nullopt;
    return d.object();
}

void Estado::gravar(const QString &tipo, const QString &nome, const QJsonObject &o) const
{
    gravarDocumento(tipo, nome + ".json", QJsonDocument(o).toJson(QJsonDocument::Indented));
}

QList<QJsonObject> Estado::registros(const QString &tipo) const
{
    QList<QJsonObject> out;
    QDir d(m_pasta + "/" + tipo);
    for (const QString &f : d.entryList({"*.json"}, QDir::Files, QDir::Name)) {
        // Drops the five characters of ".json", which registro appends again. Files that do not
        // hold a JSON object are left out.
        if (auto r = registro(tipo, f.chopped(5))) out << *r;
    }
    return out;
}

QByteArray Estado::documento(const QString &tipo, const QString &arquivo) const
{
    QFile f(caminho(tipo, arquivo));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Estado::gravarDocumento(const QString &tipo, const QString &arquivo, const QByteArray &bytes) const
{
    QDir().mkpath(m_pasta + "/" + tipo);
    // QSaveFile replaces the target only on commit, so a reader meets the old content or the new,
    // not a part.
    QSaveFile f(caminho(tipo, arquivo));
    if (f.open(QIODevice::WriteOnly)) {
        f.write(bytes);
        f.commit();
    }
}

qint64 Estado::proximo(const QString &contador) const
{
    // Read, increment and write are separate steps: without the lock two processes could draw the
    // same number. A missing file or counter reads as 0, so the first number is 1.
    QFile f(m_pasta + "/contadores.json");
    QJsonObject o;
    if (f.open(QIODevice::ReadOnly)) o = QJsonDocument::fromJson(f.readAll()).object();
    f.close();
    const qint64 n = qint64(o.value(contador).toDouble()) + 1;
    o.insert(contador, double(n));
    QSaveFile out(m_pasta + "/contadores.json");
    if (out.open(QIODevice::WriteOnly)) {
        out.write(QJsonDocument(o).toJson());
        out.commit();
    }
    return n;
}

QString Estado::novoProtocolo(int cUF, int ano2) const
{
    // State 35, year 2025 and counter 7 give 1 35 25 0000000007; a four-digit year is accepted
    // because of the remainder.
    return QString("1%1%2%3").arg(cUF, 2, 10, QChar('0')).arg(ano2 % 100, 2, 10, QChar('0'))
        .arg(proximo("nProt"), 10, 10, QChar('0'));
}

QString Estado::novoRecibo(int cUF) const
{
    // State 35 and counter 7 give 35 1 000000000007.
    return QString("%1%2%3").arg(cUF, 2, 10, QChar('0')).arg(1).arg(proximo("nRec"), 12, 10, QChar('0'));
}

} // namespace fsim
