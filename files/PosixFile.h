#pragma once
// A file descriptor with the few system calls the engine needs, each throwing
// Exception with a French message naming the file when it fails.
#include <QByteArray>
#include <QString>
#include <functional>
#include <utility>
#include <sys/stat.h>

class PosixFile
{
public:
    PosixFile() = default;
    ~PosixFile();
    PosixFile(const PosixFile &) = delete;
    PosixFile &operator=(const PosixFile &) = delete;

    // Opens read-write when allowed, else read-only (a file without any write
    // permission bit stays read-only even for root). Throws when it cannot be
    // opened at all.
    void Open(const QString &path);
    // Opens read-only whatever the permissions (readers that never write).
    void OpenForReading(const QString &path);
    // Creates `path`, which must not exist yet, open for writing: with the
    // permissions and owner of the file `like` (its own owner where the
    // system gives it no other), or the usual ones when `like` is empty.
    void Create(const QString &path, const QString &like = QString());
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    bool ReadOnly() const { return m_readOnly; }
    const QString &Path() const { return m_path; }

    struct stat Stat() const;
    qint64 Size() const { return Stat().st_size; }
    // Reads exactly `size` bytes at `offset` (fewer only at the end of file).
    QByteArray ReadAt(qint64 offset, qint64 size) const;
    void ReadAt(qint64 offset, char *into, qint64 size) const;       // exactly, or throws
    qint64 ReadSome(qint64 offset, char *into, qint64 size) const;   // less only at the end
    // Throws: the file holds less than its reading was told it holds.
    [[noreturn]] void Shortened() const;
    // The whole file, when it holds no more than `limit` bytes; a larger one
    // is refused in French (`what` names it: « le fichier à importer »...)
    // before anything is read, so that no reading grows without bound.
    QByteArray ReadAll(qint64 limit, const QString &what) const;
    // Opens `path` read-only and reads it whole, as above.
    static QByteArray ReadWhole(const QString &path, qint64 limit, const QString &what);
    // Reads an open descriptor (standard input) to its end, bounded as
    // above; `name` names it in messages.
    static QByteArray ReadStream(int fd, qint64 limit, const QString &what, const QString &name);
    void WriteAt(qint64 offset, const char *data, qint64 size);
    void WriteAt(qint64 offset, const QByteArray &data) { WriteAt(offset, data.constData(), data.size()); }
    void Truncate(qint64 size);
    // Starts writing these bytes to the disk now: a file written front to
    // back then waits for little at its Sync.
    void StartWriteBack(qint64 offset, qint64 size);
    void Sync();
    static void SyncDirectory(const QString &directory);
    // The regular file of `directory` named `name`, or else one whose name
    // differs only in case (tables copied from Windows often have theirs in
    // capitals); empty when there is none.
    static QString FindIgnoringCase(const QString &directory, const QString &name);

    // Whole-file advisory lock (flock), shared or exclusive; waits for it a
    // bounded time, then throws BusyException.
    void Lock(bool exclusive);
    static void SetLockWait(int milliseconds);   // 5 s unless set (tests)
    static int LockWait() { return s_lockWaitMs; }
    // Tries `attempt` every `stepMs` until it succeeds; after LockWait()
    // throws BusyException with the message busy() gives, so that a lock
    // another program keeps never freezes this one without a word.
    static void WaitBounded(const std::function<bool()> &attempt, int stepMs, const std::function<QString()> &busy);
    void Unlock();

private:
    void OpenAs(const QString &path, bool readOnly);
    [[noreturn]] void Fail(const QString &what, int error) const;
    QString m_path;
    int m_fd = -1;
    bool m_readOnly = false;
    static int s_lockWaitMs;
};

// Holds a PosixFile lock for a scope.
class FileLock
{
public:
    FileLock(PosixFile &file, bool exclusive) : m_file(&file) { m_file->Lock(exclusive); }
    ~FileLock()
    {
        if (m_file)
            m_file->Unlock();
    }
    // Handed on, as a change's first step returns it: the lock is released once.
    FileLock(FileLock &&other) noexcept : m_file(std::exchange(other.m_file, nullptr)) {}
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;
    FileLock &operator=(FileLock &&) = delete;

private:
    PosixFile *m_file;
};
