#pragma once
// Catalogues made once per size and kept for the whole run: several
// benchmarks of a program read the same one.
#include <QMap>
#include <QString>
#include <QTemporaryDir>
#include <functional>

inline QString CachedCatalogue(int count, const std::function<void(const QString &dir, int count)> &make)
{
    static QMap<int, QTemporaryDir *> made;
    if (!made.contains(count)) {
        made[count] = new QTemporaryDir;
        make(made[count]->path(), count);
    }
    return made[count]->path();
}
