#pragma once
// The album asked for on the command line, and what came of it. Plain
// values of Qt Core only: the command line hands them to the album's
// module, which alone loads the picture libraries.
#include <QString>

namespace Album {

struct Request
{
    QString tablePath;
    QString folder;   // the site's folder; empty for a PDF alone
    QString pdf;      // the PDF to write; empty for none
};

struct Outcome
{
    qsizetype films = 0;
    int picturesMade = 0;   // posters whose pictures were made this time
    int unreadable = 0;     // posters shown with the default poster
    int pdfPages = 0;
};

}   // namespace Album
