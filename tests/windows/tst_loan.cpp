// The Loan window: opened from the title list's context menu, it records to
// whom the selected film is lent.
#include "tests/support/Program.h"
#include "tests/windows/ListMenuDriver.h"
#include "windows/Pret.h"

#include <QClipboard>
#include <QMessageBox>
#include <QScreen>

namespace {
// Compared whole in both empty-name tests and in the row for a name longer than the column, so a
// change to the program's wording has to be repeated here.
const QString AskForName = QStringLiteral("Indiquez le nom de la personne à qui vous prêtez ce film");

// In table order: alien, brazil (lent to Paul), casino.
QList<Film> Films()
{
    // The row in the title list is also the index in program.dir.Films(): row 2 is casino, and its
    // borrower is read back with at(2). Alien and casino have no borrower, so the menu offers the
    // loan for them.
    return {SampleFilm("alien"), SampleFilm("brazil", "Comédie", "Paul"), SampleFilm("casino")};
}

// Selects the title at row and opens the Loan window from the context menu;
// `inside` runs while it shows and must close it.
void OpenLoanWindow(const Program &program, int row, std::function<void(TForm3 *)> inside)
{
    program.ClickTitle(row);
    RightClickTitle(row);
    // Armed before the menu command is chosen, because the command shows a modal window and comes
    // back only when that window has closed. If another dialog comes up instead, `inside` does not
    // run and the caller's variables keep their starting values; a stillOpen left at false then
    // fails its test.
    WhenModal([inside](QDialog *window) {
        if (window == Form3)
            inside(Form3);
    });
    // A failing QVERIFY here returns from this helper alone, and the calling test goes on to its
    // own checks. The same holds inside the lambdas, so the tests copy what they see into local
    // variables and compare after the window has closed.
    QVERIFY(Choose("Prêter"));
    QVERIFY(!Form3->isVisible());
}

void TypeName(TForm3 *window, const QString &name)
{
    // The box still holds the name from the previous opening; with it selected, the first key
    // replaces it.
    window->Edit1->selectAll();
    QTest::keyClicks(window->Edit1, name);
}
}

// Qt Test calls a test once for each row that the function of the same name ending in _data gives
// it. The tests start from their own Program and films, so none may count on a loan made by
// another.
class TestLoan : public QObject
{
    Q_OBJECT
private slots:
    void windowAsBuilt();
    void placedOnTheDesktopAndLeftWhereMoved();
    void lendKeepsTheNameAsTyped();
    void nameShownAgainAtTheNextOpening_data();
    void nameShownAgainAtTheNextOpening();
    void enterAndEscapeDoNotLend();
    void emptyNameIsRefused_data();
    void emptyNameIsRefused();
    void emptyNameInTheRealMessageBox();
    void nameThatCannotGoIntoTheColumn_data();
    void nameThatCannotGoIntoTheColumn();
    void duplicatesLendTheFirst();
};

// Looks at the window before its first opening: it already exists, hidden, once the main window
// has started.
void TestLoan::windowAsBuilt()
{
    Program program(Films());
    QVERIFY(program.Start());
    QVERIFY(!Form3->isVisible());
    QCOMPARE(Form3->parentWidget(), Form1);
    QCOMPARE(Form3->windowTitle(), QStringLiteral("Prêt d'un DivX"));
    QCOMPARE(Form3->Label1->text(), QStringLiteral("Ptrêter à :"));
    QCOMPARE(Form3->Edit1->geometry(), QRect(24, 27, 177, 21));
    QCOMPARE(Form3->BitBtn1->text(), QStringLiteral("OK"));
    QCOMPARE(Form3->BitBtn2->text(), QStringLiteral("Abandon"));
    QCOMPARE(Form3->Edit1->text(), QString());
    // No title-bar buttons; the frame stays sizeable.
    const Qt::WindowFlags flags = Form3->windowFlags();
    QVERIFY(!(flags & (Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint)));
    QVERIFY(Form3->minimumSize() != Form3->maximumSize());
    // In a dialog, Enter typed in an edit box presses the default button, and an autoDefault
    // button can become that one. Both properties must be off on both buttons, or Enter in the
    // name box would lend or close.
    QVERIFY(!Form3->BitBtn1->isDefault() && !Form3->BitBtn1->autoDefault());
    QVERIFY(!Form3->BitBtn2->isDefault() && !Form3->BitBtn2->autoDefault());
}

