// The command line's exports read the table in one pass straight from its
// files; the window's button walks a cursor. Whatever the table holds, the
// spreadsheet file must be the same bytes both ways, the exchange file what
// a cursor reads, and the damage told the same.
#include <QtTest>

#include "exchange/ExchangeFile.h"
#include "catalogue/FilmTable.h"
#include "dbase/Journal.h"
#include "dbase/TableScan.h"
#include "files/DiskEvents.h"
#include "exchange/SpreadsheetExport.h"
#include "tests/support/Catalogue.h"
#include "tests/support/Failures.h"
#include "tests/support/FileBytes.h"
#include "tests/support/SmallCatalogue.h"
#include "error/Exception.h"

namespace {

constexpr int kTitle = 1;
constexpr int kBlock = 512;

enum class Content {
    Fixture,
    Awkward,
    Unended,
    Deleted,
    Empty,
    // Thousands of films: the scan reads the table in many pieces, and the
    // starts of the texts after the first long one apart.
    // Values of every length up to 40 bytes with a sign that calls for care
    // at every place that matters to a conversion sixteen bytes at a time.
    Lengths,
    Large,
    LargeRewritten,   // some texts rewritten, so that they lie out of order
    LargeUnended,     // a text near each end without its end mark
};
constexpr int kLarge = 2500;

// The first block of the text of record `record`.
qint64 TextBlock(const QString &dbf, int record)
{
    return ReadAll(dbf).mid(kHeader + record * kRecord + kDescrip, 10).trimmed().toLongLong();
}

// Values that each rule of the two formats has to get right.
void AddAwkwardFilms(Table &t)
{
    AddFilm(t, {"=1+1", "image\\a.jpg", "texte, avec \"guillemets\"\r\net deux lignes", "Comédie", "étagère", "DVD Rip",
                "3", ""});
    AddFilm(t, {"'déjà cité", "", "+33 6 12", "", "?", "", "4", "Léa"});
    AddFilm(t, {"@somme", "", "'", "Policier", "-rayon", "Screemer", "", "Dispo"});
    AddFilm(t, {"été, \"rouge\"", "", "", "Thrillier", "a,b", "", "1", "x"});
    // A no-break space is a blank before the sign, as the rule says.
    AddFilm(t, {"insécable", "", "", "", "r5", "", "2", QString(QChar(0xA0)) + "=A1+1"});
}

// The exchange file as its rules say, from the films a cursor reads: the
// account the one-pass writer is held to.
QByteArray ExchangeOf(const QString &dir, NoticeSink &notices)
{
    QByteArray out = "\xEF\xBB\xBF" + ExchangeFile::Headings().join(',').toUtf8() + "\r\n";
    for (const Film &film : ReadAllFilms(dir, &notices)) {
        QStringList cells;
        for (const QString &column : ExchangeFile::Columns()) {
            QString value = ExchangeFile::Escaped(film.Column(column));
            if (value.contains(',') || value.contains('"') || value.contains('\r') || value.contains('\n'))
                value = '"' + value.replace("\"", "\"\"") + '"';
            cells << value;
        }
        cells << QString();   // no loan book: no day lent
        out += cells.join(',').toUtf8() + "\r\n";
    }
    return out;
}

}   // namespace

class TestOnePass : public QObject
{
    Q_OBJECT

private slots:
    void onePassWritesTheCursorsBytes_data();
    void onePassWritesTheCursorsBytes();
    // A damaged pointer stops the export wherever it lies, the first in file
    // order told, and nothing is written.
    void damageIsFoundInFileOrder_data();
    void damageIsFoundInFileOrder();
    // Another program cuts the table while a scan reads it.
    void shortenedWhileRead_data();
    void shortenedWhileRead();
    // A crash left the journal of an edit: the exports only read.
    void leftoverJournalIsLeftAlone();
};

