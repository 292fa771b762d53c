// Bringing a collection in from the lists people keep, and taking it out
// whole: the import's rules as a user moving their films meets them, and the
// exchange file's round trip, also through a real spreadsheet.
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include "tests/support/CliFixture.h"
#include "tests/support/Catalogue.h"
#include "tests/support/FileBytes.h"
#include "tests/support/OtherReaders.h"
#include "tests/support/SmallCatalogue.h"

namespace {

// Expected lines name the catalogue's folder as "%1" because it is known only while the test runs.
// The list is taken by value, so the caller's copy keeps its placeholders.
QStringList Arg(QStringList lines, const QString &dir)
{
    for (QString &line : lines)
        line = line.arg(dir);
    // The sort comes after the substitution, since the folder's path takes part in the order. It
    // lets a data row list its films in the file's order and still compare equal to what
    // SortedFilms gives.
    lines.sort();
    return lines;
}

// One column of the films imported from a file of title;value lines, in
// the file's order ("refusée" for a refused line).
QStringList ImportColumn(const QString &heading, const QStringList &cells, QString Film::*column,
                         QString *err = nullptr)
{
    // Each call has its own catalogue, so no film of an earlier row can be met as already
    // existing.
    CatalogueDir dir;
    QByteArray csv = ("Titre;" + heading + "\n").toUtf8();
    // The cells are written without quotes, so a cell must hold no semicolon, double quote or line
    // break. A comma is fine: "6,25" stays one cell. The made-up titles f0, f1 and so on tie each
    // result back to its cell.
    for (int i = 0; i < cells.size(); ++i)
        csv += QStringLiteral("f%1;%2\n").arg(i).arg(cells[i]).toUtf8();
    WriteFile(dir.File("films.csv"), csv);
    // The exit code is not checked here, because columns with a refused cell are a normal use of
    // this helper.
    const Outcome outcome = Filmorel(dir.Path(), {"import", "films.csv"});
    // Both sources of messages are joined, so a caller can look for a refusal's text without
    // knowing which of the two carries it.
    if (err)
        *err = outcome.err + Refused(outcome);
    QMap<QString, QString> byTitle;
    // Going through a map by title makes the result independent of the order in which the table
    // returns its films.
    for (const Film &film : ReadAllFilms(dir.Path()))
        byTitle[film.title] = film.*column;
    QStringList values;
    // A title that is missing from the catalogue means its line was refused. A film that was
    // imported with an empty value is in the map and gives "", so the two cases stay apart.
    for (int i = 0; i < cells.size(); ++i)
        values << byTitle.value(QStringLiteral("f%1").arg(i), QStringLiteral("refusée"));
    return values;
}

}   // namespace

// Qt Test runs the private slots in the order they are declared, and runs a slot that has a _data
// twin once for each row the twin adds. The tests share no state: each builds its own
// CatalogueDir, writes a list into it, runs Filmorel on it and reads the table back. A new test
// must be declared here as a private slot, or it is not run.
class TestMigration : public QObject
{
    Q_OBJECT

private slots:
    void listsPeopleKeep_data();
    void listsPeopleKeep();
    void ratingsAreBroughtToOneToFour_data();
    void ratingsAreBroughtToOneToFour();
    void genresAndMediaAreMapped_data();
    void genresAndMediaAreMapped();
    void caseNeverMakesASecondFilm_data();
    void caseNeverMakesASecondFilm();
    void postersAreFilesBesideTheList();
    void otherColumnsGoToTheDescriptionOnce();
    void dryRunSaysEverythingAndWritesNothing();
    void standardInput();
    void everyReasonOfARefusedLine();
    void valuesAreCheckedByTheTablesOwnRules();
    void exchangeFileRestoresEveryValue();
    void exchangeFileThroughLibreOffice_data();
    void exchangeFileThroughLibreOffice();
};

