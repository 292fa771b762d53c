/*
 * Reaches the album's two entry points by name, in a loaded module or linked in, as
 * FILMOREL_ALBUM_MODULE decides. Application runs first, before any command; Make follows once the
 * request is ready. Errors come back as a status and a text, which Make turns into an Exception.
 */
#include "cli/AlbumModule.h"

#include "error/Exception.h"

#ifdef FILMOREL_ALBUM_MODULE
#include <string>

#include "cli/ProgramModule.h"
#else
#include "album/AlbumEntry.h"
#endif

namespace AlbumModule {

namespace {
using MakeApplication = QCoreApplication *(*)(int *, char **);
using MakeAlbum = int (*)(const Album::Request *, NoticeSink *, Album::Outcome *, QString *);

#ifdef FILMOREL_ALBUM_MODULE
void *Entry(const char *symbol, std::string *why)
{
    return ProgramModule::Entry("filmorel-album.so", FILMOREL_ALBUM_MODULE, symbol, why);
}
#else
void *Entry(const char *symbol, std::string *)
{
    // Any other name yields FilmorelAlbumMake, so a third entry point needs its own case here.
    return qstrcmp(symbol, "FilmorelAlbumApplication") == 0 ? reinterpret_cast<void *>(&FilmorelAlbumApplication)
                                                            : reinterpret_cast<void *>(&FilmorelAlbumMake);
}
#endif
}   // namespace

std::unique_ptr<QCoreApplication> Application(int &argc, char **argv)
{
    // The reason is dropped: the caller falls back on a QCoreApplication, and Make looks its entry
    // up again and reports why.
    std::string why;
    const auto make = reinterpret_cast<MakeApplication>(Entry("FilmorelAlbumApplication", &why));
    return std::unique_ptr<QCoreApplication>(make ? make(&argc, argv) : nullptr);
}

Album::Outcome Make(const Album::Request &request, NoticeSink &notices)
{
    std::string why;
    const auto make = reinterpret_cast<MakeAlbum>(Entry("FilmorelAlbumMake", &why));
    if (!make)
        throw Exception(QStringLiteral("L'album ne peut pas être écrit : son module manque (%1) ; réinstallez Filmorel")
                            .arg(QString::fromLocal8Bit(why.c_str())));
    Album::Outcome outcome;
    QString error;
    if (make(&request, &notices, &outcome, &error) != 0)
        throw Exception(error);
    return outcome;
}

}   // namespace AlbumModule
