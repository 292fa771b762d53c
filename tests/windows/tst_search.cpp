// The title search: what is typed, what is found, and what the list, the
// filter and the pane show afterwards.
#include "tests/support/Program.h"

#include <QClipboard>

namespace {
// Leaves the box holding only what its own key handling made of the text, so callers compare
// against the box, not against what they passed. An empty string sends no key and just clears the
// box.
void Type(const QString &text)
{
    QTest::mouseClick(Form1->Edit1, Qt::LeftButton);   // a click empties the box
    // Key by key with the typed text, accented letters included.
    for (const QChar c : text) {
        // Qt numbers its letter, digit and sign keys by their ASCII capitals: "a" becomes 0x41,
        // which is Qt::Key_A. "é" is 233, beyond ASCII, so it goes as Key_unknown and only the
        // event's text carries it.
        const Qt::Key key = c.unicode() < 128 ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, Form1->Edit1, key, QString(c),
                            c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier);
    }
}
}

// Qt Test runs the private slots in declaration order, and a slot named with "_data" feeds its
// rows to the slot of the same name. These two names must change together.
class TestSearch : public QObject
{
    Q_OBJECT
private slots:
    void search_data();
    void search();
    void initialTextFindsNothing();
    void emptyTable();
    void duplicatesShowTheLast();
    void buttonSearchesToo();
    void typingRules_data();
    void typingRules();
    void deleteEmptiesTheWholeBox();
    void pastedCapitalsStay();
};

// foundRow is the zero-based position of the film in the table that search() builds, so reordering
// the films there means renumbering here.
void TestSearch::search_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");   // what the box holds once typed
    QTest::addColumn<int>("foundRow");    // -1: nothing found
    QTest::newRow("exact") << "nuit sur la lagune"
                           << "nuit sur la lagune" << 1;
    QTest::newRow("capitals lowered") << "Nuit Sur La Lagune"
                                      << "nuit sur la lagune" << 1;
    QTest::newRow("accented capital kept") << "Été indien"
                                           << "Été indien" << 2;
    // The stored title is "Été indien": the comparison ignores case for accented letters too,
    // although the box does not lower them.
    QTest::newRow("accented capital lowered by hand") << "été indien"
                                                      << "été indien" << 2;
    QTest::newRow("title stored with capitals") << "le Grand Bleu"
                                                << "le grand bleu" << 3;
    // Only a whole title matches, and the next row shows that blanks are not trimmed either.
    QTest::newRow("part of a title") << "nuit sur"
                                     << "nuit sur" << -1;
    QTest::newRow("trailing blank") << "nuit sur la lagune "
                                    << "nuit sur la lagune " << -1;
    QTest::newRow("empty box") << ""
                               << "" << -1;
}

void TestSearch::search()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, foundRow);
    Program program({SampleFilm("avant", "Western"), SampleFilm("nuit sur la lagune", "Policier", "mon frère"),
                     SampleFilm("Été indien", "Comédie"), SampleFilm("Le Grand Bleu", "Aventure")});
    QVERIFY(program.Start());
    // The filter hides three of the four films before the search, so the checks on "Tout" and on
    // four titles prove that the search itself lifts it.
    program.ChooseFilter("Western");
    Type(typed);
    QCOMPARE(Form1->Edit1->text(), shown);
    QTest::keyClick(Form1->Edit1, Qt::Key_Return);
    // Whatever the outcome: the filter on "Tout", every title listed.
    QCOMPARE(Form1->ComboBox3->currentText(), QStringLiteral("Tout"));
    QCOMPARE(program.Titles().size(), 4);
    QCOMPARE(Form1->ListBox1->ItemIndex(), foundRow);
    // The table ends past its last record even after a hit, so its current record is not the film
    // found.
    QVERIFY(Form1->Table1->Eof());
    if (foundRow >= 0) {
        QCOMPARE(Form1->StatusBar1->PanelText(0), QStringLiteral("Film trouvé"));
        // The pane shows the title as stored, not as typed: "le grand bleu" in the box gives "Le
        // Grand Bleu" here.
        QCOMPARE(Form1->Panel1->text(), program.Titles().at(foundRow));
        QVERIFY(Form1->dispo->isVisible());
    } else {
        QCOMPARE(Form1->StatusBar1->PanelText(0), QStringLiteral("Aucun Film trouvé"));
        QCOMPARE(Form1->Panel1->text(), QString());
        QVERIFY(!Form1->dispo->isVisible());
        QCOMPARE(Form1->Image1->PictureSource(), Form1->StartDir + "/image/logo.jpg");
    }
    QCOMPARE(Form1->Edit1->text(), shown);   // the search leaves the box alone
}

