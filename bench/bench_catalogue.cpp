// The walks and writes of the windows on catalogues of 10,000 and 100,000
// films with descriptions of about 500 characters. The tables are made once
// in $TMPDIR/filmorel-bench-N and reused by later runs.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "catalogue/Film.h"
#include "catalogue/FilmTable.h"
#include "catalogue/Table.h"

namespace {

const QStringList kTypes = {"Action",       "Aventure",   "Comédie",         "Concert",   "Dessin animé",
                            "Documentaire", "Dramatique", "Fantastique",     "Guerre",    "Horreur",
                            "Humour",       "Policier",   "Science Fiction", "Thrillier", "Western"};

QString Title(int i)
{
    return QStringLiteral("film numéro %1").arg(i, 6, 10, QLatin1Char('0'));
}

QStringList Row(int i)
{
    const QString description =
        QStringLiteral("Résumé du film %1 : une histoire de cinéma, avec ses héros et ses scènes. ")
            .arg(i)
            .repeated(7)
            .left(500);
    return {Title(i),
            QStringLiteral("/home/cinéphile/affiches/%1.jpg").arg(i),
            description,
            kTypes[i % kTypes.size()],
            QStringLiteral("boîte %1").arg(i),
            "DVD Rip",
            QString::number(1 + i % 4),
            i % 10 == 0 ? QStringLiteral("Paul") : QString()};
}

// The directory of a catalogue of `count` films, made on first use.
QString Catalogue(int count)
{
    const QString dir = QDir::temp().filePath(QStringLiteral("filmorel-bench-%1").arg(count));
    if (!QFileInfo::exists(dir + "/film.dbf")) {
        QDir().mkpath(dir);
        FilmTable::Create(dir + "/film.dbf", FilmTable::Layout(), QDate(2025, 1, 1), count, Row);
    }
    return dir;
}

// A fresh copy for the benchmarks that write.
QString WritableCopy(int count)
{
    const QString from = Catalogue(count);
    const QString dir = from + "-copy";
    QDir().mkpath(dir);
    for (const QString &name : {QStringLiteral("film.dbf"), QStringLiteral("film.dbt")}) {
        QFile::remove(dir + "/" + name);
        QFile::copy(from + "/" + name, dir + "/" + name);
    }
    return dir;
}

std::unique_ptr<Table> Open(const QString &dir)
{
    auto t = std::make_unique<Table>();
    t->SetDatabaseName(dir);
    t->SetTableName("film.dbf");
    t->SetActive(true);
    return t;
}

int ReloadAllTitles(Table &t)
{
    int n = 0;
    for (t.First(); !t.Eof(); t.Next())
        n += t.FieldByName("Film").AsString().size() > 0;
    return n;
}

int FilterByType(Table &t, const QString &type)
{
    int n = 0;
    for (t.First(); !t.Eof(); t.Next())
        if (t.FieldByName("Type").AsString() == type)
            n += t.FieldByName("Film").AsString().size() > 0;
    return n;
}

bool FindTitle(Table &t, const QString &title)
{
    for (t.First(); !t.Eof(); t.Next())
        if (t.FieldByName("Film").AsString() == title)
            return true;
    return false;
}

void BM_OpenAndReloadAllTitles(benchmark::State &state)
{
    const QString dir = Catalogue(state.range(0));
    for (auto _ : state) {
        auto t = Open(dir);   // no other cursor: the file is read afresh
        benchmark::DoNotOptimize(ReloadAllTitles(*t));
    }
}

void BM_ApplyCategoryFilter(benchmark::State &state)
{
    auto t = Open(Catalogue(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(FilterByType(*t, "Comédie"));
}

void BM_WalkToLastTitle(benchmark::State &state)
{
    auto t = Open(Catalogue(state.range(0)));
    const QString last = Title(state.range(0) - 1);
    for (auto _ : state) {
        if (!FindTitle(*t, last))
            state.SkipWithError("last title not found");
        benchmark::DoNotOptimize(t->FieldByName("Descrip").AsString());
    }
}

// What the windows do to find a film (a click, a loan): the title looked up
// by its bytes.
void BM_SeekLastTitle(benchmark::State &state)
{
    auto t = Open(Catalogue(state.range(0)));
    const QString last = Title(state.range(0) - 1);
    for (auto _ : state)
        if (!SeekTitle(*t, last))
            state.SkipWithError("last title not found");
}

// The Add window: post a film, then the main window reloads its list, looks
// the film up and shows its details.
void BM_InsertThenThreeWalks(benchmark::State &state)
{
    auto t = Open(WritableCopy(state.range(0)));
    int i = 0;
    for (auto _ : state) {
        const QStringList film = Row(1000000 + i++);
        t->Cancel();
        t->Insert();
        for (int c = 0; c < film.size(); ++c)
            t->FieldByName(FilmTable::ColumnNames()[c]).SetAsString(film[c]);
        t->Post();
        benchmark::DoNotOptimize(ReloadAllTitles(*t));
        benchmark::DoNotOptimize(FilterByType(*t, film[3]));
        benchmark::DoNotOptimize(FindTitle(*t, film[0]));
    }
}

// The Modify window: find the film, rewrite its columns, post.
void BM_UpdateFilm(benchmark::State &state)
{
    auto t = Open(WritableCopy(state.range(0)));
    const QString title = Title(state.range(0) / 2);
    int i = 0;
    for (auto _ : state) {
        FindTitle(*t, title);
        t->Edit();
        t->FieldByName("Descrip").SetAsString(Row(i).at(2) + QString::number(i));
        t->FieldByName("Dispo").SetAsString(QStringLiteral("ami %1").arg(i++));
        t->Post();
    }
}

}   // namespace

BENCHMARK(BM_OpenAndReloadAllTitles)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyCategoryFilter)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkToLastTitle)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeekLastTitle)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertThenThreeWalks)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateFilm)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
