#pragma once
// One film as the table keeps it, and the walks that every window makes on
// its own cursor.
#include <QString>

class Table;

// The eight columns, as text, in the table's order.
struct Film
{
    QString Film, Affiche, Descrip, Type, Ranger, ImgSon, Qualiter, Dispo;

    bool operator==(const struct Film &o) const
    {
        return Film == o.Film && Affiche == o.Affiche && Descrip == o.Descrip && Type == o.Type
               && Ranger == o.Ranger && ImgSon == o.ImgSon && Qualiter == o.Qualiter && Dispo == o.Dispo;
    }
    bool operator!=(const struct Film &o) const { return !(*this == o); }
};

// The cursor's current record.
Film ReadFilm(Table &table);

// Walks the cursor from the first record to the first whose title is
// `title`; false (the cursor at the end) when there is none.
bool SeekTitle(Table &table, const QString &title);
