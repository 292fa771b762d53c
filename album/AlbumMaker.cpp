/*
 * Carries out a request by running the site, the PDF or both over one reading of the table. With a
 * folder asked for, the site's writer reads the films and makes the pictures, and the PDF reuses
 * both; otherwise the cards are read and the pictures made here, in a temporary folder that must
 * outlast the PDF's writing.
 */
#include "album/AlbumMaker.h"

#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

#include "album/AlbumPdf.h"
#include "album/AlbumSite.h"
#include "album/Thumbnails.h"
#include "error/Exception.h"

namespace Album {

Outcome Make(const Request &request, NoticeSink &notices, const LoanDays &days)
{
    Outcome outcome;
    std::vector<AlbumCard> cards;
    QString pictures;
    // A PDF alone still needs the cards' pictures: made in a folder of
    // the moment, gone with it.
    QTemporaryDir scratch;
    if (!request.folder.isEmpty()) {
        AlbumSite::Result site = AlbumSite::Write(request.tablePath, request.folder, notices, days);
        cards = std::move(site.cards);
        outcome.picturesMade = site.picturesMade;
        outcome.unreadable = site.unreadable;
        pictures = AlbumSite::PictureFolder(request.folder);
    } else {
        if (!scratch.isValid())
            throw Exception(
                QStringLiteral("Aucun dossier temporaire pour les images du PDF (%1)").arg(scratch.errorString()));
        // The cards returned are enough here, so the callback does nothing.
        cards = AlbumFilms::Read(request.tablePath, notices, [](const Film &, const AlbumCard &) {});
        pictures = scratch.path();
        Thumbnails made(pictures);
        QStringList posters;
        QSet<QString> seen;
        // Films that share a poster share its picture name, so three films on one file ask for one
        // picture.
        for (const AlbumCard &card : cards)
            if (!card.poster.isEmpty() && !seen.contains(card.picture)) {
                seen.insert(card.picture);
                posters << card.poster;
            }
        outcome.picturesMade = made.Update(posters);
        outcome.unreadable = made.Unreadable();
    }
    outcome.films = qsizetype(cards.size());
    if (!request.pdf.isEmpty())
        outcome.pdfPages = AlbumPdf::Write(request.pdf, cards, pictures, days);
    return outcome;
}

}   // namespace Album