// Each expected film is one line of eight fields: title, poster, description, category, location,
// source, quality, borrower. With no location column or an empty cell, the location is "?"; the
// other missing values stay empty, apart from the default poster and description.
void TestMigration::listsPeopleKeep_data()
{
    QTest::addColumn<QByteArray>("file");
    // The placeholder is replaced by Arg in the test itself, as the folder does not exist yet when
    // the rows are built.
    QTest::addColumn<QStringList>("films");   // "%1" is the catalogue's folder

    const QString none = NoDescription;
    // 9/10 becomes 3.6, rounded to 4; 8/10 becomes 3.2, so 3; 6/10 becomes 2.4, so 2. Blu-ray and
    // VHS are stored as "DVD Rip", so the description keeps the word from the list, while plain
    // DVD leaves no "Support" line. The cover found on disk is copied to affiches; the web address
    // gets the default logo.
    QTest::newRow("another program's export, in English")
        << QByteArray("Title,Year,Genre,Medium,Location,Loaned to,Rating,Comments,Plot,Cover\n"
                      "The Big Sleep,1946,\"Crime, Film-Noir\",DVD,Shelf A,,9/10,Bogart!,\"A detective, a case.\","
                      "covers/sleep.jpg\n"
                      "Alien,1979,Horror|Sci-Fi,Blu-ray,Shelf B,Marc,8/10,,In space.,http://example.org/alien.jpg\n"
                      "Paris Blues,1961,Music,VHS,,,6/10,,,\n")
        << QStringList{"the big sleep|%1/affiches/sleep.jpg|Année : 1946\r\n\r\nBogart!\r\n\r\nPlot : A detective, "
                       "a case.|Policier|shelf a|DVD Rip|4|",
                       "alien|%1/image/logo.jpg|Année : 1979\r\nSupport : Blu-ray\r\n\r\nPlot : In space.|Science "
                       "Fiction|shelf b|DVD Rip|3|Marc",
                       "paris blues|%1/image/logo.jpg|Année : 1961\r\nSupport : VHS|Concert|?|DVD Rip|2|"};
    // Every character of this text exists in Latin-1 and has the same byte in Windows-1252, so
    // toLatin1 gives the file such a sheet would have. It is not valid UTF-8, which makes the
    // import recognise the character set. The highest note is 5, so 4 becomes 3.2, stored as 3.
    QTest::newRow("a French sheet, semicolons, Windows-1252")
        << QString("Titre;Année;Réalisateur;Genre;Support;Emplacement;Prêté à;Note;Résumé;Jaquette\r\n"
                   "Le Salaire de la peur;1953;Clouzot;Thriller;DVD;É1;;4;Un camion de nitroglycérine.;\r\n"
                   "La Grande Vadrouille;1966;Oury;Comédie;DivX;É2;Jeanne;5;;\r\n")
               .toLatin1()
        << QStringList{"le salaire de la peur|%1/image/logo.jpg|Année : 1953\r\nRéalisateur : Clouzot\r\n\r\nUn "
                       "camion de nitroglycérine.|Thrillier|é1|DVD Rip|3|",
                       "la grande vadrouille|%1/image/logo.jpg|Année : 1966\r\nRéalisateur : Oury\r\nSupport : "
                       "DivX|Comédie|é2|DVD Rip|4|Jeanne"};
    // The first line names the separator and is not taken for the headings. The commas then belong
    // to the cells: "3,5" is a decimal number, 3.5 out of 5, or 2.8, stored as 3, and "Horreur,
    // Fantastique" is one cell with two genres.
    QTest::newRow("a spreadsheet's sep= line")
        << QByteArray("sep=;\r\nTitre;Note;Genre\r\nNosferatu;3,5;Horreur, Fantastique\r\n")
        << QStringList{"nosferatu|%1/image/logo.jpg|" + none + "|Horreur|?||3|"};
    // The blank line between the two titles makes neither a film nor a refusal.
    QTest::newRow("titles and nothing else") << QByteArray("Titre\nMetropolis\n\nM le maudit\n")
                                             << QStringList{"metropolis|%1/image/logo.jpg|" + none + "||?|||",
                                                            "m le maudit|%1/image/logo.jpg|" + none + "||?|||"};
    // 4.5 out of 5 gives 3.6, stored as 4, and 3 gives 2.4, stored as 2. The year goes to the
    // description, but the date and the address of each entry appear nowhere in the result.
    QTest::newRow("a film diary, half stars out of five")
        << QByteArray("Date,Name,Year,URI,Rating\n2024-01-05,Vertigo,1958,https://example.org/vertigo/,4.5\n"
                      "2024-02-11,Psycho,1960,https://example.org/psycho/,3\n")
        << QStringList{"vertigo|%1/image/logo.jpg|Année : 1958||?||4|", "psycho|%1/image/logo.jpg|Année : 1960||?||2|"};
    // Tabs separate the cells. Stars are counted and not scaled: four filled and one empty give 4,
    // two filled and three empty give 2. "Watched" is not a column the import knows, so it ends
    // the description under its own heading. "Screemer" is the catalogue's own spelling and has to
    // stay as it is.
    QTest::newRow("a phone's list, stars drawn")
        << QByteArray("Movie\tGenres\tFormat\tMy rating\tWatched\nHeat\tCrime, Drama\tBlu-ray\t\xe2\x98\x85\xe2\x98"
                      "\x85\xe2\x98\x85\xe2\x98\x85\xe2\x98\x86\tyes\n"
                      "Solaris\tSci-Fi\tScreener\t\xe2\x98\x85\xe2\x98\x85\xe2\x98\x86\xe2\x98\x86\xe2\x98\x86\tno\n")
        << QStringList{
               "heat|%1/image/logo.jpg|Support : Blu-ray\r\n\r\nWatched : yes|Policier|?|DVD Rip|4|",
               "solaris|%1/image/logo.jpg|Support : Screener\r\n\r\nWatched : no|Science Fiction|?|Screemer|2|"};
}

void TestMigration::listsPeopleKeep()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, films);
    CatalogueDir dir;
    QVERIFY(QDir(dir.Path()).mkpath("covers"));
    // The picture is made for each row, though only the first list names it. Four letters are
    // enough, as the import copies the file under its name without needing a real image.
    WriteFile(dir.File("covers/sleep.jpg"), "JPEG");
    WriteFile(dir.File("liste.csv"), file);
    const Outcome outcome = Filmorel(dir.Path(), {"import", "liste.csv"});
    // The messages are compared before the exit code, since a failed QCOMPARE leaves the test at
    // once and the message says more than a bare number.
    QCOMPARE(outcome.err, QString());
    QCOMPARE(outcome.code, 0);
    QCOMPARE(SortedFilms(dir.Path()), Arg(films, dir.Path()));
}

