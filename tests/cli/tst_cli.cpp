// The command-line companion as a script runs it: the real executable with
// no display, its output, its exit status and what the files hold after.
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QtTest>

#include "tests/support/CliFixture.h"
#include "upkeep/Check.h"
#include "dbase/DbfHeader.h"
#include "catalogue/FilmTable.h"
#include "dbase/Journal.h"
#include "dbase/Notices.h"
#include "exchange/ExchangeFile.h"
#include "exchange/SpreadsheetExport.h"
#include "upkeep/Pack.h"
#include "upkeep/PackRecovery.h"
#include "files/Presence.h"
#include "files/DiskEvents.h"
#include "error/Exception.h"
#include "tests/support/Catalogue.h"
#include "tests/support/FileBytes.h"
#include "tests/support/Failures.h"
#include "tests/support/OtherReaders.h"
#include "tests/support/SmallCatalogue.h"

namespace {

using Damage = std::function<void(const QString &dir)>;

// A committed foreign table as the catalogue's film.dbf and its memo file.
void CopyFixture(const QString &name, const QString &dir)
{
    // Takes every file whose base name is exactly `name`: the pattern "libreoffice.*" does not
    // catch libreoffice_plain.dbf, because a dot must follow the name. A table and its memo file
    // thus arrive together, each keeping its own extension, so dbase4.dbt becomes film.dbt.
    const QDir fixtures(SourceRoot() + "/tests/fixtures/dbf");
    for (const QString &f : fixtures.entryList({name + ".*"}, QDir::Files)) {
        const QString target = dir + "/film." + f.section('.', -1);
        // QFile::copy refuses to write over an existing file, so whatever film table was made
        // there earlier has to go first.
        QFile::remove(target);
        // QVERIFY leaves only this helper when it fails. The calling test is marked as failed but
        // goes on running.
        QVERIFY(QFile::copy(fixtures.filePath(f), target));
        // A copy takes on the permissions of its source. Owner write is set so that a row can
        // patch the table even when the fixture itself is read-only.
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    }
}

}   // namespace

// Qt Test runs the private slots in their order here and calls a slot once for each row that its
// "_data" twin adds, so the two names must change together. The class has no fields and no setup
// or cleanup slot: every test builds its own temporary directory, and no test relies on what
// another left.
class TestCli : public QObject
{
    Q_OBJECT

private slots:
    void helpAndErrorsNeedNoDisplay();
    void checkFindsDamage_data();
    void checkFindsDamage();
    void checkFindsNothingInHealthyTables();
    void checkOnForeignTablesReportsOnlyTheirPosters_data();
    void checkOnForeignTablesReportsOnlyTheirPosters();
    void exportWritesTheButtonsBytes();
    void exportImportExportRoundTrip();
    void importsLibreOfficeCsv_data();
    void importsLibreOfficeCsv();
    void importChecksEveryLine_data();
    void importChecksEveryLine();
    void importWritesNothingWhenTheTableRefuses();
    void packDropsDeletedRecordsAndDeadBlocks_data();
    void packDropsDeletedRecordsAndDeadBlocks();
    void packRefusesWhileTheCatalogueIsOpen();
    void packRefusesADamagedTable();
    void exportToStandardOutputKeepsWhatItHolds_data();
    void exportToStandardOutputKeepsWhatItHolds();
    void closedStandardFilesAreNeverTheTable_data();
    void closedStandardFilesAreNeverTheTable();
    void exportWritesControlCharactersAsBlanks_data();
    void exportWritesControlCharactersAsBlanks();
    void exportWritesFormulasAsTexts();
    void exportEncoding_data();
    void exportEncoding();
    void commandWords_data();
    void commandWords();
    void reportsOnStandardOutput_data();
    void reportsOnStandardOutput();
    void generalHelpNamesEveryCommandAndOption();
    void reasonsInFrenchAndShort_data();
    void reasonsInFrenchAndShort();
    void engineNoticesOnStandardError();
    void openWaitsForAPackInProgress();
    void overlongDescriptionRefusesItsLine();
    void refusedImportLeavesTheFilesAsTheyWere();
    void exportOntoAWriteProtectedFile_data();
    void exportOntoAWriteProtectedFile();
    void exportThroughAnOpenDescriptorLeavesItOpen_data();
    void exportThroughAnOpenDescriptorLeavesItOpen();
    void windowModuleThatIsNoModule_data();
    void windowModuleThatIsNoModule();
};

void TestCli::helpAndErrorsNeedNoDisplay()
{
    // The directory holds no film.dbf. Help must work without one, and the later calls tell the
    // statuses apart: 0 for help, 1 for a command that could not do its work, 2 for a wrong
    // command line.
    QTemporaryDir dir;
    Outcome help = Filmorel(dir.path(), {"--help"});
    QCOMPARE(help.code, 0);
    QVERIFY(help.out.contains("--catalogue DOSSIER"));
    QVERIFY(help.out.contains("import FICHIER"));

    // Without --catalogue the working directory is taken as the catalogue, so the missing table is
    // looked for in this empty directory.
    Outcome none = Filmorel(dir.path(), {"check"});
    QCOMPARE(none.code, 1);
    QVERIFY2(none.err.startsWith("Aucun catalogue film.dbf dans le dossier"), qPrintable(none.err));

    Outcome unknown = Filmorel(dir.path(), {"--vite"});
    QCOMPARE(unknown.code, 2);
    QVERIFY(unknown.err.contains("Option inconnue : --vite"));

    // The folder "ailleurs" is never created: a missing catalogue folder ends with status 1 like a
    // missing table, not with the 2 of a usage error.
    Outcome missing = Filmorel(dir.path(), {"--catalogue", dir.filePath("ailleurs"), "pack"});
    QCOMPARE(missing.code, 1);
    QVERIFY(missing.err.contains("n'existe pas"));
}

