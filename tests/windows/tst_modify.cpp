// The Modify window: loading the selected film, its checks against the
// other films, the update and the refresh of the main window.
#include "tests/windows/FilmRecordDriver.h"
#include "windows/Main_Modif.h"

#include <QMenu>

namespace {
const QString Clash = QStringLiteral("Impossible un film est déjà rangé à cet emplacement");
const QString TitleClash = QStringLiteral("Impossible un film comporte déjà ce titre");
const QString Incomplete = QStringLiteral("Verifiez vos champs");
// Stored in the description field itself: a film whose description equals this text is loaded as
// one declared without a description.
const QString NoDescription = QStringLiteral("Description non disponible pour le moment !");

// As the list's "Modifier" command does: the menu's opening shows the
// selected film, then the window is shown and loads it.
void Open(const QString &title)
{
    int row = 0;
    // Stops at the first row with the title, so of two films with the same title the first is
    // opened. If there is none, row ends equal to count() and the check below fails.
    while (row < Form1->ListBox1->count() && Form1->ListBox1->Item(row) != title)
        ++row;
    QVERIFY(row < Form1->ListBox1->count());
    Form1->ListBox1->SetItemIndex(row);
    Form1->ShowSelectedFilm();
    Form4->show();
    // Called directly, so the film is loaded when Open() returns, whether or not the window system
    // activates the window. show() does not block, which lets a test go on to type and click.
    Form4->FormActivate();
}

// For the buttons that may close the window, so that a test can check isVisible() and the main
// window straight after. The check boxes and stars, which close nothing, are clicked with Click()
// alone.
void Press(QAbstractButton *button)
{
    Click(button);
    QCoreApplication::processEvents();   // a close takes effect after the handler
}

// Gives definite values to fields the window has to load or carry through a save: the second
// source in the box, two stars, a poster path and a borrower.
Film Lent()
{
    Film f = SampleFilm("prete", "Policier", "paul");
    f.poster = "/films/prete.jpg";
    f.source = "Screemer";
    f.quality = "2";
    return f;
}
}

// The tests open a film in Form4 through Open(), change the controls, then press BitBtn1 to save
// or BitBtn2 to cancel. What was stored is read back through program.dir, and what was asked or
// reported through program.dialogs. Within a test Form4 stays the same object from one opening to
// the next, so controls can still hold what an earlier film left; several tests depend on this.
class TestModify : public QObject
{
    Q_OBJECT

private slots:
    void looks()
    {
        Program program;
        program.Build();
        QCOMPARE(Form4->windowTitle(), QStringLiteral("Modification d'une fiche d'un Divx"));
        QCOMPARE(Form4->BitBtn1->text(), QStringLiteral("&Modifier"));
        QCOMPARE(Form4->BitBtn2->text(), QStringLiteral("&Annuler"));
        QCOMPARE(Form4->BitBtn3->text(), QStringLiteral("&Changer affiche"));
        QCOMPARE(Form4->size(), QSize(542, 407));
        QVERIFY(!Form4->windowFlags().testFlag(Qt::WindowCloseButtonHint));
        // The background and the status bar share the height: 388 + 19 = 407. After the resize
        // below to 700 by 500 the bar keeps its 19 and the background gets 500 - 19 = 481.
        QCOMPARE(Form4->Image15->geometry(), QRect(0, 0, 542, 388));
        QCOMPARE(Form4->StatusBar1->geometry(), QRect(0, 388, 542, 19));

        // Sizeable: the controls stay, the background and the status bar follow.
        QVERIFY(Form4->minimumSize() != Form4->maximumSize());
        Form4->show();
        Form4->resize(700, 500);
        QCOMPARE(Form4->Image15->geometry(), QRect(0, 0, 700, 481));
        QCOMPARE(Form4->StatusBar1->geometry(), QRect(0, 481, 700, 19));
        QCOMPARE(Form4->BitBtn2->geometry(), QRect(376, 336, 121, 41));
    }

