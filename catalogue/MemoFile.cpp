/*
 * Reads and writes the long texts of a dBASE III, dBASE IV or FoxPro table, kept in blocks of a
 * separate file and reached through block numbers stored in the records. ParsePointer and
 * MakePointer convert those numbers, Read fetches a text and Write places a new one. Before the
 * first Write, MarkUsed must have been given each live pointer, because Allocate takes gaps
 * between marked texts as free. The scanning methods share one cached window of the file, while
 * m_used and m_end carry the block map from marking to allocation.
 */
#include "catalogue/MemoFile.h"

#include "platform/Exception.h"

#include <cstring>

namespace {

quint32 Be32(const QByteArray &b, int at)
{
    return quint32(static_cast<unsigned char>(b[at])) << 24 | quint32(static_cast<unsigned char>(b[at + 1])) << 16
           | quint32(static_cast<unsigned char>(b[at + 2])) << 8 | quint32(static_cast<unsigned char>(b[at + 3]));
}

quint32 Le32(const QByteArray &b, int at)
{
    return quint32(static_cast<unsigned char>(b[at])) | quint32(static_cast<unsigned char>(b[at + 1])) << 8
           | quint32(static_cast<unsigned char>(b[at + 2])) << 16 | quint32(static_cast<unsigned char>(b[at + 3])) << 24;
}

QByteArray PutBe32(quint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<char>(v >> (24 - 8 * i));
    return b;
}

QByteArray PutLe32(quint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<char>(v >> (8 * i));
    return b;
}

constexpr int kHeaderSize = 512;
constexpr int kDbase4Header = 8;    // FF FF 08 00, then the length
constexpr int kFoxHeader = 8;       // type, then the length (big-endian)

} // namespace

MemoFile::MemoFile(MemoKind kind, const QString &path) : m_kind(kind)
{
    try {
        m_file.Open(path);
    } catch (const Exception &) {
        throw Exception(QStringLiteral("Le fichier mémo « %1 » est introuvable ou illisible : "
                                       "les descriptions de la table ne peuvent pas être lues")
                            .arg(path));
    }
    const auto damaged = [&](const QString &why) {
        return Exception(QStringLiteral("Le fichier mémo « %1 » est endommagé : %2").arg(path, why));
    };
    const QByteArray head = m_file.ReadAt(0, kHeaderSize);
    // Eight bytes are the least that lets the FoxPro branch read bytes 6 and 7; a shorter header
    // than 512 is otherwise accepted.
    if (head.size() < 8)
        throw damaged(QStringLiteral("son en-tête est incomplet"));
    if (kind == MemoKind::FoxPro) {
        // The FoxPro block size is big-endian: bytes 00 40 give 64. Zero is refused because later
        // code divides by it.
        m_blockSize = static_cast<unsigned char>(head[6]) << 8 | static_cast<unsigned char>(head[7]);
        if (m_blockSize == 0)
            throw damaged(QStringLiteral("la taille de bloc est nulle"));
    } else if (kind == MemoKind::Dbase4) {
        if (head.size() >= 22)
            m_blockSize = static_cast<unsigned char>(head[20]) | static_cast<unsigned char>(head[21]) << 8;
        if (m_blockSize == 0)
            m_blockSize = 512;
        // A block must have room for the 8-byte header and at least one byte of text.
        if (m_blockSize < kDbase4Header + 1)
            throw damaged(QStringLiteral("la taille de bloc (%1) est impossible").arg(m_blockSize));
    }
}

quint64 MemoFile::BlockCount() const
{
    return (quint64(m_file.Size()) + m_blockSize - 1) / m_blockSize;
}

quint32 MemoFile::FirstDataBlock() const
{
    // Rounds the 512-byte header up to whole blocks: with 64-byte blocks data starts at block 8,
    // with 512 or 1024 at block 1.
    return (kHeaderSize + m_blockSize - 1) / m_blockSize;
}

quint32 MemoFile::NextFreeInHeader() const
{
    const QByteArray head = m_file.ReadAt(0, 4);
    if (head.size() < 4)
        return FirstDataBlock();
    return m_kind == MemoKind::FoxPro ? Be32(head, 0) : Le32(head, 0);
}

// A blank field yields block 0, which stands for no text, and still returns true. Text pointers
// are right-justified digits, so "    12" gives 12, while a blank after a digit is refused.
bool MemoFile::ParsePointer(const char *bytes, int size, bool binary, quint32 *block)
{
    if (binary) {
        if (size != 4)
            return false;
        *block = Le32(QByteArray::fromRawData(bytes, 4), 0);
        return true;
    }
    quint64 value = 0;
    bool digits = false;
    for (int i = 0; i < size; ++i) {
        const char c = bytes[i];
        if (c == ' ' || c == '\0') {
            if (digits && c == ' ')
                return false;   // a blank between digits
            continue;
        }
        if (c < '0' || c > '9')
            return false;
        digits = true;
        value = value * 10 + (c - '0');
        // Checked after each digit, so the 64-bit value cannot overflow however wide the field is.
        if (value > 0xFFFFFFFFull)
            return false;
    }
    *block = static_cast<quint32>(value);
    return true;
}