void TestCli::checkFindsDamage_data()
{
    // Each row carries a function that spoils a sound catalogue, so a row is free to patch bytes,
    // drive the engine, delete a file or put another table in place. The second column is text
    // that the report must contain.
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<QString>("finding");

    const auto dbf = [](const QString &dir) { return dir + "/film.dbf"; };
    const auto dbt = [](const QString &dir) { return dir + "/film.dbt"; };
    // Bytes 4 to 7 of a DBF header are the record count, low byte first. The small catalogue holds
    // three films, so 2 hides one of them.
    QTest::newRow("count lower than the records held") << Damage([=](const QString &d) { Patch(dbf(d), 4, Le32(2)); })
                                                       << "l'en-tête annonce 2 fiches mais le fichier en contient 3";
    // The same field raised to 5 promises two records that the file does not have. The report uses
    // another wording for this direction.
    QTest::newRow("count higher than the records held")
        << Damage([=](const QString &d) { Patch(dbf(d), 4, Le32(5)); })
        << "l'en-tête annonce 5 fiches mais le fichier n'en contient que 3";
    // Bytes 10 and 11 are the record length, low byte first: 4A 02 is 0x024A, or 586, one more
    // than the 585 bytes that the columns and the deletion flag add up to.
    QTest::newRow("record length against the columns")
        << Damage([=](const QString &d) { Patch(dbf(d), 10, QByteArray("\x4A\x02", 2)); })
        << "la longueur d'enregistrement de l'en-tête (586 octets) ne correspond pas aux colonnes (585 octets";
    // Byte 29 of the header is the language driver, which tells the character set of the texts.
    // The report must quote the unsupported value in hexadecimal.
    QTest::newRow("unknown code page") << Damage([=](const QString &d) { Patch(dbf(d), 29, "\x7B"); })
                                       << "jeu de caractères non pris en charge (pilote de langue 0x7b)";
    // The journal is a real one: the engine itself writes it during an edit, which is then broken
    // off before it is finished.
    QTest::newRow("leftover journal")
        << Damage([](const QString &d) {
               Table table;
               table.SetDatabaseName(d);
               table.SetTableName("film.dbf");
               table.SetActive(true);
               table.First();
               table.Edit();
               table.FieldByName("Dispo").SetAsString("Paul");
               // While installed, this object interrupts the work on the disk by throwing Stop,
               // which comes out of Post() once the journal is written and leaves the journal
               // beside the table.
               StopAfterJournal stop;
               DiskEvents::Install(&stop);
               try {
                   table.Post();
               } catch (const StopAfterJournal::Stop &) {
               }
               // The installed pointer is to a local object, so it is taken out before that
               // object's scope ends. Otherwise later disk work in this process would call into a
               // dead object.
               DiskEvents::Install(nullptr);
           })
        << "un journal de modification inachevée reste à côté de la table (.film.dbf.journal) : le programme le "
           "terminera à sa prochaine ouverture";
    // Begins like the row before, but the table changes once the journal is there, and the report
    // must then announce the opposite outcome: the edit will not be finished.
    QTest::newRow("a journal another program changed the table under")
        << Damage([](const QString &d) {
               Table table;
               table.SetDatabaseName(d);
               table.SetTableName("film.dbf");
               table.SetActive(true);
               table.First();
               table.Edit();
               table.FieldByName("Dispo").SetAsString("Paul");
               StopAfterJournal stop;
               DiskEvents::Install(&stop);
               try {
                   table.Post();
               } catch (const StopAfterJournal::Stop &) {
               }
               DiskEvents::Install(nullptr);
               // The first byte of a record is its deletion flag, so the title starts at kHeader +
               // 1: "film 0" becomes "Film 0". The patch has to come after the interrupted Post(),
               // for the journal to have been written against the old bytes.
               Patch(d + "/film.dbf", kHeader + 1, "F");   // another program renames the film
           })
        << "un journal de modification inachevée reste à côté de la table (.film.dbf.journal), mais un autre "
           "programme a changé la table depuis : le programme ne terminera pas cette modification et mettra son "
           "journal de côté à sa prochaine ouverture.";
    // The right name does not make a journal: the content is judged too, and a file that fails is
    // announced as one to be put aside without touching the table.
    QTest::newRow("no journal under the journal's name")
        << Damage([](const QString &d) { WriteFile(Journal::PathFor(d + "/film.dbf"), "FLMJ0001 whatever"); })
        << "le fichier .film.dbf.journal n'est pas un journal de modification de Filmorel : le programme le mettra "
           "de côté à sa prochaine ouverture, sans toucher à la table";
    // The memo file is cut in blocks of 512 bytes and block 0 is its header, so the first text
    // starts at 512. "Résumé du film 0." takes 17 bytes in Windows-1252, hence 512 + 17 is the
    // place of its end mark, which "xx" overwrites.
    QTest::newRow("text without end mark runs into the next")
        << Damage([=](const QString &d) { Patch(dbt(d), 512 + 17, "xx"); })
        << "fiche 1, colonne Descrip : le texte au bloc 1 n'a pas de marque de fin (1A) et court dans le texte suivant";
    // Block 3 holds the last text. With its end mark gone there is no following text to run into,
    // so the report names the end of the file instead.
    QTest::newRow("text without end mark runs to the end")
        << Damage([=](const QString &d) { Patch(dbt(d), 3 * 512 + 17, "xx"); })
        << "fiche 3, colonne Descrip : le texte au bloc 3 n'a pas de marque de fin (1A) et court jusqu'à la fin";
    // A memo pointer is ten characters of text, here right-aligned digits. The memo file has four
    // blocks, 0 to 3, so block 99 lies outside it. Adding kRecord once reaches the second film.
    QTest::newRow("pointer past the memo file")
        << Damage([=](const QString &d) { Patch(dbf(d), kHeader + kRecord + kDescrip, "        99"); })
        << "fiche 2, colonne Descrip : pointe au bloc 99, hors du fichier mémo (4 blocs)";
    // The expected text stops at the opening quotation mark, so the row does not fix how the
    // faulty pointer itself is displayed.
    QTest::newRow("pointer that is no number")
        << Damage([=](const QString &d) { Patch(dbf(d), kHeader + kDescrip, "   1x     "); })
        << "fiche 1, colonne Descrip : le pointeur de mémo « ";
    QTest::newRow("memo file missing") << Damage([=](const QString &d) { QFile::remove(dbt(d)); })
                                       << "le fichier mémo de la table (.dbt) est introuvable";
    // dBASE IV texts carry their length: past the end, or absurd.
    QTest::newRow("dBASE IV length past the end") << Damage([=](const QString &d) {
        // The damage runs after the small catalogue is made, so this replaces its table and memo
        // file with the dBASE IV pair before the patch.
        CopyFixture("dbase4", d);
        // In a dBASE IV memo the length stands at byte 4 of the block and counts the block's own
        // header of 8 bytes. A stored 5000 is thus reported as 5000 - 8 = 4992 bytes of text.
        Patch(dbt(d), 512 + 4, Le32(5000));
    }) << "le texte au bloc 1 annonce 4992 octets, au-delà de la fin du fichier mémo";
    QTest::newRow("dBASE IV length of 2 GB") << Damage([=](const QString &d) {
        CopyFixture("dbase4", d);
        // 0x80000000 no longer fits a signed 32-bit number. The report must give 2147483648 - 8 =
        // 2147483640, not a negative length.
        Patch(dbt(d), 512 + 4, Le32(0x80000000u));
    }) << "le texte au bloc 1 annonce 2147483640 octets, au-delà de la fin du fichier mémo";
    QTest::newRow("dBASE IV length below its own header") << Damage([=](const QString &d) {
        CopyFixture("dbase4", d);
        // A length of 3 is less than the 8 bytes of header it must include. Subtracting them would
        // go below zero, so the stored value is reported as it is.
        Patch(dbt(d), 512 + 4, Le32(3));
    }) << "le texte au bloc 1 annonce une longueur impossible (3 octets)";
    // Values the windows would never have written.
    QTest::newRow("title twice") << Damage([=](const QString &d) { Patch(dbf(d), kHeader + kRecord + 1, "film 0"); })
                                 << "fiche 2 : le titre « film 0 » figure déjà à la fiche 1";
    QTest::newRow("location twice") << Damage([=](const QString &d) {
        // Skips two records, then the deletion flag (1) and the columns before the location: title
        // 100, poster 254, description pointer 10, category 30. The location thus starts at byte
        // 395 of the record.
        Patch(dbf(d), kHeader + 2 * kRecord + 1 + 100 + 254 + 10 + 30, "r0");
    }) << "fiche 3 : l'emplacement « r0 » est déjà celui de la fiche 1";
    QTest::newRow("control character in a title")
        << Damage([=](const QString &d) { Patch(dbf(d), kHeader + 1 + 4, "\t"); })
        << "fiche 1, colonne Film : caractère de contrôle dans une valeur d'une seule ligne";
    // Only the file on the disk goes; the table keeps its path. The finding is therefore about the
    // value in the poster column, not about the structure of the table.
    QTest::newRow("poster file missing") << Damage([](const QString &d) { QFile::remove(d + "/image/logo.jpg"); })
                                         << "fiche 1, colonne Affiche : l'affiche « ";
}

void TestCli::checkFindsDamage()
{
    QFETCH(Damage, damage);
    QFETCH(QString, finding);
    CatalogueDir dir(CatalogueDir::Empty);
    MakeSmallCatalogue(dir.Path());
    damage(dir.Path());
    // Taken after the damage, so that the comparison at the end is against the spoilt files: check
    // must leave even these exactly as it found them, journal included.
    const QByteArray before = dir.Fingerprint();

    const Outcome outcome = Filmorel(dir.Path(), {"check"});
    QCOMPARE(outcome.code, 1);
    // Only containment is asked for, because one damaged byte may lead to more than one finding.
    QVERIFY2(outcome.out.contains(finding), qPrintable(outcome.out));
    // The line break required before the number proves that at least one finding stands above the
    // total. The optional letters accept both the singular and the plural.
    QVERIFY2(outcome.out.contains(QRegularExpression("\\n\\d+ problèmes? trouvés? dans le catalogue\\.\\n$")),
             qPrintable(outcome.out));
    // Findings are the report of the command and go to standard output, even though the status is
    // 1.
    QCOMPARE(outcome.err, QString());
    // Nothing repaired, nothing replayed.
    QCOMPARE(dir.Fingerprint(), before);
}

void TestCli::checkFindsNothingInHealthyTables()
{
    CatalogueDir dir(CatalogueDir::Empty);
    MakeSmallCatalogue(dir.Path());
    Outcome outcome = Filmorel(dir.Path(), {"check"});
    QCOMPARE(outcome.code, 0);
    QCOMPARE(outcome.out, QStringLiteral("Aucun problème trouvé.\n"));

    // After changes by the engine and by python3-dbf, from another directory.
    MakeWornCatalogue(dir.Path());
    // Stays false unless the script reports success, so a missing interpreter or module fails the
    // test instead of letting it pass on a table that Python never changed.
    bool ok = false;
    RunPython("python_write.py", {dir.File()}, &ok);
    QVERIFY(ok);
    // The command now runs in a directory that has no table, so it can succeed only through
    // --catalogue.
    QTemporaryDir elsewhere;
    outcome = Filmorel(elsewhere.path(), {"--catalogue", dir.Path(), "check"});
    QCOMPARE(outcome.code, 0);
    QCOMPARE(outcome.err, QString());
}

void TestCli::checkOnForeignTablesReportsOnlyTheirPosters_data()
{
    QTest::addColumn<QString>("fixture");
    // The name serves twice: as the label of the row and as the base name of the fixture to load.
    for (const char *name :
         {"libreoffice", "libreoffice_plain", "db3_cp1252", "db3_cp850", "dbase4", "dbase7", "foxpro"})
        QTest::newRow(name) << name;
}

void TestCli::checkOnForeignTablesReportsOnlyTheirPosters()
{
    // Their posters name files of another machine; nothing else is wrong.
    QFETCH(QString, fixture);
    CatalogueDir dir(CatalogueDir::Empty);
    dir.UseFixture(fixture);
    const Outcome outcome = Filmorel(dir.Path(), {"check"});
    QStringList lines = outcome.out.split('\n', Qt::SkipEmptyParts);
    // takeLast() removes the total from the list while checking it, so that the loop below meets
    // findings only.
    QVERIFY2(lines.takeLast().contains(QRegularExpression("^\\d+ problèmes? trouvés? dans le catalogue\\.$")),
             qPrintable(outcome.out));
    // Every remaining line must be about a poster that cannot be found; any other finding fails
    // the row. Case is ignored because the tables spell their column names differently: both
    // AFFICHE and Affiche pass.
    for (const QString &line : lines)
        QVERIFY2(line.contains(QRegularExpression("^fiche \\d+, colonne AFFICHE : l'affiche « .* » est introuvable\\.$",
                                                  QRegularExpression::CaseInsensitiveOption)),
                 qPrintable(line));
}

void TestCli::exportWritesTheButtonsBytes()
{
    CatalogueDir dir(CatalogueDir::Empty);
    // The values of a film stand in this order: title, poster, description, category, location,
    // sound and image, quality, borrower. Between them the two films cover an available film with
    // a location and a lent one whose location is "?".
    MakeCatalogue(dir.Path(),
                  {{"la rivière aux saules", "/x.jpg", "Une description", "Aventure", "a12", "DVD Rip", "3", ""},
                   {"nuit sur la lagune", "/x.jpg", "", "Policier", "?", "DVD Rip / Son Screemer", "4", "mon frère"}});
    const Outcome outcome = Filmorel(dir.Path(), {"export", "films.xls"});
    QCOMPARE(outcome.code, 0);
    QCOMPARE(outcome.out, QStringLiteral("2 films exportés dans films.xls.\n"));
    // The raw bytes are compared, because the encoding and the separators are part of the format:
    // é is the single byte E9 of Windows-1252, columns are parted by blank, tab, blank, and lines
    // end with CR LF.
    const QByteArray file = ReadAll(dir.File("films.xls"));
    QVERIFY(file.startsWith("Titre Film \t Qualit\xe9 Globale \t Son/Image \t Type \t Disponibilit\xe9 \t Rangement\r\n"
                            "la rivi\xe8re aux saules \t *** \t DVD Rip \t Aventure \t Dispo \t a12 \r\n"));
    // Quality 4 is written as four stars, and a lent film shows its borrower where an available
    // one shows "Dispo".
    QVERIFY(
        file.endsWith("nuit sur la lagune \t **** \t DVD Rip / Son Screemer \t Policier \t mon fr\xe8re \t ? \r\n"));

    // To standard output, for a pipe.
    const Outcome piped = Filmorel(dir.Path(), {"export", "-"});
    QCOMPARE(piped.code, 0);
    // The piped form has to match the file byte for byte, which also shows that the message with
    // the count is not mixed into standard output there.
    QCOMPARE(piped.bytes, file);
}

