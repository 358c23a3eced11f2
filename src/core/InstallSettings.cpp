#include "core/InstallSettings.h"

#include "core/AppPaths.h"
#include "core/IniFile.h"

#include <QMutex>
#include <optional>

namespace {
QMutex g_mutex;
std::optional<IniFile::TArquivo> g_arquivo;
}

namespace InstallSettings {
QString arquivo() { return AppPaths::file(QStringLiteral("instalacao.ini")); }

QString value(const QString &key)
{
    QMutexLocker lock(&g_mutex);
    // The configuration file's rules: a damaged file is refused, never read as empty values.
    if (!g_arquivo) g_arquivo.emplace(arquivo());
    return g_arquivo->read(QStringLiteral("Instalacao"), key, QString()).trimmed();
}

QString senhaBanco() { return value(QStringLiteral("SenhaBanco")); }
QString whatsAppSuporte() { return value(QStringLiteral("WhatsAppSuporte")); }
QString urlIBPTax() { return value(QStringLiteral("URLIBPTax")); }
QString urlAtualizacao() { return value(QStringLiteral("URLAtualizacao")); }
QString emailRemetente() { return value(QStringLiteral("EmailRemetente")); }
QString suporteEmail() { return value(QStringLiteral("SuporteEmail")); }
QString suporteSenha() { return value(QStringLiteral("SuporteSenha")); }
QString segredoCodigoSuporte() { return value(QStringLiteral("SegredoCodigoSuporte")); }
QString chaveSegredos() { return value(QStringLiteral("ChaveSegredos")); }

void reset()
{
    QMutexLocker lock(&g_mutex);
    g_arquivo.reset();
}
}