void TestLoan::placedOnTheDesktopAndLeftWhereMoved()
{
    Program program(Films());
    QVERIFY(program.Start());
    QPoint firstCentre, movedTo, reopenedAt;
    OpenLoanWindow(program, 0, [&](TForm3 *window) {
        firstCentre = window->frameGeometry().center();
        // Moved away from the centre, so that centring the window again at the second opening
        // would give another position than movedTo and fail the last check.
        window->move(window->pos() + QPoint(30, -20));
        movedTo = window->pos();
        QTest::mouseClick(window->BitBtn2, Qt::LeftButton);
    });
    OpenLoanWindow(program, 2, [&](TForm3 *window) {
        reopenedAt = window->pos();
        QTest::mouseClick(window->BitBtn2, Qt::LeftButton);
    });
    const QPoint desktopCentre = QGuiApplication::primaryScreen()->geometry().center();
    // The outer size is even, the centre rounds down by up to a pixel.
    QVERIFY2((firstCentre - desktopCentre).manhattanLength() <= 2,
             qPrintable(QStringLiteral("%1,%2").arg(firstCentre.x()).arg(firstCentre.y())));
    QCOMPARE(reopenedAt, movedTo);
}

void TestLoan::lendKeepsTheNameAsTyped()
{
    Program program(Films());
    QVERIFY(program.Start());
    QString caption;
    OpenLoanWindow(program, 2, [&](TForm3 *window) {
        caption = window->windowTitle();
        TypeName(window, "Jean-Pierre Dupont");
        QTest::mouseClick(window->BitBtn1, Qt::LeftButton);
    });

    QCOMPARE(caption, QStringLiteral(" Prêt du film casino"));
    // The window is hidden, not destroyed, when it closes, so its result can still be read here.
    QCOMPARE(Form3->result(), int(mrOk));
    // One loan has to show in several places at once: the table, the status bar, the borrower's
    // label and the loan light of the details pane.
    QCOMPARE(program.dir.Films().at(2).borrower, QStringLiteral("Jean-Pierre Dupont"));
    QCOMPARE(Form1->StatusBar1->PanelText(0), QStringLiteral("casino prêté à Jean-Pierre Dupont"));
    QCOMPARE(Form1->Panel1->text(), QStringLiteral("casino"));
    QCOMPARE(Form1->Label10->text(), QStringLiteral("Jean-Pierre Dupont"));
    QCOMPARE(Form1->dispo->PictureSource(), Form1->StartDir + "/image/horange.gif");
    // The main window's list and filter stay as they were.
    QCOMPARE(program.Titles(), QStringList({"alien", "brazil", "casino"}));
    QCOMPARE(Form1->ListBox1->ItemIndex(), 2);
    QCOMPARE(Form1->ComboBox3->Text(), QStringLiteral("Tout"));
    // Lent now: the menu offers the return.
    RightClickTitle(2);
    QCOMPARE(OfferedCommands(), QStringList({"Modifier", "Supprimer", "Rendre"}));
    CloseMenu();
}

// alienDispo is the borrower alien must have after the first opening: the typed name after OK,
// nothing after Abandon. The box must show Marie again in both cases.
void TestLoan::nameShownAgainAtTheNextOpening_data()
{
    QTest::addColumn<bool>("pressOk");
    QTest::addColumn<QString>("alienDispo");
    QTest::newRow("after OK") << true << "Marie";
    QTest::newRow("after Abandon") << false << "";
}

void TestLoan::nameShownAgainAtTheNextOpening()
{
    QFETCH(bool, pressOk);
    QFETCH(QString, alienDispo);
    Program program(Films());
    QVERIFY(program.Start());
    OpenLoanWindow(program, 0, [&](TForm3 *window) {
        TypeName(window, "Marie");
        QTest::mouseClick(pressOk ? window->BitBtn1 : window->BitBtn2, Qt::LeftButton);
    });
    QCOMPARE(Form3->result(), int(pressOk ? mrOk : mrAbort));
    QCOMPARE(program.dir.Films().at(0).borrower, alienDispo);
    if (!pressOk)
        QCOMPARE(Form1->StatusBar1->PanelText(0), QString());

    QString nameShown, caption;
    // Opened for another film this time: the caption must follow to casino while the box keeps
    // Marie. Leaving with Abandon lets the last check prove that a name merely shown is not lent.
    OpenLoanWindow(program, 2, [&](TForm3 *window) {
        nameShown = window->Edit1->text();
        caption = window->windowTitle();
        QTest::mouseClick(window->BitBtn2, Qt::LeftButton);
    });
    QCOMPARE(nameShown, QStringLiteral("Marie"));
    QCOMPARE(caption, QStringLiteral(" Prêt du film casino"));
    QCOMPARE(program.dir.Films().at(2).borrower, QString());
}

