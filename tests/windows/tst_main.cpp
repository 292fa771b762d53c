// The main window as a user first meets it: start-up, layout, the title
// list and the category filter.
#include "tests/support/Program.h"

#include "settings/Settings.h"
#include "windows/Main_Ajout.h"
#include "windows/Main_Modif.h"
#include "windows/Main_Option.h"
#include "windows/Pret.h"
#include "windows/Unit1.h"

#include "files/PosixFile.h"

#include <QCloseEvent>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>

// Tests start the program in two ways. program.Start() leaves the main window open for the test to
// work on; RunProgram runs the program to its end and returns its exit code, for start-ups that
// fail or that tell the user something first.
class TestMain : public QObject
{
    Q_OBJECT
private slots:
    void startupShowsEveryTitleInTableOrder();
    void controlsStandWhereTheyBelong_data();
    void controlsStandWhereTheyBelong();
    void tabOrder();
    void filter_data();
    void filter();
    void filterChoiceEmptiesDetails();
    void filterSetFromCodeRaisesNothing();
    void statusBarTimeAndDate();
    void startupWithoutUsableTable_data();
    void startupWithoutUsableTable();
    void startupWhileAnotherProgramHoldsTheTable();
    void startupTellsOfALeftoverSetAside();
    void recordLengthOneByteShort();
    void activationRunsOnce();
    void windowManagerCloseActsAsTheCloseButton_data();
    void windowManagerCloseActsAsTheCloseButton();
    void searchCaptionReadableUnderTheMouse();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
};

void TestMain::startupShowsEveryTitleInTableOrder()
{
    // The titles are in no alphabetical order, so a list that sorted them would fail.
    Program program({SampleFilm("zorro"), SampleFilm("alpha", "Western"), SampleFilm("mike", "", "paul")});
    QVERIFY(program.Start());
    QCOMPARE(Form1->windowTitle(), QStringLiteral("Filmorel - Version 1.0"));
    QCOMPARE(Form1->size(), QSize(534, 473));
    // Equal minimum and maximum sizes make the window a fixed one.
    QCOMPARE(Form1->minimumSize(), Form1->maximumSize());
    QVERIFY(!Form1->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(program.Titles(), QStringList({"zorro", "alpha", "mike"}));
    // An index of -1 means that no title is selected, so the details pane starts without a film.
    QCOMPARE(Form1->ListBox1->ItemIndex(), -1);
    QCOMPARE(Form1->ComboBox3->currentText(), QStringLiteral("Tout"));
    QCOMPARE(Form1->ComboBox3->count(), 17);
    QCOMPARE(Form1->ComboBox3->itemText(0), QStringLiteral("Films prêtés"));
    QCOMPARE(Form1->ComboBox3->itemText(15), QStringLiteral("Thrillier"));
    QCOMPARE(Form1->Edit1->text(), QStringLiteral("Titre Film"));
    QVERIFY(Form1->StatusBar1->PanelText(0).isEmpty());
    QVERIFY(!Form1->StatusBar1->PanelText(1).isEmpty());
    QVERIFY(!Form1->StatusBar1->PanelText(2).isEmpty());
    QCOMPARE(Form1->StatusBar1->Panel(0)->width(), 300);
    QCOMPARE(Form1->StatusBar1->Panel(1)->width(), 115);
    QCOMPARE(Form1->Memo1->height(), 0);
    QVERIFY(!Form1->dispo->isVisible());
    QCOMPARE(Form1->Image1->PictureSource(), QStringLiteral(":/window/logo.png"));
    QCOMPARE(QApplication::focusWidget(), Form1->BitBtn2);
    // Every window of the program is built, the modal ones hidden.
    QVERIFY(Form2 && Form3 && Form4 && Form5 && DataModule1);
    QVERIFY(!Form2->isVisible() && !Form5->isVisible());
}

// name is the object name by which the control is found, and geometry is relative to the control's
// parent. For pictures the text column is not compared; for the list and the status bar it is
// empty because no caption is read from them.
void TestMain::controlsStandWhereTheyBelong_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::newRow("poster") << "Image1" << QRect(8, 24, 177, 273) << "";
    QTest::newRow("title panel") << "Panel1" << QRect(8, 0, 177, 17) << "";
    QTest::newRow("list") << "ListBox1" << QRect(344, 24, 177, 273) << "";
    QTest::newRow("list panel") << "Panel2" << QRect(344, 0, 177, 17) << "Votre Filmorel";
    QTest::newRow("stars") << "qualite" << QRect(240, 47, 57, 17) << "";
    QTest::newRow("loan light") << "dispo" << QRect(208, 160, 17, 17) << "";
    QTest::newRow("search box") << "Edit1" << QRect(20, 359, 189, 21) << "Titre Film";
    QTest::newRow("search button") << "SpeedButton2" << QRect(216, 340, 105, 41) << "Rechercher";
    QTest::newRow("filter") << "ComboBox3" << QRect(352, 352, 161, 21) << "Tout";
    QTest::newRow("add") << "BitBtn2" << QRect(8, 400, 145, 41) << "&Ajouter Divx";
    QTest::newRow("export") << "BitBtn6" << QRect(192, 400, 145, 41) << "Générer fichier Excel";
    QTest::newRow("options") << "BitBtn1" << QRect(376, 400, 145, 41) << "Options";
    QTest::newRow("status bar") << "StatusBar1" << QRect(0, 454, 534, 19) << "";
    QTest::newRow("background") << "Image20" << QRect(0, 0, 534, 454) << "";
    QTest::newRow("quality label") << "Label1" << QRect(219, 23, 93, 13) << "Qualitée globale";
    QTest::newRow("search label") << "Label9" << QRect(104, 315, 118, 13) << "Recherche d'un ffilm";
    QTest::newRow("filter label") << "Label4" << QRect(357, 315, 145, 13) << "Sélection  du type de film";
    QTest::newRow("storage label") << "Label6" << QRect(237, 250, 65, 13) << "Rangement";
    QTest::newRow("category label") << "Label5" << QRect(242, 194, 55, 13) << "Catégorie";
    QTest::newRow("loan label") << "Label8" << QRect(229, 138, 70, 13) << "Disponibilité";
    QTest::newRow("source label") << "Label7" << QRect(229, 82, 71, 13) << "Son / Image";
}

