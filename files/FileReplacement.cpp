/*
 * Writes new contents beside the target under a temporary name, then renames them over it in
 * Commit, or sends them straight to a descriptor in stream mode. The constructor chooses the mode,
 * Write and WriteAt fill m_fd, and Commit, called once at the end, finishes. m_stream and
 * m_committed tell the destructor whether a temporary file is left to remove. Each disk step is
 * reported to DiskEvents, so the order of the calls matters.
 */
#include "files/FileReplacement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/DiskEvents.h"
#include "files/PosixFile.h"
#include "files/SystemError.h"
#include "error/Exception.h"

namespace {
mode_t NewFileMode()
{
    // The umask can only be read by setting it, so the second call puts it back. With a mask of
    // 022 the result is 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}
}

FileReplacement::FileReplacement(const QString &path) : m_path(path)
{
    // Through a link, the file it points to is the one replaced.
    QString target = QFileInfo(path).absoluteFilePath();
    // A link whose target does not exist has an empty canonical path: the link itself is then the
    // name replaced.
    const QFileInfo link(target);
    if (link.isSymLink() && !link.canonicalFilePath().isEmpty())
        target = link.canonicalFilePath();
    m_target = QFile::encodeName(target);
    // The temporary file must be in the target's own directory, because rename cannot cross file
    // systems.
    m_directory = QFile::encodeName(QFileInfo(target).absolutePath());

    struct stat existing;
    const bool exists = ::stat(m_target.constData(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode))
        Fail(EISDIR);
    // A write-protected file is refused, as opening it for writing would be.
    if (exists && ::access(m_target.constData(), W_OK) != 0)
        Fail(errno);
    // A pipe or a terminal (a script's /dev/stdout) cannot be replaced: it
    // is written straight through.
    if (exists && !S_ISREG(existing.st_mode)) {
        m_fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
        if (m_fd < 0)
            Fail(errno);
        // From here on there is no temporary file: Commit skips the rename and the destructor the
        // unlink.
        m_stream = true;
        return;
    }

    m_temporary = m_directory + "/.filmorel-XXXXXX";
    // mkstemp writes the chosen name into m_temporary itself and creates the file with mode 0600,
    // hence the permissions set below.
    m_fd = ::mkstemp(m_temporary.data());
    if (m_fd < 0)
        Fail(errno);
    if (exists) {
        ::fchmod(m_fd, existing.st_mode & 07777);
        if (::fchown(m_fd, existing.st_uid, existing.st_gid) != 0) {
            // Only root may give the file to another owner; ours will do.
        }
    } else {
        ::fchmod(m_fd, NewFileMode());
    }
}

FileReplacement::FileReplacement(int fd, const QString &name) : m_path(name), m_fd(fd), m_stream(true), m_ownsFd(false)
{}

FileReplacement::~FileReplacement()
{
    if (m_fd >= 0 && m_ownsFd)
        ::close(m_fd);
    // Also reached when Commit threw before its rename was done, so a failed replacement leaves
    // the old file in place.
    if (!m_committed && !m_stream)
        ::unlink(m_temporary.constData());
}

void FileReplacement::Write(const char *data, qsizetype size)
{
    const QString temporary = QFile::decodeName(m_temporary);
    // m_written is where this piece starts: after 100 bytes, a piece of 50 covers 100 to 150.
    const qint64 start = m_written;
    DiskEvents::BeforeWrite(temporary, start, size);
    // data moves on with each partial write; the observer needs the start of the piece.
    const char *from = data;
    while (size > 0) {
        const ssize_t written = ::write(m_fd, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            Fail(errno);
        }
        data += written;
        size -= written;
        m_written += written;
    }
#ifdef SYNC_FILE_RANGE_WRITE
    // Starts the write-back now; the final fsync then waits for little.
    if (!m_stream)
        ::sync_file_range(m_fd, start, m_written - start, SYNC_FILE_RANGE_WRITE);
#endif
    DiskEvents::Wrote(temporary, start, from, m_written - start);
}

void FileReplacement::WriteAt(qint64 offset, const QByteArray &bytes)
{
    const QString temporary = QFile::decodeName(m_temporary);
    DiskEvents::BeforeWrite(temporary, offset, bytes.size());
    qint64 done = 0;
    while (done < bytes.size()) {
        // pwrite leaves the descriptor's position alone, so a later Write still continues at the
        // end, and m_written stays as it is. On a pipe it fails, and this throws.
        const ssize_t n = ::pwrite(m_fd, bytes.constData() + done, size_t(bytes.size() - done), offset + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            Fail(errno);
        done += n;
    }
    DiskEvents::Wrote(temporary, offset, bytes.constData(), bytes.size());
}

void FileReplacement::Commit()
{
    if (m_stream) {
        const int fd = m_fd;
        // Cleared before the close, so that the destructor does not close the same number again if
        // this throws.
        m_fd = -1;
        m_committed = true;
        if (m_ownsFd && ::close(fd) != 0)
            Fail(errno);
        return;
    }
    // On the disk before the rename: the name must never point at data
    // that a crash could still lose.
    if (::fsync(m_fd) != 0)
        Fail(errno);
    DiskEvents::Synced(QFile::decodeName(m_temporary));
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        Fail(errno);
    DiskEvents::BeforeRename(QFile::decodeName(m_temporary), QFile::decodeName(m_target));
    if (::rename(m_temporary.constData(), m_target.constData()) != 0)
        Fail(errno);
    // Set as soon as the rename has succeeded: the temporary name is gone, even if a step below
    // throws.
    m_committed = true;
    DiskEvents::Renamed(QFile::decodeName(m_temporary), QFile::decodeName(m_target));
    PosixFile::SyncDirectory(QFile::decodeName(m_directory));
}

void FileReplacement::Fail(int error) const
{
    throw Exception(QStringLiteral("Impossible d'écrire le fichier %1 : %2")
                        .arg(QDir::toNativeSeparators(m_path), SystemReason(error)));
}