void TestSearch::initialTextFindsNothing()
{
    Program program({SampleFilm("a")});
    QVERIFY(program.Start());
    // Focus is set directly because the click in Type() would wipe the initial text this case is
    // about.
    Form1->Edit1->setFocus();
    QTest::keyClick(Form1->Edit1, Qt::Key_Return);
    QCOMPARE(Form1->Edit1->text(), QStringLiteral("Titre Film"));
    QCOMPARE(Form1->StatusBar1->PanelText(0), QStringLiteral("Aucun Film trouvé"));
}

void TestSearch::emptyTable()
{
    Program program;
    QVERIFY(program.Start());
    Type("rien");
    // Key_Enter is the keypad key; the other cases press Key_Return, so both are covered.
    QTest::keyClick(Form1->Edit1, Qt::Key_Enter);
    QCOMPARE(program.Titles(), QStringList());
    QCOMPARE(Form1->StatusBar1->PanelText(0), QStringLiteral("Aucun Film trouvé"));
}

// The twins sit at rows 0 and 2 and differ in category, which tells which record the pane shows.
// The search ends on row 2 with "Western"; clicking that same row then shows "Action", the
// category of row 0.
void TestSearch::duplicatesShowTheLast()
{
    Film first = SampleFilm("twin");
    Film second = SampleFilm("twin", "Western", "paul");
    Program program({first, SampleFilm("other"), second});
    QVERIFY(program.Start());
    Type("twin");
    QTest::keyClick(Form1->Edit1, Qt::Key_Return);
    QCOMPARE(Form1->ListBox1->ItemIndex(), 2);
    QCOMPARE(Form1->Label2->text(), QStringLiteral("Western"));
    QCOMPARE(Form1->Label10->text(), QStringLiteral("paul"));
    // A click on that entry walks to the first record of that title.
    program.ClickTitle(2);
    QCOMPARE(Form1->Label2->text(), QStringLiteral("Action"));
}

// The button, under a category filter: the row selected is the film's row
// in the full list, not its row under the filter.
void TestSearch::buttonSearchesToo()
{
    // "c" is row 2 among the "Action" titles and row 3 in the full list, so a row kept from the
    // filtered list would select "b".
    Program program({SampleFilm("a"), SampleFilm("w", "Western"), SampleFilm("b"), SampleFilm("c")});
    QVERIFY(program.Start());
    program.ChooseFilter("Action");
    QCOMPARE(program.Titles(), QStringList({"a", "b", "c"}));
    Type("c");
    QTest::mouseClick(Form1->SpeedButton2, Qt::LeftButton);
    QCOMPARE(Form1->ComboBox3->currentText(), QStringLiteral("Tout"));
    QCOMPARE(program.Titles(), QStringList({"a", "w", "b", "c"}));
    QCOMPARE(Form1->ListBox1->ItemIndex(), 3);
    QCOMPARE(Form1->Panel1->text(), QStringLiteral("c"));
    QCOMPARE(Form1->Label3->text(), SampleFilm("c").location);
    QCOMPARE(Form1->StatusBar1->PanelText(0), QStringLiteral("Film trouvé"));
    QCOMPARE(Form1->Edit1->text(), QStringLiteral("c"));   // the box keeps its text
}

void TestSearch::typingRules_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("A to Z lowered") << "ABC xyz"
                                    << "abc xyz";
    // Within one word the rule differs by letter: "COLE" is lowered while "É" stays.
    QTest::newRow("accented capitals kept") << "ÉCOLE À"
                                            << "École À";
    QTest::newRow("digits and signs") << "Z-9 !?"
                                      << "z-9 !?";
}

void TestSearch::typingRules()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    Program program;
    QVERIFY(program.Start());
    Type(typed);
    QCOMPARE(Form1->Edit1->text(), shown);
}

void TestSearch::deleteEmptiesTheWholeBox()
{
    Program program;
    QVERIFY(program.Start());
    Type("un titre");
    // The cursor stands before the "t" with nothing selected. An ordinary Delete would leave "un
    // itre", so an empty box shows that the key clears everything, even with Shift held.
    Form1->Edit1->setCursorPosition(3);
    QTest::keyClick(Form1->Edit1, Qt::Key_Delete, Qt::ShiftModifier);
    QCOMPARE(Form1->Edit1->text(), QString());
}

void TestSearch::pastedCapitalsStay()
{
    Program program;
    QVERIFY(program.Start());
    // Clears the initial text first, so that the box holds the pasted text alone.
    Type("");
    QGuiApplication::clipboard()->setText("Collé En Majuscules");
    // Pasting sends no key per letter, so the lowering seen in typingRules() does not apply: it
    // belongs to typing, not to every change of the text.
    Form1->Edit1->paste();
    QCOMPARE(Form1->Edit1->text(), QStringLiteral("Collé En Majuscules"));
}

FILMOREL_TEST_MAIN(TestSearch)
#include "tst_search.moc"