void TestMain::controlsStandWhereTheyBelong()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    Program program;
    QVERIFY(program.Start());
    // Found by object name and not through the member of Form1, so a control built without its
    // name fails here at once.
    auto *widget = Form1->findChild<QWidget *>(name);
    QVERIFY2(widget, qPrintable(name));
    QCOMPARE(widget->pos(), geometry.topLeft());
    // A label may grow to the right so that a wider substitute font never
    // cuts its text; every other control keeps its size exactly.
    if (qobject_cast<QLabel *>(widget) && !dynamic_cast<TPanel *>(widget) && !qobject_cast<TImage *>(widget))
        QVERIFY(widget->width() >= geometry.width());
    else
        QCOMPARE(widget->size(), geometry.size());
    // Stays empty for a control that is none of the four kinds below, such as the list; a null
    // string compares equal to the empty text of its row.
    QString shown;
    if (auto *label = qobject_cast<QLabel *>(widget))
        shown = label->text();
    else if (auto *button = qobject_cast<QAbstractButton *>(widget))
        shown = button->text();
    else if (auto *edit = qobject_cast<QLineEdit *>(widget))
        shown = edit->text();
    else if (auto *box = qobject_cast<QComboBox *>(widget))
        shown = box->currentText();
    if (!qobject_cast<TImage *>(widget))
        QCOMPARE(shown, text);
}

void TestMain::tabOrder()
{
    Program program;
    QVERIFY(program.Start());
    // Seven controls, with the first repeated at the end: the seventh Tab checks the wrap from
    // BitBtn1 back to BitBtn2. Memo1 is a stop in this order although its height is 0 at start-up.
    const QList<QWidget *> expected = {Form1->BitBtn2, Form1->BitBtn6, Form1->ComboBox3, Form1->ListBox1,
                                       Form1->Edit1,   Form1->Memo1,   Form1->BitBtn1,   Form1->BitBtn2};
    QCOMPARE(QApplication::focusWidget(), expected.first());
    for (int i = 1; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), expected.at(i));
    }
    // Backwards over the same wrap, from the first control to the last.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), Form1->BitBtn1);
}

