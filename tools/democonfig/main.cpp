// Points the demo shop's configuration file at the local demo database and, when given, the
// shop's update check at the local stand-in of the update service.
// Usage: democonfig HOST PORT DATABASE USER PASSWORD [UPDATE_URL]  (writes <data folder>/<COD>.cfg)
#include "core/AppPaths.h"
#include "core/BaseConfig.h"
#include "core/ConfigIni.h"
#include "core/ConfigTable.h"
#include "core/Connection.h"
#include "BuildInfo.h"

#include <QCoreApplication>
#include <QTextStream>
#include <exception>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() != 6 && a.size() != 7) {
        QTextStream(stderr) << "uso: democonfig HOST PORTA BANCO USUARIO SENHA [URL_ATUALIZACAO]\n";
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
    if (a.size() == 7) {
        TConexao conexao;
        TConexao::Params p;
        p.host = a[1];
        p.port = a[2].toInt();
        p.database = a[3];
        p.user = a[4];
        p.password = a[5];
        if (!conexao.open(p)) {
            QTextStream(stderr) << "sem conexão com o banco de demonstração: " << conexao.lastErrorText() << "\n";
            return 1;
        }
        try {
            SetConfig(QStringLiteral("InfoGeral"), QStringLiteral("url"), a[6], conexao, true);
        } catch (const std::exception &e) {
            QTextStream(stderr) << e.what() << "\n";
            return 1;
        }
    }
    return 0;
}
