#pragma once
// What an interrupted pack left beside a table, and its recovery: finished
// or undone as upkeep/Pack.h says, touching only what the intent record
// proves to be the pack's own.
#include <QString>
#include <QStringList>

class NoticeSink;

namespace Pack {

// The files an interrupted pack of this program left beside the table, its
// intent record first; empty when there is none.
QStringList Leftovers(const QString &dbfPath);
// Why an interrupted pack can be neither finished nor undone (French), or
// empty when there is none or the recovery can deal with it.
QString Unfinishable(const QString &dbfPath);
// Finishes or undoes an interrupted pack. The caller keeps other processes
// out (an exclusive Presence). True when there was one; throws Exception
// when it cannot be finished nor undone.
bool Recover(const QString &dbfPath);
// Recover() at start-up, when no other process has the table open; a pack
// that cannot be finished is posted to `notices`.
void RecoverIfIdle(const QString &dbfPath, NoticeSink &notices);

}   // namespace Pack