void TestCli::exportImportExportRoundTrip()
{
    // The second directory is made without the Empty argument and so already has a table without
    // films, ready to be imported into.
    CatalogueDir full(CatalogueDir::Empty), empty;
    // These values are hard to read back: two blanks in a row, quotation marks, a semicolon and a
    // comma inside a title, an empty category, and a borrower whose name begins with "Dispo",
    // which must not be taken for an available film.
    MakeCatalogue(full.Path(), {{"été à naples", "/a.jpg", "D", "Comédie", "a1", "DVD Rip", "1", ""},
                                {"deux blancs  dedans", "/a.jpg", "D", "", "?", "Screemer", "2", "paul"},
                                {"l'homme \"au\" chapeau", "/a.jpg", "D", "Science Fiction", "?",
                                 "DVD Rip / Son Screemer", "4", "Dispo à côté"},
                                {"øre;virgule,", "/a.jpg", "D", "Western", "étagère 3", "DVD Rip", "3", ""}});
    QCOMPARE(Filmorel(full.Path(), {"export", "first.xls"}).code, 0);
    const Outcome imported = Filmorel(empty.Path(), {"import", full.File("first.xls")});
    QCOMPARE(imported.code, 0);
    // Standard error is added to the failure message so that a refused import shows its reason in
    // the test log.
    QVERIFY2(imported.out.contains("4 films importés"), qPrintable(imported.out + imported.err));
    QCOMPARE(Filmorel(empty.Path(), {"export", "second.xls"}).code, 0);
    // The two exports are compared, not the two tables, since the spreadsheet has no column for
    // the description or the poster and these cannot survive the trip.
    QCOMPARE(ReadAll(empty.File("second.xls")), ReadAll(full.File("first.xls")));
}

void TestCli::importsLibreOfficeCsv_data()
{
    // Written by LibreOffice Calc from one sheet (soffice --headless
    // --convert-to csv): its default (commas, Windows-1252) and UTF-8 with
    // semicolons and every text quoted.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("encoding");
    QTest::newRow("Windows-1252, commas") << "libreoffice_cp1252.csv"
                                          << "Windows-1252";
    QTest::newRow("UTF-8, semicolons") << "libreoffice_utf8.csv"
                                       << "UTF-8";
}

void TestCli::importsLibreOfficeCsv()
{
    QFETCH(QString, file);
    QFETCH(QString, encoding);
    CatalogueDir dir;
    // No option tells the program the encoding or the separator: it has to find both from the
    // bytes of the file, and its report must name the encoding it settled on.
    const Outcome outcome = Filmorel(dir.Path(), {"import", SourceRoot() + "/tests/fixtures/import/" + file});
    QCOMPARE(outcome.err, QString());
    QCOMPARE(outcome.code, 0);
    QVERIFY2(outcome.out.contains("fichier lu en " + encoding), qPrintable(outcome.out));
    // All four films are expected with the catalogue's own image/logo.jpg as their poster.
    const QString logo = dir.Path() + "/image/logo.jpg";
    // One list serves both files, so the result must not depend on encoding, separator or quoting.
    // The first description also shows that a line break inside a quoted cell stays in the value,
    // stored as CR LF.
    const QList<Film> expected = {
        {"la rivière aux saules", logo, "Deux enfants suivent la rivière.\r\nUne deuxième ligne, avec une virgule.",
         "Aventure", "a12", "DVD Rip", "3", ""},
        {"nuit sur la lagune", logo, NoDescription, "Policier", "?", "DVD Rip / Son Screemer", "4", "mon frère"},
        {"le \"grand\" départ", logo, "Un titre entre guillemets", "Comédie", "b7", "Screemer", "1", ""},
        {"l'été à naples", logo, NoDescription, "", "?", "DVD Rip", "2", ""},
    };
    // The whole list is compared, so the order of the films and the absence of extra ones are
    // checked as well.
    QCOMPARE(ReadAllFilms(dir.Path()), expected);
}

void TestCli::importChecksEveryLine_data()
{
    // The catalogue holds "a" at "r1", lent to paul.
    QTest::addColumn<QString>("csv");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("report");      // lines of the standard output
    QTest::addColumn<QStringList>("films");   // Film|Ranger|Qualiter|Dispo after

    // The names in the heading are not spelt as the table spells them: "Qualite" has no accent and
    // CATEGORIE is in capitals, yet each must find its column. The tab is the separator here.
    const QString head = "Film\tQualite\tSon / Image\tCATEGORIE\tRangement\n";
    // A location several films hold is a shelf: "?", and the location in
    // the description; the same title again is the same film.
    QTest::newRow("location taken by another title")
        << head + "b\t1\tDVD Rip\t\tr1\nc\t****\tdvd rip\taction\tr2\n"
        << QStringList() << 0 << "Emplacements partagés par plusieurs films"
        << QStringList{"a|r1|1|paul", "b|?|1|", "c|r2|4|"};
    // Neither "b" nor "c" keeps r2, and both count in the "2 films" of the report. "d" and "e"
    // show that "?" may be repeated, since it is not a location.
    QTest::newRow("location twice in the file")
        << head + "b\t1\tDVD Rip\t\tr2\nc\t2\tDVD Rip\t\tr2\nd\t2\tDVD Rip\t\t?\ne\t2\tDVD Rip\t\t?\n"
        << QStringList() << 0 << "« Emplacement : … » dans la description de 2 films."
        << QStringList{"a|r1|1|paul", "b|?|1|", "c|?|2|", "d|?|2|", "e|?|2|"};
    // The title contains "%2", which looks like a QString::arg() placeholder and must still come
    // out unchanged in the message. The first line wins with quality 1; the quality 2 of the
    // second is kept only as a remark about another copy.
    QTest::newRow("title twice in the file")
        << head + "b %2\t1\tDVD Rip\t\t?\nb %2\t2\tDVD Rip\t\t?\n"
        << QStringList() << 0
        << "ligne 3 : même film que la ligne 2 (« b %2 ») : réuni à lui (Autre exemplaire : qualité 2)\n"
        << QStringList{"a|r1|1|paul", "b %2|?|1|"};
    // Only a title is needed: what is missing or not understood stays
    // empty, for the Modify window; "5" sets a scale of five.
    QTest::newRow("fields missing or not understood")
        << head
               + "\t1\tDVD Rip\t\t?\nb\t5\tDVD Rip\t\t?\nc\t\tDVD Rip\t\t?\nd\t1\t\t\t?\ne\t1\tVHS\t\t?\nf\t1\tDVD "
                 "Rip\tOpéra\t?\n"
        << QStringList() << 1 << "ligne 2 : titre manquant.\n"
        << QStringList{"a|r1|1|paul", "b|?|4|", "c|?||", "d|?|1|", "e|?|1|", "f|?|1|"};
    // One fault on each line: a title of 101 characters where 100 fit, a letter that Windows-1252
    // lacks, and a control character. The message shows ω for the Ω of the file, since titles are
    // put in small letters first. No line is good, so the table keeps only "a".
    QTest::newRow("values that do not fit")
        << head + QString(101, 'x') + "\t1\tDVD Rip\t\t?\nΩ\t1\tDVD Rip\t\t?\n\"b" + QChar(1) + "\"\t1\tDVD Rip\t\t?\n"
        << QStringList() << 1
        << "ligne 2 : la colonne Film dépasse 100 caractères.\nligne 3 : le caractère « ω » de la colonne Film "
           "n'existe "
           "pas "
           "dans le jeu de caractères de la table (Windows-1252)\nligne 4 : caractère de contrôle dans la colonne "
           "Film.\n"
        << QStringList{"a|r1|1|paul"};
    // Each é arrives as an e followed by the combining accent U+0301 and must be stored as one
    // character. The blanks at the end of the title and of the location are dropped.
    QTest::newRow("decomposed accents and trailing blanks, stored as the Add window stores them")
        << head + QString::fromUtf8("e\u0301te\u0301 \t1\tDVD Rip\t\tpre\u0301s  \n") << QStringList() << 0 << QString()
        << QStringList{"a|r1|1|paul", QString::fromUtf8("été|prés|1|")};
    // Skipping a film that is already there is not a failure: the status stays 0 and nothing of
    // its line, neither the quality 4 nor r9, reaches the table.
    QTest::newRow("an existing title is skipped")
        << head + "a\t4\tDVD Rip\t\tr9\n"
        << QStringList() << 0 << "ligne 2 : le film « a » existe déjà ; ligne ignorée (--replace pour le remplacer)\n"
        << QStringList{"a|r1|1|paul"};
    // r1 is in use, but by the very film being replaced, so it is not treated as shared. The
    // heading has no column for the loan, which is why paul stays.
    QTest::newRow("replaced, keeping its loan and its own location")
        << head + "a\t4\tDVD Rip\t\tr1\n"
        << QStringList{"--replace"} << 0 << QString() << QStringList{"a|r1|4|paul"};
    // A column the file does not have keeps its stored value (the location).
    QTest::newRow("replaced, with the loan the file gives")
        << "Titre;Qualité;Son/Image;Disponibilité\na;**;Screemer;Dispo\n"
        << QStringList{"--replace"} << 0 << QString() << QStringList{"a|r1|2|"};
}

void TestCli::importChecksEveryLine()
{
    QFETCH(QString, csv);
    QFETCH(QStringList, options);
    QFETCH(int, code);
    QFETCH(QString, report);
    QFETCH(QStringList, films);
    CatalogueDir dir;
    {
        // The inner block closes the table before the command starts, so the program meets a
        // finished file that nobody else holds open.
        const std::unique_ptr<Table> table = dir.Open();
        AddFilm(*table, {"a", "/a.jpg", "D", "", "r1", "DVD Rip", "1", "paul"});
    }
    WriteFile(dir.File("films.csv"), csv.toUtf8());
    // The options follow the operand here, which the command line has to accept as well.
    const Outcome outcome = Filmorel(dir.Path(), QStringList{"import", "films.csv"} + options);
    QCOMPARE(outcome.code, code);
    QVERIFY2(outcome.out.contains(report), qPrintable(outcome.out));
    // Refused and skipped lines belong to the report, so standard error stays empty even in the
    // rows that end with status 1.
    QCOMPARE(outcome.err, QString());

    QStringList seen;
    // Joining four fields makes a mismatch readable in the log. The description is left out, so
    // the rows check what goes into it only through the report.
    for (const Film &film : ReadAllFilms(dir.Path()))
        seen << QStringList{film.title, film.location, film.quality, film.borrower}.join('|');
    // Comparing the full list also proves that no refused line left a film behind.
    QCOMPARE(seen, films);
}

