#pragma once
// Films read from a spreadsheet file: the lists people keep (another
// program's export, a sheet of their own, the button's export), or the
// exchange file, which comes back exactly as it was written. Each line is
// checked before anything is written; what the import made of the file
// (its columns, the rating scale, the genres and media it recognised) is
// said before the counts.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <vector>

#include "catalogue/Film.h"
#include "loans/LoanBook.h"

class Table;

namespace SpreadsheetImport {

struct Options
{
    bool replace = false;         // a film already there is replaced, else skipped
    bool ignoreUnknown = false;   // other columns are dropped, not kept in the description
    bool keepCase = false;        // titles and locations as written, not in lower case
    bool keepIds = false;         // identifier and address columns kept in the description
    double scale = 0;             // the ratings' scale, above 0 when the user gives it
};

// The rows' values kept compactly, their UTF-8 one after the other: a list
// of a million lines would take gigabytes as a string per value.
class Rows
{
public:
    // Room for about `rows` rows of `values` values and `bytes` bytes in
    // all, taken at once: growing a step at a time would copy the lists
    // again and again, each time into fresh memory.
    void Reserve(qsizetype rows, qsizetype values, qsizetype bytes);
    void Append(int line, const QStringList &fields);
    qsizetype size() const { return qsizetype(m_lines.size()); }
    qsizetype Bytes() const { return m_bytes.size(); }
    bool isEmpty() const { return m_lines.empty(); }
    int Line(qsizetype row) const { return m_lines[size_t(row)]; }   // where it starts in the file, from 1
    // The value in column `field` (in the order of Sheet::columns); empty
    // past the row's last value.
    QString Field(qsizetype row, int field) const;
    void clear();

private:
    QByteArray m_bytes;
    std::vector<quint32> m_ends;    // of each value, in m_bytes
    std::vector<quint32> m_first;   // each row's first value, in m_ends
    std::vector<int> m_lines;
};

enum class Layout {
    Delimited,   // a CSV or tab-separated list with a header line
    Export,      // the button's export
    Exchange,    // the exchange file: values as they are
    Titles,      // a bare list of titles, one a line
};

struct Sheet
{
    QString name;       // as given; "-" is standard input
    QString folder;     // where a relative poster path starts
    QString encoding;   // "UTF-8", "Windows-1252", "UTF-16 LE", "UTF-16 BE", or the sheet's kind
    Layout layout = Layout::Delimited;
    QChar separator;
    bool crLf = true;       // lines end with CR LF, as the exchange file writes them
    QStringList headings;   // each column's name as the file writes it
    QStringList columns;    // the table column each stands for (Film, Qualiter...),
                            // empty for one the import does not know or has already
    Rows rows;
    QVector<QPair<int, QString>> refused;   // rows that could not be read
};

// Reads the file ("-": standard input) through Parse. Throws Exception
// (French) when it cannot be read at all.
Sheet Read(const QString &path);

// The file's bytes, already read; `name` names the file in messages. Throws
// Exception (French) when the file as a whole cannot be used: no header
// line, no title column, a quote never closed.
Sheet Parse(QByteArray bytes, const QString &name);

struct Plan
{
    FilmList records;                           // films to add or write over
    QStringList replaced;                       // titles (as stored) whose records they replace
    QVector<QPair<int, QString>> refused;       // line, every reason
    QVector<QPair<int, QString>> skipped;       // titles already there
    QVector<QPair<int, QString>> folded;        // another copy of a film of an earlier line
    QVector<QPair<int, QString>> notes;         // what was left out of an imported film, and why
    QVector<QPair<QString, QString>> posters;   // pictures to copy into the catalogue: from, to
    QStringList decisions;                      // how the file was understood
    QVector<LoanEntry> loans;                   // for the loan book: the lent films' days, not in it yet
};

// What each of the file's columns is taken for.
struct ColumnPlan
{
    QVector<int> at;         // the file's column of each table column (Film::Values order), -1 for none
    QVector<int> front;      // year, director, runtime, original title: lines first in the description
    QVector<int> others;     // "name : value" lines at the end of the description
    QVector<int> left;       // identifiers and addresses, left out
    int loanDate = -1;       // the day a film was lent, for the loan book
    QStringList decisions;   // the columns as the summary says them
};
ColumnPlan PlanColumns(const Sheet &sheet, const Options &options);

// Films seen on earlier lines by title: the same title with another year
// is another film ("titre (année)"), with the same year or without one the
// same film again.
class TitleIndex
{
public:
    explicit TitleIndex(qsizetype rows);
    struct Found
    {
        qsizetype row = -1;       // the same film's, or -1
        bool otherYear = false;   // the title is taken by a film of another year
        int line = 0;             // of that film
    };
    // `same` tells whether a row's title has the key itself: only hashes
    // are kept here, the titles are the file's.
    Found Find(size_t hash, int year, const std::function<bool(qsizetype)> &same) const;
    // `year` 0: none known.
    void Insert(size_t hash, int year, qsizetype row, int line);

private:
    struct Entry
    {
        qsizetype row;
        qsizetype before;   // the entry of the same hash before, or -1
        int year;
        int line;
    };
    QHash<size_t, qsizetype> m_last;   // the latest entry of each hash
    std::vector<Entry> m_entries;
};

// Summary lines that say `parts` after `head`, a few at a time, so that no
// line of the report grows too long to read or to show whole.
QStringList Wrapped(const QString &head, const QStringList &parts);

// Copies the planned posters into the catalogue's folder; throws Exception
// (French) when one cannot be copied, before any film is written.
void CopyPosters(const Plan &plan);

// Checks every row against the films of `table` (walked once) and against
// the rows before it. `dbfPath` gives the columns' widths and code page;
// `startDir` the no-poster path. A replaced film keeps the stored value of
// every column that the file does not give; a title that several records
// hold is refused, as the file cannot say which one it means.
Plan Prepare(const Sheet &sheet, Table &table, const QString &dbfPath, const QString &startDir, const Options &options);

}   // namespace SpreadsheetImport
