// The details pane: what a click on a title shows, which picture failures
// fall back and which end the handler, and the description rolled over the
// poster.
#include "tests/support/Program.h"

#include <QAccessible>
#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <sys/stat.h>

namespace {
// Clicks the control that stands at pos in the main window, as a user does.
void ClickAt(const QPoint &pos)
{
    // childAt gives the topmost visible child at that point, so the same pos reaches the poster
    // while the description is rolled up and the box once it covers the poster.
    QWidget *target = Form1->childAt(pos);
    QVERIFY(target);
    // mouseClick wants coordinates in the target's own frame, and mapFrom converts them from the
    // main window's. Form1 must be an ancestor of target, which childAt ensures.
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(Form1, pos));
}
// A point of the main window that lies on the poster and also inside the unrolled description,
// QRect(8, 24, 177, 273), which spans x 8 to 184 and y 24 to 296. One spot can therefore both open
// and close the box.
const QPoint posterSpot(90, 150);

// Writes a small plain picture into the catalogue folder and returns its full path, ready to be
// stored as a film's poster. The format is given apart from the name, so the extension does not
// decide how the file is encoded. A subfolder in name must exist beforehand.
QString MakePoster(const CatalogueDir &dir, const QString &name, const char *format)
{
    QImage image(40, 60, QImage::Format_RGB32);
    image.fill(Qt::darkRed);
    const QString path = dir.File(name);
    image.save(path, format);
    return path;
}
}

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the rows for
// the slot of the same name, which then runs once per row. Each test builds its own Program, so no
// selection or open box carries over from one to the next.
class TestDetails : public QObject
{
    Q_OBJECT
private slots:
    void clickShowsEveryColumn();
    void lentFilmShowsBorrower();
    void poster_data();
    void poster();
    void movedCatalogueShowsItsPosters_data();
    void movedCatalogueShowsItsPosters();
    void missingStarPictureEndsTheHandler();
    void missingDefaultPosterAfterFailedPoster();
    void unknownQualityKeepsStars();
    void duplicateTitlesShowTheFirst();
    void descriptionRollsOverThePoster();
    void descriptionWithNothingSelected();
    void descriptionOfOneLongLine_data();
    void descriptionOfOneLongLine();
    void keyboardSelectionShowsTheFilm();
    void screenReaderReadsTheValues_data();
    void screenReaderReadsTheValues();
    void screenReaderSaysTheStarsInTheirNumber_data();
    void screenReaderSaysTheStarsInTheirNumber();
};

void TestDetails::clickShowsEveryColumn()
{
    // Declared before program, which receives its address: locals are destroyed in reverse order,
    // so the folder outlives the program that uses it.
    CatalogueDir dir(CatalogueDir::ProgramFolder);
    const QString poster = MakePoster(dir, "affiche.png", "PNG");
    // The Film fields come in the order title, poster, description, category, location, source,
    // quality, borrower. The film stands in row 1, behind another, so that showing the first row
    // by mistake would fail. The empty borrower is what gives "Dispo." and the hvert picture
    // below.
    Program program({SampleFilm("avant"), Film{"la rivière", poster, "Première ligne\r\nDeuxième ligne", "Aventure",
                                               "a12", "DVD Rip / Son Screemer", "4", ""}},
                    &dir);
    QVERIFY(program.Start());
    program.ClickTitle(1);
    QCOMPARE(Form1->ListBox1->ItemIndex(), 1);
    QCOMPARE(Form1->Image1->PictureSource(), poster);
    QCOMPARE(Form1->Panel1->text(), QStringLiteral("la rivière"));
    QCOMPARE(Form1->Label2->text(), QStringLiteral("Aventure"));
    QCOMPARE(Form1->Label3->text(), QStringLiteral("a12"));
    QCOMPARE(Form1->Label11->text(), QStringLiteral("DVD Rip / Son Screemer"));
    QCOMPARE(Form1->qualite->PictureSource(), Form1->StartDir + "/image/etoile4.gif");
    QVERIFY(Form1->dispo->isVisible());
    QCOMPARE(Form1->dispo->PictureSource(), Form1->StartDir + "/image/hvert.gif");
    QCOMPARE(Form1->Label10->text(), QStringLiteral("Dispo."));
    // The line break must come back as the same \r\n that was stored, both from the box and from
    // LastDescription.
    QCOMPARE(Form1->Memo1->Text(), QStringLiteral("Première ligne\r\nDeuxième ligne"));
    QCOMPARE(LastDescription, QStringLiteral("Première ligne\r\nDeuxième ligne"));
    // The cursor is left on the film shown: the context menu reads it.
    QCOMPARE(Form1->Table1->FieldByName("Film").AsString(), QStringLiteral("la rivière"));
    QVERIFY(program.dialogs.asked.isEmpty());
}

