/*
 * Every function here forwards to the global Form1, and all but Widget dereference it, so the main
 * window must exist before they are called.
 */
#include "windows/MainWindow.h"

#include "windows/Main_Tivro.h"

namespace MainWindow {
QWidget *Widget()
{
    return Form1;
}

const QString &StartDir()
{
    return Form1->StartDir;
}

int SelectedIndex()
{
    return Form1->ListBox1->ItemIndex();
}

QString Title(int index)
{
    return Form1->ListBox1->Item(index);
}

// Hands out the cursor itself, so moving it moves the main window's.
Table &Table1()
{
    return *Form1->Table1;
}

void ApplyCategoryFilter()
{
    Form1->ApplyCategoryFilter();
}

void ShowSelectedFilm()
{
    Form1->ShowSelectedFilm();
}

void ClearDetails()
{
    Form1->ClearDetails();
}

void SetFormStyle(bool stayOnTop)
{
    Form1->SetFormStyle(stayOnTop);
}
}

void SetStatusMessage(const QString &text)
{
    Form1->StatusBar1->SetPanelText(0, text);
}
