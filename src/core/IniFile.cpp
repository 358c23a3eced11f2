#include "core/IniFile.h"

#include "core/ClassErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringList>
#include <atomic>

namespace {
std::atomic<int> g_leituras{0};

[[noreturn]] void recusar(const QString &path, const QString &motivo)
{
    throw EMavoError(QStringLiteral("O arquivo ") + QDir::toNativeSeparators(path) + QLatin1Char(' ') + motivo);
}

bool utf8Valido(const QByteArray &b)
{
    QStringDecoder d(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString t = d.decode(b);   // the decoding runs when converted
    return !d.hasError();
}

// The file's bytes as text, or the refusal: what is not text must not be read as empty values
// (nor written over).
QString comoTexto(const QString &path, QByteArray b)
{
    if (b.startsWith("\xFF\xFE") || b.startsWith("\xFE\xFF")) recusar(path, QStringLiteral("não é um arquivo de texto (UTF-16)."));
    for (const char ch : std::as_const(b)) {
        const uchar u = uchar(ch);
        if (u < 0x20 && u != '\t' && u != '\n' && u != '\r') recusar(path, QStringLiteral("não é um arquivo de texto."));
    }
    if (b.startsWith("\xEF\xBB\xBF")) b.remove(0, 3);
    if (utf8Valido(b)) return QString::fromUtf8(b);
    // A character left open at the very end: the file was cut.
    for (int k = 1; k <= 3 && k <= b.size(); ++k) {
        const uchar u = uchar(b.at(b.size() - k));
        if ((u & 0xC0) == 0x80) continue;
        if (u >= 0xC2 && u <= 0xF4 && utf8Valido(b.left(b.size() - k)))
            recusar(path, QStringLiteral("está incompleto (cortado no meio de um caractere)."));
        break;
    }
    return QString::fromLatin1(b);
}

struct Conteudo {
    QStringList linhas;
    QString quebra = QStringLiteral("\n");
    bool terminaComQuebra = true;
};

bool carregar(const QString &path, Conteudo &c)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    ++g_leituras;
    const QString texto = comoTexto(path, f.readAll());
    c.quebra = texto.contains(QLatin1String("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
    c.terminaComQuebra = texto.isEmpty() || texto.endsWith(QLatin1Char('\n'));
    c.linhas = texto.split(QLatin1Char('\n'));
    if (texto.endsWith(QLatin1Char('\n'))) c.linhas.removeLast();
    for (QString &l : c.linhas)
        if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
    if (texto.isEmpty()) c.linhas.clear();
    return true;
}

// "[Nome]" (blanks around allowed) gives the name.
bool ehSecao(const QString &linha, QString &nome)
{
    const QString t = linha.trimmed();
    if (!t.startsWith(QLatin1Char('[')) || !t.endsWith(QLatin1Char(']'))) return false;
    nome = t.mid(1, t.size() - 2).trimmed();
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
    if (c.terminaComQuebra || !existia) texto += c.quebra;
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
