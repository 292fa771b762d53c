// The loan book in and out of other programs: the exchange file's ninth
// column and its restore, a list's day lent, and the button's spreadsheet
// file, which the book leaves byte for byte as it was.
#include "tests/support/CliFixture.h"
#include "tests/support/Catalogue.h"
#include "tests/support/SmallCatalogue.h"

#include "loans/Lending.h"
#include "loans/LoanBook.h"

#include <QFile>
#include <QTest>

namespace {
const QDate Day(2026, 11, 3);

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

Film Lent(const QString &dir, int i, const QString &title, const QString &borrower)
{
    Film film = SmallFilm(dir, i);
    film.title = title;
    film.borrower = borrower;
    return film;
}

// Each entry as one line, to compare books at a glance.
QStringList Book(const QString &dir)
{
    QStringList lines;
    for (const LoanEntry &e : LoanBook(dir).Entries())
        lines << QStringList{e.title, e.borrower, e.lent.toString(Qt::ISODate), e.returned.toString(Qt::ISODate),
                             e.lentSeen ? "vu" : ""}
                     .join('|');
    return lines;
}

// Four films: one out with its day in the book, one whose borrower changed
// elsewhere since the book saw it, one back home, one whose title a
// spreadsheet would run.
void MakeLendingCatalogue(const QString &dir)
{
    MakeCatalogue(dir, {Lent(dir, 1, "heat", "Léa"), Lent(dir, 2, "alien", "Marc"), Lent(dir, 3, "ran", ""),
                        Lent(dir, 4, "=1+1", "Zoé")});
    Lending::Record(dir, {LoanEntry{"ran", "Paul", Day.addDays(-30), Day.addDays(-20)},
                          LoanEntry{"alien", "Paul", Day.addDays(-10), QDate()}, LoanEntry{"heat", "Léa", Day, QDate()},
                          LoanEntry{"=1+1", "Zoé", Day.addDays(1), QDate()}});
}
}   // namespace

class TestLoanExchange : public QObject
{
    Q_OBJECT

private slots:
    void exchangeFileGivesTheDayLent()
    {
        CatalogueDir dir(CatalogueDir::Empty);
        MakeLendingCatalogue(dir.Path());
        const Outcome outcome = Filmorel(dir.Path(), {"export", "--csv", "-"});
        QCOMPARE(outcome.err, QString());
        QCOMPARE(outcome.code, 0);
        QVERIFY(outcome.bytes.startsWith("\xEF\xBB\xBF"));
        const QStringList lines = QString::fromUtf8(outcome.bytes.mid(3)).split("\r\n");
        QCOMPARE(lines[0], QString("Titre,Qualité,Son/Image,Catégorie,Prêté à,Rangement,Description,Affiche,"
                                   "Prêté le"));
        QVERIFY2(lines[1].startsWith("heat,")
                     && lines[1].endsWith(",Léa,r1,Résumé du film 1.," + dir.Path() + "/image/logo.jpg,2026-11-03"),
                 qPrintable(lines[1]));
        QVERIFY2(lines[2].endsWith("logo.jpg,"), qPrintable(lines[2]));   // lent to another since
        QVERIFY2(lines[3].endsWith("logo.jpg,"), qPrintable(lines[3]));   // at home
        QVERIFY2(lines[4].startsWith("'=1+1,") && lines[4].endsWith("logo.jpg,2026-11-04"), qPrintable(lines[4]));
        QCOMPARE(lines.size(), 6);
        QCOMPARE(lines[5], QString());
    }

    // A backup restores the films and, into the book of the catalogue it is
    // restored to, the days of the films out; the CSV and the sheet alike.
    void restoreWritesTheBook_data()
    {
        QTest::addColumn<QString>("option");
        QTest::newRow("csv") << "--csv";
        QTest::newRow("ods") << "--ods";
    }

