// The import's rules one at a time: what a heading names, the scale of a
// rating column, the category of a genre list, the source of a medium, a
// borrower that means "at home"; the index of earlier titles, the summary's
// lines, and the sheet files read without a catalogue.
#include <QtTest>

#include "exchange/ImportRules.h"
#include "exchange/SheetReader.h"
#include "exchange/SpreadsheetImport.h"
#include "error/Exception.h"

using namespace ImportRules;

// QTest::addColumn<Extra>() and QFETCH carry their values through Qt's metatype system, which has
// to know the type. The macro specializes a Qt template, so it stands at global scope, outside any
// namespace, and names the type in full.
Q_DECLARE_METATYPE(ImportRules::Extra)

namespace {

// FILMOREL_SOURCE_DIR must be defined by the build as a quoted string: it is joined to the literal
// after it at compile time. The path then does not depend on the directory the test is started
// from.
QString Fixture(const QString &name)
{
    return QStringLiteral(FILMOREL_SOURCE_DIR "/tests/fixtures/import/") + name;
}

QByteArray Bytes(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives the same empty array as an empty file, with no error of
    // its own. A test that needs the bytes has to notice this itself, as damagedSheetIsRefused()
    // does.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each row as "line: cell|cell".
QStringList SheetRows(const QByteArray &bytes)
{
    // The reader hands over one row at a time, and the callback adds each to this list, so the
    // list also shows the order in which the rows came.
    QStringList rows;
    SheetReader::Read(bytes, SheetReader::KindOf(bytes), QStringLiteral("feuille"), [&](SheetReader::Row &row) {
        // The line number stays in the text so that a row skipped by the sheet shows as a gap in
        // the numbers. The cells are put in last: arg() would also replace a marker such as %2
        // found in text already inserted.
        rows << QStringLiteral("%1: %2").arg(row.line).arg(row.cells.join(u'|'));
    });
    return rows;
}

}   // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data only fills a table, and
// the slot of the same name then runs once for each of its rows. Values in a row follow the order
// of the addColumn() calls, and QFETCH finds them by column name and type, so a column renamed or
// retyped in one slot must be changed in the other too.
class TestImportRules : public QObject
{
    Q_OBJECT

private slots:
    void headings_data();
    void headings();
    void scale_data();
    void scale();
    void ratings_data();
    void ratings();
    void genres_data();
    void genres();
    void media_data();
    void media();
    void borrowers_data();
    void borrowers();
    void columnPlan_data();
    void columnPlan();
    void earlierTitles();
    void summaryLinesStayShort();
    void sheetsAsShown_data();
    void sheetsAsShown();
    void otherFilesAreNamed_data();
    void otherFilesAreNamed();
    void damagedSheetIsRefused();
    void repeatsPastASheetAreRefused();
};

// A heading either names a table column or, with an empty column, is sorted by its Extra. In rows
// that name a column the Extra is a mere filler, as headings() does not look at it.
void TestImportRules::headings_data()
{
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("column");
    QTest::addColumn<Extra>("extra");

    QTest::newRow("French title") << "Titre du film"
                                  << "Film" << Extra::None;
    // The hint must not hide the name before it: "Note /10" goes to the same column as a plain
    // rating. The hint itself is used by ScaleFor(), where this same heading gives 10.
    QTest::newRow("scale hint left out") << "Note /10"
                                         << "Qualiter" << Extra::None;
    QTest::newRow("scale hint in words") << "Note (sur 5)"
                                         << "Qualiter" << Extra::None;
    QTest::newRow("dotted name") << "metadata.media_type"
                                 << "ImgSon" << Extra::None;
    QTest::newRow("year") << "Année"
                          << "" << Extra::Year;
    QTest::newRow("directors") << "Directors"
                               << "" << Extra::Director;
    QTest::newRow("runtime with unit") << "Runtime (mins)"
                                       << "" << Extra::Runtime;
    QTest::newRow("original title") << "Original Title"
                                    << "" << Extra::OriginalTitle;
    QTest::newRow("address of a page") << "Diary URI"
                                       << "" << Extra::Identifier;
    QTest::newRow("URL") << "URL"
                         << "" << Extra::Identifier;
    QTest::newRow("identifier group") << "ids.slug"
                                      << "" << Extra::Identifier;
    QTest::newRow("camel-case identifier") << "movieId"
                                           << "" << Extra::Identifier;
    QTest::newRow("vote count") << "Num Votes"
                                << "" << Extra::Identifier;
    QTest::newRow("date rated") << "Date Rated"
                                << "" << Extra::Identifier;
    // The word "Date" alone must not make a heading an identifier: "Date Rated" above is one, this
    // is not.
    QTest::newRow("a loan's date is kept") << "Loan Date"
                                           << "" << Extra::None;
    // The counterpart of "movieId": both end in the letters "id", but here no capital starts a new
    // word, so the heading must stay an ordinary one.
    QTest::newRow("a word ending in id is kept") << "Liquid"
                                                 << "" << Extra::None;
    QTest::newRow("tags kept") << "Tags"
                               << "" << Extra::None;
}

void TestImportRules::headings()
{
    QFETCH(QString, heading);
    QFETCH(QString, column);
    QFETCH(Extra, extra);
    QCOMPARE(ColumnFor(heading), column);
    // ExtraFor() is asked only about headings that found no table column; for the others its
    // answer is left unchecked.
    if (column.isEmpty())
        QCOMPARE(ExtraFor(heading), extra);
}

// The rows go through the grounds for a scale: one forced by the user, the set of headings, a hint
// in the heading itself, and last the highest value found in the column.
void TestImportRules::scale_data()
{
    // 0 means that no scale was forced.
    QTest::addColumn<double>("forced");
    QTest::addColumn<QStringList>("headings");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<double>("highest");
    QTest::addColumn<double>("over");

    const QStringList diary{"Date", "Name", "Year", "Diary URI", "Rating"};
    QTest::newRow("diary export whose highest is 4") << 0.0 << diary << "Rating" << 4.0 << 5.0;
    // The same diary as above, which gives 5 when left alone: a forced scale wins over what the
    // headings say.
    QTest::newRow("diary export, forced") << 10.0 << diary << "Rating" << 4.0 << 10.0;
    // A highest value of 3 would fit a scale of 5, yet 10 is expected: the headings are believed
    // before the values.
    QTest::newRow("ratings export") << 0.0 << QStringList{"Const", "Your Rating"} << "Your Rating" << 3.0 << 10.0;
    QTest::newRow("hint /10") << 0.0 << QStringList{"Note /10"} << "Note /10" << 4.0 << 10.0;
    // The hint wins over the values too: a highest of 4 alone would give 5, as in the "Note" row
    // below.
    QTest::newRow("hint sur 20") << 0.0 << QStringList{"Note sur 20"} << "Note sur 20" << 4.0 << 20.0;
    QTest::newRow("the program's own quality") << 0.0 << QStringList{"Qualité"} << "Qualité" << 3.0 << 4.0;
    // From here on the heading says nothing, and the highest value picks the first of 5, 10, 20
    // and 100 that can hold it: 4 gives 5, 7 gives 10, 16 gives 20, 85 gives 100.
    QTest::newRow("highest 4 is out of 5") << 0.0 << QStringList{"Note"} << "Note" << 4.0 << 5.0;
    QTest::newRow("highest 7 is out of 10") << 0.0 << QStringList{"Note"} << "Note" << 7.0 << 10.0;
    QTest::newRow("highest 16 is out of 20") << 0.0 << QStringList{"Note"} << "Note" << 16.0 << 20.0;
    QTest::newRow("highest 85 is out of 100") << 0.0 << QStringList{"Score"} << "Score" << 85.0 << 100.0;
}

void TestImportRules::scale()
{
    QFETCH(double, forced);
    QFETCH(QStringList, headings);
    QFETCH(QString, heading);
    QFETCH(double, highest);
    QFETCH(double, over);
    const Scale scale = ScaleFor(forced, headings, heading, highest);
    QCOMPARE(scale.over, over);
    // Every choice must come with its reason, a forced scale included.
    QVERIFY(!scale.why.isEmpty());
}

// A quality runs from 1 to 4, so a rating is brought to value / scale * 4 and rounded: 4 of 5 is
// 3.2, hence 3. A small rating above zero still gives 1 (0.5 of 5 is 0.4), while zero gives an
// empty quality.
void TestImportRules::ratings_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<double>("over");   // the column's scale
    QTest::addColumn<QString>("quality");