void TestLoan::enterAndEscapeDoNotLend()
{
    Program program(Films());
    QVERIFY(program.Start());
    bool stillOpen = false;
    OpenLoanWindow(program, 0, [&](TForm3 *window) {
        TypeName(window, "Jean");
        // A plain QDialog closes on Escape, and on Return or Enter through its default button;
        // this window must ignore all three.
        QTest::keyClick(window->Edit1, Qt::Key_Return);
        QTest::keyClick(window->Edit1, Qt::Key_Enter);
        QTest::keyClick(window->Edit1, Qt::Key_Escape);
        QTest::qWait(20);   // a close would be queued
        stillOpen = window->isVisible();
        QTest::mouseClick(window->BitBtn2, Qt::LeftButton);
    });
    QVERIFY(stillOpen);
    QCOMPARE(program.dir.Films().at(0).borrower, QString());
    QCOMPARE(Form1->StatusBar1->PanelText(0), QString());
}

void TestLoan::emptyNameIsRefused_data()
{
    QTest::addColumn<QString>("refused");
    QTest::newRow("empty") << "";
    // Three blanks count as no name, yet blanks in front of a real name are kept: this row ends
    // with "   Luc" in the table.
    QTest::newRow("blanks only") << "   ";
}

void TestLoan::emptyNameIsRefused()
{
    QFETCH(QString, refused);
    Program program(Films());
    QVERIFY(program.Start());
    bool stillOpen = false;
    QString dispoMeanwhile, statusMeanwhile;
    OpenLoanWindow(program, 0, [&](TForm3 *window) {
        TypeName(window, refused);
        // Typing an empty string sends no key and leaves the old text in place, so the box is
        // emptied explicitly.
        if (refused.isEmpty())
            window->Edit1->clear();
        QTest::mouseClick(window->BitBtn1, Qt::LeftButton);
        QTest::qWait(20);
        stillOpen = window->isVisible();
        // Read between the refusal and the second OK; later on, Luc's loan would hide one made by
        // mistake.
        dispoMeanwhile = program.dir.Films().at(0).borrower;
        statusMeanwhile = Form1->StatusBar1->PanelText(0);
        // The name typed after the refusal is lent as typed, blanks included.
        QTest::keyClicks(window->Edit1, "Luc");
        QTest::mouseClick(window->BitBtn1, Qt::LeftButton);
    });

    QVERIFY(stillOpen);
    QCOMPARE(dispoMeanwhile, QString());
    QCOMPARE(statusMeanwhile, QString());
    QCOMPARE(program.dialogs.Messages(), QStringList{AskForName});
    // The message must belong to the Loan window, which is the modal one at that moment, and not
    // to the main window.
    QCOMPARE(program.dialogs.asked.constFirst().parent, Form3);
    QCOMPARE(program.dir.Films().at(0).borrower, refused + "Luc");
    QCOMPARE(Form1->StatusBar1->PanelText(0), "alien prêté à " + refused + "Luc");
}

void TestLoan::emptyNameInTheRealMessageBox()
{
    Program program(Films());
    QVERIFY(program.Start());
    // Takes the scripted dialogs out, so that the program shows a real QMessageBox, and keeps them
    // for putting back.
    Dialogs *scripted = Dialogs::Install(nullptr);
    QString message;
    bool stillOpen = false;
    OpenLoanWindow(program, 0, [&](TForm3 *window) {
        window->Edit1->clear();
        // Armed before OK is clicked, since the click does not return until the message box is
        // closed. Return must close the message alone and leave the Loan window behind it open.
        WhenModal([&](QDialog *dialog) {
            if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
                message = box->text();
                QTest::qWait(20);   // the message's own event loop runs a while
                QTest::keyClick(box, Qt::Key_Return);
            }
        });
        QTest::mouseClick(window->BitBtn1, Qt::LeftButton);
        QTest::qWait(20);
        stillOpen = window->isVisible();
        QTest::mouseClick(window->BitBtn2, Qt::LeftButton);
    });
    // Put back ahead of the checks: a failing check returns from the test at once and would skip
    // this line.
    Dialogs::Install(scripted);
    QCOMPARE(message, AskForName);
    QVERIFY(stillOpen);
    QCOMPARE(program.dir.Films().at(0).borrower, QString());
}

