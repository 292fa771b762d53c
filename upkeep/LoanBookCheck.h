#pragma once
// The loan book (pret.dbf) looked over beside the catalogue, nothing
// changed: its files, then what it says against film.dbf.
#include <QVector>

#include "upkeep/Check.h"

namespace LoanBookCheck {

// `dbfPath` is the catalogue's film table; none when it has no book. A
// damaged book file is a problem (the pack refuses it); entries for titles
// the catalogue does not hold (deleted films keep their history), open
// entries for films at home (the next start closes them) and returns dated
// before their loans are notes.
QVector<Check::Finding> Run(const QString &dbfPath);

}   // namespace LoanBookCheck