    QTest::newRow("4 of 5") << "4" << 5.0 << "3";
    QTest::newRow("half of 5 rounds up to 1") << "0,5" << 5.0 << "1";
    QTest::newRow("2.5 of 5 is 2") << "2.5" << 5.0 << "2";
    QTest::newRow("16 of 20") << "16" << 20.0 << "3";
    // 8 of 10 is 3.2, so 3. Taken on the column's scale of 5 it would be cut to 5 of 5 and give 4,
    // which is how this row tells the two apart.
    QTest::newRow("a fraction has its own scale") << "8/10" << 5.0 << "3";
    // Three stars are quality 3 as they stand; on the column's scale of 10 they would be 1.2 and
    // give 1.
    QTest::newRow("stars counted, not by the column's scale") << "★★★" << 10.0 << "3";
    QTest::newRow("five stars are the most") << "*****" << 10.0 << "4";
    QTest::newRow("empty stars do not count") << "★★☆☆☆" << 5.0 << "2";
    QTest::newRow("a half star rounds up") << "★½" << 5.0 << "2";
    QTest::newRow("zero is no rating") << "0" << 5.0 << "";
}

void TestImportRules::ratings()
{
    QFETCH(QString, cell);
    QFETCH(double, over);
    QFETCH(QString, quality);
    const Rating r = ReadRating(cell);
    // A fraction brings its own scale, stars count out of 4, and a plain number takes the column's
    // scale.
    const double scale = r.kind == Rating::Fraction ? r.scale : r.kind == Rating::Stars ? 4 : over;
    // The value is held to the scale before the conversion, so that five stars become 4 of 4 and
    // not a quality above the highest.
    QCOMPARE(Quality(std::min(r.value, scale), scale), quality);
}

