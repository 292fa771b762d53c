/*
 * Maps each key to a weak reference, so the map never keeps an image alive.
 */
#include "dbase/TableRegistry.h"

#include <QHash>

namespace TableRegistry {

namespace {
QHash<QString, std::weak_ptr<TableFile>> &Images()
{
    static QHash<QString, std::weak_ptr<TableFile>> images;
    return images;
}
}   // namespace

std::shared_ptr<TableFile> Find(const QString &key)
{
    // A missing key yields an empty weak_ptr, whose lock() is null like an expired one's.
    return Images().value(key).lock();
}

void Add(const QString &key, const std::shared_ptr<TableFile> &file)
{
    Images().insert(key, file);
}

void ForgetUnused(const QString &key)
{
    const auto it = Images().find(key);
    if (it != Images().end() && it->expired())
        Images().erase(it);
}

}   // namespace TableRegistry
