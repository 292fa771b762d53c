#include "catalogue/Film.h"

#include "catalogue/FilmTable.h"
#include "catalogue/Table.h"
#include "platform/Exception.h"

const QString &Film::Column(const QString &name) const
{
    static const char *const names[] = {"Film", "Affiche", "Descrip", "Type", "Ranger", "ImgSon", "Qualiter", "Dispo"};
    const QString *const values[] = {&Film, &Affiche, &Descrip, &Type, &Ranger, &ImgSon, &Qualiter, &Dispo};
    for (int i = 0; i < 8; ++i)
        if (name.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
            return *values[i];
    throw Exception(QStringLiteral("La table n'a pas de colonne %1").arg(name));
}

Film ReadFilm(Table &table)
{
    const auto text = [&table](const char *column) { return table.FieldByName(column).AsString(); };
    return {text("Film"),   text("Affiche"), text("Descrip"),  text("Type"),
            text("Ranger"), text("ImgSon"),  text("Qualiter"), text("Dispo")};
}

void WriteFilm(Table &table, const Film &film, const QStringList &columns, const ColumnRefused &refused)
{
    for (const QString &column : columns) {
        try {
            table.FieldByName(column).SetValue(film.Column(column));
        } catch (const Exception &e) {
            table.Cancel();
            refused(column, e);
            throw;
        }
    }
}

void PostFilms(Table &table, const QVector<Film> &films, const QStringList &replacedTitles)
{
    QVector<QStringList> rows;
    rows.reserve(films.size());
    for (const Film &film : films)
        rows.append(film.Values());
    table.PostAll(FilmTable::ColumnNames(), rows, replacedTitles);
}

bool SeekTitle(Table &table, const QString &title)
{
    for (table.First(); !table.Eof(); table.Next())
        if (table.FieldByName("Film").AsString() == title)
            return true;
    return false;
}

bool LocationTaken(Table &table, const QString &location, const std::optional<QString> &ownLocation)
{
    for (table.First(); !table.Eof(); table.Next()) {
        const QString stored = table.FieldByName("Ranger").AsString();
        if (stored == location && stored != QLatin1String("?") && stored != ownLocation)
            return true;
    }
    return false;
}

bool TitleTaken(Table &table, const QString &title, const std::optional<QString> &ownTitle)
{
    bool taken = false;
    for (table.First(); !table.Eof(); table.Next()) {
        const QString stored = table.FieldByName("Film").AsString();
        if (stored == title && stored != ownTitle)
            taken = true;
    }
    return taken;
}
