#include "app/Startup.h"
#include "BuildInfo.h"

#include <QApplication>
#include <QMainWindow>

int TStartup::run(QApplication &app)
{
    app.setApplicationName(QString::fromLatin1(BuildInfo::Title));
    QMainWindow w;
    w.setWindowTitle(QString::fromLatin1(BuildInfo::Title));
    w.show();
    return app.exec();
}
