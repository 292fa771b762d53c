// The command-line companion over large catalogues.
//
//   bench_cli                          Google Benchmark: check, pack and import
//                                      at 10,000 and 100,000 films, in-process
//   bench_cli --make DIR COUNT         writes a catalogue of COUNT films in DIR,
//                                      one in ten deleted, posters in place
//   bench_cli --csv FILE COUNT         writes a CSV of COUNT new films to import
//   bench_cli --replacing FILE COUNT   writes a CSV that replaces every film of
//                                      a catalogue made with --make
//   bench_cli --backup FILE COUNT      writes an exchange file of COUNT films
//                                      whose descriptions take 16 MB each, the
//                                      most a film holds (18: 288 MB)
//   bench_cli --book DIR COUNT         writes a loan book of COUNT entries for
//                                      a catalogue made with --make: an open
//                                      entry for each lent film, returns of
//                                      the others for the rest
//
// The figures of the whole program (start, work, exit) come from hyperfine
// on `filmorel check`, `filmorel pack` and `filmorel import` beside dbview
// on the same table.
#include "catalogue/Categories.h"
#include "upkeep/Check.h"
#include "exchange/ExchangeFile.h"
#include "exchange/SpreadsheetExport.h"
#include "catalogue/FilmTable.h"
#include "upkeep/Pack.h"
#include "exchange/SpreadsheetImport.h"
#include "catalogue/Table.h"
#include "dbase/Notices.h"
#include "CachedCatalogue.h"
#include "loans/Lending.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstring>
#include <functional>

namespace {

void MakeCatalogue(const QString &dir, int count)
{
    QDir().mkpath(dir + "/image");
    QFile logo(dir + "/image/logo.jpg");
    logo.open(QIODevice::WriteOnly);
    const QString description = QString("Une description de film assez longue. ").repeated(13);
    FilmTable::Create(dir + "/film.dbf", FilmTable::Layout(), QDate(2025, 1, 1), count, [&](int i) {
        return QStringList{QStringLiteral("film numéro %1 à l'été").arg(i),
                           dir + "/image/logo.jpg",
                           description,
                           Categories().at(i % 15),
                           QStringLiteral("r%1").arg(i),
                           i % 2 ? "DVD Rip" : "DVD Rip / Son Screemer",
                           QString::number(1 + i % 4),
                           i % 10 == 0 ? "mon frère" : ""};
    });
    // One film in ten deleted, as years of use leave a table.
    QFile dbf(dir + "/film.dbf");
    dbf.open(QIODevice::ReadWrite);
    const int header = 32 + 32 * FilmTable::Layout().size() + 1;
    int recordLength = 1;
    for (const FilmTable::Column &c : FilmTable::Layout())
        recordLength += c.type == 'M' ? 10 : c.width;
    for (int i = 5; i < count; i += 10) {
        dbf.seek(header + qint64(i) * recordLength);
        dbf.write("*", 1);
    }
}

void WriteCsv(const QString &path, const QByteArray &header, int count, const std::function<QString(int)> &line)
{
    QFile csv(path);
    csv.open(QIODevice::WriteOnly);
    QByteArray text = header;
    for (int i = 0; i < count; ++i)
        text += line(i).toUtf8();
    csv.write(text);
}

void MakeCsv(const QString &path, int count)
{
    WriteCsv(path, "Titre;Qualité;Son/Image;Catégorie;Prêté à;Rangement;Description\n", count, [](int i) {
        return QStringLiteral("nouveau film %1;%2;DVD Rip;%3;%4;n%1;\"Un résumé, sur\ndeux lignes.\"\n")
            .arg(i)
            .arg(QString(1 + i % 4, '*'), Categories().at(i % 15), i % 10 == 0 ? "paul" : "");
    });
}

// A new version of every film of MakeCatalogue's catalogue, for --replace.
void MakeReplacingCsv(const QString &path, int count)
{
    WriteCsv(path, "Titre;Qualité;Son/Image;Rangement;Description\n", count, [](int i) {
        return QStringLiteral("film numéro %1 à l'été;%2;Screemer;x%1;\"Revu, sur\ndeux lignes.\"\n")
            .arg(i)
            .arg(1 + (i + 1) % 4);
    });
}

// The exchange file of a catalogue of the largest descriptions, as the
// export writes it.
void MakeBackup(const QString &path, int count)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("\xEF\xBB\xBF" + ExchangeFile::Headings().join(',').toUtf8() + "\r\n");
    QByteArray text;
    while (text.size() < (16 << 20) - 64)
        text += "Une ligne de r\xc3\xa9sum\xc3\xa9, assez longue, sur les films.\r\n";
    for (int i = 0; i < count; ++i)
        file.write("film " + QByteArray::number(i) + ",3,DVD Rip,Action,,r" + QByteArray::number(i) + ",\"" + text
                   + "\",/x.jpg,\r\n");
}

