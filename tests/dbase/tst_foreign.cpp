// Tables written by other dBASE tools open and stay readable by them after our
// writes; tables we write are read by them. The foreign fixtures and their
// expected contents come from scripts/fixtures/make_dbf_fixtures.py.
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include "dbase/DbfHeader.h"
#include "catalogue/FilmTable.h"
#include "tests/support/Catalogue.h"
#include "tests/support/FileBytes.h"
#include "tests/support/Failures.h"
#include "tests/support/OtherReaders.h"

namespace {

// The rows a tool prints, a value it does not show as "<absent>".
QList<QStringList> FromJson(const QByteArray &json)
{
    // Text that is not a JSON array gives an empty list, not an error, so callers check the number
    // of rows or the tool's own success flag.
    QList<QStringList> rows;
    for (const QJsonValue &row : QJsonDocument::fromJson(json).array()) {
        QStringList values;
        // toString() gives an empty string for anything but a JSON string, so a number must arrive
        // quoted to be seen.
        for (const QJsonValue &v : row.toArray())
            values << (v.isNull() ? QStringLiteral("<absent>") : v.toString());
        rows << values;
    }
    return rows;
}

// The films a fixture's JSON lists.
QList<Film> FilmsFromJson(const QByteArray &json)
{
    QList<Film> films;
    for (const QStringList &row : FromJson(json))
        films << FilmFromValues(row);
    return films;
}

// What a tool shows, against what we know the table holds. dbview and pgdbf
// trim blanks at both ends, and dbview does not show memo text.
void CompareWithTool(const QString &tool, const QString &path, const QList<Film> &films)
{
    QList<QStringList> expected;
    for (const Film &film : films)
        expected << film.Values();
    bool ok = false;
    // The script's output is parsed before its success is checked; this does no harm, since
    // unusable output just gives no rows and the next line stops there.
    const QList<QStringList> seen = FromJson(RunPython("dump_table.py", {tool, path}, &ok));
    QVERIFY2(ok, qPrintable(tool));
    const bool trims = tool == "dbview" || tool == "pgdbf";
    // Bounded by both sizes, so a tool that shows too few films is reported by the size comparison
    // below, not by an index out of range.
    for (int r = 0; r < expected.size() && r < seen.size(); ++r)
        for (int c = 0; c < expected[r].size(); ++c) {
            // Copying the placeholder into the expected row makes that cell compare equal, which
            // leaves it out of the check for this tool only.
            if (seen[r][c] == "<absent>")
                expected[r][c] = "<absent>";
            else if (trims)
                expected[r][c] = expected[r][c].trimmed();
        }
    if (trims)
        for (QStringList &row : expected)
            for (QString &v : row)
                v = v.trimmed();
    QList<QStringList> shown = seen;
    if (trims)
        for (QStringList &row : shown)
            for (QString &v : row)
                v = v.trimmed();
    QCOMPARE(shown.size(), expected.size());
    // Cells are compared one at a time so that a failure names the film and column. The last three
    // texts go through a single arg() call, so a percent sign inside a value is not taken for a
    // placeholder.
    for (int r = 0; r < expected.size(); ++r)
        for (int c = 0; c < expected[r].size(); ++c)
            QVERIFY2(shown[r][c] == expected[r][c],
                     qPrintable(QString("%1, film %2, column %3: « %4 » instead of « %5 »")
                                    .arg(tool)
                                    .arg(r + 1)
                                    .arg(FilmTable::ColumnNames()[c], shown[r][c].left(80), expected[r][c].left(80))));
}

// Gives the raw bytes of a record, counted from 0, and fills the caller's header from the same
// reading of the file. Record 0 starts right at headerLength, record 2 at headerLength + 2 *
// recordLength.
QByteArray Record(const QString &path, int index, DbfHeader *header)
{
    const QByteArray bytes = ReadAll(path);
    *header = DbfHeader::Parse(bytes, bytes.size(), path);
    return bytes.mid(header->headerLength + index * header->recordLength, header->recordLength);
}

}   // namespace

