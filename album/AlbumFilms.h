#pragma once
// The films as the album shows them: read in one pass straight from the
// table, each card kept small (no description) so that a catalogue of a
// hundred thousand films fits in a few tens of megabytes.
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class NoticeSink;
struct Film;

struct AlbumCard
{
    QString title, category, location, source, borrower;
    QString poster;    // the poster's path, relative ones made whole
    QString picture;   // the name of its pictures (Thumbnails::NameOf)
    QString search;    // what a search looks in (AlbumFilms::SearchText)
    int stars = 0;     // 0 when the quality is none of "1" to "4"
    int number = 0;    // 1 for the table's first film

    bool Lent() const { return !borrower.isEmpty(); }
};

namespace AlbumFilms {

// Reads every film of the table at `tablePath` in table order, calling
// `each` with the film whole and its card; the table is read-locked only
// while it is read. Returns the cards. Throws Exception in French.
std::vector<AlbumCard> Read(const QString &tablePath, NoticeSink &notices,
                            const std::function<void(const Film &, const AlbumCard &)> &each);

// The text a search looks in: title, category, location and borrower,
// in lower case and without accents ("Château" is found as "chateau").
QString SearchText(const AlbumCard &card);
// Lower case, accents taken off.
QString Plain(const QString &text);

// "Sans catégorie" for a film without one.
QString CategoryShown(const QString &category);

}   // namespace AlbumFilms

// How many days each lent film has been away. The catalogue keeps only
// the borrower's name; a loan book that records the day of each loan
// answers here, and the pages then show the days.
using LoanDays = std::function<std::optional<int>(const AlbumCard &card)>;