// The scale of plain numbers is chosen for the whole column, so the cells of a row belong
// together: adding a 10 to a row of small numbers changes what the others become. The result is
// the share of the scale times 4, rounded.
void TestMigration::ratingsAreBroughtToOneToFour_data()
{
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<QStringList>("qualities");   // "" none, "refusée"

    // A "Note" column up to 4 is out of 5; stars are counted.
    QTest::newRow("one to four out of five, and stars as they are")
        << QStringList{"1", "2", "3", "4", "*", "****", "★★★", " 2 "}
        << QStringList{"1", "2", "2", "3", "1", "4", "3", "2"};
    // The 10 sets the scale. 5 gives 2, 6.25 gives exactly 2.5 and goes up to 3, and 1 gives 0.4,
    // which is raised to 1 because a film that has a rating never falls to none. Zero and the
    // empty cell both leave the quality empty.
    QTest::newRow("out of ten: halves round up, never below one, 0 is none")
        << QStringList{"10", "5", "6,25", "1", "0", ""} << QStringList{"4", "2", "3", "1", "", ""};
    // 3.5 gives 2.8, stored as 3; 2.5 gives 2; 0.5 gives 0.4, raised to 1.
    QTest::newRow("out of five, decimal point or comma")
        << QStringList{"3.5", "5", "2,5", "0.5"} << QStringList{"3", "4", "2", "1"};
    // 73 gives 2.92, stored as 3, and 12 gives 0.48, raised to 1.
    QTest::newRow("out of a hundred") << QStringList{"73", "100", "12"} << QStringList{"3", "4", "1"};
    // The denominators do not count towards the column's scale. The plain 2 is still out of 5,
    // giving 1.6, stored as 2; out of 10 or 100 it would have become 1.
    QTest::newRow("a fraction gives its own scale")
        << QStringList{"8/10", "3 / 5", "1/4", "75/100", "2"} << QStringList{"3", "2", "1", "3", "2"};
    // A star and a half is 1.5 and rounds up to 2. A cell of empty stars alone is no rating, and
    // its line is accepted with an empty quality.
    QTest::newRow("empty stars do not count") << QStringList{"★★★☆☆", "★½", "☆☆☆"} << QStringList{"3", "2", ""};
    // Refused numbers do not set the scale either: despite the 150, the 2 is read out of 5 and
    // becomes 2. A fraction above one and a negative number are refused like a word.
    QTest::newRow("what is no rating is refused") << QStringList{"bon", "11/10", "150", "2", "-1"}
                                                  << QStringList{"refusée", "refusée", "refusée", "2", "refusée"};
}

void TestMigration::ratingsAreBroughtToOneToFour()
{
    QFETCH(QStringList, cells);
    QFETCH(QStringList, qualities);
    QString err;
    QCOMPARE(ImportColumn("Note", cells, &Film::quality, &err), qualities);
    // The wording is checked only in rows that expect a refusal; in the others there is no such
    // message to find.
    if (qualities.contains("refusée"))
        QVERIFY2(err.contains("illisible (un nombre, une fraction comme 8/10 ou des étoiles)"), qPrintable(err));
}

// The cells and the values are matched by position, so a word added to one list needs its result
// at the same place in the other.
void TestMigration::genresAndMediaAreMapped_data()
{
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<QStringList>("values");

    // The words are met whatever their case, as "western" and "ACTION" show. The values on the
    // right are the catalogue's own categories, "Thrillier" included, and must be spelled as the
    // import writes them.
    QTest::newRow("genres, French and English")
        << "Genre" << QStringList{"Thriller",
                                  "Suspense",
                                  "Drame",
                                  "Drama",
                                  "Mélodrame",
                                  "SF",
                                  "Sci-Fi",
                                  "science-fiction",
                                  "Anticipation",
                                  "Animation",
                                  "Dessin animé",
                                  "Cartoon",
                                  "Anime",
                                  "Horror",
                                  "Épouvante",
                                  "Crime",
                                  "Polar",
                                  "Film noir",
                                  "Detective",
                                  "War",
                                  "Documentary",
                                  "Fantasy",
                                  "Merveilleux",
                                  "Adventure",
                                  "Comedy",
                                  "Parodie",
                                  "Spoof",
                                  "Music",
                                  "Musique",
                                  "Musical",
                                  "Comédie musicale",
                                  "western",
                                  "ACTION"}
        << QStringList{"Thrillier",       "Thrillier",       "Dramatique",      "Dramatique",      "Dramatique",
                       "Science Fiction", "Science Fiction", "Science Fiction", "Science Fiction", "Dessin animé",
                       "Dessin animé",    "Dessin animé",    "Dessin animé",    "Horreur",         "Horreur",
                       "Policier",        "Policier",        "Policier",        "Policier",        "Guerre",
                       "Documentaire",    "Fantastique",     "Fantastique",     "Aventure",        "Comédie",
                       "Humour",          "Humour",          "Concert",         "Concert",         "Concert",
                       "Concert",         "Western",         "Action"};
    // A comma, a slash and a bar all separate genres. "Action, Thriller" gives "Thrillier"
    // although Action comes first and is a category too, so the order in the cell does not decide.
    // "Opéra" maps to nothing: the category is left empty and the line is still imported.
    QTest::newRow("several genres: the most specific that maps; none: empty")
        << "Genres" << QStringList{"Action, Thriller", "Romance/Drame", "Biopic | Sci-Fi", "Romance", "Opéra"}
        << QStringList{"Thrillier", "Dramatique", "Science Fiction", "Dramatique", ""};
    // A value the catalogue already uses, such as "dvd rip / son screemer", comes back in the
    // catalogue's capitals, not cut down to one of its halves. The last two media have no match
    // and give an empty source without refusing their lines.
    QTest::newRow("media") << "Support"
                           << QStringList{"DVD",        "DVDRip",    "Blu-ray",  "BluRay", "BD",
                                          "BDRip",      "BRRip",     "4K",       "UHD",    "HD",
                                          "WEB",        "WEB-DL",    "WEBRip",   "HDTV",   "DivX",
                                          "Xvid",       "VHS",       "CAM",      "TS",     "Telesync",
                                          "TC",         "Telecine",  "Screener", "SCR",    "dvd rip / son screemer",
                                          "Blu-ray 4K", "Laserdisc", "Betamax"}
                           << QStringList{"DVD Rip",  "DVD Rip",  "DVD Rip",  "DVD Rip",  "DVD Rip",
                                          "DVD Rip",  "DVD Rip",  "DVD Rip",  "DVD Rip",  "DVD Rip",
                                          "DVD Rip",  "DVD Rip",  "DVD Rip",  "DVD Rip",  "DVD Rip",
                                          "DVD Rip",  "DVD Rip",  "Screemer", "Screemer", "Screemer",
                                          "Screemer", "Screemer", "Screemer", "Screemer", "DVD Rip / Son Screemer",
                                          "DVD Rip",  "",         ""};
}

