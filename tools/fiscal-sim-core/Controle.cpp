/*
 * Parses the control file into entries and picks those that fit a request. Controle::ler takes a
 * snapshot, para and proprias draw settings from it and note the line of each one-shot entry they
 * use, and consumir then marks those lines in the file. It therefore has to be called after the
 * lookups of the request.
 */
#include "Controle.h"

#include <QFile>
#include <QSaveFile>

namespace fsim {
namespace {

QStringList tokens(const QString &line)
{
    QStringList out;
    QString cur;
    // Quotes are dropped but remembered in any, so "" still makes an empty token, and xmotivo="a
    // b" becomes the single token xmotivo=a b.
    bool quoted = false, any = false;
    for (const QChar c : line) {
        if (c == '"') { quoted = !quoted; any = true; continue; }
        if (!quoted && c.isSpace()) {
            if (any || !cur.isEmpty()) out << cur;
            cur.clear();
            any = false;
            continue;
        }
        cur += c;
    }
    if (any || !cur.isEmpty()) out << cur;
    return out;
}

} // namespace

QList<Controle::Entrada> Controle::parse(const QString &texto)
{
    QList<Entrada> out;
    const QStringList lines = texto.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QString l = lines.at(i).trimmed();
        if (l.isEmpty() || l.startsWith('#')) continue;
        const QStringList t = tokens(l);
        Entrada e;
        // The index counts blank and comment lines too, because consumir uses it to find the line
        // in the file again.
        e.linha = i;
        e.operacao = t.value(0).toLower();
        for (int k = 1; k < t.size(); ++k) {
            const QString &tok = t.at(k);
            if (tok == "once") { e.once = true; continue; }
            const qsizetype eq = tok.indexOf('=');
            const QString name = eq < 0 ? tok.toLower() : tok.left(eq).toLower();
            // A bare name counts as switched on: "x" means the same as "x=1".
            const QString value = eq < 0 ? QString("1") : tok.mid(eq + 1);
            if (name == "chave") e.chave = value;
            else if (name == "host") e.host = value;
            else e.valores.insert(name, value);
        }
        out << e;
    }
    return out;
}

Controle::Leitura Controle::ler() const
{
    Leitura r;
    r.m_path = m_path;
    QFile f(m_path);
    if (!m_path.isEmpty() && f.open(QIODevice::ReadOnly)) r.m_entradas = parse(QString::fromUtf8(f.readAll()));
    return r;
}

QMap<QString, QString> Controle::Leitura::para(const QString &operacao, const QString &chave, const QString &host)
{
    QMap<QString, QString> out;
    for (const Entrada &e : m_entradas) {
        if (e.operacao != "*" && e.operacao != operacao.toLower()) continue;
        if (!e.chave.isEmpty() && e.chave != chave) continue;
        if (!e.host.isEmpty() && e.host != host) continue;
        // Inserting replaces an earlier value, which is how later lines win. A one-shot entry is
        // spent even when a later line overrides all it set.
        for (auto it = e.valores.cbegin(); it != e.valores.cend(); ++it) out.insert(it.key(), it.value());
        if (e.once) m_usadas.insert(e.linha);
    }
    return out;
}

QList<Controle::Entrada> Controle::Leitura::proprias(const QString &operacao)
{
    QList<Entrada> out;
    for (const Entrada &e : m_entradas) {
        if (e.operacao != operacao.toLower()) continue;
        out << e;
        if (e.once) m_usadas.insert(e.linha);
    }
    return out;
}

void Controle::Leitura::consumir()
{
    if (m_usadas.isEmpty()) return;
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly)) return;
    // The file is read afresh, so text changed elsewhere since ler is kept. The bounds and "#"
    // tests guard against lines that have gone or are already marked.
    QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
    f.close();
    for (int i : std::as_const(m_usadas))
        if (i < lines.size() && !lines.at(i).trimmed().startsWith('#')) lines[i] = "#usado " + lines.at(i);
    // QSaveFile replaces the file only at commit, so a reader does not meet it half written.
    QSaveFile out(m_path);
    if (out.open(QIODevice::WriteOnly)) {
        out.write(lines.join('\n').toUtf8());
        out.commit();
    }
    m_usadas.clear();
}

} // namespace fsim
