// The loan book: each loan and return in film.dbf and pret.dbf with its
// day, refusals that write nothing, the book brought in line with loans and
// returns made elsewhere, and other dBASE tools reading the book.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

#include "catalogue/Table.h"
#include "loans/BookTable.h"
#include "loans/Lending.h"
#include "loans/LoanBook.h"
#include "error/Exception.h"
#include "tests/support/Catalogue.h"
#include "tests/support/Failures.h"
#include "tests/support/FileBytes.h"
#include "tests/support/OtherReaders.h"

namespace {

const QDate kJan5(2026, 1, 5);
const QDate kJan9(2026, 1, 9);
const QDate kFeb1(2026, 2, 1);

// One entry as a line: title|borrower|lent|returned, a « vu » after a day
// seen rather than told.
QString Line(const LoanEntry &e)
{
    const auto day = [](const QDate &d, bool seen) {
        return d.toString(Qt::ISODate) + (seen ? QStringLiteral(" vu") : QString());
    };
    return QStringList{e.title, e.borrower, day(e.lent, e.lentSeen), day(e.returned, e.returnedSeen)}.join('|');
}

QStringList Book(const QString &dir)
{
    QStringList lines;
    for (const LoanEntry &e : LoanBook(dir).Entries())
        lines << Line(e);
    return lines;
}

QString BorrowerOf(const CatalogueDir &scratch, const QString &title)
{
    for (const Film &f : scratch.Films())
        if (f.title == title)
            return f.borrower;
    return QStringLiteral("(absent)");
}

// "a" and "c" at home, "b" lent to Paul (before the book existed).
void MakeStart(const CatalogueDir &scratch)
{
    scratch.Add({SampleFilm("a"), SampleFilm("b", "Action", "Paul"), SampleFilm("c")});
}

}   // namespace

class TestLending : public QObject
{
    Q_OBJECT

private slots:
    void lendAndReturnReachBothFiles();
    void refusalsWriteNothing_data();
    void refusalsWriteNothing();
    void aCatalogueWithoutBookStaysWithout();
    void reconcileRecordsWhatHappenedElsewhere_data();
    void reconcileRecordsWhatHappenedElsewhere();
    void renameFollowsAndDeleteKeepsHistory();
    void recordAppendsAsGiven();
    void aBookThatCannotBeWrittenPutsTheFilmBack_data();
    void aBookThatCannotBeWrittenPutsTheFilmBack();
    void aForeignFileUnderTheRecordsNameIsRefused_data();
    void aForeignFileUnderTheRecordsNameIsRefused();
    void otherToolsReadTheBook_data();
    void otherToolsReadTheBook();
};

void TestLending::lendAndReturnReachBothFiles()
{
    CatalogueDir scratch;
    MakeStart(scratch);
    auto table = scratch.Open();
    QVERIFY(!LoanBook(scratch.Path()).Exists());

    Lending::Lend(*table, "a", "Jeanne Lefèvre", kJan5);
    QCOMPARE(BorrowerOf(scratch, "a"), QString("Jeanne Lefèvre"));
    QCOMPARE(Book(scratch.Path()), QStringList{"a|Jeanne Lefèvre|2026-01-05|"});
    // The cursor stays on the film, as after the window's walk.
    QCOMPARE(table->FieldByName("Film").AsString(), QString("a"));

    Lending::Return(*table, "a", kJan9);
    QCOMPARE(BorrowerOf(scratch, "a"), QString());
    // Lent again the day it came back: the order of days holds.
    Lending::Lend(*table, "a", "Marc", kJan9);
    QCOMPARE(Book(scratch.Path()), (QStringList{"a|Jeanne Lefèvre|2026-01-05|2026-01-09", "a|Marc|2026-01-09|"}));
    const std::optional<LoanEntry> latest = LoanBook(scratch.Path()).Latest("a");
    QVERIFY(latest && latest->Out());
    QCOMPARE(latest->borrower, QString("Marc"));

    // "b" was lent before the book: its return is recorded with the loan
    // as seen that day.
    Lending::Return(*table, "b", kFeb1);
    QCOMPARE(Book(scratch.Path()).last(), QString("b|Paul|2026-02-01 vu|2026-02-01"));
    QVERIFY(!QFile::exists(scratch.File(".pret.dbf.intent")));

    // The file is a dBASE III table in Windows-1252 with date columns.
    const QByteArray bytes = ReadAll(scratch.File("pret.dbf"));
    QCOMPARE(int(bytes[0]), 0x03);
    QCOMPARE(int(bytes[29]), 0x03);
    QCOMPARE(bytes.mid(32 + 2 * 32, 5), QByteArray("PRETE"));
    QCOMPARE(bytes[32 + 2 * 32 + 11], 'D');
    QCOMPARE(int(bytes[32 + 2 * 32 + 16]), 8);
}

