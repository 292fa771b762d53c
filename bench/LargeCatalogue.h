#pragma once
// What the window benchmarks share: a catalogue of many films with the
// pictures the windows load, the whole program built on it, and a main()
// that runs the benchmarks without a display.
#include "catalogue/FilmTable.h"
#include "platform/Application.h"
#include "windows/Main_Tivro.h"
#include "windows/Startup.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

// Film i is titled "titre i", stored at "place i", in category i mod 15;
// one film in ten is lent.
class LargeCatalogue
{
public:
    // The last film's description is `last` when given.
    explicit LargeCatalogue(int count, const QString &last = QString())
    {
        const QString description = QStringLiteral("Résumé du film. ").repeated(30);
        FilmTable::Create(m_dir.filePath("film.dbf"), FilmTable::Layout(), QDate(2025, 1, 1), count, [&](int i) {
            return QStringList{QStringLiteral("titre %1").arg(i),
                               m_dir.filePath("image/logo.jpg"),
                               i == count - 1 && !last.isNull() ? last : description,
                               Categories().at(i % 15),
                               QStringLiteral("place %1").arg(i),
                               "DVD Rip",
                               QString::number(1 + i % 4),
                               i % 10 == 9 ? QStringLiteral("paul") : QString()};
        });
        const QDir images(FILMOREL_SOURCE_DIR "/resources/image");
        QDir(m_dir.path()).mkdir("image");
        for (const QString &name : images.entryList(QDir::Files))
            QFile::copy(images.filePath(name), m_dir.filePath("image/" + name));
        QDir::setCurrent(m_dir.path());
    }
    QString Path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// The program as it starts on such a catalogue: every window built, the
// list filled.
class LargeProgram
{
public:
    explicit LargeProgram(int count, const QString &last = QString()) : m_catalogue(count, last)
    {
        CreateWindows();
        Form1->ComboBox3->setCurrentIndex(1);
        Form1->ReloadAllTitles();
    }
    ~LargeProgram() { DestroyWindows(); }

private:
    LargeCatalogue m_catalogue;
};

#define FILMOREL_BENCHMARK_MAIN()                                                                                      \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        qputenv("QT_QPA_PLATFORM", "offscreen");                                                                       \
        Application app(argc, argv);                                                                                   \
        benchmark::Initialize(&argc, argv);                                                                            \
        benchmark::RunSpecifiedBenchmarks();                                                                           \
        return 0;                                                                                                      \
    }
