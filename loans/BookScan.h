#pragma once
// The whole book read in one pass straight from pret.dbf, as the exports
// read film.dbf: no image of the table in memory, nothing written, a
// change an interrupted write left behind not completed (the next change
// does that). What reads every entry at once (the loan label's memory,
// prets, the exchange file) reads it this way: through a cursor, a book of
// twenty thousand entries takes a tenth of a second.
#include <QString>
#include <QVector>

#include "loans/LoanBook.h"

namespace BookScan {

// Every entry of the book beside the catalogue in `catalogueDir`, in the
// file's order; none when there is no book. Throws Exception (French) when
// the file is not a book.
QVector<LoanEntry> Entries(const QString &catalogueDir);

}   // namespace BookScan