void TestLending::refusalsWriteNothing_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("borrower");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<bool>("withBook");
    QTest::addColumn<QString>("reason");
    for (const bool book : {false, true}) {
        const char *k = book ? "book" : "no book";
        QTest::addRow("unknown title, %s", k) << "lend"
                                              << "zz"
                                              << "Jean" << kJan5 << book << "n'est pas dans";
        QTest::addRow("title differs in case, %s", k) << "lend"
                                                      << "A"
                                                      << "Jean" << kJan5 << book << "n'est pas dans";
        QTest::addRow("already out, %s", k) << "lend"
                                            << "b"
                                            << "Jean" << kJan5 << book << "déjà prêté à Paul";
        QTest::addRow("empty name, %s", k) << "lend"
                                           << "a"
                                           << "" << kJan5 << book << "Indiquez le nom";
        QTest::addRow("blank name, %s", k) << "lend"
                                           << "a"
                                           << "   " << kJan5 << book << "Indiquez le nom";
        QTest::addRow("tab in name, %s", k) << "lend"
                                            << "a"
                                            << "Jean\tMarc" << kJan5 << book << "Prêter à";
        QTest::addRow("name too long, %s", k)
            << "lend"
            << "a" << QString(101, 'x') << kJan5 << book << "trop longue pour la colonne Dispo";
        QTest::addRow("name outside the code page, %s", k) << "lend"
                                                           << "a"
                                                           << "Борис" << kJan5 << book << "ne peut pas être enregistré";
        QTest::addRow("invalid day, %s", k) << "lend"
                                            << "a"
                                            << "Jean" << QDate() << book << "pas une date valable";
        QTest::addRow("return of a film at home, %s", k) << "return"
                                                         << "a"
                                                         << "" << kJan5 << book << "n'est pas prêté";
        QTest::addRow("return of an unknown film, %s", k) << "return"
                                                          << "zz"
                                                          << "" << kJan5 << book << "n'est pas dans";
    }
    // With the book: "b" lent on 9 January, "c" lent and back on 9 January.
    QTest::newRow("return before the loan") << "return"
                                            << "b"
                                            << "" << kJan5 << true << "note déjà le 9 janvier 2026";
    QTest::newRow("lend before the last return") << "lend"
                                                 << "c"
                                                 << "Jean" << kJan5 << true << "note déjà le 9 janvier 2026";
}

// A refused change says why in French and leaves every file byte for byte
// as it was, the book included (none is made for a refused first loan).
void TestLending::refusalsWriteNothing()
{
    QFETCH(QString, op);
    QFETCH(QString, title);
    QFETCH(QString, borrower);
    QFETCH(QDate, day);
    QFETCH(bool, withBook);
    QFETCH(QString, reason);
    CatalogueDir scratch;
    scratch.Add({SampleFilm("a"), SampleFilm("b"), SampleFilm("c")});
    auto table = scratch.Open();
    if (withBook) {
        Lending::Lend(*table, "c", "Zoé", kJan9);
        Lending::Return(*table, "c", kJan9);
    }
    Lending::Lend(*table, "b", "Paul", kJan9);
    QCOMPARE(LoanBook(scratch.Path()).Exists(), true);
    if (!withBook)
        QVERIFY(QFile::remove(scratch.File("pret.dbf")));
    const QByteArray before = scratch.Fingerprint();
    try {
        if (op == "lend")
            Lending::Lend(*table, title, borrower, day);
        else
            Lending::Return(*table, title, day);
        QFAIL("not refused");
    } catch (const Exception &e) {
        QVERIFY2(e.Message().contains(reason), qPrintable(e.Message()));
    }
    QCOMPARE(scratch.Fingerprint(), before);
}

