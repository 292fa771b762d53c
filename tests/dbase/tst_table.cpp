// The cursor verbs on the shipped film table: round trips, awkward values,
// several cursors, and refusals that leave the files as they were.
#include <QDate>
#include <QFile>
#include <QJsonDocument>
#include <QtTest>

#include "catalogue/Film.h"
#include "catalogue/FilmTable.h"
#include "dbase/Cursor.h"
#include "dbase/NewTable.h"
#include "files/CodePage.h"
#include "error/Exception.h"
#include "tests/support/Catalogue.h"
#include "tests/support/FileBytes.h"
#include "tests/support/Failures.h"
#include "tests/support/OtherReaders.h"

namespace {

// Where things lie in the shipped table: a 32-byte header, one 32-byte
// descriptor a column, the end-of-columns byte, then the records.
namespace Byte {
constexpr int Version = 0;
constexpr int LastUpdate = 1;   // year - 1900, month, day
// The count is four bytes, low byte first. Tests that read or set this byte alone rely on their
// tables holding fewer than 256 records.
constexpr int RecordCount = 4;
constexpr int CodePage = 29;   // the language driver
constexpr int Header = 32;
constexpr int Descriptor = 32;       // one a column, in the table's order
constexpr int DescriptorType = 11;   // within a descriptor
constexpr int DescriptorDecimals = 17;
// 32 bytes of header and eight descriptors of 32 bytes give 288. A column added to the shipped
// table moves this offset and those of the records.
constexpr int EndOfColumns = 288;
constexpr int FirstRecord = 289;   // also the header's whole length
// The whole stride from one record to the next, deletion flag included: record r, counted from 0,
// starts at 289 + 585 * r.
constexpr int Record = 585;
// Within a record: the deletion flag, then Film (100), Affiche (254), then
// the description's memo pointer (10).
constexpr int DeletionFlag = 0;
constexpr int Film = 1;
// 355: the flag's byte, then the two text columns. The record holds only a block number here; the
// text itself is in the memo file.
constexpr int DescripPointer = 1 + 100 + 254;
constexpr int PointerWidth = 10;
// A column's descriptor, by its place in the table's order.
constexpr int Column(int index)
{
    // Counts from 0, so Column(3) is 32 + 3 * 32 = 128. A descriptor starts with the column's
    // name, and the other Descriptor offsets are added to this result.
    return Header + index * Descriptor;
}
}
// Memo blocks are numbered from the start of the file and block 0 is its header, so block n starts
// at byte 512 * n and the first text goes to block 1.
constexpr int MemoBlock = 512;

// The values follow the order of Film's members, the borrower last and empty. For the short titles
// used here the description takes one memo block, which the tests that count blocks rely on; its
// accents and line break exercise the encoding as well.
Film Sample(const QString &title, const QString &type = QStringLiteral("Action"))
{
    return {title,
            "/films/" + title + ".jpg",
            "Résumé de " + title + "\r\nsur deux lignes",
            type,
            "boîte " + title,
            "DVD Rip",
            "3",
            QString()};
}

// Walks the caller's own cursor and leaves it at the end, on the last live record. Callers that
// read a field afterwards get that record's value.
QString Titles(Table &t)
{
    QStringList titles;
    for (t.First(); !t.Eof(); t.Next())
        titles << t.FieldByName("Film").AsString();
    return titles.join('|');
}

}   // namespace

// Tests that change a table work on a CatalogueDir of their own, so they can run in any order or
// alone. Qt Test calls the slot named with the _data suffix first, then runs the test once for
// each row it made.
class TestTable : public QObject
{
    Q_OBJECT

private slots:
    void shippedTableIsEmptyDbase3WithMemo();
    void emptyTableWalk();
    void roundTripThroughTheFile();
    void awkwardValues_data();
    void awkwardValues();
    void refusedValues_data();
    void refusedValues();
    void editCancelDelete();
    void eofStaysOnLastRecord();
    void cursorsShareEachOthersPosts();
    void recordsHoldingAgreesWithTheWalk_data();
    void recordsHoldingAgreesWithTheWalk();
    void headerKeptValidAfterEveryPost();
    void tableNamedInCapitals();
    void bytesPastTheCountedRecordsIgnored();
    void strayDecimalCountOfTextColumn();
    void fieldSizes();
    void numberColumnReadAndWrittenAsText();
    void unknownColumnAndBrowseWrite();
    void memoFileReusesFreedBlocks();
    void batchTextsFillFreedBlocks();
    void readOnlyTableListsAndRefusesChanges();
    void badFiles_data();
    void badFiles();
    void newTableOfEveryColumnKind();
    void newTableRefusesWhatItCannotHold_data();
    void newTableRefusesWhatItCannotHold();
};

void TestTable::shippedTableIsEmptyDbase3WithMemo()
{
    const QByteArray dbf = ReadAll(SourceRoot() + "/resources/film.dbf");
    const QByteArray dbt = ReadAll(SourceRoot() + "/resources/film.dbt");
    QCOMPARE(quint8(dbf[Byte::Version]), quint8(0x83));
    QCOMPARE(quint8(dbf[Byte::CodePage]), quint8(0x03));
    // The end-of-columns byte directly followed by the end-of-file mark: no record lies between
    // them.
    QCOMPARE(dbf.right(2), QByteArray("\x0D\x1A"));
    QCOMPARE(dbt.size(), MemoBlock);
    // The memo header starts with the number of the next free block, low byte first. It is 1 here
    // because the header itself takes block 0.
    QCOMPARE(dbt.left(4), QByteArray("\x01\x00\x00\x00", 4));
}