// Qt Test runs the private slots in the order declared. A slot ending in _data is not a test
// itself: it supplies the rows its namesake fetches, by column names that must match the QFETCH
// names. Each test makes its own CatalogueDir.
class TestForeign : public QObject
{
    Q_OBJECT

private slots:
    void readsForeignTables_data();
    void readsForeignTables();
    void writesKeepForeignTablesReadable_data();
    void writesKeepForeignTablesReadable();
    void ourTableReadByOtherTools();
    void changesByAnotherProgramSeenOnNextFirst();
    void endMarksOfTheMemoFormatRefused_data();
    void endMarksOfTheMemoFormatRefused();
};

void TestForeign::endMarksOfTheMemoFormatRefused_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("text");
    // True where the text must be saved whole, false where the write must be refused.
    QTest::addColumn<bool>("stored");
    // A dBASE III text ends at 1A; a dBASE IV reader also stops at 1F.
    QTest::newRow("dBASE III, 1A") << "db3_cp1252" << QString("avant\x1A après") << false;
    // The blank after the escape is needed: a hex escape takes in every hex digit that follows,
    // and the "a" of "après" is one.
    QTest::newRow("dBASE III, 1F") << "db3_cp1252" << QString("avant\x1F après") << true;
    QTest::newRow("dBASE IV, 1A") << "dbase4" << QString("avant\x1A après") << false;
    QTest::newRow("dBASE IV, 1F") << "dbase4" << QString("avant\x1F après") << false;
    // A FoxPro memo records the length of its text, so 1A is an ordinary character there.
    QTest::newRow("FoxPro, 1A") << "foxpro" << QString("avant\x1A après") << true;
}

// A description holding the end mark of its memo format would be read back
// cut there: refused before anything is written.
void TestForeign::endMarksOfTheMemoFormatRefused()
{
    QFETCH(QString, fixture);
    QFETCH(QString, text);
    QFETCH(bool, stored);
    CatalogueDir dir(CatalogueDir::Empty);
    dir.UseFixture(fixture);
    auto t = dir.Open();
    // Taken once the table is open, so the comparison after a refusal covers the edit alone.
    const QByteArray before = dir.Fingerprint();
    t->First();
    t->Edit();
    // Both calls are inside, so the refusal may come from setting the field or from posting. An
    // empty result means nothing was thrown.
    const QString error = Thrown([&] {
        t->FieldByName("Descrip").SetAsString(text);
        t->Post();
    });
    if (stored) {
        QCOMPARE(error, QString());
        // Read by path while t is still open: the text has to be in the files after Post, without
        // waiting for the table to close.
        QCOMPARE(ReadAllFilms(dir.Path()).first().description, text);
    } else {
        QVERIFY2(error.contains("caractère de contrôle"), qPrintable(error));
        t->Cancel();
        QCOMPARE(dir.Fingerprint(), before);
    }
}

void TestForeign::readsForeignTables_data()
{
    QTest::addColumn<QString>("fixture");
    // Each name is at once the row's tag, the fixture to install and the base name of the JSON
    // holding its expected films.
    for (const char *name :
         {"db3_cp1252", "db3_cp850", "db3_cp437", "foxpro", "dbase4", "dbase7", "libreoffice", "libreoffice_plain"})
        QTest::newRow(name) << name;
}

void TestForeign::readsForeignTables()
{
    QFETCH(QString, fixture);
    CatalogueDir dir(CatalogueDir::Empty);
    dir.UseFixture(fixture);
    const QByteArray before = dir.Fingerprint();
    const QList<Film> expected = FilmsFromJson(ReadAll(SourceRoot() + "/tests/fixtures/dbf/" + fixture + ".json"));
    // A missing or broken JSON would give no films; this stops the test there.
    QCOMPARE(expected.size(), 3);
    QCOMPARE(ReadAllFilms(dir.Path()), expected);
    QCOMPARE(dir.Fingerprint(), before);   // reading writes nothing
}