    void restoreWritesTheBook()
    {
        QFETCH(QString, option);
        CatalogueDir full(CatalogueDir::Empty), empty;
        MakeLendingCatalogue(full.Path());
        const QString file = full.File(option == "--csv" ? "films.csv" : "films.ods");
        QCOMPARE(Filmorel(full.Path(), {"export", option, file}).code, 0);
        const Outcome restored = Filmorel(empty.Path(), {"import", file});
        QCOMPARE(restored.err, QString());
        QCOMPARE(restored.code, 0);
        QVERIFY2(restored.out.contains("Carnet des prêts : 2 dates de prêt reprises."), qPrintable(restored.out));
        QCOMPARE(ReadAllFilms(empty.Path()), ReadAllFilms(full.Path()));
        QCOMPARE(Book(empty.Path()), (QStringList{"heat|Léa|2026-11-03||", "=1+1|Zoé|2026-11-04||"}));

        // Restored again over itself: nothing is written twice.
        const Outcome again = Filmorel(empty.Path(), {"import", "--replace", file});
        QCOMPARE(again.code, 0);
        QVERIFY2(again.out.contains("Carnet des prêts : 0 date de prêt reprise (2 déjà inscrites)."),
                 qPrintable(again.out));
        QCOMPARE(Book(empty.Path()).size(), 2);
    }

    // A file of the eight columns written before the book restores as it
    // did, and makes no book.
    void eightColumnFileRestoresAsBefore()
    {
        CatalogueDir empty;
        WriteFile(empty.File("ancien.csv"), "\xEF\xBB\xBFTitre,Qualit\xC3\xA9,Son/Image,Cat\xC3\xA9gorie,"
                                            "Pr\xC3\xAAt\xC3\xA9 \xC3\xA0,Rangement,Description,Affiche\r\n"
                                            "heat,3,DVD Rip,Policier,L\xC3\xA9"
                                            "a,r1,\"deux\r\nlignes\",/x.jpg\r\n"
                                            "'=1+1,,,,,?,,\r\n");
        const Outcome outcome = Filmorel(empty.Path(), {"import", "ancien.csv"});
        QCOMPARE(outcome.err, QString());
        QCOMPARE(outcome.code, 0);
        QCOMPARE(outcome.out, QString("Fichier d'échange de Filmorel : chaque valeur est reprise telle quelle.\n"
                                      "2 films importés (dont 0 remplacés), 0 ignorés, 0 lignes refusées ; fichier "
                                      "lu en UTF-8.\n"));
        QCOMPARE(ReadAllFilms(empty.Path()),
                 (QList<Film>{{"heat", "/x.jpg", "deux\r\nlignes", "Policier", "r1", "DVD Rip", "3", "Léa"},
                              {"=1+1", "", "", "", "?", "", "", ""}}));
        QVERIFY(!LoanBook(empty.Path()).Exists());
    }

