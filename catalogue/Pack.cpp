#include "catalogue/Pack.h"

#include "catalogue/MemoBlock.h"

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
#include "catalogue/Digest.h"
#include "catalogue/DiskEvents.h"
#include "catalogue/Journal.h"
#include "catalogue/MemoFile.h"
#include "catalogue/PosixFile.h"
#include "catalogue/Presence.h"
#include "catalogue/RawTable.h"
#include "catalogue/SystemError.h"
#include "catalogue/TableFile.h"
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
    throw Exception(QStringLiteral("Compactage impossible : %1 « %2 » (%3)").arg(what, path, SystemReason(error)));
}

bool Exists(const QString &path)
{
    struct stat st;
    return ::lstat(Native(path).constData(), &st) == 0;
}

// Not a link, a pipe or a folder: the only kind of file the recovery may
// rename or remove.
bool RegularFile(const QString &path)
{
    struct stat st;
    return ::lstat(Native(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool SameFile(const QString &a, const QString &b)
{
    struct stat x, y;
    return ::lstat(Native(a).constData(), &x) == 0 && ::stat(Native(b).constData(), &y) == 0 && x.st_dev == y.st_dev
           && x.st_ino == y.st_ino;
}

void Remove(const QString &path)
{
    DiskEvents::BeforeRemove(path);
    if (::unlink(Native(path).constData()) != 0) {
        if (errno != ENOENT)
            Fail(QStringLiteral("le fichier ne peut pas être supprimé :"), path, errno);
        return;
    }
    DiskEvents::Removed(path);
}

void Rename(const QString &from, const QString &to)
{
    DiskEvents::BeforeRename(from, to);
    if (::rename(Native(from).constData(), Native(to).constData()) != 0)
        Fail(QStringLiteral("le fichier ne peut pas être renommé :"), from, errno);
    DiskEvents::Renamed(from, to);
}

void SyncDirectory(const QString &dbfPath)
{
    PosixFile::SyncDirectory(QFileInfo(dbfPath).absolutePath());
}

// A new file written through a small buffer: a table of 100,000 films is
// never held in memory twice, and the disk starts writing while the rest is
// still being built. Not a FileReplacement: the pack's new files keep fixed
// names beside the table (the names its recovery looks for after a crash),
// are created only if absent, take the table's owner and permissions, and
// are renamed by the pack's own steps, two files together, never one alone.
class NewFile
{
public:
    // Creates `path`, which must not exist yet, with the permissions and
    // owner of `like`; `created` is told as soon as the file is there.
    NewFile(const QString &path, const QString &like, const std::function<void()> &created) : m_path(path)
    {
        struct stat old;
        if (::stat(Native(like).constData(), &old) != 0)
            Fail(QStringLiteral("fichier illisible"), like, errno);
        m_fd = ::open(Native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (m_fd < 0)
            Fail(QStringLiteral("le fichier ne peut pas être créé :"), path, errno);
        created();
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
        DiskEvents::BeforeWrite(m_path, at, size);
        for (int done = 0; done < size;) {
            const ssize_t written = ::pwrite(m_fd, data + done, size_t(size - done), at + done);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                Fail(QStringLiteral("écriture impossible dans"), m_path, written < 0 ? errno : ENOSPC);
            done += int(written);
        }
        DiskEvents::Wrote(m_path, at, data, size);
    }
    void Finish()
    {
        Flush();
        if (::fsync(m_fd) != 0)
            Fail(QStringLiteral("écriture impossible dans"), m_path, errno);
        DiskEvents::Synced(m_path);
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
        DiskEvents::BeforeWrite(m_path, m_flushed, left);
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
        DiskEvents::Wrote(m_path, m_flushed, m_buffer.constData(), m_buffer.size());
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
void KeepCopy(const QString &path, const QString &backup, const std::function<void()> &created)
{
    if (::link(Native(path).constData(), Native(backup).constData()) == 0) {
        created();
        DiskEvents::Linked(path, backup);
        return;
    }
    if (errno == EEXIST)
        Fail(QStringLiteral("le fichier ne peut pas être créé :"), backup, errno);
    NewFile copy(backup, path, created);
    const QByteArray bytes = PosixFile::ReadWhole(path, qint64(1) << 40, QStringLiteral("Le fichier"));
    copy.Append(bytes.constData(), bytes.size());
    copy.Finish();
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
        const QByteArray head = MemoBlock::Head(m_kind, text.size());
        const QByteArray tail = MemoBlock::Tail(m_kind);
        m_file.Append(head.constData(), head.size());
        m_file.Append(text.constData(), text.size());
        m_file.Append(tail.constData(), tail.size());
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

// Enough to tell the pack's own files from any other.
using Checksum = DigestStream;

quint64 ChecksumOf(const char *data, qint64 size)
{
    Checksum sum;
    sum.Add(data, size);
    return sum.Value();
}

// A file's size and checksum, as the intent record gives them.
struct Stamp
{
    qint64 size = -1;
    quint64 sum = 0;
    bool operator==(const Stamp &other) const { return size == other.size && sum == other.sum; }
};

Stamp StampOf(const char *data, qint64 size)
{
    return {size, ChecksumOf(data, size)};
}

// The stamp of the file at `path`, read in chunks: a table is never held in
// memory for it.
Stamp StampOfFile(const QString &path)
{
    PosixFile file;
    file.OpenForReading(path);
    const qint64 size = file.Size();
    Checksum sum;
    constexpr qint64 kChunk = 1 << 20;
    qint64 at = 0;
    for (QByteArray chunk; at < size; at += chunk.size()) {
        chunk = file.ReadAt(at, qMin(kChunk, size - at));
        if (chunk.isEmpty())
            break;
        sum.Add(chunk.constData(), chunk.size());
    }
    return {file.Size() == at ? at : -1, sum.Value()};
}

// Whether the file at `path` holds the bytes `stamp` describes. Only a
// regular file may, unless `follow` (the table itself, which may be a link).
bool Matches(const QString &path, const Stamp &stamp, bool follow = false)
{
    struct stat st;
    const QByteArray native = Native(path);
    if ((follow ? ::stat(native.constData(), &st) : ::lstat(native.constData(), &st)) != 0 || !S_ISREG(st.st_mode)
        || st.st_size != stamp.size)
        return false;
    try {
        return StampOfFile(path) == stamp;
    } catch (const Exception &) {
        return false;
    }
}

// The names of a pack's files beside one table.
struct Names
{
    QString table, memo;         // film.dbf, film.dbt (empty: no memo)
    QString intent;              // .film.dbf.pack
    QString newTable, newMemo;   // .film.dbf.pack-new, .film.dbt.pack-new
    QString oldTable, oldMemo;   // .film.dbf.pack-old, .film.dbt.pack-old
};

QString Beside(const QString &dbfPath, const QString &name, const char *suffix)
{
    return QFileInfo(dbfPath).path() + QStringLiteral("/.") + name + QLatin1String(suffix);
}

Names NamesFor(const QString &dbfPath, const QString &memoName)
{
    Names n;
    n.table = dbfPath;
    const QString tableName = QFileInfo(dbfPath).fileName();
    n.intent = Beside(dbfPath, tableName, ".pack");
    n.newTable = Beside(dbfPath, tableName, ".pack-new");
    n.oldTable = Beside(dbfPath, tableName, ".pack-old");
    if (!memoName.isEmpty()) {
        n.memo = QFileInfo(dbfPath).path() + QLatin1Char('/') + memoName;
        n.newMemo = Beside(dbfPath, memoName, ".pack-new");
        n.oldMemo = Beside(dbfPath, memoName, ".pack-old");
    }
    return n;
}

// The intent record: text lines, each section closed by the checksum of
// everything before it, so that a record cut short by a crash reads as its
// first section alone (or as none: then it is not taken for one of ours).
//   Filmorel pack 1
//   table <size> <checksum> <table's file name>
//   memo <size> <checksum> <memo file's name>      (when the table has one)
//   end <checksum>
//   new-table <size> <checksum>
//   new-memo <size> <checksum>                     (when the table has one)
//   end <checksum>
const QByteArray kIntentMagic("Filmorel pack 1\n");

struct Intent
{
    QString memoName;
    Stamp table, memo;
    bool complete = false;   // the new files' stamps are known
    Stamp newTable, newMemo;
};

QByteArray StampLine(const char *key, const Stamp &stamp, const QString &name = QString())
{
    QByteArray line = QByteArray(key) + ' ' + QByteArray::number(stamp.size) + ' ' + QByteArray::number(stamp.sum, 16);
    if (!name.isEmpty())
        line += ' ' + name.toUtf8();
    return line + '\n';
}

QByteArray Closed(const QByteArray &before, const QByteArray &section)
{
    const QByteArray text = before + section;
    return section + "end " + QByteArray::number(ChecksumOf(text.constData(), text.size()), 16) + '\n';
}

QByteArray FirstSection(const QString &tableName, const Intent &intent)
{
    QByteArray section = kIntentMagic + StampLine("table", intent.table, tableName);
    if (!intent.memoName.isEmpty())
        section += StampLine("memo", intent.memo, intent.memoName);
    return Closed(QByteArray(), section);
}

QByteArray SecondSection(const QByteArray &first, const Intent &intent)
{
    QByteArray section = StampLine("new-table", intent.newTable);
    if (!intent.memoName.isEmpty())
        section += StampLine("new-memo", intent.newMemo);
    return Closed(first, section);
}

bool ParseStamp(const QByteArray &line, const char *key, Stamp *stamp, QString *name = nullptr)
{
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() < (name ? 4 : 3) || parts[0] != key)
        return false;
    bool sizeOk = false, sumOk = false;
    stamp->size = parts[1].toLongLong(&sizeOk);
    stamp->sum = parts[2].toULongLong(&sumOk, 16);
    if (name)
        *name = QString::fromUtf8(line.mid(parts[0].size() + parts[1].size() + parts[2].size() + 3));
    return sizeOk && sumOk && stamp->size >= 0;
}

// Reads the section ending at the "end" line after `from`; false when it is
// missing, cut short, or its checksum does not match.
bool Section(const QByteArray &bytes, qsizetype from, QList<QByteArray> *lines, qsizetype *end)
{
    lines->clear();
    qsizetype at = from;
    while (true) {
        const qsizetype eol = bytes.indexOf('\n', at);
        if (eol < 0)
            return false;
        const QByteArray line = bytes.mid(at, eol - at);
        if (line.startsWith("end ")) {
            bool ok = false;
            const quint64 sum = line.mid(4).toULongLong(&ok, 16);
            *end = eol + 1;
            return ok && sum == ChecksumOf(bytes.constData(), at);
        }
        lines->append(line);
        at = eol + 1;
    }
}

// The intent record of a pack of this program on the table at `dbfPath`,
// false when there is none (or what is there under its name is not one).
bool ReadIntent(const QString &dbfPath, Intent *intent, Names *names)
{
    const QString tableName = QFileInfo(dbfPath).fileName();
    const QString path = Beside(dbfPath, tableName, ".pack");
    if (!RegularFile(path))
        return false;
    QByteArray bytes;
    try {
        bytes = PosixFile::ReadWhole(path, 1 << 16, QStringLiteral("Le fichier"));
    } catch (const Exception &) {
        return false;
    }
    if (!bytes.startsWith(kIntentMagic))
        return false;
    QList<QByteArray> lines;
    qsizetype end = 0;
    if (!Section(bytes, kIntentMagic.size(), &lines, &end) || lines.isEmpty() || lines.size() > 2)
        return false;
    QString name;
    if (!ParseStamp(lines[0], "table", &intent->table, &name) || name != tableName)
        return false;
    if (lines.size() == 2) {
        if (!ParseStamp(lines[1], "memo", &intent->memo, &intent->memoName) || intent->memoName.contains('/')
            || intent->memoName.isEmpty() || intent->memoName.startsWith('.'))
            return false;
    }
    const qsizetype first = end;
    if (Section(bytes, first, &lines, &end) && lines.size() == (intent->memoName.isEmpty() ? 1 : 2)
        && ParseStamp(lines[0], "new-table", &intent->newTable)
        && (intent->memoName.isEmpty() || ParseStamp(lines[1], "new-memo", &intent->newMemo)))
        intent->complete = true;
    *names = NamesFor(dbfPath, intent->memoName);
    return true;
}

// What the recovery does: renames first, in order, then removals, the
// intent record last; or nothing, with the reason, when it may do nothing.
struct Plan
{
    bool found = false;
    QList<QPair<QString, QString>> renames;
    QStringList removals;
    QString stuck;
};

Plan Decide(const QString &dbfPath)
{
    Plan plan;
    Intent intent;
    Names n;
    if (!ReadIntent(dbfPath, &intent, &n))
        return plan;
    plan.found = true;
    const bool memo = !n.memo.isEmpty();
    if (!intent.complete) {
        // Nothing was switched; the new files were created after the record,
        // under names that were free then, so they are the pack's own. The
        // table's first: while the memo file's stays, nothing reads as
        // switched.
        for (const QString &path : {n.newTable, n.newMemo})
            if (!path.isEmpty() && RegularFile(path))
                plan.removals << path;
        plan.removals << n.intent;
        return plan;
    }

    // The memo file's new file gone means it was renamed into place, unless
    // the memo file is still the old one (then someone removed it).
    const bool memoSwitched = memo && !Exists(n.newMemo) && !Matches(n.memo, intent.memo, true);
    const bool tableSwitched = !Exists(n.newTable);
    bool renamedNewTable = false, renamedOldMemo = false;
    if (memoSwitched && !tableSwitched) {
        // The one state where the pair does not match.
        const bool memoAsLeft = Matches(n.memo, intent.newMemo, true);
        if (memoAsLeft && Matches(n.table, intent.table, true) && Matches(n.newTable, intent.newTable)) {
            plan.renames << qMakePair(n.newTable, n.table);
            renamedNewTable = true;
        } else if (memoAsLeft && Matches(n.oldMemo, intent.memo)) {
            // Another program changed the old table since: its change stays,
            // with the memo file its records point into.
            plan.renames << qMakePair(n.oldMemo, n.memo);
            renamedOldMemo = true;
        } else {
            plan.stuck =
                QStringLiteral("un compactage interrompu ne peut être ni terminé ni défait : la table et son fichier "
                               "mémo ont été changés depuis par un autre programme, et les descriptions peuvent ne "
                               "plus correspondre aux films. Ses fichiers sont restés à côté de la table (%1, %2) : "
                               "gardez-en une copie avant toute autre modification")
                    .arg(QFileInfo(n.newTable).fileName(), QFileInfo(n.oldMemo).fileName());
            return plan;
        }
    }
    // The pair matches (or will, after the rename): only the pack's own files
    // go, the new table's first (see above).
    if (!renamedNewTable && Matches(n.newTable, intent.newTable))
        plan.removals << n.newTable;
    if (memo && Matches(n.newMemo, intent.newMemo))
        plan.removals << n.newMemo;
    // A kept file is the pack's own when it is a second name of the file in
    // use (a link made before anything was switched) or holds the old bytes.
    if (RegularFile(n.oldTable) && (SameFile(n.oldTable, n.table) || Matches(n.oldTable, intent.table)))
        plan.removals << n.oldTable;
    if (memo && !renamedOldMemo && RegularFile(n.oldMemo)
        && (SameFile(n.oldMemo, n.memo) || Matches(n.oldMemo, intent.memo)))
        plan.removals << n.oldMemo;
    plan.removals << n.intent;
    return plan;
}

// Writes the new files (the memo file created first: see the recovery rule)
// from the old ones, and syncs them.
Result Rewrite(const RawTable &table, const QString &dbfNew, const QString &memoNew,
               const std::function<void(const QString &)> &created)
{
    const DbfHeader &h = table.Header();
    Result result;
    std::unique_ptr<NewFile> memoFile;
    std::unique_ptr<MemoWriter> memo;
    if (table.HasMemo()) {
        memoFile = std::make_unique<NewFile>(memoNew, table.MemoPath(), [&] { created(memoNew); });
        SyncDirectory(table.Path());
        memo = std::make_unique<MemoWriter>(table, *memoFile);
        result.memoBefore = table.MemoSize();
    }
    NewFile dbf(dbfNew, table.Path(), [&] { created(dbfNew); });
    QByteArray header(table.Bytes(), h.headerLength);
    header.replace(1, 3, DbfHeader::DateStamp(DbfHeader::Today()));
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
    Intent intent;
    Names n;
    if (!ReadIntent(dbfPath, &intent, &n))
        return {};
    QStringList found{n.intent};
    for (const QString &path : {n.newMemo, n.newTable, n.oldMemo, n.oldTable})
        if (!path.isEmpty() && Exists(path))
            found << path;
    return found;
}

QString Unfinishable(const QString &dbfPath)
{
    return Decide(dbfPath).stuck;
}

bool Recover(const QString &dbfPath)
{
    const Plan plan = Decide(dbfPath);
    if (!plan.stuck.isEmpty())
        throw Exception(QStringLiteral("Le catalogue « %1 » : %2").arg(dbfPath, plan.stuck));
    for (const auto &[from, to] : plan.renames) {
        Rename(from, to);
        SyncDirectory(dbfPath);
    }
    for (const QString &path : plan.removals) {
        if (path == plan.removals.last())
            SyncDirectory(dbfPath);   // the files gone before the record that names them
        Remove(path);
    }
    if (plan.found)
        SyncDirectory(dbfPath);
    return plan.found;
}

void RecoverIfIdle(const QString &dbfPath)
{
    if (Leftovers(dbfPath).isEmpty())
        return;
    Presence alone;
    if (!alone.TryHoldExclusive(dbfPath))
        return;
    try {
        Recover(dbfPath);
    } catch (const Exception &e) {
        // The table opens as it is; the user is told what is left.
        TableFile::PostNotice(e.Message());
    }
}

namespace {

// The pack's own names must be free: whatever is there is not its own (a
// leftover of its own was dealt with by the recovery just before).
void RequireFree(const Names &n)
{
    for (const QString &path : {n.intent, n.newTable, n.newMemo, n.oldTable, n.oldMemo})
        if (!path.isEmpty() && Exists(path))
            throw Exception(QStringLiteral("Compactage impossible : le fichier « %1 » est déjà là et n'a pas été "
                                           "écrit par Filmorel ; déplacez-le, puis recommencez ; rien n'a été "
                                           "changé")
                                .arg(path));
}

// Creates the intent record, which must not exist, with `bytes`, durably.
void WriteIntent(const QString &path, const QByteArray &bytes, bool create, const std::function<void()> &created)
{
    const int fd = ::open(Native(path).constData(),
                          create ? O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC : O_WRONLY | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        Fail(QStringLiteral("le fichier ne peut pas être créé :"), path, errno);
    if (create)
        created();
    const qint64 at = create ? 0 : ::lseek(fd, 0, SEEK_END);
    DiskEvents::BeforeWrite(path, at, bytes.size());
    int error = 0;
    for (qsizetype done = 0; done < bytes.size() && !error;) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            error = written < 0 ? errno : ENOSPC;
        else
            done += written;
    }
    if (!error)
        DiskEvents::Wrote(path, at, bytes.constData(), bytes.size());
    if (!error && ::fsync(fd) != 0)
        error = errno;
    if (!error)
        DiskEvents::Synced(path);
    if (::close(fd) != 0 && !error)
        error = errno;
    if (error)
        Fail(QStringLiteral("écriture impossible dans"), path, error);
    SyncDirectory(path);
}

}   // namespace

Result Run(const QString &dbfPath)
{
    // A pipe or a folder in the table's place is refused before anyone
    // waits on it.
    {
        PosixFile probe;
        probe.OpenForReading(dbfPath);
    }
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
    bool journal = false;
    try {
        journal = CatalogueCheck::LeftoverJournal(dbfPath);
    } catch (const Exception &e) {
        throw Exception(QStringLiteral("Compactage refusé, le journal de modification de la table est "
                                       "inutilisable : %1 ; rien n'a été changé")
                            .arg(e.Message()));
    }
    if (journal)
        Journal::Recover(dbfPath, file);

    const QVector<CatalogueCheck::Finding> damage = CatalogueCheck::FileDamage(dbfPath);
    if (!damage.isEmpty())
        throw Exception(QStringLiteral("Compactage refusé, la table est endommagée : %1 (lancez « filmorel check » "
                                       "pour la liste complète) ; rien n'a été changé")
                            .arg(damage.first().text));

    Names n;
    Result result;
    QStringList created;   // this run's own files, for undoing before the switch
    const auto made = [&](const QString &path) { created.prepend(path); };
    const auto undo = [&] {
        // Before step 3 the old pair is still the table: the pack's own files
        // go, the intent record last (it was made first).
        for (const QString &path : std::as_const(created)) {
            DiskEvents::BeforeRemove(path);
            if (::unlink(Native(path).constData()) == 0)
                DiskEvents::Removed(path);
        }
        SyncDirectory(dbfPath);
    };
    try {
        {
            const RawTable table(dbfPath);
            n = NamesFor(dbfPath, table.HasMemo() ? QFileInfo(table.MemoPath()).fileName() : QString());
            RequireFree(n);
            Intent intent;
            intent.memoName = QFileInfo(n.memo).fileName();
            intent.table = StampOf(table.Bytes(), table.Size());
            if (table.HasMemo())
                intent.memo = StampOf(table.MemoBytes(), table.MemoSize());
            const QByteArray first = FirstSection(QFileInfo(dbfPath).fileName(), intent);
            WriteIntent(n.intent, first, true, [&] { made(n.intent); });
            Step(0);
            result = Rewrite(table, n.newTable, n.newMemo, made);
            Step(1);
            intent.newTable = StampOfFile(n.newTable);
            if (table.HasMemo())
                intent.newMemo = StampOfFile(n.newMemo);
            WriteIntent(n.intent, SecondSection(first, intent), false, [] {});
        }
        KeepCopy(dbfPath, n.oldTable, [&] { made(n.oldTable); });
        if (!n.memo.isEmpty())
            KeepCopy(n.memo, n.oldMemo, [&] { made(n.oldMemo); });
        SyncDirectory(dbfPath);
        Step(2);
        if (!n.memo.isEmpty()) {
            Rename(n.newMemo, n.memo);
            SyncDirectory(dbfPath);
            Step(3);
        }
    } catch (const Exception &) {
        undo();
        throw;
    }
    try {
        Rename(n.newTable, dbfPath);
        SyncDirectory(dbfPath);
    } catch (const Exception &e) {
        throw Exception(e.Message()
                        + QStringLiteral(" ; le prochain démarrage de Filmorel ou le prochain "
                                         "compactage terminera le compactage"));
    }
    Step(4);
    Remove(n.oldTable);
    if (!n.memo.isEmpty())
        Remove(n.oldMemo);
    SyncDirectory(dbfPath);
    Step(5);
    Remove(n.intent);
    SyncDirectory(dbfPath);
    Step(6);
    return result;
}

}   // namespace CataloguePack
