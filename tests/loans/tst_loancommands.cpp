// filmorel preter and filmorel rendre: the window's rules on the command
// line, the day given or today's, a refusal said in French with nothing
// written.
#include <QtTest>

#include "loans/BookTable.h"
#include "loans/Lending.h"
#include "loans/LoanBook.h"
#include "tests/support/FileBytes.h"
#include "tests/support/CliFixture.h"
#include "tests/support/Catalogue.h"

namespace {

// alien and casino at home, brazil lent to Paul on 9 January by the program.
void MakeStart(const CatalogueDir &scratch)
{
    scratch.Add({SampleFilm("alien"), SampleFilm("brazil"), SampleFilm("casino")});
    const Outcome lent = Filmorel(scratch.Path(), {"preter", "brazil", "Paul", "--le", "2026-01-09"});
    // QCOMPARE returns from this helper alone when it fails, so the calling test still runs on
    // after a failed start; the failure is recorded all the same.
    QCOMPARE(lent.code, 0);
}

// One line per entry, in the book's order: title, borrower, day lent, day returned. A film still
// out has a null return date, which prints as nothing, so its line ends in a bare bar, as in
// "casino|Zoé|2026-01-10|".
QStringList Book(const QString &dir)
{
    QStringList lines;
    for (const LoanEntry &e : LoanBook(dir).Entries())
        lines << QStringList{e.title, e.borrower, e.lent.toString(Qt::ISODate), e.returned.toString(Qt::ISODate)}.join(
            '|');
    return lines;
}

}   // namespace

class TestLoanCommands : public QObject
{
    Q_OBJECT

private slots:
    void lendAndReturn();
    void refusalsWriteNothing_data();
    void refusalsWriteNothing();
    void checkReadsTheBook_data();
    void checkReadsTheBook();
    void packPacksTheBook();
};

void TestLoanCommands::lendAndReturn()
{
    CatalogueDir scratch;
    MakeStart(scratch);
    // The slashed form is read day first: 05/01/2026 must come back as 5 janvier, not 1 May.
    Outcome o = Filmorel(scratch.Path(), {"preter", "alien", "Jean Dupont", "--le", "05/01/2026"});
    QCOMPARE(o.code, 0);
    QCOMPARE(o.out, QString("alien prêté à Jean Dupont le 5 janvier 2026.\n"));
    QCOMPARE(o.err, QString());
    // Here the catalogue option stands before the command and the day is joined to --le by an
    // equals sign; both must work like the separate words used above.
    o = Filmorel(scratch.Path(), {"--catalogue", scratch.Path(), "rendre", "brazil", "--le=2026-01-10"});
    QCOMPARE(o.code, 0);
    QCOMPARE(o.out, QString("brazil rendu le 10 janvier 2026.\n"));
    // Without --le, today.
    o = Filmorel(scratch.Path(), {"rendre", "--", "alien"});
    QCOMPARE(o.code, 0);
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    // brazil comes first because MakeStart lent it first. Its return fills the entry already
    // there, so two loans and two returns leave two lines, not four.
    QCOMPARE(Book(scratch.Path()),
             (QStringList{"brazil|Paul|2026-01-09|2026-01-10", "alien|Jean Dupont|2026-01-05|" + today}));
    // A return must also empty the borrower in the film table, not just date the entry in the
    // book.
    QCOMPARE(scratch.Films().at(0).borrower, QString());
}

// Exit code 1 goes with a well-formed command whose values or film are refused, 2 with a command
// line that lacks a word or has one too many.
void TestLoanCommands::refusalsWriteNothing_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("reason");
    // Taken from the clock so that the "day to come" row stays in the future whenever the tests
    // run.
    const QString tomorrow = QDate::currentDate().addDays(1).toString(Qt::ISODate);
    QTest::newRow("already out") << QStringList{"preter", "brazil", "Jean"} << 1 << "déjà prêté à Paul";
    QTest::newRow("unknown title") << QStringList{"preter", "zodiac", "Jean"} << 1 << "« zodiac » n'est pas dans";
    QTest::newRow("name too long") << QStringList{"preter", "alien", QString(101, 'x')} << 1 << "trop longue";
    QTest::newRow("tab in the name") << QStringList{"preter", "alien", "Jean\tMarc"} << 1 << "tabulation";
    QTest::newRow("blank name") << QStringList{"preter", "alien", "  "} << 1 << "Indiquez le nom";
    QTest::newRow("date in no form") << QStringList{"preter", "alien", "Jean", "--le", "demain"} << 1 << "pas lisible";
    // Two digits are needed for day and month: 05/01/2026 is accepted in lendAndReturn, 5/1/2026
    // is not.
    QTest::newRow("short French date") << QStringList{"preter", "alien", "Jean", "--le", "5/1/2026"} << 1
                                       << "pas lisible";
    // The form is right but February 2026 ends on the 28th, so the message differs from the one
    // for an unreadable date.
    QTest::newRow("no such day") << QStringList{"preter", "alien", "Jean", "--le", "2026-02-30"} << 1 << "n'existe pas";
    QTest::newRow("day to come") << QStringList{"preter", "alien", "Jean", "--le", tomorrow} << 1 << "est à venir";
    QTest::newRow("return of a film at home") << QStringList{"rendre", "alien"} << 1 << "n'est pas prêté";
    // MakeStart lent brazil on 9 January; the 8th is one day too early.
    QTest::newRow("return before the loan")
        << QStringList{"rendre", "brazil", "--le", "2026-01-08"} << 1 << "note déjà le 9 janvier 2026";
    QTest::newRow("name missing") << QStringList{"preter", "alien"} << 2 << "attend le titre du film et le nom";
    QTest::newRow("one word too many") << QStringList{"rendre", "alien", "Jean"} << 2 << "« Jean » en trop";
    QTest::newRow("date missing") << QStringList{"rendre", "brazil", "--le"} << 2 << "attend une date";
}

