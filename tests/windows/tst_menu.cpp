// The title list's context menu: which commands it offers, deletion and return.
#include "tests/support/Program.h"
#include "tests/windows/ListMenuDriver.h"

#include <QContextMenuEvent>
#include <QMessageBox>
#include <QPushButton>

namespace {
const QString DeleteQuestion = QStringLiteral("Vous êtes sur le point de supprimer ce film ! voulez vous continuer ?");
// The order counts: OfferedCommands() is compared with these lists as a whole. The two differ in
// their third command, which depends on whether the film has a borrower.
const QStringList AtHome = {"Modifier", "Supprimer", "Prêter"};
const QStringList Lent = {"Modifier", "Supprimer", "Rendre"};

// In table order: alien, brazil, casino, dune.
QList<Film> Films()
{
    // The third argument is the borrower, so brazil (row 1) and dune (row 3) are lent while alien
    // and casino are at home. The tests use these row numbers and record positions directly; a
    // film added or moved here shifts them.
    return {SampleFilm("alien", "Action"), SampleFilm("brazil", "Comédie", "Paul"), SampleFilm("casino", "Action"),
            SampleFilm("dune", "Action", "Marie")};
}

QStringList FileTitles(const CatalogueDir &dir)
{
    QStringList titles;
    for (const Film &f : dir.Films())
        titles << f.title;
    return titles;
}

void Search(const QString &title)
{
    QTest::mouseClick(Form1->Edit1, Qt::LeftButton);   // empties the box
    QTest::keyClicks(Form1->Edit1, title);
    QTest::mouseClick(Form1->SpeedButton2, Qt::LeftButton);
}
}

// Each test builds its own Program over its own films, so a deletion or a return in one test does
// not reach the next. The usual path is a left click or a search to select a film,
// RightClickTitle() to open the menu, then OfferedCommands() to read it, and CloseMenu() or
// Choose() to end it.
class TestMenu : public QObject
{
    Q_OBJECT
private slots:
    void nothingSelectedOffersNothing();
    void commandsFitTheFilm_data();
    void commandsFitTheFilm();
    void rightClickKeepsTheSelection();
    void keyboardRequestOpensAtTheListCorner();
    void modifyOpensWithTheSelectedFilm();
    void deleteUnderCategoryFilter();
    void deleteCancelled();
    void deleteInTheRealQuestionBox_data();
    void deleteInTheRealQuestionBox();
    void returnUnderLentFilter();
    void returnUnderAll();
    void duplicatesMenuAndReturnUseTheFirst();
    void duplicatesDeleteRemovesTheFirst();
};

void TestMenu::nothingSelectedOffersNothing()
{
    Program program(Films());
    QVERIFY(program.Start());
    // A description left open from a film shown before the filter emptied the pane.
    program.ClickTitle(0);
    program.ChooseFilter("Action");
    QTest::mouseClick(Form1->Image1, Qt::LeftButton);
    // Makes sure the description was really open; otherwise the check below that it is empty would
    // pass without proving anything.
    QCOMPARE(Form1->Memo1->Text(), QStringLiteral("Description de alien"));

    RightClickTitle(1);
    QCOMPARE(Form1->ListBox1->ItemIndex(), -1);
    QCOMPARE(OfferedCommands(), QStringList());
    QVERIFY(!QApplication::activePopupWidget());
    QCOMPARE(Form1->Memo1->Text(), QString());
    for (QAction *item : Form1->PopupMenu1->actions())
        QVERIFY2(!item->isVisible(), qPrintable(item->text()));

    // Likewise after a search that found nothing.
    Search("zardoz");
    RightClickTitle(0);
    QCOMPARE(OfferedCommands(), QStringList());
}

// Each row gives either a list row to click or a title to search for, then the commands and the
// text expected in Label10: the borrower's name for a lent film, "Dispo." for one at home.
void TestMenu::commandsFitTheFilm_data()
{
    QTest::addColumn<int>("row");   // clicked, or -1 to search
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<QString>("loanState");
    QTest::newRow("film at home") << 0 << QString() << AtHome << "Dispo.";
    QTest::newRow("lent film") << 1 << QString() << Lent << "Paul";
    // The search leaves the cursor at the end, on dune, which is lent: the
    // rule must read the record of the film shown again when the menu opens.
    QTest::newRow("found by the search") << -1 << "casino" << AtHome << "Dispo.";
}