void TestCli::importWritesNothingWhenTheTableRefuses()
{
    // A table without write permission refuses even root: every line is
    // good, the write fails, and nothing is in the table.
    CatalogueDir dir;
    WriteFile(dir.File("films.csv"), "Titre,Qualité,Son/Image\nb,1,DVD Rip\nc,2,DVD Rip\n");
    QFile::setPermissions(dir.File(), QFile::ReadOwner | QFile::ReadGroup);
    // Taken after the permissions change, so only what the command itself does can make a
    // difference.
    const QByteArray before = dir.Fingerprint();
    const Outcome outcome = Filmorel(dir.Path(), {"import", "films.csv"});
    QCOMPARE(outcome.code, 1);
    // The wording is left open; what matters is that a failed write says something and ends with
    // status 1.
    QVERIFY(!outcome.err.isEmpty());
    QCOMPARE(dir.Fingerprint(), before);
}

void TestCli::packDropsDeletedRecordsAndDeadBlocks_data()
{
    QTest::addColumn<QString>("fixture");   // empty: our own worn table
    // An empty name selects the worn catalogue, whose exact counts are known and checked at the
    // end of the test. The other rows use foreign tables and check only what holds for any format.
    QTest::newRow("dBASE III, deleted films and a rewritten text") << QString();
    QTest::newRow("dBASE IV") << "dbase4";
    QTest::newRow("FoxPro") << "foxpro";
    QTest::newRow("no memo file") << "libreoffice_plain";
}

void TestCli::packDropsDeletedRecordsAndDeadBlocks()
{
    QFETCH(QString, fixture);
    CatalogueDir dir(CatalogueDir::Empty);
    if (fixture.isEmpty())
        MakeWornCatalogue(dir.Path());
    else
        dir.UseFixture(fixture);
    // Read before packing, to be compared with the same reading afterwards: packing may move
    // records and texts but must not change a value or the order of the films.
    const QList<Film> films = ReadAllFilms(dir.Path());

    const Outcome outcome = Filmorel(dir.Path(), {"pack"});
    QCOMPARE(outcome.err, QString());
    QCOMPARE(outcome.code, 0);
    QVERIFY(outcome.out.startsWith("Catalogue compacté : "));
    QCOMPARE(ReadAllFilms(dir.Path()), films);
    // A finished pack must also have removed its own working files.
    QVERIFY(Pack::Leftovers(dir.File()).isEmpty());
    // The check is called directly to reach the damage flag. A finding without it, such as a
    // poster missing from this machine, may remain after a pack.
    for (const Check::Finding &f : Check::Run(dir.File()))
        QVERIFY2(!f.damage, qPrintable(f.text));

    const QByteArray dbf = ReadAll(dir.File());
    const DbfHeader header = DbfHeader::Parse(dbf, dbf.size(), dir.File());
    // A deleted record does not count as a film when reading but does count in the header, so
    // equal numbers mean that no deleted record is left.
    QCOMPARE(int(header.recordCount), films.size());
    // The file must be exactly its header, one record for each film, and the single end mark that
    // closes a DBF file, with nothing behind it.
    QCOMPARE(dbf.size(), header.headerLength + films.size() * header.recordLength + 1);
    if (fixture.isEmpty()) {
        QVERIFY2(outcome.out.contains("3 fiches gardées, 3 fiches effacées retirées, fichier mémo de "),
                 qPrintable(outcome.out));
        // One header block and one block for each of the three remaining texts give 2048 bytes, so
        // the blocks of the deleted films and of the rewritten text are gone.
        QCOMPARE(QFileInfo(dir.File("film.dbt")).size(), 512 + 3 * 512);
    }
}

void TestCli::packRefusesWhileTheCatalogueIsOpen()
{
    CatalogueDir dir(CatalogueDir::Empty);
    MakeWornCatalogue(dir.Path());
    // The variable is not used again: its lifetime is the point. It keeps the catalogue open in
    // this process until the end of the test, while the command runs in another.
    const std::unique_ptr<Table> open = dir.Open();
    const QByteArray before = dir.Fingerprint();
    const Outcome outcome = Filmorel(dir.Path(), {"pack"});
    QCOMPARE(outcome.code, 1);
    QCOMPARE(outcome.err, QStringLiteral("Le catalogue est ouvert dans un autre programme : fermez-le avant de le "
                                         "compacter.\n"));
    QCOMPARE(dir.Fingerprint(), before);
}

void TestCli::packRefusesADamagedTable()
{
    CatalogueDir dir(CatalogueDir::Empty);
    MakeWornCatalogue(dir.Path());
    // Sets the record count to 2, below what the file holds. A pack that believed it would leave
    // out the records beyond the second, so the command has to refuse before it writes.
    Patch(dir.File(), 4, Le32(2));
    const QByteArray before = dir.Fingerprint();
    const Outcome outcome = Filmorel(dir.Path(), {"pack"});
    QCOMPARE(outcome.code, 1);
    // The refusal carries the same finding that check reports, so the user learns the cause
    // without a second command.
    QVERIFY2(outcome.err.startsWith("Compactage refusé, la table est endommagée : l'en-tête annonce 2 fiches"),
             qPrintable(outcome.err));
    QCOMPARE(dir.Fingerprint(), before);
}

namespace {
// Runs a shell command line in `dir`, with $FILMOREL the program.
int Shell(const QString &dir, const QString &command)
{
    QProcess p;
    QProcessEnvironment env = WithoutDisplay();
    // The commands refer to the program as "$FILMOREL" in quotation marks, so a build path with
    // blanks in it reaches the shell as one word.
    env.insert("FILMOREL", FILMOREL_EXE);
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir);
    p.start("/bin/sh", {"-c", command});
    // Gives -1 when the shell does not start, needs more than a minute or crashes. No exit status
    // is negative, so a comparison with 0 or 1 cannot mistake it for one.
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}
}   // namespace

void TestCli::exportToStandardOutputKeepsWhatItHolds_data()
{
    // "before" and "after" are the bytes expected around the export in sortie.txt; the export
    // itself is obtained at run time from an ordinary file.
    QTest::addColumn<QString>("format");   // "" the button's file, or an export option
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    // ">>" opens the file for appending, so the line written there beforehand must still be its
    // first.
    QTest::newRow("appended to a journal")
        << ""
        << "\"$FILMOREL\" export - >> sortie.txt" << QByteArray("hier\n") << QByteArray();
    // Here ">" empties the file once, for the whole group. The three commands then share one open
    // file and its position, so an export that opened or emptied the file anew would lose "début"
    // or be overwritten by "fin".
    QTest::newRow("between two lines of a script") << ""
                                                   << "{ echo début; \"$FILMOREL\" export -; echo fin; } > sortie.txt"
                                                   << QByteArray("début\n") << QByteArray("fin\n");
    QTest::newRow("the exchange file, appended")
        << "--csv"
        << "\"$FILMOREL\" export --csv - >> sortie.txt" << QByteArray("hier\n") << QByteArray();
}

// "-" is the standard output as it is open, whatever it is: what it already
// holds stays, and what follows comes after.
void TestCli::exportToStandardOutputKeepsWhatItHolds()
{
    QFETCH(QString, format);
    QFETCH(QString, command);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    CatalogueDir dir(CatalogueDir::Empty);
    MakeSmallCatalogue(dir.Path());
    // The reference is written to a file named "liste" with the same format. An option goes in at
    // position 1, between the command and the operand, giving "export --csv liste".
    QStringList args = {"export", "liste"};
    if (!format.isEmpty())
        args.insert(1, format);
    QCOMPARE(Filmorel(dir.Path(), args).code, 0);
    // Gives the file a first line before the shell runs. The rows that append must keep it; the
    // row with ">" starts from an emptied file.
    WriteFile(dir.File("sortie.txt"), "hier\n");
    QCOMPARE(Shell(dir.Path(), command), 0);
    // Equality over the whole file shows both that nothing was lost and that no message of the
    // program slipped in among the lines.
    QCOMPARE(ReadAll(dir.File("sortie.txt")), before + ReadAll(dir.File("liste")) + after);
}

void TestCli::closedStandardFilesAreNeverTheTable_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("error");   // what erreurs.txt says, when it is kept
    // ">&-" closes standard output before the program starts, and a file opened next would get the
    // lowest free number, 1. Standard error is kept, so the message can be checked word for word.
    QTest::newRow("the exchange file, output closed")
        << "\"$FILMOREL\" export --csv - >&- 2> erreurs.txt"
        << "Impossible d'écrire le fichier (sortie standard) : il n'est pas ouvert pour cet usage.\n";
    // With all three closed there is nowhere to put a message, so the expected text is empty and
    // the row checks only the status and the files.
    QTest::newRow("the button's file, all three closed") << "\"$FILMOREL\" export - <&- >&- 2>&-"
                                                         << "";
    QTest::newRow("the exchange file, all three closed") << "\"$FILMOREL\" export --csv - <&- >&- 2>&-"
                                                         << "";
    // A check of a sound catalogue would end with 0. Here it must end with 1, because a report
    // that nobody could receive is a failure.
    QTest::newRow("the check's report, output closed")
        << "\"$FILMOREL\" check >&- 2> erreurs.txt"
        << "Impossible d'écrire le rapport sur la sortie standard : il n'est pas ouvert pour cet usage.\n";
}

// A script that closed the standard files: the output fails as it should,
// and neither it nor a message is ever written into the table, which would
// otherwise be opened under the number a closed one left free.
void TestCli::closedStandardFilesAreNeverTheTable()
{
    QFETCH(QString, command);
    QFETCH(QString, error);
    CatalogueDir dir(CatalogueDir::Empty);
    MakeSmallCatalogue(dir.Path());
    const QByteArray before = dir.Fingerprint();
    QCOMPARE(Shell(dir.Path(), command), 1);
    if (!error.isEmpty()) {
        QCOMPARE(QString::fromUtf8(ReadAll(dir.File("erreurs.txt"))), error);
        // The shell created this file after the fingerprint was taken, so it is removed before the
        // directory is compared.
        QFile::remove(dir.File("erreurs.txt"));
    }
    QCOMPARE(dir.Fingerprint(), before);
}

