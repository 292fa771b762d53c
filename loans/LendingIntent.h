#pragma once
// The record of a change of a loan under way, written and synced before
// film.dbf changes, removed once the book holds the change too. Found at
// the next change or reconcile, it says what to complete in the book.
#include <QDate>
#include <QString>
#include <optional>

struct LendingIntent
{
    enum class Kind {
        Lend,
        Return,
        Rename
    } kind = Kind::Lend;
    QString title;      // the film (a rename: its old title)
    QString borrower;   // lent to, or returned by
    QString renamed;    // a rename: the new title
    QDate day;

    // Beside the film table in `dir`: a hidden name nobody else picks.
    static QString PathIn(const QString &dir);
    // Replaces the file as a whole, synced with its directory.
    void Write(const QString &dir) const;
    // None when there is no record, or the regular file under its name is
    // not one of ours (it is then left alone, and written over by the next
    // change). Throws when something else (a folder, a pipe, a device) has
    // the name: the change cannot be recorded, and is not made.
    static std::optional<LendingIntent> Read(const QString &dir);
    static void Remove(const QString &dir);
};

// Holds the catalogue's loans for one process at a time: a change of a loan
// goes through two files and its record, and another Filmorel must not
// reconcile the book in between. Waits a bounded time, then throws
// BusyException.
class LendingLock
{
public:
    explicit LendingLock(const QString &dir);
    ~LendingLock();
    LendingLock(const LendingLock &) = delete;
    LendingLock &operator=(const LendingLock &) = delete;

private:
    void Wait(const QString &dir);
    int m_fd = -1;
};
