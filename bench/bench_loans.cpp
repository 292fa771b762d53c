// A loan and its return in the windows at 100,000 films: the Loan
// window's OK and the menu's "Rendre" through the loan book (a new book,
// and one of 20,000 entries), against the same two changes written to
// film.dbf alone; and the main window's start, which reconciles the book.
#include "bench/LargeCatalogue.h"
#include "catalogue/Film.h"
#include "catalogue/Table.h"
#include "loans/Lending.h"
#include "windows/MainWindow.h"
#include "windows/Pret.h"

namespace {

constexpr int kEntries = 20000;

// One film in ten is lent (LargeCatalogue): an open entry each, and as
// many closed ones of the other films, up to `entries`.
void FillBook(int films, int entries)
{
    QVector<LoanEntry> book;
    for (int i = 9; i < films && book.size() < entries / 2; i += 10)
        book.append({QStringLiteral("titre %1").arg(i), "paul", QDate(2025, 3, 1), QDate(), false, false});
    for (int i = 0; book.size() < entries; i = (i + 1) % films)
        if (i % 10 != 9)
            book.append(
                {QStringLiteral("titre %1").arg(i), "marie", QDate(2025, 1, 2), QDate(2025, 2, 1), false, false});
    Lending::Record(QDir::currentPath(), book);
}

// The second-to-last film, at home.
void SelectFilm(int films)
{
    Form1->ListBox1->SetItemIndex(films - 2);
    Form1->ListBox1Click();
    Form3->Edit1->setText(QStringLiteral("jean"));
}

// What the two handlers wrote before the book: Dispo alone, each on its
// window's cursor, and the details shown again.
void BM_LendAndReturnFilmTableOnly(benchmark::State &state)
{
    const int films = int(state.range(0));
    LargeProgram program(films);
    SelectFilm(films);
    const QString title = QStringLiteral("titre %1").arg(films - 2);
    for (auto _ : state) {
        for (const QString &name : {QStringLiteral("jean"), QString()}) {
            Table &table = *(name.isEmpty() ? &MainWindow::Table1() : Form3->Table1.get());
            SeekTitle(table, title);
            table.Edit();
            table.FieldByName("Dispo").SetAsString(name);
            table.Post();
            MainWindow::ShowSelectedFilm();
        }
    }
}

void BM_LendAndReturnWithBook(benchmark::State &state)
{
    const int films = int(state.range(0));
    LargeProgram program(films);
    if (state.range(1) > 0)
        FillBook(films, int(state.range(1)));
    SelectFilm(films);
    // The main window keeps the book open for the loan label: the lending
    // shares that image, and reads again only what another program changed.
    for (auto _ : state) {
        Form3->BitBtn1Click();
        Form1->Rendre1Click();
    }
}

void BM_StartWithBook(benchmark::State &state)
{
    const int films = int(state.range(0));
    LargeCatalogue catalogue(films);
    if (state.range(1) > 0)
        FillBook(films, int(state.range(1)));
    for (auto _ : state) {
        CreateWindows();
        Form1->FormActivate();
        state.PauseTiming();
        DestroyWindows();
        state.ResumeTiming();
    }
}

// The reconcile alone, on a book in line with film.dbf (nothing written).
void BM_Reconcile(benchmark::State &state)
{
    const int films = int(state.range(0));
    LargeProgram program(films);
    FillBook(films, int(state.range(1)));
    for (auto _ : state)
        Lending::Reconcile(MainWindow::Table1(), QDir::currentPath(), QDate(2026, 1, 5));
}

}   // namespace

BENCHMARK(BM_Reconcile)->Args({100000, kEntries})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LendAndReturnFilmTableOnly)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LendAndReturnWithBook)->Args({100000, 0})->Args({100000, kEntries})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartWithBook)->Args({100000, 0})->Args({100000, kEntries})->Unit(benchmark::kMillisecond);

FILMOREL_BENCHMARK_MAIN()
