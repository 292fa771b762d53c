#pragma once
// The catalogue as a tab-separated text file that a spreadsheet opens as a
// table. Knows no widgets and no table: the main window walks its cursor and
// hands over each line's texts.
//
// Format: Windows-1252 bytes, " \t " between two fields, the header line
// ended by CR LF and every record line by blank CR LF, nothing after the
// last record.
#include <QByteArray>
#include <QString>

class SpreadsheetFile
{
public:
    // Nothing on disk changes until Close(): the lines are gathered first, so
    // that a failure never leaves a half-written file behind.
    explicit SpreadsheetFile(QString path);

    void WriteHeader();
    // Throws Exception when a text holds a character Windows-1252 lacks:
    // a "?" in its place would silently change the catalogue's data.
    void WriteRecord(const QString &title, const QString &quality, const QString &source,
                     const QString &category, const QString &availability, const QString &location);
    // Puts the file in place at once (see ReplaceFile).
    void Close();

    const QByteArray &Bytes() const { return m_bytes; }

private:
    void Append(const QString &text, const QString &title);
    QString m_path;
    QByteArray m_bytes;
    QByteArray m_encoded;   // one field, reused so that a line costs no allocation
};

// "*" to "****" for "1" to "4" exactly; anything else has no stars.
QString QualityStars(const QString &qualiter);
// A film at home is "Dispo"; a lent one shows its borrower.
QString Availability(const QString &dispo);
// A file name without extension gets ".<extension>", as the save dialog
// does; a name with one is kept as typed.
QString WithDefaultExtension(const QString &fileName, const QString &extension);

// Replaces the file at `path` with `bytes`, all or nothing: written to a
// temporary file in the same directory, synced, then renamed over the old
// one. On failure throws Exception with a French message; no temporary file
// is left and an existing file keeps its content. A new file gets the usual
// permissions (0666 less the umask), a replaced one keeps its own.
void ReplaceFile(const QString &path, const QByteArray &bytes);
