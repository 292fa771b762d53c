#pragma once
// pret.dbf's layout, and the cursor the lending and the read side walk it
// with. Its columns, as other dBASE programs show them:
//   FILM      C   the film's title, as film.dbf's Film holds it
//   NOM       C   the borrower, as Dispo held it
//   PRETE     D   the day lent (or first seen lent)
//   RENDU     D   the day returned (or first seen back); blank while out
//   PRETE_VU  C1  "V" when PRETE is the day Filmorel first saw the loan
//   RENDU_VU  C1  "V" when RENDU is the day Filmorel first saw the return
#include <QDate>
#include <QString>
#include <memory>

#include "catalogue/Table.h"
#include "loans/LoanBook.h"

namespace BookColumns {
constexpr const char *Title = "FILM";
constexpr const char *Borrower = "NOM";
constexpr const char *Lent = "PRETE";
constexpr const char *Returned = "RENDU";
constexpr const char *LentSeen = "PRETE_VU";
constexpr const char *ReturnedSeen = "RENDU_VU";
// Every column, in the file's order.
QStringList Names();
}   // namespace BookColumns

// A cursor on the book; opening throws (French) when the file is not one.
class BookTable : public Cursor
{
public:
    explicit BookTable(const QString &path);
};

// The file beside the film table at `tablePath`.
QString BookPathBeside(const QString &tablePath);

// Makes an empty book at `path`: its title and name columns as wide as the
// film table's (so that every title and borrower fits), dated `day`.
void CreateBook(const QString &path, int titleWidth, int nameWidth, const QDate &day);

// The current record, and a record being inserted or edited written from
// an entry (each value checked: throws before anything is written).
LoanEntry ReadEntry(Cursor &book);
void WriteEntry(Cursor &book, const LoanEntry &entry);

// A day as a D column holds it, and back (null for blank or unreadable).
QString DayText(const QDate &day);
QDate DayFrom(const QString &text);
