/*
 * Reads and writes single keys of a configuration file and converts stored texts to and from typed
 * values. An empty file name goes through ResolverArquivoConfig, whose result stays in the global
 * ArquivoConfig, so later calls use the same path. Conversions either fall back to a default or
 * raise EMavoError, depending on the function the caller picks.
 */
#include "core/BaseConfig.h"

#include "core/AppPaths.h"
#include "core/ClassErrors.h"
#include "core/Conversion.h"
#include "core/IniFile.h"
#include "core/VersionInfo.h"

#include "BuildInfo.h"

QString ArquivoConfig;

QString ResolverArquivoConfig()
{
    if (ArquivoConfig.isEmpty()) {
        QString cod = GetVersionCOD(ExecutavelPrograma());
        if (cod.isEmpty()) cod = QString::fromUtf8(BuildInfo::COD);
        ArquivoConfig = AppPaths::dataDir() + QLatin1Char('/') + cod + QStringLiteral(".cfg");
    }
    return ArquivoConfig;
}

QString TBaseConfig::LerIni(const QString &secao, const QString &chave, const QString &arquivo, const QString &padrao)
{
    const QString path = arquivo.isEmpty() ? ResolverArquivoConfig() : arquivo;
    if (!IniFile::exists(path)) {
        // Just a missing file sets the flag; a key absent from an existing file gives the default
        // without it.
        m_newConfig = true;
        return padrao;
    }
    return IniFile::read(path, secao, chave, padrao);
}

void TBaseConfig::GravarIni(const QString &secao, const QString &chave, const QString &arquivo, const QString &valor)
{
    const QString path = arquivo.isEmpty() ? ResolverArquivoConfig() : arquivo;
    // Checked before the write, which could create the file and hide that it was missing.
    if (!IniFile::exists(path)) m_newConfig = true;
    IniFile::write(path, secao, chave, valor);
}

namespace ConfigRules {
int leniente(const QString &texto, int fallback)
{
    int v = 0;
    return TryParseInt(texto, v) ? v : fallback;
}

int estrito(const QString &texto)
{
    int v = 0;
    if (!TryParseInt(texto, v)) throw EMavoError(QStringLiteral("'%1' não é um valor inteiro válido").arg(texto));
    return v;
}

bool booleano(const QString &texto)
{
    // Words are tried before numbers: "TRUE" gives true, "0" false and "2" true.
    if (texto.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
    if (texto.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
    qint64 v = 0;
    if (TryParseInt64(texto, v)) return v != 0;
    throw EMavoError(QStringLiteral("'%1' não é um valor booleano válido").arg(texto));
}

Currency moeda(const QString &texto)
{
    Currency c;
    return Currency::tryParse(texto, c) ? c : Currency();
}

QDate data(const QString &texto)
{
    // Unreadable text becomes day number 0, so the result cannot be told from a stored 0.
    return DayNumberToDate(leniente(texto, 0));
}

QString textoBool(bool v) { return v ? QStringLiteral("True") : QStringLiteral("False"); }
QString textoMoeda(Currency v) { return v.toPlainString().replace(QLatin1Char('.'), QLatin1Char(',')); }
QString textoData(const QDate &d) { return QString::number(DateToDayNumber(d)); }

QString onde(const QString &arquivo, const QString &secao, const QString &chave)
{
    return QStringLiteral("Arquivo de configuração %1, [%2] %3: ").arg(arquivo, secao, chave);
}
}
