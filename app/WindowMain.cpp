// The windows' start-up: the application, then every window in a fixed
// order, each completely before the next; an error while they are built
// ends the program after one error box. Built into the program itself, or
// as the module it loads only to open its windows (app/main.cpp).
#include "app/WindowMain.h"
#include "upkeep/PackRecovery.h"
#include "platform/Application.h"
#include "windows/Startup.h"
#include "dbase/Notices.h"

#include <QDir>

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>

namespace {
bool DisplayMissing()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    return !std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY");
#else
    return false;
#endif
}
}

int FilmorelWindowMain(int argc, char **argv)
{
    if (DisplayMissing()) {
        std::fputs("Filmorel a besoin d'un écran graphique, et aucun n'est disponible ici "
                   "(ni DISPLAY ni WAYLAND_DISPLAY).\n"
                   "Lancez-le depuis une session graphique, ou sous un écran virtuel :\n"
                   "  xvfb-run -a filmorel\n",
                   stderr);
        return 1;
    }

    // A pack that a crash interrupted is finished (or undone) before the
    // windows open the table.
    Pack::RecoverIfIdle(QDir::currentPath() + QStringLiteral("/film.dbf"), EngineNotices());

    Application application(argc, argv);
    // Qt's own buttons and file dialogs speak French too.
    QTranslator qtFrench;
    if (qtFrench.load(QLocale(QLocale::French, QLocale::France), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        application.installTranslator(&qtFrench);

    return RunProgram(application);
}