void TestDetails::lentFilmShowsBorrower()
{
    // The third argument of SampleFilm is the borrower. A name there replaces "Dispo." and
    // switches the picture from hvert to horange.
    Program program({SampleFilm("prêté", "Action", "Mon Frère")});
    QVERIFY(program.Start());
    program.ClickTitle(0);
    QCOMPARE(Form1->dispo->PictureSource(), Form1->StartDir + "/image/horange.gif");
    QCOMPARE(Form1->Label10->text(), QStringLiteral("Mon Frère"));
}

void TestDetails::poster_data()
{
    QTest::addColumn<QString>("affiche");   // relative to the catalogue; "<none>" for empty text
    // True when the film's own picture must show, false when the pane must fall back to
    // image/logo.jpg. Neither outcome may raise a dialog.
    QTest::addColumn<bool>("ownPoster");
    QTest::newRow("png") << "good.png" << true;
    QTest::newRow("capital extension") << "GOOD.JPG" << true;
    QTest::newRow("jpeg") << "good.jpeg" << true;
    QTest::newRow("bmp") << "good.bmp" << true;
    QTest::newRow("gif") << "good.gif" << true;
    QTest::newRow("missing file") << "gone.jpg" << false;
    QTest::newRow("empty path") << "<none>" << false;
    QTest::newRow("unknown extension") << "notes.txt" << false;
    QTest::newRow("no extension") << "affiche" << false;
    QTest::newRow("damaged data") << "damaged.jpg" << false;
    QTest::newRow("a directory") << "image" << false;
    // Opening these would wait for a writer, or read without end.
    QTest::newRow("a FIFO") << "tube.jpg" << false;
    QTest::newRow("a device") << "zero.jpg" << false;
}