    void loadsAndRewritesALentFilm()
    {
        Program program({SampleFilm("avant"), Lent(), SampleFilm("apres")});
        program.Build();
        Open("prete");
        QCOMPARE(Form4->SelectedIndex, 1);
        QCOMPARE(Form4->Film->text(), QStringLiteral("prete"));
        QCOMPARE(Form4->Memo1->Text(), QStringLiteral("Description de prete"));
        QVERIFY(!Form4->Memo1->isReadOnly());
        QCOMPARE(Form4->SonImage->ItemIndex(), 1);
        QCOMPARE(Form4->Type->Text(), QStringLiteral("Policier"));
        QCOMPARE(Form4->Ranger->text(), QStringLiteral("r-prete"));
        QVERIFY(Form4->Etoile2->isChecked());
        QCOMPARE(Form4->PosterPath, QStringLiteral("/films/prete.jpg"));
        QCOMPARE(Form4->Edit1->text(), Form4->PosterPath);
        QVERIFY(!Form4->CheckBox1->isChecked());
        QCOMPARE(Form4->Image1->PictureSource(), program.StartDir() + "/image/hvert.gif");
        // Kept apart from the edited fields: they hold the values as loaded, even after the user
        // types another title.
        QCOMPARE(Form4->OriginalTitle, QStringLiteral("prete"));
        QCOMPARE(Form4->OriginalLocation, QStringLiteral("r-prete"));

        // Unchanged: its own title and location never clash.
        const QList<Film> before = program.dir.Films();
        Press(Form4->BitBtn1);
        QVERIFY(program.dialogs.asked.isEmpty());
        QVERIFY(!Form4->isVisible());
        const QList<Film> after = program.dir.Films();
        QCOMPARE(after[1].borrower, QStringLiteral("paul"));
        QCOMPARE(after[1].title, before[1].title);
        QCOMPARE(after[1].poster, before[1].poster);
        QCOMPARE(after[1].quality, QStringLiteral("2"));
        QCOMPARE(Form1->StatusBar1->PanelText(0), QStringLiteral("Film Modifié"));
        QCOMPARE(Form1->ListBox1->ItemIndex(), -1);
        QVERIFY(Form1->Panel1->text().isEmpty());
    }

    void loadsTheNoPosterChoice_data()
    {
        QTest::addColumn<QString>("poster");   // relative to the start-up directory, or absolute
        QTest::addColumn<bool>("noPoster");
        // The poster counts as the no-poster choice only when its whole path is the logo of this
        // start-up directory; the same file name elsewhere is an ordinary picture.
        QTest::newRow("this start-up directory") << "/image/logo.jpg" << true;
        QTest::newRow("another start-up directory") << "//ailleurs/image/logo.jpg" << false;
    }

    void loadsTheNoPosterChoice()
    {
        QFETCH(QString, poster);
        QFETCH(bool, noPoster);
        Program program;
        program.Build();
        // A double slash marks an absolute path and loses its first character:
        // "//ailleurs/image/logo.jpg" becomes "/ailleurs/image/logo.jpg". Any other value is
        // appended to the start-up directory.
        const QString path = poster.startsWith("//") ? poster.mid(1) : program.StartDir() + poster;
        Film f = SampleFilm("film");
        f.poster = path;
        // Added here rather than passed to Program, since the poster path is made from the
        // program's own start-up directory. The main list was filled without the film, so it is
        // reloaded before Open() looks for the title.
        program.dir.Add({f});
        Form1->ReloadAllTitles();
        Open("film");
        QCOMPARE(Form4->CheckBox1->isChecked(), noPoster);
        QCOMPARE(Form4->PosterPath, path);
        QCOMPARE(Form4->Edit1->text(), path);
        QCOMPARE(Form4->Image1->PictureSource(), program.StartDir() + "/image/hvert.gif");

        // Closing forgets the no-poster choice, not a chosen picture.
        Press(Form4->BitBtn2);
        QVERIFY(!Form4->CheckBox1->isChecked());
        QCOMPARE(Form4->PosterPath, noPoster ? QString() : path);
    }

