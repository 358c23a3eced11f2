/*
 * Serves the installation's settings from one cached parse of instalacao.ini and derives the
 * support code of a day. The named getters go through value(), which loads the file on first use
 * under g_mutex and then answers from memory, so a later edit shows only after reset(). When
 * loading throws, the cache stays empty and the next call tries the file again.
 */
#include "core/InstallSettings.h"

#include "core/AppPaths.h"
#include "core/IniFile.h"
#include "BuildInfo.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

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
    // IniFile keeps the blanks around a value; they are cut here, so a setting cannot begin or end
    // with one.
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

QString CodigoSuporte(const QDate &dia)
{
    const QByteArray mac = QMessageAuthenticationCode::hash(dia.toString(QStringLiteral("yyyyMMdd")).toLatin1(),
                                                            segredoCodigoSuporte().toUtf8() + BuildInfo::COD, QCryptographicHash::Sha256);
    // The first four MAC bytes form a big-endian number reduced to six digits: 00 0F 42 41 is
    // 1000001, which gives "000001".
    const quint32 v = (quint32(quint8(mac[0])) << 24) | (quint32(quint8(mac[1])) << 16) | (quint32(quint8(mac[2])) << 8) | quint8(mac[3]);
    return QString::number(v % 1000000).rightJustified(6, QLatin1Char('0'));
}

void reset()
{
    QMutexLocker lock(&g_mutex);
    g_arquivo.reset();
}
}