void TestDetails::poster()
{
    QFETCH(QString, affiche);
    QFETCH(bool, ownPoster);
    CatalogueDir dir(CatalogueDir::ProgramFolder);
    MakePoster(dir, "good.png", "PNG");
    MakePoster(dir, "GOOD.JPG", "JPG");
    MakePoster(dir, "good.jpeg", "JPG");
    MakePoster(dir, "good.bmp", "BMP");
    QFile::copy(dir.File("image/etoile1.gif"), dir.File("good.gif"));   // Qt writes no GIF
    // The three files hold the same bytes, so these rows differ only by name: an unknown
    // extension, none at all, and a picture extension over data that cannot be decoded.
    for (const char *name : {"notes.txt", "affiche", "damaged.jpg"}) {
        QFile file(dir.File(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The space after \xe0 ends the hex escape. A letter from a to f or a digit put directly
        // there would be read as part of it.
        file.write("\xff\xd8\xff\xe0 not really a picture");
    }
    QVERIFY(::mkfifo(QFile::encodeName(dir.File("tube.jpg")).constData(), 0600) == 0);
    // A symbolic link, so the name carries a picture extension while what it leads to is a device.
    QVERIFY(QFile::link("/dev/zero", dir.File("zero.jpg")));
    Film film = SampleFilm("film");
    // The marker becomes a truly empty poster field. Passing it through dir.File would store a
    // path instead.
    film.poster = affiche == "<none>" ? QString() : dir.File(affiche);
    Program program({film}, &dir);
    QVERIFY(program.Start());
    program.ClickTitle(0);
    QCOMPARE(Form1->Image1->PictureSource(), ownPoster ? film.poster : Form1->StartDir + "/image/logo.jpg");
    QCOMPARE(Form1->Panel1->text(), QStringLiteral("film"));
    QVERIFY(program.dialogs.asked.isEmpty());
}

// A catalogue moved to another folder: the stored path names the old one,
// the picture of that name is now under the catalogue's own folders.
void TestDetails::movedCatalogueShowsItsPosters_data()
{
    // The path as the film holds it. It does not lead to the picture in the new folder, so only
    // its last part can help: "/ancien/catalogue/affiches/moved.png" must end as
    // affiches/moved.png under the present catalogue.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");   // relative to the catalogue
    QTest::newRow("under affiches") << "/ancien/catalogue/affiches/moved.png"
                                    << "affiches/moved.png";
    QTest::newRow("the old default poster") << "/ancien/catalogue/image/logo.jpg"
                                            << "image/logo.jpg";
    // Here the separators are backslashes, which are ordinary characters in a Unix file name. The
    // name moved.png has to be cut out at them too.
    QTest::newRow("a path written on another system") << "C:\\Films\\affiches\\moved.png"
                                                      << "affiches/moved.png";
    QTest::newRow("no picture of that name: the default") << "/ancien/catalogue/affiches/absent.png"
                                                          << "image/logo.jpg";
}

void TestDetails::movedCatalogueShowsItsPosters()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    CatalogueDir dir(CatalogueDir::ProgramFolder);
    // Made before MakePoster, because saving an image does not create the folders on its path.
    QVERIFY(QDir(dir.Path()).mkpath("affiches"));
    MakePoster(dir, "affiches/moved.png", "PNG");
    Film film = SampleFilm("film");
    film.poster = stored;
    Program program({film}, &dir);
    QVERIFY(program.Start());
    program.ClickTitle(0);
    QCOMPARE(Form1->Image1->PictureSource(), dir.File(shown));
    QVERIFY(program.dialogs.asked.isEmpty());
}

void TestDetails::missingStarPictureEndsTheHandler()
{
    // The pane's steps run in a fixed order, and this film differs from the one shown before it on
    // both sides of the stars: title and category ahead of them, borrower after. That shows where
    // the handler stopped.
    Film lent = SampleFilm("lent", "Western", "léa");
    lent.quality = "2";
    Program program({SampleFilm("home"), lent});
    QVERIFY(program.Start());
    // Fills the pane with known values first, three stars and "Dispo.", so that what the
    // interrupted click left alone can be told from what it changed.
    program.ClickTitle(0);
    QFile::remove(Form1->StartDir + "/image/etoile2.gif");
    program.ClickTitle(1);
    QCOMPARE(program.dialogs.Errors().size(), 1);
    QVERIFY(program.dialogs.Errors().first().contains("etoile2.gif"));
    // Steps before the stars are done, those after are not.
    QCOMPARE(Form1->Panel1->text(), QStringLiteral("lent"));
    QCOMPARE(Form1->Label2->text(), QStringLiteral("Western"));
    QCOMPARE(Form1->qualite->PictureSource(), Form1->StartDir + "/image/etoile3.gif");
    QCOMPARE(Form1->Label10->text(), QStringLiteral("Dispo."));
    QCOMPARE(Form1->Table1->FieldByName("Film").AsString(), QStringLiteral("lent"));
}

void TestDetails::missingDefaultPosterAfterFailedPoster()
{
    // Two failures in a row: the film's own poster is not there, which alone would only fall back
    // to logo.jpg, and then logo.jpg is gone too, which ends the handler with one error.
    Film broken = SampleFilm("broken");
    broken.poster = "/nowhere/affiche.jpg";
    Program program({SampleFilm("first"), broken});
    QVERIFY(program.Start());
    program.ClickTitle(0);
    QFile::remove(Form1->StartDir + "/image/logo.jpg");
    program.ClickTitle(1);
    QCOMPARE(program.dialogs.Errors().size(), 1);
    // The description of "first" is already cleared while its title still stands: the box is
    // emptied before the poster is loaded, and the title is written after it.
    QVERIFY(Form1->Memo1->Text().isEmpty());
    QCOMPARE(Form1->Panel1->text(), QStringLiteral("first"));
}

void TestDetails::unknownQualityKeepsStars()
{
    // No star picture answers to quality 7, so the stars stay as they were: first the picture the
    // window starts with, then, after the film "three" was shown, that film's etoile3.gif. The
    // title still changes, so the handler goes on past the stars.
    Film odd = SampleFilm("odd");
    odd.quality = "7";
    Program program({odd, SampleFilm("three")});
    QVERIFY(program.Start());
    program.ClickTitle(0);
    QCOMPARE(Form1->qualite->PictureSource(), QStringLiteral(":/window/etoiles.png"));
    program.ClickTitle(1);
    program.ClickTitle(0);
    QCOMPARE(Form1->qualite->PictureSource(), Form1->StartDir + "/image/etoile3.gif");
    QCOMPARE(Form1->Panel1->text(), QStringLiteral("odd"));
}

void TestDetails::duplicateTitlesShowTheFirst()
{
    Film first = SampleFilm("twin");
    Film second = SampleFilm("twin", "Western");
    second.description = "the second one";
    Program program({first, second});
    QVERIFY(program.Start());
    // The click is on the second "twin", yet the first one's category and description are
    // expected: the film is looked up by its title, not by its row.
    program.ClickTitle(1);
    QCOMPARE(Form1->Label2->text(), QStringLiteral("Action"));
    QCOMPARE(Form1->Memo1->Text(), first.description);
}

void TestDetails::descriptionRollsOverThePoster()
{
    Program program({SampleFilm("a"), SampleFilm("b")});
    QVERIFY(program.Start());
    program.ClickTitle(0);
    ClickAt(posterSpot);
    // Unrolled, the box has this exact place and size; rolled up, its height is 0. The checks
    // below use the height alone to tell the two states apart.
    QCOMPARE(Form1->Memo1->geometry(), QRect(8, 24, 177, 273));
    QCOMPARE(Form1->Memo1->Text(), QStringLiteral("Description de a"));
    // A list click while it is open shows the other film's description.
    program.ClickTitle(1);
    QCOMPARE(Form1->Memo1->height(), 273);
    QCOMPARE(Form1->Memo1->Text(), QStringLiteral("Description de b"));
    // The box covers the poster: a click there closes it, never opens it twice.
    ClickAt(posterSpot);
    QCOMPARE(Form1->Memo1->height(), 0);
    QVERIFY(Form1->Memo1->Text().isEmpty());
    ClickAt(posterSpot);
    QCOMPARE(Form1->Memo1->height(), 273);
    ClickAt(posterSpot);
    QCOMPARE(Form1->Memo1->height(), 0);
}

void TestDetails::descriptionWithNothingSelected()
{
    Program program({SampleFilm("a"), SampleFilm("b", "Western")});
    QVERIFY(program.Start());
    // No film has been clicked yet: the box opens all the same, with no text.
    ClickAt(posterSpot);
    QCOMPARE(Form1->Memo1->height(), 273);
    QVERIFY(Form1->Memo1->Text().isEmpty());
    // Closes the box again. Clicks on the spot alternate between opening and closing, so without
    // this one the click after the filter would close it instead of opening it.
    ClickAt(posterSpot);
    program.ClickTitle(1);
    program.ChooseFilter("Action");   // empties the pane, the film stays remembered
    ClickAt(posterSpot);
    QCOMPARE(Form1->Memo1->Text(), QStringLiteral("Description de b"));
    QCOMPARE(Form1->Panel1->text(), QString());
}

void TestDetails::descriptionOfOneLongLine_data()
{
    QTest::addColumn<QString>("description");
    // Two shapes of one line. The first, 262144 letters without a space, can only be wrapped
    // inside a word. The second, 16777216 characters, has a space at every seventh place and can
    // be wrapped between words: "abcdef hijklm ".
    QString letters, words;
    for (int i = 0; i < (256 << 10); ++i)
        letters += QChar(u'a' + i % 26);
    for (int i = 0; i < (16 << 20); ++i)
        words += i % 7 == 6 ? QChar(u' ') : QChar(u'a' + i % 26);
    QTest::newRow("256 K letters") << letters;
    QTest::newRow("16 M characters, the most a description holds") << words;
}

// A description of one line of thousands of characters: the film shows at
// once, and the box unrolled over the poster shows all of it, scrolled from
// its first characters to its last.
void TestDetails::descriptionOfOneLongLine()
{
    QFETCH(QString, description);
    Film film = SampleFilm("long");
    film.description = description;
    Program program({SampleFilm("court"), film});
    QVERIFY(program.Start());
    program.ClickTitle(1);
    QCOMPARE(Form1->Panel1->text(), QStringLiteral("long"));
    ClickAt(posterSpot);
    QCOMPARE(Form1->Memo1->height(), 273);
    QCOMPARE(Form1->Memo1->Text(), description);
    TMemo *memo = Form1->Memo1;
    // Gives the index of the character nearest to a point of the box, in viewport coordinates. It
    // repaints first, so the answer is taken after the box has had to draw its current scroll
    // position.
    const auto shownAt = [memo](const QPoint &where) {
        memo->repaint();
        return memo->cursorForPosition(where).position();
    };
    QCOMPARE(shownAt(QPoint(2, 2)), 0);
    memo->verticalScrollBar()->setValue(memo->verticalScrollBar()->maximum());
    // A maximum above 0 means the text is taller than the box. Were it 0, scrolling to the end
    // would prove nothing.
    QVERIFY(memo->verticalScrollBar()->maximum() > 0);
    const QRect text = memo->viewport()->rect();
    // characterCount includes the closing paragraph mark, so 262144 letters count as 262145 and
    // the position found must be at least 262045. The margin of 100 allows for the corner not
    // falling exactly on the last character.
    QVERIFY2(shownAt(text.bottomRight() - QPoint(2, 2)) >= memo->document()->characterCount() - 100,
             qPrintable(QString::number(shownAt(text.bottomRight() - QPoint(2, 2)))));
    // The box is still open here, so the short description must replace the long one in place.
    program.ClickTitle(0);
    QCOMPARE(Form1->Memo1->Text(), QStringLiteral("Description de court"));
}

void TestDetails::keyboardSelectionShowsTheFilm()
{
    Program program({SampleFilm("a"), SampleFilm("b")});
    QVERIFY(program.Start());
    program.ClickTitle(0);
    // The selection moves from row 0 to row 1 with no mouse click, and the pane must follow it
    // just the same.
    QTest::keyClick(Form1->ListBox1, Qt::Key_Down);
    QCOMPARE(Form1->ListBox1->ItemIndex(), 1);
    QCOMPARE(Form1->Panel1->text(), QStringLiteral("b"));
}

// What a screen reader says of each value of the pane: the value itself as
// the name, what it is as the description; emptied with the pane.
void TestDetails::screenReaderReadsTheValues_data()
{
    // The object name of the widget, by which the test finds it in the main window.
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::newRow("title") << "Panel1"
                           << "la rivière"
                           << "Titre du film";
    QTest::newRow("category") << "Label2"
                              << "Aventure"
                              << "Catégorie";
    QTest::newRow("location") << "Label3"
                              << "a12"
                              << "Rangement";
    QTest::newRow("source") << "Label11"
                            << "DVD Rip / Son Screemer"
                            << "Son / Image";
    QTest::newRow("loan") << "Label10"
                          << "Mon Frère"
                          << "Disponibilité";
    QTest::newRow("stars") << "qualite"
                           << "3 étoiles"
                           << "Qualitée globale";
}

void TestDetails::screenReaderReadsTheValues()
{
    QFETCH(QString, control);
    QFETCH(QString, name);
    QFETCH(QString, description);
    Program program({SampleFilm("avant"), Film{"la rivière", QString(), "texte", "Aventure", "a12",
                                               "DVD Rip / Son Screemer", "3", "Mon Frère"}});
    QVERIFY(program.Start());
    auto *widget = Form1->findChild<QWidget *>(control);
    QVERIFY(widget);
    // Fetched before the click and kept: the same interface must give the new values after the
    // film is shown, and an empty name once the pane is emptied.
    QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(reader);
    program.ClickTitle(1);
    QCOMPARE(reader->text(QAccessible::Name), name);
    QCOMPARE(reader->text(QAccessible::Description), description);
    // Neither film is a Western, so the filter leaves the pane with nothing to show.
    program.ChooseFilter("Western");   // empties the pane
    QCOMPARE(reader->text(QAccessible::Name), QString());
}

// "1 étoile", never "1 étoiles": the name is what the reader says aloud.
void TestDetails::screenReaderSaysTheStarsInTheirNumber_data()
{
    QTest::addColumn<int>("stars");
    QTest::addColumn<QString>("name");
    // The only row in the singular: French takes the plural from 2 on.
    QTest::newRow("one") << 1 << QStringLiteral("1 étoile");
    QTest::newRow("two") << 2 << QStringLiteral("2 étoiles");
    QTest::newRow("three") << 3 << QStringLiteral("3 étoiles");
    QTest::newRow("four") << 4 << QStringLiteral("4 étoiles");
}

void TestDetails::screenReaderSaysTheStarsInTheirNumber()
{
    QFETCH(int, stars);
    QFETCH(QString, name);
    Film film = SampleFilm("film");
    film.quality = QString::number(stars);
    Program program({film});
    QVERIFY(program.Start());
    program.ClickTitle(0);
    // The picture and the spoken name must both follow from the same stored quality: 1 gives
    // etoile1.gif and "1 étoile".
    QCOMPARE(Form1->qualite->PictureSource(), Form1->StartDir + QStringLiteral("/image/etoile%1.gif").arg(stars));
    QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(Form1->qualite);
    QVERIFY(reader);
    QCOMPARE(reader->text(QAccessible::Name), name);
}

FILMOREL_TEST_MAIN(TestDetails)
#include "tst_details.moc"
