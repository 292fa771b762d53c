/*
 * Derives the column names and the new-table layout from FilmColumns(), so both keep its order.
 * Each list is built on the first call and the same one is returned by reference afterwards.
 */
#include "catalogue/FilmTable.h"

#include "catalogue/Film.h"

namespace FilmTable {

const QStringList &ColumnNames()
{
    static const QStringList names = [] {
        QStringList list;
        for (const FilmColumn &column : FilmColumns())
            list << QLatin1String(column.name);
        return list;
    }();
    return names;
}

const QVector<Column> &Layout()
{
    static const QVector<Column> layout = [] {
        QVector<Column> list;
        for (const FilmColumn &column : FilmColumns())
            list.append({QLatin1String(column.name), column.type, column.width});
        return list;
    }();
    return layout;
}

}   // namespace FilmTable
