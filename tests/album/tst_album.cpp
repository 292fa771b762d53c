// The album: its pages as a reader and a link checker see them, its
// pictures made once and safely, its PDF, and the command that makes it.
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

#include "album/AlbumMaker.h"
#include "album/AlbumSite.h"
#include "album/Thumbnails.h"
#include "dbase/Notices.h"
#include "error/Exception.h"
#include "tests/support/SmallCatalogue.h"

namespace {

// A file that cannot be opened reads as empty, so a test comparing two files this way must first
// know that one of them has content.
QByteArray Bytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString Text(const QString &path)
{
    return QString::fromUtf8(Bytes(path));
}

// Replaces the whole content. A failed QVERIFY leaves only this helper: the test is marked as
// failed, but its caller goes on.
void Write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A poster of `height` pixels, as JPEG or PNG by the path's extension.
void MakePoster(const QString &path, int height = 600, QColor colour = Qt::darkBlue)
{
    // Two thirds as wide as high: 600 gives 400 by 600. The format has an alpha channel, so a
    // see-through colour survives into a PNG.
    QImage image(height * 2 / 3, height, QImage::Format_ARGB32);
    image.fill(colour);
    QVERIFY(image.save(path));
}

// A film with everything filled in except, by default, a borrower. The values go to Film by
// position, so their order here matters.
Film FilmOf(const QString &title, const QString &poster, const QString &category = QStringLiteral("Action"),
            const QString &borrower = QString())
{
    return {title,
            poster,
            QStringLiteral("Un film."),
            category,
            QStringLiteral("r-") + title,
            QStringLiteral("DVD Rip"),
            QStringLiteral("3"),
            borrower};
}

// Makes the album of film.dbf in the folder `catalogue`. An empty `folder` asks for the PDF alone,
// an empty `pdf` for the site alone. The notices are dropped; tests look at the outcome and the
// files.
Album::Outcome MakeAlbum(const QString &catalogue, const QString &folder, const QString &pdf = QString())
{
    NoticeQueue notices;
    return Album::Make({catalogue + QStringLiteral("/film.dbf"), folder, pdf}, notices);
}

int Count(const QString &text, const QString &what)
{
    return int(text.count(what));
}

// The pages of a PDF, as its page objects.
int PdfPages(const QString &path)
{
    // The character after "Page" must not be an "s": that keeps out "/Type /Pages", the node that
    // groups the pages. Latin-1 turns each byte into one character, so binary data cannot upset
    // the search.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page[^s]"));
    return int(QString::fromLatin1(Bytes(path)).count(page));
}

// Moves the modification time to `days` from now, a negative number meaning the past, and leaves
// the content alone. Qt sets a file's time only while the file is open.
void Redate(const QString &path, int days)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(days), QFileDevice::FileModificationTime));
}

// The card picture that belongs to a poster's path. The names come from the album's own functions,
// so the tests follow any change of naming.
QString CardPicture(const QString &album, const QString &poster)
{
    return AlbumSite::PictureFolder(album) + QLatin1Char('/') + Thumbnails::CardFile(Thumbnails::NameOf(poster));
}

// The card of the default poster, which a poster that cannot be shown is compared with.
QString DefaultCard(const QString &album)
{
    return AlbumSite::PictureFolder(album) + QLatin1Char('/') + Thumbnails::CardFile(Thumbnails::DefaultName());
}

}   // namespace

// Each test builds its catalogue in a temporary directory of its own, makes an album from it and
// reads the resulting files back, so the tests share no state and can run in any order. A slot
// whose name ends in _data supplies the rows for the slot it is named after.
class TestAlbum : public QObject
{
    Q_OBJECT

private slots:
    void pagesShowEveryFilmSafely();
    void everyLinkLeadsToAFile();
    void loanDaysShownOnceKnown();
    void largeCataloguesSplitIntoPages();
    void posters_data();
    void posters();
    void picturesRemadeOnlyWhenThePosterChanged();
    void anotherSiteIsNeverOverwritten();
    void pdfPages_data();
    void pdfPages();
    void command();
    void pdfOntoADeviceLeavesItADevice();
    void otherCommandsStartWithoutQtGui();
};