// With no record to stand on, First must reach the end at once, a field must read as empty instead
// of throwing, and Next must change nothing. A window can then show an empty catalogue without a
// special case.
void TestTable::emptyTableWalk()
{
    CatalogueDir dir;
    auto t = dir.Open();
    t->First();
    QVERIFY(t->Eof());
    QCOMPARE(t->FieldByName("film").AsString(), QString());
    t->Next();
    QVERIFY(t->Eof());
    QCOMPARE(t->RecordCount(), 0);
}

void TestTable::roundTripThroughTheFile()
{
    CatalogueDir dir;
    {
        // The inner scope closes this cursor before the films are read back. While it is open,
        // other cursors share its image of the table, and the test would not prove what reached
        // the disk.
        auto t = dir.Open();
        AddFilm(*t, Sample("alien", "Horreur"));
        AddFilm(*t, Sample("brazil", "Comédie"));
        AddFilm(*t, Sample("casablanca", "Dramatique"));
        QCOMPARE(t->RecordCount(), 3);
    }
    // No cursor left: the next one reads the file afresh.
    const QList<Film> films = ReadAllFilms(dir.Path());
    QCOMPARE(films.size(), 3);
    QCOMPARE(films[0], Sample("alien", "Horreur"));
    QCOMPARE(films[1], Sample("brazil", "Comédie"));
    QCOMPARE(films[2], Sample("casablanca", "Dramatique"));

    auto t = dir.Open();
    QCOMPARE(Titles(*t), QString("alien|brazil|casablanca"));
    // Titles left the cursor on the last film, hence the description of casablanca. Value must
    // give the memo as a string, its line break intact.
    QCOMPARE(t->FieldByName("Descrip").Value(), QVariant(QString("Résumé de casablanca\r\nsur deux lignes")));
}

void TestTable::awkwardValues_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("readBack");

    // Several of these characters, such as the euro sign and the oe ligature, exist in
    // Windows-1252 but not in Latin-1. An encoder that took one for the other would lose them.
    const QString accents = QStringLiteral("Comédie à l'œuvre — « Noël » ÿ € Š ‰ ƒ");
    QTest::newRow("accents") << "Film" << accents << accents;
    QTest::newRow("accents in memo") << "Descrip" << accents << accents;
    // Line ends are stored as given: the lone line feed is not turned into a pair, and the blank
    // lines at the end are not trimmed.
    QTest::newRow("multi-line memo") << "Descrip"
                                     << "ligne 1\r\nligne 2\nligne 3\r\n\r\n"
                                     << "ligne 1\r\nligne 2\nligne 3\r\n\r\n";
    QTest::newRow("empty") << "Type"
                           << ""
                           << "";
    QTest::newRow("empty memo") << "Descrip"
                                << ""
                                << "";
    QTest::newRow("leading blanks kept") << "Ranger"
                                         << "  a1"
                                         << "  a1";
    // A character column pads with blanks, so trailing blanks cannot survive.
    QTest::newRow("trailing blanks of a column") << "Film"
                                                 << "titre   "
                                                 << "titre";
    QTest::newRow("trailing blanks of a memo") << "Descrip"
                                               << "texte   "
                                               << "texte   ";
    // The accented letter is one byte in the code page and two in UTF-8. A hundred of them fit
    // only if the width is measured on the encoded bytes.
    QTest::newRow("full width title") << "Film" << QString(100, QChar(0xE9)) << QString(100, QChar(0xE9));
    QTest::newRow("full width poster") << "Affiche" << QString(254, 'x') << QString(254, 'x');
    // 36 characters repeated 200 times make 7200 bytes. With two end marks that is 7202, so the
    // text runs over 15 blocks of 512 bytes.
    const QString longMemo = QString("Une description de plusieurs blocs. ").repeated(200);
    QTest::newRow("memo over several blocks") << "Descrip" << longMemo << longMemo;
    // 510 bytes and the two end marks fill 512 bytes exactly, the limit where a wrong rounding
    // would take a block too many or cut the marks.
    QTest::newRow("memo of exactly one block minus terminator") << "Descrip" << QString(510, 'm') << QString(510, 'm');
    // Windows-1252 gives byte 0x81 no character. It must still come back as the same code, or
    // saving a film would alter bytes written by another program.
    QTest::newRow("C1 byte kept") << "Dispo" << QString(QChar(0x81)) << QString(QChar(0x81));
}

void TestTable::awkwardValues()
{
    QFETCH(QString, column);
    QFETCH(QString, value);
    QFETCH(QString, readBack);
    CatalogueDir dir;
    {
        auto t = dir.Open();
        // The film under test is stored between two ordinary ones, so a value that spills out of
        // its column or memo block shows up as damage to a neighbour.
        AddFilm(*t, Sample("avant"));
        t->Insert();
        // Gives the record a title when the row tests another column. When the row tests Film
        // itself, the next line replaces it.
        t->FieldByName("Film").SetAsString("cible");
        t->FieldByName(column).SetAsString(value);
        t->Post();
        // The cursor already shows the stored form just after Post, trailing blanks gone, and not
        // the text that was typed.
        QCOMPARE(t->FieldByName(column).AsString(), readBack);
        AddFilm(*t, Sample("après"));
    }
    const QList<Film> films = ReadAllFilms(dir.Path());
    QCOMPARE(films.size(), 3);
    QCOMPARE(films[1].Column(column), readBack);
    QCOMPARE(films[0], Sample("avant"));
    QCOMPARE(films[2], Sample("après"));

    // And the same value written over an existing one by Edit.
    {
        auto t = dir.Open();
        // The first film already has a value in the column and a memo block, so this takes the
        // overwriting path, where the insertion above took the appending one.
        t->First();
        t->Edit();
        t->FieldByName(column).SetAsString(value);
        t->Post();
    }
    QCOMPARE(ReadAllFilms(dir.Path())[0].Column(column), readBack);
}

