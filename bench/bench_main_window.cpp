// The main window's walks over large catalogues: start-up with the full
// list, a filter, a click on the last title, a search.
#include "bench/LargeCatalogue.h"
#include "loans/Lending.h"

#include <QThread>
#include <fcntl.h>
#include <sys/stat.h>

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

// The same click with a loan book of a fifth as many entries as films beside
// the table: an open entry for each film lent (one in ten), returns of other
// films for the rest. The last title is lent, so its sentence is made.
void MakeBook(int films)
{
    const QDate today = QDate::currentDate();
    QVector<LoanEntry> book;
    for (int i = 0; book.size() < films / 10; ++i)
        book.append({QStringLiteral("titre %1").arg(i * 10 + 1), QStringLiteral("léa"), today.addDays(-400 + i % 300),
                     today.addDays(-390 + i % 300)});
    for (int i = 9; i < films; i += 10)
        book.append({QStringLiteral("titre %1").arg(i), QStringLiteral("paul"), today.addDays(-(i % 60)), QDate()});
    Lending::Record(QDir::currentPath(), book);
}

void BM_ClickLastTitleWithBook(benchmark::State &state)
{
    LargeProgram program(int(state.range(0)));
    MakeBook(int(state.range(0)));
    // The book is read at the first click after it changed: that click is
    // BM_ClickLastTitleBookChanged's.
    QThread::msleep(20);
    Form1->ListBox1->SetItemIndex(Form1->ListBox1->count() - 1);
    Form1->ListBox1Click();
    for (auto _ : state) {
        Form1->ListBox1->SetItemIndex(Form1->ListBox1->count() - 1);
        Form1->ListBox1Click();
    }
}

// The first click after the book changed on disk: it is read again.
void BM_ClickLastTitleBookChanged(benchmark::State &state)
{
    LargeProgram program(int(state.range(0)));
    MakeBook(int(state.range(0)));
    const QString book = QDir::current().filePath("pret.dbf");
    for (auto _ : state) {
        state.PauseTiming();
        ::utimensat(AT_FDCWD, QFile::encodeName(book).constData(), nullptr, 0);   // a new time: read again
        state.ResumeTiming();
        Form1->ListBox1->SetItemIndex(Form1->ListBox1->count() - 1);
        Form1->ListBox1Click();
    }
}

// A film whose description is one line of that many letters, shown in the
// box unrolled over the poster: the click and the box painted.
void BM_ClickLongDescription(benchmark::State &state)
{
    QString line;
    for (qint64 i = 0; i < state.range(0); ++i)
        line += QChar(char16_t(u'a' + i % 26));
    LargeProgram program(1000, line);
    Form1->show();
    Form1->Memo1->resize(Form1->Memo1->width(), 273);
    for (auto _ : state) {
        Form1->ListBox1->SetItemIndex(Form1->ListBox1->count() - 1);
        Form1->ListBox1Click();
        Form1->Memo1->repaint();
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
BENCHMARK(BM_ClickLastTitleWithBook)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClickLastTitleBookChanged)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClickLongDescription)->Arg(256 << 10)->Arg(16 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchLastTitle)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

FILMOREL_BENCHMARK_MAIN()