// Opening, reading and reconciling a catalogue that has lent films but no
// book makes no file; a return there changes film.dbf as it always did.
void TestLending::aCatalogueWithoutBookStaysWithout()
{
    CatalogueDir scratch;
    MakeStart(scratch);
    auto table = scratch.Open();
    const LoanBook book(scratch.Path());
    QVERIFY(book.Entries().isEmpty());
    QVERIFY(!book.Latest("b"));
    Lending::Reconcile(*table, scratch.Path(), kFeb1);
    Lending::Return(*table, "b", kFeb1);
    QCOMPARE(BorrowerOf(scratch, "b"), QString());
    QVERIFY(!QFile::exists(scratch.File("pret.dbf")));
    QVERIFY(!QFile::exists(scratch.File(".pret.dbf.intent")));
}

void TestLending::reconcileRecordsWhatHappenedElsewhere_data()
{
    // Every case starts from the book after "a" was lent to Jeanne on
    // 5 January, while "b" was lent to Paul elsewhere.
    QTest::addColumn<QString>("elsewhere");   // what another program did to film.dbf
    QTest::addColumn<QStringList>("expected");
    const QString jeanneOut = "a|Jeanne|2026-01-05|";
    QTest::newRow("nothing") << "" << QStringList{jeanneOut, "b|Paul|2026-02-01 vu|"};
    QTest::newRow("a returned") << "a=" << QStringList{"a|Jeanne|2026-01-05|2026-02-01 vu", "b|Paul|2026-02-01 vu|"};
    QTest::newRow("a lent on to Luc") << "a=Luc"
                                      << QStringList{"a|Jeanne|2026-01-05|2026-02-01 vu", "a|Luc|2026-02-01 vu|",
                                                     "b|Paul|2026-02-01 vu|"};
    QTest::newRow("a deleted") << "a deleted" << QStringList{jeanneOut, "b|Paul|2026-02-01 vu|"};
    QTest::newRow("a renamed") << "a renamed"
                               << QStringList{jeanneOut, "a2|Jeanne|2026-02-01 vu|", "b|Paul|2026-02-01 vu|"};
    QTest::newRow("b returned") << "b=" << QStringList{jeanneOut};
}

void TestLending::reconcileRecordsWhatHappenedElsewhere()
{
    QFETCH(QString, elsewhere);
    QFETCH(QStringList, expected);
    CatalogueDir scratch;
    MakeStart(scratch);
    {
        auto table = scratch.Open();
        Lending::Lend(*table, "a", "Jeanne", kJan5);
        // Another program's change, straight into film.dbf.
        const QString title = elsewhere.left(1);
        if (!elsewhere.isEmpty() && SeekTitle(*table, title)) {
            if (elsewhere.endsWith("deleted")) {
                table->Edit();
                table->Delete();
            } else {
                table->Edit();
                if (elsewhere.endsWith("renamed"))
                    table->FieldByName("Film").SetAsString(title + "2");
                else
                    table->FieldByName("Dispo").SetAsString(elsewhere.mid(2));
                table->Post();
            }
        }
    }
    auto table = scratch.Open();
    Lending::Reconcile(*table, scratch.Path(), kFeb1);
    QCOMPARE(Book(scratch.Path()), expected);
    // A second run finds nothing missing and writes nothing.
    const QByteArray before = scratch.Fingerprint();
    Lending::Reconcile(*table, scratch.Path(), kFeb1.addDays(1));
    QCOMPARE(scratch.Fingerprint(), before);
}