void TestOnePass::onePassWritesTheCursorsBytes_data()
{
    QTest::addColumn<Content>("content");
    QTest::addColumn<QString>("fixture");
    // Written over the first text's recorded length (the memo file's bytes
    // 516 to 519), when given.
    QTest::addColumn<QByteArray>("recordedLength");
    for (const char *name :
         {"db3_cp1252", "db3_cp850", "db3_cp437", "foxpro", "dbase4", "dbase7", "libreoffice", "libreoffice_plain"})
        QTest::newRow(name) << Content::Fixture << name << QByteArray();
    QTest::newRow("formulas, quotes, line ends, accents") << Content::Awkward << "" << QByteArray();
    QTest::newRow("a tab and a line end stored by another program") << Content::Awkward << "controls" << QByteArray();
    QTest::newRow("descriptions without their end mark") << Content::Unended << "" << QByteArray();
    QTest::newRow("deleted films between live ones") << Content::Deleted << "" << QByteArray();
    QTest::newRow("no film") << Content::Empty << "" << QByteArray();
    QTest::newRow("signs at every place in values of every length") << Content::Lengths << "" << QByteArray();
    QTest::newRow("thousands of films") << Content::Large << "" << QByteArray();
    QTest::newRow("thousands of films, texts rewritten out of order") << Content::LargeRewritten << "" << QByteArray();
    QTest::newRow("thousands of films, a text near each end without its end")
        << Content::LargeUnended << "" << QByteArray();
    // A recorded length that runs past its block: into the next text, or
    // past the end of the file. The cursor reads what is there, as far as
    // its bounds allow; the export must not read more.
    QTest::newRow("dBASE IV length into the next text") << Content::Fixture << "dbase4" << Le32(1000);
    QTest::newRow("dBASE IV length past the end") << Content::Fixture << "dbase4" << Le32(5000);
    QTest::newRow("dBASE IV length of 2 GB") << Content::Fixture << "dbase4" << Le32(0x80000000u);
    QTest::newRow("FoxPro length into the next text")
        << Content::Fixture << "foxpro" << QByteArray::fromHex("000003e8");
    QTest::newRow("FoxPro length past the end") << Content::Fixture << "foxpro" << QByteArray::fromHex("00010000");
}

