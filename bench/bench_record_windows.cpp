// The Add and Modify windows' main buttons over large catalogues: each walks
// the whole table up to three times and writes one record.
#include "bench/LargeCatalogue.h"
#include "platform/Dialogs.h"
#include "windows/Main_Ajout.h"
#include "windows/Main_Modif.h"

namespace {
// Answers OK to the overwrite question; nothing else is asked here.
class AnswerOk : public QtDialogs
{
public:
    bool Question(QWidget *, const QString &) override { return true; }
};

// The program on a fresh catalogue, the overwrite question answered OK.
class LargeCatalogueOpen
{
public:
    explicit LargeCatalogueOpen(int count) : m_program(count)
    {
        // The first write of a run sets up the memo file's free space: a
        // one-off cost that is not what these benchmarks measure.
        Table &table = *Form2->Table1;
        table.First();
        table.Edit();
        table.FieldByName("Descrip").SetValue(QStringLiteral("Premier résumé changé"));
        table.Post();
        m_previous = Dialogs::Install(&m_dialogs);
    }
    ~LargeCatalogueOpen() { Dialogs::Install(m_previous); }

private:
    LargeProgram m_program;
    AnswerOk m_dialogs;
    Dialogs *m_previous = nullptr;
};

void Enter(TFilmRecordForm *form, const QString &title, const QString &location)
{
    form->Film->setText(title);
    form->Ranger->setText(location);
    form->Memo1->SetText(QStringLiteral("Une description"));
    form->SonImage->setCurrentIndex(0);
    form->Type->setCurrentIndex(4);
    form->Etoile2->setChecked(true);
    form->CheckBox1->setChecked(true);
}

// A new title: location check, title check, insert.
void BM_AddNewFilm(benchmark::State &state)
{
    LargeCatalogueOpen catalogue(int(state.range(0)));
    Form2->show();
    Form2->FormActivate();
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++n;
        Enter(Form2, QStringLiteral("nouveau %1").arg(n), QStringLiteral("neuf %1").arg(n));
        state.ResumeTiming();
        Form2->BitBtn1Click();
    }
}

// An existing title, overwritten: the three walks.
void BM_AddOverwrite(benchmark::State &state)
{
    LargeCatalogueOpen catalogue(int(state.range(0)));
    Form2->show();
    Form2->FormActivate();
    const QString title = QStringLiteral("titre %1").arg(state.range(0) / 2);
    for (auto _ : state) {
        state.PauseTiming();
        Enter(Form2, title, QStringLiteral("?"));
        state.ResumeTiming();
        Form2->BitBtn1Click();
    }
}

// The last film of the list, changed: three walks, then the main window's
// details emptied and its list refilled.
void BM_Modify(benchmark::State &state)
{
    LargeCatalogueOpen catalogue(int(state.range(0)));
    const int last = Form1->ListBox1->count() - 1;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Form1->ListBox1->SetItemIndex(last);
        Form1->ShowSelectedFilm();
        Form4->show();
        Form4->FormActivate();
        Form4->Memo1->SetText(QStringLiteral("Changée %1").arg(++n));
        state.ResumeTiming();
        Form4->BitBtn1Click();
    }
}

// Showing the Modify window: the walk to the last film and the loading.
void BM_ModifyLoad(benchmark::State &state)
{
    LargeCatalogueOpen catalogue(int(state.range(0)));
    Form1->ListBox1->SetItemIndex(Form1->ListBox1->count() - 1);
    Form1->ShowSelectedFilm();
    Form4->show();
    for (auto _ : state)
        Form4->FormActivate();
}
}

BENCHMARK(BM_AddNewFilm)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddOverwrite)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Modify)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModifyLoad)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

FILMOREL_BENCHMARK_MAIN()