void TestLending::renameFollowsAndDeleteKeepsHistory()
{
    CatalogueDir scratch;
    MakeStart(scratch);
    auto table = scratch.Open();
    Lending::Lend(*table, "a", "Jeanne", kJan5);
    Lending::Return(*table, "a", kJan9);
    Lending::Lend(*table, "c", "Luc", kJan9);
    const auto rename = [&](const QString &from, const QString &to) {
        Lending::Rename(*table, from, to, [&] {
            for (table->First(); !table->Eof(); table->Next())
                if (table->FieldByName("Film").AsString() == from) {
                    table->Edit();
                    table->FieldByName("Film").SetAsString(to);
                    table->Post();
                }
        });
    };
    rename("a", "alpha");
    QCOMPARE(Book(scratch.Path()), (QStringList{"alpha|Jeanne|2026-01-05|2026-01-09", "c|Luc|2026-01-09|"}));
    // A title the book's column cannot hold is refused before film.dbf changes.
    const QByteArray before = scratch.Fingerprint();
    QVERIFY_THROWS_EXCEPTION(Exception, rename("c", "Дом"));
    QCOMPARE(scratch.Fingerprint(), before);

    QVERIFY(SeekTitle(*table, "alpha"));
    table->Edit();
    table->Delete();
    Lending::Reconcile(*table, scratch.Path(), kFeb1);
    QCOMPARE(Book(scratch.Path()).first(), QString("alpha|Jeanne|2026-01-05|2026-01-09"));
}

void TestLending::recordAppendsAsGiven()
{
    CatalogueDir scratch;
    MakeStart(scratch);
    Lending::Record(scratch.Path(),
                    {{"b", "Paul", kJan5, QDate(), false, false}, {"x", "Zoé", kJan5, kJan9, true, true}});
    QCOMPARE(Book(scratch.Path()), (QStringList{"b|Paul|2026-01-05|", "x|Zoé|2026-01-05 vu|2026-01-09 vu"}));
}

namespace {
// A disk that refuses the book's first write (as when it is full), once
// film.dbf has taken the change.
struct BookRefused : DiskEvents::Observer
{
    void BeforeWrite(const QString &path, qint64, qint64) override
    {
        if (path.endsWith("pret.dbf"))
            throw Exception(QStringLiteral("disque plein"));
    }
    void Wrote(const QString &, qint64, const QByteArray &) override {}
    void Truncated(const QString &, qint64) override {}
    void Synced(const QString &) override {}
    void Renamed(const QString &, const QString &) override {}
};
}   // namespace

// The change is told as failed, and ends in both files or in neither: a
// loan whose new entry the book did not take is taken back from film.dbf; a
// return whose book change was already journaled is kept, and the book
// finished at its next opening.
void TestLending::aBookThatCannotBeWrittenPutsTheFilmBack_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("borrowerA");
    QTest::addColumn<QString>("borrowerC");
    QTest::addColumn<QStringList>("book");
    // "b", lent before the book, is seen by the reconcile at the restart.
    const QString b = "b|Paul|2026-02-01 vu|";
    QTest::newRow("loan, taken back") << "lend"
                                      << ""
                                      << "Zoé" << QStringList{"c|Zoé|2026-01-05|", b};
    QTest::newRow("return, journaled, kept") << "return"
                                             << ""
                                             << "" << QStringList{"c|Zoé|2026-01-05|2026-01-09", b};
}

void TestLending::aBookThatCannotBeWrittenPutsTheFilmBack()
{
    QFETCH(QString, op);
    QFETCH(QString, borrowerA);
    QFETCH(QString, borrowerC);
    QFETCH(QStringList, book);
    CatalogueDir scratch;
    MakeStart(scratch);
    {
        auto table = scratch.Open();
        Lending::Lend(*table, "c", "Zoé", kJan5);
        BookRefused refused;
        DiskEvents::Install(&refused);
        const QString reason = Thrown([&] {
            if (op == "lend")
                Lending::Lend(*table, "a", "Paul", kJan9);
            else
                Lending::Return(*table, "c", kJan9);
        });
        DiskEvents::Install(nullptr);
        QVERIFY2(reason.contains("disque plein"), qPrintable(reason));
    }
    // As the next start finds the files.
    auto table = scratch.Open();
    Lending::Reconcile(*table, scratch.Path(), kFeb1);
    QCOMPARE(BorrowerOf(scratch, "a"), borrowerA);
    QCOMPARE(BorrowerOf(scratch, "c"), borrowerC);
    QCOMPARE(Book(scratch.Path()), book);
    QVERIFY(!QFile::exists(scratch.File(".pret.dbf.intent")));
}

