// The walks the windows share, on the shipped table: which record a title
// finds when titles repeat, when a location or a title clashes, and a whole
// record written and read back, a refused value leaving nothing pending.
#include <QtTest>

#include "catalogue/Categories.h"

#include "platform/Exception.h"
#include "tests/support/Catalogue.h"

namespace {
// Two records of one title, a film with no location, and another.
const QList<Film> Films = {
    {"alien", "/a1.jpg", "premier", "Action", "a1", "DVD Rip", "1", "Paul"},
    {"brazil", "/b1.jpg", "seul", "Humour", "b1", "DVD Rip", "2", ""},
    {"alien", "/a2.jpg", "second", "Action", "a2", "Screemer", "3", ""},
    {"sans place", "/s.jpg", "nulle part", "Western", "?", "DVD Rip", "4", ""},
};

const QStringList EditOrder = {"Descrip", "Film", "Affiche", "Ranger", "Type", "ImgSon", "Qualiter"};
}

class TestFilm : public QObject
{
    Q_OBJECT
    CatalogueDir *m_dir = nullptr;
    std::unique_ptr<Table> m_table;

private slots:
    void init()
    {
        m_dir = new CatalogueDir;
        m_table = m_dir->Open();
        for (const Film &film : Films)
            AddFilm(*m_table, film);
    }
    void cleanup()
    {
        m_table.reset();
        delete m_dir;
    }

    void seekTitleStopsAtTheFirstMatch_data();
    void seekTitleStopsAtTheFirstMatch();
    void locationTaken_data();
    void locationTaken();
    void titleTaken_data();
    void titleTaken();
    void wholeRecordWrittenAndReadBack();
    void refusedValueLeavesNothingPending();
    void everyNameOfAMediumOrGenreMaps_data();
    void everyNameOfAMediumOrGenreMaps();
};

void TestFilm::seekTitleStopsAtTheFirstMatch_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("location");   // of the record found; empty: none
    QTest::newRow("repeated title: the first") << "alien"
                                               << "a1";
    QTest::newRow("single title") << "brazil"
                                  << "b1";
    QTest::newRow("a prefix is another title") << "alie"
                                               << "";
    QTest::newRow("case counts") << "Alien"
                                 << "";
}

void TestFilm::seekTitleStopsAtTheFirstMatch()
{
    QFETCH(QString, title);
    QFETCH(QString, location);
    QCOMPARE(SeekTitle(*m_table, title), !location.isEmpty());
    if (location.isEmpty())
        QVERIFY(m_table->Eof());
    else
        QCOMPARE(ReadFilm(*m_table).location, location);
}

void TestFilm::locationTaken_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("own");   // "-": a new film, with none of its own
    QTest::addColumn<bool>("taken");
    QTest::newRow("free") << "z9"
                          << "-" << false;
    QTest::newRow("another film's") << "b1"
                                    << "-" << true;
    QTest::newRow("no location never clashes") << "?"
                                               << "-" << false;
    QTest::newRow("the film's own") << "a2"
                                    << "a2" << false;
    QTest::newRow("another's while changing one") << "b1"
                                                  << "a2" << true;
    QTest::newRow("case counts") << "B1"
                                 << "-" << false;
}

void TestFilm::locationTaken()
{
    QFETCH(QString, location);
    QFETCH(QString, own);
    QFETCH(bool, taken);
    const std::optional<QString> ownLocation = own == "-" ? std::nullopt : std::optional<QString>(own);
    QCOMPARE(LocationTaken(*m_table, location, ownLocation), taken);
}

void TestFilm::titleTaken_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("own");   // "-": a new film
    QTest::addColumn<bool>("taken");
    QTest::newRow("new title") << "casablanca"
                               << "-" << false;
    QTest::newRow("repeated title") << "alien"
                                    << "-" << true;
    QTest::newRow("the film's own title") << "alien"
                                          << "alien" << false;
    QTest::newRow("another's while changing one") << "brazil"
                                                  << "alien" << true;
}

void TestFilm::titleTaken()
{
    QFETCH(QString, title);
    QFETCH(QString, own);
    QFETCH(bool, taken);
    const std::optional<QString> ownTitle = own == "-" ? std::nullopt : std::optional<QString>(own);
    QCOMPARE(TitleTaken(*m_table, title, ownTitle), taken);
    QVERIFY(m_table->Eof());   // the whole table walked, whatever it found
}

void TestFilm::wholeRecordWrittenAndReadBack()
{
    const Film film{"brazil", "/nouvelle.jpg", "Résumé\r\nsur deux lignes", "Policier", "c3", "Screemer", "4", ""};
    QVERIFY(SeekTitle(*m_table, "brazil"));
    m_table->Edit();
    WriteFilm(*m_table, film, EditOrder, [](const QString &, const Exception &) {});
    m_table->Post();

    auto fresh = m_dir->Open();
    QVERIFY(SeekTitle(*fresh, "brazil"));
    QCOMPARE(ReadFilm(*fresh), film);
    // Dispo is not among the columns written: the other films keep theirs.
    QVERIFY(SeekTitle(*fresh, "alien"));
    QCOMPARE(ReadFilm(*fresh).borrower, QString("Paul"));
}

