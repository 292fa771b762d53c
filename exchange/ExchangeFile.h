#pragma once
// The whole catalogue as a CSV file that comes back whole: the backup and
// exchange format. Every one of the eight columns, UTF-8, commas, quotes
// as RFC 4180 has them (a description's CR LF kept inside its quotes), then
// the day the film was lent from the loan book (ISO, empty for a film at
// home or a loan the book does not hold), under a header line of the French
// names the import reads. The import knows it by that exact header, or by
// the eight names files had before the loan book, and takes its values as
// they are. A UTF-8 byte-order mark begins it, so that a spreadsheet opens
// it as UTF-8.
#include <QByteArrayView>
#include <QString>
#include <QStringList>

class NoticeSink;

namespace ExchangeFile {

// The header's nine names, and the table column each of the first eight
// stands for, in order; the ninth is LoanHeading().
const QStringList &Headings();
const QStringList &Columns();
const QString &LoanHeading();
// Whether `cells` are the header's names: the nine, or the first eight alone
// (a file written before the loan book).
bool IsHeader(const QStringList &cells);

// Whether a file's first bytes (with or without the byte-order mark) are
// the exchange file's header line, whole and ended.
bool StartsLikeOne(QByteArrayView start);
// The longest start that StartsLikeOne needs to see.
qsizetype HeaderBytes();
// Whether `cells` are the header's names (nine or eight) as a spreadsheet
// saves them after reading the UTF-8 file as Windows-1252 ("QualitÃ©").
bool IsGarbledHeading(const QStringList &cells);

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

// The same films and columns as an OpenDocument spreadsheet, every cell a
// text, replaced all at once as Export does; the import restores it. A value
// holding a control character other than tab and line ends, which such a
// file cannot hold, is refused (Exception naming the film): the CSV keeps it.
int ExportOds(const QString &tablePath, const QString &path, NoticeSink &notices);
// The same to an open descriptor (a pipe), once the file is whole.
int ExportOds(const QString &tablePath, int fd, NoticeSink &notices);

}   // namespace ExchangeFile