void TestTable::refusedValues_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");

    // One character over the width. The value is refused whole, with the width in the message, and
    // is not cut to fit.
    QTest::newRow("title too long") << "Film" << QString(101, 'a')
                                    << "est trop longue pour la colonne Film (100 caractères au plus)";
    QTest::newRow("stars too long") << "Qualiter"
                                    << "12345678901"
                                    << "est trop longue pour la colonne Qualiter (10 caractères au plus)";
    // The message quotes the first character that cannot be encoded, so the user knows which one
    // to change.
    QTest::newRow("Polish letter") << "Film"
                                   << "Łódź"
                                   << "Le caractère « Ł » ne peut pas être enregistré";
    QTest::newRow("Japanese in memo") << "Descrip"
                                      << "映画"
                                      << "Le caractère « 映 »";
    // This character is two UTF-16 units in a QString. The message must quote the pair together,
    // as half of it would be unreadable.
    QTest::newRow("emoji") << "Dispo" << QString::fromUtf8("Paul \xF0\x9F\x98\x80")
                           << QString::fromUtf8("Le caractère « \xF0\x9F\x98\x80 »");
    // Byte 0x1A ends a text in the memo file. If it were stored inside a description, the words
    // after it would be lost on reading.
    QTest::newRow("memo end marker") << "Descrip" << QString("a\x1A b") << "caractère de contrôle 0x1a";
}

void TestTable::refusedValues()
{
    QFETCH(QString, column);
    QFETCH(QString, value);
    QFETCH(QString, message);
    CatalogueDir dir;
    auto t = dir.Open();
    AddFilm(*t, Sample("existant"));
    // Taken once the existing film is stored. Neither the refused insertion nor the refused edit
    // may change it.
    const QByteArray before = dir.Fingerprint();

    // Refused as a new record...
    t->Insert();
    t->FieldByName("Film").SetAsString("nouveau");
    // The refusal comes from setting the field, before any Post, so the faulty value never enters
    // the pending record.
    QString error = Thrown([&] { t->FieldByName(column).SetAsString(value); });
    QVERIFY2(error.contains(message), qPrintable(error));
    // A message that quotes a character must also name the table's file. A message that quotes
    // none is not held to that.
    QVERIFY2(error.contains(dir.File()) || !error.contains("caractère «"), qPrintable(error));
    t->Cancel();
    // ...and as a change, through Value too.
    t->First();
    t->Edit();
    error = Thrown([&] { t->FieldByName(column).SetValue(value); });
    QVERIFY2(error.contains(message), qPrintable(error));
    // The edit is still open after the refusal and holds the old values. Posting it must leave the
    // same fingerprint, which shows that nothing of the refused value was kept.
    t->Post();
    QCOMPARE(dir.Fingerprint(), before);
    QCOMPARE(ReadAllFilms(dir.Path()), QList<Film>{Sample("existant")});
}

void TestTable::editCancelDelete()
{
    CatalogueDir dir;
    auto t = dir.Open();
    // Edit on an empty table starts a new record, as the dataset does.
    t->First();
    t->Edit();
    t->FieldByName("Film").SetAsString("premier");
    t->Post();
    AddFilm(*t, Sample("deux"));
    AddFilm(*t, Sample("trois"));

    t->First();
    t->Next();
    t->Edit();
    t->FieldByName("Dispo").SetAsString("Paul");
    t->Cancel();
    // Cancel drops the typed borrower and the field shows the stored, empty one again. The same
    // edit is then repeated and posted.
    QCOMPARE(t->FieldByName("Dispo").AsString(), QString());
    t->Edit();
    t->FieldByName("Dispo").SetAsString("Paul");
    t->Post();

    t->Insert();
    t->FieldByName("Film").SetAsString("abandonné");
    QCOMPARE(t->FieldByName("Film").AsString(), QString("abandonné"));
    t->Cancel();
    // Cancelling an insertion returns the cursor to the film it stood on before Insert, not to the
    // first or the last.
    QCOMPARE(t->FieldByName("Film").AsString(), QString("deux"));

    // Cancel with nothing pending, then Insert, as the Add window does.
    t->Cancel();
    t->Insert();
    // The film left behind has a storage place, so an empty value shows that Insert starts from a
    // blank record and not from a copy.
    QCOMPARE(t->FieldByName("Ranger").AsString(), QString());
    t->FieldByName("Film").SetAsString("quatre");
    t->Post();
    // After Post the cursor stands on the record just added.
    QCOMPARE(t->FieldByName("Film").AsString(), QString("quatre"));

    // The delete command calls Edit, then Delete.
    t->First();
    // Delete must accept a record already in edit mode and end that edit; the cursor then moves to
    // the next live film.
    t->Edit();
    t->Delete();
    QCOMPARE(t->FieldByName("Film").AsString(), QString("deux"));
    // Four films were posted and one deleted. RecordCount gives live records only, while the count
    // in the header, checked below, still includes the deleted one.
    QCOMPARE(t->RecordCount(), 3);
    QCOMPARE(Titles(*t), QString("deux|trois|quatre"));

    // Closes the last cursor, so the films below are read from the file and not from the shared
    // image.
    t.reset();
    const QList<Film> films = ReadAllFilms(dir.Path());
    QCOMPARE(films.size(), 3);
    QCOMPARE(films[0].borrower, QString("Paul"));
    QCOMPARE(films[0].title, QString("deux"));
    // The deleted record is still in the file, flagged.
    const QByteArray dbf = ReadAll(dir.File());
    QCOMPARE(quint8(dbf[Byte::RecordCount]), quint8(4));
    QCOMPARE(dbf[Byte::FirstRecord + Byte::DeletionFlag], '*');
}