void TestLoanCommands::refusalsWriteNothing()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, reason);
    CatalogueDir scratch;
    MakeStart(scratch);
    // Taken after MakeStart, whose own loan writes to the catalogue; from here on nothing may
    // change.
    const QByteArray before = scratch.Fingerprint();
    const Outcome o = Filmorel(scratch.Path(), args);
    QCOMPARE(o.code, code);
    QVERIFY2(o.err.contains(reason), qPrintable(o.err));
    QCOMPARE(o.out, QString());
    QCOMPARE(scratch.Fingerprint(), before);
}

// MakeStart's loan of brazil is fiche 1, so the entries of a row are numbered from fiche 2.
void TestLoanCommands::checkReadsTheBook_data()
{
    QTest::addColumn<QVector<LoanEntry>>("entries");   // recorded beside the start's
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("notes");
    QTest::newRow("in line") << QVector<LoanEntry>{} << false << 0 << QStringList{};
    // zodiac fills fiches 2 and 3, yet one note is expected, naming fiche 2: the missing film is
    // reported once, not for each of its entries.
    QTest::newRow("a deleted film's history")
        << QVector<LoanEntry>{{"zodiac", "Luc", QDate(2026, 1, 2), QDate(2026, 1, 3), false, false},
                              {"zodiac", "Luc", QDate(2026, 1, 4), QDate(), false, false}}
        << false << 0
        << QStringList{"fiche 2 (« zodiac ») : le catalogue n'a pas de film de ce titre (supprimé ou renommé par "
                       "un autre programme : son historique reste)"};
    QTest::newRow("open for a film at home")
        << QVector<LoanEntry>{{"casino", "Luc", QDate(2026, 1, 2), QDate(), false, false}} << false << 0
        << QStringList{"fiche 2 (« casino ») : le prêt est encore ouvert, mais le film est là : le prochain "
                       "démarrage note son retour."};
    QTest::newRow("returned before lent")
        << QVector<LoanEntry>{{"alien", "Luc", QDate(2026, 1, 5), QDate(2026, 1, 2), false, false}} << false << 0
        << QStringList{"fiche 2 (« alien ») : rendu le 2026-01-02, avant d'être prêté le 2026-01-05."};
    // No notes are expected here: damage is reported on a line without the "Note : " prefix, and
    // the exit code turns to 1.
    QTest::newRow("damaged book") << QVector<LoanEntry>{} << true << 1 << QStringList{};
}

// The book's findings are notes: the catalogue is sound, a deleted film
// keeps its history. A book whose file is damaged is a problem.
void TestLoanCommands::checkReadsTheBook()
{
    QFETCH(QVector<LoanEntry>, entries);
    QFETCH(bool, damaged);
    QFETCH(int, code);
    QFETCH(QStringList, notes);
    CatalogueDir scratch(CatalogueDir::ProgramFolder);   // the posters there: only the book speaks
    MakeStart(scratch);
    // Writes to the book and leaves the film table alone, which is how casino can be open in the
    // book while still at home.
    Lending::Record(scratch.Path(), entries);
    // A dBASE header keeps its record count in the four bytes from offset 4, low byte first.
    if (damaged)
        Patch(scratch.File("pret.dbf"), 4, Le32(1000));   // more records than the file holds
    // Taken after the damage, so the last comparison also proves that check does not repair the
    // book.
    const QByteArray before = scratch.Fingerprint();
    const Outcome o = Filmorel(scratch.Path(), {"check"});
    QCOMPARE(o.code, code);
    // Gathers the book's notes without their prefix, which is 37 characters long; if its wording
    // changes, that number must change too.
    QStringList found;
    for (const QString &line : o.out.split('\n', Qt::SkipEmptyParts))
        if (line.startsWith("Note : carnet des prêts (pret.dbf) : "))
            found << line.mid(37);
    // Compares the whole list, so an unexpected note fails the test just as a missing one does.
    QCOMPARE(found, notes);
    if (damaged)
        QVERIFY2(o.out.contains("carnet des prêts (pret.dbf) : l'en-tête annonce 1000 fiches"), qPrintable(o.out));
    QCOMPARE(scratch.Fingerprint(), before);
}

void TestLoanCommands::packPacksTheBook()
{
    CatalogueDir scratch;
    MakeStart(scratch);
    QCOMPARE(Filmorel(scratch.Path(), {"rendre", "brazil", "--le", "2026-01-10"}).code, 0);
    QCOMPARE(Filmorel(scratch.Path(), {"preter", "casino", "Zoé", "--le", "2026-01-10"}).code, 0);
    {
        // The inner block destroys the table before pack is run on the same file.
        BookTable book(scratch.File("pret.dbf"));
        // The first record is brazil's finished loan, so casino's open one must survive the
        // packing.
        book.First();
        book.Edit();
        book.Delete();
    }
    const Outcome o = Filmorel(scratch.Path(), {"pack"});
    QCOMPARE(o.code, 0);
    QVERIFY2(o.out.contains("Carnet des prêts compacté : 1 fiches gardées, 1 fiches effacées retirées"),
             qPrintable(o.out));
    QCOMPARE(Book(scratch.Path()), QStringList{"casino|Zoé|2026-01-10|"});
    // Reads the count from the raw header. A record merely marked deleted still counts there, so 1
    // instead of 2 shows it has really left the file.
    QCOMPARE(ReadAll(scratch.File("pret.dbf")).mid(4, 4), Le32(1));
}

QTEST_GUILESS_MAIN(TestLoanCommands)
#include "tst_loancommands.moc"