// Something that is not a record under the record's name: the change is
// refused, with nothing written, and never waits on a pipe (the record is
// read at every start, before the window shows).
void TestLending::aForeignFileUnderTheRecordsNameIsRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("op");
    QTest::newRow("pipe, start") << "fifo"
                                 << "reconcile";
    QTest::newRow("pipe, loan") << "fifo"
                                << "lend";
    QTest::newRow("folder, return") << "folder"
                                    << "return";
}

void TestLending::aForeignFileUnderTheRecordsNameIsRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, op);
    CatalogueDir scratch;
    MakeStart(scratch);
    auto table = scratch.Open();
    Lending::Lend(*table, "c", "Zoé", kJan9);
    const QString record = scratch.File(".pret.dbf.intent");
    if (kind == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(record).constData(), 0600), 0);
    else
        QVERIFY(QDir().mkdir(record));
    const QByteArray before = scratch.Fingerprint();
    auto change = std::async(std::launch::async, [&]() -> QString {
        try {
            if (op == "reconcile")
                Lending::Reconcile(*table, scratch.Path(), kFeb1);
            else if (op == "lend")
                Lending::Lend(*table, "a", "Paul", kFeb1);
            else
                Lending::Return(*table, "c", kFeb1);
        } catch (const Exception &e) {
            return e.Message();
        }
        return QString();
    });
    if (change.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        // Let a reader waiting on the pipe go, so that the test can end.
        const int fd = ::open(QFile::encodeName(record).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
        change.wait();
        QFAIL("the change waited on the pipe");
    }
    const QString reason = change.get();
    QVERIFY2(reason.contains(QStringLiteral("n'est pas un fichier ordinaire"))
                 || reason.contains(QStringLiteral("est un dossier")),
             qPrintable(reason));
    QCOMPARE(scratch.Fingerprint(), before);
}

void TestLending::otherToolsReadTheBook_data()
{
    QTest::addColumn<QString>("reader");
    QTest::newRow("dbfread") << "dbfread";
    QTest::newRow("dbf") << "dbf";
}

void TestLending::otherToolsReadTheBook()
{
    QFETCH(QString, reader);
    CatalogueDir scratch;
    MakeStart(scratch);
    auto table = scratch.Open();
    Lending::Lend(*table, "a", "Élodie Müller", kJan5);
    Lending::Return(*table, "a", kJan9);
    Lending::Reconcile(*table, scratch.Path(), kFeb1);
    // An entry written and then deleted is not one.
    Lending::Lend(*table, "c", "Zoé", kFeb1);
    {
        BookTable book(scratch.File("pret.dbf"));
        for (book.First(); !book.Eof(); book.Next())
            if (book.FieldByName("FILM").AsString() == "c") {
                book.Edit();
                book.Delete();
                break;
            }
    }

    bool ok = false;
    const QJsonObject dump =
        QJsonDocument::fromJson(RunPython("../loans/dump_book.py", {reader, scratch.File("pret.dbf")}, &ok)).object();
    QVERIFY(ok);
    const QJsonObject types = dump.value("types").toObject();
    QCOMPARE(types.value("PRETE").toString(), QString("D"));
    QCOMPARE(types.value("RENDU").toString(), QString("D"));
    QCOMPARE(types.value("FILM").toString(), QString("C"));
    if (reader == "dbf")
        QCOMPARE(types.value("codepage").toString(), QString("cp1252"));
    QStringList rows;
    for (const QJsonValue &row : dump.value("rows").toArray()) {
        QStringList cells;
        for (const QJsonValue &cell : row.toArray())
            cells << (cell.isNull() ? QString("-") : cell.toString());
        rows << cells.join('|');
    }
    QCOMPARE(rows, (QStringList{"a|Élodie Müller|2026-01-05|2026-01-09||", "b|Paul|2026-02-01|-|V|"}));
}

QTEST_GUILESS_MAIN(TestLending)
#include "tst_lending.moc"
