// Points the demo shop's configuration file at the local demo database.
// Usage: democonfig HOST PORT DATABASE USER PASSWORD  (writes <data folder>/<COD>.cfg)
#include "core/AppPaths.h"
#include "core/BaseConfig.h"
#include "core/ConfigIni.h"
#include "BuildInfo.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() != 6) {
        QTextStream(stderr) << "uso: democonfig HOST PORTA BANCO USUARIO SENHA\n";
        return 2;
    }
    ArquivoConfig = AppPaths::file(QString::fromLatin1(BuildInfo::COD) + QStringLiteral(".cfg"));
    TConectorZeos &s = TConfigIni::GetInstance().ConectorServidor();
    s.SetHostName(a[1]);
    s.SetPort(a[2].toInt());
    s.SetDatabase(a[3]);
    s.SetUser(a[4]);
    s.SetPassword(a[5]);
    if (TConfigIni::GetInstance().IdCaixa() == 0) TConfigIni::GetInstance().SetIdCaixa(1);
    QTextStream(stdout) << "Configuração gravada em " << ArquivoConfig << "\n";
    return 0;
}
