#pragma once
// The film table's layout: its columns, as new tables are made with them
// (the empty film.dbf shipped beside the program, the fixtures of tests and
// benchmarks).
#include <QString>
#include <QStringList>
#include <QVector>

#include "dbase/NewTable.h"

namespace FilmTable {

// The eight columns every window relies on.
const QStringList &ColumnNames();

// The columns of a new film table, with their widths.
using NewTable::Column;
const QVector<Column> &Layout();

// The writer of new tables, by the name its callers know.
using NewTable::Create;

}   // namespace FilmTable