void TestLoan::duplicatesLendTheFirst()
{
    CatalogueDir dir(CatalogueDir::ProgramFolder);
    QVERIFY(UseDuplicateTitles(dir));
    Program program({}, &dir);
    QVERIFY(program.Start());
    // The second brazil (b2) is lent to Sophie; the first (b1) is at home.
    OpenLoanWindow(program, 3, [&](TForm3 *window) {
        TypeName(window, "Jean");
        QTest::mouseClick(window->BitBtn1, Qt::LeftButton);
    });
    const QList<Film> films = dir.Films();
    QCOMPARE(films.at(1).borrower, QStringLiteral("Jean"));
    QCOMPARE(films.at(3).borrower, QStringLiteral("Sophie"));
    QCOMPARE(Form1->Label3->text(), QStringLiteral("b1"));
    QCOMPARE(Form1->Label10->text(), QStringLiteral("Jean"));
}

// A pasted name that would break the export's line, that the table cannot
// hold, or that is longer than the column: refused with a word, nothing
// lent; the name typed afterwards is lent.
void TestLoan::nameThatCannotGoIntoTheColumn_data()
{
    QTest::addColumn<QString>("pasted");
    // The messages expected in this order, with nothing more. The over-long name gives two: 101
    // characters are one too many and the paste is refused, then OK finds the box empty.
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("tab") << "Paul\tDupont" << QStringList{"Le champ « Prêter à » ne peut pas contenir de tabulation."};
    QTest::newRow("line break") << "Paul\r\nDupont"
                                << QStringList{"Le champ « Prêter à » ne peut pas contenir de retour à la ligne."};
    // The letter q followed by a combining tilde has no single character in Unicode, unlike n with
    // a tilde. The message quotes that pair and leaves out the M before it.
    QTest::newRow("accent with no letter of its own")
        << "Mq\u0303"
        << QStringList{"Le champ « Prêter à » contient « q\u0303 », qui ne peut pas être enregistré dans la table."};
    // Refused at the paste: the box stays empty, and OK then asks for a name.
    QTest::newRow("longer than the column")
        << QString(101, 'x')
        << QStringList{"Le texte est trop long pour le champ « Prêter à » : 100 caractères au plus.", AskForName};
}

void TestLoan::nameThatCannotGoIntoTheColumn()
{
    QFETCH(QString, pasted);
    QFETCH(QStringList, messages);
    Program program(Films());
    QVERIFY(program.Start());
    bool stillOpen = false;
    QString dispoMeanwhile;
    OpenLoanWindow(program, 0, [&](TForm3 *window) {
        window->Edit1->clear();
        // Pasted rather than typed: a Tab key would move the focus instead of putting a tab into
        // the box.
        QApplication::clipboard()->setText(pasted);
        QTest::keyClick(window->Edit1, Qt::Key_V, Qt::ControlModifier);
        QTest::qWait(20);
        QTest::mouseClick(window->BitBtn1, Qt::LeftButton);
        QTest::qWait(20);
        stillOpen = window->isVisible();
        dispoMeanwhile = program.dir.Films().at(0).borrower;
        // Whatever the paste left in the box must not become part of the next name.
        window->Edit1->clear();
        QTest::keyClicks(window->Edit1, "Luc");
        QTest::mouseClick(window->BitBtn1, Qt::LeftButton);
    });
    QVERIFY(stillOpen);
    QCOMPARE(dispoMeanwhile, QString());
    QCOMPARE(program.dialogs.Messages(), messages);
    QCOMPARE(program.dir.Films().at(0).borrower, QStringLiteral("Luc"));
}

FILMOREL_TEST_MAIN(TestLoan)
#include "tst_loan.moc"