void TestMain::filter_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QStringList>("titles");
    // The titles must come in table order under each filter, and two films of the same title must
    // both be listed. The film without a category, none, shows under "Tout" alone.
    QTest::newRow("all") << "Tout" << QStringList{"a1", "w1", "a2", "none", "odd", "same", "same"};
    QTest::newRow("lent") << "Films prêtés" << QStringList{"a2"};
    QTest::newRow("one category") << "Action" << QStringList{"a1", "a2", "same", "same"};
    QTest::newRow("accented category") << "Comédie" << QStringList{};
    QTest::newRow("western") << "Western" << QStringList{"w1"};
}

void TestMain::filter()
{
    QFETCH(QString, item);
    QFETCH(QStringList, titles);
    // Its category reads like the filter for lent films, but it has no borrower. The "lent" row
    // expects a2 alone, so that filter has to go by the borrower and not by the category text.
    Film odd = SampleFilm("odd", "Films prêtés");   // a category text that is a filter item
    Program program({SampleFilm("a1"), SampleFilm("w1", "Western"), SampleFilm("a2", "Action", "jean"),
                     SampleFilm("none", ""), odd, SampleFilm("same"), SampleFilm("same")});
    QVERIFY(program.Start());
    // Another item is chosen first, so that the second choice is a real change. The program starts
    // on "Tout", and choosing it straight away would prove nothing; that row goes through "Action"
    // instead.
    program.ChooseFilter(item == "Tout" ? "Action" : "Tout");
    program.ChooseFilter(item);
    QCOMPARE(Form1->ComboBox3->currentText(), item);
    QCOMPARE(program.Titles(), titles);
    QCOMPARE(Form1->ListBox1->ItemIndex(), -1);
}

// Choosing a filter drops the selection and empties the pane even when the list comes out the
// same. Both films are in "Action", so the two titles stay, yet the title panel is emptied and the
// poster and stars go back to their neutral pictures.
void TestMain::filterChoiceEmptiesDetails()
{
    Program program({SampleFilm("a1"), SampleFilm("a2")});
    QVERIFY(program.Start());
    program.ClickTitle(1);
    QCOMPARE(Form1->Panel1->text(), QStringLiteral("a2"));
    program.ChooseFilter("Action");   // the film is among the new filter's films too
    QCOMPARE(program.Titles(), QStringList({"a1", "a2"}));
    QCOMPARE(Form1->ListBox1->ItemIndex(), -1);
    QCOMPARE(Form1->Panel1->text(), QString());
    QCOMPARE(Form1->Image1->PictureSource(), Form1->StartDir + "/image/logo.jpg");
    QCOMPARE(Form1->qualite->PictureSource(), Form1->StartDir + "/image/etoile.gif");
}

void TestMain::filterSetFromCodeRaisesNothing()
{
    Program program({SampleFilm("a1"), SampleFilm("w1", "Western")});
    QVERIFY(program.Start());
    program.ClickTitle(0);
    // Index 16 is the last of the 17 items. Setting it from code changes the box alone; only a
    // choice made by the user may filter the list and empty the pane.
    Form1->ComboBox3->setCurrentIndex(16);
    // No change event: the list and the pane are as they were.
    QCOMPARE(program.Titles(), QStringList({"a1", "w1"}));
    QCOMPARE(Form1->Panel1->text(), QStringLiteral("a1"));
}

