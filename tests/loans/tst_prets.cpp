// filmorel prets, run as a script runs it: the films out, the history, the
// late ones and the CSV, on a catalogue whose book was written by the engine.
#include "tests/support/CliFixture.h"
#include "tests/support/Catalogue.h"
#include "tests/support/SmallCatalogue.h"

#include "loans/Lending.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Dates are counted back from the real day, so the ages in the expected texts stay the same
// whenever the tests run.
const QDate Today = QDate::currentDate();

// The form of a day in the tables meant for reading; the CSV uses Iso() instead.
QString Short(int daysAgo)
{
    return Today.addDays(-daysAgo).toString("dd/MM/yyyy");
}

QString Iso(int daysAgo)
{
    return Today.addDays(-daysAgo).toString(Qt::ISODate);
}

// Starts from the i-th small film and replaces title and borrower. An empty borrower means the
// film is at home.
Film Lent(const QString &dir, int i, const QString &title, const QString &borrower)
{
    Film film = SmallFilm(dir, i);
    film.title = title;
    film.borrower = borrower;
    return film;
}

// Days are given as ages. A negative `backAgo` leaves the return date null, so the loan is still
// out; 0 would mean returned today. `seen` applies to the lending only.
LoanEntry Entry(const QString &title, const QString &borrower, int lentAgo, int backAgo = -1, bool seen = false)
{
    LoanEntry entry{title, borrower, Today.addDays(-lentAgo), backAgo < 0 ? QDate() : Today.addDays(-backAgo)};
    entry.lentSeen = seen;
    return entry;
}

// Five films: two late (one of them seen out by the program, not lent
// through it), one lent lately, one lent by another program and not in the
// book yet, one back home; the book in the order things happened.
void MakeLendingCatalogue(const QString &dir)
{
    // The catalogue's order differs from the order of lending, so a list that merely followed the
    // catalogue would fail the oldest-first test.
    MakeCatalogue(dir, {Lent(dir, 1, "heat", "Léa"), Lent(dir, 2, "alien", "Paul"), Lent(dir, 3, "vertigo", "Marc"),
                        Lent(dir, 4, "ran", QString()), Lent(dir, 5, "psychose, 1960", "Zoé")});
    // Only "ran" is closed: lent 90 days ago and back 60 days ago, so it was out for 30 days.
    // "vertigo" is left out on purpose, to have a borrower in the catalogue without an entry in
    // the book.
    Lending::Record(dir, {Entry("ran", "Paul", 90, 60), Entry("alien", "Paul", 44),
                          Entry("psychose, 1960", "Zoé", 40, -1, true), Entry("heat", "Léa", 3)});
}
}   // namespace

// Each test fills a new catalogue folder, runs the program on it and compares standard output,
// standard error and exit status. Lateness in the expected texts rests on a delay of 30 days,
// except in the last test, which sets its own.
class TestPrets : public QObject
{
    Q_OBJECT

private slots:
    // Which films are out comes from the catalogue, and the days come from the book. So "ran",
    // back home, is absent, while "vertigo" is listed last with "?" as its age.
    void filmsOutOldestFirst()
    {
        CatalogueDir dir(CatalogueDir::Empty);
        MakeLendingCatalogue(dir.Path());
        const Outcome outcome = Filmorel(dir.Path(), {"prets"});
        // Checked before the output, so that a failed run shows its message first.
        QCOMPARE(outcome.err, QString());
        QCOMPARE(outcome.code, 0);
        // Each column is as wide as its longest cell plus two blanks; here "pas dans le carnet"
        // sets the width of the third. The lateness is 44 - 30 = 14 for "alien" and at least 40 -
        // 30 = 10 for "psychose, 1960", whose lending was only seen.
        QCOMPARE(outcome.out, QString("Titre           Prêté à  Prêté le            Jours\n"
                                      "alien           Paul     %1          44     en retard de 14 jours\n"
                                      "psychose, 1960  Zoé      vu le %2    40     en retard d'au moins 10 jours\n"
                                      "heat            Léa      %3          3\n"
                                      "vertigo         Marc     pas dans le carnet  ?\n"
                                      "4 films prêtés, 2 en retard.\n")
                                  .arg(Short(44), Short(40), Short(3)));
    }