void TestOnePass::onePassWritesTheCursorsBytes()
{
    QFETCH(Content, content);
    QFETCH(QString, fixture);
    QFETCH(QByteArray, recordedLength);
    const auto prepare = [&](CatalogueDir &dir) {
        if (content == Content::Fixture) {
            dir.UseFixture(fixture);
        } else if (content == Content::Lengths) {
            QList<Film> films;
            for (int length = 1; length <= 40; ++length) {
                for (const int at : {0, 1, 7, 8, 14, 15, 16, 17, 31, 32, length / 2, length - 2, length - 1}) {
                    if (at < 0 || at >= length)
                        continue;
                    for (const QChar sign : {QChar(u','), QChar(u'"'), QChar(u'é'), QChar(u'\n'), QChar(0xA0)}) {
                        QString value(length, QLatin1Char('a' + length % 26));
                        value[at] = sign;
                        Film film = SmallFilm(QStringLiteral("/nulle/part"), films.size());
                        film.title = value + QString::number(films.size());
                        film.location = value.left(20);
                        film.description = value;
                        films << film;
                    }
                }
            }
            MakeCatalogue(dir.Path(), films);
        } else if (content >= Content::Large) {
            // The same poster path in both copies; texts of one to four
            // blocks, so that some straddle the pieces the file is read in.
            QList<Film> films;
            for (int i = 0; i < kLarge; ++i) {
                Film film = SmallFilm(QStringLiteral("/nulle/part"), i);
                film.description += QString((i * 37) % 1900, QLatin1Char('d'));
                films << film;
            }
            MakeCatalogue(dir.Path(), films);
            if (content == Content::LargeRewritten) {
                // Rewritten texts go to the end of the memo file, or to a
                // gap; one is longer than what a reading carries over from
                // one piece to the next.
                auto t = dir.Open();
                int i = 0;
                for (t->First(); !t->Eof(); t->Next(), ++i) {
                    if (i % 97 != 5)
                        continue;
                    t->Edit();
                    t->FieldByName("Descrip").SetAsString(
                        i == 5 ? QString(300000, 'x') + "fin"
                               : QStringLiteral("Refait %1, plus long qu'avant : %2").arg(i).arg(QString(i, 'y')));
                    t->Post();
                }
            }
            if (content == Content::LargeUnended) {
                for (const int record : {300, kLarge - 300}) {
                    const qint64 at = TextBlock(dir.File(), record) * kBlock;
                    const qsizetype end = ReadAll(dir.File("film.dbt")).indexOf("\x1A\x1A", at);
                    Patch(dir.File("film.dbt"), end, QByteArray(2, ' '));
                }
            }
        } else if (content != Content::Empty) {
            auto t = dir.Open();
            AddAwkwardFilms(*t);
            if (content == Content::Deleted) {
                t->First();
                t->Next();
                t->Delete();
            }
        }
        if (!recordedLength.isEmpty())
            Patch(dir.File(fixture == "foxpro" ? "film.fpt" : "film.dbt"), 516, recordedLength);
        if (fixture == "controls")
            Patch(dir.File(), kHeader + kRecord + kTitle, QByteArray("a\tb\nc"));
        if (content == Content::Unended) {
            // The first and the last texts lose their end marks.
            const QByteArray memo = ReadAll(dir.File("film.dbt"));
            for (const qsizetype end : {memo.indexOf("\x1A\x1A", kBlock), memo.lastIndexOf("\x1A\x1A")})
                Patch(dir.File("film.dbt"), end, QByteArray(2, ' '));
        }
    };
    // Two copies: a damaged text is told once per run, whichever reads it first.
    const CatalogueDir::Contents start = content == Content::Fixture ? CatalogueDir::Empty : CatalogueDir::ShippedTable;
    CatalogueDir walked(start), scanned(start);
    prepare(walked);
    prepare(scanned);

    QTemporaryDir out;
    NoticeQueue told;
    {
        auto t = walked.Open();
        t->SetNotices(told);
        SpreadsheetExport::Write(*t, out.filePath("cursor.xls"));
    }
    const QByteArray exchange = ExchangeOf(walked.Path(), told);
    const QString cursorNotices = told.Take().join('\n').replace(walked.Path(), scanned.Path());
    SpreadsheetFile spreadsheet(out.filePath("scan.xls"));
    const int films = SpreadsheetExport::Write(scanned.File(), spreadsheet);
    QCOMPARE(ExchangeFile::Export(scanned.File(), out.filePath("scan.csv"), told), films);
    QCOMPARE(told.Take().join('\n'), cursorNotices);
    QCOMPARE(films, ReadAllFilms(scanned.Path()).size());

    QCOMPARE(ReadAll(out.filePath("scan.xls")), ReadAll(out.filePath("cursor.xls")));
    QCOMPARE(ReadAll(out.filePath("scan.csv")), exchange);
    if (content == Content::Unended || content == Content::LargeUnended)
        QCOMPARE(cursorNotices.count("endommagée"), 2);
}

void TestOnePass::damageIsFoundInFileOrder_data()
{
    QTest::addColumn<QList<int>>("damaged");
    QTest::addColumn<int>("told");
    QTest::addColumn<int>("longText");   // a film whose text runs over blocks, -1: none
    QTest::newRow("near the start") << QList<int>{100} << 101 << -1;
    QTest::newRow("near the end") << QList<int>{kLarge - 100} << kLarge - 99 << -1;
    QTest::newRow("two: the first") << QList<int>{kLarge - 100, 100} << 101 << -1;
    QTest::newRow("the last film") << QList<int>{kLarge - 1} << kLarge << -1;
    // The long text has the other texts' starts read before it is: that
    // reading meets the damage first.
    QTest::newRow("after a long text") << QList<int>{kLarge - 100} << kLarge - 99 << 10;
    QTest::newRow("two after a long text: the first") << QList<int>{kLarge - 100, 100} << 101 << 10;
    QTest::newRow("before a long text") << QList<int>{5} << 6 << 10;
}

