#pragma once
// Films read from a spreadsheet file: the export's own format, or a CSV or
// tab-separated file with a header line, in UTF-8 or Windows-1252. Each line
// is checked as the Add window checks a film before it is written.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include "catalogue/Film.h"

class Table;

namespace SpreadsheetImport {

struct Row
{
    int line;             // where the row starts in the file, from 1
    QStringList fields;   // in the order of Sheet::columns
};

struct Sheet
{
    QString encoding;      // "UTF-8" or "Windows-1252"
    QStringList columns;   // the table column each of the file's columns stands
                           // for (Film, Qualiter...), empty for an unnamed one
    QVector<Row> rows;
    QVector<QPair<int, QString>> refused;   // rows that could not be read
};

// Reads the file through Parse. Throws Exception (French) when it cannot be
// read at all: not a regular file, too large, unreadable, or refused by Parse.
Sheet Read(const QString &path);

// The file's bytes, already read; `name` names the file in messages. Throws
// Exception (French) when the file as a whole cannot be used: no header
// line, a column it does not know, no title column, a quote never closed.
Sheet Parse(const QByteArray &bytes, const QString &name);

struct Plan
{
    QVector<Film> records;                  // films to add
    QStringList replaced;                   // titles whose records go
    QVector<QPair<int, QString>> refused;   // line, reason
    QVector<QPair<int, QString>> skipped;   // titles already there
};

// Checks every row against the films of `table` (walked once) and against
// the rows before it. `dbfPath` gives the columns' widths and code page;
// `startDir` the no-poster path. With `replace`, a title that exists is
// replaced, else skipped. A replaced film keeps the stored value of every
// column that the file does not give; a title that several records hold is
// refused, as the file cannot say which one it means.
Plan Prepare(const Sheet &sheet, Table &table, const QString &dbfPath, const QString &startDir, bool replace);

}   // namespace SpreadsheetImport
