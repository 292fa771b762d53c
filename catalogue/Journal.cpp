/*
 * Stores a set of table writes as one checksummed record in a hidden file beside the table, and
 * replays it later if it is whole. Begin comes before the table is written and End after it.
 * Recover replays only a record whose checksum Parse confirms, then clears the file.
 */
#include "catalogue/Journal.h"

#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <unistd.h>

#include "platform/Exception.h"

namespace {

const QByteArray kMagic("FLMJ0001");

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
    for (int i = 0; i < 8; ++i)
        b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

bool GetU64(const QByteArray &b, qint64 at, quint64 *v)
{
    if (at < 0 || at + 8 > b.size())
        return false;
    *v = 0;
    for (int i = 0; i < 8; ++i)
        *v |= quint64(static_cast<unsigned char>(b[at + i])) << (8 * i);
    return true;
}

} // namespace

Journal::Journal(const QString &tablePath) : m_path(PathFor(tablePath)) {}

QString Journal::PathFor(const QString &tablePath)
{
    const QFileInfo info(tablePath);
    return info.path() + "/." + info.fileName() + ".journal";
}

QByteArray Journal::Serialize(const Writes &writes)
{
    // One write of 3 bytes gives 43 bytes: magic 8, count 8, offset 8, size 8, data 3, checksum 8.
    // The sum covers everything before it, magic included.
    QByteArray b = kMagic;
    PutU64(b, writes.size());
    for (const auto &[offset, bytes] : writes) {
        PutU64(b, static_cast<quint64>(offset));
        PutU64(b, static_cast<quint64>(bytes.size()));
        b.append(bytes);
    }
    PutU64(b, Fnv1a(b.constData(), b.size()));
    return b;
}

// The checksum is tested last, so on false the list may already hold entries and must be dropped.
// Bytes after the checksum are ignored: Begin writes from offset 0 without truncating, so a
// longer, older record can leave its tail there.
bool Journal::Parse(const QByteArray &b, Writes *writes)
{
    if (!b.startsWith(kMagic))
        return false;
    qint64 at = kMagic.size();
    quint64 count = 0;
    if (!GetU64(b, at, &count) || count > 16)
        return false;
    at += 8;
    for (quint64 i = 0; i < count; ++i) {
        quint64 offset = 0, size = 0;
        // Bounding the size by the buffer first keeps the signed addition below from overflowing.
        if (!GetU64(b, at, &offset) || !GetU64(b, at + 8, &size) || size > quint64(b.size()))
            return false;
        at += 16;
        if (at + qint64(size) > b.size())
            return false;
        writes->append({qint64(offset), b.mid(at, qint64(size))});
        at += qint64(size);
    }
    quint64 sum = 0;
    return GetU64(b, at, &sum) && sum == Fnv1a(b.constData(), at);
}

bool Journal::Begin(const Writes &writes)
{
    // One failure is final for this object: later calls return false at once.
    if (m_broken)
        return false;
    try {
        if (!m_file.IsOpen()) {
            const QByteArray native = QFile::encodeName(m_path);
            const int fd = ::open(native.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd < 0) {
                m_broken = true;
                return false;
            }
            ::close(fd);
            m_file.Open(m_path);
        }
        m_file.WriteAt(0, Serialize(writes));
        m_file.Sync();
        return true;
    } catch (const Exception &) {
        m_broken = true;
        return false;
    }
}

// Zeroing the magic is enough, since Parse refuses a record that does not start with it.
void Journal::End()
{
    // Not synced: a journal that survives a power loss holds the last change,
    // already in the table, and replaying it writes the same bytes again.
    if (m_file.IsOpen())
        m_file.WriteAt(0, QByteArray(kMagic.size(), '\0'));
}

void Journal::Recover(const QString &tablePath, PosixFile &table)
{
    const QString path = PathFor(tablePath);
    if (table.ReadOnly() || !QFileInfo::exists(path))
        return;
    PosixFile file;
    file.Open(path);
    if (file.ReadOnly() || file.Size() == 0 || file.Size() > (64 << 20))
        return;
    Writes writes;
    if (Parse(file.ReadAt(0, file.Size()), &writes)) {
        for (const auto &[offset, bytes] : writes)
            table.WriteAt(offset, bytes);
        // The table must be on disk before the journal is cleared, or another power loss could
        // cost both copies.
        table.Sync();
    }
    // A record that Parse refused is cleared too: End had voided it, or Begin was cut short before
    // the table was touched.
    file.Truncate(0);
    file.Sync();
}