void TestMenu::commandsFitTheFilm()
{
    QFETCH(int, row);
    QFETCH(QString, search);
    QFETCH(QStringList, offered);
    QFETCH(QString, loanState);
    Program program(Films());
    QVERIFY(program.Start());
    if (row >= 0)
        program.ClickTitle(row);
    else
        Search(search);
    // Asked of the list because the search case has only -1 as its row. The right click then lands
    // on the row that is already selected.
    const int selected = Form1->ListBox1->ItemIndex();
    // Emptied by hand so that the title found there afterwards can only come from the menu's
    // opening, not from the selection made earlier.
    Form1->Panel1->clear();

    RightClickTitle(selected);
    QCOMPARE(OfferedCommands(), offered);
    QCOMPARE(Form1->Panel1->text(), Form1->ListBox1->Item(selected));   // shown again
    QCOMPARE(Form1->Label10->text(), loanState);
    CloseMenu();
    QVERIFY(!QApplication::activePopupWidget());
}

// The commands follow the selected film, not the row under the pointer. With alien selected and
// brazil clicked, a menu that went by the pointer would offer "Rendre" instead of "Prêter".
void TestMenu::rightClickKeepsTheSelection()
{
    Program program(Films());
    QVERIFY(program.Start());
    program.ClickTitle(0);   // alien, at home

    RightClickTitle(1);   // brazil, lent
    QCOMPARE(Form1->ListBox1->ItemIndex(), 0);
    QCOMPARE(Form1->Panel1->text(), QStringLiteral("alien"));
    QCOMPARE(OfferedCommands(), AtHome);
    CloseMenu();

    // The rule runs again at every opening.
    program.ClickTitle(1);
    RightClickTitle(1);
    QCOMPARE(OfferedCommands(), Lent);
    CloseMenu();
}

void TestMenu::keyboardRequestOpensAtTheListCorner()
{
    Program program(Films());
    QVERIFY(program.Start());
    program.ClickTitle(3);
    Form1->ListBox1->setFocus();

    // What the window system sends to the window for the keyboard's
    // context-menu key; the window hands it to the widget with the focus.
    QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(5, 5), QPoint(5, 5));
    QApplication::sendEvent(Form1->windowHandle(), &request);
    QCOMPARE(OfferedCommands(), Lent);
    // The request carries the point (5, 5), but the menu is expected at the list's top left
    // corner, so the place in the event must not decide.
    QCOMPARE(Form1->PopupMenu1->pos(), Form1->ListBox1->mapToGlobal(QPoint(0, 0)));
    QCOMPARE(Form1->ListBox1->ItemIndex(), 3);
    CloseMenu();
}

void TestMenu::modifyOpensWithTheSelectedFilm()
{
    Program program(Films());
    QVERIFY(program.Start());
    Search("casino");   // leaves the main window's cursor at the end, on dune

    QString loaded;
    // Set up before the command is chosen, because Choose() does not return until the modal window
    // has closed. The title is copied out and compared afterwards; if no field called Film is
    // found, loaded stays empty and the comparison fails.
    WhenModal([&](QDialog *window) {
        if (auto *title = window->findChild<QLineEdit *>("Film"))
            loaded = title->text();
        // Ends the modal loop as a cancel. The cast relies on "Modifier" opening a TModalForm.
        static_cast<TModalForm *>(window)->SetModalResult(mrCancel);
    });
    RightClickTitle(2);
    QVERIFY(Choose("Modifier"));
    QCOMPARE(loaded, QStringLiteral("casino"));
    QVERIFY(!QApplication::activeModalWidget());
}

void TestMenu::deleteUnderCategoryFilter()
{
    Program program(Films());
    QVERIFY(program.Start());
    program.ChooseFilter("Action");
    QCOMPARE(program.Titles(), QStringList({"alien", "casino", "dune"}));
    // Under the filter casino is row 1, but in the whole table record 1 is brazil. A deletion that
    // used the row as a record number would remove brazil, which the last check of this test would
    // catch.
    program.ClickTitle(1);
    QCOMPARE(Form1->Panel1->text(), QStringLiteral("casino"));

    program.dialogs.Answer(true);
    RightClickTitle(1);
    QVERIFY(Choose("Supprimer"));

    QCOMPARE(program.dialogs.Texts("Question"), QStringList{DeleteQuestion});
    QCOMPARE(program.dialogs.asked.constFirst().parent, Form1);
    QCOMPARE(program.Titles(), QStringList({"alien", "dune"}));
    QCOMPARE(Form1->ComboBox3->Text(), QStringLiteral("Action"));
    QCOMPARE(Form1->ListBox1->ItemIndex(), -1);
    QCOMPARE(Form1->Panel1->text(), QString());
    QVERIFY(!Form1->dispo->isVisible());
    QCOMPARE(Form1->StatusBar1->PanelText(0), QStringLiteral("Film supprimé"));
    QCOMPARE(FileTitles(program.dir), QStringList({"alien", "brazil", "dune"}));
}

