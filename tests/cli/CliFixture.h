#pragma once
// What the command-line tests share: the real executable run as a script
// runs it, without a display, and small catalogues to run it on.
#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

extern const QString NoDescription;

struct Outcome
{
    int code;   // -1 when it did not finish (it is then stopped)
    QString out, err;
    QByteArray bytes;   // standard output as written
};

// The environment of a machine without a display.
QProcessEnvironment WithoutDisplay();
// Runs filmorel in `dir` without any display, at most `timeoutMs`.
Outcome Filmorel(const QString &dir, const QStringList &args, int timeoutMs = 60000);
// The same with `input` on its standard input.
Outcome FilmorelReading(const QString &dir, const QStringList &args, const QByteArray &input);

// Film i of a small catalogue: "film i" at "r<i>", with a description and a
// poster that exists.
QStringList SmallFilm(const QString &dir, int i);
void MakeCatalogue(const QString &dir, const QList<QStringList> &films);
void MakeSmallCatalogue(const QString &dir, int count = 3);
// Six films, the odd ones deleted and film 2's description rewritten through
// the engine: the files hold dead records and dead memo blocks.
void MakeWornCatalogue(const QString &dir);

// The small catalogue's layout: a 289-byte header, 585-byte records, the
// description pointer at byte 355 of a record, film i's text in block i + 1.
constexpr int kHeader = 289, kRecord = 585, kDescrip = 355;

void WriteFile(const QString &path, const QByteArray &bytes);

// The films of the catalogue in `dir`, each as its eight values joined by
// "|", sorted: whether a replaced film keeps its place is the engine's matter.
QStringList SortedFilms(const QString &dir);

// The refused lines of an import's report ("ligne N : reasons"), each ended
// by a line feed: the report goes to standard output with what the import
// made of the file, the skipped lines and the counts.
QString Refused(const Outcome &outcome);