void TestForeign::writesKeepForeignTablesReadable_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QStringList>("tools");
    QTest::addColumn<QByteArray>("encodedE");   // "é" in the table's code page
    const QStringList all{"dbfread", "dbf", "dbview", "pgdbf"};
    QTest::newRow("dBASE III, Windows-1252") << "db3_cp1252" << all << QByteArray("\xE9");
    // "é" is byte 82 in both DOS code pages, 850 and 437, so this row and the next expect the
    // same.
    QTest::newRow("dBASE III, DOS 850") << "db3_cp850" << all << QByteArray("\x82");
    QTest::newRow("dBASE III, DOS 437") << "db3_cp437" << all << QByteArray("\x82");
    QTest::newRow("FoxPro") << "foxpro" << QStringList{"dbfread", "dbf"} << QByteArray("\xE9");
    QTest::newRow("dBASE IV") << "dbase4" << QStringList{"dbfread"} << QByteArray("\xE9");
    // With no tool listed, the final loop does nothing; our own reading and the byte checks still
    // apply.
    QTest::newRow("dBASE level 7") << "dbase7" << QStringList() << QByteArray("\x82");
    // LibreOffice leaves the language driver at 0, which the python readers
    // take for ASCII; the two others read it as Windows-1252, as we do.
    QTest::newRow("LibreOffice") << "libreoffice" << QStringList{"dbview", "pgdbf"} << QByteArray("\xE9");
}

void TestForeign::writesKeepForeignTablesReadable()
{
    QFETCH(QString, fixture);
    QFETCH(QStringList, tools);
    QFETCH(QByteArray, encodedE);
    CatalogueDir dir(CatalogueDir::Empty);
    dir.UseFixture(fixture);
    QList<Film> expected = FilmsFromJson(ReadAll(SourceRoot() + "/tests/fixtures/dbf/" + fixture + ".json"));
    DbfHeader header;
    // Must be read before the table is opened for the changes, as it is what the record is
    // compared with afterwards.
    const QByteArray firstBefore = Record(dir.File(), 0, &header);

    const Film added{"l'été meurtrier", "", "Été 1983.\r\nà Pâques.", "Dramatique", "c3", "DVD Rip", "4", ""};
    {
        // The inner block closes the table before the files are read again and handed to other
        // programs.
        auto t = dir.Open();
        t->First();
        t->Edit();
        t->FieldByName("Dispo").SetAsString("Zoé");
        t->FieldByName("Descrip").SetAsString("Nouvelle description\r\nsur deux lignes, é");
        t->Post();
        t->Next();
        t->Delete();
        AddFilm(*t, added);
    }
    // The same changes made to the expected list: the second film goes, and the new one comes
    // last.
    expected[0].borrower = "Zoé";
    expected[0].description = "Nouvelle description\r\nsur deux lignes, é";
    expected.removeAt(1);
    expected << added;
    QCOMPARE(ReadAllFilms(dir.Path()), expected);

    // Every byte of the first record outside the two changed columns is as
    // the other tool wrote it (its extra columns among them).
    const QByteArray firstAfter = Record(dir.File(), 0, &header);
    // Both copies get dashes of the same length over the changed columns, so the offsets of the
    // next column still hold. Descrip is masked too because the record holds only the pointer to
    // its text, which may move when the text is rewritten.
    QByteArray a = firstBefore, b = firstAfter;
    for (const char *changed : {"Dispo", "Descrip"}) {
        const DbfField &f = header.fields[header.FieldIndex(changed)];
        a.replace(f.offset, f.length, QByteArray(f.length, '-'));
        b.replace(f.offset, f.length, QByteArray(f.length, '-'));
    }
    QCOMPARE(b, a);
    // Shows that the table's own code page was used: "Zoé" must be 5A 6F E9 in Windows-1252 and 5A
    // 6F 82 in DOS 850, never the two bytes of UTF-8.
    QVERIFY(firstAfter.contains("Zo" + encodedE));
    QVERIFY(ReadAll(dir.File()).contains("l'" + encodedE + "t" + encodedE + " meurtrier"));

    for (const QString &tool : tools)
        CompareWithTool(tool, dir.File(), expected);
}