void TestMenu::deleteCancelled()
{
    Program program(Films());
    QVERIFY(program.Start());
    program.ClickTitle(2);

    program.dialogs.Answer(false);
    RightClickTitle(2);
    QVERIFY(Choose("Supprimer"));

    QCOMPARE(program.dialogs.Texts("Question"), QStringList{DeleteQuestion});
    QCOMPARE(Form1->StatusBar1->PanelText(0), QStringLiteral("Suppression annulée"));
    QCOMPARE(program.Titles(), QStringList({"alien", "brazil", "casino", "dune"}));
    QCOMPARE(Form1->ListBox1->ItemIndex(), 2);
    QCOMPARE(Form1->Panel1->text(), QStringLiteral("casino"));
    QCOMPARE(FileTitles(program.dir), QStringList({"alien", "brazil", "casino", "dune"}));
}

// Enter has to reach the default button and Escape the cancel button, so the two keys test the
// box's set-up as well as the outcome.
void TestMenu::deleteInTheRealQuestionBox_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<QString>("status");
    QTest::newRow("Enter confirms") << int(Qt::Key_Return) << QStringList({"alien", "brazil", "dune"})
                                    << "Film supprimé";
    QTest::newRow("Escape cancels") << int(Qt::Key_Escape) << QStringList({"alien", "brazil", "casino", "dune"})
                                    << "Suppression annulée";
}

void TestMenu::deleteInTheRealQuestionBox()
{
    QFETCH(int, key);
    QFETCH(QStringList, left);
    QFETCH(QString, status);
    Program program(Films());
    QVERIFY(program.Start());
    program.ClickTitle(2);
    Dialogs *scripted = Dialogs::Install(nullptr);   // the real message box

    QString text;
    bool okDefault = false, noIcon = false, okCancel = false;
    QWidget *parent = nullptr;
    WhenModal([&](QDialog *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        if (!box)
            return;
        // Copied into locals because the box is gone once Choose() returns. The comparisons wait
        // until then, as a failing QCOMPARE inside the lambda would leave only the lambda.
        text = box->text();
        parent = box->parentWidget();
        okCancel = box->standardButtons() == (QMessageBox::Ok | QMessageBox::Cancel);
        okDefault = box->defaultButton() == box->button(QMessageBox::Ok);
        noIcon = box->icon() == QMessageBox::NoIcon;
        QTest::keyClick(box, Qt::Key(key));
    });
    RightClickTitle(2);
    QVERIFY(Choose("Supprimer"));
    // Restored ahead of the checks: a failing check returns from the test at once and would skip
    // this line.
    Dialogs::Install(scripted);

    QCOMPARE(text, DeleteQuestion);
    QCOMPARE(parent, Form1);
    QVERIFY(okCancel);
    QVERIFY(okDefault);
    QVERIFY(noIcon);
    QCOMPARE(Form1->StatusBar1->PanelText(0), status);
    QCOMPARE(FileTitles(program.dir), left);
    QCOMPARE(program.Titles(), left);
}

// brazil stops matching the filter once it is returned, so it leaves the list and the pane is
// emptied. Row 0 of the filtered list is record 1 of the table, hence at(1) below; record 3, dune,
// must keep its borrower.
void TestMenu::returnUnderLentFilter()
{
    Program program(Films());
    QVERIFY(program.Start());
    program.ChooseFilter("Films prêtés");
    QCOMPARE(program.Titles(), QStringList({"brazil", "dune"}));
    program.ClickTitle(0);

    RightClickTitle(0);
    QVERIFY(Choose("Rendre"));

    QCOMPARE(Form1->StatusBar1->PanelText(0), QStringLiteral("brazil est dispo."));
    QCOMPARE(program.Titles(), QStringList{"dune"});
    QCOMPARE(Form1->ComboBox3->Text(), QStringLiteral("Films prêtés"));
    QCOMPARE(Form1->ListBox1->ItemIndex(), -1);
    QCOMPARE(Form1->Panel1->text(), QString());
    QCOMPARE(Form1->Label10->text(), QString());
    QCOMPARE(program.dir.Films().at(1).borrower, QString());
    QCOMPARE(program.dir.Films().at(3).borrower, QStringLiteral("Marie"));
}

