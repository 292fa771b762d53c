#pragma once
// Failures a test provokes in the engine, and how it reads them.
#include <QString>

#include "files/DiskEvents.h"
#include "error/Exception.h"

// The message of the Exception thrown by `f`, or "" when nothing is thrown.
template <typename F>
QString Thrown(F f)
{
    try {
        f();
    } catch (const Exception &e) {
        return e.Message();
    }
    return QString();
}

// Stops the program right after the journal of a change is on the disk,
// before the table is touched: what a crash at that moment leaves.
struct StopAfterJournal : DiskEvents::Observer
{
    struct Stop
    {};
    void BeforeWrite(const QString &, qint64, qint64) override {}
    void Wrote(const QString &, qint64, const QByteArray &) override {}
    void Truncated(const QString &, qint64) override {}
    void Synced(const QString &path) override
    {
        if (path.endsWith(".journal"))
            throw Stop{};
    }
    void Renamed(const QString &, const QString &) override {}
};