void TestMigration::genresAndMediaAreMapped()
{
    QFETCH(QString, heading);
    QFETCH(QStringList, cells);
    QFETCH(QStringList, values);
    // Only the "Support" rows look at the source; both "Genre" and "Genres" fill the category.
    QCOMPARE(ImportColumn(heading, cells, heading == "Support" ? &Film::source : &Film::category), values);
}

void TestMigration::caseNeverMakesASecondFilm_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("csv");
    // The films must be written here already sorted by character code, capitals before small
    // letters, because the test sorts only what it reads back.
    QTest::addColumn<QStringList>("films");   // Film|Ranger|Qualiter
    QTest::addColumn<QString>("out");         // a line of the report
    QTest::addColumn<QString>("err");

    // The catalogue holds "amélie" at "R1", and "Brazil", as another program wrote it.
    const QString csv = "Titre;Rangement;Note\nAmélie;;4\nBRAZIL;;3\nLe Mépris;Étagère 2;2\n";
    QTest::newRow("lower case: known films are met whatever their case")
        << QStringList() << csv << QStringList{"Brazil|?|1", "amélie|R1|1", "le mépris|étagère 2|2"}
        << "ligne 2 : le film « amélie » existe déjà" << QString();
    // Keeping the case changes only how new films are stored. "BRAZIL" still meets "Brazil", and
    // "Le Mépris" now sorts before "amélie" because of its capital.
    QTest::newRow("--keep-case keeps what is written, and still meets them")
        << QStringList{"--keep-case"} << csv << QStringList{"Brazil|?|1", "Le Mépris|Étagère 2|2", "amélie|R1|1"}
        << "ligne 3 : le film « Brazil » existe déjà" << QString();
    // Notes up to 4 in a "Note" column are out of 5.
    QTest::newRow("replaced films keep their stored title")
        << QStringList{"--replace"} << csv << QStringList{"Brazil|?|2", "amélie|R1|3", "le mépris|étagère 2|2"}
        << "3 films importés (dont 2 remplacés)" << QString();
    // The catalogue's film keeps its place; the list's film says it.
    QTest::newRow("a location is shared whatever its case") << QStringList() << "Titre;Rangement\nVertigo;r1\n"
                                                            << QStringList{"Brazil|?|1", "amélie|R1|1", "vertigo|?|"}
                                                            << "Emplacements partagés par plusieurs films" << QString();
}

void TestMigration::caseNeverMakesASecondFilm()
{
    QFETCH(QStringList, options);
    QFETCH(QString, csv);
    QFETCH(QStringList, films);
    QFETCH(QString, out);
    QFETCH(QString, err);
    CatalogueDir dir;
    {
        // The inner block destroys the table before the import works on the same catalogue.
        const std::unique_ptr<Table> table = dir.Open();
        AddFilm(*table, {"amélie", "/a.jpg", "D", "", "R1", "DVD Rip", "1", ""});
        AddFilm(*table, {"Brazil", "/b.jpg", "D", "", "?", "DVD Rip", "1", ""});
    }
    WriteFile(dir.File("films.csv"), csv.toUtf8());
    // The options go between the command and the file, and an empty list leaves a plain import.
    const Outcome outcome = Filmorel(dir.Path(), QStringList{"import"} + options + QStringList{"films.csv"});
    // Each row expects nothing here: an existing film or a shared location is told in the report
    // and is not an error.
    QCOMPARE(outcome.err + Refused(outcome), err);
    QVERIFY2(outcome.out.contains(out), qPrintable(outcome.out));
    QStringList seen;
    for (const Film &film : ReadAllFilms(dir.Path()))
        seen << film.title + '|' + film.location + '|' + film.quality;
    seen.sort();
    // In the --replace row the list's empty "Rangement" leaves "R1" in place while the quality
    // goes from 1 to 3, so an empty cell does not erase a stored location.
    QCOMPARE(seen, films);
}

