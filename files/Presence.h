#pragma once
// Which processes have a table open. Each Filmorel process holding a table
// keeps a shared lock on it for as long as it does; a whole-table rewrite
// (pack) takes the same lock exclusively, and so can tell that nobody else
// is using the table and keep newcomers out until it has finished.
//
// The lock is an open-file-description lock on one byte far beyond any table
// size: it conflicts neither with the short flock() of each change nor with
// the record locks that other dBASE programs take.
#include <QString>

class Presence
{
public:
    Presence() = default;
    ~Presence();
    Presence(const Presence &) = delete;
    Presence &operator=(const Presence &) = delete;

    // Shared hold: waits up to PosixFile::LockWait() while someone holds it exclusively,
    // then throws BusyException. Does nothing on a file system that does not
    // support the lock.
    void HoldShared(const QString &tablePath);
    // Exclusive hold, without waiting: false when another process (or
    // another Presence of this process) holds the table.
    bool TryHoldExclusive(const QString &tablePath);
    void Release();

private:
    bool Take(const QString &tablePath, bool exclusive);
    int m_fd = -1;
};
