#include "dbase/Journal.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QtEndian>
#include <cerrno>
#include <algorithm>
#include <map>
#include <fcntl.h>
#include <unistd.h>

#include "files/Digest.h"
#include "files/DiskEvents.h"
#include "files/SystemError.h"
#include "error/Exception.h"

namespace {

// Version 4 ends with a digest of each record the change appended.
// Version 3 keeps the old bytes of a large write as a digest per sector:
// a batch that replaces every film journals the table once, not twice.
// Versions 3 and 2 (the old bytes themselves) are still read, left by an
// older program.
const QByteArray kMagic("FLMJ0004");
const QByteArray kMagicV3("FLMJ0003");
const QByteArray kMagicV2("FLMJ0002");
constexpr quint64 kMaxAppended = 1u << 26;
// Old bytes kept as they are up to this size (a flag, the header's count):
// what a set-aside journal put past the count is put back from them.
constexpr qint64 kKeptWhole = 64;
constexpr qint64 kSector = 512;
constexpr quint64 kMaxEntries = 1u << 24;   // a batch changes one flag per record
constexpr qint64 kMaxJournal = qint64(1) << 30;

quint64 Fnv1a(const char *data, qint64 size)
{
    quint64 h = 1469598103934665603ull;
    for (qint64 i = 0; i < size; ++i) {
        h ^= static_cast<unsigned char>(data[i]);
        h *= 1099511628211ull;
    }
    return h;
}

void PutU64(QByteArray &b, quint64 v)
{
    char bytes[8];
    qToLittleEndian(v, bytes);
    b.append(bytes, 8);
}

bool GetU64(const QByteArray &b, qint64 at, quint64 *v)
{
    if (at < 0 || at + 8 > b.size())
        return false;
    *v = qFromLittleEndian<quint64>(b.constData() + at);
    return true;
}

// Calls f(from, to) for each piece of [offset, offset + size) that lies in
// one disk sector, offsets relative to `offset`: a power loss tears a write
// at these seams.
template <typename F>
void ForEachSectorPiece(qint64 offset, qint64 size, F f)
{
    for (qint64 at = 0; at < size;) {
        const qint64 end = qMin<qint64>(size, ((offset + at) / kSector + 1) * kSector - offset);
        f(at, end);
        at = end;
    }
}

bool GetBytes(const QByteArray &b, qint64 *at, QByteArray *out)
{
    quint64 size = 0;
    if (!GetU64(b, *at, &size) || size > quint64(b.size()) || *at + 8 + qint64(size) > b.size())
        return false;
    *out = b.mid(*at + 8, qint64(size));
    *at += 8 + qint64(size);
    return true;
}

quint64 RecordCountOf(const PosixFile &table)
{
    const QByteArray head = table.ReadAt(4, 4);
    return head.size() == 4 ? qFromLittleEndian<quint32>(head.constData()) : 0;
}

}   // namespace

Journal::Journal(const QString &tablePath) : m_path(PathFor(tablePath)) {}

QString Journal::PathFor(const QString &tablePath)
{
    const QFileInfo info(tablePath);
    return info.path() + "/." + info.fileName() + ".journal";
}

void Journal::Serialize(quint64 tableSize, quint64 recordCount, const Writes &writes,
                        const QVector<QByteArrayView> &before, const Appended &appended,
                        const std::function<void(const QByteArray &)> &out)
{
    // Written out in pieces as it is made: a batch that replaces every film
    // never holds a second copy of the table in memory.
    constexpr qsizetype kPiece = qsizetype(1) << 20;
    QByteArray b;
    b.reserve(kPiece + 4096);
    DigestStream sum;
    const auto flush = [&](bool always) {
        if (b.size() >= kPiece || (always && !b.isEmpty())) {
            sum.Add(b.constData(), b.size());
            out(b);
            b.resize(0);
        }
    };
    b.append(kMagic);
    PutU64(b, tableSize);
    PutU64(b, recordCount);
    PutU64(b, writes.size());
    for (int i = 0; i < writes.size(); ++i) {
        const auto &[offset, after] = writes[i];
        PutU64(b, static_cast<quint64>(offset));
        PutU64(b, static_cast<quint64>(after.size()));
        b.append(after);
        if (after.size() <= kKeptWhole) {
            PutU64(b, 0);
            b.append(before[i]);
        } else {
            PutU64(b, 1);
            ForEachSectorPiece(offset, after.size(),
                               [&](qint64 from, qint64 to) { PutU64(b, Digest(before[i].data() + from, to - from)); });
        }
        flush(false);
    }
    PutU64(b, static_cast<quint64>(appended.offset));
    PutU64(b, static_cast<quint64>(appended.recordLength));
    PutU64(b, static_cast<quint64>(appended.digests.size()));
    for (const quint64 digest : appended.digests) {
        PutU64(b, digest);
        flush(false);
    }
    flush(true);
    PutU64(b, sum.Value());
    out(b);
}

