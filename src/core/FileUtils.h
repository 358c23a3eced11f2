#pragma once
#include <QBuffer>
#include <QString>
#include <memory>

// MD5 of the file's bytes as 32 lower-case hexadecimal characters; EMavoError when unreadable.
QString MD5Arquivo(const QString &arquivo);
// Full path of a file of that name under the folder (exact name), or empty. Listing in name
// order; a match in the folder itself ends its search, a match in a subfolder is kept and a
// later one replaces it. Linked folders are never entered (they can loop).
QString BuscarArquivo(const QString &pasta, const QString &nome, bool recursivo);
// The folders where installed programs' tools are searched.
QString GetProgramFiles();      // "/usr/bin"
QString GetProgramFilesX86();   // "/usr/local/bin"
// A new open buffer with the decoded bytes at position 0; nullptr for invalid base64.
std::unique_ptr<QBuffer> Base64ToStream(const QString &base64);
// Returns freed heap memory to the system, then handles pending events.
void LiberarMemoria();
