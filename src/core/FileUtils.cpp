/*
 * File and memory helpers: a file's MD5, a search by name through folders, base64 decoding into a
 * readable buffer, and the release of freed heap. They share no state. An unreadable file raises
 * an error, while a failed search or decoding is reported by an empty result.
 */
#include "core/FileUtils.h"

#include "core/ClassErrors.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <malloc.h>

QString MD5Arquivo(const QString &arquivo)
{
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly))
        throw EMavoError(QStringLiteral("Não foi possível abrir o arquivo ") + arquivo + QStringLiteral(": ") + f.errorString());
    QCryptographicHash h(QCryptographicHash::Md5);
    if (!h.addData(&f)) throw EMavoError(QStringLiteral("Não foi possível ler o arquivo ") + arquivo);
    return QString::fromLatin1(h.result().toHex());
}

QString BuscarArquivo(const QString &pasta, const QString &nome, bool recursivo)
{
    QString base = pasta;
    if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
    QDir dir(base);
    QString resultado;
    const QFileInfoList entradas =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &fi : entradas) {
        if (fi.isDir()) {
            if (!recursivo || fi.isSymLink()) continue;
            const QString achado = BuscarArquivo(fi.absoluteFilePath(), nome, true);
            if (!achado.isEmpty()) resultado = achado;
        } else if (fi.fileName() == nome) {
            return base + nome;
        }
    }
    return resultado;
}

QString GetProgramFiles() { return QStringLiteral("/usr/bin"); }
QString GetProgramFilesX86() { return QStringLiteral("/usr/local/bin"); }

std::unique_ptr<QBuffer> Base64ToStream(const QString &base64)
{
    // Line breaks that encoders put every 76 characters are not errors; anything else is.
    QByteArray texto;
    texto.reserve(base64.size());
    // Non-ASCII characters become '?', which is outside the base64 alphabet and makes decoding
    // fail. Plain narrowing would turn U+0141 into 0x41, a valid 'A'.
    for (QChar c : base64)
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) texto.append(c.unicode() < 0x80 ? char(c.unicode()) : '?');
    const auto decoded = QByteArray::fromBase64Encoding(texto, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return nullptr;
    auto buf = std::make_unique<QBuffer>();
    // The data is set before opening, since QBuffer ignores setData while open.
    buf->setData(decoded.decoded);
    buf->open(QIODevice::ReadOnly);
    buf->seek(0);
    return buf;
}

void LiberarMemoria()
{
    malloc_trim(0);
    // Pending events can run other handlers before this returns, so callers must tolerate
    // re-entry.
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}