// Each of the three films brings its own difficulties: markup, quotes, a control character and an
// unknown location in the first, a missing poster and no category in the second, an odd quality in
// the third.
void TestAlbum::pagesShowEveryFilmSafely()
{
    QTemporaryDir dir;
    MakePoster(dir.filePath("a.jpg"));
    Film tricky = FilmOf(QStringLiteral("<b>\"le\" & co</b>"), dir.filePath("a.jpg"), QStringLiteral("Comédie"),
                         QStringLiteral("Zoé"));
    // The line end should come out as a plain "\n", and the control character, which HTML does not
    // allow, as U+FFFD.
    tricky.description = QStringLiteral("ligne 1\r\nligne 2 <script>alert(1)</script>\x01");
    tricky.location = QStringLiteral("?");
    Film accents = FilmOf(QStringLiteral("le Château"), dir.filePath("absente.jpg"), QString());
    Film odd = FilmOf(QStringLiteral("film étrange"), dir.filePath("a.jpg"), QStringLiteral("Polar"));
    odd.quality = QStringLiteral("x");
    MakeCatalogue(dir.path(), {tricky, accents, odd});
    const QString album = dir.filePath("album");
    QDir().mkpath(album);
    // A file of the user's, already in the folder, that must come through untouched.
    Write(album + "/notes.txt", "à moi");

    const Album::Outcome outcome = MakeAlbum(dir.path(), album);
    QCOMPARE(outcome.films, 3);
    // Only "absente.jpg" fails; the two films that share a.jpg are readable.
    QCOMPARE(outcome.unreadable, 1);

    const QString index = Text(album + "/index.html");
    QCOMPARE(Count(index, "<li class=\"carte\""), 3);
    QVERIFY(index.contains("&lt;b&gt;&quot;le&quot; &amp; co&lt;/b&gt;"));
    QVERIFY(index.contains("Prêté à Zoé"));
    // This is how the location "?" of the first film must read.
    QVERIFY(index.contains("Rangement : non rangé"));
    QVERIFY(index.contains("Sans catégorie"));
    // Searched without case or accents.
    QVERIFY(index.contains("data-r=\"le chateau "));
    QVERIFY(index.contains("<html lang=\"fr\">"));
    QCOMPARE(Count(index, "<h1>"), 1);

    // The description whole, its lines kept, its text never markup.
    const QString page = Text(album + "/films/1.html");
    // Film 1 is the first of the catalogue. The closing tag is part of the expected text, so
    // nothing may follow the replaced character.
    QVERIFY2(page.contains("ligne 1\nligne 2 &lt;script&gt;alert(1)&lt;/script&gt;\uFFFD</p>"), qPrintable(page));
    QDirIterator pages(album, {"*.html"}, QDir::Files, QDirIterator::Subdirectories);
    while (pages.hasNext())
        QVERIFY2(!Text(pages.next()).contains("<script>alert"), qPrintable(pages.filePath()));

    QVERIFY(Text(album + "/stats.html").contains("<td>Zoé</td>"));
    QCOMPARE(Bytes(album + "/notes.txt"), QByteArray("à moi"));
}

