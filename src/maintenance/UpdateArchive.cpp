/*
 * Packs files into one zlib-compressed archive and unpacks such an archive into a folder. Montar()
 * writes little-endian lengths through putInt(), and Leitor reads them back in the same order, so
 * the two must change together. Descompactar() inflates under a size limit, parses and checks all
 * entries in memory, and then has PastaSegura write them one by one. Errors while unpacking are
 * raised as EMavoError.
 */
#include "maintenance/UpdateArchive.h"
#include "core/ClassErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace {

// Lowest byte first, whatever the machine: 258 is written as 02 01 00 00.
void putInt(QByteArray &out, quint32 v)
{
    for (int i = 0; i < 4; ++i) out.append(char((v >> (8 * i)) & 0xFF));
}

// Inflates the whole stream; a damaged stream is an error, not a shorter archive. It stops past
// `limite` bytes: a small download must not take the machine's memory.
QByteArray inflar(const QByteArray &in, qint64 limite)
{
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) throw EMavoError(QStringLiteral("Não foi possível iniciar a descompactação."));
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
    zs.avail_in = uInt(in.size());
    QByteArray out;
    char buf[65536];
    int rc = Z_OK;
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef *>(buf);
        zs.avail_out = sizeof buf;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        const qint64 n = qint64(sizeof buf - zs.avail_out);
        // Tested before appending, so `out` never grows past `limite`.
        if (out.size() + n > limite) {
            inflateEnd(&zs);
            throw EMavoError(QStringLiteral("O arquivo de atualização passa de %1 MB descompactado.").arg(limite / (1024 * 1024)));
        }
        out.append(buf, n);
        // Input used up with room left in the buffer means the stream stopped before its end mark.
        // With a full buffer, output may still be pending, so the loop goes on.
        if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) { rc = Z_BUF_ERROR; break; }
    }
    inflateEnd(&zs);
    if (rc != Z_STREAM_END) throw EMavoError(QStringLiteral("Arquivo de atualização incompleto ou danificado."));
    return out;
}

// Must run before another system call replaces errno.
QString textoErro() { return QString::fromLocal8Bit(std::strerror(errno)); }

// The destination opened without following a link, and only when it is this user's own folder and
// closed to others: names and contents come from a download.
class PastaSegura {
public:
    // An existing folder is accepted at first and judged afterwards. The checks use the opened
    // descriptor, not the path, so the folder checked is the one later written to, even if the
    // path is swapped meanwhile.
    explicit PastaSegura(const QString &destino) : m_destino(destino)
    {
        const QByteArray d = QFile::encodeName(destino);
        QDir().mkpath(QFileInfo(destino).absolutePath());
        if (::mkdir(d.constData(), 0700) != 0 && errno != EEXIST)
            throw EMavoError(QStringLiteral("Não foi possível criar a pasta %1: %2").arg(destino, textoErro()));
        m_fd = ::open(d.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st {};
        // The mask 022 covers write permission for group and others: mode 0755 passes, 0775 is
        // refused.
        if (m_fd < 0 || ::fstat(m_fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 022) != 0)
            throw EMavoError(QStringLiteral("A pasta %1 não é uma pasta segura para a atualização.").arg(destino));
    }
    ~PastaSegura()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    // A copy would close the same descriptor twice.
    PastaSegura(const PastaSegura &) = delete;
    PastaSegura &operator=(const PastaSegura &) = delete;

    // A new file of a name of ours, then renamed over the entry's name: a link already standing
    // there is replaced, never written through.
    void gravar(const QString &nome, const QByteArray &dados)
    {
        QByteArray temporario;
        int fd = -1;
        // Another name is tried only when the random one already exists; other errors end the loop
        // at once.
        for (int tentativa = 0; fd < 0 && tentativa < 10; ++tentativa) {
            temporario = ".mavopdv-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
            fd = ::openat(m_fd, temporario.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0 && errno != EEXIST) break;
        }
        if (fd < 0) throw EMavoError(QStringLiteral("Não foi possível gravar %1: %2").arg(nome, textoErro()));
        // write() may take part of the data, so the loop continues from `escrito`. Empty data
        // skips it and yields an empty file.
        qint64 escrito = 0;
        while (escrito < dados.size()) {
            const ssize_t n = ::write(fd, dados.constData() + escrito, size_t(dados.size() - escrito));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            escrito += n;
        }
        const bool fechou = ::close(fd) == 0;
        // The order matters: the rename happens only after all bytes are written and close() has
        // reported no error, so an existing file is replaced by a complete one or left alone.
        if (escrito != dados.size() || !fechou || ::renameat(m_fd, temporario.constData(), m_fd, QFile::encodeName(nome).constData()) != 0) {
            // Saved first because unlinkat() can change errno.
            const QString erro = textoErro();
            ::unlinkat(m_fd, temporario.constData(), 0);
            throw EMavoError(QStringLiteral("Não foi possível gravar %1: %2").arg(nome, erro));
        }
    }

private:
    QString m_destino;
    int m_fd = -1;
};

// A forward cursor over the inflated bytes. It holds a reference, so the array must outlive it.
class Leitor {
public:
    explicit Leitor(const QByteArray &d) : m_d(d) {}
    quint32 inteiro()
    {
        exigir(4);
        quint32 v = 0;
        // The quint8 cast stops a signed char such as 0xFF from spreading its sign into the higher
        // bytes.
        for (int i = 0; i < 4; ++i) v |= quint32(quint8(m_d[m_pos + i])) << (8 * i);
        m_pos += 4;
        return v;
    }
    QByteArray bytes(qint64 n)
    {
        exigir(n);
        QByteArray r = m_d.mid(m_pos, n);
        m_pos += n;
        return r;
    }
    qint64 resta() const { return m_d.size() - m_pos; }

private:
    void exigir(qint64 n) const
    {
        // Comparing with the remainder avoids a sum that could overflow on a huge length.
        if (n < 0 || n > resta()) throw EMavoError(QStringLiteral("Arquivo de atualização truncado."));
    }
    const QByteArray &m_d;
    qint64 m_pos = 0;
};

} // namespace