// Panel 1 holds the time of the start and panel 2 its date, in the session's
// regional formats. The test is run once without regional settings (LANG
// unset: month/day/year in numbers, as date +%x prints) and once in French.
void TestMain::statusBarTimeAndDate()
{
    // LC_ALL overrides LANG, so LANG counts only when LC_ALL is unset or empty.
    const QByteArray lang = qEnvironmentVariableIsEmpty("LC_ALL") ? qgetenv("LANG") : qgetenv("LC_ALL");
    // The named groups let the code below read day, month and year alike, whichever order the
    // pattern has.
    QString datePattern;
    if (lang.isEmpty() || lang == "C" || lang == "POSIX" || lang.startsWith("C."))
        datePattern = QStringLiteral("^(?<m>\\d\\d)/(?<d>\\d\\d)/(?<y>\\d\\d)$");
    else if (lang.startsWith("fr_FR"))
        datePattern = QStringLiteral("^(?<d>\\d\\d)/(?<m>\\d\\d)/(?<y>\\d\\d\\d\\d)$");
    else
        QSKIP("run with LANG unset or French");
    // Taken on both sides of the start, so the time shown must fall between the two however long
    // the start takes.
    const QDateTime before = QDateTime::currentDateTime();
    Program program;
    QVERIFY(program.Start());
    const QDateTime after = QDateTime::currentDateTime();

    const QString time = Form1->StatusBar1->PanelText(1);
    const auto t = QRegularExpression(QStringLiteral("^(\\d\\d):(\\d\\d):(\\d\\d)$")).match(time);
    QVERIFY2(t.hasMatch(), qPrintable(time));
    const QTime shownTime(t.captured(1).toInt(), t.captured(2).toInt(), t.captured(3).toInt());
    const QString date = Form1->StatusBar1->PanelText(2);
    const auto d = QRegularExpression(datePattern).match(date);
    QVERIFY2(d.hasMatch(), qPrintable(date));
    // Without regional settings the year has two digits: 25 is read as 2025. The French format
    // gives all four, and the number is left as it is.
    int year = d.captured("y").toInt();
    if (year < 100)
        year += 2000;
    const QDateTime shown(QDate(year, d.captured("m").toInt(), d.captured("d").toInt()), shownTime);
    // The panel shows whole seconds, so the lower bound is cut to the second as well. With a start
    // at 10:15:30.700 the panel may say 10:15:30, which is earlier than the moment noted but not
    // earlier than 10:15:30.000.
    QVERIFY2(shown >= before.addMSecs(-before.time().msec()) && shown <= after, qPrintable(date + " " + time));
}

void TestMain::startupWithoutUsableTable_data()
{
    QTest::addColumn<QByteArray>("content");   // empty: no film.dbf at all
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("empty file") << QByteArray("");
    QTest::newRow("garbage") << QByteArray("this is no table at all, just words");
}