// Under the full list the returned film still belongs where it was, so here the selection stays on
// row 1 and the pane shows the new state.
void TestMenu::returnUnderAll()
{
    Program program(Films());
    QVERIFY(program.Start());
    program.ClickTitle(1);
    QCOMPARE(Form1->Label10->text(), QStringLiteral("Paul"));

    RightClickTitle(1);
    QVERIFY(Choose("Rendre"));

    QCOMPARE(Form1->StatusBar1->PanelText(0), QStringLiteral("brazil est dispo."));
    QCOMPARE(program.Titles(), QStringList({"alien", "brazil", "casino", "dune"}));
    QCOMPARE(Form1->ListBox1->ItemIndex(), 1);
    QCOMPARE(Form1->Panel1->text(), QStringLiteral("brazil"));
    QCOMPARE(Form1->Label10->text(), QStringLiteral("Dispo."));
    QCOMPARE(Form1->dispo->PictureSource(), Form1->StartDir + "/image/hvert.gif");
    QCOMPARE(program.dir.Films().at(1).borrower, QString());

    // Back home, the film is offered for a loan again.
    RightClickTitle(1);
    QCOMPARE(OfferedCommands(), AtHome);
    CloseMenu();
}

void TestMenu::duplicatesMenuAndReturnUseTheFirst()
{
    CatalogueDir dir(CatalogueDir::ProgramFolder);
    QVERIFY(UseDuplicateTitles(dir));
    // The directory is declared before the program that points to it, so it is destroyed after it.
    // The film list stays empty because the records are already in the directory.
    Program program({}, &dir);
    QVERIFY(program.Start());
    QCOMPARE(program.Titles(), QStringList({"alien", "brazil", "alien", "brazil"}));
    program.ClickTitle(3);   // the second brazil, lent; the first is at home

    RightClickTitle(3);
    // The row clicked is a lent brazil, yet the commands are those for a film at home: the film is
    // looked up by title and the first record with it, location b1, is the one used.
    QCOMPARE(OfferedCommands(), AtHome);
    QCOMPARE(Form1->Label3->text(), QStringLiteral("b1"));
    CloseMenu();

    program.ClickTitle(2);   // the second alien; the first is lent to Paul
    RightClickTitle(2);
    QCOMPARE(Form1->Label10->text(), QStringLiteral("Paul"));
    QVERIFY(Choose("Rendre"));

    QCOMPARE(Form1->StatusBar1->PanelText(0), QStringLiteral("alien est dispo."));
    QCOMPARE(Form1->Label3->text(), QStringLiteral("a1"));
    QCOMPARE(Form1->Label10->text(), QStringLiteral("Dispo."));
    const QList<Film> films = dir.Films();
    QCOMPARE(films.at(0).borrower, QString());
    QCOMPARE(films.at(2).borrower, QStringLiteral("Marie"));
}

void TestMenu::duplicatesDeleteRemovesTheFirst()
{
    CatalogueDir dir(CatalogueDir::ProgramFolder);
    QVERIFY(UseDuplicateTitles(dir));
    Program program({}, &dir);
    QVERIFY(program.Start());
    program.ClickTitle(2);

    program.dialogs.Answer(true);
    RightClickTitle(2);
    QVERIFY(Choose("Supprimer"));

    QCOMPARE(program.Titles(), QStringList({"brazil", "alien", "brazil"}));
    // Titles alone cannot tell the two aliens apart, so the location does. The first, a1, is
    // removed and a2 moves from record 2 to record 1.
    const QList<Film> films = dir.Films();
    QCOMPARE(films.size(), 3);
    QCOMPARE(films.at(1).title, QStringLiteral("alien"));
    QCOMPARE(films.at(1).location, QStringLiteral("a2"));
    // The one left is the one shown now.
    program.ClickTitle(1);
    QCOMPARE(Form1->Label3->text(), QStringLiteral("a2"));
}

FILMOREL_TEST_MAIN(TestMenu)
#include "tst_menu.moc"