void TestMigration::postersAreFilesBesideTheList()
{
    CatalogueDir dir;
    QVERIFY(QDir(dir.Path()).mkpath("liste/jaquettes"));
    WriteFile(dir.File("liste/jaquettes/a.jpg"), "JPEG");
    WriteFile(dir.File("ailleurs.png"), "PNG");
    // The list tries each way of naming a picture: beside the list, by full path, by web address
    // with and without "https", by a name that is not there, and through the parent folder. Films
    // b and f reach the same picture by two paths.
    WriteFile(dir.File("liste/films.csv"), QStringLiteral("Titre;Jaquette\na;jaquettes/a.jpg\nb;%1\n"
                                                          "c;https://example.org/c.jpg\nd;www.example.org/d.jpg\n"
                                                          "e;jaquettes/absente.jpg\nf;../ailleurs.png\n")
                                               .arg(dir.File("ailleurs.png"))
                                               .toUtf8());
    // Run from elsewhere: the list's folder counts, not the current one.
    const Outcome outcome = Filmorel(dir.Path(), {"import", "liste/films.csv"});
    // A poster that cannot be had does not refuse its line, so the run still succeeds.
    QCOMPARE(outcome.code, 0);
    // The two web addresses are those of c and d, and the missing file is that of e.
    QVERIFY2(outcome.out.contains("Affiche par défaut pour 2 adresse(s) web et 1 fichier(s) introuvable(s)."),
             qPrintable(outcome.out));
    QMap<QString, QString> posters;
    for (const Film &film : ReadAllFilms(dir.Path()))
        posters[film.title] = film.poster;
    // Copied into the catalogue's posters, one picture once.
    const QString logo = dir.File("image/logo.jpg");
    // b and f share a single copy, so one picture named twice does not get a second file under
    // another name.
    QCOMPARE(posters, (QMap<QString, QString>{{"a", dir.File("affiches/a.jpg")},
                                              {"b", dir.File("affiches/ailleurs.png")},
                                              {"c", logo},
                                              {"d", logo},
                                              {"e", logo},
                                              {"f", dir.File("affiches/ailleurs.png")}}));
    // The bytes are read back as well, since a right path in the table does not prove that the
    // picture was copied whole.
    QCOMPARE(ReadAll(dir.File("affiches/a.jpg")), QByteArray("JPEG"));
    QCOMPARE(ReadAll(dir.File("affiches/ailleurs.png")), QByteArray("PNG"));
}

void TestMigration::otherColumnsGoToTheDescriptionOnce()
{
    CatalogueDir dir;
    // The quoted note holds a CR LF while the file's own lines end in LF, so the break must stay
    // in the cell and not end the line. The second film has a title and nothing else, to show that
    // empty cells add no headings to the description.
    const QByteArray csv = "Titre,Année,Réalisateur,Résumé,Notes\nla jetée,1962,Marker,Un homme.,\"Court,\r\nen "
                           "photos\"\nsans,,,,\n";
    WriteFile(dir.File("films.csv"), csv);
    Outcome outcome = Filmorel(dir.Path(), {"import", "films.csv"});
    QCOMPARE(outcome.code, 0);
    // The report names the added column once for the whole file, not once for each film.
    QCOMPARE(outcome.out.count("Colonnes ajoutées à la description (« colonne : valeur ») : « Notes »."), 1);
    // The short facts come first, one to a line, then the summary, then the unknown column, with a
    // blank line between the parts. The import has to recognise this layout when it meets the film
    // again.
    const QString jetee = "Année : 1962\r\nRéalisateur : Marker\r\n\r\nUn homme.\r\n\r\nNotes : Court,\r\nen photos";
    // The table is read anew at each call, so the same check can follow each import.
    const auto descriptions = [&] {
        QStringList texts;
        for (const Film &film : ReadAllFilms(dir.Path()))
            texts << film.description;
        return texts;
    };
    QCOMPARE(descriptions(), (QStringList{jetee, NoDescription}));

    // Imported again over itself, or without its description: the lines
    // are there once.
    QCOMPARE(Filmorel(dir.Path(), {"import", "--replace", "films.csv"}).code, 0);
    QCOMPARE(descriptions(), (QStringList{jetee, NoDescription}));
    // This list has no summary and no notes. Replacing the film with it must neither lose those
    // two parts nor write the year and the director a second time.
    WriteFile(dir.File("sans-resume.csv"), "Titre,Année,Réalisateur\nla jetée,1962,Marker\n");
    QCOMPARE(Filmorel(dir.Path(), {"import", "--replace", "sans-resume.csv"}).code, 0);
    QCOMPARE(descriptions(), (QStringList{jetee, NoDescription}));

    // A second catalogue is needed: in the first one the notes are already stored, and leaving the
    // column out would not show.
    CatalogueDir ignoring;
    WriteFile(ignoring.File("films.csv"), csv);
    outcome = Filmorel(ignoring.Path(), {"import", "--ignore-unknown", "films.csv"});
    QCOMPARE(outcome.code, 0);
    QVERIFY2(outcome.out.contains("Colonnes ignorées (--ignore-unknown) : « Notes »."), qPrintable(outcome.out));
    QStringList texts;
    for (const Film &film : ReadAllFilms(ignoring.Path()))
        texts << film.description;
    // Only the unknown column is dropped; the year, the director and the summary are still brought
    // in.
    QCOMPARE(texts, (QStringList{"Année : 1962\r\nRéalisateur : Marker\r\n\r\nUn homme.", NoDescription}));
}

