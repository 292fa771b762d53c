// filmorel album: the catalogue as a site of pages with posters, and as a
// PDF to print.
#include <QDir>
#include <QFileInfo>

#include "cli/AlbumModule.h"
#include "cli/Command.h"
#include "cli/Invocation.h"
#include "cli/Output.h"
#include "dbase/Notices.h"
#include "upkeep/PackRecovery.h"

namespace {

// Turns the command line into an Album::Request, hands it to AlbumModule::Make and reports the
// outcome in French. It holds no state, so one const object can serve every call.
class AlbumOfCatalogue final : public Command
{
public:
    QString Name() const override { return QStringLiteral("album"); }
    QString Summary() const override
    {
        return QStringLiteral("écrit l'album du catalogue dans DOSSIER : des pages HTML avec les affiches, "
                              "à parcourir, chercher et imprimer, qui s'ouvrent dans un navigateur sans connexion ; "
                              "--pdf l'écrit aussi (ou seulement) en PDF A4");
    }
    // The brackets make CheckOperands accept zero or one operand, so Run itself must refuse a call
    // with neither folder nor PDF.
    QString Operand() const override { return QStringLiteral("[DOSSIER]"); }
    QString OperandWanted() const override { return QStringLiteral("le dossier de l'album"); }
    QList<Option> Options() const override
    {
        // The value name makes the parser demand a value: "--pdf" as the last word is reported
        // with the fourth text, « attend le nom du PDF à écrire ». Run looks the option up by this
        // same name.
        return {
            {{QStringLiteral("pdf")},
             QStringLiteral("écrit aussi les fiches dans un PDF A4, les statistiques en première page, "
                            "douze films par page ; sans DOSSIER, le PDF seul"),
             QStringLiteral("FICHIER"),
             QStringLiteral("le nom du PDF à écrire")},
        };
    }
    QString Details() const override
    {
        return QStringLiteral("L'album tient dans son dossier : index.html (500 films par page), une page\n"
                              "par film (films/), une page par catégorie, stats.html, les images des\n"
                              "affiches (images/). Une image n'est refaite que pour une affiche changée\n"
                              "depuis l'album précédent ; une affiche absente ou illisible est remplacée\n"
                              "par l'affiche par défaut. Seuls les fichiers de l'album sont remplacés.\n");
    }
    // Read before Run is reached: CommandLine then takes the application from AlbumModule instead
    // of making a plain QCoreApplication.
    bool DrawsPictures() const override { return true; }

    int Run(const Invocation &call) const override
    {
        Album::Request request;
        // An absent operand stays empty, which means no folder from here on. From /srv,
        // "site/../album" becomes "/srv/album".
        request.folder =
            call.Operand().isEmpty() ? QString() : QDir::cleanPath(QFileInfo(call.Operand()).absoluteFilePath());
        request.pdf = call.IsSet(QStringLiteral("pdf")) ? call.Value(QStringLiteral("pdf")) : QString();
        // Thrown before the table is touched; as a UsageError it gives exit status 2, where an
        // Exception from Make gives 1.
        if (request.folder.isEmpty() && request.pdf.isEmpty())
            throw UsageError{QStringLiteral("La commande album attend le dossier de l'album, ou --pdf FICHIER")};
        request.tablePath = call.TablePath();
        // A pack that a crash interrupted is finished (or undone) first, as
        // the windows do.
        Pack::RecoverIfIdle(request.tablePath, Output::Notices());
        const Album::Outcome outcome = AlbumModule::Make(request, Output::Notices());
        const QString films =
            outcome.films == 1 ? QStringLiteral("1 film") : QStringLiteral("%1 films").arg(outcome.films);
        // One arg() call fills every place in a single pass, so a "%3" in the folder's name is
        // left alone. "%4" serves twice: 2 gives "2 affiches mises", while 0 and 1 stay singular.
        if (!request.folder.isEmpty())
            Output::Report(QStringLiteral("Album de %1 écrit dans %2 (%3 affiche%4 mise%4 à jour).")
                               .arg(films, QDir::toNativeSeparators(request.folder),
                                    QString::number(outcome.picturesMade),
                                    outcome.picturesMade > 1 ? QStringLiteral("s") : QString()));
        if (!request.pdf.isEmpty())
            Output::Report(QStringLiteral("PDF de %1 écrit dans %2 (%3 pages).")
                               .arg(films, request.pdf, QString::number(outcome.pdfPages)));
        // Replaced posters are only reported: the album is complete without them and the status
        // stays 0.
        if (outcome.unreadable > 0)
            Output::Report(
                outcome.unreadable == 1
                    ? QStringLiteral("1 affiche absente ou illisible remplacée par l'affiche par défaut.")
                    : QStringLiteral("%1 affiches absentes ou illisibles remplacées par l'affiche par défaut.")
                          .arg(outcome.unreadable));
        return 0;
    }
};

}   // namespace

// Listed in CommandList.cpp.
const Command &AlbumCommand()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const AlbumOfCatalogue command;
    return command;
}