void TestForeign::ourTableReadByOtherTools()
{
    CatalogueDir dir;
    // The values strain the format: 100 accented letters take 100 bytes in a one-byte code page
    // but 200 in UTF-8, "Œ" and "…" lie outside Latin-1, and 80 repeats of 20 characters make a
    // text of 1600, more than one memo block of 512 bytes holds.
    const QList<Film> films{
        {"amélie", "/home/zoé/affiches/amélie.jpg", "Paris, Montmartre.\r\n« Fabuleux » destin…", "Comédie", "a1",
         "DVD Rip", "4", ""},
        {QString(100, QChar(0xEA)), QString(254, 'p'), "", "", "?", "Screemer", "1", "Ève"},
        {"sans affiche", "", QString("Longue description. ").repeated(80), "Science Fiction", "b7",
         "DVD Rip / Son Screemer", "2", "Œdipe"},
    };
    {
        auto t = dir.Open();
        for (const Film &f : films)
            AddFilm(*t, f);
        // Delete acts on the film just added. Neither our reading nor any of the tools may show
        // it.
        AddFilm(*t, FilmFromValues({"supprimé"}));
        t->Delete();
    }
    QCOMPARE(ReadAllFilms(dir.Path()), films);
    for (const char *tool : {"dbfread", "dbf", "dbview", "pgdbf"})
        CompareWithTool(tool, dir.File(), films);
}

void TestForeign::changesByAnotherProgramSeenOnNextFirst()
{
    CatalogueDir dir;
    auto t = dir.Open();
    AddFilm(*t, {"premier", "", "description du premier", "Action", "a", "DVD Rip", "1", ""});
    t->First();
    // Reads the record before the other program writes, so the open table has seen the old value.
    QCOMPARE(t->FieldByName("Dispo").AsString(), QString());

    bool ok = false;
    RunPython("python_write.py", {dir.File()}, &ok);
    QVERIFY(ok);
    // Not before the next walk from First...
    QCOMPARE(t->RecordCount(), 1);
    t->First();
    QCOMPARE(t->FieldByName("Dispo").AsString(), QString("Marcel"));
    t->Next();
    QCOMPARE(t->FieldByName("Film").AsString(), QString("ajouté ailleurs"));
    // The line end that closes the text belongs to the value and must be kept.
    QCOMPARE(t->FieldByName("Descrip").AsString(), QString("écrit par un autre programme\r\n"));

    // Our next texts go after the other program's, not over them.
    AddFilm(*t, {"dernier", "", "description du dernier", "Action", "c", "DVD Rip", "3", ""});
    // Back to the first film, so that a rewritten text is tried as well as a new one; neither may
    // land on the text the other program stored.
    t->First();
    t->Edit();
    t->FieldByName("Descrip").SetAsString("réécrite");
    t->Post();
    // Closes our table before the files are read by path and by dbfread.
    t.reset();
    const QList<Film> films = ReadAllFilms(dir.Path());
    QCOMPARE(films.size(), 3);
    QCOMPARE(films[0].description, QString("réécrite"));
    QCOMPARE(films[1].description, QString("écrit par un autre programme\r\n"));
    QCOMPARE(films[2].description, QString("description du dernier"));
    CompareWithTool("dbfread", dir.File(), films);
}

// Runs without a GUI application object, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestForeign)
#include "tst_foreign.moc"
