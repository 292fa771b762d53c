/*
 * Puts bytes on disc only when the file there differs. Write asks Holds first, then truncates and
 * fills the file in place, turning system errors into an Exception. A failure midway can leave the
 * file short; the next call then finds it different and writes it again.
 */
#include "album/SiteFile.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "files/SystemError.h"
#include "error/Exception.h"

namespace SiteFile {

namespace {
// A failure to open or read answers false, which merely leads to a rewrite.
bool Holds(const QByteArray &name, const QByteArray &bytes)
{
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    // For 3 bytes the buffer takes 4: a file of 5 fills it, and done is 4, not 3.
    QByteArray held(bytes.size() + 1, Qt::Uninitialized);
    qsizetype done = 0;
    ssize_t n = 0;
    // One byte more than expected is asked for: a longer file differs.
    while (done < held.size()
           && ((n = ::read(fd, held.data() + done, size_t(held.size() - done))) > 0 || (n < 0 && errno == EINTR)))
        done += n > 0 ? n : 0;
    ::close(fd);
    return done == bytes.size() && std::equal(bytes.cbegin(), bytes.cend(), held.cbegin());
}
}   // namespace

void Write(const QString &path, const QByteArray &bytes, const QString &what)
{
    const QByteArray name = QFile::encodeName(path);
    if (Holds(name, bytes))
        return;
    const auto fail = [&](int error) {
        throw Exception(QStringLiteral("%1 %2 ne peut pas être écrite : %3")
                            .arg(what, QDir::toNativeSeparators(path), SystemReason(error)));
    };
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0)
        fail(errno);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Saved before close can change errno; a write of 0 sets none, so it is reported as a
            // full disc.
            const int error = n < 0 ? errno : ENOSPC;
            ::close(fd);
            fail(error);
        }
        done += n;
    }
    // Some file systems report a failed write only at close.
    if (::close(fd) != 0)
        fail(errno);
}

}   // namespace SiteFile
