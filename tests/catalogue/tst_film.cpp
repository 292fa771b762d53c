// The walks the windows share, on the shipped table: which record a title
// finds when titles repeat, when a location or a title clashes, and a whole
// record written and read back, a refused value leaving nothing pending.
#include <QtTest>

#include "catalogue/Categories.h"

#include "error/Exception.h"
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
    using Names = QList<QPair<QString, QStringList>>;
    const Names media = {
        {"DVD Rip",
         {"DVD", "DVDRip", "Blu-ray", "BD", "BDRip", "BRRip", "4K", "UHD", "HD", "WEB", "WEB-DL", "WEBRip", "HDTV",
          "DivX", "XviD", "VHS", "DVD-R", "BluRay Rip"}},
        {"Screemer",
         {"CAM", "CAMRip", "HDCAM", "TS", "HDTS", "Telesync", "TC", "Telecine", "Screener", "SCR", "DVDSCR"}},
    };
    const Names genres = {
        {"Action", {"Actions"}},
        {"Aventure", {"Aventures", "Adventure", "Adventures"}},
        {"Comédie", {"Comédies", "Comedy"}},
        {"Concert", {"Concerts", "Music", "Musique", "Musical", "Musicale", "Comédie musicale"}},
        {"Dessin animé",
         {"Dessins animés", "Animation", "Cartoon", "Cartoons", "Anime", "Animated", "Film d'animation"}},
        {"Documentaire", {"Documentaires", "Documentary", "Documentaries", "Docu", "Doc"}},
        {"Dramatique", {"Drame", "Drames", "Drama", "Mélodrame", "Melodrama"}},
        {"Fantastique", {"Fantasy", "Merveilleux", "Fantastic"}},
        {"Guerre", {"War", "Film de guerre"}},
        {"Horreur", {"Horror", "Épouvante", "Horreur-épouvante"}},
        {"Humour", {"Parodie", "Parody", "Spoof", "Humor"}},
        {"Policier", {"Crime", "Polar", "Polars", "Film noir", "Noir", "Detective", "Policiers"}},
        {"Science Fiction", {"SF", "Sci-Fi", "Anticipation", "Science-fi"}},
        {"Thrillier", {"Thriller", "Thrillers", "Suspense"}},
        {"Western", {"Westerns"}},
    };
    // A row per name: a name moved to the wrong group shows by itself.
    for (const auto &[kind, names] : {std::pair{"medium", media}, std::pair{"genre", genres}})
        for (const auto &[mapped, group] : names)
            for (const QString &name : group)
                QTest::addRow("%s %s", kind, qPrintable(name)) << QString(kind) << name << mapped;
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
