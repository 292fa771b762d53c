#include "windows/Main_Modif.h"

#include "catalogue/Categories.h"
#include "loans/Lending.h"
#include "platform/Dialogs.h"
#include "windows/MainWindow.h"

TForm4 *Form4 = nullptr;

namespace {
TFilmRecordForm::Look ModifyLook()
{
    return {"Form4",
            "Modification d'une fiche d'un Divx",
            {"&Modifier", "&Annuler", "&Changer affiche"},
            {":/window/btn_modifier.png", ":/window/btn_annuler.png"},
            388,
            true,
            true};
}

// Steps the box through its items from the first until its text is the
// stored one. A text that no item carries ends with no item selected, so
// that the field check asks the user to choose one.
void StepTo(TComboBox *box, const QString &stored)
{
    for (int index = 0; box->Text() != stored; ++index) {
        if (index == box->count()) {
            box->SetItemIndex(-1);
            return;
        }
        box->SetItemIndex(index);
    }
}
}

// The global is set before the window is built, as the other windows expect.
TForm4::TForm4() : TFilmRecordForm((Form4 = this, ModifyLook())) {}

TForm4::~TForm4()
{
    if (Form4 == this)
        Form4 = nullptr;
}

// Loads the film selected in the main window. Its values come from the main
// window's cursor, which the opening of the context menu left on it.
void TForm4::FormActivate()
{
    SelectedIndex = MainWindow::SelectedIndex();
    Loaded.reset();
    if (SeekTitle(*Table1, MainWindow::Title(SelectedIndex))) {
        const ::Film shown = ReadFilm(MainWindow::Table1());
        LoadRecord(shown);
        Loaded = shown;
    }
    OriginalLocation = Ranger->text();
    OriginalTitle = Film->text();
}

void TForm4::LoadRecord(const ::Film &film)
{
    PosterPath = film.poster;
    Edit1->setText(PosterPath);
    ShowIndicator("/image/hvert.gif");
    if (PosterPath == NoPoster(StartDir()))
        SetChecked(CheckBox1, true);

    Memo1->SetText(film.description);
    if (Memo1->Text() == NoDescription) {
        Memo1->setReadOnly(true);
        SetChecked(CheckBox2, true);
    }

    Film->setText(film.title);
    StepTo(SonImage, film.source);
    StepTo(Type, film.category);

    SetChecked(CheckBox3, film.location == QLatin1String("?"));
    Ranger->setText(film.location);

    // Any other value leaves the stars as they were.
    TRadioButton *const stars[] = {Etoile1, Etoile2, Etoile3, Etoile4};
    for (int number = 1; number <= 4; ++number)
        if (film.quality == QString::number(number))
            stars[number - 1]->SetChecked(true);
}

void TForm4::BitBtn1Click()
{
    ::Film film;
    if (!CheckedValues(OriginalLocation, film))
        return;
    if (TitleTaken(*Table1, film.title, OriginalTitle)) {
        Dialogs::Current().Message(this, QStringLiteral("Impossible un film comporte déjà ce titre"));
        return;
    }
    // Read once, before anything is written: the refreshed list may hold
    // another title at this position.
    const QString title = MainWindow::Title(SelectedIndex);
    if (!StillAsLoaded(title))
        return;
    // A new title is the loan book's too, in both files or in neither.
    Lending::Rename(*Table1, title, film.title, [&] {
        RewriteRecords(title, film, [this] {
            SetStatusMessage(QStringLiteral("Film Modifié"));
            MainWindow::ClearDetails();
            MainWindow::ApplyCategoryFilter();
            Close();
        });
    });
}

// Another program, or another Filmorel, may have changed or deleted the film
// since the window loaded it: nothing of that change is written over
// without the user's say.
bool TForm4::StillAsLoaded(const QString &title)
{
    if (!SeekTitle(*Table1, title)) {
        Dialogs::Current().Message(this, QStringLiteral("Le film « %1 » a été supprimé par un autre programme depuis "
                                                        "l'ouverture de cette fiche : la modification n'est pas "
                                                        "enregistrée.")
                                             .arg(title));
        MainWindow::ClearDetails();
        MainWindow::ApplyCategoryFilter();
        Close();
        return false;
    }
    const ::Film now = ReadFilm(*Table1);
    if (!Loaded || now == *Loaded)
        return true;
    if (Dialogs::Current().Question(this, QStringLiteral("La fiche du film « %1 » a été modifiée par un autre "
                                                         "programme depuis son ouverture.\n\n"
                                                         "OK : enregistrer vos modifications à la place des siennes.\n"
                                                         "Annuler : garder l'autre modification et recharger la "
                                                         "fiche.")
                                              .arg(title)))
        return true;
    FormClose();
    LoadRecord(now);
    Loaded = now;
    OriginalLocation = Ranger->text();
    OriginalTitle = Film->text();
    return false;
}

void TForm4::FormClose()
{
    SetChecked(CheckBox1, false);
    Memo1->setReadOnly(false);
    SetChecked(CheckBox2, false);
}
