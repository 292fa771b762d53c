#pragma once
// The catalogue as a tab-separated text file that a spreadsheet opens as a
// table. Knows no widgets: the main window's button walks a cursor and the
// command line reads the table in one pass, both through
// SpreadsheetExport::Write and SpreadsheetFile, so both write the same bytes.
//
// Format: Windows-1252 bytes, " \t " between two fields, the header line
// ended by CR LF and every record line by blank CR LF, nothing after the
// last record.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <memory>

class ChunkedOutput;
class FileReplacement;
class Table;

class SpreadsheetFile
{
public:
    // Windows-1252 is what a spreadsheet expects of the file; UTF-8 is for a
    // terminal or a pipe (the same lines, other bytes).
    enum class Encoding {
        Windows1252,
        Utf8
    };

    // Starts a temporary file beside `path`; the file of that name is
    // replaced only by Close(), all at once, so that a failure never leaves a
    // half-written file behind. Throws Exception with a French message when
    // the file cannot be written, here or later.
    explicit SpreadsheetFile(const QString &path, Encoding encoding = Encoding::Windows1252);
    // Writes straight through `fd` (standard output), in order.
    explicit SpreadsheetFile(int fd, Encoding encoding = Encoding::Windows1252);
    ~SpreadsheetFile();   // without Close(): the temporary file goes, nothing changed

    void WriteHeader();
    // Throws Exception when a text holds a character Windows-1252 lacks:
    // a "?" in its place would silently change the catalogue's data.
    void WriteRecord(const QString &title, const QString &quality, const QString &source, const QString &category,
                     const QString &availability, const QString &location);
    // The same line from the values' Windows-1252 bytes as a table holds
    // them (the quality already in stars, the availability already told).
    void WriteRecord(const QByteArrayView (&values)[6]);
    void Close();

private:
    // Writes text's bytes at out and returns the end; `title` names the film
    // in the refusal.
    static char *Encode(const QString &text, char *out, const QString &title);
    std::unique_ptr<FileReplacement> m_file;
    std::unique_ptr<ChunkedOutput> m_out;   // Windows-1252, whatever the file's encoding
    QByteArray m_values;                    // a record's values, encoded
};

namespace SpreadsheetExport {

// "*" to "****" for "1" to "4" exactly; anything else has no stars.
QString QualityStars(const QString &qualiter);
// A film at home is "Dispo"; a lent one shows its borrower.
QString Availability(const QString &dispo);
// A file name without extension gets ".<extension>", as the save dialog
// does; a name with one is kept as typed.
QString WithDefaultExtension(const QString &fileName, const QString &extension);

// The command line's export: the same bytes as the cursor's, read in one
// pass straight from the table at `tablePath`, with no image of the table in
// memory. Returns the number of films written; `file` is closed.
int Write(const QString &tablePath, SpreadsheetFile &file);

// Walks `table` from First to Eof and writes every record to `path`, all or
// nothing. The cursor is left at the end.
void Write(Table &table, const QString &path,
           SpreadsheetFile::Encoding encoding = SpreadsheetFile::Encoding::Windows1252);
// The same through an open descriptor (standard output), as it goes.
void Write(Table &table, int fd, SpreadsheetFile::Encoding encoding = SpreadsheetFile::Encoding::Windows1252);

}   // namespace SpreadsheetExport
