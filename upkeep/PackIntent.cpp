#include "upkeep/PackIntent.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "files/Digest.h"
#include "files/DiskEvents.h"
#include "files/PosixFile.h"
#include "files/SystemError.h"
#include "error/Exception.h"

namespace Pack {

using Checksum = DigestStream;   // enough to tell the pack's own files from any other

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

static quint64 ChecksumOf(const char *data, qint64 size)
{
    Checksum sum;
    sum.Add(data, size);
    return sum.Value();
}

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
bool Matches(const QString &path, const Stamp &stamp, bool follow)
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

static QString Beside(const QString &dbfPath, const QString &name, const char *suffix)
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
static const QByteArray kIntentMagic("Filmorel pack 1\n");

static QByteArray StampLine(const char *key, const Stamp &stamp, const QString &name = QString())
{
    QByteArray line = QByteArray(key) + ' ' + QByteArray::number(stamp.size) + ' ' + QByteArray::number(stamp.sum, 16);
    if (!name.isEmpty())
        line += ' ' + name.toUtf8();
    return line + '\n';
}

static QByteArray Closed(const QByteArray &before, const QByteArray &section)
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

static bool ParseStamp(const QByteArray &line, const char *key, Stamp *stamp, QString *name = nullptr)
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
static bool Section(const QByteArray &bytes, qsizetype from, QList<QByteArray> *lines, qsizetype *end)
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

// The record is created (exclusively, under a name nobody else uses) and
// only then written: a stop between the two leaves it empty, or cut short
// before its first section closes. Nothing else of the pack exists then.
bool UnwrittenIntent(const QString &dbfPath, QString *path)
{
    *path = Beside(dbfPath, QFileInfo(dbfPath).fileName(), ".pack");
    if (!RegularFile(*path))
        return false;
    QByteArray bytes;
    try {
        bytes = PosixFile::ReadWhole(*path, 1 << 16, QStringLiteral("Le fichier"));
    } catch (const Exception &) {
        return false;
    }
    if (kIntentMagic.startsWith(bytes))
        return true;
    return bytes.startsWith(kIntentMagic) && !bytes.contains("\nend ");
}

}   // namespace Pack
