#include "catalogue/Pack.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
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
    return RawTable::FindMemoFile(dbfPath, MemoKind::Dbase3, &kind);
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
    const int fd = ::open(Native(QFileInfo(dbfPath).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Writes `bytes` as a new file `path` with the permissions and owner of
// `like`, synced.
void WriteNewFile(const QString &path, const QString &like, const QByteArray &bytes)
{
    struct stat old;
    if (::stat(Native(like).constData(), &old) != 0)
        Fail(QStringLiteral("fichier illisible"), like, errno);
    const int fd = ::open(Native(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        Fail(QStringLiteral("le fichier ne peut pas être créé :"), path, errno);
    ::fchmod(fd, old.st_mode & 07777);
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
        // Only root may give it to another owner; ours will do.
    }
    const char *data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            const int error = written < 0 ? errno : ENOSPC;
            ::close(fd);
            Fail(QStringLiteral("écriture impossible dans"), path, error);
        }
        data += written;
        left -= written;
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0)
        Fail(QStringLiteral("écriture impossible dans"), path, errno);
}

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
    for (int i = 0; i < 4; ++i)
        at[i] = char(v >> (8 * i));
}

void PutBe32(char *at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = char(v >> (24 - 8 * i));
}

// The new memo file, texts one after the other in the table's order.
class MemoWriter
{
public:
    MemoWriter(const RawTable &table) : m_kind(table.MemoFormat()), m_blockSize(table.BlockSize())
    {
        const qint64 header = qint64(table.FirstDataBlock()) * m_blockSize;
        m_bytes = QByteArray(table.MemoBytes(), int(qMin<qint64>(header, table.MemoSize())));
        m_bytes.append(QByteArray(header - m_bytes.size(), '\0'));
        m_bytes.reserve(table.MemoSize());
    }

    quint32 Write(const QByteArray &text)
    {
        const quint32 block = quint32(m_bytes.size() / m_blockSize);
        char head[8];
        if (m_kind == MemoKind::FoxPro) {
            PutBe32(head, 1);
            PutBe32(head + 4, quint32(text.size()));
            m_bytes.append(head, 8).append(text);
        } else if (m_kind == MemoKind::Dbase4) {
            std::memcpy(head, "\xFF\xFF\x08\x00", 4);
            PutLe32(head + 4, quint32(text.size() + 8));
            m_bytes.append(head, 8).append(text);
        } else {
            m_bytes.append(text).append("\x1A\x1A", 2);
        }
        m_bytes.append(QByteArray((m_blockSize - m_bytes.size() % m_blockSize) % m_blockSize, '\0'));
        return block;
    }

    const QByteArray &Finish()
    {
        const quint32 next = quint32(m_bytes.size() / m_blockSize);
        if (m_kind == MemoKind::FoxPro)
            PutBe32(m_bytes.data(), next);
        else
            PutLe32(m_bytes.data(), next);
        return m_bytes;
    }

private:
    MemoKind m_kind;
    quint32 m_blockSize;
    QByteArray m_bytes;
};

// The two new files' bytes, from the old ones.
Result Rewrite(const RawTable &table, QByteArray *dbf, QByteArray *memo)
{
    const DbfHeader &h = table.Header();
    Result result;
    *dbf = QByteArray(table.Bytes(), h.headerLength);
    dbf->reserve(h.headerLength + qint64(h.recordCount) * h.recordLength + 1);
    std::unique_ptr<MemoWriter> memoWriter;
    if (table.HasMemo()) {
        memoWriter = std::make_unique<MemoWriter>(table);
        result.memoBefore = table.MemoSize();
    }
    for (int r = 0; r < table.RecordsReadable(); ++r) {
        const char *record = table.Record(r);
        if (RawTable::IsDeleted(record)) {
            ++result.dropped;
            continue;
        }
        const int at = dbf->size();
        dbf->append(record, h.recordLength);
        for (const DbfField &f : h.fields) {
            quint32 block = 0;
            if (!f.IsMemo() || !RawTable::Pointer(record, f, &block) || block == 0)
                continue;
            QByteArray text;
            QString why;
            if (!table.MemoText(block, 0, &text, &why))
                throw Exception(QStringLiteral("Compactage impossible : fiche %1, colonne %2 : %3").arg(r + 1).arg(f.name, why));
            const QByteArray pointer = MemoFile::MakePointer(memoWriter->Write(text), f.length, f.binaryMemoPointer);
            std::memcpy(dbf->data() + at + f.offset, pointer.constData(), size_t(pointer.size()));
        }
        ++result.kept;
    }
    dbf->append('\x1A');
    const QDate today = QDate::currentDate();
    (*dbf)[1] = char(today.year() - 1900);
    (*dbf)[2] = char(today.month());
    (*dbf)[3] = char(today.day());
    PutLe32(dbf->data() + 4, quint32(result.kept));
    if (memoWriter) {
        *memo = memoWriter->Finish();
        result.memoAfter = memo->size();
    }
    return result;
}

} // namespace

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

    QByteArray dbf, memo;
    Result result;
    QString memoPath;
    {
        const RawTable table(dbfPath);
        result = Rewrite(table, &dbf, &memo);
        memoPath = table.HasMemo() ? table.MemoPath() : QString();
    }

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
        // The memo file first: while film.dbt.new exists, recovery undoes.
        if (!memoPath.isEmpty()) {
            WriteNewFile(memoPath + ".new", memoPath, memo);
            SyncDirectory(dbfPath);
        }
        WriteNewFile(dbfPath + ".new", dbfPath, dbf);
        SyncDirectory(dbfPath);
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
        throw Exception(e.Message() + QStringLiteral(" ; le prochain démarrage de Filmorel ou le prochain "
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

} // namespace CataloguePack