void TestTable::eofStaysOnLastRecord()
{
    CatalogueDir dir;
    auto t = dir.Open();
    AddFilm(*t, Sample("un"));
    AddFilm(*t, Sample("deux"));
    t->First();
    t->Next();
    QVERIFY(!t->Eof());
    // The end is reached only by stepping past the last film; standing on it is not enough. Loops
    // that test Eof before each step would otherwise miss the last one.
    t->Next();
    QVERIFY(t->Eof());
    QCOMPARE(t->FieldByName("Film").AsString(), QString("deux"));
    t->Next();
    QCOMPARE(t->FieldByName("Film").AsString(), QString("deux"));
    // Deleting the last record leaves the cursor at the end, on the new last.
    t->Delete();
    QVERIFY(t->Eof());
    QCOMPARE(t->FieldByName("Film").AsString(), QString("un"));
}

// Cursors open on one table see each other's posts and deletions at once, with no reopening, yet
// each keeps its own position. The three stand for windows open side by side.
void TestTable::cursorsShareEachOthersPosts()
{
    CatalogueDir dir;
    auto main = dir.Open();
    auto add = dir.Open();
    auto loan = dir.Open();
    AddFilm(*add, Sample("alien"));
    AddFilm(*add, Sample("brazil"));
    QCOMPARE(Titles(*main), QString("alien|brazil"));

    // Leaves the cursor on brazil, which the edit below needs. Moving this cursor does not move
    // the others.
    for (loan->First(); !loan->Eof(); loan->Next())
        if (loan->FieldByName("Film").AsString() == "brazil")
            break;
    loan->Edit();
    loan->FieldByName("Dispo").SetAsString("Jeanne");
    loan->Post();
    main->First();
    main->Next();
    QCOMPARE(main->FieldByName("Dispo").AsString(), QString("Jeanne"));

    // The first live film is alien. Once it is deleted, the other cursors must skip it in their
    // walk and leave it out of their count.
    main->First();
    main->Delete();
    QCOMPARE(Titles(*add), QString("brazil"));
    QCOMPARE(add->RecordCount(), 1);
    // A cursor on another spelling of the same path shares the image too.
    Table other;
    other.SetDatabaseName(dir.Path() + "/./");
    other.SetTableName("film.dbf");
    other.SetActive(true);
    QCOMPARE(Titles(other), QString("brazil"));
}

void TestTable::recordsHoldingAgreesWithTheWalk_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("held");   // by how many live records

    QTest::newRow("a title") << "Film"
                             << "alien" << 1;
    QTest::newRow("another case") << "Film"
                                  << "Alien" << 0;
    // A record matches only when its whole value is equal, so the start of a title finds nothing.
    QTest::newRow("a prefix") << "Film"
                              << "ali" << 0;
    // Stored titles lose their trailing blanks when read, so a searched value that ends in one can
    // equal none of them.
    QTest::newRow("a trailing blank") << "Film"
                                      << "alien " << 0;
    QTest::newRow("a title twice") << "Film"
                                   << "brazil" << 2;
    QTest::newRow("deleted") << "Film"
                             << "effacé" << 0;
    QTest::newRow("accents") << "Film"
                             << "été à Noël" << 1;
    QTest::newRow("padded with NULs") << "Film"
                                      << "nul" << 1;
    QTest::newRow("a byte the code page leaves unnamed") << "Film" << CodePage::Windows1252().Decode("x\x81y", 3) << 1;
    // A value the code page cannot express is in no record. The search must answer with none
    // instead of refusing, as a write would.
    QTest::newRow("not in the code page") << "Film" << QStringLiteral("乱") << 0;
    QTest::newRow("the column's whole width") << "Film" << QString(100, 'w') << 1;
    QTest::newRow("wider than the column") << "Film" << QString(101, 'w') << 0;
    // Eight films, less the deleted one and the one lent to Jeanne, leave six without a borrower.
    QTest::newRow("blank") << "Dispo"
                           << "" << 6;
    QTest::newRow("a borrower") << "Dispo"
                                << "Jeanne" << 1;
    // The text of a description is not in the record, only its block number, so the search must go
    // through the memo file here.
    QTest::newRow("a description") << "Descrip"
                                   << "Résumé de alien\r\nsur deux lignes" << 1;
}

// RecordsHolding must find the same records, in the same order, as a plain walk that compares the
// text of the field. The walk is the reference; the expected count guards against both being wrong
// in the same way.
void TestTable::recordsHoldingAgreesWithTheWalk()
{
    QFETCH(QString, column);
    QFETCH(QString, value);
    QFETCH(int, held);
    CatalogueDir dir;
    Film lent = Sample("brazil");
    lent.borrower = "Jeanne";
    Film wide = Sample(QString(100, 'w'));
    // Shortened because Sample builds both from the title. Only the title is meant to fill its
    // column.
    wide.poster = wide.location = "w";
    dir.Add({Sample("alien"), Sample("brazil"), Sample("effacé"), Sample("été à Noël"), Sample("nul"), Sample("x?y"),
             wide, lent});
    {
        auto t = dir.Open();
        SeekTitle(*t, "effacé");
        t->Delete();
    }
    // Bytes other programs write: NULs for padding, a byte with no name.
    const auto title = [](int record) { return Byte::FirstRecord + qint64(record) * Byte::Record + Byte::Film; };
    // Fills the 100 bytes of the title. The patches are made with no cursor open, so the next one
    // reads them from the file.
    Patch(dir.File(), title(4), QByteArray("nul") + QByteArray(97, '\0'));
    // Replaces the three bytes of the placeholder title; the blanks after them stay.
    Patch(dir.File(), title(5), QByteArray("x\x81y"));

    auto t = dir.Open();
    QVector<int> walked;
    int record = 0;
    // Every record is live but the third: the walk's n-th is record n, or n + 1 past it.
    for (t->First(); !t->Eof(); t->Next(), ++record) {
        // Skips the number of the deleted record. The third live film is met with record at 2 and
        // is really record 3; from there the loop's own increment keeps the two in step.
        if (record == 2)
            ++record;
        if (t->FieldByName(column).AsString() == value)
            walked.append(record);
    }
    const QVector<int> found = t->RecordsHolding(column.toLatin1().constData(), value);
    // The order counts too: both lists go up by record number.
    QCOMPARE(found, walked);
    QCOMPARE(found.size(), held);
    for (const int r : found) {
        // The numbers found must be usable as positions: MoveTo takes them directly and lands on a
        // live record.
        t->MoveTo(r);
        QVERIFY(!t->Eof());
        QCOMPARE(t->FieldByName(column).AsString(), value);
    }
    // Record 2 is the deleted film. Moving to it puts the cursor at the end instead of showing a
    // deleted record.
    t->MoveTo(2);
    QVERIFY(t->Eof());
}

