/*
 * Prepares the program's dialogs at start-up: translations first, then the handlers for messages
 * and progress.
 */
#include "ui/UiSetup.h"

#include "core/Mensagens.h"
#include "ui/DialogInteraction.h"
#include "ui/FrmStatus.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace ui {

bool installPortugueseTranslations(QCoreApplication &app)
{
    auto *translator = new QTranslator(&app);
    // A missing qtbase file is not fatal: installDefaults ignores the result and Qt's texts stay
    // untranslated.
    if (!translator->load(QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

void installDefaults(QCoreApplication &app)
{
    installPortugueseTranslations(app);
    // Static, because install receives only addresses and the objects must outlive this call.
    static TDialogInteraction dialogs;
    static TStatusDisplay display;
    UserInteraction::install(&dialogs);
    ProgressDisplay::install(&display);
}

}