    void loadsDeclaredDescriptionAndLocation()
    {
        // A location of "?" and the fixed description text are how a film says it has neither;
        // loading it must tick both boxes and lock both fields.
        Film declared = SampleFilm("declare");
        declared.description = NoDescription;
        declared.location = "?";
        Program program({declared, SampleFilm("range")});
        program.Build();
        Open("declare");
        QVERIFY(Form4->CheckBox2->isChecked());
        QVERIFY(Form4->Memo1->isReadOnly());
        QVERIFY(Form4->CheckBox3->isChecked());
        QCOMPARE(Form4->Ranger->text(), QStringLiteral("?"));
        QVERIFY(Form4->Ranger->isReadOnly());
        Click(Form4->CheckBox2);
        QVERIFY(Form4->Memo1->Text().isEmpty());
        QVERIFY(!Form4->Memo1->isReadOnly());
        Click(Form4->CheckBox2);
        Press(Form4->BitBtn2);
        QVERIFY(!Form4->CheckBox2->isChecked());   // closing resets the description box
        QVERIFY(Form4->Memo1->Text().isEmpty());

        // The same window now loads a film that has both, so the locks and ticks left by the first
        // one must be gone.
        Open("range");
        QVERIFY(!Form4->CheckBox3->isChecked());
        QVERIFY(!Form4->Ranger->isReadOnly());
        QCOMPARE(Form4->Ranger->text(), QStringLiteral("r-range"));
        QVERIFY(!Form4->Memo1->isReadOnly());
    }

    // The boxes step from their first item to the stored text; a text no
    // item carries leaves none selected, and the field check asks for one.
    void sourceAndCategoryStepping_data()
    {
        QTest::addColumn<QString>("previousType");   // empty: first showing
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("typeIndex");
        QTest::addColumn<int>("sourceIndex");
        // An empty category does not move the box, so the outcome depends on what it held: nothing
        // (-1) on the first showing, but 15, the place of Western, after a Western film.
        QTest::newRow("empty category, first showing") << ""
                                                       << ""
                                                       << "Screemer" << -1 << 1;
        QTest::newRow("empty category after another film") << "Western"
                                                           << ""
                                                           << "Screemer" << 15 << 1;
        // Stepping starts again from the first item, so Action is found at 0 even though the box
        // stood further on at Western.
        QTest::newRow("back to the first item") << "Western"
                                                << "Action"
                                                << "DVD Rip" << 0 << 0;
        QTest::newRow("unknown category") << "Western"
                                          << "Opéra"
                                          << "DVD Rip" << -1 << 0;
        QTest::newRow("unknown source") << ""
                                        << "Action"
                                        << "VHS" << 0 << -1;
    }

    void sourceAndCategoryStepping()
    {
        QFETCH(QString, previousType);
        QFETCH(QString, type);
        QFETCH(QString, source);
        QFETCH(int, typeIndex);
        QFETCH(int, sourceIndex);
        Film f = SampleFilm("film", type);
        f.source = source;
        Program program({SampleFilm("avant", previousType), f});
        program.Build();
        // Opening and cancelling another film leaves its category in the box. An empty
        // previousType skips this, so the film is then the first one the window shows.
        if (!previousType.isEmpty()) {
            Open("avant");
            Press(Form4->BitBtn2);
        }
        Open("film");
        QCOMPARE(Form4->Type->ItemIndex(), typeIndex);
        QCOMPARE(Form4->SonImage->ItemIndex(), sourceIndex);
        Press(Form4->BitBtn1);
        // Both boxes need a selected item for the save to go through. "Opéra" gives -1 and is
        // refused; the empty category after Western keeps 15 and is accepted.
        const bool complete = typeIndex != -1 && sourceIndex != -1;
        QCOMPARE(program.dialogs.Messages(), complete ? QStringList() : QStringList{Incomplete});
        QCOMPARE(Form4->StatusBar1->PanelText(0), complete ? QString() : Incomplete);
        QCOMPARE(Form4->isVisible(), !complete);
    }

