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

void FilmList::Append(const Film &film)
{
    const QStringList values = film.Values();
    quint8 nulls = 0;
    for (int c = 0; c < values.size(); ++c) {
        if (values[c].isNull())
            nulls |= quint8(1u << c);
        m_bytes += values[c].toUtf8();
        m_ends.push_back(m_bytes.size());
    }
    m_nulls.push_back(nulls);
}

QStringList FilmList::ValuesAt(qsizetype index) const
{
    QStringList values;
    values.reserve(8);
    qsizetype from = index == 0 ? 0 : m_ends[size_t(index) * 8 - 1];
    for (int c = 0; c < 8; ++c) {
        const qsizetype to = m_ends[size_t(index) * 8 + c];
        values.append(m_nulls[size_t(index)] & (1u << c)
                          ? QString()
                          : (to > from ? QString::fromUtf8(m_bytes.constData() + from, to - from) : QLatin1String("")));
        from = to;
    }
    return values;
}

Film FilmList::At(qsizetype index) const
{
    const QStringList v = ValuesAt(index);
    return {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
}

void PostFilms(Table &table, const FilmList &films, const QStringList &replacedTitles)
{
    table.PostAll(FilmTable::ColumnNames(), films.size(), [&](qsizetype i) { return films.ValuesAt(i); },
                  replacedTitles);
}

void PostFilms(Table &table, const QVector<Film> &films, const QStringList &replacedTitles)
{
    table.PostAll(FilmTable::ColumnNames(), films.size(), [&](qsizetype i) { return films[i].Values(); },
                  replacedTitles);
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