bool Journal::Parse(const QByteArray &b, Content *content)
{
    const bool v2 = b.startsWith(kMagicV2);
    const bool v3 = b.startsWith(kMagicV3);
    if (!v2 && !v3 && !b.startsWith(kMagic))
        return false;
    qint64 at = kMagic.size();
    quint64 count = 0;
    if (!GetU64(b, at, &content->tableSize) || !GetU64(b, at + 8, &content->recordCount) || !GetU64(b, at + 16, &count)
        || count > kMaxEntries)
        return false;
    at += 24;
    for (quint64 i = 0; i < count; ++i) {
        Entry e;
        quint64 offset = 0;
        if (!GetU64(b, at, &offset) || offset > quint64(kMaxJournal) * 64)
            return false;
        at += 8;
        e.offset = qint64(offset);
        if (v2) {
            if (!GetBytes(b, &at, &e.before) || !GetBytes(b, &at, &e.after) || e.before.size() != e.after.size())
                return false;
        } else {
            quint64 kind = 0;
            if (!GetBytes(b, &at, &e.after) || !GetU64(b, at, &kind) || kind > 1)
                return false;
            at += 8;
            if (kind == 0) {
                if (at + e.after.size() > b.size())
                    return false;
                e.before = b.mid(at, e.after.size());
                at += e.after.size();
            } else {
                bool ok = true;
                ForEachSectorPiece(e.offset, e.after.size(), [&](qint64, qint64) {
                    quint64 digest = 0;
                    ok = ok && GetU64(b, at, &digest);
                    at += 8;
                    e.beforeDigests.append(digest);
                });
                if (!ok)
                    return false;
            }
        }
        content->entries.append(e);
    }
    if (!v2 && !v3) {
        quint64 offset = 0, length = 0, appended = 0;
        if (!GetU64(b, at, &offset) || !GetU64(b, at + 8, &length) || !GetU64(b, at + 16, &appended)
            || appended > kMaxAppended || offset > quint64(kMaxJournal) * 64 || length > 0xFFFF)
            return false;
        at += 24;
        content->appended.offset = qint64(offset);
        content->appended.recordLength = qint64(length);
        for (quint64 i = 0; i < appended; ++i) {
            quint64 digest = 0;
            if (!GetU64(b, at, &digest))
                return false;
            at += 8;
            content->appended.digests.append(digest);
        }
    }
    quint64 sum = 0;
    if (!GetU64(b, at, &sum))
        return false;
    if (v2)
        return sum == Fnv1a(b.constData(), at);
    DigestStream digest;
    digest.Add(b.constData(), at);
    return sum == digest.Value();
}

void Journal::Begin(const Writes &writes, const PosixFile &table, const QVector<QByteArrayView> &before,
                    const Appended *appended)
{
    QVector<QByteArray> read;   // when the caller has not the old bytes
    QVector<QByteArrayView> old = before;
    if (before.isEmpty()) {
        for (const auto &[offset, bytes] : writes)
            read.append(table.ReadAt(offset, bytes.size()));
        old = QVector<QByteArrayView>(read.begin(), read.end());
    }
    for (int i = 0; i < writes.size(); ++i)
        if (old[i].size() != writes[i].second.size())
            throw Exception(
                QStringLiteral("Le fichier « %1 » a été raccourci pendant la modification").arg(table.Path()));
    try {
        if (!m_file.IsOpen()) {
            const QByteArray native = QFile::encodeName(m_path);
            // O_NONBLOCK: a FIFO of that name must not hang the change; the
            // file layer then refuses it.
            const int fd = ::open(native.constData(), O_CREAT | O_WRONLY | O_CLOEXEC | O_NONBLOCK, 0644);
            if (fd < 0)
                throw Exception(SystemReason(errno));
            ::close(fd);
            m_file.Open(m_path);
            if (m_file.ReadOnly())
                throw Exception(SystemReason(EACCES));
        }
        qint64 at = 0;
        Serialize(quint64(table.Size()), RecordCountOf(table), writes, old, appended ? *appended : Appended(),
                  [&](const QByteArray &piece) {
                      m_file.WriteAt(at, piece);
                      at += piece.size();
                  });
        m_file.Sync();
    } catch (const Exception &e) {
        m_file.Close();
        throw Exception(QStringLiteral("La modification n'a pas été enregistrée : le journal qui la protège "
                                       "d'une coupure de courant ne peut pas être écrit (« %1 » : %2)")
                            .arg(m_path, e.Message()));
    }
}

