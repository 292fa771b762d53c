#include "upkeep/Pack.h"

#include "dbase/Clock.h"

#include "dbase/MemoBlock.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "upkeep/Check.h"
#include "upkeep/PackIntent.h"
#include "upkeep/PackRecovery.h"
#include "files/DiskEvents.h"
#include "dbase/Journal.h"
#include "dbase/MemoFile.h"
#include "files/PosixFile.h"
#include "files/Presence.h"
#include "dbase/RawTable.h"
#include "dbase/TableFile.h"
#include "error/Exception.h"

namespace Pack {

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

// A failure of the file layer, said as the pack's.
template <typename Work>
void AsPack(Work &&work)
{
    try {
        work();
    } catch (const Exception &e) {
        throw Exception(QStringLiteral("Compactage impossible : %1").arg(e.Message()));
    }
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
    NewFile(const QString &path, const QString &like, const std::function<void()> &created)
    {
        AsPack([&] { m_file.Create(path, like); });
        created();
        m_buffer.reserve(kChunk + 65536);
    }

    qint64 Size() const { return m_flushed + m_buffer.size(); }
    void Append(const char *data, qint64 size)
    {
        m_buffer.append(data, size);
        if (m_buffer.size() >= kChunk)
            Flush();
    }
    void Pad(qint64 size) { m_buffer.resize(m_buffer.size() + size, '\0'); }
    // Overwrites bytes already appended (header fields known at the end).
    void Patch(qint64 at, const QByteArray &bytes)
    {
        Flush();
        AsPack([&] { m_file.WriteAt(at, bytes); });
    }
    void Finish()
    {
        Flush();
        AsPack([&] { m_file.Sync(); });
        m_file.Close();
    }

private:
    static constexpr qint64 kChunk = 1 << 20;
    void Flush()
    {
        AsPack([&] { m_file.WriteAt(m_flushed, m_buffer); });
        m_file.StartWriteBack(m_flushed, m_buffer.size());
        m_flushed += m_buffer.size();
        m_buffer.resize(0);
    }
    PosixFile m_file;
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
    void Finish() { m_file.Patch(0, MemoFile::NextFreeField(m_kind, quint32(m_file.Size() / m_blockSize))); }

private:
    MemoKind m_kind;
    quint32 m_blockSize;
    NewFile &m_file;
};

// Writes the new files (the memo file created first: see the recovery rule)
// from the old ones, and syncs them.
Result Rewrite(const RawTable &table, const QString &dbfNew, const QString &memoNew, const Clock &clock,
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
    int live = 0;
    table.ForEachLive([&](int, const char *) { ++live; });
    const QByteArray stamp = DbfHeader::Stamp(clock.Today(), quint32(live));
    QByteArray header(table.Bytes(), h.headerLength);
    header.replace(DbfHeader::kStampAt, stamp.size(), stamp);
    dbf.Append(header.constData(), header.size());

    QByteArray record;
    for (int r = 0; r < table.RecordsReadable(); ++r) {
        const char *old = table.Record(r);
        if (DbfHeader::IsDeleted(old)) {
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

// Creates the intent record, which must not exist, with `bytes`, or adds
// them to it; durably.
void WriteIntent(const QString &path, const QByteArray &bytes, bool create, const std::function<void()> &created)
{
    PosixFile file;
    AsPack([&] {
        if (create)
            file.Create(path);
        else
            file.Open(path);
    });
    if (create)
        created();
    AsPack([&] {
        file.WriteAt(create ? 0 : file.Size(), bytes);
        file.Sync();
    });
    file.Close();
    SyncDirectory(path);
}

}   // namespace

Result Run(const QString &dbfPath, const Clock &clock)
{
    // A pipe or a folder in the table's place is refused before anyone
    // waits on it.
    // A user who may not write it is told so, not that it is busy: the
    // lock below needs the table open for writing.
    {
        PosixFile probe;
        probe.Open(dbfPath);
        if (probe.ReadOnly())
            throw Exception(QStringLiteral("La table « %1 » est en lecture seule : impossible de la compacter ; rien "
                                           "n'a été changé")
                                .arg(dbfPath));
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
        journal = Check::LeftoverJournal(dbfPath);
    } catch (const Exception &e) {
        throw Exception(QStringLiteral("Compactage refusé, le journal de modification de la table est "
                                       "inutilisable : %1 ; rien n'a été changé")
                            .arg(e.Message()));
    }
    if (journal)
        Journal::Recover(dbfPath, file);

    const QVector<Check::Finding> damage = Check::FileDamage(dbfPath);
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
            result = Rewrite(table, n.newTable, n.newMemo, clock, made);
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

}   // namespace Pack
