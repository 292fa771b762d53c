#include "catalogue/Pack.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "catalogue/Check.h"
#include "catalogue/Journal.h"
#include "catalogue/MemoFile.h"
#include "catalogue/PosixFile.h"
#include "catalogue/Presence.h"
#include "catalogue/RawTable.h"
#include "platform/Exception.h"

namespace CataloguePack {

namespace {

std::function<void(int)> &StepHook()
{
    static std::function<void(int)> hook;
    return hook;
}

void Step(int step)
{
    if (StepHook())
        StepHook()(step);
}

QByteArray Native(const QString &path)
{
    return QFile::encodeName(path);
}

[[noreturn]] void Fail(const QString &what, const QString &path, int error)
{
    throw Exception(QStringLiteral("Compactage impossible : %1 « %2 » (%3)")
                        .arg(what, path, QString::fromLocal8Bit(std::strerror(error))));
}

QString MemoPathOf(const QString &dbfPath)
{
    MemoKind kind;
    return MemoFile::Find(dbfPath, MemoKind::Dbase3, &kind);
}

bool Exists(const QString &path)
{
    struct stat st;
    return ::lstat(Native(path).constData(), &st) == 0;
}

void Remove(const QString &path)
{
    if (::unlink(Native(path).constData()) != 0 && errno != ENOENT)
        Fail(QStringLiteral("le fichier ne peut pas être supprimé :"), path, errno);
}

void Rename(const QString &from, const QString &to)
{
    if (::rename(Native(from).constData(), Native(to).constData()) != 0)
        Fail(QStringLiteral("le fichier ne peut pas être renommé :"), from, errno);
}

void SyncDirectory(const QString &dbfPath)
{
    PosixFile::SyncDirectory(QFileInfo(dbfPath).absolutePath());
}

// A new file written through a small buffer: a table of 100,000 films is
// never held in memory twice, and the disk starts writing while the rest is
// still being built.
class NewFile
{
public:
    // Creates `path` with the permissions and owner of `like`.
    NewFile(const QString &path, const QString &like) : m_path(path)
    {
        struct stat old;
        if (::stat(Native(like).constData(), &old) != 0)
            Fail(QStringLiteral("fichier illisible"), like, errno);
        m_fd = ::open(Native(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (m_fd < 0)
            Fail(QStringLiteral("le fichier ne peut pas être créé :"), path, errno);
        ::fchmod(m_fd, old.st_mode & 07777);
        if (::fchown(m_fd, old.st_uid, old.st_gid) != 0) {
            // Only root may give it to another owner; ours will do.
        }
        m_buffer.reserve(kChunk + 65536);
    }
    ~NewFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    NewFile(const NewFile &) = delete;
    NewFile &operator=(const NewFile &) = delete;

    qint64 Size() const { return m_flushed + m_buffer.size(); }
    void Append(const char *data, qint64 size)
    {
        m_buffer.append(data, size);
        if (m_buffer.size() >= kChunk)
            Flush();
    }
    void Pad(qint64 size) { m_buffer.resize(m_buffer.size() + size, '\0'); }
    // Overwrites bytes already appended (header fields known at the end).
    void Patch(qint64 at, const char *data, int size)
    {
        Flush();
        if (::pwrite(m_fd, data, size_t(size), at) != size)
            Fail(QStringLiteral("écriture impossible dans"), m_path, errno ? errno : ENOSPC);
    }
    void Finish()
    {
        Flush();
        if (::fsync(m_fd) != 0)
            Fail(QStringLiteral("écriture impossible dans"), m_path, errno);
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0)
            Fail(QStringLiteral("écriture impossible dans"), m_path, errno);
    }

private:
    static constexpr qint64 kChunk = 1 << 20;
    void Flush()
    {
        const char *data = m_buffer.constData();
        qint64 left = m_buffer.size();
        while (left > 0) {
            const ssize_t written = ::write(m_fd, data, size_t(left));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                Fail(QStringLiteral("écriture impossible dans"), m_path, written < 0 ? errno : ENOSPC);
            data += written;
            left -= written;
        }
#ifdef SYNC_FILE_RANGE_WRITE
        ::sync_file_range(m_fd, m_flushed, m_buffer.size(), SYNC_FILE_RANGE_WRITE);
#endif
        m_flushed += m_buffer.size();
        m_buffer.resize(0);
    }
    QString m_path;
    int m_fd = -1;
    QByteArray m_buffer;
    qint64 m_flushed = 0;
};

// The old file kept under a second name: a hard link costs nothing; a file
// system without links gets a copy.
void KeepCopy(const QString &path, const QString &backup)
{
    Remove(backup);
    if (::link(Native(path).constData(), Native(backup).constData()) == 0)
        return;
    if (!QFile::copy(path, backup))
        Fail(QStringLiteral("copie de sauvegarde impossible :"), backup, errno ? errno : EIO);
    QFile copy(backup);
    if (copy.open(QIODevice::ReadWrite))
        ::fsync(copy.handle());
}

void PutLe32(char *at, quint32 v)
{
    qToLittleEndian(v, at);
}

void PutBe32(char *at, quint32 v)
{
    qToBigEndian(v, at);
}

// The new memo file, texts one after the other in the table's order.
class MemoWriter
{
public:
    MemoWriter(const RawTable &table, NewFile &file)
        : m_kind(table.MemoFormat()), m_blockSize(table.BlockSize()), m_file(file)
    {
        const qint64 header = qint64(table.FirstDataBlock()) * m_blockSize;
        const qint64 kept = qMin<qint64>(header, table.MemoSize());
        m_file.Append(table.MemoBytes(), kept);
        m_file.Pad(header - kept);
    }

