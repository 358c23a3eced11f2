/*
 * Works out a stable id for the machine from files under sysfs, udev's database and /etc, and
 * reports the system's name and architecture. GetSerialMaquina takes the disks in name order from
 * discos(), picks the first one that fixo() accepts, reads its serial and falls back to the
 * machine-id file. The result is kept in g_cache under g_mutex. Moving a root does not drop an id
 * already cached, so ResetSerialMaquina must follow before the new root counts.
 */
#include "core/MachineId.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSysInfo>
#include <QTextStream>

namespace {
QString g_sysRoot, g_udevRoot, g_machineIdFile, g_osReleaseFile;
QString g_cache;
QString g_override;
bool g_hasOverride = false;
QMutex g_mutex;

QString sysRoot() { return g_sysRoot.isEmpty() ? QStringLiteral("/sys") : g_sysRoot; }
QString udevRoot() { return g_udevRoot.isEmpty() ? QStringLiteral("/run/udev") : g_udevRoot; }

// A file that cannot be opened reads as empty text, which callers treat the same as a missing
// value and move on to their next source.
QString lerArquivo(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(f.readAll());
}

// Names are matched by prefix: "loop0" and "dm-1" are skipped, while "sda" and "nvme0n1" pass.
bool ignorado(const QString &nome)
{
    static const char *const prefixos[] = {"loop", "ram", "zram", "dm-", "md", "sr"};
    for (const char *p : prefixos)
        if (nome.startsWith(QLatin1String(p))) return true;
    return false;
}

QString serialDoDisco(const QString &nome)
{
    const QString base = sysRoot() + QStringLiteral("/block/") + nome;
    // udev's database keeps the serial by the device numbers "b<major>:<minor>".
    const QString dev = lerArquivo(base + QStringLiteral("/dev")).trimmed();
    if (!dev.isEmpty()) {
        const QString dados = lerArquivo(udevRoot() + QStringLiteral("/data/b") + dev);
        for (const QString &linha : dados.split(QLatin1Char('\n'))) {
            if (linha.startsWith(QLatin1String("E:ID_SERIAL_SHORT="))) {
                // 18 is the length of "E:ID_SERIAL_SHORT=". A blank serial does not end the
                // search, so the sysfs file below still gets its turn.
                const QString s = linha.mid(18).trimmed();
                if (!s.isEmpty()) return s;
            }
        }
    }
    return lerArquivo(base + QStringLiteral("/device/serial")).trimmed();
}

// A disk that stays with the machine: not flagged removable and not attached over USB (a stick or
// an external drive taken away would change the machine id).
bool fixo(const QString &nome)
{
    const QString base = sysRoot() + QStringLiteral("/block/") + nome;
    if (lerArquivo(base + QStringLiteral("/removable")).trimmed() == QLatin1String("1")) return false;
    // Entries of /sys/block are links into the device tree; only the resolved path shows the USB
    // bus the disk hangs from, as in ".../usb1/1-2/...".
    return !QFileInfo(base).canonicalFilePath().contains(QLatin1String("/usb"));
}
}

QStringList THDDSerial::discos()
{
    QDir dir(sysRoot() + QStringLiteral("/block"));
    QStringList r;
    const QStringList nomes = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QString &n : nomes)
        if (!ignorado(n)) r << n;
    return r;
}

QString THDDSerial::Serial() const
{
    const QStringList d = discos();
    // Driver counts removable and USB disks too, so number 0 can be a different disk from the one
    // GetSerialMaquina uses.
    if (Driver < 0 || Driver >= d.size()) return QString();
    return serialDoDisco(d[Driver]);
}

QString THDDSerial::Windows() const
{
    const QString path = g_osReleaseFile.isEmpty() ? QStringLiteral("/etc/os-release") : g_osReleaseFile;
    const QString texto = lerArquivo(path);
    for (const QString &linha : texto.split(QLatin1Char('\n'))) {
        if (linha.startsWith(QLatin1String("PRETTY_NAME="))) {
            QString v = linha.mid(12).trimmed();
            // Only a matching pair of quotes is removed; the size check keeps a lone quote, which
            // is both first and last character, from counting as a pair.
            if (v.size() >= 2 && (v.startsWith(QLatin1Char('"')) || v.startsWith(QLatin1Char('\''))) && v.back() == v.front())
                v = v.mid(1, v.size() - 2);
            return v;
        }
    }
    return QString();
}

QString THDDSerial::Arquitetura() const
{
    return QSysInfo::currentCpuArchitecture();
}

void THDDSerial::setSysRoot(const QString &root) { g_sysRoot = root; }
void THDDSerial::setUdevRoot(const QString &root) { g_udevRoot = root; }
void THDDSerial::setMachineIdFile(const QString &path) { g_machineIdFile = path; }
void THDDSerial::setOsReleaseFile(const QString &path) { g_osReleaseFile = path; }
QString THDDSerial::machineIdFile()
{
    return g_machineIdFile.isEmpty() ? QStringLiteral("/etc/machine-id") : g_machineIdFile;
}

namespace {
// Makes one spelling of a serial however its source pads it: "ab 12\n" becomes "AB12".
QString normalizar(QString s)
{
    s = s.toUpper();
    s.remove(QLatin1Char(' '));
    s.remove(QLatin1Char('\t'));
    s.remove(QLatin1Char('\n'));
    s.remove(QLatin1Char('\r'));
    return s;
}
}

QString GetSerialMaquina()
{
    QMutexLocker lock(&g_mutex);
    // The flag, not the text, marks an override, so an empty one is returned too.
    if (g_hasOverride) return g_override;
    if (!g_cache.trimmed().isEmpty()) return g_cache;
    QString id;
    for (const QString &disco : THDDSerial::discos())
        if (fixo(disco)) {
            id = normalizar(serialDoDisco(disco));
            break;   // the main disk only: another disk's serial is no steadier than the system's id
        }
    // Reached with an empty id when there was no fixed disk or the chosen one gave no serial. If
    // this file is empty as well, the empty id is returned and the next call searches again.
    if (id.isEmpty()) id = normalizar(lerArquivo(THDDSerial::machineIdFile()));
    g_cache = id;
    return id;
}

void ResetSerialMaquina()
{
    QMutexLocker lock(&g_mutex);
    g_cache.clear();
    g_override.clear();
    g_hasOverride = false;
}

void SetSerialMaquinaOverride(const QString &id)
{
    QMutexLocker lock(&g_mutex);
    g_override = id;
    g_hasOverride = true;
}
