#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

// The update archive: a zlib stream (RFC 1950) holding, in 32-bit little-endian integers,
// a count N, then N times: name length, UTF-8 name, size, data, one spare byte.
namespace UpdateArchive {

struct Entrada {
    QString nome;      // only the file-name part is kept when unpacking
    QByteArray dados;
};

// Builds an archive (the update service's side; used by the stand-in and the tests).
QByteArray Montar(const QList<Entrada> &entradas, int nivel = 6);

// Unpacks the archive file into the folder. Refuses empty, "." and ".." names and a truncated
// archive (a count, name length or size beyond the data left), leaving no partial file behind.
// `progresso(i, n)` is called before each entry. Throws EMavoError with the reason.
QStringList Descompactar(const QString &arquivo, const QString &destino,
                         const std::function<void(int, int)> &progresso = {});

// The file-name part of an archive name: "bin\x.txt" and "bin/x.txt" give "x.txt".
QString NomeDoArquivo(const QString &nome);

}
