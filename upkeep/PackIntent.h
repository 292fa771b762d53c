#pragma once
// The pack's own files beside a table, and the intent record that proves
// them its own (upkeep/Pack.h gives the steps): what the pack writes and
// what the recovery of an interrupted one reads.
#include <QByteArray>
#include <QString>

namespace Pack {

QByteArray Native(const QString &path);
[[noreturn]] void Fail(const QString &what, const QString &path, int error);
bool Exists(const QString &path);
// Not a link, a pipe or a folder: the only kind of file the recovery may
// rename or remove.
bool RegularFile(const QString &path);
bool SameFile(const QString &a, const QString &b);
void Remove(const QString &path);
void Rename(const QString &from, const QString &to);
void SyncDirectory(const QString &dbfPath);

// A file's size and checksum, as the intent record gives them.
struct Stamp
{
    qint64 size = -1;
    quint64 sum = 0;
    bool operator==(const Stamp &other) const { return size == other.size && sum == other.sum; }
};

Stamp StampOf(const char *data, qint64 size);
// The stamp of the file at `path`, read in chunks: a table is never held in
// memory for it.
Stamp StampOfFile(const QString &path);
// Whether the file at `path` holds the bytes `stamp` describes. Only a
// regular file may, unless `follow` (the table itself, which may be a link).
bool Matches(const QString &path, const Stamp &stamp, bool follow = false);

// The names of a pack's files beside one table.
struct Names
{
    QString table, memo;         // film.dbf, film.dbt (empty: no memo)
    QString intent;              // .film.dbf.pack
    QString newTable, newMemo;   // .film.dbf.pack-new, .film.dbt.pack-new
    QString oldTable, oldMemo;   // .film.dbf.pack-old, .film.dbt.pack-old
};

Names NamesFor(const QString &dbfPath, const QString &memoName);

struct Intent
{
    QString memoName;
    Stamp table, memo;
    bool complete = false;   // the new files' stamps are known
    Stamp newTable, newMemo;
};

// The record's first section (the old files), and its second (the new ones).
QByteArray FirstSection(const QString &tableName, const Intent &intent);
QByteArray SecondSection(const QByteArray &first, const Intent &intent);
// The intent record of a pack of this program on the table at `dbfPath`,
// false when there is none (or what is there under its name is not one).
bool ReadIntent(const QString &dbfPath, Intent *intent, Names *names);
// An intent record of this program's pack stopped before it was written
// (empty, or cut short in its first section), at *path.
bool UnwrittenIntent(const QString &dbfPath, QString *path);

}   // namespace Pack