void TestTable::headerKeptValidAfterEveryPost()
{
    CatalogueDir dir;
    auto t = dir.Open();
    const QDate today = QDate::currentDate();
    // Checks the file on disk while the cursor is still open, so the header must be right after
    // each Post and not only at closing.
    const auto check = [&](int count) {
        const QByteArray dbf = ReadAll(dir.File());
        QCOMPARE(quint8(dbf[Byte::LastUpdate]), quint8(today.year() - 1900));
        QCOMPARE(quint8(dbf[Byte::LastUpdate + 1]), quint8(today.month()));
        QCOMPARE(quint8(dbf[Byte::LastUpdate + 2]), quint8(today.day()));
        QCOMPARE(quint8(dbf[Byte::RecordCount]), quint8(count));
        // Header, records and one end-of-file mark, with nothing after: 289 + 585 + 1 = 875 bytes
        // for one film, 1460 for two.
        QCOMPARE(dbf.size(), Byte::FirstRecord + Byte::Record * count + 1);
        QCOMPARE(dbf.back(), '\x1A');
    };
    t->Insert();
    t->FieldByName("Film").SetAsString("sans description");
    t->Post();
    check(1);
    // An empty memo is a blank pointer; nothing goes to the memo file.
    QCOMPARE(ReadAll(dir.File()).mid(Byte::FirstRecord + Byte::DescripPointer, Byte::PointerWidth),
             QByteArray(Byte::PointerWidth, ' '));
    QCOMPARE(ReadAll(dir.File("film.dbt")).size(), MemoBlock);

    AddFilm(*t, Sample("avec"));
    check(2);
    const QByteArray dbt = ReadAll(dir.File("film.dbt"));
    // The second record's pointer is at 289 + 585 + 355 = 1229. The block number is written as
    // text, right-aligned in its ten bytes.
    QCOMPARE(ReadAll(dir.File()).mid(Byte::FirstRecord + Byte::Record + Byte::DescripPointer, Byte::PointerWidth),
             QByteArray("         1"));
    // The memo header and one block. The next free block in the header therefore becomes 2.
    QCOMPARE(dbt.size(), 1024);
    QCOMPARE(dbt.left(4), QByteArray("\x02\x00\x00\x00", 4));
    // The text starts at the first byte of block 1 and is closed by two end marks.
    QVERIFY(dbt.mid(MemoBlock).startsWith(Sample("avec").description.toLatin1() + "\x1A\x1A"));
    // An edit rewrites the record in place: the count and the file's size must stay those of two
    // films.
    t->First();
    t->Edit();
    t->FieldByName("Qualiter").SetAsString("4");
    t->Post();
    check(2);
}

void TestTable::tableNamedInCapitals()
{
    CatalogueDir dir;
    QVERIFY(QFile::rename(dir.File(), dir.File("FILM.DBF")));
    QVERIFY(QFile::rename(dir.File("film.dbt"), dir.File("FILM.DBT")));
    auto t = dir.Open();
    AddFilm(*t, Sample("majuscules"));
    t.reset();
    QCOMPARE(ReadAllFilms(dir.Path()), QList<Film>{Sample("majuscules")});
    // The lower-case name must not have been created beside the other. This check supposes a file
    // system that tells capitals from small letters.
    QVERIFY(!QFile::exists(dir.File()));
}

void TestTable::bytesPastTheCountedRecordsIgnored()
{
    CatalogueDir dir;
    {
        auto t = dir.Open();
        AddFilm(*t, Sample("compté"));
    }
    // What an insertion cut short leaves: part of a record past the count.
    QFile f(dir.File());
    QVERIFY(f.open(QIODevice::ReadWrite));
    // Starts on the end-of-file mark, so the stray bytes follow the last counted record directly.
    // The header's count stays at 1.
    f.seek(f.size() - 1);
    f.write(QByteArray(" à moitié écrit").leftJustified(300, 'x'));
    f.close();
    auto t = dir.Open();
    QCOMPARE(Titles(*t), QString("compté"));
    AddFilm(*t, Sample("suivant"));
    QCOMPARE(Titles(*t), QString("compté|suivant"));
    // The new record is written over the stray bytes. 300 of them are fewer than a record's 585,
    // so nothing is left after the new end-of-file mark.
    QCOMPARE(QFileInfo(dir.File()).size(), Byte::FirstRecord + 2 * Byte::Record + 1);
}

void TestTable::strayDecimalCountOfTextColumn()
{
    // Some tools leave a decimal count on character columns; it is not the
    // high byte of a width when the widths would not fit the record.
    CatalogueDir dir;
    {
        auto t = dir.Open();
        AddFilm(*t, Sample("décimales"));
    }
    QFile f(dir.File());
    QVERIFY(f.open(QIODevice::ReadWrite));
    // Byte 128 + 17 = 145. Read as the high byte of a width, a 2 would add 512 to the column, and
    // the columns would need 1097 bytes in a record of 585.
    f.seek(Byte::Column(3) + Byte::DescriptorDecimals);   // Type
    f.write("\x02");
    f.close();
    QCOMPARE(ReadAllFilms(dir.Path()), QList<Film>{Sample("décimales")});
}