    // Only the late ones, for a daily script: exit status 1 while there is one.
    void lateOnes_data()
    {
        QTest::addColumn<bool>("book");
        QTest::addColumn<QString>("out");
        QTest::addColumn<int>("code");
        // Without the "vertigo" row the date column shrinks to fit "vu le" and a date, so widths
        // follow the rows shown and not the whole catalogue.
        QTest::newRow("two late") << true
                                  << QString("Titre           Prêté à  Prêté le          Jours\n"
                                             "alien           Paul     %1        44     en retard de 14 jours\n"
                                             "psychose, 1960  Zoé      vu le %2  40     en retard d'au moins 10 "
                                             "jours\n"
                                             "2 films en retard.\n")
                                         .arg(Short(44), Short(40))
                                  << 1;
        // A film lent without an entry in the book has no known day, so it cannot be counted late,
        // and the status stays 0.
        QTest::newRow("no book: no day, none late") << false << "Aucun film en retard.\n" << 0;
    }

    void lateOnes()
    {
        QFETCH(bool, book);
        QFETCH(QString, out);
        QFETCH(int, code);
        CatalogueDir dir(CatalogueDir::Empty);
        // The second branch records no loan, so "heat" has a borrower but no entry.
        if (book)
            MakeLendingCatalogue(dir.Path());
        else
            MakeCatalogue(dir.Path(), {Lent(dir.Path(), 1, "heat", "Léa")});
        const Outcome outcome = Filmorel(dir.Path(), {"prets", "--retard"});
        // Status 1 here reports late films, not a failure, so standard error must be empty in both
        // rows.
        QCOMPARE(outcome.err, QString());
        QCOMPARE(outcome.out, out);
        QCOMPARE(outcome.code, code);
    }

