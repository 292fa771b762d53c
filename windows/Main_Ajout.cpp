/*
 * Stores a new film, or overwrites the records that already carry its title. The main button
 * checks the input, then looks the title up: a free title is inserted, a taken one is rewritten
 * only after the user agrees. Both paths end with a status text and an emptied form, as on
 * activation.
 */
#include "windows/Main_Ajout.h"

#include "platform/Dialogs.h"

TForm2 *Form2 = nullptr;

namespace {
TFilmRecordForm::Look AddLook()
{
    return {"Form2",
            "Ajout d'un DivX",
            {"&Ajouter", "&Fermer", "&Charger affiche"},
            {":/window/btn_ajouter.png", ":/window/btn_fermer.png"},
            389,
            false,
            false};
}
}

// The global is set before the window is built, as the other windows expect.
TForm2::TForm2() : TFilmRecordForm((Form2 = this, AddLook())) {}

TForm2::~TForm2()
{
    // A window created later may already own the global; its pointer must survive this one.
    if (Form2 == this)
        Form2 = nullptr;
}

void TForm2::FormActivate()
{
    ResetAddForm();
}

void TForm2::BitBtn1Click()
{
    ::Film film;
    if (!CheckedValues(std::nullopt, film))
        return;
    if (!TitleTaken(*Table1, film.title, std::nullopt)) {
        Table1->Cancel();
        Table1->Insert();
        SetColumns(film, ColumnOrder::Insert);
        Table1->Post();
        StatusBar1->SetPanelText(0, QStringLiteral("Film ajouté"));
        ResetAddForm();
        return;
    }
    if (!Dialogs::Current().Question(this, QStringLiteral("Le Film existe déjà voulez vous l'écraser ?")))
        return;
    // Every record with the title gets the same values, the poster included.
    RewriteRecords(film.title, film, [this] {
        // Runs after each rewritten record; the values come from film, so emptying the inputs in
        // between loses nothing.
        StatusBar1->SetPanelText(0, QStringLiteral("Film ajouté"));
        ResetAddForm();
    });
}

void TForm2::ResetAddForm()
{
    ShowIndicator("/image/horange.gif");
    Film->clear();
    Ranger->clear();
    Edit1->clear();
    Memo1->clear();
    SonImage->SetItemIndex(-1);
    Type->SetItemIndex(-1);
    for (TRadioButton *star : {Etoile1, Etoile2, Etoile3, Etoile4})
        star->SetChecked(false);
    PosterPath.clear();
    // Click handlers run inside these calls for boxes that were checked, so the read-only flags
    // are reset afterwards.
    SetChecked(CheckBox1, false);
    SetChecked(CheckBox2, false);
    SetChecked(CheckBox3, false);
    Ranger->setReadOnly(false);
    Memo1->setReadOnly(false);
}
