/*
 * Writes a batch of film rows, some of which take the place of stored records. Both overloads end
 * in Cursor::PostAll, which is given a callback that turns the records holding each title into one
 * target per row. That callback throws when a title to replace does not lead to exactly one
 * record, so no target is ever a guess.
 */
#include "catalogue/Table.h"

#include <QSet>

#include "catalogue/FilmTable.h"
#include "error/Exception.h"

// The title is the first column (FilmColumns()).
Table::Table() : Cursor(FilmTable::ColumnNames(), FilmTable::ColumnNames().first()) {}

void Table::PostAll(const QStringList &columns, const QVector<QStringList> &rows, const QStringList &replacedTitles)
{
    PostAll(
        columns, rows.size(), [&](qsizetype i) { return rows[i]; }, replacedTitles);
}

void Table::PostAll(const QStringList &columns, qsizetype count, const std::function<QStringList(qsizetype)> &row,
                    const QStringList &replacedTitles)
{
    const int titleAt = int(columns.indexOf(FilmTable::ColumnNames().first()));
    const QSet<QString> replaced(replacedTitles.begin(), replacedTitles.end());
    const auto place = [&](const Holders &holders) {
        // Indexes from 0; a row whose title is not to be replaced keeps -1, as do all rows when
        // the columns include no title.
        QVector<int> target(count, -1);
        QSet<QString> taken;   // a second row of one title finds its film already replaced
        for (qsizetype i = 0; i < count && titleAt >= 0; ++i) {
            const QString title = row(i).value(titleAt);
            if (!replaced.contains(title))
                continue;
            // If record 4 alone holds a title, its first row gets target 4; a second row gets an
            // empty list and throws, so no record is the target of two rows.
            const QVector<int> records = taken.contains(title) ? QVector<int>() : holders.value(title);
            if (records.size() == 1) {
                target[i] = records.first();
                taken.insert(title);
                continue;
            }
            QStringList numbers;
            // The message counts from 1, as the import's refusals do: index 4 is shown as 5.
            for (int record : holders.value(title))
                numbers << QString::number(record + 1);
            throw Exception(records.isEmpty()
                                ? QStringLiteral("Le film « %1 » à remplacer n'est plus dans la table « %2 » : rien "
                                                 "n'a été enregistré")
                                      .arg(title, TablePath())
                                : QStringLiteral("Le titre « %1 » est celui de %2 films de la table « %3 » (fiches "
                                                 "%4) : impossible de savoir lequel remplacer ; rien n'a été "
                                                 "enregistré")
                                      .arg(title)
                                      .arg(records.size())
                                      .arg(TablePath(), numbers.join(QStringLiteral(", "))));
        }
        return target;
    };
    Cursor::PostAll(columns, count, row, replacedTitles, place);
}