    void history_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("out");
        // The days of a closed loan stop at its return: 90 - 60 = 30 for "ran". Those of an open
        // one run to today.
        QTest::newRow("every entry, in the book's order")
            << QStringList{"prets", "--historique"}
            << QString("Titre           Prêté à  Prêté le          Rendu le    Jours\n"
                       "ran             Paul     %1        %2  30\n"
                       "alien           Paul     %3        pas rendu   44\n"
                       "psychose, 1960  Zoé      vu le %4  pas rendu   40\n"
                       "heat            Léa      %5        pas rendu   3\n")
                   .arg(Short(90), Short(60), Short(44), Short(40), Short(3));
        QTest::newRow("one film, in any case") << QStringList{"prets", "--historique", "RAN"}
                                               << QString("Titre  Prêté à  Prêté le    Rendu le    Jours\n"
                                                          "ran    Paul     %1  %2  30\n")
                                                      .arg(Short(90), Short(60));
        // The title is in the catalogue, so an empty history is a normal answer: a sentence on
        // standard output and status 0. A title unknown to both is refused with status 1, as the
        // refusals show.
        QTest::newRow("a film the book has not seen lent")
            << QStringList{"prets", "--historique", "vertigo"} << "Aucun prêt de « vertigo » dans le carnet.\n";
    }

    void history()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, out);
        CatalogueDir dir(CatalogueDir::Empty);
        MakeLendingCatalogue(dir.Path());
        const Outcome outcome = Filmorel(dir.Path(), args);
        QCOMPARE(outcome.err, QString());
        QCOMPARE(outcome.out, out);
        QCOMPARE(outcome.code, 0);
    }

    // The CSV follows export --csv: the mark, commas, quotes where needed,
    // an apostrophe before what a spreadsheet would run, CR LF.
    void csv()
    {
        CatalogueDir dir(CatalogueDir::Empty);
        // The first title begins like a formula and must get an apostrophe. The second holds both
        // quotes and a comma, so it is enclosed in quotes and its own are doubled.
        MakeCatalogue(dir.Path(), {Lent(dir.Path(), 1, "=1+1", "Léa"), Lent(dir.Path(), 2, "a \"b\", c", "Paul")});
        // With a delay of 30, 31 days is just late and 2 days is not, so the last column reads 1
        // and 0.
        Lending::Record(dir.Path(), {Entry("a \"b\", c", "Paul", 31), Entry("=1+1", "Léa", 2)});
        Outcome outcome = Filmorel(dir.Path(), {"prets", "--csv"});
        QCOMPARE(outcome.err, QString());
        QCOMPARE(outcome.code, 0);
        // Raw bytes are compared, not decoded text, so the leading mark, the UTF-8 and the CR LF
        // are all checked. "Prêt vu" stays empty for a loan that was recorded and not merely seen.
        QCOMPARE(outcome.bytes, "\xEF\xBB\xBF"
                                    + QString("Titre,Prêté à,Prêté le,Prêt vu,Jours,Retard\r\n"
                                              "\"a \"\"b\"\", c\",Paul,%1,,31,1\r\n"
                                              "'=1+1,Léa,%2,,2,0\r\n")
                                          .arg(Iso(31), Iso(2))
                                          .toUtf8());
        // The history replaces the lateness column with two for the return. For an open loan these
        // are empty, which, with the empty "Prêt vu", makes four commas in a row before the days.
        outcome = Filmorel(dir.Path(), {"prets", "--csv", "--historique"});
        QCOMPARE(outcome.bytes, "\xEF\xBB\xBF"
                                    + QString("Titre,Prêté à,Prêté le,Prêt vu,Rendu le,Retour vu,Jours\r\n"
                                              "\"a \"\"b\"\", c\",Paul,%1,,,,31\r\n"
                                              "'=1+1,Léa,%2,,,,2\r\n")
                                          .arg(Iso(31), Iso(2))
                                          .toUtf8());
    }

    // Options that do not go together give status 2; a well-formed request for an unknown title
    // gives 1.
    void refusals_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("err");
        QTest::newRow("history has no lateness")
            << QStringList{"prets", "--historique", "--retard"} << 2 << "--historique et --retard s'excluent";
        QTest::newRow("a title without --historique")
            << QStringList{"prets", "heat"} << 2 << "Un titre ne va qu'avec --historique";
        QTest::newRow("a title neither lent nor in the catalogue")
            << QStringList{"prets", "--historique", "inconnu"} << 1 << "Aucun film « inconnu » dans le catalogue";
    }

    void refusals()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, err);
        CatalogueDir dir(CatalogueDir::Empty);
        MakeLendingCatalogue(dir.Path());
        // Taken after the catalogue is made and before the run, so any difference later comes from
        // the program.
        const QByteArray before = dir.Fingerprint();
        const Outcome outcome = Filmorel(dir.Path(), args);
        // Only part of the message is required, so wording around it may change.
        QVERIFY2(outcome.err.contains(err), qPrintable(outcome.err));
        // A script that reads standard output must not take a refusal for a list.
        QCOMPARE(outcome.out, QString());
        QCOMPARE(outcome.code, code);
        QCOMPARE(dir.Fingerprint(), before);   // a listing writes nothing
    }

    // The delay is the settings file's, beside the program: a copy of it in
    // a folder of its own, so that no other test sees that file.
    void delayFromTheSettingsFile()
    {
        QTemporaryDir bin;
        const QString program = bin.filePath("filmorel");
        QVERIFY(QFile::copy(FILMOREL_EXE, program));
        // The owner needs the right to execute, or the copy could not be started below.
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile ini(bin.filePath("filmorel.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // "heat" has been out for 3 days: late by 3 - 2 = 1 under this delay, but absent from the
        // list under 30.
        ini.write("[Parametres]\r\nPlan=1\r\n[Prets]\r\nDelai=2\r\n");
        ini.close();
        CatalogueDir dir(CatalogueDir::Empty);
        MakeLendingCatalogue(dir.Path());
        QProcess p;
        p.setProcessEnvironment(WithoutDisplay());
        // The working directory is the catalogue's and holds no settings file from this test, so a
        // delay of 2 can only come from the file beside the copy.
        p.setWorkingDirectory(dir.Path());
        p.start(program, {"prets", "--retard", "--csv"});
        QVERIFY(p.waitForFinished(30000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        // The line ends on both sides make this match a whole line, not a part of one.
        QVERIFY2(out.contains(QString("\r\nheat,Léa,%1,,3,1\r\n").arg(Iso(3))), qPrintable(out));
        // Status 1 for late films holds with --csv too.
        QCOMPARE(p.exitCode(), 1);
    }
};

QTEST_GUILESS_MAIN(TestPrets)
#include "tst_prets.moc"
