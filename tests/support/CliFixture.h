#pragma once
// What the command-line and upkeep tests share: the real executable run as
// a script runs it, without a display. The catalogues to run it on are in
// SmallCatalogue.h.
#include <QByteArray>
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

// The refused lines of an import's report ("ligne N : reasons"), each ended
// by a line feed: the report goes to standard output with what the import
// made of the file, the skipped lines and the counts.
QString Refused(const Outcome &outcome);
