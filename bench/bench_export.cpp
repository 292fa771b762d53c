// "Générer fichier Excel" over large catalogues.
//
//   bench_export                        Google Benchmark: the handler at 10,000
//                                       and 100,000 films, in a running program
//   bench_export --make DIR COUNT       writes a catalogue of COUNT films in DIR
//   bench_export --export DIR FILE      one run of the program's export, from
//                                       start (windows built, table opened) to
//                                       the file in place, for side-by-side
//                                       timing with other dBASE dumpers
#include "catalogue/FilmTable.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "windows/Main_Tivro.h"
#include "windows/Startup.h"
#include "CachedCatalogue.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstring>

namespace {

// The save dialog answers with one file name; nothing else is asked.
class FixedAnswer : public QtDialogs
{
public:
    explicit FixedAnswer(QString path) : m_path(std::move(path)) { m_previous = Dialogs::Install(this); }
    ~FixedAnswer() override { Dialogs::Install(m_previous); }
    QString SaveFileName(QWidget *, const QString &, const QString &, const QString &) override { return m_path; }
    void Error(QWidget *, const QString &text) override { qFatal("%s", qPrintable(text)); }

private:
    QString m_path;
    Dialogs *m_previous;
};

void MakeCatalogue(const QString &dir, int count)
{
    QDir().mkpath(dir);
    const QString description = QString("Une description de film assez longue. ").repeated(13);
    FilmTable::Create(dir + "/film.dbf", FilmTable::Layout(), QDate(2025, 1, 1), count, [&](int i) {
        return QStringList{QStringLiteral("film numéro %1 à l'été").arg(i),
                           dir + "/image/logo.jpg",
                           description,
                           FilterItems().at(2 + i % 15),
                           QStringLiteral("r%1").arg(i),
                           i % 2 ? "DVD Rip" : "DVD Rip / Son Screemer",
                           QString::number(1 + i % 5),
                           i % 10 == 0 ? "mon frère" : ""};
    });
}

QString Catalogue(int count)
{
    return CachedCatalogue(count, MakeCatalogue);
}

void BM_Export(benchmark::State &state)
{
    const QString dir = Catalogue(int(state.range(0)));
    QDir::setCurrent(dir);
    FixedAnswer dialogs(dir + "/catalogue.xls");
    CreateWindows();
    for (auto _ : state)
        Form1->BitBtn6Click();
    state.counters["films/s"] =
        benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
    DestroyWindows();
}

// The walk alone, reading what the export reads: the engine's share.
void BM_ReadSixColumns(benchmark::State &state)
{
    QDir::setCurrent(Catalogue(int(state.range(0))));
    CreateWindows();
    Table &table = *Form1->Table1;
    Field columns[] = {table.FieldByName("Film"), table.FieldByName("Qualiter"), table.FieldByName("ImgSon"),
                       table.FieldByName("Type"), table.FieldByName("Dispo"),    table.FieldByName("Ranger")};
    for (auto _ : state) {
        qsizetype characters = 0;
        for (table.First(); !table.Eof(); table.Next())
            for (const Field &column : columns)
                characters += column.AsString().size();
        benchmark::DoNotOptimize(characters);
    }
    DestroyWindows();
}

}   // namespace

BENCHMARK(BM_ReadSixColumns)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Export)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--make") == 0) {
        MakeCatalogue(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "--export") == 0) {
        QDir::setCurrent(QString::fromLocal8Bit(argv[2]));
        FixedAnswer dialogs(QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[3])));
        CreateWindows();
        Form1->BitBtn6Click();
        DestroyWindows();
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
