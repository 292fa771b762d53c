#pragma once
// What the import makes of one heading or one cell of a list, each rule on
// its own: which column a heading names, the scale of a rating, the
// category of a genre list, the source of a medium, a borrower that means
// "at home". Plain functions of text, so that each can be tried on its own.
#include <QDate>
#include <QString>
#include <QStringList>

namespace ImportRules {

// The table column (Film, Qualiter...) a heading names, or empty. A hint of
// scale in it ("Note /10") and a dotted prefix ("metadata.media_type") are
// not part of the name.
QString ColumnFor(const QString &heading);

// Columns that are not the table's but that a list often has.
enum class Extra {
    None,   // another column: a "name : value" line at the end of the description
    Year,   // these four: a line at the start of the description
    Director,
    Runtime,
    OriginalTitle,
    Identifier,   // an identifier, an address, a vote count or a date of entry: left out
};
Extra ExtraFor(const QString &heading);
// The French words of the description's line: "Année", "Réalisateur"...
QString ExtraLabel(Extra extra);

// A year in a cell ("2001", "2001-05-03", "03/05/2001"), or empty.
QString YearIn(const QString &cell);

// A rating as lists write it: a number (decimal point or comma), a fraction
// N/M, or stars (★ or *, ½ a half; ☆ an empty one, not counted).
struct Rating
{
    enum Kind {
        None,
        Number,
        Fraction,
        Stars,
        Unreadable
    } kind = None;
    double value = 0;
    double scale = 0;   // of a fraction
};
Rating ReadRating(const QString &cell);

// The scale of a rating column, and what told it.
struct Scale
{
    double over = 4;
    QString why;   // French, for the summary
};
// From `forced` (above 0: the user's), the list's known layout (its
// headings), the column's heading, then its highest number rounded up to
// 5, 10, 20 or 100. The program's own quality is out of 4.
Scale ScaleFor(double forced, const QStringList &headings, const QString &heading, double highest);
// A heading's hint of scale: "Note /10", "Note (sur 5)", "sur 20"; 0 if none.
double HintedScale(const QString &heading);
// "1" to "4", or empty for no rating (0); halves round up.
QString Quality(double value, double scale);

// The category of a genre cell: of all the genres it lists, the most
// specific that maps ("Drama, War" is "Guerre"), else empty.
QString Category(const QString &cell);
// The source of a medium cell, else empty.
QString Source(const QString &cell);
// A borrower cell that says the film is at home ("Disponible", "non", "-").
bool AtHome(const QString &cell);

// A column that gives the day a film was lent: "Loan Date", "Date de prêt",
// "Prêté le" (the exchange file's own).
bool IsLoanDate(const QString &heading);
// A day as lists write it: 2026-01-05 (a time after it is left aside),
// 2026/01/05, 05/01/2026, 05.01.2026 or 05-01-2026 (day first, as in French);
// a null date for anything else, or a day no calendar has.
QDate DateIn(const QString &cell);

}   // namespace ImportRules