void TestImportRules::genres_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("category");

    // The category follows a fixed rank among genres, not their place in the cell: Drama comes
    // first here and still loses to War.
    QTest::newRow("war before drama") << "Drama, War"
                                      << "Guerre";
    QTest::newRow("western before all") << "Adventure, Drama, Western"
                                        << "Western";
    QTest::newRow("science fiction before action and thriller") << "Action, Drama, Sci-Fi, Thriller"
                                                                << "Science Fiction";
    // The genres are separated by a bar here and by commas above; both must be split.
    QTest::newRow("adventure before drama") << "Drama|Adventure"
                                            << "Aventure";
    QTest::newRow("comédie dramatique") << "Comédie dramatique"
                                        << "Comédie";
    QTest::newRow("historique") << "Historique"
                                << "Dramatique";
    QTest::newRow("cape et épée") << "Cape et épée"
                                  << "Aventure";
    // The two words together have a category of their own. Matched word by word, "Comédie" would
    // win, as it does in "Comédie dramatique" above.
    QTest::newRow("comédie musicale stays whole") << "Comédie musicale"
                                                  << "Concert";
    QTest::newRow("thriller psychologique") << "Thriller psychologique"
                                            << "Thrillier";
    // Genres that match nothing give an empty category rather than a nearest guess.
    QTest::newRow("nothing known") << "Sport, Famille"
                                   << "";
}

void TestImportRules::genres()
{
    QFETCH(QString, cell);
    QFETCH(QString, category);
    QCOMPARE(Category(cell), category);
}

void TestImportRules::media_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("source");
    QTest::newRow("Blu-ray") << "Blu-ray"
                             << "DVD Rip";
    QTest::newRow("4K UHD") << "4K UHD"
                            << "DVD Rip";
    QTest::newRow("VHS") << "VHS"
                         << "DVD Rip";
    QTest::newRow("HD DVD") << "HD DVD"
                            << "DVD Rip";
    QTest::newRow("a listing's medium word") << "bluray"
                                             << "DVD Rip";
    QTest::newRow("digital") << "digital"
                             << "DVD Rip";
    QTest::newRow("telesync") << "Telesync"
                              << "Screemer";
    // A value the program already uses comes back unchanged. It holds both "DVD Rip" and
    // "Screemer", so a match on either part alone would lose the other half.
    QTest::newRow("the program's own") << "DVD Rip / Son Screemer"
                                       << "DVD Rip / Son Screemer";
}