// Every page's links and pictures lead to a file of the album: nothing
// outside it, nothing missing.
void TestAlbum::everyLinkLeadsToAFile()
{
    QTemporaryDir dir;
    MakePoster(dir.filePath("a.jpg"));
    QList<Film> films;
    // Seven films cover the cases that lead to different links: odd numbers have a poster and even
    // ones a missing file, 3 is alone in its category, 4 has none, and 5 is lent.
    for (int i = 0; i < 7; ++i)
        films << FilmOf(QStringLiteral("film %1").arg(i), dir.filePath(i % 2 ? "a.jpg" : "absente.jpg"),
                        i == 3   ? QStringLiteral("Polar")
                        : i == 4 ? QString()
                                 : QStringLiteral("Western"),
                        i == 5 ? QStringLiteral("Léa") : QString());
    MakeCatalogue(dir.path(), films);
    const QString album = dir.filePath("album");
    MakeAlbum(dir.path(), album);

    static const QRegularExpression link(QStringLiteral("(?:href|src)=\"([^\"]*)\""));
    int links = 0;
    QDirIterator pages(album, {"*.html"}, QDir::Files, QDirIterator::Subdirectories);
    while (pages.hasNext()) {
        const QString page = pages.next();
        auto it = link.globalMatch(Text(page));
        while (it.hasNext()) {
            const QString target = it.next().captured(1);
            // A colon would mean a scheme such as "http:", and a leading slash a path from the
            // root; either would break an album that is moved or opened from disk.
            QVERIFY2(!target.contains(':') && !target.startsWith('/'), qPrintable(page + " : " + target));
            // The query and the fragment are cut off, then the rest is taken from the page's own
            // folder: "../index.html" in films/1.html leads to index.html at the top of the album.
            const QString file = QFileInfo(page).dir().filePath(target.section('?', 0, 0).section('#', 0, 0));
            QVERIFY2(QFileInfo(file).isFile(), qPrintable(page + " : " + target));
            // cleanPath resolves each ".." first; without it a path that climbs out of the album
            // would still start with the album's name.
            QVERIFY2(QDir::cleanPath(file).startsWith(album), qPrintable(page + " : " + target));
            ++links;
        }
    }
    // Guards the loop itself: if no page or link were found, the checks above would pass without
    // having looked at anything.
    QVERIFY(links > 100);
}

// The catalogue knows to whom a film is lent, not since when: the days
// show once something that knows them answers.
void TestAlbum::loanDaysShownOnceKnown()
{
    QTemporaryDir dir;
    MakeCatalogue(dir.path(),
                  {FilmOf("un", "", "Action", "Léa"), FilmOf("deux", "", "Action", "Paul"), FilmOf("trois", "")});
    const QString album = dir.filePath("album");
    NoticeQueue notices;
    // Called directly because MakeAlbum has no way to pass the function that knows the days.
    // Without that function the column must be absent, not empty.
    AlbumSite::Write(dir.filePath("film.dbf"), album, notices);
    QString stats = Text(album + "/stats.html");
    QVERIFY(stats.contains("<td>Léa</td>") && stats.contains("<td>Paul</td>"));
    QVERIFY(!stats.contains("Depuis"));

    // Knows Léa's loan only, so one table shows both a known number of days, "3 j", and an unknown
    // one, "?".
    AlbumSite::Write(dir.filePath("film.dbf"), album, notices, [](const AlbumCard &card) -> std::optional<int> {
        return card.borrower == "Léa" ? std::optional<int>(3) : std::nullopt;
    });
    stats = Text(album + "/stats.html");
    QVERIFY(stats.contains("<th scope=\"col\">Depuis</th>"));
    QVERIFY(stats.contains("<td>Léa</td><td class=\"nombre\">3 j</td>"));
    QVERIFY(stats.contains("<td>Paul</td><td class=\"nombre\">?</td>"));
    QVERIFY(Text(album + "/films/1.html").contains("Prêté à Léa</span> depuis 3 jours"));
}

