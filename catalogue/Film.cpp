#include "catalogue/Film.h"

#include "catalogue/Table.h"

Film ReadFilm(Table &table)
{
    const auto text = [&table](const char *column) { return table.FieldByName(column).AsString(); };
    return {text("Film"),   text("Affiche"), text("Descrip"),  text("Type"),
            text("Ranger"), text("ImgSon"),  text("Qualiter"), text("Dispo")};
}

bool SeekTitle(Table &table, const QString &title)
{
    for (table.First(); !table.Eof(); table.Next())
        if (table.FieldByName("Film").AsString() == title)
            return true;
    return false;
}