void TestFilm::refusedValueLeavesNothingPending()
{
    Film film{QString(101, 'x'), "/x.jpg", "texte", "Action", "x1", "DVD Rip", "1", ""};
    const int before = m_table->RecordCount();
    QStringList refusedColumns;
    QString message;
    m_table->Insert();
    try {
        WriteFilm(*m_table, film, EditOrder, [&](const QString &column, const Exception &e) {
            refusedColumns << column;
            message = e.Message();
        });
        QFAIL("a title longer than its column was written");
    } catch (const Exception &e) {
        QCOMPARE(e.Message(), message);   // the error goes on unchanged
    }
    QCOMPARE(refusedColumns, QStringList{"Film"});
    QVERIFY(message.contains("trop longue"));
    // Nothing of the values set before the refusal is posted later.
    m_table->Post();
    QCOMPARE(m_table->RecordCount(), before);
    QCOMPARE(ReadAllFilms(m_dir->Path()).size(), Films.size());
}

void TestFilm::everyNameOfAMediumOrGenreMaps_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");   // as a spreadsheet of another program writes it
    QTest::addColumn<QString>("mapped");
    QTest::newRow("medium DVD") << "medium" << "DVD" << "DVD Rip";
    QTest::newRow("medium DVDRip") << "medium" << "DVDRip" << "DVD Rip";
    QTest::newRow("medium Blu-ray") << "medium" << "Blu-ray" << "DVD Rip";
    QTest::newRow("medium BD") << "medium" << "BD" << "DVD Rip";
    QTest::newRow("medium BDRip") << "medium" << "BDRip" << "DVD Rip";
    QTest::newRow("medium BRRip") << "medium" << "BRRip" << "DVD Rip";
    QTest::newRow("medium 4K") << "medium" << "4K" << "DVD Rip";
    QTest::newRow("medium UHD") << "medium" << "UHD" << "DVD Rip";
    QTest::newRow("medium HD") << "medium" << "HD" << "DVD Rip";
    QTest::newRow("medium WEB") << "medium" << "WEB" << "DVD Rip";
    QTest::newRow("medium WEB-DL") << "medium" << "WEB-DL" << "DVD Rip";
    QTest::newRow("medium WEBRip") << "medium" << "WEBRip" << "DVD Rip";
    QTest::newRow("medium HDTV") << "medium" << "HDTV" << "DVD Rip";
    QTest::newRow("medium DivX") << "medium" << "DivX" << "DVD Rip";
    QTest::newRow("medium XviD") << "medium" << "XviD" << "DVD Rip";
    QTest::newRow("medium VHS") << "medium" << "VHS" << "DVD Rip";
    QTest::newRow("medium DVD-R") << "medium" << "DVD-R" << "DVD Rip";
    QTest::newRow("medium BluRay Rip") << "medium" << "BluRay Rip" << "DVD Rip";
    QTest::newRow("medium CAM") << "medium" << "CAM" << "Screemer";
    QTest::newRow("medium CAMRip") << "medium" << "CAMRip" << "Screemer";
    QTest::newRow("medium HDCAM") << "medium" << "HDCAM" << "Screemer";
    QTest::newRow("medium TS") << "medium" << "TS" << "Screemer";
    QTest::newRow("medium HDTS") << "medium" << "HDTS" << "Screemer";
    QTest::newRow("medium Telesync") << "medium" << "Telesync" << "Screemer";
    QTest::newRow("medium TC") << "medium" << "TC" << "Screemer";
    QTest::newRow("medium Telecine") << "medium" << "Telecine" << "Screemer";
    QTest::newRow("medium Screener") << "medium" << "Screener" << "Screemer";
    QTest::newRow("medium SCR") << "medium" << "SCR" << "Screemer";
    QTest::newRow("medium DVDSCR") << "medium" << "DVDSCR" << "Screemer";
    QTest::newRow("genre Actions") << "genre" << "Actions" << "Action";
    QTest::newRow("genre Aventures") << "genre" << "Aventures" << "Aventure";
    QTest::newRow("genre Adventure") << "genre" << "Adventure" << "Aventure";
    QTest::newRow("genre Adventures") << "genre" << "Adventures" << "Aventure";
    QTest::newRow("genre Comédies") << "genre" << "Comédies" << "Comédie";
    QTest::newRow("genre Comedy") << "genre" << "Comedy" << "Comédie";
    QTest::newRow("genre Concerts") << "genre" << "Concerts" << "Concert";
    QTest::newRow("genre Music") << "genre" << "Music" << "Concert";
    QTest::newRow("genre Musique") << "genre" << "Musique" << "Concert";
    QTest::newRow("genre Musical") << "genre" << "Musical" << "Concert";
    QTest::newRow("genre Musicale") << "genre" << "Musicale" << "Concert";
    QTest::newRow("genre Comédie musicale") << "genre" << "Comédie musicale" << "Concert";
    QTest::newRow("genre Dessins animés") << "genre" << "Dessins animés" << "Dessin animé";
    QTest::newRow("genre Animation") << "genre" << "Animation" << "Dessin animé";
    QTest::newRow("genre Cartoon") << "genre" << "Cartoon" << "Dessin animé";
    QTest::newRow("genre Cartoons") << "genre" << "Cartoons" << "Dessin animé";
    QTest::newRow("genre Anime") << "genre" << "Anime" << "Dessin animé";
    QTest::newRow("genre Animated") << "genre" << "Animated" << "Dessin animé";
    QTest::newRow("genre Film d'animation") << "genre" << "Film d'animation" << "Dessin animé";
    QTest::newRow("genre Documentaires") << "genre" << "Documentaires" << "Documentaire";
    QTest::newRow("genre Documentary") << "genre" << "Documentary" << "Documentaire";
    QTest::newRow("genre Documentaries") << "genre" << "Documentaries" << "Documentaire";
    QTest::newRow("genre Docu") << "genre" << "Docu" << "Documentaire";
    QTest::newRow("genre Doc") << "genre" << "Doc" << "Documentaire";
    QTest::newRow("genre Drame") << "genre" << "Drame" << "Dramatique";
    QTest::newRow("genre Drames") << "genre" << "Drames" << "Dramatique";
    QTest::newRow("genre Drama") << "genre" << "Drama" << "Dramatique";
    QTest::newRow("genre Mélodrame") << "genre" << "Mélodrame" << "Dramatique";
    QTest::newRow("genre Melodrama") << "genre" << "Melodrama" << "Dramatique";
    QTest::newRow("genre Fantasy") << "genre" << "Fantasy" << "Fantastique";
    QTest::newRow("genre Merveilleux") << "genre" << "Merveilleux" << "Fantastique";
    QTest::newRow("genre Fantastic") << "genre" << "Fantastic" << "Fantastique";
    QTest::newRow("genre War") << "genre" << "War" << "Guerre";
    QTest::newRow("genre Film de guerre") << "genre" << "Film de guerre" << "Guerre";
    QTest::newRow("genre Horror") << "genre" << "Horror" << "Horreur";
    QTest::newRow("genre Épouvante") << "genre" << "Épouvante" << "Horreur";
    QTest::newRow("genre Horreur-épouvante") << "genre" << "Horreur-épouvante" << "Horreur";
    QTest::newRow("genre Parodie") << "genre" << "Parodie" << "Humour";
    QTest::newRow("genre Parody") << "genre" << "Parody" << "Humour";
    QTest::newRow("genre Spoof") << "genre" << "Spoof" << "Humour";
    QTest::newRow("genre Humor") << "genre" << "Humor" << "Humour";
    QTest::newRow("genre Crime") << "genre" << "Crime" << "Policier";
    QTest::newRow("genre Polar") << "genre" << "Polar" << "Policier";
    QTest::newRow("genre Polars") << "genre" << "Polars" << "Policier";
    QTest::newRow("genre Film noir") << "genre" << "Film noir" << "Policier";
    QTest::newRow("genre Noir") << "genre" << "Noir" << "Policier";
    QTest::newRow("genre Detective") << "genre" << "Detective" << "Policier";
    QTest::newRow("genre Policiers") << "genre" << "Policiers" << "Policier";
    QTest::newRow("genre SF") << "genre" << "SF" << "Science Fiction";
    QTest::newRow("genre Sci-Fi") << "genre" << "Sci-Fi" << "Science Fiction";
    QTest::newRow("genre Anticipation") << "genre" << "Anticipation" << "Science Fiction";
    QTest::newRow("genre Science-fi") << "genre" << "Science-fi" << "Science Fiction";
    QTest::newRow("genre Thriller") << "genre" << "Thriller" << "Thrillier";
    QTest::newRow("genre Thrillers") << "genre" << "Thrillers" << "Thrillier";
    QTest::newRow("genre Suspense") << "genre" << "Suspense" << "Thrillier";
    QTest::newRow("genre Westerns") << "genre" << "Westerns" << "Western";
}

// Each name another program gives a medium or a genre becomes the value the
// windows offer: a screener taken for a rip would show a copy of the cinema
// as a disc's.
void TestFilm::everyNameOfAMediumOrGenreMaps()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(QString, mapped);
    QCOMPARE(kind == "medium" ? SourceOfMedium(Folded(name)) : CategoryOfGenre(Folded(name)), mapped);
}

QTEST_GUILESS_MAIN(TestFilm)
#include "tst_film.moc"