// MakeCatalogue lends film i when i is a multiple of ten: those are out,
// since 0 to 59 days (some late); films of the other tens came back.
void MakeBook(const QString &dir, int entries)
{
    const QDate today = QDate::currentDate();
    QVector<LoanEntry> book;
    book.reserve(entries);
    for (int i = 1; book.size() < entries / 2; i += 10) {
        const QDate lent = today.addDays(-400 + i % 300);
        book.append({QStringLiteral("film numéro %1 à l'été").arg(i), QStringLiteral("voisin %1").arg(i % 7), lent,
                     lent.addDays(3 + i % 20)});
    }
    for (int i = 0; book.size() < entries; i += 10)
        book.append({QStringLiteral("film numéro %1 à l'été").arg(i), QStringLiteral("mon frère"),
                     today.addDays(-(i / 10) % 60), QDate()});
    Lending::Record(dir, book);
}

QString Catalogue(int count)
{
    return CachedCatalogue(count, MakeCatalogue);
}

void BM_Check(benchmark::State &state)
{
    const QString table = Catalogue(int(state.range(0))) + "/film.dbf";
    for (auto _ : state)
        benchmark::DoNotOptimize(Check::Run(table));
}

// A fresh copy of a catalogue's table, for a benchmark that changes it.
void CopyCatalogue(const QString &from, const QString &to)
{
    for (const char *name : {"/film.dbf", "/film.dbt"}) {
        QFile::remove(to + name);
        QFile::copy(from + name, to + name);
    }
}

void BM_Pack(benchmark::State &state)
{
    const QString source = Catalogue(int(state.range(0)));
    QTemporaryDir dir;
    for (auto _ : state) {
        state.PauseTiming();
        CopyCatalogue(source, dir.path());
        state.ResumeTiming();
        Pack::Run(dir.path() + "/film.dbf");
    }
}

// Reading the file and checking every line against the table: the import's
// own work, before the table's batch write.
void BM_ImportRead(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString csv = dir.path() + "/films.csv";
    MakeCsv(csv, int(state.range(0)));
    const QString source = Catalogue(int(state.range(0)));
    Table table;
    table.SetDatabaseName(source);
    table.SetTableName("film.dbf");
    table.SetActive(true);
    for (auto _ : state) {
        const SpreadsheetImport::Sheet sheet = SpreadsheetImport::Read(csv);
        benchmark::DoNotOptimize(SpreadsheetImport::Prepare(sheet, table, source + "/film.dbf", source, {}));
    }
}

// The whole catalogue as the exchange file, and as the spreadsheet file,
// the table opened and read each time as the command line does.
void BM_ExportCsv(benchmark::State &state)
{
    const QString source = Catalogue(int(state.range(0)));
    QTemporaryDir dir;
    NoticeQueue notices;
    for (auto _ : state)
        ExchangeFile::Export(source + "/film.dbf", dir.path() + "/films.csv", notices);
}

void BM_ExportOds(benchmark::State &state)
{
    const QString source = Catalogue(int(state.range(0)));
    QTemporaryDir dir;
    NoticeQueue notices;
    for (auto _ : state)
        ExchangeFile::ExportOds(source + "/film.dbf", dir.path() + "/films.ods", notices);
}

void BM_ExportSpreadsheet(benchmark::State &state)
{
    const QString source = Catalogue(int(state.range(0)));
    QTemporaryDir dir;
    for (auto _ : state) {
        SpreadsheetFile file(dir.path() + "/films.xls");
        SpreadsheetExport::Write(source + "/film.dbf", file);
    }
}

void Import(const QString &dir, const QString &csv, bool replace)
{
    Table table;
    table.SetDatabaseName(dir);
    table.SetTableName("film.dbf");
    table.SetActive(true);
    const SpreadsheetImport::Sheet sheet = SpreadsheetImport::Read(csv);
    SpreadsheetImport::Options options;
    options.replace = replace;
    const SpreadsheetImport::Plan plan = SpreadsheetImport::Prepare(sheet, table, dir + "/film.dbf", dir, options);
    PostFilms(table, plan.records, plan.replaced);
}

void BM_Import(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString csv = dir.path() + "/films.csv";
    MakeCsv(csv, int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        FilmTable::Create(dir.path() + "/film.dbf", FilmTable::Layout(), QDate(2025, 1, 1));
        state.ResumeTiming();
        Import(dir.path(), csv, false);
    }
}

// Every film of a catalogue replaced: the old texts go, the new ones fill
// the blocks of the films deleted before.
void BM_ImportReplace(benchmark::State &state)
{
    const QString source = Catalogue(int(state.range(0)));
    QTemporaryDir dir;
    const QString csv = dir.path() + "/films.csv";
    MakeReplacingCsv(csv, int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        CopyCatalogue(source, dir.path());
        state.ResumeTiming();
        Import(dir.path(), csv, true);
    }
}

}   // namespace

BENCHMARK(BM_Check)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pack)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportCsv)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportOds)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportSpreadsheet)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportRead)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Import)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ImportReplace)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--make") == 0) {
        MakeCatalogue(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "--csv") == 0) {
        MakeCsv(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "--backup") == 0) {
        MakeBackup(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "--book") == 0) {
        MakeBook(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "--replacing") == 0) {
        MakeReplacingCsv(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
