// The main window's walks over large catalogues: start-up with the full
// list, a filter, a click on the last title, a search.
#include "bench/LargeCatalogue.h"

namespace {
void BM_StartAndListEveryTitle(benchmark::State &state)
{
    LargeCatalogue catalogue(int(state.range(0)));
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
    LargeProgram program(int(state.range(0)));
    Form1->ComboBox3->setCurrentIndex(FilterItems().indexOf("Western"));
    for (auto _ : state)
        Form1->ApplyCategoryFilter();
}

void BM_ClickLastTitle(benchmark::State &state)
{
    LargeProgram program(int(state.range(0)));
    for (auto _ : state) {
        Form1->ListBox1->SetItemIndex(Form1->ListBox1->count() - 1);
        Form1->ListBox1Click();
    }
}

void BM_SearchLastTitle(benchmark::State &state)
{
    LargeProgram program(int(state.range(0)));
    Form1->Edit1->setText(QStringLiteral("titre %1").arg(state.range(0) - 1));
    for (auto _ : state)
        Form1->SearchTitle();
}
}

BENCHMARK(BM_StartAndListEveryTitle)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyCategoryFilter)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClickLastTitle)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchLastTitle)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

FILMOREL_BENCHMARK_MAIN()
