#pragma once
// One film as the table keeps it, and the walks that every window makes on
// its own cursor.
#include <QByteArray>
#include <array>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>
#include <vector>

class Exception;
class Table;

// One film, its eight values as text, in the table's order.
struct Film
{
    QString title, poster, description, category, location, source, quality, borrower;

    // The value of the column of this dBASE name (case-insensitive).
    const QString &Column(const QString &name) const;
    // Every value, in the order of the columns (FilmColumns()).
    QStringList Values() const;

    bool operator==(const Film &o) const;
    bool operator!=(const Film &o) const { return !(*this == o); }
};

// The film table's columns, in its order: each column's dBASE name, its
// type and width in a new table, and the member that holds its value. The
// names, the layout of a new table, a film's values and its reading from a
// cursor are all made from this one table.
struct FilmColumn
{
    const char *name;
    char type;   // 'C' or 'M'
    int width;   // ignored for a memo (its pointer takes 10 bytes)
    QString Film::*value;
};
const std::array<FilmColumn, 8> &FilmColumns();

// The cursor's current record.
Film ReadFilm(Table &table);

// Sets `columns` of the record being inserted or edited, in that order,
// from `film`. When the table refuses a value, nothing half set stays
// pending (the change is cancelled) and `refused` is told the column and
// the error, to say it in the caller's words; then the error goes on.
using ColumnRefused = std::function<void(const QString &column, const Exception &error)>;
void WriteFilm(Table &table, const Film &film, const QStringList &columns, const ColumnRefused &refused);

// Many films kept compactly, their values' UTF-8 one after the other: an
// import of a million lines holds them all until they are written, and a
// string per value would take gigabytes.
class FilmList
{
public:
    // Room for `films` films of `bytes` bytes in all, taken at once.
    void Reserve(qsizetype films, qsizetype bytes);
    void Append(const Film &film);
    qsizetype size() const { return qsizetype(m_nulls.size()); }
    bool isEmpty() const { return m_nulls.empty(); }
    // A null value (a replaced film's column kept as stored) stays null.
    Film At(qsizetype index) const;
    QStringList ValuesAt(qsizetype index) const;

private:
    QByteArray m_bytes;
    std::vector<qsizetype> m_ends;   // eight per film, in `m_bytes`
    std::vector<quint8> m_nulls;     // bit c: value c is null
};

// Adds `films`, those titled as one of `replacedTitles` written over the
// film of that title, as one change (Table::PostAll).
void PostFilms(Table &table, const QVector<Film> &films, const QStringList &replacedTitles);
void PostFilms(Table &table, const FilmList &films, const QStringList &replacedTitles);

// Puts the cursor on the first record whose title is `title`, the table
// read again as First() reads it; false (Eof) when there is none.
bool SeekTitle(Table &table, const QString &title);

// Walks from the first record until one keeps its film at `location`,
// unless that is "?" (no location) or `ownLocation`, the location of the
// film being changed.
bool LocationTaken(Table &table, const QString &location, const std::optional<QString> &ownLocation);

// Walks the whole table: does a record whose title is not `ownTitle` (the
// film being changed) have the title `title`?
bool TitleTaken(Table &table, const QString &title, const std::optional<QString> &ownTitle);
