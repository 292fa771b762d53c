#pragma once
// What the shared image and the one-pass reading both read from a table's
// files, each rule written once: the header checked for the columns the
// caller needs, the records past the count, the memo file that belongs to
// the table, the memo pointers, and a text read up to the next one.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>
#include <vector>

#include "dbase/DbfHeader.h"

class MemoFile;
class NoticeSink;
class PosixFile;

namespace TableReading {

// The file's canonical path (FILM.DBF for film.dbf too); throws when there
// is none.
QString Resolved(const QString &path);

// The header of `dbf` (the table at `path`, `fileSize` bytes), checked for
// the `required` columns. Throws Exception.
DbfHeader ReadHeader(const PosixFile &dbf, qint64 fileSize, const QString &path, const QStringList &required);

// Records past the count are invisible to every reader that trusts it, and
// the next insert would write over them: throws when a live one is there.
void CheckNothingPastCount(const PosixFile &dbf, const DbfHeader &header, qint64 fileSize, const QString &path);

// The memo file of the table at `path`; null when its header calls for
// none. Throws when it is missing or damaged.
std::unique_ptr<MemoFile> OpenMemo(const DbfHeader &header, const QString &path);

QVector<const DbfField *> MemoFields(const DbfHeader &header);

// Throws when a memo pointer of `record` (number `number`) is unreadable or
// points past the memo file's `blocks`; the first blocks of its texts are
// added to *starts when given.
void CheckPointers(const char *record, quint32 number, const QVector<const DbfField *> &memoFields,
                   const MemoFile &memo, quint64 blocks, const QString &path, std::vector<quint32> *starts = nullptr);

// The first block of the text after `block` in `starts` (sorted), or
// `block` when none. Texts are mostly read in the order they lie in the
// file: *hint, the place after the last one asked for, is looked at first.
quint32 NextStart(const std::vector<quint32> &starts, quint32 block, size_t *hint);

// The raw bytes of the text at `block` (of record `record`), read no
// further than the text that starts at `next`; never null. A damaged text
// is told to `notices` and what of it is readable returned.
QByteArray TextAt(const MemoFile &memo, quint32 block, quint32 next, int record, NoticeSink &notices);

}   // namespace TableReading
