#pragma once
// The writer of new dBASE tables: the empty tables laid beside the program,
// and the fixtures of tests and benchmarks. What it writes other dBASE tools
// open: the header and the memo blocks come from the same writers as the
// engine's changes, and every value gets the engine's own check.
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

namespace NewTable {

struct Column
{
    QString name;
    // 'C' text, 'M' memo, 'D' date (blank or "YYYYMMDD"), 'N' whole number
    char type;
    int width;   // ignored for a memo (its pointer takes 10 bytes) and a date (8)
};

// Writes a dBASE III+ table (version 0x83 with a .dbt memo file beside it when
// a column is a memo, else 0x03), Windows-1252, dated `date`, holding `count`
// records given by `row(i)` (values in column order). Replaces existing files.
// Throws Exception when a file cannot be written or a value does not fit.
void Create(const QString &dbfPath, const QVector<Column> &columns, const QDate &date, int count = 0,
            const std::function<QStringList(int)> &row = {});

}   // namespace NewTable
