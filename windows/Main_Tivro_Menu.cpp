// The title list's context menu: modify, delete, lend, return.
#include "windows/Main_Tivro.h"

#include "catalogue/Film.h"
#include "dbase/Clock.h"
#include "loans/Lending.h"
#include "platform/Dialogs.h"
#include "windows/Main_Modif.h"
#include "windows/Pret.h"

void TForm1::ListBox1ContextPopup(const QPoint &globalPos)
{
    // The menu's opening handler is the list's click handler: it shows the
    // selected film again and leaves the cursor on its record, which the
    // visibility rule then reads.
    ListBox1Click();
    PopupMenu1Change();
    for (QAction *item : PopupMenu1->actions())
        if (item->isVisible()) {
            PopupMenu1->popup(globalPos);
            return;
        }
    // Nothing fits (no title selected): no menu at all rather than an empty frame.
}

void TForm1::PopupMenu1Change()
{
    const bool selected = ListBox1->ItemIndex() != -1;
    Mofifier1->setVisible(selected);
    Supprimer1->setVisible(selected);
    Prter1->setVisible(selected && Table1->FieldByName("Dispo").AsString().isEmpty());
    Rendre1->setVisible(selected && !Table1->FieldByName("Dispo").AsString().isEmpty());
}

void TForm1::Mofifier1Click()
{
    Form4->ShowModal();
}

void TForm1::Supprimer1Click()
{
    if (!Dialogs::Current().Question(
            this, QStringLiteral("Vous êtes sur le point de supprimer ce film ! voulez vous continuer ?"))) {
        SetStatusMessage(QStringLiteral("Suppression annulée"));
        return;
    }
    if (!SeekTitle(*Table1, ListBox1->Item(ListBox1->ItemIndex())))
        return;
    Table1->Edit();
    Table1->Delete();
    ClearDetails();
    SetStatusMessage(QStringLiteral("Film supprimé"));
    ApplyCategoryFilter();   // the filter keeps its value
}

void TForm1::Prter1Click()
{
    Form3->ShowModal();
}

void TForm1::Rendre1Click()
{
    const QString title = ListBox1->Item(ListBox1->ItemIndex());
    if (SeekTitle(*Table1, title)) {
        // Dispo emptied, and the day of the return in the loan book.
        Lending::Return(*Table1, title, Clock::System().Today());
        SetStatusMessage(title + QStringLiteral(" est dispo."));
    }
    // A returned film leaves the list of lent films; elsewhere it stays
    // selected and shows as at home.
    if (ComboBox3->Text() == LentFilmsFilter()) {
        ApplyCategoryFilter();
        ClearDetails();
    } else {
        ShowSelectedFilm();
    }
}