void TestCli::exportWritesControlCharactersAsBlanks_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("borrower");
    QTest::addColumn<QByteArray>("line");   // the film's line as exported
    // Each control character becomes one blank, so CR LF in the location gives two. The borrower
    // is written as two adjoining literals because "\x1Fc" in one piece would be read as a single
    // longer hexadecimal escape.
    QTest::newRow("short values") << "a\tb"
                                  << "r\r\n1"
                                  << "Lu\x1F"
                                     "c"
                                  << QByteArray("a b \t *** \t DVD Rip \t Action \t Lu c \t r  1 \r");
    // Plain ASCII of eight bytes and more is looked at a word at a time.
    QTest::newRow("a tab in the second word of a title") << "un titre\tassez long"
                                                         << "r1"
                                                         << ""
                                                         << QByteArray("un titre assez long \t *** \t DVD Rip \t "
                                                                       "Action \t Dispo \t r1 \r");
    // The title is eight bytes long with the tab in the first, the low edge of a word.
    QTest::newRow("a tab first of eight bytes")
        << "\tabcdefg"
        << "r1"
        << "" << QByteArray(" abcdefg \t *** \t DVD Rip \t Action \t Dispo \t r1 \r");
    // Fifteen letters and a tab make sixteen bytes, the tab being the last of the second word. Two
    // blanks follow the letters in the output: one replaces the tab, the other begins the
    // separator.
    QTest::newRow("a tab last of sixteen bytes") << "abcdefghijklmno\t"
                                                 << "r1"
                                                 << ""
                                                 << QByteArray("abcdefghijklmno  \t *** \t DVD Rip \t Action \t Dispo "
                                                               "\t r1 \r");
    // CR LF lies well inside a value longer than eight bytes, and the borrower has a tab as well,
    // so more than the title column is covered.
    QTest::newRow("a line end in a long location")
        << "titre"
        << "rayon du haut\r\netagere 3"
        << "Paul Martin\tfils"
        << QByteArray("titre \t *** \t DVD Rip \t Action \t Paul Martin fils "
                      "\t rayon du haut  etagere 3 \r");
}

// A tab or a line end that another program stored in a value would split
// the film's columns or its line: the export writes them as blanks.
void TestCli::exportWritesControlCharactersAsBlanks()
{
    QFETCH(QString, title);
    QFETCH(QString, location);
    QFETCH(QString, borrower);
    QFETCH(QByteArray, line);
    CatalogueDir dir(CatalogueDir::Empty);
    // The values are put straight into the table, as another program would do. The import command
    // refuses a line with a control character and could not set up this case.
    MakeCatalogue(dir.Path(), {{title, "/x.jpg", "", "Action", location, "DVD Rip", "3", borrower}});
    const Outcome outcome = Filmorel(dir.Path(), {"export", "-"});
    QCOMPARE(outcome.code, 0);
    const QList<QByteArray> lines = outcome.bytes.split('\n');
    // Splitting after a final line feed leaves an empty last piece: heading, film and that piece
    // make three. A line end left inside a value would give more.
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[1], line);
}

// A value another program stored that a spreadsheet would run as a formula
// goes out as a text, behind an apostrophe; a title that merely begins with
// a sign goes out as it is.
void TestCli::exportWritesFormulasAsTexts()
{
    CatalogueDir dir(CatalogueDir::Empty);
    // The first film has a formula in the title and another in the borrower. The second has a
    // leading minus sign and a location beginning with "@", both of which must pass unchanged. The
    // third hides its equals sign behind a no-break space.
    MakeCatalogue(dir.Path(),
                  {{"=HYPERLINK(\"http://x\")", "/x.jpg", "", "", "?", "DVD Rip", "3", "+cmd|' /C calc'!A0"},
                   {"-30 degrés", "/x.jpg", "", "", "@home", "DVD Rip", "3", ""},
                   {QString(QChar(0xA0)) + "=A1+1", "/x.jpg", "", "", "r3", "DVD Rip", "3", ""}});
    const Outcome outcome = Filmorel(dir.Path(), {"export", "-"});
    QCOMPARE(outcome.code, 0);
    const QList<QByteArray> lines = outcome.bytes.split('\n');
    // Both the title and the borrower get the apostrophe, so the rule is not confined to the first
    // column.
    QCOMPARE(lines[1], QByteArray("'=HYPERLINK(\"http://x\") \t *** \t DVD Rip \t  \t '+cmd|' /C calc'!A0 \t ? \r"));
    QCOMPARE(lines[2], QByteArray("-30 degr\xe9s \t *** \t DVD Rip \t  \t Dispo \t @home \r"));
    // A no-break space before the sign is a blank, as the rule passes over.
    QCOMPARE(lines[3], QByteArray("'\xA0=A1+1 \t *** \t DVD Rip \t  \t Dispo \t r3 \r"));
}

void TestCli::exportEncoding_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("line");   // the film's line as written; empty when refused
    QTest::addColumn<QString>("refusal");

    // Œ and € are Windows-1252's own, not Latin-1's.
    const QByteArray windows1252 = "l'\x9c"
                                   "uvre d'\xe9t\xe9 \x80 \t *** \t DVD Rip \t Action \t Dispo \t r1 \r";
    // The same line in UTF-8: only the accented letters, the œ and the € are encoded differently,
    // while separators and columns stay the same.
    const QByteArray utf8 = QString("l'œuvre d'été € \t *** \t DVD Rip \t Action \t Dispo \t r1 \r").toUtf8();
    QTest::newRow("Windows-1252 by default") << QStringList() << windows1252 << QString();
    QTest::newRow("UTF-8") << QStringList{"--encoding", "utf-8"} << utf8 << QString();
    QTest::newRow("UTF-8, in capitals, after =") << QStringList{"--encoding=UTF-8"} << utf8 << QString();
    QTest::newRow("Windows-1252 named") << QStringList{"--encoding", "Windows-1252"} << windows1252 << QString();
    // The option stands before the command, so this row supplies "export" itself and the test must
    // not add it again.
    QTest::newRow("before the command, as every option")
        << QStringList{"--encoding", "utf-8", "export"} << utf8 << QString();
    // The exchange format differs in more than its encoding: commas without blanks, quality as the
    // digit 3 instead of stars, no "Dispo" for an available film, and a column for the poster.
    QTest::newRow("the exchange file is UTF-8")
        << QStringList{"--csv", "--encoding", "utf-8"}
        << QString("l'œuvre d'été €,3,DVD Rip,Action,,r1,,/x.jpg,\r").toUtf8() << QString();
    QTest::newRow("an encoding unknown") << QStringList{"--encoding", "latin1"} << QByteArray()
                                         << "Encodage inconnu : « latin1 » (--encoding attend utf-8 ou windows-1252)";
    // "--encoding=" gives a value, though an empty one, so the answer is an unknown encoding and
    // not a missing value.
    QTest::newRow("an encoding empty") << QStringList{"--encoding="} << QByteArray() << "Encodage inconnu : «  »";
    // Each option is valid alone; the pair is refused rather than one of the two being ignored.
    QTest::newRow("the exchange file in Windows-1252")
        << QStringList{"--csv", "--encoding", "windows-1252"} << QByteArray()
        << "Le fichier d'échange (--csv) s'écrit toujours en UTF-8";
}

// The spreadsheet file in UTF-8 is the same lines for a terminal or a pipe
// (filmorel export --encoding utf-8 - | grep été), to standard output as to
// a file; an encoding that is not one is a usage error, and nothing is
// written.
void TestCli::exportEncoding()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, line);
    QFETCH(QString, refusal);
    CatalogueDir dir(CatalogueDir::Empty);
    MakeCatalogue(dir.Path(), {{"l'œuvre d'été €", "/x.jpg", "", "Action", "r1", "DVD Rip", "3", ""}});
    // Rows that name the command themselves are used whole; the others get "export" put in front.
    QStringList args = options.contains("export") ? options : QStringList{"export"} + options;
    const QByteArray before = dir.Fingerprint();

    const Outcome toOutput = Filmorel(dir.Path(), args + QStringList{"-"});
    // An empty expected line marks a row that must be refused. It is tried with "-" and with a
    // file name, and the fingerprint shows that liste.txt was not created.
    if (line.isEmpty()) {
        QCOMPARE(toOutput.code, 2);
        QVERIFY2(toOutput.err.startsWith(refusal), qPrintable(toOutput.err));
        QCOMPARE(toOutput.out, QString());
        QCOMPARE(Filmorel(dir.Path(), args + QStringList{"liste.txt"}).code, 2);
        QCOMPARE(dir.Fingerprint(), before);
        return;
    }
    QCOMPARE(toOutput.code, 0);
    QCOMPARE(toOutput.err, QString());
    // value(1) picks the film's line, after the heading, and gives an empty one when the output is
    // too short, so the comparison fails instead of reading past the list.
    QCOMPARE(toOutput.bytes.split('\n').value(1), line);

    const Outcome toFile = Filmorel(dir.Path(), args + QStringList{"liste.txt"});
    QCOMPARE(toFile.code, 0);
    // The destination must not influence the content: file and standard output have to agree in
    // every byte.
    QCOMPARE(ReadAll(dir.File("liste.txt")), toOutput.bytes);
}

