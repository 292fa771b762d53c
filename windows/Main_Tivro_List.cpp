// The title list and the category filter of the main window.
#include "windows/Main_Tivro.h"

#include "platform/Application.h"

namespace {
// Fills the list in one go at the end of the walk (far quicker than one
// insertion per entry), keeping what was walked if the walk fails.
class ListFill
{
public:
    explicit ListFill(TListBox *list) : m_list(list) { m_list->clear(); }
    ~ListFill() { m_list->addItems(m_titles); }
    void Add(const QString &title) { m_titles << title; }

private:
    TListBox *m_list;
    QStringList m_titles;
};
}

void TForm1::ReloadAllTitles()
{
    ComboBox3->setCurrentIndex(1);   // "Tout"; set in code, so no change event
    ListFill fill(ListBox1);
    for (Table1->First(); !Table1->Eof(); Table1->Next())
        fill.Add(Table1->FieldByName("Film").AsString());
}

void TForm1::ApplyCategoryFilter()
{
    ListFill fill(ListBox1);
    const QString filter = ComboBox3->currentText();
    if (filter == LentFilmsFilter()) {
        for (Table1->First(); !Table1->Eof(); Table1->Next())
            if (!Table1->FieldByName("Dispo").AsString().isEmpty())
                fill.Add(Table1->FieldByName("Film").AsString());
    } else if (filter == AllFilmsFilter()) {
        for (Table1->First(); !Table1->Eof(); Table1->Next())
            fill.Add(Table1->FieldByName("Film").AsString());
    } else {
        for (Table1->First(); !Table1->Eof(); Table1->Next())
            if (Table1->FieldByName("Type").AsString() == filter)
                fill.Add(Table1->FieldByName("Film").AsString());
    }
}

void TForm1::ComboBox3Change()
{
    ApplyCategoryFilter();
    ClearDetails();
}
