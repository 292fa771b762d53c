#pragma once
// Films read from a spreadsheet file: the lists people keep (another
// program's export, a sheet of their own, the button's export), or the
// exchange file, which comes back exactly as it was written. Each line is
// checked before anything is written; what the import made of the file
// (its columns, the rating scale, the genres and media it recognised) is
// said before the counts.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>
#include <vector>

#include "catalogue/Film.h"

class Table;

namespace SpreadsheetImport {

struct Options
{
    bool replace = false;         // a film already there is replaced, else skipped
    bool ignoreUnknown = false;   // other columns are dropped, not kept in the description
    bool keepCase = false;        // titles and locations as written, not in lower case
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
};

struct Sheet
{
    QString name;       // as given; "-" is standard input
    QString folder;     // where a relative poster path starts
    QString encoding;   // "UTF-8" or "Windows-1252"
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
    FilmList records;                       // films to add or write over
    QStringList replaced;                   // titles (as stored) whose records they replace
    QVector<QPair<int, QString>> refused;   // line, every reason
    QVector<QPair<int, QString>> skipped;   // titles already there
    QStringList decisions;                  // how the file was understood
};

// Checks every row against the films of `table` (walked once) and against
// the rows before it. `dbfPath` gives the columns' widths and code page;
// `startDir` the no-poster path. A replaced film keeps the stored value of
// every column that the file does not give; a title that several records
// hold is refused, as the file cannot say which one it means.
Plan Prepare(const Sheet &sheet, Table &table, const QString &dbfPath, const QString &startDir, const Options &options);

}   // namespace SpreadsheetImport
