/*
 * Parses the reply once into a flat list of section, name and value entries, which the lookups
 * then scan in file order.
 */
#include "nfe/IniResposta.h"

#include "fiscal_xml/TextoXML.h"
#include <QStringList>

TIniResposta::TIniResposta(const QByteArray &bytes)
{
    QString secao;
    for (QString linha : DecodificarBytes(bytes).split(QLatin1Char('\n'))) {
        if (linha.endsWith(QLatin1Char('\r'))) linha.chop(1);
        const QString t = linha.trimmed();
        if (t.isEmpty() || t.startsWith(QLatin1Char(';'))) continue;
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
            secao = t.mid(1, t.size() - 2).trimmed();
            // Recorded apart from the values, so TemSecao also finds a section that holds none.
            m_secoes << secao;
            continue;
        }
        const qsizetype igual = linha.indexOf(QLatin1Char('='));
        // Lines without "=" or ahead of the first section are dropped silently.
        if (igual < 0 || secao.isEmpty()) continue;
        // Cutting at the first "=" keeps later ones: "a=b=c" gives "b=c".
        m_valores.append({secao, linha.left(igual).trimmed(), linha.mid(igual + 1).trimmed()});
    }
}

bool TIniResposta::TemSecao(const QString &secao) const
{
    for (const QString &s : m_secoes)
        if (s.compare(secao, Qt::CaseInsensitive) == 0) return true;
    return false;
}

QString TIniResposta::Ler(const QString &secao, const QString &nome, const QString &padrao) const
{
    // The first of repeated names wins, as with the peer's reader.
    for (const TValor &v : m_valores)
        if (v.secao.compare(secao, Qt::CaseInsensitive) == 0 && v.nome.compare(nome, Qt::CaseInsensitive) == 0) return v.valor;
    return padrao;
}
