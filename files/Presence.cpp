#include "files/Presence.h"

#include "files/PosixFile.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "error/Exception.h"

namespace {
constexpr off_t kPresenceByte = off_t(1) << 62;
}

Presence::~Presence()
{
    Release();
}

void Presence::Release()
{
    if (m_fd >= 0)
        ::close(m_fd);   // closing the description releases its lock
    m_fd = -1;
}

bool Presence::Take(const QString &tablePath, bool exclusive)
{
    Release();
    const QByteArray native = QFile::encodeName(tablePath);
    // Its own description, so that the lock is this object's alone.
    // O_NONBLOCK: a FIFO in the table's place must not hang the program.
    int fd = ::open(native.constData(), (exclusive ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return !exclusive;   // unreadable: opening the table itself will say why
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return !exclusive;   // not a table: opening it will say so
    }
    struct flock lock = {};
    lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kPresenceByte;
    lock.l_len = 1;
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) {
        m_fd = fd;
        return true;
    }
    const int error = errno;
    ::close(fd);
    // A file system without these locks cannot tell; not a reason to refuse
    // the table to a single user.
    return !(error == EAGAIN || error == EACCES) && !exclusive;
}

void Presence::HoldShared(const QString &tablePath)
{
    PosixFile::WaitBounded([&] { return Take(tablePath, false); }, 50,
                           [&] {
                               return QStringLiteral(
                                          "Le catalogue « %1 » est en cours de réécriture par un autre programme")
                                   .arg(tablePath);
                           });
}

bool Presence::TryHoldExclusive(const QString &tablePath)
{
    return Take(tablePath, true);
}
