#pragma once
// A poster as the album may read it: a regular file only, opened without
// waiting (a FIFO or a device named as a poster would otherwise hold the
// album forever), and no bigger than a picture can sensibly be.
#include <QByteArray>
#include <QString>

namespace PosterFile {

// What the album remembers of a poster to know whether it changed.
struct Stamp
{
    bool present = false;   // a regular file is there
    qint64 size = 0;
    qint64 modifiedNs = 0;

    bool operator==(const Stamp &o) const
    {
        return present == o.present && size == o.size && modifiedNs == o.modifiedNs;
    }
    bool operator!=(const Stamp &o) const { return !(*this == o); }
};

// The largest poster read, in bytes: a scan of a poster is a few
// megabytes; anything far beyond is not one.
constexpr qint64 kLargest = qint64(64) << 20;

// Looks at `path` without opening it: not present unless a regular file.
Stamp Look(const QString &path);

// The bytes of the regular file at `path`, read without ever blocking;
// empty when it is missing, not a regular file, larger than kLargest or
// unreadable. `stamp` receives what was read (the file may have changed
// since it was looked at).
QByteArray Read(const QString &path, Stamp *stamp);

}   // namespace PosterFile
