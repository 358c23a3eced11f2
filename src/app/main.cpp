/*
 * Creates the QApplication before any widget can exist, then exits with TStartup::run's result.
 */
#include "app/Startup.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    return TStartup::run(app);
}