void TestMigration::dryRunSaysEverythingAndWritesNothing()
{
    CatalogueDir dir;
    {
        const std::unique_ptr<Table> table = dir.Open();
        AddFilm(*table, {"alien", "/a.jpg", "D", "", "?", "DVD Rip", "1", ""});
    }
    // One line for each outcome: a film that exists, a new one, and one that is refused for its
    // rating.
    WriteFile(dir.File("films.csv"), "Title,Rating,Genre,Medium,Year\nAlien,8/10,Horror,Blu-ray,1979\n"
                                     "Heat,7,Crime,Laserdisc,1995\nBad,bon,Romance,VHS,2000\n");
    // Taken after the list is written, so a difference can only come from the run itself.
    const QByteArray before = dir.Fingerprint();
    const Outcome trial = Filmorel(dir.Path(), {"import", "--dry-run", "--replace", "films.csv"});
    QCOMPARE(dir.Fingerprint(), before);
    // A trial reports a refused line through its exit code just as a real run does, so a script
    // can rely on it before importing.
    QCOMPARE(trial.code, 1);
    QCOMPARE(trial.err + Refused(trial),
             QStringLiteral("ligne 4 : qualité « bon » illisible (un nombre, une fraction comme 8/10 ou des "
                            "étoiles)\n"));
    // The 7 puts plain notes on a scale of 10, giving 2.8, so 3; 8/10 carries its own scale and
    // gives 3.2, also 3. Each text must be followed by a line end, which proves that nothing comes
    // after it: the refused film's "Romance" and "VHS" are therefore not counted among the mapped
    // values.
    for (const char *said :
         {"Colonnes lues : « Title » → titre, « Rating » → qualité, « Genre » → catégorie, « Medium » → son/image, "
          "« Year » → description (« Année : … »).",
          "Qualité : notes de la colonne « Rating » sur 10 (la plus haute note de la colonne est 7), ramenées à 1 à 4.",
          "Qualité : « 7 » → « 3 » (1 film), « 8/10 » → « 3 » (1 film).",
          "Son/image : « Blu-ray » → « DVD Rip » (1 film).",
          "Son/image sans correspondance, laissé vide (le support est dans la description) : « Laserdisc » (1 film).",
          "Catégorie : « Crime » → « Policier » (1 film), « Horror » → « Horreur » (1 film).",
          "Essai : 2 films seraient importés (dont 1 remplacés), 0 ignorés, 1 lignes refusées ; fichier lu en UTF-8 ; "
          "rien n'a été écrit (1 nouveaux films)."})
        QVERIFY2(trial.out.contains(QString::fromUtf8(said) + '\n'), said);

    // The real run says the same, and does it.
    const Outcome real = Filmorel(dir.Path(), {"import", "--replace", "films.csv"});
    QCOMPARE(real.err + Refused(real), trial.err + Refused(trial));
    // With a line end closing the output, the last piece is empty and the one before it is the
    // closing summary. Stopping at -3 leaves out both, as the summary of a trial is worded
    // differently.
    QCOMPARE(real.out.section("\n", 0, -3), trial.out.section("\n", 0, -3));
    // The existing film was replaced in place, one was added, and the refused one is absent.
    QCOMPARE(ReadAllFilms(dir.Path()).size(), 2);
}

void TestMigration::standardInput()
{
    CatalogueDir dir;
    const Outcome outcome = FilmorelReading(dir.Path(), {"import", "-"}, "Titre;Note\nStalker;5\n");
    QCOMPARE(outcome.err, QString());
    QCOMPARE(outcome.code, 0);
    // The single note, 5, is read out of 5 and gives 4.
    QCOMPARE(SortedFilms(dir.Path()), Arg({"stalker|%1/image/logo.jpg|" + NoDescription + "||?||4|"}, dir.Path()));

    // A script that gives it an endless input: read up to the limit, then
    // refused, nothing written.
    const QByteArray before = dir.Fingerprint();
    // The process is started directly here because its input must be a device that never ends, not
    // a text given whole.
    QProcess endless;
    endless.setProcessEnvironment(WithoutDisplay());
    endless.setWorkingDirectory(dir.Path());
    endless.setStandardInputFile("/dev/zero");
    endless.start(FILMOREL_EXE, {"import", "-"});
    // The wait is limited, so an import that went on reading would fail the test instead of
    // hanging it.
    QVERIFY(endless.waitForFinished(60000));
    QCOMPARE(endless.exitCode(), 1);
    QCOMPARE(QString::fromUtf8(endless.readAllStandardError()),
             QStringLiteral("Le fichier à importer « (entrée standard) » est trop grand (au plus 256 Mo)\n"));
    QCOMPARE(dir.Fingerprint(), before);
}

void TestMigration::everyReasonOfARefusedLine()
{
    CatalogueDir dir;
    {
        const std::unique_ptr<Table> table = dir.Open();
        AddFilm(*table, {"a", "/a.jpg", "D", "", "r1", "DVD Rip", "1", ""});
    }
    // The line is wrong in two ways at once. Its location is also taken by the film already there,
    // which is not a reason to refuse it.
    WriteFile(dir.File("films.csv"), "Titre;Note;Rangement;Prêté à\nb;bon;r1;=A1\n");
    const Outcome outcome = Filmorel(dir.Path(), {"import", "films.csv"});
    QCOMPARE(outcome.code, 1);
    // The whole text is compared, not searched: both reasons must stand on one line, in this
    // order, joined by a semicolon, with nothing said about the location.
    QCOMPARE(
        outcome.err + Refused(outcome),
        QStringLiteral("ligne 2 : qualité « bon » illisible (un nombre, une fraction comme 8/10 ou des "
                       "étoiles) ; la valeur « =A1 » de la colonne Dispo serait prise pour une formule par un tableur "
                       "(elle commence par « = »)\n"));
}

