#include "core/InstallSettings.h"

#include "core/AppPaths.h"
#include "core/IniFile.h"

#include <QFile>
#include <QHash>
#include <QMutex>

namespace {
QMutex g_mutex;
bool g_lido = false;
QHash<QString, QString> g_valores;

void carregar()
{
    g_valores.clear();
    QFile f(InstallSettings::arquivo());
    if (f.open(QIODevice::ReadOnly)) {
        bool naSecao = false;
        for (QString linha : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
            if (linha.endsWith(QLatin1Char('\r'))) linha.chop(1);
            const QString t = linha.trimmed();
            if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
                naSecao = t.mid(1, t.size() - 2).trimmed().compare(QLatin1String("Instalacao"), Qt::CaseInsensitive) == 0;
                continue;
            }
            const qsizetype igual = linha.indexOf(QLatin1Char('='));
            if (!naSecao || igual < 0 || t.startsWith(QLatin1Char(';'))) continue;
            const QString chave = linha.left(igual).trimmed().toLower();
            if (!g_valores.contains(chave)) g_valores.insert(chave, linha.mid(igual + 1).trimmed());
        }
    }
    g_lido = true;
}
}

namespace InstallSettings {
QString arquivo() { return AppPaths::file(QStringLiteral("instalacao.ini")); }

QString value(const QString &key)
{
    QMutexLocker lock(&g_mutex);
    if (!g_lido) carregar();
    return g_valores.value(key.toLower());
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
    g_lido = false;
    g_valores.clear();
}
}
