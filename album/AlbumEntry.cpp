#include "album/AlbumEntry.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <new>

#include "album/AlbumMaker.h"
#include "error/Exception.h"

QCoreApplication *FilmorelAlbumApplication(int *argc, char **argv)
{
    // The album only writes files: a display would be neither used nor,
    // over a remote shell, always there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    auto *application = new QGuiApplication(*argc, argv);
    // A poster that cannot be read is counted and told once, in French,
    // not by the decoders' own messages.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.imageio*=false"));
    return application;
}

int FilmorelAlbumMake(const Album::Request *request, NoticeSink *notices, Album::Outcome *outcome, QString *error)
{
    try {
        *outcome = Album::Make(*request, *notices);
        return 0;
    } catch (const Exception &e) {
        *error = e.Message();
    } catch (const std::bad_alloc &) {
        *error = QStringLiteral("La mémoire manque pour écrire l'album");
    } catch (const std::exception &e) {
        *error = QStringLiteral("Erreur interne : %1").arg(QString::fromUtf8(e.what()));
    }
    return 1;
}
