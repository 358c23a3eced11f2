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

// Unpacks the archive file into the folder (created 0700 when missing). Refuses empty, "." and
// ".." names, a truncated archive (a count, name length or size beyond the data left) and one that
// inflates past LimiteDescompactado, leaving no partial file behind. The folder must be this user's,
// closed to others and not a link; a link standing at an entry's name is replaced, never written
// through. `progresso(i, n)` is called before each entry. Throws EMavoError with the reason.
QStringList Descompactar(const QString &arquivo, const QString &destino,
                         const std::function<void(int, int)> &progresso = {});

// How far an archive of that size may inflate: 20 times, at least 4 MB, at most 500 MB.
qint64 LimiteDescompactado(qint64 tamanhoArquivo);

// The file-name part of an archive name: "bin\x.txt" and "bin/x.txt" give "x.txt".
QString NomeDoArquivo(const QString &nome);

}
