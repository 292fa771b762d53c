/*
 * Builds small film catalogues on disk and runs the real executable on them, turning its exit code
 * and output into an Outcome that tests compare. Both public runners go through Run, which blocks
 * until the process ends or its time is up. The catalogue makers build on each other: the worn one
 * edits the small one, which hands generated rows to MakeCatalogue.
 */
#include "CliFixture.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QtTest>

#include "catalogue/FilmTable.h"
#include "catalogue/Table.h"
#include "Fixture.h"

const QString NoDescription = QStringLiteral("Description non disponible pour le moment !");

QProcessEnvironment WithoutDisplay()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    return env;
}

namespace {
Outcome Run(const QString &dir, const QStringList &args, int timeoutMs, const QByteArray *input)
{
    QProcess p;
    p.setProcessEnvironment(WithoutDisplay());
    p.setWorkingDirectory(dir);
    p.start(FILMOREL_EXE, args);
    // Closing the channel gives the program its end of file; without it, a read to the end of
    // standard input would wait until the timeout.
    if (input) {
        p.write(*input);
        p.closeWriteChannel();
    }
    // A crash counts as not finishing, so it too gives -1 and never a real exit code.
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit) {
        p.kill();
        p.waitForFinished();
        return {-1, QString(), QStringLiteral("filmorel did not finish"), QByteArray()};
    }
    const QByteArray out = p.readAllStandardOutput();
    // The raw bytes go along because decoding as UTF-8 replaces invalid sequences, which would
    // hide output in another encoding.
    return {p.exitCode(), QString::fromUtf8(out), QString::fromUtf8(p.readAllStandardError()), out};
}
}   // namespace

Outcome Filmorel(const QString &dir, const QStringList &args, int timeoutMs)
{
    return Run(dir, args, timeoutMs, nullptr);
}

Outcome FilmorelReading(const QString &dir, const QStringList &args, const QByteArray &input)
{
    return Run(dir, args, 60000, &input);
}

QStringList SmallFilm(const QString &dir, int i)
{
    // The seventh value cycles from 1 to 4: film 3 gets 4, film 4 gets 1 again.
    return {QStringLiteral("film %1").arg(i),
            dir + "/image/logo.jpg",
            QStringLiteral("Résumé du film %1.").arg(i),
            "Action",
            QStringLiteral("r%1").arg(i),
            "DVD Rip",
            QString::number(1 + i % 4),
            QString()};
}

void MakeCatalogue(const QString &dir, const QList<QStringList> &films)
{
    QDir(dir).mkpath("image");
    QFile logo(dir + "/image/logo.jpg");
    // A failed QVERIFY returns from this function only, so the caller still runs on, without a
    // table.
    QVERIFY(logo.open(QIODevice::WriteOnly));
    FilmTable::Create(dir + "/film.dbf", FilmTable::Layout(), QDate(2025, 1, 1), films.size(),
                      [&](int i) { return films[i]; });
}

void MakeSmallCatalogue(const QString &dir, int count)
{
    QList<QStringList> films;
    for (int i = 0; i < count; ++i)
        films << SmallFilm(dir, i);
    MakeCatalogue(dir, films);
}

void MakeWornCatalogue(const QString &dir)
{
    MakeSmallCatalogue(dir, 6);
    Table table;
    table.SetDatabaseName(dir);
    table.SetTableName("film.dbf");
    table.SetActive(true);
    int i = 0;
    for (table.First(); !table.Eof(); ++i) {
        // The continue still runs ++i, so i stays the film's number: film 1 goes at i = 1 and film
        // 2 is current at i = 2. Calling Next() after a deletion would skip a film.
        if (i % 2) {
            table.Edit();
            table.Delete();
            continue;   // the cursor moves on to the next live record
        }
        if (i == 2) {
            table.Edit();
            table.FieldByName("Descrip").SetAsString("Un résumé refait.\r\nSur deux lignes.");
            table.Post();
        }
        table.Next();
    }
}

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QStringList SortedFilms(const QString &dir)
{
    QStringList films;
    for (const QStringList &film : ReadAllFilms(dir))
        films << film.join('|');
    films.sort();
    return films;
}

QString Refused(const Outcome &outcome)
{
    QString lines;
    // The split removes the line feeds, so each kept line gets its own back; with nothing refused
    // the result is empty.
    for (const QString &line : outcome.out.split('\n'))
        if (line.startsWith("ligne ") && !line.contains("ligne ignorée"))
            lines += line + '\n';
    return lines;
}
