// The Add window: checks in their order, insert, overwrite, reset, poster
// choice, and what the edits accept.
#include "tests/windows/FilmRecordDriver.h"
#include "catalogue/FilmTable.h"
#include "platform/Picture.h"
#include "windows/Main_Ajout.h"

#include <QClipboard>
#include <QFileDialog>

namespace {
// These texts are compared whole with what the dialogs and the status bar receive, so a change of
// one word or accent in the window's wording fails the tests. Incomplete is looked for in both
// places, Clash and Overwrite among the dialogs, Added in the status bar.
const QString Clash = QStringLiteral("Impossible un film est déjà rangé à cet emplacement");
const QString Incomplete = QStringLiteral("Verifiez vos champs");
const QString Overwrite = QStringLiteral("Le Film existe déjà voulez vous l'écraser ?");
const QString Added = QStringLiteral("Film ajouté");

// Calls FormActivate itself instead of waiting for the window system to activate the window.
// Opening again this way empties the fields but leaves the status text, which
// closeRefreshesTheMainWindow relies on.
void Open()
{
    Form2->show();
    Form2->FormActivate();
}

// The titles of the table in `directory`, read through a cursor of its own.
QStringList TitlesIn(const QString &directory)
{
    ::Table table;
    table.SetDatabaseName(directory);
    table.SetTableName(QStringLiteral("film.dbf"));
    table.SetActive(true);
    QStringList titles;
    // An empty table ends the loop before its first pass and gives an empty list, the 0 that
    // noPosterPathTheTableCannotStore expects before its film is accepted.
    for (table.First(); !table.Eof(); table.Next())
        titles << table.FieldByName("Film").AsString();
    return titles;
}

// A table written elsewhere, whose description is a text column of 20
// characters, and the Add window open on it.
void OpenOnTwentyCharacterDescriptions(Program &program)
{
    program.Build();
    // The windows are destroyed before film.dbf is rewritten and created again afterwards, so that
    // they open on the new layout. Rewriting the file under open windows would leave them with the
    // old column's type and width.
    DestroyWindows();
    // The standard layout is taken over and one column replaced in place, so the order and the
    // other columns stay as the program knows them.
    QVector<FilmTable::Column> layout = FilmTable::Layout();
    for (FilmTable::Column &column : layout)
        if (column.name == "Descrip")
            column = {"Descrip", 'C', 20};
    FilmTable::Create(program.dir.File("film.dbf"), layout, QDate(2025, 1, 1));
    CreateWindows();
    Open();
}

// The window as ResetAddForm leaves it.
void VerifyEmpty(const Program &program)
{
    // A failing check returns from this helper only. The calling test is marked as failed but goes
    // on with its next line.
    QVERIFY(Form2->Film->text().isEmpty());
    QVERIFY(Form2->Ranger->text().isEmpty());
    QVERIFY(Form2->Edit1->text().isEmpty());
    QVERIFY(Form2->Memo1->Text().isEmpty());
    // Index -1 alone does not prove an editable box empty, since typed text can stand there with
    // no item chosen. That is why the text of Type is checked as well.
    QCOMPARE(Form2->SonImage->ItemIndex(), -1);
    QCOMPARE(Form2->Type->ItemIndex(), -1);
    QVERIFY(Form2->Type->Text().isEmpty());
    // A click cannot uncheck the chosen button of an exclusive group, so a state with no star at
    // all has to be restored by the window's own reset.
    for (int n = 1; n <= 4; ++n)
        QVERIFY(!Star(Form2, n)->isChecked());
    QVERIFY(!Form2->CheckBox1->isChecked());
    QVERIFY(!Form2->CheckBox2->isChecked());
    QVERIFY(!Form2->CheckBox3->isChecked());
    // CheckBox2 and CheckBox3 make these two edits read-only. A reset that cleared the boxes but
    // not this state would leave fields the user cannot type in.
    QVERIFY(!Form2->Ranger->isReadOnly());
    QVERIFY(!Form2->Memo1->isReadOnly());
    // The path, its display in Edit1 and the indicator picture change together: no path goes with
    // the orange picture, a chosen path with the green one.
    QVERIFY(Form2->PosterPath.isEmpty());
    QCOMPARE(Form2->Image1->PictureSource(), program.StartDir() + "/image/horange.gif");
}
}

// Each test builds its own Program, so records and window contents do not carry over. A slot
// ending in _data supplies the rows, and the slot of the same name runs once for each row.
class TestAdd : public QObject
{
    Q_OBJECT

private slots:
    void looks()
    {
        Program program;
        program.Build();
        QCOMPARE(Form2->windowTitle(), QStringLiteral("Ajout d'un DivX"));
        QCOMPARE(Form2->parentWidget(), Form1);
        QCOMPARE(Form2->size(), QSize(542, 408));
        // Equal minimum and maximum sizes are what keep the user from resizing the window.
        QCOMPARE(Form2->minimumSize(), Form2->maximumSize());
        const Qt::WindowFlags flags = Form2->windowFlags();
        // CustomizeWindowHint turns off the default title bar hints, so the close, system menu and
        // minimize/maximize hints are there only if asked for. Closing is left to BitBtn2.
        QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
        QVERIFY(!flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowSystemMenuHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinMaxButtonsHint));
        QCOMPARE(Form2->BitBtn1->text(), QStringLiteral("&Ajouter"));
        QCOMPARE(Form2->BitBtn2->text(), QStringLiteral("&Fermer"));
        QCOMPARE(Form2->BitBtn3->text(), QStringLiteral("&Charger affiche"));
        QCOMPARE(Form2->StatusBar1->geometry(), QRect(0, 389, 542, 19));
        QCOMPARE(Form2->Image15->geometry(), QRect(0, 0, 542, 389));
        QCOMPARE(Form2->Film->geometry(), QRect(16, 26, 313, 21));
        QCOMPARE(Form2->Memo1->geometry(), QRect(352, 24, 177, 273));
        // Other tests pick categories by index: Complete uses 2, which must stay "Comédie", and
        // insertsAndEmptiesTheWindow uses 15, the empty one.
        QCOMPARE(Form2->Type->count(), 16);
        QCOMPARE(Form2->Type->itemText(2), QStringLiteral("Comédie"));
        QVERIFY(Form2->Type->itemText(15).isEmpty());
        QCOMPARE(Form2->qualite->PictureSource(), QStringLiteral(":/window/etoiles1.png"));
        QCOMPARE(Form2->Image6->PictureSource(), QStringLiteral(":/window/etoiles4.png"));
        QCOMPARE(Form2->Label9->text(), QStringLiteral("Pas de rangement "));

