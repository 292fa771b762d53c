/*
 * Reads the loan book through one table, opened at the first reading and kept for later ones. Each
 * reading first checks that the file exists, so a missing one gives an empty result instead of an
 * opening.
 */
#include "loans/LoanBook.h"

#include <QDir>
#include <QFileInfo>

#include "loans/BookTable.h"

LoanBook::LoanBook(const QString &catalogueDir) : m_dir(catalogueDir) {}

QString LoanBook::PathIn(const QString &catalogueDir)
{
    return QDir(catalogueDir).filePath(QStringLiteral("pret.dbf"));
}

bool LoanBook::Exists() const
{
    return QFileInfo::exists(PathIn(m_dir));
}

BookTable &LoanBook::Book() const
{
    // A copy of this object made afterwards shares the table, and so its cursor position.
    if (!m_book)
        m_book = std::make_shared<BookTable>(PathIn(m_dir));
    return *m_book;
}

QVector<LoanEntry> LoanBook::Entries() const
{
    QVector<LoanEntry> entries;
    if (!Exists())
        return entries;
    BookTable &book = Book();
    for (book.First(); !book.Eof(); book.Next())
        entries.append(ReadEntry(book));
    return entries;
}

std::optional<LoanEntry> LoanBook::Latest(const QString &title) const
{
    if (!Exists())
        return std::nullopt;
    BookTable &book = Book();
    std::optional<LoanEntry> latest;
    // A closed entry gives way to any later one in this order, an open entry only to another open
    // one.
    for (const int record : book.RecordsHolding(BookColumns::Title, title)) {
        book.MoveTo(record);
        LoanEntry entry = ReadEntry(book);
        // An open entry stays the latest until it is closed.
        if (!latest || !latest->Out() || entry.Out())
            latest = std::move(entry);
    }
    return latest;
}