namespace UpdateArchive {

// Drops folders in either slash style: "..\bin\app.exe" gives "app.exe". A name ending in a slash
// gives empty text, which Descompactar() refuses.
QString NomeDoArquivo(const QString &nome)
{
    QString n = nome;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const int barra = n.lastIndexOf(QLatin1Char('/'));
    return barra < 0 ? n : n.mid(barra + 1);
}

// Layout before compression: entry count, then for each entry the name length, name, data length,
// data and one zero byte. A single "a.txt" holding "hi" takes 4 + 4 + 5 + 4 + 2 + 1 = 20 bytes.
QByteArray Montar(const QList<Entrada> &entradas, int nivel)
{
    QByteArray raw;
    putInt(raw, quint32(entradas.size()));
    for (const Entrada &e : entradas) {
        const QByteArray nome = e.nome.toUtf8();
        putInt(raw, quint32(nome.size()));
        raw.append(nome);
        putInt(raw, quint32(e.dados.size()));
        raw.append(e.dados);
        raw.append('\0');
    }
    // `tam` goes in as the worst-case capacity and comes back as the size used, hence the resize
    // below.
    uLongf tam = compressBound(uLong(raw.size()));
    QByteArray out(int(tam), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef *>(out.data()), &tam, reinterpret_cast<const Bytef *>(raw.constData()),
              uLong(raw.size()), nivel);
    out.resize(int(tam));
    return out;
}

// Twenty times the compressed size, held between 4 MB and 500 MB: 100 KB allows 4 MB, 10 MB allows
// 200 MB, 30 MB allows 500 MB.
qint64 LimiteDescompactado(qint64 tamanhoArquivo)
{
    constexpr qint64 MB = 1024 * 1024;
    return qBound(4 * MB, 20 * tamanhoArquivo, 500 * MB);
}

QStringList Descompactar(const QString &arquivo, const QString &destino, const std::function<void(int, int)> &progresso)
{
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly)) throw EMavoError(QStringLiteral("Não foi possível abrir ") + arquivo);
    const QByteArray compactado = f.readAll();
    const QByteArray dados = inflar(compactado, LimiteDescompactado(compactado.size()));
    Leitor l(dados);
    const quint32 n = l.inteiro();
    // Everything is read and checked before the first file is written.
    QList<Entrada> entradas;
    for (quint32 i = 0; i < n; ++i) {
        // Progress follows the reading of entries, not the writing to disk.
        if (progresso) progresso(int(i + 1), int(n));
        Entrada e;
        const quint32 tamNome = l.inteiro();
        e.nome = NomeDoArquivo(QString::fromUtf8(l.bytes(tamNome)));
        // An embedded NUL would cut the name short once it is passed as a C string.
        if (e.nome.isEmpty() || e.nome == QLatin1String(".") || e.nome == QLatin1String("..") || e.nome.contains(QChar(u'\0')))
            throw EMavoError(QStringLiteral("Nome de arquivo inválido na atualização."));
        // Read as signed: zero or a negative size leaves the entry empty and consumes no data
        // bytes.
        const qint32 tam = qint32(l.inteiro());
        if (tam > 0) e.dados = l.bytes(tam);
        // Steps over the closing zero byte; its value is not compared, but skipping it keeps the
        // next entry aligned.
        l.bytes(1);
        entradas << e;
    }
    // Opened after parsing, so a damaged archive does not even create the folder.
    PastaSegura pasta(destino);
    QStringList gravados;
    for (const Entrada &e : std::as_const(entradas)) {
        // A failure here leaves the files already written in place. If a name occurs twice, the
        // later entry replaces the earlier and the name is listed twice.
        pasta.gravar(e.nome, e.dados);
        gravados << e.nome;
    }
    return gravados;
}

} // namespace UpdateArchive