void TestImportRules::media()
{
    QFETCH(QString, cell);
    QFETCH(QString, source);
    QCOMPARE(Source(cell), source);
}

void TestImportRules::borrowers_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<bool>("home");
    // A yes, a no, a dash or a zero is an answer and not a person's name, so "oui" and "non" alike
    // mean at home.
    for (const char *word : {"Disponible", "Dispo", "oui", "non", "-", "0", "false", "no", ""})
        QTest::newRow(word) << QString::fromUtf8(word) << true;
    QTest::newRow("a name") << "Paul" << false;
    // "Nora" begins with "no": the whole cell must equal one of the words, not merely start with
    // it.
    QTest::newRow("a name starting like a word") << "Nora" << false;
}

void TestImportRules::borrowers()
{
    QFETCH(QString, cell);
    QFETCH(bool, home);
    QCOMPARE(AtHome(cell), home);
}

// Which column each heading of a file goes to: a table column (its place
// in the film's values), first in the description, at its end, or left out.
void TestImportRules::columnPlan_data()
{
    QTest::addColumn<QByteArray>("heading");
    QTest::addColumn<QStringList>("options");
    // Four lists of heading numbers, counted from 0, parted by " / ". In the first, the position
    // is the table column's place and "-" marks a place no heading fills. An empty list leaves its
    // spaces behind, so the blanks in the expected texts count.
    QTest::addColumn<QString>("plan");   // at (8 places) / front / others / left

    // Title is heading 3 and fills place 0, Genres (10) place 3 and Your Rating (1) place 6. The
    // front list has its own order, not the file's: year 9, directors 13, runtime 8, original
    // title 4. The identifiers 0, 2, 5 and 11 are left out.
    QTest::newRow("ratings export") << QByteArray(
        "Const,Your Rating,Date Rated,Title,Original Title,URL,Title Type,Site Rating,Runtime (mins),"
        "Year,Genres,Num Votes,Release Date,Directors")
                                    << QStringList() << "3 - - 10 - - 1 - / 9 13 8 4 / 6 7 12 / 0 2 5 11";
    QTest::newRow("collection manager") << QByteArray(
        "Title,Original Title,Year,Format,Genre,Director,Rating,Location,Loaned To,Loan Date,Notes,"
        "Cover Image") << QStringList() << "0 11 10 4 7 3 6 8 / 2 5 1 / 9 / ";
    // With keepIds the slug, heading 1, moves from the headings left out to the end of the
    // description, beside the tags.
    QTest::newRow("identifiers kept") << QByteArray("title,ids.slug,tags") << QStringList{"keepIds"}
                                      << "0 - - - - - - - /  / 1 2 / ";
    // With ignoreUnknown the tags, heading 2, appear in none of the four lists, while the URL is
    // still listed as left out. The year keeps its place in front: it is not an unknown heading.
    QTest::newRow("others ignored") << QByteArray("Titre;Année;Tags;URL") << QStringList{"ignoreUnknown"}
                                    << "0 - - - - - - - / 1 /  / 3";
    // Titre and Film both name place 0, Résumé and Plot both place 2. The first in the file takes
    // the place, and the later ones, 1 and 3, go to the end of the description so that their text
    // is kept.
    QTest::newRow("a second title column goes to the description")
        << QByteArray("Titre;Film;Résumé;Plot") << QStringList() << "0 - 2 - - - - - /  / 1 3 / ";
}

void TestImportRules::columnPlan()
{
    QFETCH(QByteArray, heading);
    QFETCH(QStringList, options);
    QFETCH(QString, plan);
    // The sheet is a heading line with no rows below it: the plan is compared for the headings
    // alone.
    const SpreadsheetImport::Sheet sheet = SpreadsheetImport::Parse(heading + "\n", QStringLiteral("liste"));
    SpreadsheetImport::Options chosen;
    chosen.keepIds = options.contains("keepIds");
    chosen.ignoreUnknown = options.contains("ignoreUnknown");
    const SpreadsheetImport::ColumnPlan columns = SpreadsheetImport::PlanColumns(sheet, chosen);
    const auto list = [](const QVector<int> &numbers) {
        QStringList texts;
        for (const int n : numbers)
            texts << (n < 0 ? QStringLiteral("-") : QString::number(n));
        return texts.join(u' ');
    };
    QCOMPARE(QStringList({list(columns.at), list(columns.front), list(columns.others), list(columns.left)}).join(" / "),
             plan);
    // The summary names every column, on lines short enough to be read whole.
    for (const QString &line : columns.decisions)
        QVERIFY2(line.size() <= 200, qPrintable(line));
}