// The table's own check decides what fits: a quality column that a
// spreadsheet saved as a number column takes numbers only, and a value it
// cannot hold refuses its line rather than the whole import at the end.
void TestMigration::valuesAreCheckedByTheTablesOwnRules()
{
    CatalogueDir dir;
    // A dBASE file starts with a 32-byte header, followed by one 32-byte descriptor for each
    // field, with the field's type at byte 11 of its descriptor. Six descriptors come before
    // Qualiter, so the type is at 32 + 192 + 11 = 235. Adding or moving a field before it changes
    // this number.
    constexpr int kQualiterType = 32 + 32 * 6 + 11;
    Patch(dir.File(), kQualiterType, "N");
    // Under these headings the quality is taken as written: 3 stays 3, where a "Note" column would
    // have made it 2. The "x" therefore gets past the reading of ratings and is stopped by the
    // table's own check.
    WriteFile(dir.File("films.csv"), "Titre,Qualité,Son/Image,Catégorie,Prêté à,Rangement,Description,Affiche\r\n"
                                     "a,3,,,,r1,,\r\n"
                                     "b,x,,,,r2,,\r\n");
    const Outcome outcome = Filmorel(dir.Path(), {"import", "films.csv"});
    // The refusal is told through Refused alone and err stays empty, yet the exit code is 1.
    QCOMPARE(outcome.err, QString());
    QCOMPARE(Refused(outcome), QStringLiteral("ligne 3 : la colonne Qualiter ne prend que des nombres (« x »)\n"));
    QCOMPARE(outcome.code, 1);
    const QList<Film> films = ReadAllFilms(dir.Path());
    // The good line is written although the one after it is refused.
    QCOMPARE(films.size(), 1);
    QCOMPARE(films[0].title, QString("a"));
    QCOMPARE(films[0].quality, QString("3"));
}

namespace {

// Values the rules of a migration would change, and a backup must not:
// capitals, blanks, odd qualities and sources, empty values, a value a
// spreadsheet would take for a formula, quotes, commas and line breaks.
const QList<Film> kOddFilms = {
    {"  Capitales ÉTÉ", "", "ligne 1\r\nligne 2", "Opéra", "", "7", "Betamax", "Dispo"},
    {"=1+1", "/x.jpg", "", "", "?", "", "", ""},
    {"'quote", "", "a \"b\", c", "Western", "R2", "DVD Rip", "3", ""},
    {"1917", "/y.jpg", "Desc", "Guerre", "12", "DVD Rip", "2", "Marc, le voisin"},
    {"amélie", "/a b/c.jpg", "Description non disponible pour le moment !", "Comédie", "É3", "Screemer", "*", ""},
};

}   // namespace

void TestMigration::exchangeFileRestoresEveryValue()
{
    // Both catalogues are separate folders, so the import cannot find anything left by the export
    // except the file it is given.
    CatalogueDir full(CatalogueDir::Empty), empty;
    MakeCatalogue(full.Path(), kOddFilms);
    const Outcome exported = Filmorel(full.Path(), {"export", "--csv", "films.csv"});
    QCOMPARE(exported.code, 0);
    // The file begins with the UTF-8 byte order mark, which lets a spreadsheet recognise the
    // character set. The headings are fixed text, as the import has to know them again.
    QVERIFY(
        ReadAll(full.File("films.csv"))
            .startsWith(
                "\xEF\xBB\xBFTitre,Qualit\xc3\xa9,Son/Image,Cat\xc3\xa9gorie,Pr\xc3\xaat\xc3\xa9 \xc3\xa0,Rangement,"
                "Description,Affiche,Pr\xc3\xaat\xc3\xa9 le\r\n"));
    // To standard output, the same bytes.
    QCOMPARE(Filmorel(full.Path(), {"export", "--csv", "-"}).bytes, ReadAll(full.File("films.csv")));

    const Outcome imported = Filmorel(empty.Path(), {"import", full.File("films.csv")});
    QCOMPARE(imported.err, QString());
    QCOMPARE(imported.code, 0);
    // The report's first words show that the file was recognised as an exchange file. That is what
    // turns off the mapping of genres, media and ratings that an ordinary list goes through.
    QVERIFY2(imported.out.startsWith("Fichier d'échange de Filmorel"), qPrintable(imported.out));
    // The odd values must come back untouched: the capitals and leading blanks of a title, the
    // quality "7", the category "Opéra", and "=1+1", though a value of that kind refuses the line
    // of an ordinary list.
    QCOMPARE(ReadAllFilms(empty.Path()), ReadAllFilms(full.Path()));
    // As another dBASE reader sees them.
    bool ok = false;
    // Reading both tables with a Python library catches a mistake that writing and reading through
    // the program's own code could hide.
    const QByteArray restored = RunPython("dump_table.py", {"dbfread", empty.File()}, &ok);
    QVERIFY(ok);
    QCOMPARE(restored, RunPython("dump_table.py", {"dbfread", full.File()}, &ok));

    // Into a catalogue that holds some of them: skipped, or replaced.
    const Outcome again = Filmorel(empty.Path(), {"import", full.File("films.csv")});
    // Films that are all skipped are not a failure, so importing the same backup twice is
    // accepted.
    QCOMPARE(again.code, 0);
    QVERIFY2(again.out.contains("0 films importés (dont 0 remplacés), 5 ignorés"), qPrintable(again.out));
    const Outcome replaced = Filmorel(empty.Path(), {"import", "--replace", full.File("films.csv")});
    QCOMPARE(replaced.code, 0);
    // After --replace the empty values must still be empty, and no film may be there twice.
    QCOMPARE(ReadAllFilms(empty.Path()), ReadAllFilms(full.Path()));
}

