#pragma once
// The cursor the windows and the command line walk the film table with: a
// dBASE cursor that opens only a table holding the film's columns, and that
// knows a film by its title.
#include "dbase/Cursor.h"

class Table : public Cursor
{
public:
    Table();

    // Adds the films (each a text for every one of `columns`, in that order)
    // as one change, a film whose title is one of `replacedTitles` written
    // over the one live record of that title (a null value keeping what that
    // record holds). Throws, with nothing written, when a replaced title is
    // held by no film or by several: which film the row stands for would be
    // a guess.
    void PostAll(const QStringList &columns, const QVector<QStringList> &rows, const QStringList &replacedTitles);
    // The same with the films made one at a time by row(i), so that none
    // need be held: row(i) may be asked for more than once.
    void PostAll(const QStringList &columns, qsizetype count, const std::function<QStringList(qsizetype)> &row,
                 const QStringList &replacedTitles);
};