void TestCli::commandWords_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("stream");   // "out" or "err": the one the message goes to; the other stays empty
    QTest::addColumn<QString>("says");
    // Usage errors end with status 2, a command's own failure with 1.
    QTest::newRow("a typo") << QStringList{"chek"} << 2 << "err"
                            << "Commande inconnue : chek (voulez-vous dire « check » ?)";
    QTest::newRow("a word far from any command") << QStringList{"bonjour"} << 2 << "err"
                                                 << "Commande inconnue : bonjour";
    // Two things are wrong here, and the command is the one to report: whether --replace fits
    // cannot be told before the command is known.
    QTest::newRow("an unknown command before an option of another") << QStringList{"chek", "--replace"} << 2 << "err"
                                                                    << "Commande inconnue : chek";
    QTest::newRow("no command") << QStringList{"--catalogue", "cat"} << 2 << "err"
                                << "Aucune commande donnée";
    QTest::newRow("an option of another command") << QStringList{"check", "--replace"} << 2 << "err"
                                                  << "La commande check ne prend pas l'option --replace";
    // The misplaced option has a value of its own, which must not be reported as an operand too
    // many in its stead.
    QTest::newRow("an option of another command, with its value")
        << QStringList{"pack", "--catalogue", "cat", "--encoding", "utf-8"} << 2 << "err"
        << "La commande pack ne prend pas l'option --encoding";
    QTest::newRow("an option of none") << QStringList{"import", "--vite", "f.csv"} << 2 << "err"
                                       << "Option inconnue : --vite";
    QTest::newRow("an option of none, one dash") << QStringList{"-vite"} << 2 << "err"
                                                 << "Option inconnue : -vite";
    QTest::newRow("a value missing") << QStringList{"check", "--catalogue"} << 2 << "err"
                                     << "L'option --catalogue attend un dossier.";
    // A switch given a value is refused, since "--csv=oui" taken as plain --csv would make
    // "--csv=non" mean the same.
    QTest::newRow("a value given to a switch")
        << QStringList{"--catalogue", "cat", "export", "--csv=oui", "x"} << 2 << "err"
        << "L'option --csv ne prend pas de valeur (« --csv=oui »)";
    QTest::newRow("an operand missing") << QStringList{"export"} << 2 << "err"
                                        << "La commande export attend le nom du fichier";
    QTest::newRow("an operand too many") << QStringList{"pack", "x"} << 2 << "err"
                                         << "« x » en trop";
    QTest::newRow("a second operand") << QStringList{"export", "a", "b"} << 2 << "err"
                                      << "La commande export attend un seul argument (« b » en trop)";
    QTest::newRow("help of a command") << QStringList{"help", "import"} << 0 << "out"
                                       << "--dry-run";
    QTest::newRow("a command's --help") << QStringList{"import", "--help"} << 0 << "out"
                                        << "--dry-run";
    // Help is answered before the operands are counted, otherwise this would end as an export
    // without a file name.
    QTest::newRow("a command's -h, without its operand") << QStringList{"export", "-h"} << 0 << "out"
                                                         << "export [OPTIONS] [--] FICHIER";
    QTest::newRow("help of the program") << QStringList{"help"} << 0 << "out"
                                         << "Commandes :";
    QTest::newRow("help of no command") << QStringList{"help", "imprt"} << 2 << "err"
                                        << "Commande inconnue : imprt (voulez-vous dire « import » ?)";
    QTest::newRow("version") << QStringList{"--version"} << 0 << "out"
                             << "filmorel 1.0\n";
    QTest::newRow("version, short") << QStringList{"-V"} << 0 << "out"
                                    << "filmorel 1.0\n";
    QTest::newRow("version, after a command") << QStringList{"check", "--version"} << 0 << "out"
                                              << "filmorel 1.0\n";
    // After "--" a word with a leading dash is an operand. The row also shows that the file is
    // looked for in the working directory, where -x.csv lies, not in the catalogue folder "cat".
    QTest::newRow("-- ends the options") << QStringList{"--catalogue", "cat", "import", "--", "-x.csv"} << 0 << "out"
                                         << "1 films importés";
    QTest::newRow("--catalogue after the command") << QStringList{"check", "--catalogue", "cat"} << 0 << "out"
                                                   << "Aucun problème trouvé";
    QTest::newRow("--catalogue=DIR") << QStringList{"--catalogue=cat", "check"} << 0 << "out"
                                     << "Aucun problème trouvé";
    // "pack" follows an option that expects a value, so it names a folder, and "check" is the
    // command. The folder does not exist, which is a failure of status 1 and not a usage error.
    QTest::newRow("an option's value is never the command") << QStringList{"--catalogue", "pack", "check"} << 1 << "err"
                                                            << "Le dossier du catalogue « pack » n'existe pas";
    QTest::newRow("- is standard output") << QStringList{"--catalogue", "cat", "export", "-"} << 0 << "out"
                                          << "film 0";
    QTest::newRow("the table named") << QStringList{"--catalogue", "cat/film.dbf", "check"} << 0 << "out"
                                     << "Aucun problème trouvé";
    // An empty name is a mistake on the command line, with status 2. It must not quietly stand for
    // the working directory.
    QTest::newRow("an empty folder name") << QStringList{"--catalogue=", "check"} << 2 << "err"
                                          << "L'option --catalogue attend un dossier.";
    QTest::newRow("a link loop") << QStringList{"--catalogue", "boucle", "check"} << 1 << "err"
                                 << "Le dossier du catalogue « boucle » est une boucle de liens symboliques";
    QTest::newRow("another file named") << QStringList{"--catalogue", "cat/notes.txt", "check"} << 1 << "err"
                                        << "« cat/notes.txt » est un fichier";
    // Both files of this catalogue have names in capitals. The heading alone proves that the table
    // was found, opened and exported.
    QTest::newRow("a table in capitals") << QStringList{"--catalogue", "majuscules", "export", "-"} << 0 << "out"
                                         << "Titre Film";
}

// A mistyped command is an error, never a window opened by surprise; the
// catalogue may be named by its folder or by its table, in any case of
// letters. What a command says goes to one stream only.
void TestCli::commandWords()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, stream);
    QFETCH(QString, says);
    CatalogueDir dir(CatalogueDir::Empty);
    // All rows share one scene, built anew for each: "cat" is a catalogue with one film, and
    // around it lie the items that single rows need, such as a text file, a link loop and a table
    // in capitals.
    QDir(dir.Path()).mkpath("cat");
    MakeSmallCatalogue(dir.File("cat"), 1);
    WriteFile(dir.File("cat/notes.txt"), "notes");
    // The link's target is its own name, so following it never ends and the system reports a loop.
    QVERIFY(QFile::link("boucle", dir.File("boucle")));
    WriteFile(dir.File("-x.csv"), "Titre\nx\n");
    QDir(dir.Path()).mkpath("majuscules");
    MakeSmallCatalogue(dir.File("majuscules"), 1);
    // The table and its memo file are renamed together: a table in capitals whose memo file stayed
    // in small letters would be another case.
    QVERIFY(QFile::rename(dir.File("majuscules/film.dbf"), dir.File("majuscules/FILM.DBF")));
    QVERIFY(QFile::rename(dir.File("majuscules/film.dbt"), dir.File("majuscules/FILM.DBT")));
    const Outcome outcome = Filmorel(dir.Path(), args);
    QCOMPARE(outcome.code, code);
    // The row names the stream that must carry the message. The other one is required to be empty,
    // which catches a message sent to both.
    const QString &said = stream == "out" ? outcome.out : outcome.err;
    const QString &other = stream == "out" ? outcome.err : outcome.out;
    QVERIFY2(said.contains(says), qPrintable(outcome.out + outcome.err));
    QVERIFY2(other.isEmpty(), qPrintable(other));
    // These words would come from an attempt to open the window without a screen, the sign that a
    // mistyped command had been taken for a plain start.
    QVERIFY2(!outcome.err.contains("écran graphique"), qPrintable(outcome.err));
}

void TestCli::reportsOnStandardOutput_data()
{
    QTest::addColumn<Damage>("prepare");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("ending");   // the last lines of the standard output

    const auto dbf = [](const QString &dir) { return dir + "/film.dbf"; };
    // One duplicate title gives one finding, and the total must then be in the singular.
    QTest::newRow("check, one problem")
        << Damage([=](const QString &d) { Patch(dbf(d), kHeader + kRecord + 1, "film 0"); }) << QStringList{"check"}
        << 1 << "fiche 2 : le titre « film 0 » figure déjà à la fiche 1.\n1 problème trouvé dans le catalogue.\n";
    // Two independent changes, a repeated title and a repeated location, require the plural and
    // two findings in the order of the records.
    QTest::newRow("check, two problems") << Damage([=](const QString &d) {
        Patch(dbf(d), kHeader + kRecord + 1, "film 0");
        Patch(dbf(d), kHeader + 2 * kRecord + 1 + 100 + 254 + 10 + 30, "r0");
    }) << QStringList{"check"} << 1
                                         << "\nfiche 3 : l'emplacement « r0 » est déjà celui de la fiche 1.\n2 "
                                            "problèmes trouvés dans le catalogue.\n";
    // Film 0 is there, film 1 holds r1: one line skipped, one refused, one
    // imported, said in the file's order.
    const Damage list = [](const QString &d) {
        WriteFile(d + "/films.csv", "Titre;Rangement\nnouveau;=1+1\nfilm 0;r9\nautre;\n");
    };
    // One outcome of each kind in a single run: the location "=1+1" is refused because a
    // spreadsheet would run it, film 0 is skipped because it exists, and "autre" goes in. The
    // refusal alone sets the status to 1.
    QTest::newRow("import, lines skipped and refused")
        << list << QStringList{"import", "films.csv"} << 1
        << "\nligne 2 : la valeur « =1+1 » de la colonne Ranger serait prise pour une formule par un tableur (elle "
           "commence par « = »)\nligne 3 : le film « film 0 » "
           "existe "
           "déjà ; ligne ignorée (--replace pour le remplacer)\n1 films importés (dont 0 remplacés), 1 ignorés, 1 "
           "lignes refusées ; fichier lu en UTF-8.\n";
    // A trial ends with the status that the real import would give, 1 for the refused line, so a
    // script can decide on it before anything is written.
    QTest::newRow("import, a trial") << list << QStringList{"import", "--dry-run", "films.csv"} << 1
                                     << "(--replace pour le remplacer)\nEssai : 1 films seraient importés (dont 0 "
                                        "remplacés), 1 ignorés, 1 lignes refusées ; fichier lu en UTF-8 ; rien n'a "
                                        "été écrit (1 nouveaux films).\n";
    QTest::newRow("export to a file") << Damage([](const QString &) {}) << QStringList{"export", "films.xls"} << 0
                                      << "3 films exportés dans films.xls.\n";
    // A catalogue without deleted films can be packed too. Its memo file is already as small as
    // possible: header and three texts, 4 x 512 = 2048 bytes before and after.
    QTest::newRow("pack") << Damage([](const QString &) {}) << QStringList{"pack"} << 0
                          << "Catalogue compacté : 3 fiches gardées, 0 fiches effacées retirées, fichier mémo de 2048 "
                             "octets, désormais 2048.\n";
}

