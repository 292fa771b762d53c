#pragma once
// The whole program for one test case: a catalogue directory, the scripted
// dialogs and every window built in start-up order, either shown and
// activated as a user first sees it (Start) or only built with every title
// listed, for the tests that open a record window straight away (Build).
#include "platform/Application.h"
#include "tests/support/Catalogue.h"
#include "tests/support/ScriptedDialogs.h"
#include "windows/Main_Tivro.h"
#include "windows/Startup.h"

#include <QTest>

class Program
{
public:
    explicit Program(const QList<Film> &films = {}, CatalogueDir *given = nullptr)
        : m_ownDir(given ? nullptr : new CatalogueDir(CatalogueDir::ProgramFolder)), dir(given ? *given : *m_ownDir)
    {
        dir.Add(films);
    }
    // Builds the windows and shows the main window; false if it did not
    // become active (its activation fills the list).
    bool Start()
    {
        CreateWindows();
        Form1->show();
        return QTest::qWaitForWindowActive(Form1);
    }
    // Builds the windows and lists every title, the main window not shown.
    void Build()
    {
        CreateWindows();
        Form1->ReloadAllTitles();
    }
    ~Program() { DestroyWindows(); }

    QString StartDir() const { return Form1->StartDir; }
    QStringList Titles() const
    {
        QStringList titles;
        for (int i = 0; i < Form1->ListBox1->count(); ++i)
            titles << Form1->ListBox1->Item(i);
        return titles;
    }
    // Clicks the list entry at row, as a user does.
    void ClickTitle(int row) const
    {
        const QRect r = Form1->ListBox1->ItemRect(row);
        QTest::mouseClick(Form1->ListBox1->viewport(), Qt::LeftButton, {}, r.center());
    }
    // Picks a filter item as a user does (keyboard on the closed box).
    void ChooseFilter(const QString &item) const
    {
        TComboBox *box = Form1->ComboBox3;
        box->setFocus();
        const int target = box->findText(item);
        while (box->currentIndex() != target)
            QTest::keyClick(box, box->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
    }

private:
    std::unique_ptr<CatalogueDir> m_ownDir;

public:
    CatalogueDir &dir;
    ScriptedDialogs dialogs;
};

// Tests run under the program's own application object, so that errors
// escaping a handler reach the default error box as in the program.
#define FILMOREL_TEST_MAIN(TestObject)                                                                                 \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        Application app(argc, argv);                                                                                   \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }
