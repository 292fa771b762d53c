/*
 * Moves films between their in-memory form, the table cursor and the compact FilmList.
 * FilmColumns() drives it all: lookups, reads, comparisons and lists of values loop over its
 * member pointers, so the order of its rows is also the order of values everywhere else. The walks
 * at the end move the caller's cursor and do not put it back.
 */
#include "catalogue/Film.h"

#include "catalogue/FilmTable.h"
#include "catalogue/Table.h"
#include "error/Exception.h"

// FilmList stores eight ends and one byte of null flags per film, so a ninth column would also
// mean changing its constants and the type of its flags.
const std::array<FilmColumn, 8> &FilmColumns()
{
    static const std::array<FilmColumn, 8> columns = {{
        {"Film", 'C', 100, &Film::title},
        {"Affiche", 'C', 254, &Film::poster},
        {"Descrip", 'M', 10, &Film::description},
        {"Type", 'C', 30, &Film::category},
        {"Ranger", 'C', 50, &Film::location},
        {"ImgSon", 'C', 30, &Film::source},
        {"Qualiter", 'C', 10, &Film::quality},
        {"Dispo", 'C', 100, &Film::borrower},
    }};
    return columns;
}

const QString &Film::Column(const QString &name) const
{
    for (const FilmColumn &column : FilmColumns())
        if (name.compare(QLatin1String(column.name), Qt::CaseInsensitive) == 0)
            return this->*column.value;
    throw Exception(QStringLiteral("La table n'a pas de colonne %1").arg(name));
}

QStringList Film::Values() const
{
    QStringList values;
    values.reserve(int(FilmColumns().size()));
    for (const FilmColumn &column : FilmColumns())
        values.append(this->*column.value);
    return values;
}

bool Film::operator==(const Film &o) const
{
    for (const FilmColumn &column : FilmColumns())
        if (this->*column.value != o.*column.value)
            return false;
    return true;
}

Film ReadFilm(Table &table)
{
    Film film;
    for (const FilmColumn &column : FilmColumns())
        film.*column.value = table.FieldByName(column.name).AsString();
    return film;
}

void WriteFilm(Table &table, const Film &film, const QStringList &columns, const ColumnRefused &refused)
{
    for (const QString &column : columns) {
        try {
            table.FieldByName(column).SetValue(film.Column(column));
        } catch (const Exception &e) {
            // Cancels before calling `refused`, so the callback runs with no half-set record
            // pending; the bare `throw` then passes the original exception on.
            table.Cancel();
            refused(column, e);
            throw;
        }
    }
}

void FilmList::Reserve(qsizetype films, qsizetype bytes)
{
    m_bytes.reserve(bytes);
    m_ends.reserve(size_t(films) * 8);
    m_nulls.reserve(size_t(films));
}

// Stores only where each value ends, since it starts where the one before it ended. Null and empty
// values both add no bytes, so the null bit is what tells them apart.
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
    // The first value starts at the end of the previous film's eighth: for film 2 that is
    // m_ends[15]. Film 0 has none before it and starts at 0.
    qsizetype from = index == 0 ? 0 : m_ends[size_t(index) * 8 - 1];
    for (int c = 0; c < 8; ++c) {
        const qsizetype to = m_ends[size_t(index) * 8 + c];
        // An empty value is built from "" so that it is not null; QString() is kept for values
        // whose null bit is set.
        values.append(m_nulls[size_t(index)] & (1u << c)
                          ? QString()
                          : (to > from ? QString::fromUtf8(m_bytes.constData() + from, to - from) : QLatin1String("")));
        from = to;
    }
    return values;
}

Film FilmList::At(qsizetype index) const
{
    const QStringList values = ValuesAt(index);
    Film film;
    for (size_t c = 0; c < FilmColumns().size(); ++c)
        film.*FilmColumns()[c].value = values[int(c)];
    return film;
}

void PostFilms(Table &table, const FilmList &films, const QStringList &replacedTitles)
{
    // Each film's values are rebuilt only when PostAll asks for that index, so the list is never
    // expanded as a whole here.
    table.PostAll(
        FilmTable::ColumnNames(), films.size(), [&](qsizetype i) { return films.ValuesAt(i); }, replacedTitles);
}

void PostFilms(Table &table, const QVector<Film> &films, const QStringList &replacedTitles)
{
    table.PostAll(
        FilmTable::ColumnNames(), films.size(), [&](qsizetype i) { return films[i].Values(); }, replacedTitles);
}

bool SeekTitle(Table &table, const QString &title)
{
    const QVector<int> records = table.RecordsHolding("Film", title);
    // With no match the cursor is sent to -1, and Eof() then gives the result.
    table.MoveTo(records.isEmpty() ? -1 : records.first());
    return !table.Eof();
}

bool LocationTaken(Table &table, const QString &location, const std::optional<QString> &ownLocation)
{
    for (table.First(); !table.Eof(); table.Next()) {
        const QString stored = table.FieldByName("Ranger").AsString();
        // With no `ownLocation` the last test is true for each record, so any film at that
        // location counts. Otherwise a film may keep the location it already has.
        if (stored == location && stored != QLatin1String("?") && stored != ownLocation)
            return true;
    }
    return false;
}

bool TitleTaken(Table &table, const QString &title, const std::optional<QString> &ownTitle)
{
    bool taken = false;
    // Goes on after a match, unlike LocationTaken, so the cursor always ends at Eof. Asking for
    // "Alien" with "Alien" as `ownTitle` gives false.
    for (table.First(); !table.Eof(); table.Next()) {
        const QString stored = table.FieldByName("Film").AsString();
        if (stored == title && stored != ownTitle)
            taken = true;
    }
    return taken;
}
