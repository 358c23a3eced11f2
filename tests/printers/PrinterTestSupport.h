#pragma once
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QString>

namespace PrinterTest {
inline QString standinProgram()
{
    return TestEnv::binaryDir() + QStringLiteral("/tools/receipt_printer_standin/receipt_printer_standin");
}
inline QString standinLib(const QString &nome)
{
    return TestEnv::binaryDir() + QStringLiteral("/tools/standin_libs/lib") + nome + QStringLiteral(".so");
}
/* A file that cannot be opened reads the same as an empty one. */
inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
inline void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(data);
}
}
