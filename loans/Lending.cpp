#include "loans/Lending.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include "catalogue/Film.h"
#include "catalogue/Table.h"
#include "catalogue/TextRules.h"
#include "dbase/Clock.h"
#include "dbase/Journal.h"
#include "files/PosixFile.h"
#include "loans/BookTable.h"
#include "loans/LendingIntent.h"
#include "loans/LoanText.h"
#include "error/Exception.h"

// The order of every change of a loan, which a crash at any point leaves
// whole in both files or in neither:
//   1. everything checked, both tables opened, the book made if missing;
//   2. the intent record (what changes, and its day) written and synced;
//   3. film.dbf changed (its own journal makes that all or nothing);
//   4. the book changed;
//   5. the record removed.
// Settle(), run under the same lock before every change and reconcile,
// finds a record left by a crash and looks at film.dbf: when it holds the
// change, the book is completed with the record's day; when it does not,
// the book was not touched yet (it changes only after film.dbf), and the
// record just goes. Completing is idempotent, so a record that a power loss
// brings back after step 5 changes nothing.

namespace {

QString DirOf(const Table &table)
{
    return QFileInfo(table.TablePath()).absolutePath();
}

QString BookPath(const Table &table)
{
    return BookPathBeside(table.TablePath());
}

// The text as a dBASE column gives it back: its trailing blanks dropped.
QString Kept(const QString &text)
{
    return TextRules::WithoutTrailingBlanks(text);
}

QString Dispo(Table &table)
{
    return table.FieldByName("Dispo").AsString();
}

void Require(const QDate &day)
{
    // Eight digits in the book's date columns.
    if (!day.isValid() || day.year() < 1 || day.year() > 9999)
        throw Exception(QStringLiteral("La date du prêt ou du retour n'est pas une date valable"));
}

// Puts the cursor on the film: where it is when its record holds the title
// (the window has just found the film), else on the title's first record.
bool OnFilm(Table &table, const QString &title)
{
    if (!table.Eof() && table.FieldByName("Film").AsString() == title)
        return true;
    return SeekTitle(table, title);
}

[[noreturn]] void UnknownTitle(const QString &title)
{
    throw Exception(QStringLiteral("Le film « %1 » n'est pas dans le catalogue").arg(title));
}

// The book's entries of `title` that are still open, and the latest day the
// book knows of it (a loan or a return): no change may go before it.
struct TitleState
{
    int open = 0;
    QString openBorrower;
    QDate lastDay;
};

TitleState StateOf(BookTable &book, const QString &title)
{
    TitleState s;
    for (const int record : book.RecordsHolding(BookColumns::Title, title)) {
        book.MoveTo(record);
        const LoanEntry e = ReadEntry(book);
        if (e.Out()) {
            ++s.open;
            s.openBorrower = e.borrower;
        }
        for (const QDate &d : {e.lent, e.returned})
            if (d.isValid() && (!s.lastDay.isValid() || d > s.lastDay))
                s.lastDay = d;
    }
    return s;
}

// Closes every open entry among `records` (one title's), all but one whose
// borrower is `keep`, on `day`.
struct Closed
{
    int count = 0;       // entries closed
    bool kept = false;   // an open entry of `keep` stays
};
Closed CloseOpen(BookTable &book, const QVector<int> &records, const QDate &day, bool seen,
                 const QString &keep = QString())
{
    Closed closed;
    for (const int record : records) {
        book.MoveTo(record);
        LoanEntry e = ReadEntry(book);
        if (!e.Out())
            continue;
        if (!keep.isEmpty() && !closed.kept && Kept(e.borrower) == Kept(keep)) {
            closed.kept = true;
            continue;
        }
        e.returned = qMax(day, e.lent);
        e.returnedSeen = seen;
        book.Edit();
        WriteEntry(book, e);
        book.Post();
        ++closed.count;
    }
    return closed;
}

// Writes the entry as a new record, posted or (`post` false) only tried:
// throws when it cannot go into the book as it is, with nothing written.
void Append(BookTable &book, const LoanEntry &entry, bool post = true)
{
    book.Insert();
    try {
        WriteEntry(book, entry);
    } catch (...) {
        book.Cancel();
        throw;
    }
    if (post)
        book.Post();
    else
        book.Cancel();
}

void CheckFits(BookTable &book, const LoanEntry &entry)
{
    Append(book, entry, false);
}

// The book's half of each change, safe to run again.
void BookLend(BookTable &book, const QString &title, const QString &borrower, const QDate &day)
{
    if (CloseOpen(book, book.RecordsHolding(BookColumns::Title, title), day, true, borrower).kept)
        return;
    Append(book, {title, borrower, day, QDate(), false, false});
}

void BookReturn(BookTable &book, const QString &title, const QString &borrower, const QDate &day)
{
    const QVector<int> records = book.RecordsHolding(BookColumns::Title, title);
    if (CloseOpen(book, records, day, false).count > 0)
        return;
    // Lent before the book knew of it: the return is recorded all the same,
    // the loan as seen on that day. (Nothing was written: `records` holds.)
    std::optional<LoanEntry> last;
    if (!records.isEmpty()) {
        book.MoveTo(records.last());
        last = ReadEntry(book);
    }
    if (last && last->returned == day && Kept(last->borrower) == Kept(borrower))
        return;
    Append(book, {title, borrower, day, day, true, false});
}

void BookRename(BookTable &book, const QString &from, const QString &to)
{
    for (const int record : book.RecordsHolding(BookColumns::Title, from)) {
        book.MoveTo(record);
        book.Edit();
        book.FieldByName(BookColumns::Title).SetAsString(to);
        book.Post();
    }
}

bool BookExists(const Table &table)
{
    return QFileInfo::exists(BookPath(table));
}

// Completes in the book a change that a crash left in film.dbf alone.
void Settle(Table &table, const QString &dir)
{
    const std::optional<LendingIntent> intent = LendingIntent::Read(dir);
    if (!intent)
        return;
    if (BookExists(table)) {
        BookTable book(BookPath(table));
        switch (intent->kind) {
        case LendingIntent::Kind::Lend:
            if (SeekTitle(table, intent->title) && !Dispo(table).isEmpty() && Dispo(table) == Kept(intent->borrower))
                BookLend(book, intent->title, intent->borrower, intent->day);
            break;
        case LendingIntent::Kind::Return:
            if (SeekTitle(table, intent->title) && Dispo(table).isEmpty())
                BookReturn(book, intent->title, intent->borrower, intent->day);
            break;
        case LendingIntent::Kind::Rename:
            if (!SeekTitle(table, intent->title) && SeekTitle(table, intent->renamed))
                BookRename(book, intent->title, intent->renamed);
            break;
        }
    }
    LendingIntent::Remove(dir);
}

// Whether the book's change, though its write failed, is bound to be made:
// its journal is on the disk and the book's next opening finishes it. When
// that cannot be told, it is taken as bound.
bool BookChangeBound(const QString &bookPath)
{
    try {
        PosixFile book;
        book.OpenForReading(bookPath);
        return Journal::Examine(bookPath, book).kind == Journal::Leftover::Kind::Fits;
    } catch (const Exception &) {
        return true;
    }
}

// Steps 2 to 5 of a loan or a return: film.dbf's Dispo of the film the
// cursor is on set to `dispo` (put back to `before` should the book fail),
// then `book` writes the book.
template <typename Book>
void Commit(Table &table, const LendingIntent &intent, const QString &dir, const QString &dispo, const QString &before,
            Book book)
{
    const auto postDispo = [&table](const QString &value) {
        table.Edit();
        table.FieldByName("Dispo").SetAsString(value);
        table.Post();
    };
    intent.Write(dir);
    // Only the program's errors are caught: anything else (a test's stop
    // standing for a crash) must leave the files as they are.
    try {
        postDispo(dispo);
    } catch (const Exception &) {
        // film.dbf is as it was: the record has nothing to complete.
        table.Cancel();
        LendingIntent::Remove(dir);
        throw;
    }
    try {
        book();
    } catch (const Exception &) {
        // The change is told as failed. When the book will not hold it,
        // film.dbf goes back too; when it will (its journal is down), or
        // putting film.dbf back fails as well, film.dbf keeps the change and
        // the record stays: the next change or start completes the book
        // from film.dbf, and both hold the change.
        if (!BookChangeBound(BookPath(table))) {
            try {
                if (SeekTitle(table, intent.title))
                    postDispo(before);
                LendingIntent::Remove(dir);
            } catch (const Exception &) {
            }
        }
        throw;
    }
    LendingIntent::Remove(dir);
}

}   // namespace

