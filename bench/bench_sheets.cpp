// The import of spreadsheet files (.ods, .xlsx) of many films.
//
//   bench_sheets                       Google Benchmark: reading and checking
//                                      a sheet of 10,000 and 100,000 films
//   bench_sheets --ods FILE COUNT      writes an .ods of COUNT new films
//   bench_sheets --xlsx FILE COUNT     writes an .xlsx of COUNT new films
//
// The whole program's figures (start, work, exit, peak memory) come from
// bench/import_sheets.sh, with hyperfine and GNU time.
#include "catalogue/Categories.h"
#include "catalogue/FilmTable.h"
#include "catalogue/Table.h"
#include "exchange/SpreadsheetImport.h"

#include <QCoreApplication>
#include <QDate>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstring>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

namespace {

// Both writers put these out as the first row, in the order Cells() follows. Position 1, "Note",
// is the column they write as a number, so moving it means changing Cells() and both tests on `c
// == 1` as well.
const QStringList kHeadings{"Titre", "Note", "Son/Image", "Catégorie", "Prêté à", "Rangement", "Description"};

// The cells of film `i`, as the CSV of bench_cli has them, its rating a
// number out of 10 and its description on two lines.
QStringList Cells(int i)
{
    // Film 9 is rated 10 and film 10 is rated 1 again; film 15 is back at the first category;
    // films 0, 10 and 20 are lent and the others have an empty loan cell. Title and location carry
    // `i`, so no two films share them.
    return {QStringLiteral("nouveau film %1").arg(i),
            QString::number(1 + i % 10),
            QStringLiteral("Blu-ray"),
            Categories().at(i % 15),
            i % 10 == 0 ? QStringLiteral("paul") : QString(),
            QStringLiteral("n%1").arg(i),
            QStringLiteral("Un résumé, sur\ndeux lignes.")};
}

QString Escaped(QString text)
{
    // The ampersand goes first: done later, it would turn a "&lt;" just made into "&amp;lt;".
    return text.replace('&', "&amp;").replace('<', "&lt;").replace('>', "&gt;").replace('"', "&quot;");
}

void Put(QuaZip &zip, const QString &name, const QByteArray &bytes)
{
    QuaZipFile file(&zip);
    // Method 0 stores the bytes as they are, 8 deflates them. OpenDocument wants "mimetype"
    // uncompressed, so that the file type can be read near the start of the archive.
    file.open(QIODevice::WriteOnly, QuaZipNewInfo(name), nullptr, 0, name == "mimetype" ? 0 : 8);
    file.write(bytes);
    file.close();
}

// `numbers` is false for the heading row, whose second cell is a word and must not be declared a
// float.
QByteArray OdsRow(const QStringList &cells, bool numbers)
{
    QByteArray row = "<table:table-row>";
    for (int c = 0; c < cells.size(); ++c) {
        if (numbers && c == 1) {
            row +=
                QStringLiteral("<table:table-cell office:value-type=\"float\" office:value=\"%1\"><text:p>%1</text:p>"
                               "</table:table-cell>")
                    .arg(cells[c])
                    .toUtf8();
            continue;
        }
        row += "<table:table-cell office:value-type=\"string\">";
        // One paragraph for each line, so the description gives two. An empty cell still splits
        // into one empty string and is written, which keeps the cells after it in their columns.
        for (const QString &p : cells[c].split('\n'))
            row += "<text:p>" + Escaped(p).toUtf8() + "</text:p>";
        row += "</table:table-cell>";
    }
    return row + "</table:table-row>\n";
}

void MakeOds(const QString &path, int count)
{
    QuaZip zip(path);
    zip.open(QuaZip::mdCreate);
    // This has to stay the first entry put in the archive, as OpenDocument asks.
    Put(zip, "mimetype", "application/vnd.oasis.opendocument.spreadsheet");
    QByteArray content = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content "
                         "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                         "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                         "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body>"
                         "<office:spreadsheet><table:table table:name=\"Films\">\n";
    content += OdsRow(kHeadings, false);
    for (int i = 0; i < count; ++i)
        content += OdsRow(Cells(i), true);
    content += "</table:table></office:spreadsheet></office:body></office:document-content>\n";
    Put(zip, "content.xml", content);
    zip.close();
}

QString Column(int c)
{
    // A single letter, so `c` must lie between 0 and 25; the last heading, 6, gives "G".
    return QString(QChar('A' + c));
}

void MakeXlsx(const QString &path, int count)
{
    QuaZip zip(path);
    zip.open(QuaZip::mdCreate);
    const QByteArray main = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    // The workbook names its sheet by "rId1" alone; the relationships part turns that into
    // worksheets/sheet1.xml, relative to xl/. Id and path must agree across the three parts.
    Put(zip, "xl/workbook.xml",
        "<?xml version=\"1.0\"?><workbook " + main
            + " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
              "<sheet name=\"Films\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    Put(zip, "xl/_rels/workbook.xml.rels",
        "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
        "relationships\"><Relationship Id=\"rId1\" Type=\"worksheet\" Target=\"worksheets/sheet1.xml\"/>"
        "</Relationships>");
    // Shared strings, as spreadsheets write them: each text once.
    QStringList strings;
    QHash<QString, int> index;
    const auto shared = [&](const QString &text) {
        auto at = index.constFind(text);
        if (at == index.constEnd()) {
            // The size before the append is the position the new text takes. The headings get 0 to
            // 6, then film 0 gets 7 for its title and 8 for "Blu-ray"; film 1 has a new title, 13,
            // but refers to 8 again.
            at = index.insert(text, int(strings.size()));
            strings << text;
        }
        return at.value();
    };
    QByteArray sheet = "<?xml version=\"1.0\"?><worksheet " + main + "><sheetData>\n";
    // One row more than `count`, for the headings: film `i` lands on sheet row i + 2.
    for (int r = 0; r <= count; ++r) {
        const QStringList cells = r == 0 ? kHeadings : Cells(r - 1);
        sheet += QStringLiteral("<row r=\"%1\">").arg(r + 1).toUtf8();
        for (int c = 0; c < cells.size(); ++c) {
            const QString ref = Column(c) + QString::number(r + 1);
            // A skipped cell shifts nothing, since each cell written carries its own reference:
            // film 1, not lent, simply has no E3.
            if (cells[c].isEmpty())
                continue;
            if (r > 0 && c == 1)
                sheet += QStringLiteral("<c r=\"%1\"><v>%2</v></c>").arg(ref, cells[c]).toUtf8();
            else
                sheet += QStringLiteral("<c r=\"%1\" t=\"s\"><v>%2</v></c>").arg(ref).arg(shared(cells[c])).toUtf8();
        }
        sheet += "</row>\n";
    }
    sheet += "</sheetData></worksheet>\n";
    Put(zip, "xl/worksheets/sheet1.xml", sheet);
    QByteArray sst = "<?xml version=\"1.0\"?><sst " + main + ">";
    for (const QString &s : strings)
        sst += "<si><t>" + Escaped(s).toUtf8() + "</t></si>";
    // Written after the rows because making them is what fills `strings`. The order must be kept:
    // a cell of type "s" holds only a position in this list.
    Put(zip, "xl/sharedStrings.xml", sst + "</sst>");
    zip.close();
}

void BM_ImportSheet(benchmark::State &state, bool ods)
{
    // Declared before the table, so destroyed after it: the folder is removed once the table
    // object is gone.
    QTemporaryDir dir;
    const QString sheetPath = dir.path() + (ods ? "/films.ods" : "/films.xlsx");
    (ods ? MakeOds : MakeXlsx)(sheetPath, int(state.range(0)));
    FilmTable::Create(dir.path() + "/film.dbf", FilmTable::Layout(), QDate(2025, 1, 1));
    Table table;
    table.SetDatabaseName(dir.path());
    table.SetTableName("film.dbf");
    table.SetActive(true);
    for (auto _ : state) {
        // Making the sheet and the table stays outside the loop; each pass times a full read of
        // the file and its preparation against the same table.
        const SpreadsheetImport::Sheet sheet = SpreadsheetImport::Read(sheetPath);
        benchmark::DoNotOptimize(SpreadsheetImport::Prepare(sheet, table, dir.path() + "/film.dbf", dir.path(), {}));
    }
}

}   // namespace

BENCHMARK_CAPTURE(BM_ImportSheet, ods, true)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImportSheet, xlsx, false)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Any other number of arguments falls through to Google Benchmark. A COUNT that is not a
    // number reads as 0 and gives a sheet with headings only.
    if (argc == 4 && std::strcmp(argv[1], "--ods") == 0) {
        MakeOds(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "--xlsx") == 0) {
        MakeXlsx(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