QByteArray MemoFile::MakePointer(quint32 block, int size, bool binary)
{
    if (binary)
        return block ? PutLe32(block) : QByteArray(4, '\0');
    if (block == 0)
        return QByteArray(size, ' ');
    return QByteArray::number(block).rightJustified(size, ' ');
}

// Block 0 is refused like any block inside the header, so callers must filter out empty pointers
// first. maxBytes limits only the search for a terminator, where zero or less means no limit; the
// result may exceed it, as chunks are added whole.
QByteArray MemoFile::Read(quint32 block, qint64 maxBytes) const
{
    const qint64 size = m_file.Size();
    const qint64 at = qint64(block) * m_blockSize;
    const auto damaged = [&](const QString &why) {
        return Exception(QStringLiteral("Le fichier mémo « %1 » est endommagé : %2").arg(Path(), why));
    };
    if (block < FirstDataBlock() || at >= size)
        throw damaged(QStringLiteral("une description commence au bloc %1, hors du fichier").arg(block));

    if (m_kind == MemoKind::FoxPro || m_kind == MemoKind::Dbase4) {
        const QByteArray head = m_file.ReadAt(at, 8);
        if (head.size() == 8) {
            qint64 start = at + 8;
            qint64 length = -1;
            if (m_kind == MemoKind::FoxPro) {
                length = Be32(head, 4);
            } else if (head.startsWith("\xFF\xFF\x08\x00")) {
                // The dBASE IV length counts its own 8-byte header: a stored 13 means 5 bytes of
                // text. The FoxPro length counts the text alone.
                length = qint64(Le32(head, 4)) - kDbase4Header;
            }
            if (length >= 0) {
                if (start + length > size)
                    throw damaged(QStringLiteral("la description du bloc %1 dépasse la fin du fichier").arg(block));
                QByteArray text = m_file.ReadAt(start, length);
                if (m_kind == MemoKind::Dbase4) {
                    // Writers end the text inside the length in different ways.
                    const int end = text.indexOf('\x1A');
                    if (end >= 0)
                        text.truncate(end);
                    const int unit = text.indexOf('\x1F');
                    if (unit >= 0)
                        text.truncate(unit);
                }
                return text;
            }
            if (m_kind == MemoKind::FoxPro)
                throw damaged(QStringLiteral("la description du bloc %1 a une longueur impossible").arg(block));
        }
        // A dBASE IV block without its signature: read it as dBASE III text.
    }

    // dBASE III: the text runs over as many blocks as it needs, up to 1A.
    QByteArray text;
    qint64 pos = at;
    // Chunks double from 1 KiB up to 1 MiB, so short texts cost one small read: a 3000-byte text
    // is found in two reads, 1024 then 2048.
    for (qint64 chunk = 1024;; chunk = qMin<qint64>(chunk * 2, 1 << 20)) {
        const QByteArray part = m_file.ReadAt(pos, chunk);
        const int end = part.indexOf('\x1A');
        if (end >= 0) {
            text += part.left(end);
            return text;
        }
        text += part;
        pos += part.size();
        if (part.size() < chunk || (maxBytes > 0 && text.size() >= maxBytes))
            return text;   // no terminator: keep what is there
    }
}

// FoxPro relies on the stored length, so it takes any byte. In the other kinds Read cuts the text
// at these bytes, and what follows would be lost. Write does not check this itself.
bool MemoFile::CanHold(const QByteArray &text, char *bad) const
{
    if (m_kind == MemoKind::FoxPro)
        return true;
    for (char c : text) {
        if (c == '\x1A' || (m_kind == MemoKind::Dbase4 && c == '\x1F')) {
            *bad = c;
            return false;
        }
    }
    return true;
}

QByteArray MemoFile::ScanAt(qint64 at, qint64 size) const
{
    const qint64 windowEnd = m_windowStart + m_window.size();
    // Reading at least 1 MiB ahead lets neighbouring texts be scanned without a new read. Near the
    // end of the file the result can be shorter than asked, which is why ExtentOf checks for 8
    // bytes.
    if (at < m_windowStart || at + size > windowEnd) {
        m_windowStart = at;
        m_window = m_file.ReadAt(at, qMax<qint64>(size, 1 << 20));
    }
    return m_window.mid(at - m_windowStart, size);
}

// Gives the length without the 1A. When the limit is passed inside a window the result may be
// larger than maxBytes, and ExtentOf trims it.
qint64 MemoFile::ScanTextLength(qint64 at, qint64 maxBytes) const
{
    qint64 pos = at;
    for (;;) {
        if (pos < m_windowStart || pos >= m_windowStart + m_window.size()) {
            m_windowStart = pos;
            m_window = m_file.ReadAt(pos, 1 << 20);
            if (m_window.isEmpty())
                return pos - at;   // no terminator before the end of file
        }
        const char *begin = m_window.constData() + (pos - m_windowStart);
        const qint64 available = m_window.size() - (pos - m_windowStart);
        if (const void *end = std::memchr(begin, '\x1A', available))
            return pos + (static_cast<const char *>(end) - begin) - at;
        pos += available;
        if (maxBytes > 0 && pos - at >= maxBytes)
            return pos - at;
    }
}

