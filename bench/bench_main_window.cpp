// The main window's walks over large catalogues: start-up with the full
// list, a filter, a click on the last title, a search.
#include "catalogue/FilmTable.h"
#include "platform/Application.h"
#include "windows/Main_Tivro.h"
#include "windows/Startup.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {
QString Catalogue(int count)
{
    static QMap<int, QTemporaryDir *> made;
    if (!made.contains(count)) {
        auto *dir = new QTemporaryDir;
        const QString description = QString("Une description de film assez longue. ").repeated(13);
        FilmTable::Create(dir->filePath("film.dbf"), FilmTable::Layout(), QDate(2025, 1, 1), count, [&](int i) {
            return QStringList{QStringLiteral("film numéro %1").arg(i), dir->filePath("image/logo.jpg"), description,
                               FilterItems().at(2 + i % 15), QStringLiteral("r%1").arg(i), "DVD Rip",
                               QString::number(1 + i % 4), i % 10 == 0 ? "paul" : ""};
        });
        QDir().mkpath(dir->filePath("image"));
        for (const QString &name : QDir(FILMOREL_SOURCE_DIR "/resources/image").entryList(QDir::Files))
            QFile::copy(FILMOREL_SOURCE_DIR "/resources/image/" + name, dir->filePath("image/" + name));
        made[count] = dir;
    }
    return made[count]->path();
}

// The program as it starts: every window built, the list filled.
struct Started
{
    explicit Started(int count)
    {
        QDir::setCurrent(Catalogue(count));
        CreateWindows();
        Form1->ComboBox3->setCurrentIndex(1);
        Form1->ReloadAllTitles();
    }
    ~Started() { DestroyWindows(); }
};

void BM_StartAndListEveryTitle(benchmark::State &state)
{
    QDir::setCurrent(Catalogue(int(state.range(0))));
    for (auto _ : state) {
        CreateWindows();
        Form1->FormActivate();
        state.PauseTiming();
        DestroyWindows();
        state.ResumeTiming();
    }
}

void BM_ApplyCategoryFilter(benchmark::State &state)
{
    Started program(int(state.range(0)));
    Form1->ComboBox3->setCurrentIndex(FilterItems().indexOf("Western"));
    for (auto _ : state)
        Form1->ApplyCategoryFilter();
}

void BM_ClickLastTitle(benchmark::State &state)
{
    Started program(int(state.range(0)));
    for (auto _ : state) {
        Form1->ListBox1->SetItemIndex(Form1->ListBox1->count() - 1);
        Form1->ListBox1Click();
    }
}

void BM_SearchLastTitle(benchmark::State &state)
{
    Started program(int(state.range(0)));
    Form1->Edit1->setText(QStringLiteral("film numéro %1").arg(state.range(0) - 1));
    for (auto _ : state)
        Form1->SearchTitle();
}
}

BENCHMARK(BM_StartAndListEveryTitle)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyCategoryFilter)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClickLastTitle)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchLastTitle)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