void TestAlbum::largeCataloguesSplitIntoPages()
{
    QTemporaryDir dir;
    MakePoster(dir.filePath("a.jpg"), 90);
    QList<Film> films;
    // With 500 cards to a page, 1001 films make two full pages and a third holding a single card,
    // the smallest remainder.
    for (int i = 0; i < 1001; ++i)
        films << FilmOf(QStringLiteral("film %1").arg(i), dir.filePath("a.jpg"));
    MakeCatalogue(dir.path(), films);
    const QString album = dir.filePath("album");
    MakeAlbum(dir.path(), album);

    QCOMPARE(Count(Text(album + "/index.html"), "<li class=\"carte\""), 500);
    QCOMPARE(Count(Text(album + "/index-2.html"), "<li class=\"carte\""), 500);
    const QString last = Text(album + "/index-3.html");
    QCOMPARE(Count(last, "<li class=\"carte\""), 1);
    QVERIFY(last.contains("href=\"films/1001.html\""));
    QVERIFY(last.contains("<a href=\"index-2.html\">2</a>"));
    // A film's page leads back to the index page that holds its card, here the third, and not to
    // the first.
    QVERIFY(Text(album + "/films/1001.html").contains("href=\"../index-3.html\""));
    // The search over every page reads this list.
    QCOMPARE(Count(Text(album + "/recherche.js"), "films/"), 1001);

    // A smaller catalogue: the pages it no longer has go, and only those.
    Write(album + "/index-ancien.html", "à moi");
    // Both names look like pages an album might make, so clearing old pages by a loose name
    // pattern would delete them.
    Write(album + "/categorie-films-de-noel.html", "à moi");
    // Three films fit on one page, so the further index pages, the film pages from 4 on and the
    // search list all have to go.
    MakeCatalogue(dir.path(), films.mid(0, 3));
    MakeAlbum(dir.path(), album);
    QVERIFY(QFile::exists(album + "/index-ancien.html"));
    QVERIFY(QFile::exists(album + "/categorie-films-de-noel.html"));
    for (const char *gone : {"index-2.html", "index-3.html", "films/4.html", "recherche.js"})
        QVERIFY2(!QFile::exists(album + '/' + gone), gone);
    QVERIFY(QFile::exists(album + "/films/3.html"));
    // Film 3 is now the last; a link left over from the larger album would lead to a page that was
    // removed.
    QVERIFY(!Text(album + "/films/3.html").contains("Film suivant"));
}

// `kind` picks what posters() puts on the disk. `readable` tells whether the card must show the
// poster itself or the default one.
void TestAlbum::posters_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("readable");
    QTest::newRow("JPEG") << "jpeg" << true;
    QTest::newRow("PNG with transparency") << "png" << true;
    QTest::newRow("named in capitals, no extension") << "noext" << true;
    QTest::newRow("missing") << "missing" << false;
    QTest::newRow("empty file") << "empty" << false;
    QTest::newRow("damaged bytes") << "damaged" << false;
    QTest::newRow("a folder") << "folder" << false;
    QTest::newRow("a FIFO with no writer") << "fifo" << false;
    QTest::newRow("a device") << "device" << false;
    QTest::newRow("a header of 900 million pixels") << "huge" << false;
}

