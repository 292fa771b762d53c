#pragma once
// Every write, sync and rename the program makes to its files passes here, so
// that a test can stop the program after any one of them and look at what a
// power loss at that moment would leave: the writes not yet synced may or may
// not have reached the disk. Nothing is observed unless a test installs an
// observer.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace DiskEvents {

class Observer
{
public:
    virtual ~Observer() = default;
    // Before the bytes at [offset, offset + size) of `path` change.
    virtual void BeforeWrite(const QString &path, qint64 offset, qint64 size) = 0;
    // After; the observer may throw to stop the program right there.
    virtual void Wrote(const QString &path, qint64 offset, const QByteArray &bytes) = 0;
    virtual void Truncated(const QString &path, qint64 size) = 0;
    virtual void Synced(const QString &path) = 0;
    // Before `from` takes the name `to`, whose file it replaces.
    virtual void BeforeRename(const QString &from, const QString &to)
    {
        Q_UNUSED(from);
        Q_UNUSED(to);
    }
    virtual void Renamed(const QString &from, const QString &to) = 0;
    // Before `path` loses its name; after it, and after `to` names the file
    // of `from` too (a hard link).
    virtual void BeforeRemove(const QString &path) { Q_UNUSED(path); }
    virtual void Removed(const QString &path) { Q_UNUSED(path); }
    virtual void Linked(const QString &from, const QString &to)
    {
        Q_UNUSED(from);
        Q_UNUSED(to);
    }
    // A rename, a removal or a new name in `directory` is durable only from
    // here on.
    virtual void DirectorySynced(const QString &directory) { Q_UNUSED(directory); }
};

// Installs an observer (nullptr: none); returns the previous one.
Observer *Install(Observer *observer);
Observer *Current();

inline void BeforeWrite(const QString &path, qint64 offset, qint64 size)
{
    if (Observer *o = Current())
        o->BeforeWrite(path, offset, size);
}
inline void Wrote(const QString &path, qint64 offset, const char *data, qint64 size)
{
    if (Observer *o = Current())
        o->Wrote(path, offset, QByteArray(data, size));
}
inline void Truncated(const QString &path, qint64 size)
{
    if (Observer *o = Current())
        o->Truncated(path, size);
}
inline void Synced(const QString &path)
{
    if (Observer *o = Current())
        o->Synced(path);
}
inline void BeforeRename(const QString &from, const QString &to)
{
    if (Observer *o = Current())
        o->BeforeRename(from, to);
}
inline void BeforeRemove(const QString &path)
{
    if (Observer *o = Current())
        o->BeforeRemove(path);
}
inline void Removed(const QString &path)
{
    if (Observer *o = Current())
        o->Removed(path);
}
inline void Linked(const QString &from, const QString &to)
{
    if (Observer *o = Current())
        o->Linked(from, to);
}
inline void DirectorySynced(const QString &directory)
{
    if (Observer *o = Current())
        o->DirectorySynced(directory);
}
inline void Renamed(const QString &from, const QString &to)
{
    if (Observer *o = Current())
        o->Renamed(from, to);
}

}   // namespace DiskEvents
