#pragma once
// The film table's layout, and the writer of new dBASE tables (the empty
// film.dbf shipped beside the program, and the fixtures of tests and
// benchmarks).
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

namespace FilmTable {

// The eight columns every window relies on.
const QStringList &ColumnNames();

struct Column
{
    QString name;
    char type;   // 'C' or 'M'
    int width;   // ignored for a memo (its pointer takes 10 bytes)
};
// The columns of a new film table, with their widths.
const QVector<Column> &Layout();

// Writes a dBASE III+ table (version 0x83 with a .dbt memo file beside it when
// a column is a memo, else 0x03), Windows-1252, dated `date`, holding `count`
// records given by `row(i)` (values in column order). Replaces existing files.
// Throws Exception when a file cannot be written or a value does not fit.
void Create(const QString &dbfPath, const QVector<Column> &columns, const QDate &date, int count = 0,
            const std::function<QStringList(int)> &row = {});

}   // namespace FilmTable