void Journal::End()
{
    m_file.Truncate(0);
    m_file.Sync();
}

bool Journal::Fits(const Content &content, const PosixFile &table, bool *alreadyDone)
{
    *alreadyDone = true;
    // The count must be as it was, unless the change writes it itself (the
    // sector check below then holds it to the old or the new value).
    bool writesCount = false;
    for (const Entry &e : content.entries)
        writesCount = writesCount || (e.offset <= 4 && e.offset + e.after.size() >= 8);
    if (quint64(table.Size()) != content.tableSize || (!writesCount && RecordCountOf(table) != content.recordCount))
        return false;
    for (const Entry &e : content.entries) {
        const QByteArray now = table.ReadAt(e.offset, e.after.size());
        if (now.size() != e.after.size())
            return false;
        // A power loss tears a write at sector boundaries: each sector holds
        // the old bytes or the new ones, nothing else.
        bool fits = true;
        int piece = 0;
        ForEachSectorPiece(e.offset, now.size(), [&](qint64 from, qint64 to) {
            const QByteArrayView found = QByteArrayView(now).sliced(from, to - from);
            const bool isNew = found == QByteArrayView(e.after).sliced(from, to - from);
            const bool isOld = !e.before.isNull() ? found == QByteArrayView(e.before).sliced(from, to - from)
                                                  : Digest(found.data(), found.size()) == e.beforeDigests[piece];
            fits = fits && (isNew || isOld);
            *alreadyDone = *alreadyDone && isNew;
            ++piece;
        });
        if (!fits)
            return false;
    }
    for (int i = 0; i < content.appended.digests.size(); ++i)
        if (!AppendedIsOwn(content, table, i))
            return false;
    return true;
}

bool Journal::AppendedIsOwn(const Content &content, const PosixFile &table, int index)
{
    const qint64 length = content.appended.recordLength;
    const qint64 at = content.appended.offset + qint64(index) * length;
    QByteArray record = table.ReadAt(at, length);
    if (record.size() != length)
        return false;
    // As the change leaves it: its own writes made over what is there.
    for (const Entry &e : content.entries) {
        const qint64 from = qMax(at, e.offset), to = qMin(at + length, e.offset + e.after.size());
        if (from < to)
            std::copy(e.after.constData() + (from - e.offset), e.after.constData() + (to - e.offset),
                      record.data() + (from - at));
    }
    return Digest(record.constData(), record.size()) == content.appended.digests[index];
}

void Journal::UndoPastCount(const Content &content, PosixFile &table)
{
    const QByteArray head = table.ReadAt(0, 12);
    if (head.size() < 12)
        return;
    const qint64 counted =
        qFromLittleEndian<quint16>(head.constData() + 8)
        + qint64(qFromLittleEndian<quint32>(head.constData() + 4)) * qFromLittleEndian<quint16>(head.constData() + 10);
    bool wrote = false;
    for (const Entry &e : content.entries) {
        if (e.offset < counted || e.before.isNull())
            continue;
        const QByteArray now = table.ReadAt(e.offset, e.after.size());
        for (qint64 at = 0; at < now.size();) {
            const qint64 end = qMin<qint64>(now.size(), ((e.offset + at) / kSector + 1) * kSector - e.offset);
            if (QByteArrayView(now).sliced(at, end - at) == QByteArrayView(e.after).sliced(at, end - at)) {
                table.WriteAt(e.offset + at, e.before.constData() + at, end - at);
                wrote = true;
            }
            at = end;
        }
    }
    if (wrote)
        table.Sync();
}