void TestTable::fieldSizes()
{
    CatalogueDir dir;
    auto t = dir.Open();
    QCOMPARE(t->FieldByName("Film").Size(), 100);
    QCOMPARE(t->FieldByName("affiche").Size(), 254);
    // A memo column reports 0, meaning no width limit; the ten bytes of its pointer are not given
    // as a size.
    QCOMPARE(t->FieldByName("Descrip").Size(), 0);
    QCOMPARE(t->FieldByName("QUALITER").Size(), 10);
    // Columns are found whatever the case asked for, and the field answers with the table's own
    // spelling.
    QCOMPARE(t->FieldByName("dispo").FieldName(), QString("Dispo"));
}

void TestTable::numberColumnReadAndWrittenAsText()
{
    // A spreadsheet saving the table turns the all-digit quality into a
    // number column, right-aligned.
    CatalogueDir dir(CatalogueDir::Empty);
    QVector<FilmTable::Column> layout = FilmTable::Layout();
    for (FilmTable::Column &c : layout)
        if (c.name == "Qualiter")
            c = {"Qualiter", 'N', 3};
    FilmTable::Create(dir.File(), layout, QDate(2025, 1, 1), 1,
                      [](int) { return Film{"n", "/a.jpg", "", "Action", "a1", "DVD Rip", "  2", ""}.Values(); });
    auto t = dir.Open();
    t->First();
    // Blanks before a number are padding and are dropped, while a text column keeps its leading
    // blanks.
    QCOMPARE(t->FieldByName("Qualiter").AsString(), QString("2"));
    QCOMPARE(t->FieldByName("Qualiter").Size(), 3);
    t->Edit();
    t->FieldByName("Qualiter").SetAsString("4");
    t->Post();
    QFile f(dir.File());
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The sound and picture column is 30 bytes wide: 7 letters and 23 blanks. Finding the number
    // right after it shows both the right alignment and that no column moved.
    QVERIFY(f.readAll().contains("DVD Rip" + QByteArray(23, ' ') + "  4"));
    QCOMPARE(ReadAllFilms(dir.Path()).first().quality, QString("4"));
    // A number that fills its column exactly fits.
    t->Edit();
    t->FieldByName("Qualiter").SetAsString("123");
    t->Post();
    QCOMPARE(ReadAllFilms(dir.Path()).first().quality, QString("123"));

    const QByteArray before = dir.Fingerprint();
    // Not a number, one digit too many, and a digit followed by a blank. Each must be refused and
    // never adjusted.
    for (const QString &refused : {QString("x"), QString("1234"), QString("3 ")}) {
        t->Edit();
        QVERIFY_THROWS_EXCEPTION(Exception, t->FieldByName("Qualiter").SetAsString(refused));
        t->Cancel();
    }
    QCOMPARE(dir.Fingerprint(), before);
}

void TestTable::unknownColumnAndBrowseWrite()
{
    CatalogueDir dir;
    auto t = dir.Open();
    QVERIFY(Thrown([&] { t->FieldByName("Annee"); }).contains("n'a pas de colonne Annee"));
    // The cursor is only browsing: a field can be written only after Edit or Insert.
    QVERIFY(Thrown([&] { t->FieldByName("Film").SetAsString("x"); }).contains("n'est pas en modification"));
    Table closed;
    QVERIFY(Thrown([&] { closed.First(); }).contains("n'est pas ouverte"));
}

void TestTable::memoFileReusesFreedBlocks()
{
    CatalogueDir dir;
    auto t = dir.Open();
    for (int i = 0; i < 5; ++i)
        AddFilm(*t, Sample(QString("film%1").arg(i)));
    // Descriptions rewritten many times, with changing lengths.
    for (int round = 0; round < 400; ++round) {
        // Each round rewrites one film in turn, 80 times for each of the five. The length varies
        // so that freed runs of blocks do not always suit the next text.
        t->First();
        for (int skip = round % 5; skip > 0; --skip)
            t->Next();
        t->Edit();
        t->FieldByName("Descrip").SetAsString(QString("version %1 ").arg(round).repeated(1 + round % 90));
        t->Post();
    }
    // Live texts take at most 2 blocks each; each may have one more copy
    // waiting for reuse.
    const qint64 size = QFileInfo(dir.File("film.dbt")).size();
    // The limit is 31 blocks, or 15872 bytes. Without reuse, 400 rewrites of at least one block
    // each would go far beyond it.
    QVERIFY2(size <= MemoBlock * (1 + 5 * 2 * 3), qPrintable(QString::number(size)));
    t.reset();
    const QList<Film> films = ReadAllFilms(dir.Path());
    // Round 399 was the last to reach film 4, as 399 % 5 is 4, and it wrote 40 copies of its text.
    // Round 395 was the last for film 0, with 36.
    QCOMPARE(films[4].description, QString("version 399 ").repeated(1 + 399 % 90));
    QCOMPARE(films[0].description, QString("version 395 ").repeated(1 + 395 % 90));
}

