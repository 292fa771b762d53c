#pragma once
// Rewrites a table and its memo file without the deleted records and without
// the memo blocks that no live record uses.
//
// A pack replaces two files that must stay a pair, which no single rename
// can do, so it goes in steps that leave a state the next pack (or the next
// start of the program) can always finish or undo. Its own files carry
// hidden names that nobody else picks (for film.dbf and film.dbt):
//   .film.dbf.pack                          the intent record
//   .film.dbf.pack-new, .film.dbt.pack-new  the new files
//   .film.dbf.pack-old, .film.dbt.pack-old  the old files, kept
// and the recovery touches nothing that the intent record does not prove to
// be the pack's own: a file under one of these names when no pack of ours
// was interrupted, or one whose size and checksum differ from the record, or
// one that is not a regular file, is left where it is.
//
// The steps (the number is the one the step hook receives after it):
//   0. the intent record, naming the table and memo file with their sizes
//      and checksums, created (never over an existing file), synced, and the
//      directory synced, before any other file exists;
//   1. the new memo file, then the new table, created the same way, written
//      and synced, directory synced;
//   2. the intent completed with the new files' sizes and checksums, synced;
//      the old files kept under their .pack-old names (hard links, or copies
//      where links are refused), directory synced;
//   3. the new memo file renamed over film.dbt, directory synced;
//   4. the new table renamed over film.dbf, directory synced;
//   5. the kept old files removed, directory synced;
//   6. the intent record removed, directory synced.
// Recovery: an intent without the new files' checksums means nothing was
// switched yet: the new files (created after the record, under names that
// were free) go, then the record. Otherwise the memo file switched (its new
// file gone) and the table not (its new file still there) is the one state
// where the pair does not match: when film.dbf and film.dbt are still as
// the pack left them, the new table is renamed into place; when another
// program changed the table since, the old memo file is put back instead,
// so that its change is kept; when it changed the memo file too, nothing is
// touched and the user is told. In every other state the pair matches, and
// only the pack's own files go, the intent record last.
#include <QString>

#include "dbase/Clock.h"
#include <QStringList>
#include <functional>

namespace Pack {

struct Result
{
    int kept = 0;                           // live records written
    int dropped = 0;                        // deleted records left out
    qint64 memoBefore = 0, memoAfter = 0;   // memo file sizes, in bytes
};

// Packs the table at `dbfPath`. Throws BusyException when another process
// has the table open, Exception (French) when the files are damaged or
// cannot be written; in both cases the table is as it was.
// The new header is dated by `clock`.
Result Run(const QString &dbfPath, const Clock &clock = Clock::System());

// For tests: called after each numbered step above; an exception other than
// Exception thrown from it stops the pack right there, as a crash would,
// without any cleaning up.
void SetStepHook(std::function<void(int step)> hook);

}   // namespace Pack