// What a command found or did (findings, refused lines, counts) is its
// report, on standard output for a script to read or a pipe to filter, each
// message a sentence; standard error stays for what kept it from its work.
void TestCli::reportsOnStandardOutput()
{
    QFETCH(Damage, prepare);
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, ending);
    CatalogueDir dir(CatalogueDir::Empty);
    MakeSmallCatalogue(dir.Path());
    prepare(dir.Path());
    const Outcome outcome = Filmorel(dir.Path(), args);
    QCOMPARE(outcome.code, code);
    QVERIFY2(outcome.out.endsWith(ending), qPrintable(outcome.out));
    QCOMPARE(outcome.err, QString());
}

// The help of the program names every command and every option that the
// help of each command names, so that the manual pages and the completion,
// checked against the former, miss none.
void TestCli::generalHelpNamesEveryCommandAndOption()
{
    QTemporaryDir dir;
    const Outcome general = Filmorel(dir.path(), {"--help"});
    QCOMPARE(general.code, 0);
    // Catches one or two dashes followed by a letter, at the very start or after a blank or a
    // comma. A lone "-" or "--" and a dash inside a word are not options and stay out.
    const QRegularExpression option("(?:^|[ ,])(--?[a-zA-Z][a-z-]*)");
    for (const char *command : {"check", "export", "import", "pack", "help"}) {
        // A command must begin a line of the general help, indented by two blanks. A mention
        // somewhere in a sentence does not count.
        QVERIFY2(general.out.contains(QRegularExpression(QString("\n  %1 ").arg(command))), command);
        const Outcome own = Filmorel(dir.path(), {"help", command});
        QCOMPARE(own.code, 0);
        QVERIFY2(own.out.startsWith(QString("Usage : filmorel [--catalogue DOSSIER] %1").arg(command)),
                 qPrintable(own.out));
        // "help check" and "check --help" must print the same text, so the options collected below
        // hold for both forms.
        QCOMPARE(Filmorel(dir.path(), {command, "--help"}).out, own.out);
        for (const QRegularExpressionMatch &m : option.globalMatch(own.out))
            QVERIFY2(general.out.contains(m.captured(1)), qPrintable(m.captured(1)));
    }
}

void TestCli::reasonsInFrenchAndShort_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "absent.csv"
                             << "introuvable";
    QTest::newRow("a folder") << "dossier"
                              << "dossier";
    QTest::newRow("a link loop") << "boucle.csv"
                                 << "boucle";
    // An empty reason is contained in any message, so this row and the next check only the rules
    // common to all: failure, no English, no control characters, a short message, and untouched
    // files.
    QTest::newRow("the table itself") << "film.dbf"
                                      << "";
    QTest::newRow("a header line of megabytes") << "long.csv"
                                                << "";
}

// Every reason in French, as the windows give it; the bytes of a file never
// reach the terminal as control characters, and no message runs over more
// than a few lines.
void TestCli::reasonsInFrenchAndShort()
{
    QFETCH(QString, file);
    QFETCH(QString, reason);
    CatalogueDir dir(CatalogueDir::Empty);
    MakeSmallCatalogue(dir.Path());
    QDir(dir.Path()).mkpath("dossier");
    // The link points at its own full path, so opening it fails with the system's error for too
    // many links.
    QVERIFY(QFile::link(dir.File("boucle.csv"), dir.File("boucle.csv")));
    // 10 << 20 is 10485760, so the second column name alone takes 10 MB. A message that quoted it
    // in full would flood the terminal.
    WriteFile(dir.File("long.csv"), "Titre;" + QByteArray(10 << 20, 'x') + "\nfilm;1\n");
    const QByteArray before = dir.Fingerprint();
    const Outcome outcome = Filmorel(dir.Path(), {"import", file});
    QVERIFY(outcome.code != 0);
    QVERIFY2(outcome.err.contains(reason), qPrintable(outcome.err));
    // Fragments of what the system and the libraries say in English; "bad_alloc" would mean that
    // an exhausted memory was passed on as it came.
    for (const char *english : {"No such", "directory", "Too many", "file to open", "bad_alloc"})
        QVERIFY2(!outcome.err.contains(english), qPrintable(outcome.err));
    // Only the line feed is allowed among the characters below 0x20. The table used as an import
    // file has such bytes in its header, which must not be quoted raw.
    for (QChar c : outcome.err + outcome.out)
        QVERIFY2(c >= QChar(0x20) || c == QChar('\n'), qPrintable(outcome.err));
    QVERIFY2(outcome.err.size() + outcome.out.size() < 2000, qPrintable(outcome.err.left(2000)));
    QCOMPARE(dir.Fingerprint(), before);
}

// What the engine dealt with on its own reaches the user of the command line
// too: here, a leftover journal that another program's change made unfit.
void TestCli::engineNoticesOnStandardError()
{
    // The inner block ends before the command starts, so the interrupted table is closed and the
    // command is the first to meet the journal.
    CatalogueDir dir(CatalogueDir::Empty);
    MakeSmallCatalogue(dir.Path());
    {
        Table table;
        table.SetDatabaseName(dir.Path());
        table.SetTableName("film.dbf");
        table.SetActive(true);
        table.First();
        table.Edit();
        table.FieldByName("Dispo").SetAsString("Paul");
        StopAfterJournal stop;
        DiskEvents::Install(&stop);
        try {
            table.Post();
        } catch (const StopAfterJournal::Stop &) {
        }
        DiskEvents::Install(nullptr);
    }
    // The title "film 0" becomes "Film 0", so the record no longer agrees with the journal, and
    // finishing the edit would overwrite the other program's change.
    Patch(dir.File(), kHeader + 1, "F");   // another program renames the film
    // A command that opens the table for a change deals with the journal;
    // the exports only read.
    WriteFile(dir.File("films.csv"), "Titre\nnouveau\n");
    const Outcome outcome = Filmorel(dir.Path(), {"import", "films.csv"});
    // The unfit journal does not stop the import: the notice goes to standard error and the status
    // is still 0.
    QCOMPARE(outcome.code, 0);
    QVERIFY2(outcome.err.contains("mis de côté"), qPrintable(outcome.err));
    QVERIFY2(outcome.err.trimmed().endsWith('.'), qPrintable(outcome.err));
}

