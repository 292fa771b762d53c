/*
 * Tests the stored path first, then looks for its bare file name in two folders in a fixed order,
 * so image/ wins over affiches/.
 */
#include "catalogue/Posters.h"

#include <QDir>
#include <QFileInfo>

QString MovedPoster(const QString &stored, const QString &catalogueDir)
{
    if (stored.isEmpty())
        return QString();
    const QDir dir(catalogueDir);
    // A relative `stored` is resolved against the catalogue folder; an absolute one is taken as it
    // is.
    if (QFileInfo(dir.absoluteFilePath(stored)).isFile())
        return QString();
    // A path written on another system may use either separator.
    const QString name = QString(stored).replace(u'\\', u'/').section(u'/', -1);
    if (name.isEmpty())
        return QString();
    for (const char *folder : {"image", "affiches"}) {
        const QString candidate = dir.absoluteFilePath(QLatin1String(folder) + u'/' + name);
        if (QFileInfo(candidate).isFile()
            && QDir::cleanPath(candidate) != QDir::cleanPath(dir.absoluteFilePath(stored)))
            return candidate;
    }
    return QString();
}