    quint32 Write(const QByteArray &text)
    {
        const quint32 block = quint32(m_file.Size() / m_blockSize);
        char head[8];
        if (m_kind == MemoKind::FoxPro) {
            PutBe32(head, 1);
            PutBe32(head + 4, quint32(text.size()));
            m_file.Append(head, 8);
            m_file.Append(text.constData(), text.size());
        } else if (m_kind == MemoKind::Dbase4) {
            std::memcpy(head, "\xFF\xFF\x08\x00", 4);
            PutLe32(head + 4, quint32(text.size() + 8));
            m_file.Append(head, 8);
            m_file.Append(text.constData(), text.size());
        } else {
            m_file.Append(text.constData(), text.size());
            m_file.Append("\x1A\x1A", 2);
        }
        m_file.Pad((m_blockSize - m_file.Size() % m_blockSize) % m_blockSize);
        return block;
    }

    // The header's next free block.
    void Finish()
    {
        char next[4];
        const quint32 blocks = quint32(m_file.Size() / m_blockSize);
        if (m_kind == MemoKind::FoxPro)
            PutBe32(next, blocks);
        else
            PutLe32(next, blocks);
        m_file.Patch(0, next, 4);
    }

private:
    MemoKind m_kind;
    quint32 m_blockSize;
    NewFile &m_file;
};

// Writes the new files (the memo file created first: see the recovery rule)
// from the old ones, and syncs them.
Result Rewrite(const RawTable &table, const QString &dbfNew, const QString &memoNew)
{
    const DbfHeader &h = table.Header();
    Result result;
    std::unique_ptr<NewFile> memoFile;
    std::unique_ptr<MemoWriter> memo;
    if (table.HasMemo()) {
        memoFile = std::make_unique<NewFile>(memoNew, table.MemoPath());
        SyncDirectory(table.Path());
        memo = std::make_unique<MemoWriter>(table, *memoFile);
        result.memoBefore = table.MemoSize();
    }
    NewFile dbf(dbfNew, table.Path());
    QByteArray header(table.Bytes(), h.headerLength);
    const QDate today = QDate::currentDate();
    header[1] = char(today.year() - 1900);
    header[2] = char(today.month());
    header[3] = char(today.day());
    dbf.Append(header.constData(), header.size());

    QByteArray record;
    for (int r = 0; r < table.RecordsReadable(); ++r) {
        const char *old = table.Record(r);
        if (RawTable::IsDeleted(old)) {
            ++result.dropped;
            continue;
        }
        record = QByteArray(old, h.recordLength);
        for (const DbfField &f : h.fields) {
            quint32 block = 0;
            if (!f.IsMemo() || !RawTable::Pointer(old, f, &block) || block == 0)
                continue;
            QByteArray text;
            QString why;
            if (!table.MemoText(block, 0, &text, &why))
                throw Exception(
                    QStringLiteral("Compactage impossible : fiche %1, colonne %2 : %3").arg(r + 1).arg(f.name, why));
            const QByteArray pointer = MemoFile::MakePointer(memo->Write(text), f.length, f.binaryMemoPointer);
            std::memcpy(record.data() + f.offset, pointer.constData(), size_t(pointer.size()));
        }
        dbf.Append(record.constData(), record.size());
        ++result.kept;
    }
    dbf.Append("\x1A", 1);
    char count[4];
    PutLe32(count, quint32(result.kept));
    dbf.Patch(4, count, 4);
    if (memo) {
        memo->Finish();
        result.memoAfter = memoFile->Size();
        memoFile->Finish();
    }
    dbf.Finish();
    SyncDirectory(table.Path());
    return result;
}

}   // namespace

void SetStepHook(std::function<void(int)> hook)
{
    StepHook() = std::move(hook);
}

QStringList Leftovers(const QString &dbfPath)
{
    QStringList found;
    QStringList paths{dbfPath};
    const QString memoPath = MemoPathOf(dbfPath);
    if (!memoPath.isEmpty())
        paths.prepend(memoPath);
    for (const QString &path : paths)
        for (const char *suffix : {".new", ".bak"})
            if (Exists(path + suffix))
                found << path + suffix;
    return found;
}

bool Recover(const QString &dbfPath)
{
    const QString memoPath = MemoPathOf(dbfPath);
    const bool memoSwitched = memoPath.isEmpty() || !Exists(memoPath + ".new");
    const bool tableSwitched = !Exists(dbfPath + ".new");
    const bool any = !Leftovers(dbfPath).isEmpty();
    if (!memoPath.isEmpty() && memoSwitched && !tableSwitched) {
        Rename(dbfPath + ".new", dbfPath);
    } else {
        Remove(dbfPath + ".new");
        if (!memoPath.isEmpty())
            Remove(memoPath + ".new");
    }
    SyncDirectory(dbfPath);
    Remove(dbfPath + ".bak");
    if (!memoPath.isEmpty())
        Remove(memoPath + ".bak");
    SyncDirectory(dbfPath);
    return any;
}

void RecoverIfIdle(const QString &dbfPath)
{
    if (Leftovers(dbfPath).isEmpty())
        return;
    Presence alone;
    if (alone.TryHoldExclusive(dbfPath))
        Recover(dbfPath);
}

Result Run(const QString &dbfPath)
{
    Presence alone;
    if (!alone.TryHoldExclusive(dbfPath)) {
        if (!QFileInfo::exists(dbfPath))
            throw Exception(QStringLiteral("La table « %1 » est introuvable").arg(dbfPath));
        throw BusyException(QStringLiteral("Le catalogue est ouvert dans un autre programme : fermez-le avant de "
                                           "le compacter"));
    }
    Recover(dbfPath);

    // Another program's change that a crash interrupted is completed first,
    // as the program's own open would.
    PosixFile file;
    file.Open(dbfPath);
    FileLock lock(file, true);
    if (CatalogueCheck::LeftoverJournal(dbfPath))
        Journal::Recover(dbfPath, file);

    const QVector<CatalogueCheck::Finding> damage = CatalogueCheck::FileDamage(dbfPath);
    if (!damage.isEmpty())
        throw Exception(QStringLiteral("Compactage refusé, la table est endommagée : %1 (lancez « filmorel check » "
                                       "pour la liste complète) ; rien n'a été changé")
                            .arg(damage.first().text));

    QString memoPath;
    Result result;
    const auto undo = [&] {
        // Before step 3 the old pair is still the table: leftovers go.
        ::unlink(Native(dbfPath + ".new").constData());
        ::unlink(Native(dbfPath + ".bak").constData());
        if (!memoPath.isEmpty()) {
            ::unlink(Native(memoPath + ".new").constData());
            ::unlink(Native(memoPath + ".bak").constData());
        }
    };
    try {
        {
            const RawTable table(dbfPath);
            memoPath = table.HasMemo() ? table.MemoPath() : QString();
            result = Rewrite(table, dbfPath + ".new", memoPath + ".new");
        }
        Step(1);
        KeepCopy(dbfPath, dbfPath + ".bak");
        if (!memoPath.isEmpty())
            KeepCopy(memoPath, memoPath + ".bak");
        SyncDirectory(dbfPath);
        Step(2);
        if (!memoPath.isEmpty()) {
            Rename(memoPath + ".new", memoPath);
            Step(3);
        }
    } catch (const Exception &) {
        undo();
        throw;
    }
    try {
        Rename(dbfPath + ".new", dbfPath);
        SyncDirectory(dbfPath);
    } catch (const Exception &e) {
        throw Exception(e.Message()
                        + QStringLiteral(" ; le prochain démarrage de Filmorel ou le prochain "
                                         "compactage terminera le compactage"));
    }
    Step(4);
    Remove(dbfPath + ".bak");
    if (!memoPath.isEmpty())
        Remove(memoPath + ".bak");
    SyncDirectory(dbfPath);
    Step(5);
    return result;
}

}   // namespace CataloguePack
