// The windows write the loan book: the Loan window's OK and the menu's
// "Rendre" with today's date, Modify's new title followed by the book,
// deletion keeping the history, and the main window's start recording the
// loans made elsewhere. What the windows show does not change.
#include "loans/Lending.h"
#include "loans/LoanBook.h"
#include "tests/support/Program.h"
#include "tests/windows/FilmRecordDriver.h"
#include "tests/windows/ListMenuDriver.h"
#include "windows/Main_Modif.h"
#include "windows/Pret.h"

namespace {
// In table order: alien, brazil (lent to Paul, before the book), casino.
QList<Film> Films()
{
    return {SampleFilm("alien"), SampleFilm("brazil", "Comédie", "Paul"), SampleFilm("casino")};
}

QStringList Book(const Program &program)
{
    QStringList lines;
    for (const LoanEntry &e : LoanBook(program.dir.Path()).Entries())
        lines << QStringList{e.title, e.borrower, e.lent.toString(Qt::ISODate) + (e.lentSeen ? " vu" : ""),
                             e.returned.toString(Qt::ISODate) + (e.returnedSeen ? " vu" : "")}
                     .join('|');
    return lines;
}

void Lend(const Program &program, int row, const QString &name)
{
    program.ClickTitle(row);
    RightClickTitle(row);
    WhenModal([name](QDialog *window) {
        if (window != Form3)
            return;
        Form3->Edit1->selectAll();
        QTest::keyClicks(Form3->Edit1, name);
        QTest::mouseClick(Form3->BitBtn1, Qt::LeftButton);
    });
    QVERIFY(Choose("Prêter"));
}

void Return(const Program &program, int row)
{
    program.ClickTitle(row);
    RightClickTitle(row);
    QVERIFY(Choose("Rendre"));
}

const QString Today = QDate::currentDate().toString(Qt::ISODate);
}   // namespace

class TestLoanWindows : public QObject
{
    Q_OBJECT
private slots:
    void lendAndReturnFromTheWindows();
    void modifyRenamesAndDeleteKeeps();
    void startRecordsLoansMadeElsewhere();
    void damagedBookIsSaidAndTheCatalogueWorks();
};

void TestLoanWindows::lendAndReturnFromTheWindows()
{
    Program program(Films());
    QVERIFY(program.Start());
    // No book yet: the start made none.
    QVERIFY(!LoanBook(program.dir.Path()).Exists());

    Lend(program, 2, "Jean Dupont");
    QCOMPARE(Form1->StatusBar1->PanelText(0), QStringLiteral("casino prêté à Jean Dupont"));
    QCOMPARE(Form1->Label10->text(), QStringLiteral("Jean Dupont"));
    QCOMPARE(Book(program), QStringList{"casino|Jean Dupont|" + Today + "|"});

    Return(program, 2);
    QCOMPARE(Form1->StatusBar1->PanelText(0), QStringLiteral("casino est dispo."));
    QCOMPARE(program.dir.Films().at(2).borrower, QString());
    // brazil, lent before the book existed, comes back: recorded as such.
    Return(program, 1);
    QCOMPARE(Book(program),
             (QStringList{"casino|Jean Dupont|" + Today + "|" + Today, "brazil|Paul|" + Today + " vu|" + Today}));
}

void TestLoanWindows::modifyRenamesAndDeleteKeeps()
{
    Program program(Films());
    QVERIFY(program.Start());
    Lend(program, 0, "Marie");
    program.ClickTitle(0);
    RightClickTitle(0);
    WhenModal([&](QDialog *window) {
        if (window != Form4)
            return;
        Form4->Film->selectAll();
        TypeInto(Form4->Film, "aliens");
        Click(Form4->BitBtn1);
    });
    QVERIFY(Choose("Modifier"));
    QCOMPARE(Form1->StatusBar1->PanelText(0), QStringLiteral("Film Modifié"));
    QCOMPARE(program.Titles().first(), QStringLiteral("aliens"));
    QCOMPARE(Book(program), QStringList{"aliens|Marie|" + Today + "|"});

    program.ClickTitle(0);
    RightClickTitle(0);
    program.dialogs.Answer(true);
    QVERIFY(Choose("Supprimer"));
    QCOMPARE(program.Titles(), (QStringList{"brazil", "casino"}));
    QCOMPARE(Book(program), QStringList{"aliens|Marie|" + Today + "|"});
}

void TestLoanWindows::startRecordsLoansMadeElsewhere()
{
    Program program(Films());
    {
        // A book from an earlier run: alien lent, and brought back since by
        // another program (film.dbf says it is at home).
        Lending::Record(program.dir.Path(), {{"alien", "Zoé", QDate(2026, 1, 5), QDate(), false, false}});
    }
    QVERIFY(program.Start());
    QCOMPARE(Book(program), (QStringList{"alien|Zoé|2026-01-05|" + Today + " vu", "brazil|Paul|" + Today + " vu|"}));
    QCOMPARE(program.Titles(), (QStringList{"alien", "brazil", "casino"}));
}

void TestLoanWindows::damagedBookIsSaidAndTheCatalogueWorks()
{
    Program program(Films());
    QFile book(program.dir.File("pret.dbf"));
    QVERIFY(book.open(QIODevice::WriteOnly));
    book.write("not a table");
    book.close();
    QVERIFY(program.Start());
    QCOMPARE(program.Titles(), (QStringList{"alien", "brazil", "casino"}));
    const QStringList errors = program.dialogs.Errors();
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains("pret.dbf"), qPrintable(errors.first()));
}

FILMOREL_TEST_MAIN(TestLoanWindows)
#include "tst_loanwindows.moc"
