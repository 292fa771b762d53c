#include "loans/BookScan.h"

#include <QFileInfo>

#include "dbase/TableScan.h"
#include "loans/BookTable.h"
#include "error/Exception.h"

namespace BookScan {

namespace {
// YYYYMMDD, as a D column holds a day; null for a blank or anything else.
// Read by hand: a parse by format for each of thousands of days is what
// would take the time.
QDate Day(QByteArrayView bytes)
{
    if (bytes.size() != 8)
        return QDate();
    int digits[8];
    for (int i = 0; i < 8; ++i) {
        if (bytes[i] < '0' || bytes[i] > '9')
            return QDate();
        digits[i] = bytes[i] - '0';
    }
    return QDate(digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3], digits[4] * 10 + digits[5],
                 digits[6] * 10 + digits[7]);
}
}   // namespace

QVector<LoanEntry> Entries(const QString &catalogueDir)
{
    QVector<LoanEntry> entries;
    const QString path = LoanBook::PathIn(catalogueDir);
    if (!QFileInfo::exists(path))
        return entries;
    // The scan checks the text columns; the two days are looked for below.
    TableScan book(path, {QLatin1String(BookColumns::Title), QLatin1String(BookColumns::Borrower),
                          QLatin1String(BookColumns::LentSeen), QLatin1String(BookColumns::ReturnedSeen)});
    int title = -1, borrower = -1, lent = -1, returned = -1, lentSeen = -1, returnedSeen = -1;
    book.Scan(false, [&](int, const char *record) {
        const DbfHeader &header = book.Header();
        if (title < 0) {
            title = header.FieldIndex(QLatin1String(BookColumns::Title));
            borrower = header.FieldIndex(QLatin1String(BookColumns::Borrower));
            lent = header.FieldIndex(QLatin1String(BookColumns::Lent));
            returned = header.FieldIndex(QLatin1String(BookColumns::Returned));
            lentSeen = header.FieldIndex(QLatin1String(BookColumns::LentSeen));
            returnedSeen = header.FieldIndex(QLatin1String(BookColumns::ReturnedSeen));
            for (const int day : {lent, returned})
                if (day < 0 || !header.fields[day].IsDate())
                    throw Exception(
                        QStringLiteral("Le fichier « %1 » n'est pas un carnet des prêts : il lui manque "
                                       "la colonne de date %2")
                            .arg(path, QLatin1String(day == lent ? BookColumns::Lent : BookColumns::Returned)));
        }
        const auto text = [&](int field) {
            const QByteArrayView bytes = header.fields[field].ValueIn(record);
            return header.codePage.Decode(bytes.data(), int(bytes.size()));
        };
        const auto day = [&](int field) { return Day(header.fields[field].ValueIn(record)); };
        // As the cursor reads it: any mark is one.
        const auto seen = [&](int field) { return !header.fields[field].ValueIn(record).isEmpty(); };
        LoanEntry entry{text(title), text(borrower), day(lent), day(returned)};
        entry.lentSeen = seen(lentSeen);
        entry.returnedSeen = seen(returnedSeen);
        entries.append(std::move(entry));
    });
    return entries;
}

}   // namespace BookScan