void TestMigration::exchangeFileThroughLibreOffice_data()
{
    QTest::addColumn<QString>("filter");   // what the spreadsheet saves
    QTest::addColumn<bool>("exchange");    // the exchange file, or the button's export

    // Separator (44 comma, 59 semicolon), quote, character set (76 UTF-8,
    // 1 Windows-1252), first line.
    QTest::newRow("exchange file, UTF-8, commas") << "44,34,76,1" << true;
    QTest::newRow("exchange file, UTF-8, semicolons") << "59,34,76,1" << true;
    QTest::newRow("exchange file, Windows-1252, commas") << "44,34,1,1" << true;
    QTest::newRow("exchange file, Windows-1252, semicolons") << "59,34,1,1" << true;
    // This row goes through an ordinary import, with its mappings, so the test expects changed
    // values for it and compares fewer of them.
    QTest::newRow("the button's export, saved as CSV") << "59,34,76,1" << false;
}

void TestMigration::exchangeFileThroughLibreOffice()
{
    QFETCH(QString, filter);
    QFETCH(bool, exchange);
    // Without the program the row is skipped, not failed, so the suite can run on a machine that
    // lacks it.
    const QString office = QStandardPaths::findExecutable("soffice");
    if (office.isEmpty())
        QSKIP("LibreOffice is not installed (scripts/test installs it)");

    // What a spreadsheet cannot keep is left out: it writes every line end
    // as LF (the import gives descriptions back their CR LF), and reads a
    // number that begins with 0 as a number.
    CatalogueDir full(CatalogueDir::Empty), empty;
    // The shared list is copied, since one film may have to be taken out for this row alone.
    QList<Film> films = kOddFilms;
    if (!exchange)   // the export writes it as '=1+1, a text for the spreadsheet, which the import refuses
        films.removeAt(1);
    MakeCatalogue(full.Path(), films);
    const QString exported = exchange ? "films.csv" : "films.xls";
    QCOMPARE(
        Filmorel(full.Path(), exchange ? QStringList{"export", "--csv", exported} : QStringList{"export", exported})
            .code,
        0);
    QProcess soffice;
    soffice.setWorkingDirectory(full.Path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The home folder and the profile given below are both inside the test's folder, so the user's
    // own settings neither change the result nor are changed by it.
    env.insert("HOME", full.Path());
    soffice.setProcessEnvironment(env);
    // The input filter uses the same four numbers as the data rows: the exchange file is read as
    // UTF-8 with commas, the button's export as Windows-1252 with tabs (9). That export is text
    // despite its .xls name, so it is opened as CSV too. The output goes to its own folder because
    // it would otherwise have the name of the exchange file it is made from.
    soffice.start(office,
                  {"-env:UserInstallation=file://" + full.Path() + "/profil", "--headless",
                   "--infilter=CSV:" + QString(exchange ? "44,34,76,1" : "9,34,1,1"), "--convert-to",
                   "csv:Text - txt - csv (StarCalc):" + filter, "--outdir", full.Path() + "/tableur", exported});
    // Three minutes leave room for a first start, which has to build the new profile.
    QVERIFY(soffice.waitForFinished(180000));
    const QString saved = full.Path() + "/tableur/films.csv";
    QVERIFY2(QFile::exists(saved), soffice.readAllStandardError().constData());
    // Were the two files identical, the row would only repeat the plain round trip and prove
    // nothing about a spreadsheet.
    QVERIFY(ReadAll(saved) != ReadAll(full.File(exported)));   // the spreadsheet wrote it

    const Outcome imported = Filmorel(empty.Path(), {"import", saved});
    QCOMPARE(imported.err, QString());
    QCOMPARE(imported.code, 0);
    if (exchange) {
        // Whatever separator and character set the spreadsheet wrote, the file must still be
        // recognised as an exchange file and give every value back.
        QCOMPARE(ReadAllFilms(empty.Path()), ReadAllFilms(full.Path()));
        return;
    }
    // The button's export holds no description or poster, and its cells
    // come back with the blanks around them: none is kept.
    QStringList seen, expected;
    // Only these four fields are compared for the button's export; the quality and the source are
    // left out along with the description and the poster.
    for (const Film &film : ReadAllFilms(empty.Path()))
        seen << QStringList{film.title, film.category, film.location, film.borrower}.join('|');
    // The expected values repeat the import's rules on the films as stored: "  Capitales ÉTÉ"
    // becomes "capitales été", "Opéra" has no match and is emptied, a missing location becomes
    // "?", and a borrower stored as "Dispo" comes back empty.
    for (const Film &film : ReadAllFilms(full.Path()))
        expected << QStringList{film.title.trimmed().toLower(), film.category == "Opéra" ? "" : film.category,
                                film.location.isEmpty() ? "?" : film.location.toLower(),
                                film.borrower == "Dispo" ? "" : film.borrower}
                        .join('|');
    // Both lists are sorted, as the order of the films is not what this row is about.
    seen.sort();
    expected.sort();
    QCOMPARE(seen, expected);
}

// The guiless main creates no graphical application, so the tests run without a display. The moc
// file has to be included at the end because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_GUILESS_MAIN(TestMigration)
#include "tst_migration.moc"
