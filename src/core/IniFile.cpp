#include "core/IniFile.h"

#include "core/ClassErrors.h"
#include "core/Windows1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSaveFile>
#include <QStringList>
#include <atomic>

namespace {
std::atomic<int> g_leituras{0};

[[noreturn]] void recusar(const QString &path, const QString &motivo)
{
    throw EMavoError(QStringLiteral("O arquivo ") + QDir::toNativeSeparators(path) + QLatin1Char(' ') + motivo);
}

// "[Nome]" (blanks around allowed) gives the name.
bool ehSecao(const QString &linha, QString &nome)
{
    const QString t = linha.trimmed();
    if (!t.startsWith(QLatin1Char('[')) || !t.endsWith(QLatin1Char(']'))) return false;
    nome = t.mid(1, t.size() - 2).trimmed();
    return true;
}

// The key whose value holds the column of the line; empty when none does (a section, a comment,
// a key's own name).
QString chaveAte(const QString &linha, qsizetype coluna)
{
    const QString antes = linha.left(coluna);
    const qsizetype igual = antes.indexOf(QLatin1Char('='));
    const QString chave = igual < 0 ? QString() : antes.left(igual).trimmed();
    return chave.startsWith(QLatin1Char(';')) ? QString() : chave;
}

// Where the file breaks, for its refusal: "em [Secao] chave" in a key's value, else "na linha N".
QString lugar(const QStringList &linhas, int linha, qsizetype coluna)
{
    const QString chave = chaveAte(linhas.value(linha), coluna);
    if (chave.isEmpty()) return QStringLiteral("na linha %1").arg(linha + 1);
    QString secao;
    for (int i = linha - 1; i >= 0; --i)
        if (ehSecao(linhas[i], secao)) break;
    return QStringLiteral("em ") + (secao.isEmpty() ? QString() : QLatin1Char('[') + secao + QStringLiteral("] ")) + chave;
}

// The same for a byte of the file.
QString lugarDoByte(const QByteArray &b, qsizetype pos)
{
    const qsizetype inicio = pos == 0 ? 0 : b.lastIndexOf('\n', pos - 1) + 1;
    const QStringList linhas = QString::fromLatin1(b.left(pos)).split(QLatin1Char('\n'));
    return lugar(linhas, int(linhas.size()) - 1, pos - inicio);
}

QString byteTexto(const QByteArray &b, qsizetype pos)
{
    return QStringLiteral("byte 0x") + QString::number(uchar(b.at(pos)), 16).rightJustified(2, QLatin1Char('0')).toUpper();
}

// The first byte that breaks UTF-8 (-1: none), whether it only starts a character that the end of
// the bytes cuts, and whether any character of more than one byte is well formed.
struct TUtf8 {
    qsizetype invalido = -1;
    bool cortadoNoFim = false;
    bool multibyte = false;
};

TUtf8 examinarUtf8(const QByteArray &b)
{
    TUtf8 r;
    const qsizetype n = b.size();
    for (qsizetype i = 0; i < n;) {
        const uchar c = uchar(b[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        // Lead byte: the length and the range of the second byte (no overlong forms, surrogates
        // or code points beyond U+10FFFF).
        int tamanho = 0;
        uchar min2 = 0x80, max2 = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) tamanho = 2;
        else if (c >= 0xE0 && c <= 0xEF) tamanho = 3, min2 = c == 0xE0 ? 0xA0 : 0x80, max2 = c == 0xED ? 0x9F : 0xBF;
        else if (c >= 0xF0 && c <= 0xF4) tamanho = 4, min2 = c == 0xF0 ? 0x90 : 0x80, max2 = c == 0xF4 ? 0x8F : 0xBF;
        int k = 1;
        for (; tamanho && k < tamanho && i + k < n; ++k) {
            const uchar d = uchar(b[i + k]);
            if (d < (k == 1 ? min2 : uchar(0x80)) || d > (k == 1 ? max2 : uchar(0xBF))) break;
        }
        if (tamanho && k == tamanho) {
            r.multibyte = true;
            i += tamanho;
            continue;
        }
        if (r.invalido < 0) {
            r.invalido = i;
            r.cortadoNoFim = tamanho && i + k == n;
        }
        ++i;
    }
    return r;
}

// The file's bytes as text, or the refusal naming where it breaks: what is not what the program
// writes must not be read as empty or shorter values (nor written over).
QString comoTexto(const QString &path, QByteArray b)
{
    if (b.startsWith("\xFF\xFE") || b.startsWith("\xFE\xFF")) recusar(path, QStringLiteral("não é um arquivo de texto (UTF-16)."));
    for (qsizetype i = 0; i < b.size(); ++i) {
        const uchar u = uchar(b.at(i));
        if (u < 0x20 && u != '\t' && u != '\n' && u != '\r')
            recusar(path, QStringLiteral("não é um arquivo de texto (%1 %2).").arg(byteTexto(b, i), lugarDoByte(b, i)));
    }
    if (b.startsWith("\xEF\xBB\xBF")) b.remove(0, 3);
    const TUtf8 u = examinarUtf8(b);
    if (u.invalido < 0) return QString::fromUtf8(b);
    if (u.cortadoNoFim)
        recusar(path, QStringLiteral("está incompleto (cortado no meio de um caractere %1).").arg(lugarDoByte(b, u.invalido)));
    // UTF-8 characters beside a byte that is none: a UTF-8 file damaged there, not an older
    // installation's file in the Windows code page, which holds no UTF-8 character at all.
    if (u.multibyte)
        recusar(path, QStringLiteral("tem um caractere inválido (%1 %2).").arg(byteTexto(b, u.invalido), lugarDoByte(b, u.invalido)));
    return CP1252ParaTexto(b);
}

struct Conteudo {
    QStringList linhas;
    QString quebra = QStringLiteral("\n");
};

bool carregar(const QString &path, Conteudo &c)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    ++g_leituras;
    const QString texto = comoTexto(path, f.readAll());
    c.quebra = texto.contains(QLatin1String("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
    const bool cortada = !texto.isEmpty() && !texto.endsWith(QLatin1Char('\n')) && !texto.endsWith(QLatin1Char('\r'));
    c.linhas = texto.split(QLatin1Char('\n'));
    if (texto.endsWith(QLatin1Char('\n'))) c.linhas.removeLast();
    for (QString &l : c.linhas)
        if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
    if (texto.isEmpty()) c.linhas.clear();
    // Every line the program writes ends with its line end: a value without one was cut short by
    // the end of the file, and read as it stands it would be a shorter value.
    const int ultima = int(c.linhas.size()) - 1;
    if (cortada && !chaveAte(c.linhas[ultima], c.linhas[ultima].size()).isEmpty())
        recusar(path, QStringLiteral("está incompleto (cortado sem fim de linha %1).").arg(lugar(c.linhas, ultima, c.linhas[ultima].size())));
    return true;
}

bool ehChave(const QString &linha, const QString &key, qsizetype &igual)
{
    igual = linha.indexOf(QLatin1Char('='));
    if (igual < 0) return false;
    const QString nome = linha.left(igual).trimmed();
    if (nome.startsWith(QLatin1Char(';'))) return false;
    return nome.compare(key, Qt::CaseInsensitive) == 0;
}

// Index of the key's line within the section, and the section's range.
struct Posicao { int secao = -1; int fimSecao = -1; int linha = -1; qsizetype igual = -1; };

Posicao localizar(const QStringList &linhas, const QString &section, const QString &key)
{
    Posicao p;
    QString nome;
    for (int i = 0; i < linhas.size(); ++i) {
        if (ehSecao(linhas[i], nome)) {
            if (p.secao >= 0) { p.fimSecao = i; return p; }
            if (nome.compare(section.trimmed(), Qt::CaseInsensitive) == 0) p.secao = i;
            continue;
        }
        qsizetype igual = -1;
        if (p.secao >= 0 && p.linha < 0 && ehChave(linhas[i], key, igual)) { p.linha = i; p.igual = igual; }
    }
    if (p.secao >= 0) p.fimSecao = int(linhas.size());
    return p;
}
}

bool IniFile::exists(const QString &path)
{
    return QFileInfo(path).isFile();
}

QString IniFile::read(const QString &path, const QString &section, const QString &key, const QString &padrao, bool *achou)
{
    if (achou) *achou = false;
    Conteudo c;
    if (!carregar(path, c)) return padrao;
    const Posicao p = localizar(c.linhas, section, key);
    if (p.linha < 0) return padrao;
    if (achou) *achou = true;
    return c.linhas[p.linha].mid(p.igual + 1);
}

void IniFile::write(const QString &path, const QString &section, const QString &key, const QString &value)
{
    if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')))
        throw EParamError(QStringLiteral("O valor da chave ") + key + QStringLiteral(" não pode conter quebras de linha."));
    Conteudo c;
    const bool existia = carregar(path, c);
    if (!existia && QFileInfo::exists(path))
        throw EMavoError(QStringLiteral("Não foi possível ler o arquivo ") + path);
    const Posicao p = localizar(c.linhas, section, key);
    if (p.linha >= 0) {
        c.linhas[p.linha] = c.linhas[p.linha].left(p.igual + 1) + value;
    } else if (p.secao >= 0) {
        // After the section's last line that is not blank.
        int pos = p.fimSecao;
        while (pos - 1 > p.secao && c.linhas[pos - 1].trimmed().isEmpty()) --pos;
        c.linhas.insert(pos, key + QLatin1Char('=') + value);
    } else {
        if (!c.linhas.isEmpty() && !c.linhas.last().trimmed().isEmpty()) c.linhas << QString();
        c.linhas << QLatin1Char('[') + section + QLatin1Char(']') << key + QLatin1Char('=') + value;
    }
    QString texto = c.linhas.join(c.quebra);
    texto += c.quebra;   // every line with its line end, the last one too
    const QFileInfo fi(path);
    QDir().mkpath(fi.absolutePath());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        f.write(texto.toUtf8()) < 0 || !f.commit())
        throw EMavoError(QStringLiteral("Não foi possível gravar o arquivo ") + path + QStringLiteral(": ") + f.errorString());
}

IniFile::TArquivo::TArquivo(const QString &path) : m_caminho(path)
{
    Conteudo c;
    m_existe = carregar(path, c);
    QSet<QString> vistas;
    QString atual;   // empty: outside a section, or in a repeated one
    QString nome;
    for (const QString &linha : std::as_const(c.linhas)) {
        if (ehSecao(linha, nome)) {
            const QString k = nome.toCaseFolded();
            atual = vistas.contains(k) ? QString() : k;
            vistas.insert(k);
            continue;
        }
        if (atual.isEmpty()) continue;
        const qsizetype igual = linha.indexOf(QLatin1Char('='));
        if (igual < 0) continue;
        const QString chave = linha.left(igual).trimmed();
        if (chave.startsWith(QLatin1Char(';'))) continue;
        QHash<QString, QString> &secao = m_valores[atual];
        const QString k = chave.toCaseFolded();
        if (!secao.contains(k)) secao.insert(k, linha.mid(igual + 1));
    }
}

QString IniFile::TArquivo::read(const QString &section, const QString &key, const QString &padrao) const
{
    const auto s = m_valores.constFind(section.trimmed().toCaseFolded());
    if (s == m_valores.constEnd()) return padrao;
    const auto v = s->constFind(key.toCaseFolded());
    return v == s->constEnd() ? padrao : *v;
}

int IniFile::leituras() { return g_leituras.load(); }