// A batch's texts go into the blocks deleted films left, first fit, before
// the end of the file; a block freed after a batch is found again.
void TestTable::batchTextsFillFreedBlocks()
{
    CatalogueDir dir;
    auto t = dir.Open();
    for (int i = 0; i < 6; ++i)
        AddFilm(*t, Sample(QString("film%1").arg(i)));   // a block each
    const auto memoBlocks = [&] { return QFileInfo(dir.File("film.dbt")).size() / MemoBlock; };
    // Seven: the header and one block for each of the six films. Deleting film1 and film2 then
    // frees blocks 2 and 3.
    const qint64 full = memoBlocks();
    for (const char *title : {"film1", "film2"}) {
        QVERIFY(SeekTitle(*t, title));
        t->Delete();
    }
    // 750 bytes and two end marks need two blocks. After "a" has taken block 2, only block 3 is
    // free, so this text goes to the end and "c" takes block 3.
    const QString twoBlocks = QString("long ").repeated(150);
    QVector<QStringList> rows;
    for (const QString title : {"a", "b", "c", "d"})
        rows.append({title, title == QLatin1String("b") ? twoBlocks : "court " + title});
    // No title is given for replacement, so the four rows are only added.
    t->PostAll({"Film", "Descrip"}, rows, {});
    // "a" and "c" in the two freed blocks, "b" (two blocks) and "d" at the end.
    QCOMPARE(memoBlocks(), full + 3);

    QVERIFY(SeekTitle(*t, "film0"));
    t->Delete();
    // The block film0 leaves is enough for this text, so the file does not grow.
    AddFilm(*t, Sample("après"));
    QCOMPARE(memoBlocks(), full + 3);

    t.reset();
    QStringList texts;
    for (const Film &film : ReadAllFilms(dir.Path()))
        texts << film.title + ": " + film.description.left(12);
    // Films come in record order, the added ones last, whichever memo block their text went to.
    // The survivors' texts show that reuse did not touch a block still in use.
    QCOMPARE(texts, (QStringList{"film3: Résumé de fi", "film4: Résumé de fi", "film5: Résumé de fi", "a: court a",
                                 "b: long long lo", "c: court c", "d: court d", "après: Résumé de ap"}));
}

void TestTable::readOnlyTableListsAndRefusesChanges()
{
    CatalogueDir dir;
    {
        auto t = dir.Open();
        AddFilm(*t, Sample("gardé"));
    }
    QFile::setPermissions(dir.File(), QFile::ReadOwner | QFile::ReadGroup);
    const QByteArray before = dir.Fingerprint();
    // Opening must succeed without write access: a catalogue on a protected folder can still be
    // listed.
    auto t = dir.Open();
    QCOMPARE(Titles(*t), QString("gardé"));
    QCOMPARE(t->FieldByName("Descrip").AsString(), Sample("gardé").description);
    const QString expected = QString("La table « %1 » est en lecture seule").arg(dir.File());
    // The refusal comes from the verb itself, before anything is typed, and not later from Post.
    QVERIFY(Thrown([&] { t->Edit(); }).startsWith(expected));
    QVERIFY(Thrown([&] { t->Insert(); }).startsWith(expected));
    QVERIFY(Thrown([&] { t->Delete(); }).startsWith(expected));
    QCOMPARE(Titles(*t), QString("gardé"));
    QCOMPARE(dir.Fingerprint(), before);
}

void TestTable::badFiles_data()
{
    QTest::addColumn<QByteArray>("dbf");   // empty: no film.dbf at all
    QTest::addColumn<QByteArray>("dbt");   // "-": no memo file
    QTest::addColumn<QString>("message");

    const QByteArray shipped = ReadAll(SourceRoot() + "/resources/film.dbf");
    const QByteArray memo = ReadAll(SourceRoot() + "/resources/film.dbt");
    // A table with one film whose description is in block 1.
    QByteArray one = shipped.left(Byte::FirstRecord);
    one[Byte::RecordCount] = 1;
    QByteArray record(Byte::Record, ' ');
    record.replace(Byte::Film, 5, "titre");
    record.replace(Byte::DescripPointer, Byte::PointerWidth, "         1");
    one += record + '\x1A';
    // A memo file that matches: the next free block is 2 and block 1 holds the text. The rows that
    // use it then fail only for the fault they introduce.
    const QByteArray oneMemo =
        memo.left(MemoBlock).replace(0, 1, "\x02") + QByteArray("texte\x1A\x1A").leftJustified(MemoBlock, '\0');

    // A null array means that no file is made, while the empty one in the next row makes a file of
    // zero bytes. Each has its own message.
    QTest::newRow("missing") << QByteArray() << memo << "est introuvable";
    QTest::newRow("empty file") << QByteArray("") << memo << "n'est pas une table dBASE valide : le fichier est vide";
    QTest::newRow("garbage") << QByteArray("Ceci n'est pas une table, mais un texte assez long pour un en-tête.\n")
                             << memo << "n'est pas une table dBASE valide";
    QTest::newRow("header cut") << shipped.left(100) << memo << "l'en-tête annonce 289 octets";
    // The file holds 300 of the record's 585 bytes, so no complete record is there although the
    // header counts one.
    QTest::newRow("records cut") << one.left(Byte::FirstRecord + 300) << oneMemo
                                 << "est tronqué : l'en-tête annonce 1 fiches mais le fichier n'en contient que 0";
    QByteArray noTerminator = shipped;
    noTerminator[Byte::EndOfColumns] = 'X';
    QTest::newRow("no end of columns") << noTerminator << memo << "la liste des colonnes n'est pas terminée";
    QTest::newRow("memo missing") << one << QByteArray("-") << "film.dbt » est introuvable";
    // This memo file is its header alone, 512 bytes. The record points to block 1, which would
    // start just past its end.
    QTest::newRow("memo shorter than its pointers")
        << one << memo << "film.dbt » est endommagé : la fiche 1 renvoie au bloc 1";
    QByteArray badPointer = one;
    badPointer.replace(Byte::FirstRecord + Byte::DescripPointer, Byte::PointerWidth, "   12x4   ");
    QTest::newRow("pointer not a number") << badPointer << oneMemo << "la fiche 1 a un renvoi illisible";
    QByteArray noDispo = shipped;
    // A descriptor starts with its column's name, and the new name has the same length, so only
    // the name is changed.
    noDispo.replace(Byte::Column(7), 5, "Dispx");
    QTest::newRow("column missing") << noDispo << memo << "n'a pas de colonne Dispo";
    QByteArray numeric = shipped;
    numeric[Byte::Column(6) + Byte::DescriptorType] = 'L';   // a logical column; a number column is read as text
    QTest::newRow("column not text") << numeric << memo << "La colonne Qualiter";
    QByteArray codePage = shipped;
    codePage[Byte::CodePage] = char(0x65);
    QTest::newRow("unknown code page") << codePage << memo << "jeu de caractères non pris en charge";
}

