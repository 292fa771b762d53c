#pragma once
// Every change of a loan, in both files (film.dbf's Dispo and the book)
// or in neither. Each throws the program's error type with a French reason and writes
// nothing when refused (unknown title, film already out / not out, a name the column
// cannot hold, a date before the loan...).
#include <QDate>
#include <QString>
#include <QVector>
#include <functional>

#include "loans/LoanBook.h"

class Table;
// The film lent or returned is the record the cursor is on when it holds
// the title (the window has just found it), else the title's first record;
// the cursor is left on it.
namespace Lending {
void Lend(Table &table, const QString &title, const QString &borrower, const QDate &day);
void Return(Table &table, const QString &title, const QDate &day);
// A film renamed (the Modify window): `post` writes the new title into
// film.dbf, and the book's entries follow it, in both files or, should it
// fail or the program stop, in neither or completed at the next change.
void Rename(Table &table, const QString &from, const QString &to, const std::function<void()> &post);
// Brings the book in line with film.dbf (« vu le » entries for loans and returns made
// elsewhere, dated `today`); writes only when something is missing. Run at the window's
// start and by the loan commands.
void Reconcile(Table &table, const QString &catalogueDir, const QDate &today);
// For the import: entries appended as they are (a restored backup's loans, a list's
// « Loan Date »). The films' Dispo is the import's own business.
void Record(const QString &catalogueDir, const QVector<LoanEntry> &entries);
}   // namespace Lending
