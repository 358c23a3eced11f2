/*
 * Answers version questions about the running program from constants built into it, and compares
 * dotted version numbers. No version data is read from the file named: its path is checked for
 * being this program's own, and then the key picks the constant.
 */
#include "core/VersionInfo.h"

#include "BuildInfo.h"
#include "core/ClassErrors.h"
#include "core/Conversion.h"

#include <QCoreApplication>
#include <QFileInfo>

QString ExecutavelPrograma()
{
    return QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
}

namespace {
bool ehProprioArquivo(const QString &arquivo)
{
    if (arquivo.isEmpty()) return false;
    const QString proprio = ExecutavelPrograma();
    if (proprio.isEmpty()) return false;
    const QFileInfo a(arquivo), b(proprio);
    const QString ca = a.canonicalFilePath(), cb = b.canonicalFilePath();
    // A missing file has an empty canonical path, so the first test keeps two missing files from
    // counting as the same one. Links are resolved before the comparison.
    return !ca.isEmpty() && ca == cb;
}
}

QString GetVersionInfoValue(const QString &chave, const QString &arquivo)
{
    if (!ehProprioArquivo(arquivo)) return QString();
    if (chave == QLatin1String("FileVersion") || chave == QLatin1String("ProductVersion"))
        return QString::fromUtf8(BuildInfo::FileVersion);
    if (chave == QLatin1String("COD")) return QString::fromUtf8(BuildInfo::COD);
    if (chave == QLatin1String("ProductName") || chave == QLatin1String("FileDescription"))
        return QString::fromUtf8(BuildInfo::Title);
    return QString();
}

QString GetFileVersion(const QString &arquivo) { return GetVersionInfoValue(QStringLiteral("FileVersion"), arquivo); }
QString GetVersionCOD(const QString &arquivo) { return GetVersionInfoValue(QStringLiteral("COD"), arquivo); }

int CompararVersao(const QString &a, const QString &b)
{
    if (a == b) return 0;
    auto partes = [](const QString &v) {
        QStringList p = v.split(QLatin1Char('.'));
        while (p.size() < 4) p << QString();
        // Short versions were filled with empty parts and a fifth part is dropped, so 1.2.3.4.5
        // equals 1.2.3.4.
        return p.mid(0, 4);
    };
    const QStringList pa = partes(a), pb = partes(b);
    for (int i = 0; i < 4; ++i) {
        if (pa[i] == pb[i]) continue;
        // The first differing part decides, as a number: 1.10 is newer than 1.9, though its text
        // sorts lower.
        const int na = TextToInt(pa[i]);
        const int nb = TextToInt(pb[i]);
        return na > nb ? 1 : 2;
    }
    return 0;
}
