/*
 * Builds and unpacks the update archive in memory: Montar lays the entries out as one plain block
 * and compresses it; Descompactar inflates the whole file, walks it through a bounds-checked
 * reader and then writes the entries out. The reader's position moves forward with each read, so
 * fields must be taken in the order Montar wrote them. A reading failure surfaces as EMavoError
 * before the destination folder is touched.
 */
#include "core/UpdateArchive.h"
#include "core/ClassErrors.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <zlib.h>

namespace {

// Least significant byte first, whatever the machine's own order: 258 goes out as 02 01 00 00.
void putInt(QByteArray &out, quint32 v)
{
    for (int i = 0; i < 4; ++i) out.append(char((v >> (8 * i)) & 0xFF));
}

// Inflates the whole stream; a damaged stream is an error, not a shorter archive.
QByteArray inflar(const QByteArray &in)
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
        out.append(buf, int(sizeof buf - zs.avail_out));
        // Input used up with room left in the buffer means the stream stops before its end mark.
        // With a full buffer the loop goes on, since zlib may still hold output.
        if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) { rc = Z_BUF_ERROR; break; }
    }
    inflateEnd(&zs);
    if (rc != Z_STREAM_END) throw EMavoError(QStringLiteral("Arquivo de atualização incompleto ou danificado."));
    return out;
}

class Leitor {
public:
    explicit Leitor(const QByteArray &d) : m_d(d) {}
    quint32 inteiro()
    {
        exigir(4);
        quint32 v = 0;
        // quint8 comes first because char may be signed: a byte 0x80 would otherwise widen with
        // its upper bits set.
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
        if (n < 0 || n > resta()) throw EMavoError(QStringLiteral("Arquivo de atualização truncado."));
    }
    // A reference, so the buffer must outlive the reader.
    const QByteArray &m_d;
    qint64 m_pos = 0;
};

} // namespace

namespace UpdateArchive {

QString NomeDoArquivo(const QString &nome)
{
    QString n = nome;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const int barra = n.lastIndexOf(QLatin1Char('/'));
    return barra < 0 ? n : n.mid(barra + 1);
}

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
    // tam goes in as the room available and comes back as the bytes used, hence the resize.
    uLongf tam = compressBound(uLong(raw.size()));
    QByteArray out(int(tam), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef *>(out.data()), &tam, reinterpret_cast<const Bytef *>(raw.constData()),
              uLong(raw.size()), nivel);
    out.resize(int(tam));
    return out;
}

QStringList Descompactar(const QString &arquivo, const QString &destino, const std::function<void(int, int)> &progresso)
{
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly)) throw EMavoError(QStringLiteral("Não foi possível abrir ") + arquivo);
    const QByteArray dados = inflar(f.readAll());
    Leitor l(dados);
    const quint32 n = l.inteiro();
    // Everything is read and checked before the first file is written.
    QList<Entrada> entradas;
    for (quint32 i = 0; i < n; ++i) {
        if (progresso) progresso(int(i + 1), int(n));
        Entrada e;
        const quint32 tamNome = l.inteiro();
        // With folders cut off, each entry lands directly in the destination; of two entries with
        // the same last part, the later one's data stays.
        e.nome = NomeDoArquivo(QString::fromUtf8(l.bytes(tamNome)));
        if (e.nome.isEmpty() || e.nome == QLatin1String(".") || e.nome == QLatin1String(".."))
            throw EMavoError(QStringLiteral("Nome de arquivo inválido na atualização."));
        const qint32 tam = qint32(l.inteiro());
        if (tam > 0) e.dados = l.bytes(tam);
        // The spare byte must be there even after an entry without data. Name "a" with data "xy"
        // takes 4+1+4+2+1 = 12 bytes.
        l.bytes(1);
        entradas << e;
    }
    QDir().mkpath(destino);
    QStringList gravados;
    for (const Entrada &e : entradas) {
        QSaveFile out(QDir(destino).filePath(e.nome));
        // QSaveFile writes to a temporary file until commit puts it in place; leaving by the
        // exception discards the temporary one.
        if (!out.open(QIODevice::WriteOnly) || out.write(e.dados) != e.dados.size() || !out.commit())
            throw EMavoError(QStringLiteral("Não foi possível gravar ") + e.nome);
        gravados << e.nome;
    }
    return gravados;
}

} // namespace UpdateArchive
