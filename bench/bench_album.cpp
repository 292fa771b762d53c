// The album over large catalogues.
//
//   bench_album                          Google Benchmark: the demo's album,
//                                        10,000 films with 1,000 posters made
//                                        the first time and again unchanged
//   bench_album --make DIR COUNT POSTERS writes a catalogue of COUNT films in
//                                        DIR sharing POSTERS distinct posters
//
// The whole program's time and peak memory, 100,000 films included, come
// from bench/album.sh, which runs `filmorel album` on such catalogues.
#include "album/AlbumMaker.h"
#include "catalogue/Categories.h"
#include "catalogue/FilmTable.h"
#include "dbase/Notices.h"
#include "CachedCatalogue.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstring>

namespace {

// Posters as a scanner or a site gives them: 400 by 600 JPEG, each its own.
void MakePosters(const QString &dir, int count)
{
    // mkpath creates the catalogue's own directory on the way, so the table can be written there
    // afterwards.
    QDir().mkpath(dir + "/affiches");
    for (int i = 0; i < count; ++i) {
        QImage image(400, 600, QImage::Format_RGB32);
        // Colours and rectangle positions repeat together only every 1800 posters: poster 1800 has
        // the pixels of poster 0 under another name.
        image.fill(QColor::fromHsv(i * 37 % 360, 160, 120 + i % 100));
        QPainter painter(&image);
        // The rectangle stays inside the picture: its right edge reaches at most 239 + 120 = 359
        // of 400, its bottom 379 + 160 = 539 of 600.
        painter.fillRect(40 + i % 200, 80 + i % 300, 120, 160, QColor::fromHsv(i * 91 % 360, 200, 230));
        // The painter lets go of the image before it is saved.
        painter.end();
        image.save(QStringLiteral("%1/affiches/%2.jpg").arg(dir).arg(i), "JPG", 90);
    }
}

void MakeCatalogue(const QString &dir, int count, int posters)
{
    MakePosters(dir, posters);
    const QString description = QStringLiteral("Une description de film assez longue.\r\n").repeated(8);
    // Films take the posters in turn: with 1,000 posters, film 1234 names affiches/234.jpg, as
    // film 234 does. `posters` must be at least 1 as soon as there is a film.
    FilmTable::Create(dir + "/film.dbf", FilmTable::Layout(), QDate(2025, 1, 1), count, [&](int i) {
        return QStringList{QStringLiteral("film numéro %1 à l'été").arg(i),
                           QStringLiteral("affiches/%1.jpg").arg(i % posters),
                           description,
                           Categories().at(i % 15),
                           QStringLiteral("r%1").arg(i),
                           i % 2 ? "DVD Rip" : "DVD Rip / Son Screemer",
                           QString::number(1 + i % 4),
                           i % 10 == 0 ? "mon frère" : ""};
    });
}

Album::Outcome Make(const QString &catalogue, const QString &album)
{
    NoticeQueue notices;
    return Album::Make({catalogue + "/film.dbf", album, QString()}, notices);
}

void BM_DemoAlbum(benchmark::State &state)
{
    // Creating and deleting the temporary folder count in the time here.
    for (auto _ : state) {
        QTemporaryDir album;
        Make(FILMOREL_SOURCE_DIR "/demo", album.path());
    }
}

void BM_AlbumFirstTime(benchmark::State &state)
{
    // Made before the loop, so not timed. The cache goes by film count alone: BM_AlbumUnchanged
    // gets this same catalogue, so both must ask for the same number of posters.
    const QString catalogue =
        CachedCatalogue(int(state.range(0)), [](const QString &dir, int count) { MakeCatalogue(dir, count, 1000); });
    for (auto _ : state) {
        QTemporaryDir album;
        const Album::Outcome outcome = Make(catalogue, album.path());
        state.counters["pictures"] = outcome.picturesMade;
        // Deleting the album is kept off the clock.
        state.PauseTiming();
        album.remove();
        state.ResumeTiming();
    }
}

void BM_AlbumUnchanged(benchmark::State &state)
{
    const QString catalogue =
        CachedCatalogue(int(state.range(0)), [](const QString &dir, int count) { MakeCatalogue(dir, count, 1000); });
    QTemporaryDir album;
    // This untimed pass fills the album, so that the timed ones find their pictures already made.
    // The counter keeps the last pass's figure.
    Make(catalogue, album.path());
    for (auto _ : state)
        state.counters["pictures"] = Make(catalogue, album.path()).picturesMade;
}

}   // namespace

BENCHMARK(BM_DemoAlbum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlbumFirstTime)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AlbumUnchanged)->Arg(10000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Set before the application is constructed, since Qt chooses its platform plugin then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    // Five arguments count the program's name, --make and its three values; any other command line
    // goes on to the benchmarks.
    if (argc == 5 && std::strcmp(argv[1], "--make") == 0) {
        QDir().mkpath(argv[2]);
        MakeCatalogue(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
