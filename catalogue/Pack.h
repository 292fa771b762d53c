#pragma once
// Rewrites a table and its memo file without the deleted records and without
// the memo blocks that no live record uses.
//
// A pack replaces two files that must stay a pair, which no single rename
// can do, so it goes in steps that leave a state the next pack (or the next
// start of the program) can always finish or undo:
//   1. the new memo file (film.dbt.new), then the new table (film.dbf.new),
//      each written and synced, then the directory synced;
//   2. the old files kept as film.dbf.bak and film.dbt.bak (hard links, or
//      copies where links are refused), directory synced;
//   3. film.dbt.new renamed over film.dbt;
//   4. film.dbf.new renamed over film.dbf, directory synced;
//   5. the .bak files removed, directory synced.
// Recovery reads the step from the files left: film.dbt.new still there
// means nothing was switched (the old pair is in place): the .new and .bak
// files go. Else film.dbf.new still there means the memo file was switched
// and the table not yet: film.dbf.new is complete (synced in step 1), so it
// is renamed into place. Else only the .bak files are left, and they go.
// Whatever the step, film.dbf and film.dbt are never missing.
#include <QString>
#include <QStringList>
#include <functional>

namespace CataloguePack {

struct Result
{
    int kept = 0;                           // live records written
    int dropped = 0;                        // deleted records left out
    qint64 memoBefore = 0, memoAfter = 0;   // memo file sizes, in bytes
};

// Packs the table at `dbfPath`. Throws BusyException when another process
// has the table open, Exception (French) when the files are damaged or
// cannot be written; in both cases the table is as it was.
Result Run(const QString &dbfPath);

// The files an interrupted pack left beside the table.
QStringList Leftovers(const QString &dbfPath);
// Finishes or undoes an interrupted pack (see above). The caller keeps other
// processes out (an exclusive Presence). True when there was one.
bool Recover(const QString &dbfPath);
// Recover() at start-up, when no other process has the table open.
void RecoverIfIdle(const QString &dbfPath);

// For tests: called after each numbered step above; an exception other than
// Exception thrown from it stops the pack right there, as a crash would,
// without any cleaning up.
void SetStepHook(std::function<void(int step)> hook);

}   // namespace CataloguePack