void TestOnePass::damageIsFoundInFileOrder()
{
    QFETCH(QList<int>, damaged);
    QFETCH(int, told);
    QFETCH(int, longText);
    CatalogueDir dir(CatalogueDir::Empty);
    QList<Film> films;
    for (int i = 0; i < kLarge; ++i)
        films << SmallFilm(dir.Path(), i);
    if (longText >= 0)
        films[longText].description = QString(2000, QLatin1Char('l'));
    MakeCatalogue(dir.Path(), films);
    for (const int record : damaged)
        Patch(dir.File(), kHeader + record * kRecord + kDescrip, QByteArray("   12x4567"));
    QTemporaryDir out;
    NoticeQueue notices;
    try {
        ExchangeFile::Export(dir.File(), out.filePath("scan.csv"), notices);
        QFAIL("the export went through a damaged table");
    } catch (const Exception &e) {
        QVERIFY2(e.Message().contains(QStringLiteral("la fiche %1 a un renvoi illisible").arg(told)),
                 qPrintable(e.Message()));
    }
    QVERIFY(!QFile::exists(out.filePath("scan.csv")));
}

void TestOnePass::shortenedWhileRead_data()
{
    QTest::addColumn<bool>("texts");
    QTest::newRow("the spreadsheet's pass") << false;
    QTest::newRow("the exchange file's pass, reading texts") << true;
}

void TestOnePass::shortenedWhileRead()
{
    QFETCH(bool, texts);
    CatalogueDir dir(CatalogueDir::Empty);
    QList<Film> films;
    for (int i = 0; i < kLarge; ++i)
        films << SmallFilm(dir.Path(), i);
    MakeCatalogue(dir.Path(), films);
    TableScan table(dir.File(), FilmTable::ColumnNames());
    int seen = 0;
    QList<int> wrong;   // records handed over that are not what the file held
    try {
        table.Scan(texts, [&](int record, const char *bytes) {
            const DbfField &title = table.Header().fields[table.Header().FieldIndex("Film")];
            if (title.ValueIn(bytes) != QStringLiteral("film %1").arg(record).toUtf8())
                wrong << record;
            if (seen++ == 0 && !QFile::resize(dir.File(), kHeader + 10 * kRecord))
                wrong << -1;
        });
        QFAIL("the scan went on past the end of the file");
    } catch (const Exception &e) {
        QVERIFY2(e.Message().contains("raccourci pendant sa lecture"), qPrintable(e.Message()));
    }
    QCOMPARE(wrong, QList<int>());
    QVERIFY(seen < kLarge);
}

// The exports read the table as it stands, the interrupted edit not in it,
// and leave every file of the catalogue as it was, the journal too: the
// next opening for a change completes the edit.
void TestOnePass::leftoverJournalIsLeftAlone()
{
    CatalogueDir dir(CatalogueDir::Empty);
    MakeCatalogue(dir.Path(), {SmallFilm(dir.Path(), 0), SmallFilm(dir.Path(), 1), SmallFilm(dir.Path(), 2)});
    {
        auto t = dir.Open();
        StopAfterJournal stop;
        DiskEvents::Install(&stop);
        t->First();
        t->Next();
        t->Edit();
        t->FieldByName("Dispo").SetAsString("Paul");
        QVERIFY_THROWS_EXCEPTION(StopAfterJournal::Stop, t->Post());
        DiskEvents::Install(nullptr);
    }
    QVERIFY(ReadAll(Journal::PathFor(dir.File())).startsWith("FLMJ"));
    const QByteArray before = dir.Fingerprint();

    QTemporaryDir out;
    NoticeQueue notices;
    QCOMPARE(ExchangeFile::Export(dir.File(), out.filePath("scan.csv"), notices), 3);
    SpreadsheetFile spreadsheet(out.filePath("scan.xls"));
    QCOMPARE(SpreadsheetExport::Write(dir.File(), spreadsheet), 3);
    QCOMPARE(dir.Fingerprint(), before);
    QCOMPARE(notices.Take(), QStringList());
    QVERIFY(!ReadAll(out.filePath("scan.csv")).contains("Paul"));
    QVERIFY(!ReadAll(out.filePath("scan.xls")).contains("Paul"));

    QCOMPARE(dir.Films().value(1).borrower, QStringLiteral("Paul"));
}

QTEST_GUILESS_MAIN(TestOnePass)
#include "tst_onepass.moc"