        // Walks the focus chain from Film and notes the listed controls in the order met, skipping
        // labels and the inner edits of the boxes. The chain is circular, so a listed control
        // missing from it does not hang the loop: Film would be met again, fill the list up to 16
        // and fail the comparison.
        QList<QWidget *> order{Form2->Film};
        const QList<QWidget *> expected = {Form2->Film,    Form2->Ranger,    Form2->Type,      Form2->BitBtn1,
                                           Form2->BitBtn2, Form2->BitBtn3,   Form2->Etoile1,   Form2->Etoile2,
                                           Form2->Etoile3, Form2->Etoile4,   Form2->Edit1,     Form2->SonImage,
                                           Form2->Memo1,   Form2->CheckBox1, Form2->CheckBox2, Form2->CheckBox3};
        for (QWidget *w = Form2->Film->nextInFocusChain(); order.size() < expected.size(); w = w->nextInFocusChain())
            if (expected.contains(w))
                order << w;
        QCOMPARE(order, expected);

        // Escape does not close it.
        Open();
        // A plain QDialog closes on Escape. The events are processed before the check so that a
        // close that was merely queued would show too.
        QTest::keyClick(Form2->Film, Qt::Key_Escape);
        QCoreApplication::processEvents();
        QVERIFY(Form2->isVisible());
    }

    void locationCheckComesFirst()
    {
        Program program({SampleFilm("a")});
        program.Build();
        Open();
        // Only the location is typed, so every other field is missing as well. Getting Clash and
        // not Incomplete proves that the location is checked before completeness. It relies on
        // SampleFilm("a") being filed at "r-a".
        TypeInto(Form2->Ranger, "r-a");
        Click(Form2->BitBtn1);
        QCOMPARE(program.dialogs.Messages(), QStringList{Clash});
        QVERIFY(Form2->StatusBar1->PanelText(0).isEmpty());
        QCOMPARE(Form2->Ranger->text(), QStringLiteral("r-a"));
        QCOMPARE(program.dir.Films().size(), 1);
    }

    void questionMarkNeverClashes()
    {
        Film lost = SampleFilm("perdu");
        lost.location = "?";
        Film other = SampleFilm("autre");
        other.location = "?";
        Program program({lost, other});
        program.Build();
        Open();
        // The location is left empty here because CheckBox3 writes it below, together with the
        // read-only state.
        Entry e = Complete("nouveau", QString());
        Fill(Form2, program.dialogs, e);
        Click(Form2->CheckBox3);
        QCOMPARE(Form2->Ranger->text(), QStringLiteral("?"));
        QVERIFY(Form2->Ranger->isReadOnly());
        Click(Form2->BitBtn1);
        // Two records already hold "?", and a third is accepted without a word: "?" is exempt from
        // the rule of one film per location. The new title also keeps the overwrite question away.
        QVERIFY(program.dialogs.Messages().isEmpty());
        const QList<Film> films = program.dir.Films();
        QCOMPARE(films.size(), 3);
        QCOMPARE(films.last().location, QStringLiteral("?"));
    }

    void missingField_data()
    {
        QTest::addColumn<QString>("missing");
        // The row names double as the selector in missingField, so a name changed here must change
        // in its chain of comparisons too; otherwise the entry stays complete and the row fails.
        for (const char *field : {"description", "stars", "title", "poster", "location", "source", "category",
                                  "title of blanks", "location of blanks"})
            QTest::newRow(field) << QString(field);
    }

    void missingField()
    {
        QFETCH(QString, missing);
        Program program;
        program.Build();
        Open();
        // Starts from a complete entry and spoils a single field, so that field alone can cause
        // the message. The values put in, an empty text, -1 or 0, are those Fill skips.
        Entry e = Complete("titre", "etagere");
        if (missing == "description")
            e.description.clear();
        else if (missing == "stars")
            e.stars = 0;
        else if (missing == "title")
            e.title.clear();
        else if (missing == "poster")
            e.poster.clear();
        else if (missing == "location")
            e.location.clear();
        else if (missing == "source")
            e.source = -1;
        else if (missing == "category")
            e.category = -1;
        else if (missing == "title of blanks")
            e.title = "   ";   // the table would keep it as an empty title
        else if (missing == "location of blanks")
            e.location = "  ";
        // Texts of blanks are not empty for Fill, so they really are typed. The window itself has
        // to count them as missing.
        Fill(Form2, program.dialogs, e);
        Click(Form2->BitBtn1);
        QCOMPARE(program.dialogs.Messages(), QStringList{Incomplete});
        QCOMPARE(Form2->StatusBar1->PanelText(0), Incomplete);
        QVERIFY(program.dir.Films().isEmpty());
        // The refusal must leave the input in place. For the rows with a blank or missing title,
        // this compares with exactly what was typed, blanks included.
        QCOMPARE(Form2->Film->text(), e.title);
        QCOMPARE(Form2->Ranger->text(), e.location);
    }

    void insertsAndEmptiesTheWindow()
    {
        Program program;
        program.Build();
        Open();
        Fill(Form2, program.dialogs, Complete("Le Parrain", "Salon B2"));
        // The title and location edits turn typed capitals A to Z into small letters, while the
        // description keeps its capital, as the stored "Une histoire" shows further down.
        QCOMPARE(Form2->Film->text(), QStringLiteral("le parrain"));
        QCOMPARE(Form2->Ranger->text(), QStringLiteral("salon b2"));
        Click(Form2->Etoile4);   // the star rows are one group: the last choice counts
        QVERIFY(!Form2->Etoile3->isChecked());
        Pick(Form2->Type, 15);                           // the empty category passes the check
        QTest::keyClick(Form2->Memo1, Qt::Key_Return);   // a second line
        TypeInto(Form2->Memo1, "suite");
        Click(Form2->BitBtn1);

        // The list of dialogs asked counts messages and questions too, so a size of 1 proves that
        // the insert itself was silent.
        QVERIFY(program.dialogs.asked.size() == 1);   // the file dialog only
        const QList<Film> films = program.dir.Films();
        QCOMPARE(films.size(), 1);
        const Film &f = films.first();
        QCOMPARE(f.title, QStringLiteral("le parrain"));
        // Lines end with CR LF, as other dBASE programs write a memo.
        QCOMPARE(f.description, QStringLiteral("Une histoire\r\nsuite"));
        QCOMPARE(f.location, QStringLiteral("salon b2"));
        QCOMPARE(f.poster, QStringLiteral("/films/affiche.jpg"));
        QCOMPARE(f.source, QStringLiteral("DVD Rip"));
        QCOMPARE(f.category, QString());
        QCOMPARE(f.quality, QStringLiteral("4"));
        QCOMPARE(f.borrower, QString());
        QCOMPARE(Form2->StatusBar1->PanelText(0), Added);
        QVERIFY(Form2->isVisible());
        // The window stays open and emptied after an insert, ready for the next film, with the
        // status text as the only trace.
        VerifyEmpty(program);
    }

    void overwriteKeepsLoansAndRewritesEveryRecord()
    {
        Film first = SampleFilm("double", "Action", "paul");
        Film second = SampleFilm("double", "Western");
        // Gives the second record a place of its own, so the table starts without two films at one
        // location.
        second.location = "r-double-2";
        // The record "seul" stands between the two doubles, which shows that the overwrite passes
        // over a record with another title and still reaches the later match.
        Program program({first, SampleFilm("seul"), second});
        program.Build();
        Open();
        // One location is written to both matching records, so "?" is used: a real place would end
        // up holding two films.
        Fill(Form2, program.dialogs, Complete("double", "?"));
        // Queued after Fill, because Fill queues the poster path as an answer of its own and uses
        // it at once by clicking BitBtn3.
        program.dialogs.Answer(true);
        Click(Form2->BitBtn1);

        QCOMPARE(program.dialogs.Texts("Question"), QStringList{Overwrite});
        const QList<Film> films = program.dir.Films();
        QCOMPARE(films.size(), 3);
        // Records 0 and 2 are the two doubles. The count of 3 above shows that they were rewritten
        // in place and nothing was appended.
        for (int i : {0, 2}) {
            QCOMPARE(films[i].description, QStringLiteral("Une histoire"));
            QCOMPARE(films[i].location, QStringLiteral("?"));
            QCOMPARE(films[i].category, QStringLiteral("Comédie"));
            QCOMPARE(films[i].poster, QStringLiteral("/films/affiche.jpg"));
            QCOMPARE(films[i].quality, QStringLiteral("3"));
        }
        // The borrower is not among the fields of the window, so the overwrite has to leave it as
        // it was: "paul" on the first record, none on the other.
        QCOMPARE(films[0].borrower, QStringLiteral("paul"));
        QCOMPARE(films[2].borrower, QString());
        QCOMPARE(films[1].title, QStringLiteral("seul"));
        QCOMPARE(films[1].description, QStringLiteral("Description de seul"));
        QCOMPARE(Form2->StatusBar1->PanelText(0), Added);
        VerifyEmpty(program);
    }

    void overwriteKeepingItsOwnLocationIsRefused()
    {
        Program program({SampleFilm("film")});
        program.Build();
        Open();
        // "r-film" is the place of the very record that would be overwritten. The location check
        // makes no exception for it and comes before the question, so the question is not reached.
        Fill(Form2, program.dialogs, Complete("film", "r-film"));
        Click(Form2->BitBtn1);
        QCOMPARE(program.dialogs.Messages(), QStringList{Clash});
        QVERIFY(program.dialogs.Texts("Question").isEmpty());
    }

    void overwriteCancelledChangesNothing()
    {
        Program program({SampleFilm("film")});
        program.Build();
        // Puts a known text in the status bar first. Without it, an untouched bar could not be
        // told from one that was cleared.
        Form2->StatusBar1->SetPanelText(0, Incomplete);
        const QList<Film> before = program.dir.Films();
        Open();
        Fill(Form2, program.dialogs, Complete("film", "ailleurs"));
        program.dialogs.Answer(false);
        Click(Form2->BitBtn1);
        QCOMPARE(program.dialogs.Texts("Question"), QStringList{Overwrite});
        const QList<Film> after = program.dir.Films();
        QCOMPARE(after.size(), 1);
        QCOMPARE(after[0].description, before[0].description);
        QCOMPARE(after[0].location, before[0].location);
        QCOMPARE(Form2->StatusBar1->PanelText(0), Incomplete);
        // After a cancel the title, the poster path and the star are still there, so the user can
        // change the entry and try again.
        QCOMPARE(Form2->Film->text(), QStringLiteral("film"));
        QCOMPARE(Form2->PosterPath, QStringLiteral("/films/affiche.jpg"));
        QVERIFY(Form2->Etoile3->isChecked());
    }

    void posterChoice()
    {
        Program program;
        program.Build();
        Open();
        const QString noPoster = program.StartDir() + "/image/logo.jpg";
        const QString green = program.StartDir() + "/image/hvert.gif";
        const QString orange = program.StartDir() + "/image/horange.gif";
        // Checks the four things that must agree after each step: the path, its display, the
        // indicator and the box. A failure leaves the lambda only, and the steps after it still
        // run.
        auto verifyState = [&](const QString &path, const QString &indicator, bool none) {
            QCOMPARE(Form2->PosterPath, path);
            QCOMPARE(Form2->Edit1->text(), path);
            QCOMPARE(Form2->Image1->PictureSource(), indicator);
            QCOMPARE(Form2->CheckBox1->isChecked(), none);
        };
        verifyState(QString(), orange, false);

        // No answer is queued for this click, which the script treats as a cancelled file dialog.
        Click(Form2->BitBtn3);   // cancelled: nothing changes
        verifyState(QString(), orange, false);
        program.dialogs.Answer("/a/b.jpg");
        Click(Form2->BitBtn3);
        verifyState("/a/b.jpg", green, false);
        // Declaring that there is no poster still sets a path, that of logo.jpg, so the indicator
        // turns green and the completeness check can pass.
        Click(Form2->CheckBox1);
        verifyState(noPoster, green, true);
        Click(Form2->CheckBox1);   // the picture chosen before is forgotten
        verifyState(QString(), orange, false);
        // Choosing a file while the box is checked must uncheck it, or the window would show a
        // poster and claim there is none.
        Click(Form2->CheckBox1);
        program.dialogs.Answer("/c/d.gif");
        Click(Form2->BitBtn3);
        verifyState("/c/d.gif", green, false);
        QVERIFY(Form2->Edit1->isReadOnly());
        // A dialog with another parent would not be tied to this window and could open behind it.
        for (const auto &asked : program.dialogs.asked)
            QCOMPARE(asked.parent, static_cast<QWidget *>(Form2));
    }

    void declaredDescriptionAndLocation()
    {
        Program program;
        program.Build();
        Open();
        // Both fields get typed text first, so the test can show that the boxes replace it and
        // that unchecking them leaves the fields empty instead of bringing it back.
        TypeInto(Form2->Memo1, "tapé");
        TypeInto(Form2->Ranger, "b2");
        Click(Form2->CheckBox2);
        QCOMPARE(Form2->Memo1->Text(), QStringLiteral("Description non disponible pour le moment !"));
        QVERIFY(Form2->Memo1->isReadOnly());
        Click(Form2->CheckBox3);
        QCOMPARE(Form2->Ranger->text(), QStringLiteral("?"));
        // CheckBox2 is released while CheckBox3 is still checked, which shows that each box
        // governs its own field.
        Click(Form2->CheckBox2);
        QVERIFY(Form2->Memo1->Text().isEmpty());
        QVERIFY(!Form2->Memo1->isReadOnly());
        Click(Form2->CheckBox3);
        QVERIFY(Form2->Ranger->text().isEmpty());
        QVERIFY(!Form2->Ranger->isReadOnly());
    }

    void typedText()
    {
        Program program;
        program.Build();
        Open();
        TypeInto(Form2->Film, "AZaz Éric");
        // Only the typed A and Z are made small. The accented capital goes through unchanged, so
        // "AZaz Éric" becomes "azaz Éric".
        QCOMPARE(Form2->Film->text(), QStringLiteral("azaz Éric"));
        QApplication::clipboard()->setText("COLLÉ");
        // Pasted text keeps its capitals, since the change to small letters applies to typed keys.
        QTest::keyClick(Form2->Ranger, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(Form2->Ranger->text(), QStringLiteral("COLLÉ"));
    }

    // Nothing is cut later: typing stops at the column's width, a longer
    // paste is refused whole, and the user is told either way.
    void textLongerThanItsColumn_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("pasted");
        QTest::newRow("typed title") << "Film"
                                     << "Film"
                                     << "Titre du film" << false;
        QTest::newRow("pasted title") << "Film"
                                      << "Film"
                                      << "Titre du film" << true;
        QTest::newRow("pasted location") << "Ranger"
                                         << "Ranger"
                                         << "Rangement" << true;
        QTest::newRow("pasted category") << "Type"
                                         << "Type"
                                         << "Catégorie" << true;
        // The control and the column have different names here, SonImage and ImgSon, which is why
        // the rows carry both. The third value is the field's name as the user reads it in the
        // message.
        QTest::newRow("pasted source") << "SonImage"
                                       << "ImgSon"
                                       << "Son / image" << true;
    }

    void textLongerThanItsColumn()
    {
        QFETCH(QString, edit);
        QFETCH(QString, column);
        QFETCH(QString, field);
        QFETCH(bool, pasted);
        Program program;
        program.Build();
        Open();
        QWidget *control = Form2->findChild<QWidget *>(edit);
        auto *box = qobject_cast<QComboBox *>(control);
        // The drop-down boxes are editable, and the keys and the paste have to go to their inner
        // line edit. A plain edit is used as it is.
        QLineEdit *line = box ? box->lineEdit() : qobject_cast<QLineEdit *>(control);
        QVERIFY(line);
        // The limit is read from the open table, not written here as a number, so the test follows
        // the column if its width changes.
        const int width = Form2->Table1->FieldByName(column).Size();
        QVERIFY(width > 0);
        // These six characters are the 6 in the sums below. They make a paste of exactly the
        // column's width, which would fit an empty edit, six characters too long.
        TypeInto(line, "debut ");
        if (pasted) {
            QApplication::clipboard()->setText(QString(width, 'y'));
            QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
            QCOMPARE(line->text(), QStringLiteral("debut "));   // refused whole, not cut
        } else {
            // Six keys more than fit: the edit takes width - 6 of them after "debut " and drops
            // the rest.
            TypeInto(line, QString(width, 'x'));
            QCOMPARE(line->text(), "debut " + QString(width - 6, 'x'));
        }
        const QString tooLong = QStringLiteral("Le texte est trop long pour le champ « %1 » : %2 caractères au plus.")
                                    .arg(field)
                                    .arg(width);
        // The message may arrive only once the event loop runs, so the check waits for it. Just
        // the first is compared, since typing runs on past the limit for several keys.
        QTRY_VERIFY(!program.dialogs.Messages().isEmpty());
        QCOMPARE(program.dialogs.Messages().first(), tooLong);
        QCOMPARE(program.dialogs.asked.first().parent, static_cast<QWidget *>(Form2));
        // What fits still goes in.
        QApplication::clipboard()->setText(QString(width - 6, 'z'));
        // After a refused paste the edit holds six characters, and width - 6 more fill it exactly.
        // In the typed row it is already full and keeps that length.
        QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(line->text().size(), width);
    }

    // The limit counts characters as the table stores them, composed: a
    // paste of the column's width in letters with their accents typed
    // after them fits, one more letter does not.
    void pasteCountsCharactersAsStored_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("field");
        QTest::newRow("title") << "Film"
                               << "Titre du film";
        QTest::newRow("location") << "Ranger"
                                  << "Rangement";
    }

    void pasteCountsCharactersAsStored()
    {
        QFETCH(QString, edit);
        QFETCH(QString, field);
        Program program;
        program.Build();
        Open();
        const bool title = edit == "Film";
        // The field under test is passed empty, so Fill leaves it alone and the paste goes into an
        // empty edit. The rest is complete, so the film can be added at the end.
        Fill(Form2, program.dialogs, Complete(title ? QString() : "titre", title ? "b1" : QString()));
        auto *line = Form2->findChild<QLineEdit *>(edit);
        QVERIFY(line);
        const int width = Form2->Table1->FieldByName(edit).Size();
        // Each letter is an e followed by a combining accent: two QChars in the edit but one é in
        // the table. The text is therefore twice the column's width in QChars and still fits.
        const QString accents = QStringLiteral("e\u0301").repeated(width);
        line->setFocus();

        // The added x makes width + 1 stored characters, one too many, so nothing of the paste is
        // taken.
        QApplication::clipboard()->setText(accents + "x");
        QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(line->text(), QString());
        QTRY_COMPARE(program.dialogs.Messages(),
                     QStringList{QStringLiteral("Le texte est trop long pour le champ « %1 » : %2 caractères au plus.")
                                     .arg(field)
                                     .arg(width)});
        program.dialogs.Clear();

        QApplication::clipboard()->setText(accents);
        QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
        // The edit keeps the text as pasted, accents apart. Composing happens on the way to the
        // table, where each pair is read back as U+00E9.
        QCOMPARE(line->text(), accents);
        Click(Form2->BitBtn1);
        QCOMPARE(program.dialogs.Messages(), QStringList());
        QCOMPARE(program.dialogs.Errors(), QStringList());
        const QList<Film> films = program.dir.Films();
        QCOMPARE(films.size(), 1);
        QCOMPARE(title ? films[0].title : films[0].location, QString(width, QChar(0xe9)));
    }

    // Pasted text that would break the export's lines or that the table
    // cannot hold is refused before anything is written, naming the field.
    void textThatCannotGoIntoItsField_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("message");
        QTest::newRow("tab in the title") << "Film"
                                          << "la\tmaison"
                                          << "Le champ « Titre du film » ne peut pas contenir de tabulation.";
        QTest::newRow("CR LF in the title") << "Film"
                                            << "la maison\r\ndes brumes"
                                            << "Le champ « Titre du film » ne peut pas contenir de retour à la ligne.";
        QTest::newRow("line feed in the location")
            << "Ranger"
            << "a\n1"
            << "Le champ « Rangement » ne peut pas contenir de retour à la ligne.";
        QTest::newRow("tab in the category") << "Type"
                                             << "Action\t"
                                             << "Le champ « Catégorie » ne peut pas contenir de tabulation.";
        QTest::newRow("tab in the source") << "SonImage"
                                           << "DVD\tRip"
                                           << "Le champ « Son / image » ne peut pas contenir de tabulation.";
        QTest::newRow("control character") << "Film"
                                           << "titre\x01"
                                           << "Le champ « Titre du film » ne peut pas contenir de caractère de "
                                              "contrôle (U+0001).";
        // No single character exists for q with a tilde, so composing leaves two code points, and
        // the combining tilde has no place in Windows-1252. The accented e of the other tests does
        // compose.
        QTest::newRow("accent with no letter of its own") << "Film"
                                                          << "q\u0303uatre"
                                                          << "Le champ « Titre du film » contient « q\u0303 », qui "
                                                             "ne peut pas être enregistré dans la table.";
    }

    void textThatCannotGoIntoItsField()
    {
        QFETCH(QString, edit);
        QFETCH(QString, pasted);
        QFETCH(QString, message);
        Program program({SampleFilm("existant")});
        program.Build();
        const QList<Film> before = program.dir.Films();
        Open();
        // Everything else is valid, so the one pasted field decides the outcome. The dialogs noted
        // so far are then dropped to leave only what the click on BitBtn1 brings.
        Fill(Form2, program.dialogs, Complete("titre", "b1"));
        program.dialogs.Clear();
        QWidget *control = Form2->findChild<QWidget *>(edit);
        auto *box = qobject_cast<QComboBox *>(control);
        QLineEdit *line = box ? box->lineEdit() : qobject_cast<QLineEdit *>(control);
        QVERIFY(line);
        line->setFocus();
        // Selecting the whole text lets the paste replace the earlier entry, so the edit holds
        // exactly the row's text.
        line->selectAll();
        QApplication::clipboard()->setText(pasted);
        QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
        // Unlike a text that is too long, a forbidden character is not stopped at the paste. The
        // edit takes it, and the check comes with BitBtn1.
        QCOMPARE(line->text(), pasted);
        Click(Form2->BitBtn1);
        QCOMPARE(program.dialogs.Messages(), QStringList{message});
        QVERIFY(program.dialogs.Errors().isEmpty());
        const QList<Film> after = program.dir.Films();
        QCOMPARE(after.size(), before.size());
        QCOMPARE(after[0].title, before[0].title);
        // The status bar gets neither Incomplete nor Added: this refusal speaks through the dialog
        // alone.
        QVERIFY(Form2->StatusBar1->PanelText(0).isEmpty());
        QCOMPARE(line->text(), pasted);   // kept for correction
    }

    // An accent typed after its letter is that accented letter: stored
    // composed, as a single character of the table's code page.
    void decomposedAccentsAreStoredComposed()
    {
        Program program;
        program.Build();
        Open();
        // TypeInto sends the combining accents as key events of their own, so the title reaches
        // the edit as five characters and is stored as the three of "été".
        Entry e = Complete(QStringLiteral("e\u0301te\u0301"), QStringLiteral("a\u0300 droite"));
        e.description = QStringLiteral("Ce\u0301sar");
        Fill(Form2, program.dialogs, e);
        Click(Form2->BitBtn1);
        QVERIFY(program.dialogs.Errors().isEmpty());
        const QList<Film> films = program.dir.Films();
        QCOMPARE(films.size(), 1);
        QCOMPARE(films[0].title, QStringLiteral("été"));
        QCOMPARE(films[0].location, QStringLiteral("à droite"));
        QCOMPARE(films[0].description, QStringLiteral("César"));
    }

    // The table keeps titles and locations without trailing blanks; the
    // checks compare them so, or a second record of the same title and
    // place slips in and the next "Modifier" rewrites both.
    void trailingBlanks_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("asked");   // the question or the message
        // With its blank dropped, the title matches the stored one, and "b2" is free, so the
        // question comes. In the row "both" the location "a1" is taken as well, and the location
        // check, being first, gives Clash.
        QTest::newRow("title") << "la maison des brumes "
                               << "b2" << Overwrite;
        QTest::newRow("location") << "autre film"
                                  << "a1 " << Clash;
        QTest::newRow("both") << "la maison des brumes "
                              << "a1 " << Clash;
    }

    void trailingBlanks()
    {
        QFETCH(QString, title);
        QFETCH(QString, location);
        QFETCH(QString, asked);
        Film stored = SampleFilm("la maison des brumes", "Fantastique");
        stored.location = "a1";
        Program program({stored});
        program.Build();
        Open();
        Fill(Form2, program.dialogs, Complete(title, location));
        program.dialogs.Clear();
        program.dialogs.Answer(false);   // no overwrite
        Click(Form2->BitBtn1);
        // The row's expected text also tells where to look: Overwrite is asked as a question,
        // Clash shown as a message.
        QCOMPARE(asked == Overwrite ? program.dialogs.Texts("Question") : program.dialogs.Messages(),
                 QStringList{asked});
        const QList<Film> films = program.dir.Films();
        QCOMPARE(films.size(), 1);
        QCOMPARE(films[0].category, QStringLiteral("Fantastique"));
        QCOMPARE(films[0].description, stored.description);
    }

    // A catalogue in a directory whose name Windows-1252 cannot write: the
    // no-poster path cannot be stored, and the message says it is that path.
    void noPosterPathTheTableCannotStore()
    {
        Program program;
        program.Build();
        DestroyWindows();
        // Windows-1252 has ó but neither Ł nor ź. The message names the first character that
        // fails, hence the check for Ł below.
        const QString odd = program.dir.File(QStringLiteral("Łódź"));
        QVERIFY(QDir().mkpath(odd + "/image"));
        // The table files are copied while no window is open on them, between DestroyWindows and
        // CreateWindows.
        for (const char *name : {"film.dbf", "film.dbt"})
            QVERIFY(QFile::copy(program.dir.File(name), odd + "/" + name));
        for (const QString &name : QDir(program.dir.File("image")).entryList(QDir::Files))
            QVERIFY(QFile::copy(program.dir.File("image/" + name), odd + "/image/" + name));
        // The current directory must change before the windows are created, for they take the
        // catalogue and the image folder from it. The expected path below starts with this
        // directory.
        QDir::setCurrent(odd);
        CreateWindows();
        Open();
        Entry e = Complete("titre", "b1");
        // Without a poster Fill opens no file dialog, so the path comes from CheckBox1 and lies in
        // the directory with the odd name.
        e.poster.clear();
        Fill(Form2, program.dialogs, e);
        Click(Form2->CheckBox1);
        Click(Form2->BitBtn1);
        QCOMPARE(program.dialogs.Errors().size(), 1);
        const QString path = odd + "/image/logo.jpg";
        QVERIFY2(program.dialogs.Errors().first().startsWith(
                     QStringLiteral("Le chemin de l'affiche « %1 » ne peut pas être enregistré. ").arg(path)),
                 qPrintable(program.dialogs.Errors().first()));
        QVERIFY(program.dialogs.Errors().first().contains(QStringLiteral("« Ł »")));
        // The table in use is now the copy in the odd directory, so it is read there with
        // TitlesIn.
        QCOMPARE(TitlesIn(odd).size(), 0);
        // Nothing was left half done: with a poster of its own the film goes in.
        program.dialogs.Answer("/films/affiche.jpg");
        // Only the poster is replaced. The second click on BitBtn1 succeeds because the failed one
        // kept the other fields.
        Click(Form2->BitBtn3);
        Click(Form2->BitBtn1);
        QCOMPARE(Form2->StatusBar1->PanelText(0), Added);
        QCOMPARE(TitlesIn(odd).size(), 1);
        QCOMPARE(TitlesIn(odd).first(), QStringLiteral("titre"));
    }

    // A table written elsewhere may keep the description in a text column.
    void descriptionOfLimitedWidth()
    {
        Program program;
        OpenOnTwentyCharacterDescriptions(program);
        TypeInto(Form2->Memo1, QString(25, 'a'));
        QCOMPARE(Form2->Memo1->Text(), QString(20, 'a'));
        Form2->Memo1->clear();
        TypeInto(Form2->Memo1, "debut");
        QApplication::clipboard()->setText(QString(30, 'b'));
        QTest::keyClick(Form2->Memo1, Qt::Key_V, Qt::ControlModifier);
        // The memo cuts a paste where the line edits refuse it whole: five characters are there,
        // so 15 of the 30 go in and make 20.
        QCOMPARE(Form2->Memo1->Text(), "debut" + QString(15, 'b'));
        // Cut, but not without a word.
        QTRY_VERIFY(!program.dialogs.Messages().isEmpty());
        const QStringList told = program.dialogs.Messages();
        // The typing and the paste may each have been reported. Turning the list into a set
        // ignores how often, but still demands that no other text was shown.
        QCOMPARE(
            QSet<QString>(told.begin(), told.end()),
            QSet<QString>{"Le texte est trop long pour le champ « Description du film » : 20 caractères au plus."});
        program.dialogs.Clear();
        Entry e = Complete("court", "c1");
        // The memo already holds the text under test, so Fill must not type a description after
        // it.
        e.description.clear();
        Fill(Form2, program.dialogs, e);
        Click(Form2->BitBtn1);
        QCOMPARE(Form2->StatusBar1->PanelText(0), Added);
        QCOMPARE(program.dir.Films().first().description, "debut" + QString(15, 'b'));
    }

    // In a text column the description's limit counts characters as the
    // table stores them too: letters composed, a line break as CR LF. What
    // the column cannot take is cut by whole letters, never an accent off
    // its letter.
    void descriptionOfLimitedWidthCountsAsStored_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<bool>("told");
        const QString accents = QStringLiteral("e\u0301").repeated(19);
        // One x and 19 accented letters make 20 stored characters, exactly the column's width,
        // though the edit holds 39 QChars. No message is due.
        QTest::newRow("accents after their letters, as wide as the column") << "x" + accents << "x" + accents << false;
        // Two plain letters and 19 accented ones make 21. The last e goes together with its
        // accent, leaving 2 + 18 = 20.
        QTest::newRow("one letter more") << "xy" + accents << "xy" + QStringLiteral("e\u0301").repeated(18) << true;
        // The line break counts as two characters, CR LF: 2 + 2 + 2 + 15 = 21, so one x is cut.
        // Counted as a single character it would seem to fit at 20.
        QTest::newRow("line break") << "ab\ncd" + QString(15, 'x') << "ab\ncd" + QString(14, 'x') << true;
    }

    void descriptionOfLimitedWidthCountsAsStored()
    {
        QFETCH(QString, pasted);
        QFETCH(QString, kept);
        QFETCH(bool, told);
        Program program;
        OpenOnTwentyCharacterDescriptions(program);
        Form2->Memo1->setFocus();
        QApplication::clipboard()->setText(pasted);
        QTest::keyClick(Form2->Memo1, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(Form2->Memo1->toPlainText(), kept);
        QCoreApplication::processEvents();
        // A paste is reported once, however much was cut, and not at all when everything fitted.
        QCOMPARE(program.dialogs.Messages().size(), told ? 1 : 0);
        program.dialogs.Clear();
        Entry e = Complete("court", "c1");
        e.description.clear();
        Fill(Form2, program.dialogs, e);
        Click(Form2->BitBtn1);
        QCOMPARE(program.dialogs.Errors(), QStringList());
        QCOMPARE(Form2->StatusBar1->PanelText(0), Added);
        // The kept text is brought to its stored form before comparing: letters composed and each
        // line break written as CR LF.
        QCOMPARE(program.dir.Films().first().description,
                 kept.normalized(QString::NormalizationForm_C).replace('\n', QStringLiteral("\r\n")));
    }

    void unstorableTextIsRefusedBeforeAnyWrite_data()
    {
        QTest::addColumn<int>("existing");
        // With no record the title is new and the film would be inserted. With two records of that
        // title the same click goes down the overwrite path.
        QTest::newRow("insert") << 0;
        QTest::newRow("overwrite of two records") << 2;
    }

    void unstorableTextIsRefusedBeforeAnyWrite()
    {
        QFETCH(int, existing);
        QList<Film> films;
        for (int i = 0; i < existing; ++i) {
            films << SampleFilm("omega");
            // The locations "0" and "1" keep the two records of one title apart.
            films.last().location = QString::number(i);
        }
        Program program(films);
        program.Build();
        const QList<Film> before = program.dir.Films();
        Open();
        // The title is fine; the description holds a letter Windows-1252 lacks.
        Entry e = Complete("omega", "?");
        e.description = QStringLiteral("Ωmega");
        Fill(Form2, program.dialogs, e);
        // This yes is for the overwrite row, so that the refusal is met after the user has agreed
        // and not avoided by a cancel.
        program.dialogs.Answer(true);
        Click(Form2->BitBtn1);
        // A description the code page cannot hold is reported as an error, whereas
        // textThatCannotGoIntoItsField expects a plain message for a title.
        QCOMPARE(program.dialogs.Errors().size(), 1);
        QVERIFY(program.dialogs.Errors().first().contains(QStringLiteral("Ω")));
        const QList<Film> after = program.dir.Films();
        QCOMPARE(after.size(), before.size());
        // Every record is compared, because an overwrite that failed halfway could have changed
        // the first and left the second.
        for (int i = 0; i < after.size(); ++i)
            QCOMPARE(after[i].description, before[i].description);
        QCOMPARE(Form2->Memo1->Text(), e.description);   // the input stays for correction
        QVERIFY(Form2->StatusBar1->PanelText(0).isEmpty());
    }

    void closeRefreshesTheMainWindow()
    {
        Program program({SampleFilm("a", "Action"), SampleFilm("b", "Western")});
        program.Build();
        // The filter leaves only "b" in the list, and it is selected and shown, so closing the
        // window has a selection and details to clear.
        Form1->ComboBox3->setCurrentIndex(FilterItems().indexOf("Western"));
        Form1->ApplyCategoryFilter();
        Form1->ListBox1->SetItemIndex(0);
        Form1->ShowSelectedFilm();
        Open();
        Entry e = Complete("c", "r-c");
        // The index is looked up in Categories(), the list of this window's box. FilterItems(),
        // used above, belongs to the main window's filter, and its indexes need not agree.
        e.category = Categories().indexOf("Western");
        Fill(Form2, program.dialogs, e);
        Click(Form2->BitBtn1);
        QCOMPARE(Form1->ListBox1->count(), 1);   // the add alone leaves the main window alone
        Click(Form2->BitBtn2);
        QTRY_VERIFY(!Form2->isVisible());
        // Closing drops the selection and empties the panel, and reloads the list with the filter
        // still on: "b" and the new "c" show, "a" of category Action does not.
        QCOMPARE(Form1->ListBox1->ItemIndex(), -1);
        QVERIFY(Form1->Panel1->text().isEmpty());
        QCOMPARE(Form1->ListBox1->count(), 2);
        QCOMPARE(Form1->ListBox1->Item(1), QStringLiteral("c"));

        // Leaves text in the hidden window to prove that opening it again clears the fields. The
        // status text of the last add is expected to survive.
        TypeInto(Form2->Film, "reste");
        Open();
        VerifyEmpty(program);
        QCOMPARE(Form2->StatusBar1->PanelText(0), Added);
    }

    // Through the main window's button, the modal loop and the real dialogs.
    void realDialogs()
    {
        Program program({SampleFilm("existant")});
        program.Build();
        // Taking the script away makes the program show its real dialogs. The script is put back
        // once the window has closed, before the results are checked.
        Dialogs::Install(nullptr);
        // Results are gathered in variables and checked after the modal loop. A failing check
        // inside the callback would return from it before BitBtn2 is clicked, and the window would
        // stay open and block the test.
        QString messageText, messageCaption, statusDuringMessage, questionCaption;
        QStringList filters;
        bool keptAfterMessage = false, askedToOverwrite = false;
        // The timer fires inside the modal loop that the click on Form1->BitBtn2 starts below, so
        // this code runs while the Add window is open.
        QTimer::singleShot(0, [&] {
            TypeInto(Form2->Film, "existant");
            // Each WhenModal is set up before the click that opens its dialog, since that click
            // does not return until the dialog is closed.
            WhenModal<QMessageBox>([&](QMessageBox *box) {
                messageText = box->text();
                messageCaption = box->windowTitle();
                // Read while the box is still open: the status bar is expected to get its text
                // only after the user has closed the message.
                statusDuringMessage = Form2->StatusBar1->PanelText(0);
                box->button(QMessageBox::Ok)->click();
            });
            Click(Form2->BitBtn1);
            // The box closing gives the window back its activation: no reset.
            QCoreApplication::processEvents();
            keptAfterMessage = Form2->Film->text() == "existant";

            WhenModal<QFileDialog>([&](QFileDialog *dialog) {
                filters = dialog->nameFilters();
                dialog->selectFile(program.StartDir() + "/image/logo.jpg");
                // QFileDialog::accept is protected, so it is called by name through the
                // meta-object system.
                QMetaObject::invokeMethod(dialog, "accept");
            });
            Click(Form2->BitBtn3);
            TypeInto(Form2->Memo1, "nouvelle");
            TypeInto(Form2->Ranger, "ailleurs");
            Pick(Form2->SonImage, 1);
            Pick(Form2->Type, 0);
            Click(Form2->Etoile2);
            WhenModal<QMessageBox>([&](QMessageBox *box) {
                askedToOverwrite = box->text() == Overwrite;
                questionCaption = box->windowTitle();
                box->button(QMessageBox::Ok)->click();
            });
            Click(Form2->BitBtn1);
            // Closes the Add window, which ends the modal loop and lets the click on
            // Form1->BitBtn2 return.
            Click(Form2->BitBtn2);
        });
        Form1->BitBtn2->click();   // returns once the window has closed
        Dialogs::Install(&program.dialogs);

        QCOMPARE(messageText, Incomplete);
        QCOMPARE(messageCaption, QStringLiteral("Filmorel"));
        QVERIFY(statusDuringMessage.isEmpty());
        QVERIFY(keptAfterMessage);
        QVERIFY(askedToOverwrite);
        QVERIFY(questionCaption.isEmpty());   // the question has no caption of its own
        // so the window system shows the program's name, as it is spelt.
        QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("Filmorel"));
        for (const char *ext : {"bmp", "ico", "jpg", "jpeg", "gif"})
            QVERIFY2(filters.first().contains("*." + QString(ext)), qPrintable(ext));
        // The filter must also offer each extension the picture code lists, so a format added
        // there cannot be forgotten in the dialog.
        for (const QString &ext : PictureExtensions())
            QVERIFY(filters.first().contains("*." + ext));
        const QList<Film> films = program.dir.Films();
        // Still one record: answering Ok to the question rewrote "existant" and added nothing.
        QCOMPARE(films.size(), 1);
        QCOMPARE(films[0].description, QStringLiteral("nouvelle"));
        QCOMPARE(films[0].poster, program.StartDir() + "/image/logo.jpg");
        QCOMPARE(films[0].source, QStringLiteral("Screemer"));
        QCOMPARE(films[0].quality, QStringLiteral("2"));
        QVERIFY(!Form2->isVisible());
        QCOMPARE(Form2->StatusBar1->PanelText(0), Added);
    }
};

FILMOREL_TEST_MAIN(TestAdd)
#include "tst_add.moc"