// A command started while a pack holds the catalogue waits for it, then
// reads the new pair of files, never the old table with the new memo file.
void TestCli::openWaitsForAPackInProgress()
{
    CatalogueDir dir(CatalogueDir::Empty), fresh(CatalogueDir::Empty);
    // Eight films in the old table and two in the new one: the number read at the end tells which
    // of them the command worked on.
    MakeSmallCatalogue(dir.Path(), 8);
    MakeSmallCatalogue(fresh.Path(), 2);
    WriteFile(dir.File("films.csv"), "Titre;Qualité;Son/Image\nfilm 1;4;DVD Rip\n");
    Presence pack;
    // Holds the catalogue as a pack would, without packing anything, so that the test decides when
    // the new files appear and when the hold ends.
    QVERIFY(pack.TryHoldExclusive(dir.File()));
    // The command's tries at the table tell when it waits: each opens it.
    const int watch = ::inotify_init1(IN_CLOEXEC);
    // The watch is set before the command starts, so that its first try is not missed. It follows
    // the present film.dbf, the file that the command must find held.
    QVERIFY(watch >= 0 && ::inotify_add_watch(watch, QFile::encodeName(dir.File()).constData(), IN_OPEN) >= 0);
    QProcess p;
    p.setProcessEnvironment(WithoutDisplay());
    p.setWorkingDirectory(dir.Path());
    p.start(FILMOREL_EXE, {"import", "--replace", dir.File("films.csv")});
    QVERIFY(p.waitForStarted());
    // A second try means the first was refused: the command is waiting.
    for (int opens = 0; opens < 2;) {
        // Waits up to a minute for the next event, so a command that never tries makes the test
        // fail instead of hang.
        pollfd ready = {watch, POLLIN, 0};
        QVERIFY2(::poll(&ready, 1, 60000) == 1, "the command never tried to open the table");
        // The kernel fills the buffer with event records, which are then read through a cast
        // pointer; the buffer therefore needs their alignment. One read may return several
        // records, and each step is the fixed part plus the record's own extra length.
        alignas(inotify_event) char events[4096];
        const ssize_t n = ::read(watch, events, sizeof events);
        for (ssize_t at = 0; at < n;
             at += ssize_t(sizeof(inotify_event)) + reinterpret_cast<inotify_event *>(events + at)->len)
            ++opens;
    }
    ::close(watch);
    // Each file is copied under a temporary name and then renamed over the old one, so it changes
    // at once and never half-written. The memo file goes first, leaving for a moment the old table
    // beside the new memo file, the very state that a waiting command must not read.
    for (const char *name : {"film.dbt", "film.dbf"}) {
        QVERIFY(QFile::copy(fresh.File(name), dir.File(QString(name) + ".tmp")));
        QVERIFY(::rename(QFile::encodeName(dir.File(QString(name) + ".tmp")).constData(),
                         QFile::encodeName(dir.File(name)).constData())
                == 0);
    }
    // Only now may the command go on; both new files are in place.
    pack.Release();
    QVERIFY(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // Having to wait is no incident: the command must end with 0 and say nothing on standard
    // error.
    QVERIFY2(p.exitCode() == 0 && err.isEmpty(), qPrintable(err + p.readAllStandardOutput()));
    const QList<Film> films = ReadAllFilms(dir.Path());
    // Two films prove that the new table was read, and quality 4 that the import was then applied
    // to it. The description survives because the import file has no such column.
    QCOMPARE(films.size(), 2);
    QCOMPARE(films[1].quality, QString("4"));
    QCOMPARE(films[1].description, QString("Résumé du film 1."));
}

// The description's one limit: a longer text refuses its line, not the
// whole file, before anything is written.
void TestCli::overlongDescriptionRefusesItsLine()
{
    CatalogueDir dir(CatalogueDir::Empty);
    MakeSmallCatalogue(dir.Path(), 1);
    // (16 << 20) + 1 is 16777217, one character more than the 16777216 allowed, so the row sits
    // exactly behind the limit. The second film is ordinary and must still go in.
    WriteFile(dir.File("films.csv"), "Titre;Qualité;Son/Image;Description\nlong;2;DVD Rip;"
                                         + QByteArray((16 << 20) + 1, 'x') + "\ncourt;3;DVD Rip;bref\n");
    const Outcome outcome = Filmorel(dir.Path(), {"import", "films.csv"});
    QCOMPARE(outcome.code, 1);
    QVERIFY2(outcome.out.contains("\nligne 2 : le texte de la colonne Descrip dépasse 16 Mo"), qPrintable(outcome.out));
    QCOMPARE(outcome.err, QString());
    QStringList titles;
    for (const Film &film : ReadAllFilms(dir.Path()))
        titles << film.title;
    // "film 0" was there before and "court" was added after it; the refused film appears nowhere.
    QCOMPARE(titles, (QStringList{"film 0", "court"}));
}

// An import whose journal cannot be created (the folder is not writable,
// the files are) is refused, and both files stay byte for byte as they were:
// nothing is left past the count for check or pack to stumble on. Root
// ignores permissions: the program then runs as nobody.
void TestCli::refusedImportLeavesTheFilesAsTheyWere()
{
    CatalogueDir dir(CatalogueDir::Empty);
    MakeSmallCatalogue(dir.Path(), 2);
    // One line changes a film and the other adds one. The 3000 characters need several blocks of
    // 512, so a memo file that had grown before the refusal would differ clearly.
    WriteFile(dir.File("films.csv"), "Titre;Qualité;Son/Image;Description\nfilm 1;4;DVD Rip;" + QByteArray(3000, 'y')
                                         + "\nnouveau;2;Screemer;un texte\n");
    QStringList command = {FILMOREL_EXE, "import", "--replace", "films.csv"};
    if (::geteuid() == 0) {
        const QString setpriv = QStandardPaths::findExecutable("setpriv");
        QVERIFY2(!setpriv.isEmpty(), "setpriv is needed to run as an unprivileged user");
        // The files must belong to the user that the program will run as; otherwise it would be
        // refused at the files already and never get to create a journal.
        QCOMPARE(QProcess::execute("chown", {"-R", "nobody:nogroup", dir.Path()}), 0);
        // The word "--" ends setpriv's own options, so --replace and what follows go to the
        // program.
        command = QStringList{setpriv, "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"} + command;
    }
    // The folder can be read and entered but not written, so no new file can be created in it,
    // while the files inside keep their own write permission.
    QFile::setPermissions(dir.Path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther
                                          | QFile::ReadGroup | QFile::ExeGroup);
    const QByteArray before = dir.Fingerprint();
    QProcess p;
    p.setProcessEnvironment(WithoutDisplay());
    p.setWorkingDirectory(dir.Path());
    // takeFirst() takes the program out of the list, and start() receives the list by reference,
    // so the arguments it sees no longer include the program.
    p.start(command.takeFirst(), command);
    QVERIFY(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // Write permission returns before the results are compared. A failed comparison leaves the
    // test at once, and the temporary directory could not be removed while it is write-protected.
    QFile::setPermissions(dir.Path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(p.exitCode(), 1);
    // Both the thing that could not be created and the reason must be named, the latter in French.
    QVERIFY2(err.contains("journal") && err.contains("accès refusé"), qPrintable(err));
    QCOMPARE(dir.Fingerprint(), before);
    const Outcome check = Filmorel(dir.Path(), {"check"});
    QVERIFY2(check.code == 0, qPrintable(check.out + check.err));
}

void TestCli::exportOntoAWriteProtectedFile_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("the button's file") << QStringList{"export", "liste.xls"};
    QTest::newRow("the exchange file") << QStringList{"export", "--csv", "liste.xls"};
}

// A file its owner protected from writing is not replaced behind its back,
// although the folder would let a new file take its name. Root ignores
// permissions: the program then runs as nobody, owner of it all.
void TestCli::exportOntoAWriteProtectedFile()
{
    QFETCH(QStringList, args);
    CatalogueDir dir(CatalogueDir::Empty);
    MakeSmallCatalogue(dir.Path(), 2);
    WriteFile(dir.File("liste.xls"), "à garder\n");
    // Readable for everybody and writable for nobody, including the owner that the program runs
    // as.
    QFile::setPermissions(dir.File("liste.xls"), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    QStringList command = QStringList{FILMOREL_EXE} + args;
    if (::geteuid() == 0) {
        const QString setpriv = QStandardPaths::findExecutable("setpriv");
        QVERIFY2(!setpriv.isEmpty(), "setpriv is needed to run as an unprivileged user");
        QCOMPARE(QProcess::execute("chown", {"-R", "nobody:nogroup", dir.Path()}), 0);
        command = QStringList{setpriv, "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"} + command;
    }
    // The folder, on the contrary, is writable. Writing a new file and renaming it over the old
    // one would be allowed by the system, so only the program's own regard for the file's
    // permissions can stop it.
    QFile::setPermissions(dir.Path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                          | QFile::WriteOther | QFile::ExeOther);
    // Covers more than the listing itself: the refused export must not leave a temporary file or a
    // changed table either.
    const QByteArray before = dir.Fingerprint();
    QProcess p;
    p.setProcessEnvironment(WithoutDisplay());
    p.setWorkingDirectory(dir.Path());
    // As above, the first word becomes the program, either setpriv or filmorel itself, and the
    // rest its arguments.
    p.start(command.takeFirst(), command);
    QVERIFY(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QFile::setPermissions(dir.Path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(p.exitCode(), 1);
    QVERIFY2(err.contains("liste.xls") && err.contains("accès refusé"), qPrintable(err));
    QCOMPARE(ReadAll(dir.File("liste.xls")), QByteArray("à garder\n"));
    QCOMPARE(dir.Fingerprint(), before);
}

void TestCli::exportThroughAnOpenDescriptorLeavesItOpen_data()
{
    QTest::addColumn<bool>("exchange");
    QTest::newRow("the button's file") << false;
    QTest::newRow("the exchange file") << true;
}

// "-" writes through the standard output as the caller opened it, and
// leaves it open: what the caller writes next still goes out after it.
void TestCli::exportThroughAnOpenDescriptorLeavesItOpen()
{
    QFETCH(bool, exchange);
    CatalogueDir dir(CatalogueDir::Empty);
    MakeSmallCatalogue(dir.Path(), 2);
    // The array hides the function of the same name, hence the :: in the calls. Index 0 is the
    // reading end and index 1 the writing end.
    int pipe[2];
    QCOMPARE(::pipe(pipe), 0);
    NoticeQueue notices;
    if (exchange) {
        // The export functions are called in this process, because only the holder of the
        // descriptor can tell afterwards whether it is still open.
        ExchangeFile::Export(dir.File(), pipe[1], notices);
    } else {
        // The file object dies at the end of this branch, before the next write, so the test also
        // covers what its destructor does to a descriptor it was given.
        SpreadsheetFile file(pipe[1]);
        SpreadsheetExport::Write(dir.File(), file);
    }
    // The result is kept and checked only after both ends are closed. Nothing has read from the
    // pipe so far, so all of the output must fit in its buffer; two films are few enough.
    const bool open = ::write(pipe[1], "fin\n", 4) == 4;
    ::close(pipe[1]);
    QByteArray out;
    char buffer[4096];
    // Reading ends at 0, which a pipe gives only once its writing end is closed. That is why
    // pipe[1] is closed before this loop.
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, n);
    ::close(pipe[0]);
    QVERIFY(open);
    // "\nfin\n" at the very end shows that the export had written its last line in full before the
    // caller's word followed.
    QVERIFY2(out.contains("film 1") && out.endsWith("\nfin\n"), out.constData());
}

void TestCli::windowModuleThatIsNoModule_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    // Opening a FIFO for reading normally waits until somebody opens it for writing, which nobody
    // does here. The program must look at the kind of file first.
    QTest::newRow("a FIFO") << "fifo"
                            << "n'est pas un fichier ordinaire";
    QTest::newRow("a folder") << "folder"
                              << "est un dossier";
    // Reading this device never comes to an end, so it too must be refused by its kind and not by
    // its content.
    QTest::newRow("/dev/zero") << "zero"
                               << "n'est pas un fichier ordinaire";
    QTest::newRow("a text file") << "text"
                                 << "n'est pas un module de Filmorel";
    QTest::newRow("an empty file") << "empty"
                                   << "n'est pas un module de Filmorel";
}

// Something else under the window module's name beside the program: the
// start neither waits on it nor passes on the loader's English words; it
// says in French what is wrong and what to do.
void TestCli::windowModuleThatIsNoModule()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString program = dir.filePath("filmorel");
    // The program is copied into a directory of its own, so that the module it finds beside it is
    // the one this test puts there and the build's own files stay out of it.
    QVERIFY(QFile::copy(FILMOREL_EXE, program));
    const QString module = dir.filePath("filmorel-window.so");
    if (kind == "fifo")
        QVERIFY(::mkfifo(QFile::encodeName(module).constData(), 0600) == 0);
    else if (kind == "folder")
        QVERIFY(QDir(dir.path()).mkdir("filmorel-window.so"));
    else if (kind == "zero")
        QVERIFY(QFile::link("/dev/zero", module));
    else
        WriteFile(module, kind == "text" ? QByteArray("pas un module\n") : QByteArray());
    QProcess p;
    p.setProcessEnvironment(WithoutDisplay());
    p.setWorkingDirectory(dir.path());
    // Without arguments the program starts as the window and therefore looks for its module.
    p.start(program, {});
    // Twenty seconds are the limit that turns a start stuck on the FIFO or on the endless device
    // into a failure.
    QVERIFY(p.waitForFinished(20000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QCOMPARE(p.exitCode(), 1);
    // The message has to give the full path directly followed by the reason, and to advise a new
    // installation.
    QVERIFY2(err.contains(module + " " + reason) && err.contains("réinstallez Filmorel"), qPrintable(err));
    // The words are searched anywhere, even inside others: a French message with "invalide" would
    // fail here, since it contains "invalid".
    for (const char *english : {"ELF", "short", "invalid", "directory", "file", "such"})
        QVERIFY2(!err.contains(english), qPrintable(err));
}

// Builds a main() with a QCoreApplication instead of a graphical one, so the tests need no display
// either. The class with its Q_OBJECT stands in this source file, so the generated .moc has to be
// included after it.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