// A poster that cannot be shown gets the default poster; none of them
// keeps the album waiting or takes its memory.
void TestAlbum::posters()
{
    QFETCH(QString, kind);
    QFETCH(bool, readable);
    QTemporaryDir dir;
    // The kind "missing" has no branch below: the path is named in the catalogue and nothing is
    // created there.
    QString poster = dir.filePath("affiche.jpg");
    if (kind == "jpeg")
        MakePoster(poster, 2000);
    else if (kind == "png")
        MakePoster(poster = dir.filePath("affiche.png"), 500, QColor(0, 0, 0, 0));
    else if (kind == "noext") {
        // Saved with an extension first, because QImage::save picks the format from it, then
        // renamed. Only the content can now tell that this is a PNG.
        MakePoster(dir.filePath("a.png"), 400);
        QVERIFY(QFile::rename(dir.filePath("a.png"), poster = dir.filePath("AFFICHE")));
    } else if (kind == "empty")
        Write(poster, QByteArray());
    else if (kind == "damaged")
        Write(poster, QByteArray("\xFF\xD8\xFF\xE0 pas une image", 20));
    else if (kind == "folder")
        QDir().mkpath(poster);
    else if (kind == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(poster).constData(), 0600), 0);
    else if (kind == "device")
        poster = QStringLiteral("/dev/zero");
    else if (kind == "huge") {
        // A BMP header that claims 30000 by 30000 pixels over 60 bytes.
        QByteArray bmp(54, '\0');
        // BMP numbers are little-endian whatever the machine, hence the conversion on each write.
        const auto put = [&](int at, quint32 v) { qToLittleEndian(v, bmp.data() + at); };
        bmp[0] = 'B';
        bmp[1] = 'M';
        // The size of the file, 60 bytes: 54 of headers and 6 of pixels. The next two fields agree
        // with it: the pixels start at 54, after a file header of 14 bytes and an information
        // header of 40.
        put(2, 54 + 6);
        put(10, 54);
        put(14, 40);
        // Width, then height: 900 million pixels, which at 24 bits each would take 2.7 GB once
        // decoded.
        put(18, 30000);
        put(22, 30000);
        // One colour plane, then 24 bits per pixel; these two fields are 16 bits wide, so `put`
        // would overrun them.
        qToLittleEndian<quint16>(1, bmp.data() + 26);
        qToLittleEndian<quint16>(24, bmp.data() + 28);
        Write(poster, bmp + QByteArray(6, '\x7F'));
    }
    MakeCatalogue(dir.path(), {FilmOf("un film", poster)});
    const QString album = dir.filePath("album");

    const Album::Outcome outcome = MakeAlbum(dir.path(), album);
    // A poster that fails is counted, but the album is still made.
    QCOMPARE(outcome.unreadable, readable ? 0 : 1);
    const QByteArray card = Bytes(CardPicture(album, poster));
    // Needed before the comparison below: two missing files would both read as empty and pass for
    // equal.
    QVERIFY(!card.isEmpty());
    // The card has the poster's own name in either case; only its content tells whether the
    // default took its place.
    QCOMPARE(card == Bytes(DefaultCard(album)), !readable);
    const QImage shown = QImage::fromData(card);
    QVERIFY(!shown.isNull());
    if (readable)
        QCOMPARE(shown.height(), Thumbnails::kCardHeight);
    if (kind == "png")   // the see-through shows white, not black
        QCOMPARE(QColor(shown.pixel(5, 5)).lightness() > 240, true);
}

void TestAlbum::picturesRemadeOnlyWhenThePosterChanged()
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a.jpg"), b = dir.filePath("b.jpg");
    MakePoster(a);
    MakePoster(b);
    MakeCatalogue(dir.path(), {FilmOf("un", a), FilmOf("deux", a), FilmOf("trois", b)});
    const QString album = dir.filePath("album");

    // Three films but two posters: the one that two films share is made once. The second run finds
    // nothing changed and makes none.
    QCOMPARE(MakeAlbum(dir.path(), album).picturesMade, 2);
    QCOMPARE(MakeAlbum(dir.path(), album).picturesMade, 0);

    // A new date alone: made again.
    Redate(a, -3);
    // The picture's content is the same as before; the modification time alone is enough to have
    // it remade.
    QCOMPARE(MakeAlbum(dir.path(), album).picturesMade, 1);

    // Another picture under the same name: made again from it.
    MakePoster(b, 300, Qt::red);
    // Sets the date well apart from that of the first b.jpg, written moments ago, so the change
    // does not hang on the clock's precision.
    Redate(b, -2);
    QCOMPARE(MakeAlbum(dir.path(), album).picturesMade, 1);
    // The first b.jpg was dark blue, with no red in it, so a strong red proves that the card comes
    // from the new picture.
    QCOMPARE(QColor(QImage(CardPicture(album, b)).pixel(10, 10)).red() > 200, true);

    // A picture deleted from the album's folder is made again.
    QVERIFY(QFile::remove(CardPicture(album, a)));
    QCOMPARE(MakeAlbum(dir.path(), album).picturesMade, 1);

    // Gone: the default poster in its place; a poster no film names any
    // more leaves the album's folder.
    QVERIFY(QFile::remove(b));
    // Film "deux" is left out, but "un" still uses a.jpg, so that card stays valid and needs no
    // work.
    MakeCatalogue(dir.path(), {FilmOf("un", a), FilmOf("trois", b)});
    const Album::Outcome outcome = MakeAlbum(dir.path(), album);
    // The one picture made is the default put in place of b's red card; the missing poster also
    // counts as unreadable.
    QCOMPARE(outcome.picturesMade, 1);
    QCOMPARE(outcome.unreadable, 1);
    QCOMPARE(Bytes(CardPicture(album, b)), Bytes(DefaultCard(album)));
}

