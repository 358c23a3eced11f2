#pragma once
#include <QString>

// The machine's identity: the serial of a physical disk, the system's name and architecture.
// On Linux the disks are read from /sys/block (names in order, loop/ram/zram/dm/md/sr skipped),
// the serial from udev's ID_SERIAL_SHORT or sysfs device/serial. The roots can be moved for tests.
class THDDSerial {
public:
    int Driver = 0;   // the physical disk's number in name order

    QString Serial() const;        // trimmed; empty when it cannot be read
    QString Windows() const;       // PRETTY_NAME of os-release; empty on failure
    QString Arquitetura() const;   // the machine architecture; empty on failure

    // The physical disks in name order (for the Driver number).
    static QStringList discos();

    // Test roots; an empty text goes back to the system's.
    static void setSysRoot(const QString &root);         // default "/sys"
    static void setUdevRoot(const QString &root);        // default "/run/udev"
    static void setMachineIdFile(const QString &path);   // default "/etc/machine-id"
    static void setOsReleaseFile(const QString &path);   // default "/etc/os-release"
    static QString machineIdFile();
};

// The machine id: the serial of the first fixed physical disk (in name order; removable and USB
// disks skipped), upper-cased, blanks removed; /etc/machine-id when that disk reports none or there
// is no fixed disk. Cached once non-empty.
QString GetSerialMaquina();
// Tests: forget the cached id; an override makes GetSerialMaquina return that text.
void ResetSerialMaquina();
void SetSerialMaquinaOverride(const QString &id);
