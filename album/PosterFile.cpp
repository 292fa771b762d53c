#include "album/PosterFile.h"

#include <QFile>
#include <sys/stat.h>

#include "files/PosixFile.h"
#include "error/Exception.h"

namespace PosterFile {

namespace {
Stamp StampOf(const struct stat &st)
{
    Stamp stamp;
    stamp.present = S_ISREG(st.st_mode);
    stamp.size = st.st_size;
    stamp.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return stamp;
}

}   // namespace

Stamp Look(const QString &path)
{
    struct stat st;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return StampOf(st);
}

QByteArray Read(const QString &path, Stamp *stamp)
{
    *stamp = {};
    if (path.isEmpty())
        return {};
    // The file layer opens regular files only, without waiting on a FIFO,
    // and reads no more than the limit; any refusal means the default poster.
    try {
        PosixFile file;
        file.OpenForReading(path);
        *stamp = StampOf(file.Stat());
        return file.ReadAll(kLargest, QStringLiteral("L'affiche"));
    } catch (const Exception &) {
        return {};
    }
}

}   // namespace PosterFile