namespace Lending {

void Lend(Table &table, const QString &title, const QString &borrower, const QDate &day)
{
    const QString dir = DirOf(table);
    const LendingLock lock(dir);
    Settle(table, dir);

    if (Kept(borrower).isEmpty())
        throw Exception(QStringLiteral("Indiquez le nom de la personne à qui vous prêtez ce film"));
    if (const QString fault = TextRules::OneLineFieldFault(QStringLiteral("Prêter à"), borrower); !fault.isEmpty())
        throw Exception(fault);
    Require(day);
    if (!OnFilm(table, title))
        UnknownTitle(title);
    if (const QString holder = Dispo(table); !holder.isEmpty())
        throw Exception(QStringLiteral("Le film « %1 » est déjà prêté à %2").arg(title, holder));
    // The name must fit Dispo before the book is made for it.
    table.Edit();
    try {
        table.FieldByName("Dispo").SetAsString(borrower);
    } catch (...) {
        table.Cancel();
        throw;
    }
    table.Cancel();

    if (!BookExists(table))
        CreateBook(BookPath(table), table.FieldByName("Film").Size(), table.FieldByName("Dispo").Size(),
                   Clock::System().Today());
    BookTable book(BookPath(table));
    const TitleState s = StateOf(book, title);
    if (s.lastDay.isValid() && day < s.lastDay)
        throw Exception(QStringLiteral("Le film « %1 » ne peut pas être prêté le %2 : le carnet des prêts le note "
                                       "déjà le %3")
                            .arg(title, LoanText::LongDate(day), LoanText::LongDate(s.lastDay)));
    CheckFits(book, {title, borrower, day, QDate(), false, false});

    LendingIntent intent;
    intent.kind = LendingIntent::Kind::Lend;
    intent.title = title;
    intent.borrower = borrower;
    intent.day = day;
    // The cursor is still on the film found above (only the book's cursor
    // moved since), and stays on it: Post does not move it.
    Commit(table, intent, dir, borrower, QString(), [&] { BookLend(book, title, borrower, day); });
}

void Return(Table &table, const QString &title, const QDate &day)
{
    const QString dir = DirOf(table);
    const LendingLock lock(dir);
    Settle(table, dir);

    Require(day);
    if (!OnFilm(table, title))
        UnknownTitle(title);
    const QString holder = Dispo(table);
    if (holder.isEmpty())
        throw Exception(QStringLiteral("Le film « %1 » n'est pas prêté").arg(title));

    std::unique_ptr<BookTable> book;
    if (BookExists(table)) {
        book = std::make_unique<BookTable>(BookPath(table));
        const TitleState s = StateOf(*book, title);
        if (s.lastDay.isValid() && day < s.lastDay)
            throw Exception(QStringLiteral("Le film « %1 » ne peut pas être rendu le %2 : le carnet des prêts le "
                                           "note déjà le %3")
                                .arg(title, LoanText::LongDate(day), LoanText::LongDate(s.lastDay)));
        if (s.open == 0)
            CheckFits(*book, {title, holder, day, day, true, false});
    }

    LendingIntent intent;
    intent.kind = LendingIntent::Kind::Return;
    intent.title = title;
    intent.borrower = holder;
    intent.day = day;
    Commit(table, intent, dir, QString(), holder, [&] {
        if (book)
            BookReturn(*book, title, holder, day);
    });
}

void Rename(Table &table, const QString &from, const QString &to, const std::function<void()> &post)
{
    const QString dir = DirOf(table);
    const LendingLock lock(dir);
    Settle(table, dir);
    if (from == to || !BookExists(table)) {
        post();
        return;
    }
    BookTable book(BookPath(table));
    // The new title must fit the book's column before film.dbf takes it.
    CheckFits(book, {to, QString(), QDate(), QDate(), false, false});

    LendingIntent intent;
    intent.kind = LendingIntent::Kind::Rename;
    intent.title = from;
    intent.renamed = to;
    intent.Write(dir);
    try {
        post();
    } catch (const Exception &) {
        // Some records may hold the new title already: the record decides
        // from what film.dbf holds, now or at the next start.
        try {
            Settle(table, dir);
        } catch (const Exception &) {
        }
        throw;
    }
    BookRename(book, from, to);
    LendingIntent::Remove(dir);
}

void Reconcile(Table &table, const QString &catalogueDir, const QDate &today)
{
    const LendingLock lock(catalogueDir);
    Settle(table, catalogueDir);
    if (!BookExists(table))
        return;   // a catalogue without a book keeps none until its first loan

    // Who has each film, as the windows read it: the first record of a title.
    QHash<QString, QString> holders;
    for (table.First(); !table.Eof(); table.Next()) {
        const QString title = table.FieldByName("Film").AsString();
        if (!holders.contains(title))
            holders.insert(title, Dispo(table));
    }

    BookTable book(BookPath(table));
    // Open entries that film.dbf no longer bears out are closed as seen;
    // those of a title film.dbf does not hold (deleted, or renamed
    // elsewhere) are history and stay as they are.
    QSet<QString> openNow;   // title + borrower of the entries left open
    for (book.First(); !book.Eof(); book.Next()) {
        // Most entries are closed: told by one column.
        if (!book.FieldByName(BookColumns::Returned).AsString().isEmpty())
            continue;
        LoanEntry e = ReadEntry(book);
        const auto holder = holders.constFind(e.title);
        if (holder == holders.constEnd())
            continue;
        const QString key = e.title + QChar(0) + Kept(e.borrower);
        if (!holder->isEmpty() && *holder == Kept(e.borrower) && !openNow.contains(key)) {
            openNow.insert(key);
            continue;
        }
        e.returned = qMax(today, e.lent);
        e.returnedSeen = true;
        book.Edit();
        WriteEntry(book, e);
        book.Post();
    }
    // Loans made elsewhere, or before the book: seen today, in one change.
    QVector<QStringList> rows;
    for (table.First(); !table.Eof(); table.Next()) {
        if (Dispo(table).isEmpty())
            continue;   // most films are at home
        const QString title = table.FieldByName("Film").AsString();
        const QString holder = holders.value(title);
        const QString key = title + QChar(0) + holder;
        if (holder.isEmpty() || openNow.contains(key))
            continue;
        openNow.insert(key);
        rows.append({title, holder, DayText(today), QString(), QStringLiteral("V"), QString()});
    }
    if (!rows.isEmpty())
        book.PostAll(BookColumns::Names(), rows.size(), [&rows](qsizetype i) { return rows[i]; });
}

void Record(const QString &catalogueDir, const QVector<LoanEntry> &entries)
{
    if (entries.isEmpty())
        return;
    const LendingLock lock(catalogueDir);
    const QString path = LoanBook::PathIn(catalogueDir);
    if (!QFileInfo::exists(path)) {
        const auto &layout = FilmColumns();
        CreateBook(path, layout[0].width, layout[7].width, Clock::System().Today());
    }
    BookTable book(path);
    QVector<QStringList> rows;
    for (const LoanEntry &e : entries)
        rows.append({e.title, e.borrower, DayText(e.lent), DayText(e.returned),
                     e.lentSeen ? QStringLiteral("V") : QString(), e.returnedSeen ? QStringLiteral("V") : QString()});
    book.PostAll(BookColumns::Names(), rows.size(), [&rows](qsizetype i) { return rows[i]; });
}

}   // namespace Lending
