// The title search of the main window.
#include "windows/Main_Tivro.h"

void TForm1::Edit1Click()
{
    Edit1->clear();
}

void TForm1::Edit1KeyDown(int key, Qt::KeyboardModifiers)
{
    if (key == Qt::Key_Delete)
        Edit1->clear();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        ReloadAllTitles();
        SearchTitle();
    }
}

void TForm1::Edit1KeyPress(QChar &key)
{
    LowerCaseAsciiCapital(key);
}

void TForm1::SpeedButton2Click()
{
    ReloadAllTitles();
    SearchTitle();
}

void TForm1::SearchTitle()
{
    bool found = false;
    Table1->First();
    int record = 0;
    Memo1->clear();
    while (!Table1->Eof()) {
        // Regardless of case: titles from another program or imported with
        // their capitals are found, though typed capitals become lower case.
        if (Table1->FieldByName("Film").AsString().compare(Edit1->text(), Qt::CaseInsensitive) == 0) {
            ShowRecord(false);
            ListBox1->SetItemIndex(record);   // raises no click
            found = true;
            ShowLoanState();
            SetStatusMessage(QStringLiteral("Film trouvé"));
        }
        Table1->Next();
        ++record;
    }
    if (!found) {
        ClearDetails();
        SetStatusMessage(QStringLiteral("Aucun Film trouvé"));
    }
}
