#pragma once
// A CSV or tab-separated file as spreadsheets and people write it, turned
// into rows of cells: its encoding, its separator, its quotes and line ends.
// Knows nothing of what the cells mean; the first row names the columns, and
// rows come one at a time, so that a file of a million lines is never held
// as strings all at once.
#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

class CsvReader
{
public:
    struct Row
    {
        int line = 0;   // where it starts in the file, from 1
        int last = 0;   // where it ends: a quoted cell may hold line ends
        QStringList cells;
        QString fault;   // why the row cannot be used (French), empty when it can
    };
    // Called with each row as soon as it is read; it may take the cells.
    using Take = std::function<void(Row &)>;

    enum class Quoting {
        Quoted,   // a cell in double quotes may hold the separator, quotes (doubled) and line ends
        None,     // every separator splits and a quote is text, as in the button's export
    };

    // Decodes `bytes`: UTF-16 (little or big endian) behind its byte-order
    // mark; else a UTF-8 byte-order mark is dropped; UTF-8, or Windows-1252
    // when the file mostly is not UTF-8 (see Encoding). A first
    // line "sep=;" names the separator; the line after it is the header.
    explicit CsvReader(QByteArray bytes);

    // "UTF-8", "Windows-1252", "UTF-16 LE" or "UTF-16 BE"
    QString Encoding() const { return m_encoding; }
    // Named by a "sep=" line, else guessed from the header line: a tab if it
    // holds one, else ";" or "," whichever it holds more of (",": as many).
    QChar Separator() const { return m_separator; }
    // Another separator for Read; a null one splits nothing: each line is
    // one cell, as in a bare list of titles.
    void SetSeparator(QChar separator);
    int HeaderLine() const { return m_headerLine; }   // 1, or 2 after a "sep=" line
    QString HeaderText() const;                       // that line as written, its end left out
    bool CrLf() const { return m_crLf; }              // that line ends with CR LF

    // Gives take() the rows from the header line on, in the file's order.
    // A line ends at LF, CR LF or a lone CR. Rows that hold nothing are left
    // out: quoted, a row whose cells are all blank; otherwise an empty line.
    // The first row given is the header and never has a fault; after it a
    // row has one when a line of it is not UTF-8 in a UTF-8 file, or when it
    // has a value past the header's cells (fewer cells are not a fault).
    // Throws Exception (French) at a quote never closed, after the rows
    // before it.
    void Read(Quoting quoting, const Take &take) const;

private:
    QString m_text;
    QString m_encoding;
    QVector<int> m_unreadable;   // lines of a UTF-8 file that are not UTF-8, in order
    QChar m_separator;
    qsizetype m_headerStart = 0;
    qsizetype m_headerEnd = 0;
    int m_headerLine = 1;
    bool m_crLf = false;
};