// Remakes are other films; the same title with the same year, or with a
// year missing on either side, is the same film again.
void TestImportRules::earlierTitles()
{
    const QStringList titles{"king kong", "king kong", "psychose", "king kong"};
    // The index knows only hashes, years, rows and lines; this predicate lets it ask whether a row
    // really has the title sought. The inner lambda keeps its own copy of the title.
    const auto same = [&](const QString &title) {
        return [&titles, title](qsizetype row) { return titles[row] == title; };
    };
    SpreadsheetImport::TitleIndex index(4);
    // The arguments are hash, year, row in the titles and line in the file. The line is the row
    // plus 2, as for a file whose first line holds the headings.
    index.Insert(qHash(QStringLiteral("king kong")), 1933, 0, 2);
    // A hash shared by another title is told apart by the title itself.
    index.Insert(qHash(QStringLiteral("king kong")), 1976, 2, 4);
    SpreadsheetImport::TitleIndex::Found found =
        index.Find(qHash(QStringLiteral("king kong")), 2005, same("king kong"));
    QCOMPARE(found.row, -1);
    QVERIFY(found.otherYear);
    QCOMPARE(found.line, 2);
    found = index.Find(qHash(QStringLiteral("king kong")), 1933, same("king kong"));
    QCOMPARE(found.row, 0);
    // A year of 0 stands for a missing one and matches the film of 1933.
    found = index.Find(qHash(QStringLiteral("king kong")), 0, same("king kong"));
    QCOMPARE(found.row, 0);
    QVERIFY(!found.otherYear);
    // Added only now: with two years of the same title in the index, the search without a year
    // above could have matched either.
    index.Insert(qHash(QStringLiteral("king kong")), 1976, 1, 3);
    // Rows 1 and 2 now share both hash and year; only the title makes row 1 the answer.
    QCOMPARE(index.Find(qHash(QStringLiteral("king kong")), 1976, same("king kong")).row, 1);
}

// Each line of the summary fits a terminal's few lines: none is ever cut.
void TestImportRules::summaryLinesStayShort()
{
    QStringList parts;
    for (int i = 0; i < 40; ++i)
        parts << QStringLiteral("« genre numéro %1 » → « Dramatique » (1 film)").arg(i);
    const QStringList lines = SpreadsheetImport::Wrapped(QStringLiteral("Catégorie :"), parts);
    // Forty parts of about 45 characters make some 1800 in all, so lines of 200 at most must
    // number more than five unless parts were dropped.
    QVERIFY(lines.size() > 5);
    QString all;
    for (const QString &line : lines) {
        QVERIFY2(line.size() <= 200, qPrintable(line));
        all += line;
    }
    // The lines were run together without a separator, so a part that lost a character at a line's
    // end would not be found. The " »" after the number keeps genre 1 from being found inside
    // genre 10.
    for (const QString &part : parts)
        QVERIFY(all.contains(part));
    QVERIFY(lines.last().endsWith(u'.'));
    // A comma at the end of the first line shows that the break falls between two parts, not
    // inside one.
    QVERIFY(lines.first().endsWith(u','));
}

void TestImportRules::sheetsAsShown_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("rows");

    // Numbers and dates as the sheet shows them, a cell of two paragraphs
    // on two lines, the first sheet only, the trailing empty cells and
    // rows a spreadsheet writes left out.
    QTest::newRow("ods") << "films.ods"
                         << QStringList{"1: Titre|Note|Genre|Année|Vu le|Résumé", "2: Paris, Texas|4,5|Drame|1984",
                                        "3: Le Mépris|3|Drama, Romance|1963|15/03/2023",
                                        "4: 007 Spectre|1/2||||Deux\nlignes"};
    // Shared and inline strings, a date and a fixed-point style, the sheet
    // the workbook lists first (not the first part in the zip), a gap row.
    QTest::newRow("xlsx") << "films.xlsx"
                          << QStringList{"1: Title|Your Rating|Genres|Year|Date Rated|Runtime (mins)|Prix",
                                         "2: Das Boot|9|Drama, War|1981|15/03/2023|149|12,50",
                                         "3: Blade Runner|10|Action, Drama, Sci-Fi, Thriller|1982||117",
                                         "5: Paris, Texas|8||1984"};
}

