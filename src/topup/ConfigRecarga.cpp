/*
 * Reads the top-up client's settings on each call, with a default wherever a missing or unreadable
 * value would stop the client from working.
 */
#include "topup/ConfigRecarga.h"
#include "core/ConfigTable.h"
#include "core/InstallSettings.h"

namespace topup {

QString UrlRecarga(TConexao &conexao)
{
    const QString host = ConfigTexto(GetConfig(QStringLiteral("Regarga"), QStringLiteral("HostRecarga"), QStringLiteral("localhost"), conexao));
    return QStringLiteral("https://%1:4443/integracao_xml.php").arg(host.trimmed());
}

QString CARecarga()
{
    return ConfigTexto(GetConfig(QStringLiteral("Regarga"), QStringLiteral("CARecarga"), QString(), ConexaoDados())).trimmed();
}

double TempoLimiteRecarga()
{
    bool ok = false;
    const double s = ConfigTexto(GetConfig(QStringLiteral("Regarga"), QStringLiteral("TempoLimiteRecarga"), 30, ConexaoDados())).toDouble(&ok);
    // Text that is no number, zero and negative values all fall back to 30 seconds; curl would
    // take 0 as no limit at all.
    return ok && s > 0 ? s : 30.0;
}

int ChaveCredenciais()
{
    bool ok = false;
    const int k = InstallSettings::value(QStringLiteral("ChaveRecarga")).toInt(&ok);
    return ok ? k : 7411;
}

}