void TestAlbum::anotherSiteIsNeverOverwritten()
{
    QTemporaryDir dir;
    MakeSmallCatalogue(dir.path(), 2);
    const QString site = dir.filePath("site");
    QDir().mkpath(site);
    Write(site + "/index.html", "<p>mon site</p>");
    try {
        MakeAlbum(dir.path(), site);
        // Reached only when MakeAlbum returns without throwing.
        QFAIL("another site's index.html overwritten");
    } catch (const Exception &e) {
        QVERIFY2(e.Message().contains("qu'aucun album de Filmorel n'a écrit"), qPrintable(e.Message()));
    }
    QCOMPARE(Bytes(site + "/index.html"), QByteArray("<p>mon site</p>"));
    // The index.html is still alone in the folder, hidden files included: the refusal must leave
    // no page, picture folder or temporary file behind.
    QCOMPARE(QDir(site).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 1);
}

// The expected number is one page for each twelve films begun, plus one for the statistics: 12
// films give 1 + 1, 13 give 2 + 1, and none give the statistics alone.
void TestAlbum::pdfPages_data()
{
    QTest::addColumn<int>("films");
    QTest::addColumn<bool>("withSite");
    QTest::addColumn<int>("pages");
    QTest::newRow("empty catalogue: the statistics") << 0 << true << 1;
    QTest::newRow("twelve films: one page of cards") << 12 << true << 2;
    QTest::newRow("thirteen films: two") << 13 << true << 3;
    QTest::newRow("the PDF alone") << 13 << false << 3;
}

void TestAlbum::pdfPages()
{
    QFETCH(int, films);
    QFETCH(bool, withSite);
    QFETCH(int, pages);
    QTemporaryDir dir;
    MakePoster(dir.filePath("a.jpg"), 200);
    QList<Film> list;
    for (int i = 0; i < films; ++i)
        list << FilmOf(QStringLiteral("film %1").arg(i), dir.filePath("a.jpg"));
    MakeCatalogue(dir.path(), list);
    const QString pdf = dir.filePath("album.pdf");
    // Without a site the folder is empty text, and the last check makes sure that no album folder
    // appears.
    const Album::Outcome outcome = MakeAlbum(dir.path(), withSite ? dir.filePath("album") : QString(), pdf);
    // The number reported and the number of page objects in the file are checked separately, so a
    // wrong count cannot hide behind the other.
    QCOMPARE(outcome.pdfPages, pages);
    QCOMPARE(PdfPages(pdf), pages);
    QCOMPARE(QFile::exists(dir.filePath("album")), withSite);
}

namespace {
// What one run of the program left: its exit code, or -1 when it crashed, and its two outputs as
// text.
struct Run
{
    int code;
    QString out, err;
};

// Runs the real program in `dir`, so relative names in `args` are taken from there. FILMOREL_EXE
// has to be defined by the build.
Run Filmorel(const QString &dir, const QStringList &args,
             const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setWorkingDirectory(dir);
    QProcessEnvironment without = env;
    // With no display named, a command that tried to open a window would fail here even when the
    // tests run on a desktop.
    without.remove("DISPLAY");
    without.remove("WAYLAND_DISPLAY");
    process.setProcessEnvironment(without);
    process.start(FILMOREL_EXE, args);
    // A command that hangs is stopped after a minute, so it cannot block the whole test run.
    if (!process.waitForFinished(60000))
        process.kill();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}
}   // namespace