void TestImportRules::sheetsAsShown()
{
    QFETCH(QString, file);
    QFETCH(QStringList, rows);
    QCOMPARE(SheetRows(Bytes(Fixture(file))), rows);
}

void TestImportRules::otherFilesAreNamed_data()
{
    // Each array is built with its length, since the bytes contain zeros and a QByteArray made
    // from the literal alone would end at the first one.
    QTest::addColumn<QByteArray>("bytes");
    // The words that follow the file's name in the message.
    QTest::addColumn<QString>("said");

    QTest::newRow("old binary workbook") << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0\0\0", 12)
                                         << "est un classeur .xls";
    QTest::newRow("PNG picture") << QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16) << "est une image";
    QTest::newRow("JPEG picture") << QByteArray("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11) << "est une image";
    // An .ods or .xlsx is a zip as well, so being a zip is not enough to be read as a workbook.
    QTest::newRow("empty zip") << QByteArray("PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22)
                               << "est une archive zip";
    QTest::newRow("gzip") << QByteArray("\x1F\x8B\x08\0\0\0\0\0", 8) << "est une archive compressée";
    QTest::newRow("dBASE table") << QByteArray("\x03\x7C\x01\x01\0\0\0\0", 8) << "est une table dBASE";
}

void TestImportRules::otherFilesAreNamed()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, said);
    QCOMPARE(SheetReader::KindOf(bytes), SheetReader::Kind::OtherBinary);
    try {
        SpreadsheetImport::Parse(bytes, QStringLiteral("liste"));
        // QFAIL records the failure and returns from the slot; it is reached only if Parse() threw
        // nothing.
        QFAIL("a binary file was read as a list");
    } catch (const Exception &e) {
        QVERIFY2(e.Message().startsWith(QStringLiteral("Le fichier « liste » ") + said), qPrintable(e.Message()));
        // How to save the list, never the file's bytes.
        QVERIFY2(e.Message().contains(QStringLiteral("ods")), qPrintable(e.Message()));
        QVERIFY(!e.Message().contains(QStringLiteral("PK")) && !e.Message().contains(QStringLiteral("PNG")));
    }
}

void TestImportRules::damagedSheetIsRefused()
{
    // A workbook cut short: its zip's directory is gone.
    QByteArray bytes = Bytes(Fixture("films.xlsx"));
    // Without this check a missing fixture would leave nothing to cut, and the test would be about
    // an empty file instead of a damaged one.
    QVERIFY(!bytes.isEmpty());
    // The first half is kept, so the bytes still begin as a workbook does and must be reported as
    // a damaged one.
    bytes.truncate(bytes.size() / 2);
    try {
        SpreadsheetImport::Parse(bytes, QStringLiteral("coupé.xlsx"));
        QFAIL("a damaged workbook was read");
    } catch (const Exception &e) {
        QVERIFY2(e.Message().contains(QStringLiteral("endommagé")), qPrintable(e.Message()));
    }
}

// A few bytes that repeat a row a hundred million times: refused at a
// sheet's size, not read into memory.
void TestImportRules::repeatsPastASheetAreRefused()
{
    try {
        SpreadsheetImport::Parse(Bytes(Fixture("repeated.ods")), QStringLiteral("répété.ods"));
        QFAIL("the repeated rows were read");
    } catch (const Exception &e) {
        // The limit, 1048576, is 2 to the power of 20, the number of rows an .xlsx sheet can have.
        // The message must name both the file and this limit, so a failure for another reason does
        // not pass.
        QVERIFY2(e.Message().startsWith(QStringLiteral("Le classeur « répété.ods » a plus de 1048576 lignes")),
                 qPrintable(e.Message()));
    }
}

// The guiless main creates a QCoreApplication, so the tests need no display. The .moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestImportRules)
#include "tst_importrules.moc"
