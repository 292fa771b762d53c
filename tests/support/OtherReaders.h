#pragma once
// The other dBASE tools (python3-dbf, dbfread, dbview, pgdbf), our
// cross-check, driven through the scripts beside this file.
#include <QByteArray>
#include <QString>
#include <QStringList>

// Runs /usr/bin/python3 with a script of tests/support/ and its arguments;
// returns standard output, or warns with standard error and sets *ok false.
QByteArray RunPython(const QString &script, const QStringList &args, bool *ok);
