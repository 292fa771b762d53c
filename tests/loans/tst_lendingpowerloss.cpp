// A power loss at any write or sync of a loan, a return or a renaming, or
// just after it returned, with another program's change to film.dbf before
// the restart: after the restart (the table opened, the book reconciled, as
// the window's start does it), the change is in film.dbf and in the book
// with its own day, or in neither; once it has returned, in both. No film
// and no earlier entry of the book is lost.
#include <QtTest>

#include "catalogue/Table.h"
#include "dbase/DbfHeader.h"
#include "loans/Lending.h"
#include "loans/LoanBook.h"
#include "error/Exception.h"
#include "tests/support/Catalogue.h"
#include "tests/support/PowerLoss.h"

using namespace PowerLossTest;

namespace {

const QDate kLent(2026, 1, 2), kDay(2026, 1, 5), kRestart(2026, 2, 1);

NoticeQueue &Told()
{
    static NoticeQueue told;
    return told;
}

std::unique_ptr<Table> OpenIn(const QString &dir)
{
    auto t = std::make_unique<Table>();
    t->SetNotices(Told());
    t->SetDatabaseName(dir);
    t->SetTableName("film.dbf");
    t->SetActive(true);
    return t;
}

void Run(const QString &op, const QString &dir)
{
    auto t = OpenIn(dir);
    if (op == "first loan" || op == "loan")
        Lending::Lend(*t, "a", "Jeanne", kDay);
    else if (op == "return")
        Lending::Return(*t, "b", kDay);
    else if (op == "rename")
        Lending::Rename(*t, "b", "b renommé", [&] {
            if (SeekTitle(*t, "b")) {
                t->Edit();
                t->FieldByName("Film").SetAsString("b renommé");
                t->Post();
            }
        });
}

// What the restart finds: each film and its borrower, then the book.
QString State(const QString &dir)
{
    QStringList lines;
    try {
        auto t = OpenIn(dir);
        Lending::Reconcile(*t, dir, kRestart);
        for (t->First(); !t->Eof(); t->Next())
            lines << t->FieldByName("Film").AsString() + "=" + t->FieldByName("Dispo").AsString();
        for (const LoanEntry &e : LoanBook(dir).Entries())
            lines << QStringList{e.title, e.borrower, e.lent.toString(Qt::ISODate) + (e.lentSeen ? " vu" : ""),
                                 e.returned.toString(Qt::ISODate) + (e.returnedSeen ? " vu" : "")}
                         .join('|');
    } catch (const Exception &e) {
        lines << "ERREUR " + e.Message();
    }
    return lines.join('\n');
}

// Another dBASE program's change to film.dbf while Filmorel is down, made
// straight into its bytes, the header's date left as it was (the worst
// case): a leftover journal of ours is not completed by it.
void ForeignChange(const QString &dir, const QString &change)
{
    if (change.isEmpty())
        return;
    const QString path = QDir(dir).filePath("film.dbf");
    QByteArray bytes = ReadAll(path);
    const DbfHeader h = DbfHeader::Parse(bytes, bytes.size(), path);
    const DbfField &film = h.fields[h.FieldIndex("Film")];
    for (quint32 r = 0; r < h.recordCount; ++r) {
        const qint64 at = h.headerLength + qint64(r) * h.recordLength;
        if (bytes[at] == '*' || bytes.mid(at + film.offset, film.length).trimmed() != "c")
            continue;
        if (change == "film added") {
            // A film added at the end, as a dBASE program adds one: the
            // record after the counted ones, the count, the end-of-file mark.
            const qint64 end = h.headerLength + qint64(h.recordCount) * h.recordLength;
            QByteArray record = bytes.mid(at, h.recordLength);
            record.replace(film.offset, film.length, QByteArray("ajout").leftJustified(film.length, ' '));
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            file.resize(end);
            file.seek(end);
            file.write(record + "\x1A");
            file.seek(4);
            file.write(Le32(h.recordCount + 1));
        } else {
            const DbfField &place = h.fields[h.FieldIndex("Ranger")];
            Patch(path, at + place.offset, QByteArray("ailleurs").leftJustified(place.length, ' '));
        }
        return;
    }
}

}   // namespace

class TestLendingPowerLoss : public QObject
{
    Q_OBJECT

private slots:
    void everyPointOfAChange_data();
    void everyPointOfAChange();
};

void TestLendingPowerLoss::everyPointOfAChange_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("change");
    for (const char *op : {"first loan", "loan", "return", "rename"})
        for (const char *change : {"", "film added", "c edited"})
            QTest::addRow("%s%s%s", op, *change ? ", " : "", change) << op << change;
}

void TestLendingPowerLoss::everyPointOfAChange()
{
    QFETCH(QString, op);
    QFETCH(QString, change);
    CatalogueDir scratch;
    const QString dir = scratch.Path();
    scratch.Add({SampleFilm("a"), SampleFilm("b"), SampleFilm("c")});
    if (op != "first loan") {
        auto t = OpenIn(dir);
        Lending::Lend(*t, "b", "Paul", kLent);
    }
    const Files start = Snapshot(dir);
    const auto run = [&] { Run(op, dir); };

    // The two outcomes a restart may find, the other program's change made.
    const auto outcome = [&](bool changed) {
        Restore(dir, start);
        if (changed)
            run();
        ForeignChange(dir, change);
        return State(dir);
    };
    const QString before = outcome(false), after = outcome(true);
    QVERIFY(before != after);
    const int steps = StepsOf(dir, start, run);
    QVERIFY(steps > 3);

    int cases = 0;
    for (int stop = 1; stop <= steps + 1 && !QTest::currentTestFailed(); ++stop) {
        StopAt(stop, dir, start, run, [&](const QString &fates) {
            ForeignChange(dir, change);
            const QString found = State(dir);
            const bool returned = stop > steps;
            QVERIFY2(found == after || (!returned && found == before),
                     qPrintable(QString("%1, stopped after step %2 of %3, unsynced writes (0 lost, 1 whole, 2 "
                                        "torn): %4\nfound:\n%5\nbefore:\n%6\nafter:\n%7")
                                    .arg(op)
                                    .arg(stop)
                                    .arg(steps)
                                    .arg(fates, found, before, after)));
            ++cases;
        });
    }
    Told().Take();
    qInfo() << op << steps << "stopping points," << cases << "disk states";
}

QTEST_GUILESS_MAIN(TestLendingPowerLoss)
#include "tst_lendingpowerloss.moc"
