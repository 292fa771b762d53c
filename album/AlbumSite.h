#pragma once
// The album as a static site: index pages of cards, a page per film, a
// page per category, the statistics, the pictures. Plain files that work
// from a USB key or a web server as they are: nothing is fetched from
// elsewhere.
#include <QString>
#include <vector>

#include "album/AlbumFilms.h"

class NoticeSink;

namespace AlbumSite {

// Cards on one index page: a browser opens such a page at once even when
// the catalogue holds a hundred thousand films.
constexpr int kCardsPerPage = 500;
// The album's folder of pictures, inside its folder.
QString PictureFolder(const QString &folder);

struct Result
{
    std::vector<AlbumCard> cards;
    int picturesMade = 0;   // posters whose pictures were made this time
    int unreadable = 0;     // posters shown with the default poster
};

// Writes the album of the table at `tablePath` into `folder` (made when
// missing). Only the album's own files are written or removed; a folder
// that holds a site of someone else's (an index.html that no album wrote)
// is refused. Throws Exception in French.
Result Write(const QString &tablePath, const QString &folder, NoticeSink &notices, const LoanDays &days = {});

}   // namespace AlbumSite
