/*
 * Wraps one descriptor: opening checks that the path is a regular file, reads and writes go by
 * explicit offset, and system errors become exceptions naming m_path. Partial transfers and
 * interrupted calls are resumed in loops, so callers see a whole transfer, the end of the file or
 * an exception. Writes, truncations and syncs are also reported to DiskEvents after they succeed.
 * Locks are tried without blocking through WaitBounded, whose limit s_lockWaitMs is shared by the
 * whole process.
 */
#include "files/PosixFile.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "files/DiskEvents.h"
#include "files/SystemError.h"
#include "error/Exception.h"

PosixFile::~PosixFile()
{
    Close();
}

void PosixFile::Fail(const QString &what, int error) const
{
    throw Exception(QStringLiteral("Le fichier « %1 » : %2 (%3)").arg(m_path, what, SystemReason(error)));
}

void PosixFile::Open(const QString &path)
{
    OpenAs(path, false);
}

void PosixFile::OpenForReading(const QString &path)
{
    OpenAs(path, true);
}

void PosixFile::OpenAs(const QString &path, bool readOnly)
{
    // An object may be opened again: the former descriptor, and any flock held through it alone,
    // goes first.
    Close();
    m_path = path;
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::stat(native.constData(), &st) != 0) {
        // ENOTDIR means that a parent in the path is not a directory, so the file cannot exist
        // either.
        if (errno == ENOENT || errno == ENOTDIR)
            throw Exception(QStringLiteral("Le fichier « %1 » est introuvable").arg(path));
        Fail(QStringLiteral("impossible de l'ouvrir"), errno);
    }
    if (S_ISDIR(st.st_mode))
        throw Exception(QStringLiteral("« %1 » est un dossier, pas un fichier").arg(path));
    if (!S_ISREG(st.st_mode))
        throw Exception(QStringLiteral("« %1 » n'est pas un fichier ordinaire").arg(path));
    // Mode 0444 & 0222 gives 0, so read-only; 0644 & 0222 gives 0200, so writing is tried first.
    m_readOnly = readOnly || (st.st_mode & 0222) == 0;
    // O_NONBLOCK: a FIFO put in the file's place between the check above and
    // the open must not hang the program; it is refused just below.
    if (!m_readOnly) {
        m_fd = ::open(native.constData(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
        // Refused for writing only: m_readOnly sends it on to the second open below.
        if (m_fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
            m_readOnly = true;
        else if (m_fd < 0)
            Fail(QStringLiteral("impossible de l'ouvrir"), errno);
    }
    if (m_readOnly) {
        m_fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (m_fd < 0)
            Fail(QStringLiteral("impossible de l'ouvrir"), errno);
    }
    struct stat opened;
    // Checked again on the descriptor, which stays on one file whatever now happens to the name.
    // O_NONBLOCK has done its work after this and is taken off.
    if (::fstat(m_fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        Close();
        throw Exception(QStringLiteral("« %1 » n'est pas un fichier ordinaire").arg(path));
    }
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
}

void PosixFile::Create(const QString &path, const QString &like)
{
    Close();
    m_path = path;
    m_readOnly = false;
    struct stat model = {};
    // The model is examined before the creation, so that a missing one leaves no empty file
    // behind.
    if (!like.isEmpty() && ::stat(QFile::encodeName(like).constData(), &model) != 0)
        throw Exception(
            QStringLiteral("Le fichier « %1 » : impossible d'en lire l'état (%2)").arg(like, SystemReason(errno)));
    // O_EXCL makes an existing file an error instead of opening it. With a model, the file starts
    // at 0600, so other users cannot open it before the model's permissions are set.
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
                  like.isEmpty() ? 0644 : 0600);
    if (m_fd < 0)
        Fail(QStringLiteral("impossible de le créer"), errno);
    if (!like.isEmpty()) {
        ::fchmod(m_fd, model.st_mode & 07777);
        if (::fchown(m_fd, model.st_uid, model.st_gid) != 0) {
            // Only root may give it to another owner; ours will do.
        }
    }
}

QByteArray PosixFile::ReadAll(qint64 limit, const QString &what) const
{
    const qint64 size = Size();
    // The size in the message is rounded up to whole units of 1 << 20 bytes: 1048577 bytes show as
    // 2, not as 1.
    if (size > limit)
        throw Exception(QStringLiteral("%1 « %2 » est trop grand (%3 Mo ; au plus %4 Mo)")
                            .arg(what, m_path)
                            .arg((size + (1 << 20) - 1) >> 20)
                            .arg(limit >> 20));
    // One byte more than the size: a file that grows meanwhile is seen to.
    QByteArray bytes = ReadAt(0, size + 1);
    if (bytes.size() > size)
        throw Exception(QStringLiteral("%1 « %2 » a changé pendant sa lecture").arg(what, m_path));
    return bytes;
}

QByteArray PosixFile::ReadWhole(const QString &path, qint64 limit, const QString &what)
{
    // The local object closes the descriptor on return, and also when ReadAll throws.
    PosixFile file;
    file.OpenForReading(path);
    return file.ReadAll(limit, what);
}

QByteArray PosixFile::ReadStream(int fd, qint64 limit, const QString &what, const QString &name)
{
    QByteArray bytes;
    qint64 done = 0;
    for (;;) {
        // A full buffer either proves the input too long or grows. It doubles from 1 << 20 bytes
        // but stops at limit + 1: with a limit of 3 << 20 the sizes are 1 << 20, 2 << 20, then (3
        // << 20) + 1, and filling that last byte is what causes the refusal.
        if (done == bytes.size()) {
            if (done > limit)
                throw Exception(
                    QStringLiteral("%1 « %2 » est trop grand (au plus %3 Mo)").arg(what, name).arg(limit >> 20));
            bytes.resize(qMin<qint64>(limit + 1, qMax<qint64>(qint64(bytes.size()) * 2, 1 << 20)));
        }
        const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw Exception(QStringLiteral("%1 « %2 » ne peut pas être lu : %3").arg(what, name, SystemReason(errno)));
        if (n == 0)
            break;
        done += n;
    }
    // The buffer is usually larger than the input; only the bytes read are kept.
    bytes.truncate(done);
    return bytes;
}

void PosixFile::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Makes a second Close harmless, and IsOpen false. m_path is kept, so messages can still name
    // the file.
    m_fd = -1;
}

struct stat PosixFile::Stat() const
{
    struct stat st;
    if (::fstat(m_fd, &st) != 0)
        Fail(QStringLiteral("impossible d'en lire l'état"), errno);
    return st;
}

QByteArray PosixFile::ReadAt(qint64 offset, qint64 size) const
{
    QByteArray out;
    out.resize(size);
    // At the end of the file fewer bytes come back; the cut removes the part of the buffer that
    // was not filled.
    out.truncate(ReadSome(offset, out.data(), size));
    return out;
}

qint64 PosixFile::ReadSome(qint64 offset, char *into, qint64 size) const
{
    qint64 done = 0;
    while (done < size) {
        // pread takes its own offset and does not move the descriptor's position, so reads do not
        // depend on their order.
        const ssize_t n = ::pread(m_fd, into + done, size - done, offset + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            Fail(QStringLiteral("erreur de lecture"), errno);
        // Zero bytes means the end of the file, not an error; the caller compares the count with
        // what it asked for.
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

void PosixFile::ReadAt(qint64 offset, char *into, qint64 size) const
{
    if (ReadSome(offset, into, size) < size)
        Shortened();
}

void PosixFile::Shortened() const
{
    throw Exception(QStringLiteral("Le fichier « %1 » a été raccourci pendant sa lecture").arg(m_path));
}

void PosixFile::WriteAt(qint64 offset, const char *data, qint64 size)
{
    // Announced before the first byte changes, while an observer can still read the old contents.
    DiskEvents::BeforeWrite(m_path, offset, size);
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(m_fd, data + done, size - done, offset + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            Fail(QStringLiteral("erreur d'écriture"), errno);
        done += n;
    }
    DiskEvents::Wrote(m_path, offset, data, size);
}

void PosixFile::Truncate(qint64 size)
{
    // Reported as a write of no bytes at the new end, so that an observer sees the old contents
    // before the cut.
    DiskEvents::BeforeWrite(m_path, size, 0);
    if (::ftruncate(m_fd, size) != 0)
        Fail(QStringLiteral("impossible d'en changer la taille"), errno);
    DiskEvents::Truncated(m_path, size);
}

void PosixFile::StartWriteBack(qint64 offset, qint64 size)
{
#ifdef SYNC_FILE_RANGE_WRITE
    ::sync_file_range(m_fd, offset, size, SYNC_FILE_RANGE_WRITE);
#else
    Q_UNUSED(offset);
    Q_UNUSED(size);
#endif
}

void PosixFile::Sync()
{
    // fdatasync also writes the metadata needed to read the data back, such as a new size, but may
    // leave out the time stamps.
    if (::fdatasync(m_fd) != 0)
        Fail(QStringLiteral("impossible de l'écrire sur le disque"), errno);
    DiskEvents::Synced(m_path);
}

void PosixFile::SyncDirectory(const QString &directory)
{
    // Makes a rename or a new name in it survive a power loss; a file system
    // that cannot sync a directory has nothing more to do.
    const int fd = ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    DiskEvents::DirectorySynced(directory);
}

QString PosixFile::FindIgnoringCase(const QString &directory, const QString &name)
{
    const QDir dir(directory);
    QString found;
    for (const QString &entry : dir.entryList(QDir::Files)) {
        // An exact name wins over an earlier one that differs in case, so the search goes on to
        // the end; otherwise the first such entry is taken.
        if (entry == name)
            return dir.filePath(entry);
        if (found.isEmpty() && entry.compare(name, Qt::CaseInsensitive) == 0)
            found = entry;
    }
    return found.isEmpty() ? QString() : dir.filePath(found);
}

int PosixFile::s_lockWaitMs = 5000;

void PosixFile::SetLockWait(int milliseconds)
{
    s_lockWaitMs = milliseconds;
}

void PosixFile::WaitBounded(const std::function<bool()> &attempt, int stepMs, const std::function<QString()> &busy)
{
    // Counts the sleeps, not the time spent in attempt(). With 5000 ms and steps of 20 there are
    // at most 251 attempts, the last after 250 sleeps; with a limit of 0, one attempt and no
    // sleep.
    for (int waited = 0;; waited += stepMs) {
        if (attempt())
            return;
        if (waited >= s_lockWaitMs)
            throw BusyException(busy());
        ::usleep(useconds_t(stepMs) * 1000);
    }
}

void PosixFile::Lock(bool exclusive)
{
    WaitBounded(
        [&] {
            for (;;) {
                // LOCK_NB returns at once when the lock is taken; a blocking flock would ignore
                // the time limit.
                if (::flock(m_fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0)
                    return true;
                if (errno != EINTR)
                    break;
            }
            // Only a lock held elsewhere is worth waiting for; other errors throw from inside the
            // attempt and end the wait.
            if (errno != EWOULDBLOCK)
                Fail(QStringLiteral("impossible de le verrouiller"), errno);
            return false;
        },
        20,
        [&] {
            return QStringLiteral("Le catalogue « %1 » est utilisé par un autre programme, qui le garde verrouillé")
                .arg(m_path);
        });
}

void PosixFile::Unlock()
{
    ::flock(m_fd, LOCK_UN);
}