    void checksAgainstTheOtherFilms_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("refusal");
        // An empty title or location means the field is left as loaded, and an empty refusal means
        // the save must succeed.
        QTest::newRow("own title and location") << ""
                                                << ""
                                                << "";
        QTest::newRow("another film's title") << "autre"
                                              << "" << TitleClash;
        QTest::newRow("another film's location") << ""
                                                 << "r-autre" << Clash;
        QTest::newRow("both: the location first") << "autre"
                                                  << "r-autre" << Clash;
        // The film perdu has "?" too: it means no location, so two films may share it without a
        // clash.
        QTest::newRow("no location") << ""
                                     << "?"
                                     << "";
        QTest::newRow("new title and location") << "neuf"
                                                << "cave"
                                                << "";
        // Compared as the table keeps them: a trailing blank makes no other title.
        QTest::newRow("another film's title, trailing blank") << "autre "
                                                              << "" << TitleClash;
        QTest::newRow("another film's location, trailing blank") << ""
                                                                 << "r-autre  " << Clash;
        QTest::newRow("own title, trailing blank") << "film "
                                                   << ""
                                                   << "";
        QTest::newRow("own location, trailing blank") << ""
                                                      << "r-film "
                                                      << "";
    }

    void checksAgainstTheOtherFilms()
    {
        QFETCH(QString, title);
        QFETCH(QString, location);
        QFETCH(QString, refusal);
        Film lost = SampleFilm("perdu");
        lost.location = "?";
        Program program({SampleFilm("film"), SampleFilm("autre"), lost});
        program.Build();
        const QList<Film> before = program.dir.Films();
        Open("film");
        if (!title.isEmpty()) {
            Form4->Film->clear();
            TypeInto(Form4->Film, title);
        }
        if (location == "?")
            Click(Form4->CheckBox3);
        else if (!location.isEmpty()) {
            Form4->Ranger->clear();
            TypeInto(Form4->Ranger, location);
        }
        Press(Form4->BitBtn1);
        const QList<Film> after = program.dir.Films();
        // A refusal must leave things as they were: the window stays open, the record keeps its
        // title and location, and the main window reports nothing.
        if (!refusal.isEmpty()) {
            QCOMPARE(program.dialogs.Messages(), QStringList{refusal});
            QVERIFY(Form4->isVisible());
            QCOMPARE(after[0].title, before[0].title);
            QCOMPARE(after[0].location, before[0].location);
            QVERIFY(Form1->StatusBar1->PanelText(0).isEmpty());
            return;
        }
        QVERIFY(program.dialogs.asked.isEmpty());
        QVERIFY(!Form4->isVisible());
        QCOMPARE(after.size(), before.size());
        // What is stored has no outer blanks: "film " comes back as "film" and "r-film " as
        // "r-film".
        QCOMPARE(after[0].title, title.isEmpty() ? QStringLiteral("film") : title.trimmed());
        QCOMPARE(after[0].location, location.isEmpty() ? QStringLiteral("r-film") : location.trimmed());
        QCOMPARE(after[1].title, QStringLiteral("autre"));
        QCOMPARE(after[1].location, QStringLiteral("r-autre"));
        QCOMPARE(after[1].description, QStringLiteral("Description de autre"));
        // Under "Tout" the refilled list shows the film at its place.
        QCOMPARE(Form1->ListBox1->Item(0), after[0].title);
    }

    void categoryChangedUnderAFilter()
    {
        Program program({SampleFilm("a"), SampleFilm("b"), SampleFilm("c"), SampleFilm("w", "Western")});
        program.Build();
        // Under this filter the list holds a, b and c but not w. Once b becomes a Western it drops
        // out, and c moves up from row 2 to row 1.
        Form1->ComboBox3->setCurrentIndex(FilterItems().indexOf("Action"));
        Form1->ApplyCategoryFilter();
        Open("b");
        QCOMPARE(Form4->SelectedIndex, 1);
        Pick(Form4->Type, Categories().indexOf("Western"));
        Press(Form4->BitBtn1);
        const QList<Film> films = program.dir.Films();
        QCOMPARE(films[1].category, QStringLiteral("Western"));
        // c follows b in the filtered list, so it is the record a save would hit if it went on
        // writing after b had left the filter.
        QCOMPARE(films[2].title, QStringLiteral("c"));
        QCOMPARE(films[2].category, QStringLiteral("Action"));
        QCOMPARE(films[2].description, QStringLiteral("Description de c"));
        QCOMPARE(Form1->ListBox1->count(), 2);
        QCOMPARE(Form1->ListBox1->Item(1), QStringLiteral("c"));
        QCOMPARE(Form1->ListBox1->ItemIndex(), -1);
    }

    // Another Filmorel changes or deletes the film while this window has it
    // open, then the user here changes only the location and saves.
    void changedElsewhereMeanwhile_data()
    {
        QTest::addColumn<QString>("elsewhere");   // "edit" or "delete"
        QTest::addColumn<bool>("replace");        // the answer to the question
        // The answer false keeps the other program's record and reloads it. For the deletion no
        // question is expected, so the value there plays no part.
        QTest::newRow("edited, keep theirs and reload") << "edit" << false;
        QTest::newRow("edited, replace with ours") << "edit" << true;
        QTest::newRow("deleted") << "delete" << false;
    }

    void changedElsewhereMeanwhile()
    {
        QFETCH(QString, elsewhere);
        QFETCH(bool, replace);
        Program program({SampleFilm("avant"), SampleFilm("disputé"), SampleFilm("apres")});
        program.Build();
        Open("disputé");
        {
            // A second Table on the same film.dbf plays the other program. It has a block of its
            // own so that it is destroyed before the window saves.
            Table other;
            other.SetDatabaseName(program.dir.Path());
            other.SetTableName("film.dbf");
            other.SetActive(true);
            QVERIFY(SeekTitle(other, "disputé"));
            other.Edit();
            if (elsewhere == "delete") {
                other.Delete();
            } else {
                other.FieldByName("Descrip").SetAsString("La description de l'autre");
                other.FieldByName("Qualiter").SetAsString("4");
                other.Post();
            }
        }
        // Read after the outside change and before the save, so it is the state that must survive
        // when the user keeps theirs, or when the film is gone.
        const QList<Film> theirs = program.dir.Films();
        Form4->Ranger->clear();
        TypeInto(Form4->Ranger, "nouvelle place");
        program.dialogs.Answer(replace);
        Press(Form4->BitBtn1);

        const QList<Film> after = program.dir.Films();
        if (elsewhere == "delete") {
            QCOMPARE(program.dialogs.Messages().size(), 1);
            QVERIFY(program.dialogs.Messages()[0].contains("a été supprimé par un autre programme"));
            QCOMPARE(after, theirs);
            QVERIFY(!Form4->isVisible());
            QCOMPARE(Form1->ListBox1->count(), 2);
            return;
        }
        QCOMPARE(program.dialogs.Texts("Question").size(), 1);
        QVERIFY(program.dialogs.Texts("Question")[0].contains("modifiée par un autre programme"));
        // Keeping theirs writes nothing and loads the record anew: their description and four
        // stars appear, and the location typed here gives way to the stored one.
        if (!replace) {
            QCOMPARE(after, theirs);
            QVERIFY(Form4->isVisible());
            QCOMPARE(Form4->Memo1->Text(), QStringLiteral("La description de l'autre"));
            QVERIFY(Form4->Etoile4->isChecked());
            QCOMPARE(Form4->Ranger->text(), theirs[1].location);
            // Saved again now, nothing is asked: the window shows what is stored.
            program.dialogs.Clear();
            Press(Form4->BitBtn1);
            QVERIFY(program.dialogs.asked.isEmpty());
            QCOMPARE(program.dir.Films(), theirs);
        } else {
            QCOMPARE(after[1].location, QStringLiteral("nouvelle place"));
            // Replacing writes more than the location the user changed: the other program's
            // description is overwritten by the one this window loaded at the start.
            QCOMPARE(after[1].description, SampleFilm("disputé").description);
            QVERIFY(!Form4->isVisible());
        }
    }

    void severalRecordsWithTheTitle()
    {
        Film first = SampleFilm("double", "Action", "paul");
        Film second = SampleFilm("double", "Western");
        // A location of its own, so that finding r-double in both records afterwards proves the
        // second was written too.
        second.location = "r-double-2";
        Program program({first, second});
        program.Build();
        Open("double");
        QCOMPARE(Form4->Type->Text(), QStringLiteral("Action"));   // the first in table order
        Form4->Memo1->clear();
        TypeInto(Form4->Memo1, "commune");
        Press(Form4->BitBtn1);
        const QList<Film> films = program.dir.Films();
        // One save writes the window's fields to each record with the title, while the loans,
        // which are not among them, stay separate: paul for the first, nobody for the second.
        for (const Film &f : films) {
            QCOMPARE(f.description, QStringLiteral("commune"));
            QCOMPARE(f.location, QStringLiteral("r-double"));
            QCOMPARE(f.category, QStringLiteral("Action"));
        }
        QCOMPARE(films[0].borrower, QStringLiteral("paul"));
        QCOMPARE(films[1].borrower, QString());
    }

    void cancelWritesNothing()
    {
        Program program;
        program.Build();
        Film without = SampleFilm("film");
        without.poster = program.StartDir() + "/image/logo.jpg";
        without.description = NoDescription;
        program.dir.Add({without});
        Form1->ReloadAllTitles();
        const QList<Film> before = program.dir.Films();
        Open("film");
        TypeInto(Form4->Film, "x");
        Click(Form4->Etoile4);
        program.dir.Add({SampleFilm("arrive")});   // shows once the list is refilled
        Press(Form4->BitBtn2);
        QVERIFY(!Form4->isVisible());
        const QList<Film> after = program.dir.Films();
        QCOMPARE(after[0].title, before[0].title);
        QCOMPARE(after[0].quality, before[0].quality);
        QVERIFY(Form1->StatusBar1->PanelText(0).isEmpty());
        // Two rows prove that cancelling refills the list too, as arrive was added to the table
        // after the list was loaded.
        QCOMPARE(Form1->ListBox1->count(), 2);
        QCOMPARE(Form1->ListBox1->ItemIndex(), -1);
        // Closing resets the poster and description boxes only.
        QVERIFY(!Form4->CheckBox1->isChecked());
        QVERIFY(Form4->PosterPath.isEmpty());
        QCOMPARE(Form4->Image1->PictureSource(), program.StartDir() + "/image/horange.gif");
        QVERIFY(!Form4->CheckBox2->isChecked());
        QVERIFY(!Form4->Memo1->isReadOnly());
        QVERIFY(Form4->Memo1->Text().isEmpty());
        QCOMPARE(Form4->Film->text(), QStringLiteral("filmx"));
        QVERIFY(Form4->Etoile4->isChecked());
    }

    void unstorableTextIsRefused()
    {
        Program program({SampleFilm("film")});
        program.Build();
        const QList<Film> before = program.dir.Films();
        Open("film");
        Form4->Memo1->clear();
        // The Greek capital omega cannot be stored in this table, so the save has to end in one
        // error, with the stored description unchanged and the window still open.
        TypeInto(Form4->Memo1, QStringLiteral("Ωmega"));
        Press(Form4->BitBtn1);
        QCOMPARE(program.dialogs.Errors().size(), 1);
        QCOMPARE(program.dir.Films()[0].description, before[0].description);
        QVERIFY(Form4->isVisible());
        QVERIFY(Form1->StatusBar1->PanelText(0).isEmpty());
    }

    // Through the list's context menu and the modal loop, with the real message box.
    void fromTheContextMenuWithTheRealMessageBox()
    {
        Program program({SampleFilm("film"), SampleFilm("autre")});
        program.Build();
        Dialogs::Install(nullptr);
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        TListBox *list = Form1->ListBox1;
        // ItemRect() is relative to the list's viewport, while the clicks are sent to the whole
        // window, so the point is converted to its coordinates.
        const QPoint first = list->viewport()->mapTo(Form1, list->ItemRect(0).center());
        QTest::mouseClick(Form1->windowHandle(), Qt::LeftButton, {}, first);
        QTest::mouseClick(Form1->windowHandle(), Qt::RightButton, {}, first);
        QMenu *menu = Form1->PopupMenu1;
        QTRY_VERIFY(menu->isVisible());
        QString text, caption, titleAfterBox;
        // Queued before the menu command is clicked, because that click does not return until the
        // window has closed. The timer fires inside the window's modal loop and plays the user
        // there.
        QTimer::singleShot(0, [&] {
            Form4->Film->clear();
            TypeInto(Form4->Film, "autre");
            // Prepared ahead of the save for the same reason: the click on BitBtn1 waits until the
            // real message box is answered.
            WhenModal<QMessageBox>([&](QMessageBox *box) {
                text = box->text();
                caption = box->windowTitle();
                box->button(QMessageBox::Ok)->click();
            });
            Click(Form4->BitBtn1);
            QCoreApplication::processEvents();
            titleAfterBox = Form4->Film->text();   // not loaded again
            Click(Form4->BitBtn2);
        });
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(Form1->Mofifier1).center());
        QVERIFY(!Form4->isVisible());
        // Put back before the comparisons, which would return from the test at once on a failure.
        Dialogs::Install(&program.dialogs);
        QCOMPARE(text, TitleClash);
        QCOMPARE(caption, QStringLiteral("Filmorel"));
        QCOMPARE(titleAfterBox, QStringLiteral("autre"));
        QCOMPARE(Form4->OriginalTitle, QStringLiteral("film"));
        QCOMPARE(program.dir.Films()[0].title, QStringLiteral("film"));
    }
};

FILMOREL_TEST_MAIN(TestModify)
#include "tst_modify.moc"