// Counts the blocks a text occupies, header or terminator included. With 512-byte blocks, a FoxPro
// text of 600 bytes takes 608, hence 2 blocks. The limit, in blocks, applies only to texts found
// by their terminator.
quint32 MemoFile::ExtentOf(quint32 block, quint32 limit) const
{
    const qint64 at = qint64(block) * m_blockSize;
    const QByteArray head = ScanAt(at, 8);
    qint64 bytes = 0;
    if (m_kind == MemoKind::FoxPro) {
        bytes = kFoxHeader + (head.size() == 8 ? Be32(head, 4) : 0);
    } else if (m_kind == MemoKind::Dbase4 && head.size() == 8 && head.startsWith(QByteArray("\xFF\xFF\x08\x00", 4))) {
        bytes = Le32(head, 4);
    } else {
        bytes = ScanTextLength(at, qint64(limit) * m_blockSize) + 2;   // the text and its 1A 1A
        if (limit > 0)
            bytes = qMin(bytes, qint64(limit) * m_blockSize);
    }
    const qint64 blocks = (bytes + m_blockSize - 1) / m_blockSize;
    // Even a stored length of 0 occupies one block, so no marked text has an empty extent.
    return static_cast<quint32>(qBound(qint64(1), blocks, qint64(0xFFFFFFF)));
}

void MemoFile::SetUsageKnown()
{
    m_usageKnown = true;
    // Write does not refresh the window, so it is dropped once the scan is over rather than kept
    // with old bytes.
    m_window = QByteArray();
    m_windowStart = 0;
}

void MemoFile::ResetUsage()
{
    m_window = QByteArray();
    m_windowStart = 0;
    m_used.clear();
    m_usageKnown = false;
    m_end = 0;
}

void MemoFile::MarkUsed(quint32 block, quint32 limit)
{
    // Two records may share a block; the first call settles its extent.
    if (block == 0 || m_used.count(block))
        return;
    quint32 n = 1;
    try {
        n = ExtentOf(block, limit);
    } catch (const Exception &) {
        // A damaged text still owns its first block; never write over it.
    }
    m_used[block] = n;
    m_end = qMax(m_end, block + n);
}

void MemoFile::Release(quint32 block)
{
    // The blocks can be reused by the next Write, so release a text only when no record needs it.
    // m_end is not lowered.
    m_used.erase(block);
}

quint32 MemoFile::Allocate(quint32 blocks)
{
    // First fit in the gaps between live texts; else past all of them and
    // past what the header says is taken (another program may append there).
    quint32 candidate = FirstDataBlock();
    // Needs ascending block order. With data from block 1 and texts at 1 (2 blocks) and 5 (1
    // block), a request for 2 blocks finds the gap at 3; a request for 3 goes to block 6 or later.
    for (const auto &[start, length] : m_used) {
        if (start >= candidate && start - candidate >= blocks)
            break;
        candidate = qMax(candidate, start + length);
    }
    const quint32 end = qMax(qMax(m_end, NextFreeInHeader()), FirstDataBlock());
    if (candidate >= end)
        candidate = end;
    return candidate;
}

quint32 MemoFile::Write(const QByteArray &text)
{
    QByteArray data;
    if (m_kind == MemoKind::FoxPro) {
        data = PutBe32(1) + PutBe32(text.size()) + text;
    } else if (m_kind == MemoKind::Dbase4) {
        data = QByteArray("\xFF\xFF\x08\x00", 4) + PutLe32(text.size() + kDbase4Header) + text;
    } else {
        data = text + QByteArray("\x1A\x1A", 2);
    }
    const quint32 blocks = static_cast<quint32>((data.size() + m_blockSize - 1) / m_blockSize);
    // Zero padding fills the last block, so a reused gap keeps nothing of the old text there. A
    // dBASE III text of 600 bytes becomes 602 with its terminator, then 1024.
    data.append(QByteArray(qint64(blocks) * m_blockSize - data.size(), '\0'));

    const quint32 block = Allocate(blocks);
    m_file.WriteAt(qint64(block) * m_blockSize, data);
    // The header number is only ever raised, and only after the text is written; filling a gap
    // below it leaves it alone.
    if (block + blocks > NextFreeInHeader()) {
        const QByteArray next = m_kind == MemoKind::FoxPro ? PutBe32(block + blocks) : PutLe32(block + blocks);
        m_file.WriteAt(0, next);
    }
    // Recorded after the writes, so one that throws leaves the block map as it was.
    m_used[block] = blocks;
    m_end = qMax(m_end, block + blocks);
    return block;
}
