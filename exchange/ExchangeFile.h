#pragma once
// The whole catalogue as a CSV file that comes back whole: the backup and
// exchange format. Every one of the eight columns, UTF-8, commas, quotes
// as RFC 4180 has them (a description's CR LF kept inside its quotes), a
// header line of the French names the import reads. The import knows it
// by that exact header and takes its values as they are.
#include <QString>
#include <QStringList>

class NoticeSink;

namespace ExchangeFile {

// The header's names, and the table column each stands for, in order.
const QStringList &Headings();
const QStringList &Columns();

// A value that a spreadsheet would run as a formula, or that begins with
// an apostrophe, goes out behind an apostrophe (the spreadsheets' mark of
// a text); Unescaped takes exactly one off again, so every value returns.
QString Escaped(const QString &value);
QString Unescaped(const QString &value);

// Reads the table at `tablePath` in one pass, straight from its files, and
// writes every film; `path` is replaced all at once, or nothing changes.
// Returns the number of films. Throws Exception in French; a damaged
// description is exported as far as it reads and posted to `notices`.
int Export(const QString &tablePath, const QString &path, NoticeSink &notices);
// The same through an open descriptor (standard output), as it goes.
int Export(const QString &tablePath, int fd, NoticeSink &notices);

}   // namespace ExchangeFile
