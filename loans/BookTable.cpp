#include "loans/BookTable.h"

#include <QDir>
#include <QFileInfo>

#include "dbase/NewTable.h"
#include "error/Exception.h"

namespace BookColumns {
QStringList Names()
{
    return {QLatin1String(Title),    QLatin1String(Borrower), QLatin1String(Lent),
            QLatin1String(Returned), QLatin1String(LentSeen), QLatin1String(ReturnedSeen)};
}
}   // namespace BookColumns

namespace {
const QString kSeen = QStringLiteral("V");
}

BookTable::BookTable(const QString &path)
    : Cursor({QLatin1String(BookColumns::Title), QLatin1String(BookColumns::Borrower)})
{
    const QFileInfo info(path);
    SetDatabaseName(info.absolutePath());
    SetTableName(info.fileName());
    SetActive(true);
    // The date and mark columns are read and written as text: a D column,
    // or a C column another program made, serve alike. Missing, they are
    // refused now rather than half-way through a change.
    for (const char *name :
         {BookColumns::Lent, BookColumns::Returned, BookColumns::LentSeen, BookColumns::ReturnedSeen})
        FieldByName(name);
}

QString BookPathBeside(const QString &tablePath)
{
    return QFileInfo(tablePath).absoluteDir().filePath(QStringLiteral("pret.dbf"));
}

void CreateBook(const QString &path, int titleWidth, int nameWidth, const QDate &day)
{
    // A memo or a width of 0 (not a C column) gets the widest text column.
    const auto width = [](int w) { return w > 0 && w <= 254 ? w : 254; };
    NewTable::Create(path,
                     {{QLatin1String(BookColumns::Title), 'C', width(titleWidth)},
                      {QLatin1String(BookColumns::Borrower), 'C', width(nameWidth)},
                      {QLatin1String(BookColumns::Lent), 'D', 8},
                      {QLatin1String(BookColumns::Returned), 'D', 8},
                      {QLatin1String(BookColumns::LentSeen), 'C', 1},
                      {QLatin1String(BookColumns::ReturnedSeen), 'C', 1}},
                     day);
}

LoanEntry ReadEntry(Cursor &book)
{
    LoanEntry e;
    e.title = book.FieldByName(BookColumns::Title).AsString();
    e.borrower = book.FieldByName(BookColumns::Borrower).AsString();
    e.lent = DayFrom(book.FieldByName(BookColumns::Lent).AsString());
    e.returned = DayFrom(book.FieldByName(BookColumns::Returned).AsString());
    e.lentSeen = !book.FieldByName(BookColumns::LentSeen).AsString().trimmed().isEmpty();
    e.returnedSeen = !book.FieldByName(BookColumns::ReturnedSeen).AsString().trimmed().isEmpty();
    return e;
}

void WriteEntry(Cursor &book, const LoanEntry &entry)
{
    book.FieldByName(BookColumns::Title).SetAsString(entry.title);
    book.FieldByName(BookColumns::Borrower).SetAsString(entry.borrower);
    book.FieldByName(BookColumns::Lent).SetAsString(DayText(entry.lent));
    book.FieldByName(BookColumns::Returned).SetAsString(DayText(entry.returned));
    book.FieldByName(BookColumns::LentSeen).SetAsString(entry.lentSeen ? kSeen : QString());
    book.FieldByName(BookColumns::ReturnedSeen).SetAsString(entry.returnedSeen ? kSeen : QString());
}

QString DayText(const QDate &day)
{
    return day.isValid() ? day.toString(QStringLiteral("yyyyMMdd")) : QString();
}

QDate DayFrom(const QString &text)
{
    // Read for every entry of a walk: eight digits by hand, not through the
    // date parser, which costs a microsecond or more each.
    const QString t = text.trimmed();
    if (t.size() != 8)
        return QDate();
    int v[8];
    for (int i = 0; i < 8; ++i) {
        const char16_t c = t[i].unicode();
        if (c < u'0' || c > u'9')
            return QDate();
        v[i] = c - u'0';
    }
    const QDate day(v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3], v[4] * 10 + v[5], v[6] * 10 + v[7]);
    return day.isValid() ? day : QDate();
}