// The exit codes tell the cases apart: 2 for a command line that lacks something, 1 for a
// catalogue that cannot be found, 0 for success.
void TestAlbum::command()
{
    QTemporaryDir dir;
    MakePoster(dir.filePath("a.jpg"), 200);
    MakeCatalogue(dir.path(), {FilmOf("un", dir.filePath("a.jpg")), FilmOf("deux", dir.filePath("a.jpg"))});

    Run run = Filmorel(dir.path(), {"album"});
    QCOMPARE(run.code, 2);
    QVERIFY2(run.err.contains("La commande album attend le dossier de l'album, ou --pdf FICHIER."),
             qPrintable(run.err));

    // The folder's name has a space and must stay one argument. The message gives the folder with
    // its full path, but the PDF as it was typed.
    run = Filmorel(dir.path(), {"album", "mon album", "--pdf", "album.pdf"});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    // Both films share a.jpg, hence one poster for two films. The PDF has one page of cards and
    // one of statistics.
    QVERIFY2(run.out.contains(
                 QStringLiteral("Album de 2 films écrit dans %1/mon album (1 affiche mise à jour).").arg(dir.path())),
             qPrintable(run.out));
    QVERIFY2(run.out.contains("PDF de 2 films écrit dans album.pdf (2 pages)."), qPrintable(run.out));
    QVERIFY(QFile::exists(dir.filePath("mon album/index.html")));

    run = Filmorel(dir.path(), {"help", "album"});
    QCOMPARE(run.code, 0);
    QVERIFY(run.out.contains("--pdf FICHIER"));

    // The catalogue missing: said as every command says it, nothing made.
    run = Filmorel(dir.path(), {"album", "--catalogue", dir.filePath("ailleurs"), "autre"});
    QCOMPARE(run.code, 1);
    // The album folder must not be created before the catalogue has been found.
    QVERIFY(!QFile::exists(dir.filePath("autre")));
}

// A script that names a device (or a pipe) as the PDF writes through it:
// the node is never replaced by a regular file.
void TestAlbum::pdfOntoADeviceLeavesItADevice()
{
    QTemporaryDir dir;
    MakeCatalogue(dir.path(), {FilmOf("un", QString())});
    const QString device = dir.filePath("zero");
    // Makes a character device with the numbers that /dev/zero has on Linux, but inside the
    // temporary directory, so a replaced node would not harm the system. A missing mknod also ends
    // in the skip.
    if (QProcess::execute("mknod", {"-m", "666", device, "c", "1", "5"}) != 0)
        QSKIP("mknod needs root");
    const Run run = Filmorel(dir.path(), {"album", "--pdf", device});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    struct stat info;
    QCOMPARE(::stat(QFile::encodeName(device).constData(), &info), 0);
    // A regular file renamed over the node would succeed as a command, but fail here.
    QVERIFY(S_ISCHR(info.st_mode));
}

// Qt Gui is loaded by the album alone: the dynamic loader's own account
// of what it opened.
void TestAlbum::otherCommandsStartWithoutQtGui()
{
    QTemporaryDir dir;
    MakeSmallCatalogue(dir.path(), 1);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Makes the glibc loader report on the error output each library it opens, including those
    // loaded later while the program runs.
    env.insert("LD_DEBUG", "files");
    const Run check = Filmorel(dir.path(), {"check"}, env);
    // Proves that the report was really written; without it, the absence of Qt Gui below would
    // mean nothing.
    QVERIFY(check.err.contains("libQt6Core"));
    QVERIFY2(!check.err.contains("libQt6Gui"), "filmorel check loaded Qt Gui");
    // The opposite case: the album command must load its own module, and Qt Gui with it.
    const Run album = Filmorel(dir.path(), {"album", "album"}, env);
    QVERIFY(album.err.contains("libQt6Gui"));
    QVERIFY(album.err.contains("filmorel-album.so"));
}

// Makes the application object, then runs the slots. The .moc file is included below because the
// class with Q_OBJECT is declared in a .cpp and not in a header.
QTEST_MAIN(TestAlbum)
#include "tst_album.moc"