    // A list's day lent goes into the book for the films it lends, in the
    // forms lists write it; what cannot go there stays in the description.
    void listDayLent_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QStringList>("book");
        QTest::addColumn<QString>("description");   // of the one film
        QTest::addColumn<QString>("said");          // in the report
        const QString none = NoDescription;
        QTest::newRow("ISO") << QByteArray("Title,Loaned To,Loan Date\nHeat,Paul,2024-01-02\n")
                             << QStringList{"heat|Paul|2024-01-02||"} << none
                             << "« Loan Date » → date du prêt (carnet des prêts)";
        QTest::newRow("ISO with a time") << QByteArray("Title,Loaned To,Loan Date\nHeat,Paul,2024-01-02 18:30:00\n")
                                         << QStringList{"heat|Paul|2024-01-02||"} << none
                                         << "Carnet des prêts : 1 date de prêt reprise.";
        QTest::newRow("French, day first") << QString("Titre;Prêté à;Date de prêt\nheat;Paul;02/01/2024\n").toUtf8()
                                           << QStringList{"heat|Paul|2024-01-02||"} << none << "";
        QTest::newRow("dotted") << QString("Titre;Emprunteur;Prêté le\nheat;Paul;2.1.2024\n").toUtf8()
                                << QStringList{"heat|Paul|2024-01-02||"} << none << "";
        QTest::newRow("no day a calendar has") << QByteArray("Title,Loaned To,Loan Date\nHeat,Paul,31/02/2024\n")
                                               << QStringList() << "Loan Date : 31/02/2024"
                                               << "ligne 2 : « Loan Date » (« 31/02/2024 ») n'est pas une date";
        QTest::newRow("a word") << QByteArray("Title,Loaned To,Loan Date\nHeat,Paul,last week\n") << QStringList()
                                << "Loan Date : last week"
                                << "gardé dans la description";
        QTest::newRow("a film at home") << QByteArray("Title,Loaned To,Loan Date\nHeat,Disponible,2024-01-02\n")
                                        << QStringList() << "Loan Date : 2024-01-02"
                                        << "pour un film qui n'est pas prêté : gardé dans la description";
        QTest::newRow("no borrower column: a line as before")
            << QByteArray("Title,Loan Date\nHeat,2024-01-02\n") << QStringList() << "Loan Date : 2024-01-02"
            << "Colonnes ajoutées à la description (« colonne : valeur ») : « Loan Date ».";
    }

    void listDayLent()
    {
        QFETCH(QByteArray, list);
        QFETCH(QStringList, book);
        QFETCH(QString, description);
        QFETCH(QString, said);
        CatalogueDir dir;
        WriteFile(dir.File("liste.csv"), list);
        const Outcome outcome = Filmorel(dir.Path(), {"import", "liste.csv"});
        QCOMPARE(outcome.err, QString());
        QCOMPARE(outcome.code, 0);
        QVERIFY2(outcome.out.contains(said), qPrintable(outcome.out));
        QCOMPARE(Book(dir.Path()), book);
        const QList<Film> films = ReadAllFilms(dir.Path());
        QCOMPARE(films.size(), 1);
        QCOMPARE(films[0].description, description);
    }

    // The same film twice in a list: the copy that brings the borrower
    // brings its day; --dry-run writes no book.
    void foldedCopyAndDryRun()
    {
        CatalogueDir dir;
        WriteFile(dir.File("liste.csv"), "Title,Year,Loaned To,Loan Date\nHeat,1995,,\nHeat,1995,Paul,2024-01-02\n");
        const Outcome dry = Filmorel(dir.Path(), {"import", "--dry-run", "liste.csv"});
        QVERIFY2(dry.out.contains("Carnet des prêts : 1 date de prêt reprise."), qPrintable(dry.out));
        QVERIFY(!LoanBook(dir.Path()).Exists());
        QCOMPARE(Filmorel(dir.Path(), {"import", "liste.csv"}).code, 0);
        QCOMPARE(Book(dir.Path()), QStringList{"heat|Paul|2024-01-02||"});
    }

    // The button's file holds no day lent: a book beside the table changes
    // none of its bytes.
    void spreadsheetFileUnchangedByTheBook()
    {
        CatalogueDir dir(CatalogueDir::Empty);
        MakeCatalogue(dir.Path(), {Lent(dir.Path(), 1, "heat", "Léa"), Lent(dir.Path(), 2, "ran", "")});
        QCOMPARE(Filmorel(dir.Path(), {"export", "sans.xls"}).code, 0);
        Lending::Record(dir.Path(), {LoanEntry{"ran", "Paul", Day.addDays(-30), Day.addDays(-20)},
                                     LoanEntry{"heat", "Léa", Day, QDate()}});
        QVERIFY(LoanBook(dir.Path()).Exists());
        QCOMPARE(Filmorel(dir.Path(), {"export", "avec.xls"}).code, 0);
        const QByteArray expected = "Titre Film \t Qualit\xe9 Globale \t Son/Image \t Type \t Disponibilit\xe9 \t "
                                    "Rangement\r\n"
                                    "heat \t ** \t DVD Rip \t Action \t L\xe9"
                                    "a \t r1 \r\n"
                                    "ran \t *** \t DVD Rip \t Action \t Dispo \t r2 \r\n";
        QCOMPARE(ReadAll(dir.File("sans.xls")), expected);
        QCOMPARE(ReadAll(dir.File("avec.xls")), expected);
    }
};

QTEST_GUILESS_MAIN(TestLoanExchange)
#include "tst_loanexchange.moc"
