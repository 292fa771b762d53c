#include "album/PosterFile.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};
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
    // O_NONBLOCK: opening a FIFO with no writer returns at once instead of
    // waiting for one; the descriptor is then refused as not regular.
    int fd;
    do
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    const Descriptor file(fd);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return {};
    *stamp = StampOf(st);
    if (!stamp->present || st.st_size > kLargest)
        return {};
    QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    bytes.truncate(done);   // a file that shrank meanwhile: what it held
    return bytes;
}

}   // namespace PosterFile