void TestTable::badFiles()
{
    QFETCH(QByteArray, dbf);
    QFETCH(QByteArray, dbt);
    QFETCH(QString, message);
    CatalogueDir dir(CatalogueDir::Empty);
    const auto write = [](const QString &path, const QByteArray &bytes) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // Tests for null, not for empty: the row of the empty file must still create it.
    if (!dbf.isNull())
        write(dir.File(), dbf);
    if (dbt != "-")
        write(dir.File("film.dbt"), dbt);
    const QByteArray before = dir.Fingerprint();
    // The fault is reported on opening, before a window can show or change anything. The message
    // must also give the folder's path, and the refused files stay as they were.
    const QString error = Thrown([&] { dir.Open(); });
    QVERIFY2(error.contains(message), qPrintable(error));
    QVERIFY2(error.contains(dir.Path()), qPrintable(error));
    QCOMPARE(dir.Fingerprint(), before);
}

namespace {

// Dates and memos are given no width here, since their kind fixes it; a date reports 8 below. The
// rows of the refusal test name these columns by position, from 0.
const QVector<NewTable::Column> kEveryKind = {{"Nom", 'C', 20}, {"Jour", 'D', 0}, {"Nombre", 'N', 5}, {"Note", 'M', 0}};

}   // namespace

// A table of dates and whole numbers beside texts reads back as written,
// in the engine and in the other dBASE tools: a date as a date, a blank one
// as none.
void TestTable::newTableOfEveryColumnKind()
{
    CatalogueDir dir(CatalogueDir::Empty);
    // Dates are passed as eight digits, year first. The second film leaves the date, number and
    // memo blank, to check that blank is neither zero nor an error.
    const QVector<QStringList> rows = {{"un", "20261218", "42", "première\r\nligne"}, {"deux", "", "", ""}};
    NewTable::Create(dir.File("autre.dbf"), kEveryKind, QDate(2026, 12, 18), int(rows.size()),
                     [&](int i) { return rows[i]; });

    // The table has none of the film columns, so it is read through Cursor.
    Cursor cursor;
    cursor.SetDatabaseName(dir.Path());
    cursor.SetTableName("autre.dbf");
    cursor.SetActive(true);
    QVector<QStringList> read;
    for (cursor.First(); !cursor.Eof(); cursor.Next()) {
        QStringList values;
        for (const NewTable::Column &column : kEveryKind)
            values << cursor.FieldByName(column.name).AsString();
        read << values;
    }
    QCOMPARE(read, rows);
    QCOMPARE(cursor.FieldByName("Jour").Size(), 8);

    // The other readers must see types, not only text: 42 as a number, a real date, and null for
    // each blank. In the raw string the line break is a JSON escape, decoded when it is parsed.
    const QByteArray expected = R"([{"jour": "2026-12-18", "nom": "un", "nombre": 42, "note": "première\r\nligne"}, )"
                                R"({"jour": null, "nom": "deux", "nombre": null, "note": null}])";
    for (const QString &tool : {QString("dbfread"), QString("dbf")}) {
        bool ok = false;
        const QByteArray json = RunPython("dump_columns.py", {tool, dir.File("autre.dbf")}, &ok);
        QVERIFY2(ok, qPrintable(tool));
        // Both sides are parsed before they are compared, so spacing and key order do not matter.
        QCOMPARE(QJsonDocument::fromJson(json), QJsonDocument::fromJson(expected));
    }
}

// A value the table cannot hold as it is refuses the whole table: the files
// already there stay as they were.
void TestTable::newTableRefusesWhatItCannotHold_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("value");
    QTest::newRow("date with dashes") << 1 << "2026-12-18";
    // Eight digits, so the length is right, but month 13 and day 32 do not exist: the date must be
    // checked against the calendar.
    QTest::newRow("impossible day") << 1 << "20261332";
    QTest::newRow("date too short") << 1 << "2026121";
    QTest::newRow("not a number") << 2 << "4x";
    QTest::newRow("number too wide") << 2 << "123456";
    QTest::newRow("text too wide") << 0 << QString(21, 'a');
    QTest::newRow("character outside the code page") << 0 << QString::fromUtf8("中");
    // The literal is split because a hexadecimal escape takes every hex digit that follows:
    // joined, the "a" of the next word would become part of it.
    QTest::newRow("end mark inside a description") << 3
                                                   << "avant\x1A"
                                                      "après";
}

void TestTable::newTableRefusesWhatItCannotHold()
{
    QFETCH(int, column);
    QFETCH(QString, value);
    CatalogueDir dir(CatalogueDir::Empty);
    const QStringList good = {"un", "20261218", "42", "texte"};
    // Puts a good table in place first, so the refused creation has something to damage.
    NewTable::Create(dir.File("autre.dbf"), kEveryKind, QDate(2026, 12, 18), 1, [&](int) { return good; });
    const QByteArray before = dir.Fingerprint();
    QStringList bad = good;
    bad[column] = value;
    // The faulty row is the second, so the refusal comes after a good row has been accepted. The
    // date and the count differ from the first table's, so even a rewritten header would change
    // the fingerprint.
    QVERIFY_THROWS_EXCEPTION(Exception, NewTable::Create(dir.File("autre.dbf"), kEveryKind, QDate(2026, 12, 19), 2,
                                                         [&](int i) { return i ? bad : good; }));
    QCOMPARE(dir.Fingerprint(), before);
}

// Runs the tests with a core application only, so no display is needed.
QTEST_GUILESS_MAIN(TestTable)
#include "tst_table.moc"
