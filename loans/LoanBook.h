#pragma once
#include <QDate>
#include <QString>
#include <QVector>
#include <memory>
#include <optional>

class BookTable;

// One line of the book: a loan, and its return once the film is back.
struct LoanEntry
{
    QString title;               // the film's title as film.dbf holds it
    QString borrower;            // as typed, as Dispo holds it
    QDate lent;                  // the day lent, or the day Filmorel first saw it out
    QDate returned;              // null while the film is out
    bool lentSeen = false;       // « vu le » : lent elsewhere, `lent` is the day first seen
    bool returnedSeen = false;   // « vu le » : returned elsewhere, `returned` is the day first seen
    bool Out() const { return returned.isNull(); }
};

// pret.dbf beside film.dbf: read side. A catalogue without the file has an empty book.
class LoanBook
{
public:
    explicit LoanBook(const QString &catalogueDir);
    static QString PathIn(const QString &catalogueDir);   // <dir>/pret.dbf
    bool Exists() const;
    QVector<LoanEntry> Entries() const;   // in the file's order (oldest first)
    // The latest entry of a title (its open one, else its last closed one).
    std::optional<LoanEntry> Latest(const QString &title) const;
    // Both read the file through a cursor kept for the book's life, so that
    // a second reading costs only what another program changed; a damaged
    // file throws the program's error type with a French reason.

private:
    BookTable &Book() const;   // only when the file exists
    QString m_dir;
    mutable std::shared_ptr<BookTable> m_book;
};