void TestMain::startupWithoutUsableTable()
{
    QFETCH(QByteArray, content);
    CatalogueDir dir(CatalogueDir::ProgramFolder);
    QFile::remove(dir.File("film.dbf"));
    // A null array stands for no file at all. QByteArray("") is empty but not null, so the "empty
    // file" row does write a film.dbf, of zero bytes; testing with isEmpty would make that row the
    // same as "missing".
    if (!content.isNull()) {
        QFile file(dir.File("film.dbf"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // Removed beforehand, so that finding no file at the end proves that the failed start wrote no
    // settings.
    const QString settings = SettingsFilePath();
    QFile::remove(settings);
    ScriptedDialogs dialogs;
    // Even a start that fails ends with exit code 0; the single error message is what tells the
    // user.
    QCOMPARE(RunProgram(*static_cast<Application *>(QCoreApplication::instance())), 0);
    QCOMPARE(dialogs.asked.size(), 1);
    QCOMPARE(dialogs.asked.first().kind, QStringLiteral("Error"));
    QVERIFY(dialogs.asked.first().text.contains("film.dbf"));
    // Both outcomes are accepted: the main window was not built, or it was built and not shown.
    QVERIFY(!Form1 || !Form1->isVisible());
    QVERIFY(!QFile::exists(settings));
    // The unusable file must be left as it was, byte for byte; the program may not replace it with
    // a new table.
    if (!content.isNull()) {
        QFile file(dir.File("film.dbf"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content);
    }
    DestroyWindows();
}

// Another program keeps the table locked: after a bounded wait the user is
// asked whether to try again or quit; quitting shows no window.
void TestMain::startupWhileAnotherProgramHoldsTheTable()
{
    CatalogueDir dir(CatalogueDir::ProgramFolder);
    // A flock lock belongs to the open file, not to the process. This separate descriptor
    // therefore shuts the program out as another program would, although both run in one process.
    const int other = ::open(QFile::encodeName(dir.File("film.dbf")).constData(), O_RDONLY);
    QVERIFY(other >= 0);
    QCOMPARE(::flock(other, LOCK_EX), 0);
    // Shortens the wait for the lock, since the test sits through it twice: once at the first try
    // and once after the first answer.
    PosixFile::SetLockWait(100);
    ScriptedDialogs dialogs;
    dialogs.Answer(true);    // try again: still held
    dialogs.Answer(false);   // quit
    QCOMPARE(RunProgram(*static_cast<Application *>(QCoreApplication::instance())), 0);
    // The wait is put back and the lock released before the checks, because a failing check
    // returns at once and would leave both as they are for the tests that follow.
    PosixFile::SetLockWait(5000);
    ::close(other);
    QCOMPARE(dialogs.Texts("Question").size(), 2);
    QVERIFY2(dialogs.Texts("Question")[0].contains("est utilisé par un autre programme"),
             qPrintable(dialogs.Texts("Question")[0]));
    // Two dialogs in all: the two questions, with no error message on top after the user chose to
    // quit.
    QCOMPARE(dialogs.asked.size(), 2);
    QVERIFY(!Form1);
    DestroyWindows();
}

// A leftover journal that does not fit the table is set aside; the user is
// told once, in a plain message over the main window.
void TestMain::startupTellsOfALeftoverSetAside()
{
    // Program is used here for its folder and its scripted dialogs; Start is not called, because
    // the start itself is what RunProgram has to go through below.
    Program program({SampleFilm("a1")});
    {
        // The block closes the file, and so writes its buffer out, before the program looks for a
        // journal.
        QFile journal(program.dir.File(".film.dbf.journal"));
        QVERIFY(journal.open(QIODevice::WriteOnly));
        journal.write("FLMJ0001 written by an older program");
    }
    // Queued before the program runs and carried out once its event loop turns, when Form1 exists;
    // the pointer is read at that moment and not here. Closing the main window lets RunProgram
    // return.
    QTimer::singleShot(0, [] { Form1->close(); });
    QCOMPARE(RunProgram(*static_cast<Application *>(QCoreApplication::instance())), 0);
    QCOMPARE(program.dialogs.Messages().size(), 1);
    // Said for what it is: no journal of this program, the table untouched.
    const QString message = program.dialogs.Messages()[0];
    // The wording is tested both ways: it must say that the file is no journal of Filmorel and
    // that the table was not touched, and it must not blame another program for changing the
    // table.
    QVERIFY2(message.contains("n'est pas un journal de modification de Filmorel") && message.contains("mis de côté")
                 && message.contains("n'a pas été touchée") && !message.contains("autre programme a changé"),
             qPrintable(message));
    QCOMPARE(program.dialogs.asked[0].parent, Form1);
}

// The header of a table whose records are one byte shorter than its
// columns need: the message gives both lengths and says which is which.
void TestMain::recordLengthOneByteShort()
{
    CatalogueDir dir(CatalogueDir::ProgramFolder);
    QFile file(dir.File("film.dbf"));
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray head = file.read(12);
    // Bytes 10 and 11 of a dBASE header give the record length, low byte first. The casts to
    // quint8 keep a byte above 127 from turning negative.
    const int length = quint8(head[10]) | quint8(head[11]) << 8;
    file.seek(10);
    const int shorter = length - 1;
    // Both bytes are written again because taking one away can change the high byte too: 256 is
    // stored as 00 01, and 255 as FF 00.
    const char bytes[2] = {char(shorter & 0xFF), char(shorter >> 8)};
    file.write(bytes, 2);
    file.close();
    ScriptedDialogs dialogs;
    QCOMPARE(RunProgram(*static_cast<Application *>(QCoreApplication::instance())), 0);
    QCOMPARE(dialogs.Errors().size(), 1);
    // The second number appears twice on purpose. One byte of a record is the deletion mark, so
    // the columns take length - 1 bytes, which is also the length the altered header announces:
    // for 300 the message says 300, 299, 1 and 299.
    QVERIFY2(dialogs.Errors().first().contains(
                 QStringLiteral("les colonnes demandent des enregistrements de %1 octets (%2 octets de colonnes et 1 "
                                "octet de marque d'effacement), mais l'en-tête annonce des enregistrements de %2 "
                                "octets")
                     .arg(length)
                     .arg(shorter)),
             qPrintable(dialogs.Errors().first()));
    DestroyWindows();
}

// The filter and the time panel are set when the window is first activated. Coming back from
// another window must not do it again, or the user's filter would be lost.
void TestMain::activationRunsOnce()
{
    Program program({SampleFilm("a1"), SampleFilm("w1", "Western")});
    QVERIFY(program.Start());
    const QString time = Form1->StatusBar1->PanelText(1);
    program.ChooseFilter("Western");
    // Another window takes the focus and gives it back.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    // More than a second, so that a time written anew at the second activation would differ from
    // the one noted at the start.
    QTest::qWait(1100);
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    QCOMPARE(Form1->ComboBox3->currentText(), QStringLiteral("Western"));
    QCOMPARE(program.Titles(), QStringList({"w1"}));
    QCOMPARE(Form1->StatusBar1->PanelText(1), time);
}

void TestMain::windowManagerCloseActsAsTheCloseButton_data()
{
    QTest::addColumn<QString>("window");
    // Where true, closing drops the main window's selection and its title panel ends up empty;
    // where false, the panel still shows the film selected before.
    QTest::addColumn<bool>("refreshesMainWindow");   // as "&Fermer" and "&Annuler" do
    QTest::addColumn<int>("result");
    QTest::newRow("add") << "Form2" << true << int(mrCancel);
    QTest::newRow("loan") << "Form3" << false << int(mrAbort);
    QTest::newRow("modify") << "Form4" << true << int(mrCancel);
    QTest::newRow("options") << "Form5" << false << int(mrCancel);
}

void TestMain::windowManagerCloseActsAsTheCloseButton()
{
    QFETCH(QString, window);
    QFETCH(bool, refreshesMainWindow);
    QFETCH(int, result);
    Program program({SampleFilm("a1"), SampleFilm("w1", "Western")});
    QVERIFY(program.Start());
    program.ClickTitle(1);
    auto *form = Form1->findChild<TModalForm *>(window);
    QVERIFY(form);
    int shown = -1;
    // Queued first because ShowModal does not return until the window closes; the timer fires
    // inside its event loop. The event is sent directly, so it can live on the lambda's stack.
    QTimer::singleShot(0, form, [&] {
        QCloseEvent close;
        QApplication::sendEvent(form, &close);   // Alt+F4, or the window manager's close
    });
    shown = form->ShowModal();
    QCOMPARE(shown, result);
    QVERIFY(!form->isVisible());
    QCOMPARE(Form1->Panel1->text(), refreshesMainWindow ? QString() : QStringLiteral("w1"));
}

// Enter presses the button that has the focus, in every window, as Space
// does; Enter in an edit box presses nothing (no button is a default one).
// The keypad's Enter comes with the keypad modifier and counts as Enter.
void TestMain::enterPressesTheFocusedButton_data()
{
    QTest::addColumn<QString>("window");   // empty: the main window
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("key");   // with its modifiers
    QTest::addColumn<bool>("pressed");
    QTest::newRow("main, add") << ""
                               << "BitBtn2" << int(Qt::Key_Return) << true;
    QTest::newRow("main, export") << ""
                                  << "BitBtn6" << int(Qt::Key_Return) << true;
    QTest::newRow("main, options, keypad") << ""
                                           << "BitBtn1" << int(Qt::Key_Enter) << true;
    QTest::newRow("add, add") << "Form2"
                              << "BitBtn1" << int(Qt::Key_Return) << true;
    QTest::newRow("add, close") << "Form2"
                                << "BitBtn2" << int(Qt::Key_Return) << true;
    QTest::newRow("add, poster") << "Form2"
                                 << "BitBtn3" << int(Qt::Key_Enter) << true;
    QTest::newRow("add, title box") << "Form2"
                                    << "Film" << int(Qt::Key_Return) << false;
    QTest::newRow("modify, cancel") << "Form4"
                                    << "BitBtn2" << int(Qt::Key_Return) << true;
    QTest::newRow("modify, location box") << "Form4"
                                          << "Ranger" << int(Qt::Key_Return) << false;
    QTest::newRow("loan, ok") << "Form3"
                              << "BitBtn1" << int(Qt::Key_Return) << true;
    QTest::newRow("loan, abandon") << "Form3"
                                   << "BitBtn2" << int(Qt::Key_Return) << true;
    QTest::newRow("loan, name box") << "Form3"
                                    << "Edit1" << int(Qt::Key_Return) << false;
    QTest::newRow("options, close") << "Form5"
                                    << "BitBtn2" << int(Qt::Key_Return) << true;
    QTest::newRow("options, help") << "Form5"
                                   << "BitBtn1" << int(Qt::Key_Return) << true;
    // Key and modifier packed into one int, to fit the column that other rows fill with a bare
    // key. The test splits them again with fromCombined.
    const int keypadEnter = (Qt::KeypadModifier | Qt::Key_Enter).toCombined();
    QTest::newRow("main, export, keypad Enter") << ""
                                                << "BitBtn6" << keypadEnter << true;
    QTest::newRow("add, add, keypad Enter") << "Form2"
                                            << "BitBtn1" << keypadEnter << true;
    QTest::newRow("add, title box, keypad Enter") << "Form2"
                                                  << "Film" << keypadEnter << false;
    QTest::newRow("loan, ok, keypad Enter") << "Form3"
                                            << "BitBtn1" << keypadEnter << true;
    QTest::newRow("options, close, keypad Enter") << "Form5"
                                                  << "BitBtn2" << keypadEnter << true;
}

void TestMain::enterPressesTheFocusedButton()
{
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(int, key);
    QFETCH(bool, pressed);
    Program program({SampleFilm("a1")});
    QVERIFY(program.Start());
    program.ClickTitle(0);
    QWidget *form = window.isEmpty() ? static_cast<QWidget *>(Form1) : Form1->findChild<QWidget *>(window);
    QVERIFY(form);
    auto *target = form->findChild<QWidget *>(control);
    QVERIFY(target);
    // The buttons of the window are all watched, not just the target, so that Enter passed on to
    // some other button is noticed as well.
    QList<QAbstractButton *> buttons = form->findChildren<QAbstractButton *>();
    QList<std::shared_ptr<QSignalSpy>> spies;
    // QSignalSpy is a QObject and cannot be copied, so the list holds shared pointers. The spies
    // are added in the order of buttons, and the check at the end relies on both lists having the
    // same index.
    for (QAbstractButton *button : buttons)
        spies << std::make_shared<QSignalSpy>(button, &QAbstractButton::clicked);
    // A window the button opens is closed again by its own close path.
    QTimer closer;
    // A button that opens a modal window keeps keyClick from returning, so the window must be
    // closed from a timer running in its event loop. The window under test may be modal itself;
    // the comparison with form keeps the timer from closing that one.
    connect(&closer, &QTimer::timeout, [&] {
        if (auto *modal = qobject_cast<TModalForm *>(QApplication::activeModalWidget()); modal && modal != form)
            modal->SetModalResult(mrCancel);
    });
    closer.start(20);
    // Shown with show() and not ShowModal, so that the test keeps control and can send the key
    // itself.
    form->show();
    form->activateWindow();
    target->setFocus();
    const QKeyCombination pressedKey = QKeyCombination::fromCombined(key);
    QTest::keyClick(target, pressedKey.key(), pressedKey.keyboardModifiers());
    closer.stop();
    // The target must be clicked exactly once when the row says so, and the other buttons not at
    // all. In an edit box row the target is no button, so 0 is expected throughout.
    for (int i = 0; i < buttons.size(); ++i)
        QCOMPARE(spies.at(i)->count(), pressed && buttons.at(i) == target ? 1 : 0);
}

// "Rechercher" is white on the window's dark picture, also under the mouse:
// the caption's band stays mostly dark, with light letters on it.
void TestMain::searchCaptionReadableUnderTheMouse()
{
    Program program;
    QVERIFY(program.Start());
    TSpeedButton *button = Form1->SpeedButton2;
    // A button may be drawn differently under the mouse, so the pointer is put on it and the test
    // waits until the button knows.
    QTest::mouseMove(button, button->rect().center());
    QTRY_VERIFY(button->underMouse());
    // Taken from the main window and not from the button, so that the picture behind the caption
    // is part of the shot.
    const QImage shot = Form1->grab(button->geometry()).toImage();
    int light = 0, all = 0;
    // Covers the middle third of the height. For the button's 105 by 41 pixels, at one image pixel
    // per screen pixel, that is rows 13 to 26 and columns 44 to 100: 14 times 57, or 798 pixels.
    for (int y = shot.height() / 3; y < 2 * shot.height() / 3; ++y)
        for (int x = 44; x < shot.width() - 4; ++x, ++all)
            if (QColor(shot.pixel(x, y)).lightness() > 200)
                ++light;
    // Light pixels must be fewer than half, or the band is no longer dark, and more than one in
    // fifty, or there is no lettering. Of 798 pixels, between 16 and 398 may be light.
    QVERIFY2(light * 2 < all, qPrintable(QStringLiteral("%1 of %2 light").arg(light).arg(all)));
    QVERIFY2(light * 50 > all, "no caption to be seen");
}

FILMOREL_TEST_MAIN(TestMain)
#include "tst_main.moc"