namespace {
// "1, 2, 4 à 30": record numbers in order, runs joined.
QString Runs(const QVector<qint64> &records)
{
    QStringList parts;
    for (qsizetype i = 0; i < records.size();) {
        qsizetype j = i;
        while (j + 1 < records.size() && records[j + 1] == records[j] + 1)
            ++j;
        parts << (j == i ? QString::number(records[i])
                         : QStringLiteral("%1 %2 %3")
                               .arg(records[i])
                               .arg(j == i + 1 ? QStringLiteral("et") : QStringLiteral("à"))
                               .arg(records[j]));
        i = j + 1;
    }
    return parts.join(QStringLiteral(", "));
}

QString Records(const QVector<qint64> &records)
{
    return (records.size() == 1 ? QStringLiteral("la fiche n° ") : QStringLiteral("les fiches n° ")) + Runs(records);
}
}   // namespace

QString Journal::Leftover::Where() const
{
    if (applied.isEmpty() && neither.isEmpty())
        return QString();
    QStringList parts;
    if (!applied.isEmpty())
        parts << Records(applied)
                     + (applied.size() == 1 ? QStringLiteral(" l'a reçue") : QStringLiteral(" l'ont reçue"));
    if (!notApplied.isEmpty())
        parts << Records(notApplied)
                     + (notApplied.size() == 1 ? QStringLiteral(" ne l'a pas reçue")
                                               : QStringLiteral(" ne l'ont pas reçue"));
    if (!neither.isEmpty())
        parts << Records(neither)
                     + (neither.size() == 1 ? QStringLiteral(" n'est ni comme avant ni comme elle la voulait")
                                            : QStringLiteral(" ne sont ni comme avant ni comme elle les voulait"));
    if (notShown > 0)
        parts << (notShown == 1 ? QStringLiteral("1 fiche qu'elle ajoutait n'y figure pas")
                                : QStringLiteral("%1 fiches qu'elle ajoutait n'y figurent pas").arg(notShown));
    return parts.join(QStringLiteral(" ; "));
}

// Record by record, which of the change's bytes the table holds: a record is
// counted once, by every piece of it the change wrote.
void Journal::Sort(const Content &content, const PosixFile &table, Leftover *leftover)
{
    const QByteArray head = table.ReadAt(0, 12);
    if (head.size() < 12)
        return;
    const qint64 count = qFromLittleEndian<quint32>(head.constData() + 4);
    const qint64 headerLength = qFromLittleEndian<quint16>(head.constData() + 8);
    const qint64 recordLength = qFromLittleEndian<quint16>(head.constData() + 10);
    if (recordLength <= 0)
        return;
    enum Seen {
        New = 1,
        Old = 2,
        Other = 4
    };
    std::map<qint64, int> seen;   // record index: what its pieces hold
    for (const Entry &e : content.entries) {
        const QByteArray now = table.ReadAt(e.offset, e.after.size());
        int piece = 0;
        ForEachSectorPiece(e.offset, e.after.size(), [&](qint64 from, qint64 to) {
            const int index = piece++;
            const qint64 first = qMax<qint64>(0, (e.offset + from - headerLength) / recordLength);
            const qint64 last = (e.offset + to - 1 - headerLength) / recordLength;
            if (e.offset + to <= headerLength)
                return;   // the header: what it counts is seen in the records
            const QByteArrayView wanted = QByteArrayView(e.after).sliced(from, to - from);
            const QByteArrayView found =
                now.size() >= to ? QByteArrayView(now).sliced(from, to - from) : QByteArrayView();
            const auto isOld = [&](QByteArrayView bytes) {
                return !e.before.isNull() ? bytes == QByteArrayView(e.before).sliced(from, to - from)
                                          : Digest(bytes.data(), bytes.size()) == e.beforeDigests[index];
            };
            if (isOld(wanted))
                return;   // the change left these bytes as they were
            const int what = found == wanted ? New : found.size() == wanted.size() && isOld(found) ? Old : Other;
            for (qint64 r = first; r <= last; ++r)
                seen[r] |= what;
        });
    }
    const qint64 firstAppended = content.appended.recordLength == recordLength && content.appended.digests.size() > 0
                                     ? (content.appended.offset - headerLength) / recordLength
                                     : -1;
    for (const auto &[record, what] : seen) {
        // A record it appended counts as its own only while it holds what the
        // change wrote there: another program may have added its own there.
        const bool appended =
            firstAppended >= 0 && record >= firstAppended && record - firstAppended < content.appended.digests.size();
        if (record >= count
            || (appended && (what != New || !AppendedIsOwn(content, table, int(record - firstAppended)))))
            ++leftover->notShown;
        else if (what == New)
            leftover->applied << record + 1;
        else if (what == Old)
            leftover->notApplied << record + 1;
        else
            leftover->neither << record + 1;
    }
}

Journal::Leftover Journal::Classify(const QByteArray &bytes, const PosixFile &table, Content *content)
{
    Leftover leftover;
    if (!Parse(bytes, content)) {
        // Emptied, or torn while being written: the change it was for never
        // reached the table. Anything else is no journal of ours.
        if (bytes.count('\0') == bytes.size() || bytes.startsWith(QByteArray(kMagic.size(), '\0'))
            || bytes.startsWith(kMagic) || bytes.startsWith(kMagicV3) || bytes.startsWith(kMagicV2))
            return leftover;
        leftover.kind = Leftover::Kind::NotAJournal;
        return leftover;
    }
    bool alreadyDone = false;
    if (Fits(*content, table, &alreadyDone)) {
        leftover.kind = Leftover::Kind::Fits;
        return leftover;
    }
    leftover.kind = Leftover::Kind::Outdated;
    Sort(*content, table, &leftover);
    return leftover;
}

Journal::Leftover Journal::Examine(const QString &tablePath, const PosixFile &table)
{
    const QString path = PathFor(tablePath);
    if (!QFileInfo::exists(path))
        return {};
    PosixFile file;
    file.OpenForReading(path);
    if (file.Size() == 0)
        return {};
    Content content;
    return Classify(file.ReadAt(0, qMin(file.Size(), kMaxJournal)), table, &content);
}

Journal::Outcome Journal::Recover(const QString &tablePath, PosixFile &table, QString *setAsidePath, Leftover *found)
{
    const QString path = PathFor(tablePath);
    if (table.ReadOnly() || !QFileInfo::exists(path))
        return Outcome::Nothing;
    PosixFile file;
    file.Open(path);
    if (file.ReadOnly() || file.Size() == 0)
        return Outcome::Nothing;
    const QByteArray bytes = file.ReadAt(0, qMin(file.Size(), kMaxJournal));
    Content content;
    const Leftover leftover = Classify(bytes, table, &content);
    if (found)
        *found = leftover;
    if (leftover.kind == Leftover::Kind::None) {
        file.Truncate(0);
        file.Sync();
        return Outcome::Nothing;
    }
    if (leftover.kind == Leftover::Kind::Fits) {
        bool alreadyDone = false;
        Fits(content, table, &alreadyDone);
        if (!alreadyDone) {
            for (const Entry &e : content.entries)
                table.WriteAt(e.offset, e.after);
            table.Sync();
        }
        file.Truncate(0);
        file.Sync();
        return alreadyDone ? Outcome::AlreadyDone : Outcome::Completed;
    }
    // What it made past the counted records is seen by no reader and is its
    // own (new records it had begun to show): put back, so that the table
    // is as usable as before the change.
    if (leftover.kind == Leftover::Kind::Outdated)
        UndoPastCount(content, table);
    // Not ours to apply any more (or no journal at all): kept aside for
    // inspection, under a name that is never read as a journal.
    QString aside = path + QDateTime::currentDateTime().toString(QStringLiteral(".yyyyMMdd-HHmmss")) + ".ecarte";
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = path + QStringLiteral(".%1.ecarte").arg(n);
    file.Close();
    DiskEvents::BeforeRename(path, aside);
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) != 0)
        throw Exception(QStringLiteral("Le journal « %1 » ne correspond plus à la table et ne peut pas être mis "
                                       "de côté : %2")
                            .arg(path, SystemReason(errno)));
    DiskEvents::Renamed(path, aside);
    PosixFile::SyncDirectory(QFileInfo(path).path());
    if (setAsidePath)
        *setAsidePath = aside;
    return Outcome::SetAside;
}
