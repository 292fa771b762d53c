#include "dbase/MemoFile.h"

#include "dbase/MemoBlock.h"

#include <QDir>
#include <QFileInfo>

#include "files/ReadAhead.h"
#include "error/Exception.h"

#include <QtEndian>
#include <cstring>

namespace {

quint32 Le32(const QByteArray &b, int at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}

QByteArray PutLe32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

constexpr int kHeaderSize = 512;
constexpr qint64 kPendingLimit = qint64(1) << 20;

}   // namespace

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
    if (head.size() < 8)
        throw damaged(QStringLiteral("son en-tête est incomplet"));
    m_blockSize = BlockSizeOf(kind, head);
    if (m_blockSize == 0)
        throw damaged(QStringLiteral("la taille de bloc est impossible"));
}

quint32 MemoFile::BlockSizeOf(MemoKind kind, const QByteArray &head)
{
    if (head.size() < 8)
        return 0;
    if (kind == MemoKind::FoxPro)
        return qFromBigEndian<quint16>(head.constData() + 6);
    if (kind != MemoKind::Dbase4)
        return 512;
    const quint32 size = head.size() >= 22 ? qFromLittleEndian<quint16>(head.constData() + 20) : 0;
    if (size == 0)
        return 512;
    return size < MemoBlock::kHeadSize + 1 ? 0 : size;
}

QByteArray MemoFile::NextFreeField(MemoKind kind, quint32 block)
{
    QByteArray field(4, '\0');
    if (kind == MemoKind::FoxPro)
        qToBigEndian(block, field.data());
    else
        qToLittleEndian(block, field.data());
    return field;
}

quint32 MemoFile::NextFreeOf(MemoKind kind, const char *header)
{
    return kind == MemoKind::FoxPro ? qFromBigEndian<quint32>(header) : qFromLittleEndian<quint32>(header);
}

QByteArray MemoFile::NewHeader(MemoKind kind, quint32 nextFree)
{
    QByteArray head(kHeaderSize, '\0');
    head.replace(0, 4, NextFreeField(kind, nextFree));
    if (kind == MemoKind::Dbase3)
        head[16] = 0x03;   // dBASE III+ marks its memo files so
    else if (kind == MemoKind::Dbase4)
        qToLittleEndian(quint16(512), head.data() + 20);
    else
        qToBigEndian(quint16(512), head.data() + 6);
    return head;
}

QString MemoFile::Find(const QString &dbfPath, MemoKind headerKind, MemoKind *kind)
{
    const QFileInfo info(dbfPath);
    const QString base = info.completeBaseName();
    const bool fox = headerKind == MemoKind::FoxPro;
    for (const QString &ext : fox ? QStringList{".fpt", ".dbt"} : QStringList{".dbt", ".fpt"}) {
        const QString found = PosixFile::FindIgnoringCase(info.path(), base + ext);
        if (!found.isEmpty()) {
            *kind = ext == ".fpt" ? MemoKind::FoxPro : (fox ? MemoKind::Dbase3 : headerKind);
            return found;
        }
    }
    *kind = MemoKind::None;
    return QString();
}

quint64 MemoFile::BlockCount() const
{
    if (m_batch)
        return m_batchBlocks;
    return (quint64(m_file.Size()) + m_blockSize - 1) / m_blockSize;
}

quint32 MemoFile::FirstDataBlock() const
{
    return (kHeaderSize + m_blockSize - 1) / m_blockSize;
}

quint32 MemoFile::NextFreeInHeader() const
{
    if (m_batch)
        return m_batchNext;
    const QByteArray head = m_file.ReadAt(0, 4);
    if (head.size() < 4)
        return FirstDataBlock();
    return NextFreeOf(m_kind, head.constData());
}

bool MemoFile::ParsePointer(const char *bytes, int size, bool binary, quint32 *block)
{
    if (binary) {
        if (size != 4)
            return false;
        *block = Le32(QByteArray::fromRawData(bytes, 4), 0);
        return true;
    }
    // Mostly blanks, then the digits, right-aligned: read at once.
    int i = 0;
    for (quint64 word; i + 8 <= size; i += 8) {
        std::memcpy(&word, bytes + i, 8);
        if (word != 0x2020202020202020ull)
            break;
    }
    while (i < size && bytes[i] == ' ')
        ++i;
    quint64 value = 0;
    int digitsEnd = i;
    while (digitsEnd < size && digitsEnd - i < 10 && bytes[digitsEnd] >= '0' && bytes[digitsEnd] <= '9')
        value = value * 10 + quint64(bytes[digitsEnd++] - '0');
    if (digitsEnd == size && value <= 0xFFFFFFFFull) {
        *block = static_cast<quint32>(value);
        return true;
    }
    // Anything else (NULs, a blank between digits...) the long way.
    value = 0;
    bool digits = false;
    for (i = 0; i < size; ++i) {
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

QByteArray MemoFile::Read(quint32 block, quint32 limit, QString *damage) const
{
    const qint64 size = m_file.Size();
    const qint64 at = qint64(block) * m_blockSize;
    if (block < FirstDataBlock() || at >= size)
        throw Exception(QStringLiteral("Le fichier mémo « %1 » est endommagé : une description commence au bloc "
                                       "%2, hors du fichier")
                            .arg(Path())
                            .arg(block));
    // Never past the file, the next text, or what a description can be.
    qint64 room = size - at;
    if (limit > 0)
        room = qMin(room, qint64(limit) * m_blockSize);
    room = qMin(room, kMaxText + kEnvelope);

    // Read on until the text's end is among the bytes, or there is no more
    // room: a length in a head says how much more at once.
    QByteArray bytes = m_file.ReadAt(at, qMin(room, qint64(64) << 10));
    MemoBlock::Text text = MemoBlock::Find(m_kind, bytes.constData(), bytes.size(), room);
    // A dBASE IV block whose length is impossible is read up to its end mark,
    // as a block without the signature is.
    const MemoKind kind = text.sized && text.recorded < 0 && m_kind == MemoKind::Dbase4 ? MemoKind::Dbase3 : m_kind;
    if (kind != m_kind)
        text = MemoBlock::Find(kind, bytes.constData(), bytes.size(), room);
    while (!text.whole && bytes.size() < room && !(text.sized && text.recorded < 0)) {
        const qint64 before = bytes.size();
        const qint64 wanted = text.sized ? text.from + text.recorded - before : qMax<qint64>(before, 64 << 10);
        const QByteArray more = m_file.ReadAt(at + before, qMin(room - before, wanted));
        if (more.isEmpty())
            break;
        bytes += more;
        text = MemoBlock::Find(kind, bytes.constData(), bytes.size(), room);
    }
    // Cut in place: the usual text, without a head, is not copied.
    QByteArray &out = bytes;
    out.truncate(text.from + text.size);
    out.remove(0, text.from);
    if (text.sized) {
        if (!text.whole) {
            *damage = QStringLiteral("sa longueur enregistrée (%1 octets) dépasse ce que le fichier contient")
                          .arg(text.recorded);
            const int nul = out.indexOf('\0');
            if (nul >= 0)
                out.truncate(nul);
        }
        return out;
    }
    if (text.whole && text.size <= kMaxText)
        return out;
    // No end: what belongs to the text stops at the padding, if any. Zero
    // bytes past the last text are padding however many there are, never
    // a text of blanks that has outgrown its limit.
    const qsizetype nul = text.whole ? -1 : out.indexOf('\0');
    if (nul < 0 && (text.whole || out.size() > kMaxText)) {
        *damage = QStringLiteral("son texte dépasse %1 Mo").arg(kMaxText >> 20);
        out.truncate(kMaxText);
        return out;
    }
    *damage = QStringLiteral("la fin de son texte est introuvable");
    if (nul >= 0)
        out.truncate(nul);
    return out;
}

bool MemoFile::ShortText(ReadAhead &reader, quint32 block, QByteArrayView *text) const
{
    const qint64 at = qint64(block) * m_blockSize;
    if (block < FirstDataBlock() || at >= reader.End())
        return false;
    const qint64 room = qMin<qint64>(reader.End() - at, m_blockSize);
    const QByteArrayView bytes = reader.At(at, room);
    if (bytes.size() < room)
        return false;
    const MemoBlock::Text found = MemoBlock::Find(m_kind, bytes.data(), room, room);
    if (!found.whole)
        return false;
    *text = QByteArrayView(bytes.data() + found.from, found.size);
    return true;
}

qint64 MemoFile::ScanTextLength(ReadAhead &reader, qint64 at, qint64 maxBytes)
{
    qint64 pos = at;
    for (;;) {
        const QByteArrayView bytes = reader.At(pos, 1);
        if (bytes.isEmpty())
            return pos - at;   // no terminator before the end of file
        if (const void *end = std::memchr(bytes.data(), MemoBlock::kEndMark, size_t(bytes.size())))
            return pos + (static_cast<const char *>(end) - bytes.data()) - at;
        pos += bytes.size();
        if (maxBytes > 0 && pos - at >= maxBytes)
            return pos - at;
    }
}

quint32 MemoFile::ExtentOf(ReadAhead &reader, quint32 block, quint32 limit, qint64 fileSize, qint64 *unended) const
{
    *unended = -1;
    const qint64 at = qint64(block) * m_blockSize;
    // A length or an end read from the file never reaches past the file (nor
    // past the next text): a corrupt length must not send the next write
    // gigabytes away.
    qint64 room = qMax<qint64>(0, fileSize - at);
    if (limit > 0)
        room = qMin(room, qint64(limit) * m_blockSize);
    const QByteArrayView first = reader.At(at, MemoBlock::kHeadSize);
    const MemoBlock::Text found = MemoBlock::Find(m_kind, first.data(), qMin<qint64>(first.size(), room), room);
    qint64 bytes = found.Stored();
    bool open = false;   // no end found: keep a free block after it
    if (!found.sized && !found.whole) {
        // The end mark past the bytes at hand is looked for a piece at a time.
        const qint64 length =
            found.size >= room ? found.size : found.size + ScanTextLength(reader, at + found.size, room - found.size);
        open = length >= room;
        bytes = length + 2;   // the text and its 1A 1A
        if (open) {
            // Read() stops at the padding, if any, else where it must.
            const qint64 readable = qMin(room, kMaxText + kEnvelope);
            const int nul = m_file.ReadAt(at, readable).indexOf('\0');
            *unended = at + (nul >= 0 ? nul : readable);
        }
    }
    if (bytes > room) {
        bytes = room;
        open = true;
    }
    qint64 blocks = (bytes + m_blockSize - 1) / m_blockSize;
    if (open && (limit == 0 || blocks < limit))
        ++blocks;
    return static_cast<quint32>(qBound(qint64(1), blocks, qint64(0xFFFFFFF)));
}

void MemoFile::SetUsageKnown()
{
    m_usageKnown = true;
}

void MemoFile::ResetUsage()
{
    m_used.clear();
    m_packedKnown = false;
    m_noGapBefore.clear();
    m_unended.clear();
    m_usageKnown = false;
    m_end = 0;
}

void MemoFile::MarkUsed(ReadAhead &reader, quint32 block, quint32 limit, qint64 fileSize)
{
    if (block == 0 || m_used.count(block))
        return;
    quint32 n = 1;
    qint64 unended = -1;
    try {
        n = ExtentOf(reader, block, limit, fileSize, &unended);
    } catch (const Exception &) {
        // A damaged text still owns its first block; never write over it.
    }
    m_used[block] = n;
    if (unended >= 0 && unended < qint64(block + n) * m_blockSize)
        m_unended[block] = {unended, qint64(block + n) * m_blockSize};
    m_packedKnown = false;
    m_end = qMax(m_end, block + n);
}

void MemoFile::Release(quint32 block)
{
    m_used.erase(block);
    m_unended.erase(block);
    m_packedKnown = false;
    m_noGapBefore.clear();
}

quint32 MemoFile::Allocate(quint32 blocks)
{
    // First fit in the gaps between live texts; else past all of them and
    // past what the header says is taken (another program may append there).
    // Up to m_packedUpTo every block is in use: the search starts there, so
    // that many texts written one after the other cost no more each.
    if (!m_packedKnown) {
        m_packedUpTo = FirstDataBlock();
        for (const auto &[start, length] : m_used) {
            if (start > m_packedUpTo)
                break;
            m_packedUpTo = qMax(m_packedUpTo, start + length);
        }
        m_packedKnown = true;
    }
    const auto known = m_noGapBefore.find(blocks);
    quint32 candidate = known == m_noGapBefore.end() ? m_packedUpTo : qMax(m_packedUpTo, known->second);
    // From the text that may run over the first candidate block.
    auto it = m_used.upper_bound(candidate);
    if (it != m_used.begin())
        --it;
    for (; it != m_used.end(); ++it) {
        const auto &[start, length] = *it;
        if (start >= candidate && start - candidate >= blocks)
            break;
        candidate = qMax(candidate, start + length);
    }
    // The header's next free block is trusted only within the file.
    const quint32 fileEnd = static_cast<quint32>(qMin<quint64>(BlockCount(), 0xFFFFFFF));
    const quint32 end = qMax(qMax(m_end, qMin(NextFreeInHeader(), fileEnd)), FirstDataBlock());
    if (candidate >= end)
        candidate = end;
    m_noGapBefore[blocks] = candidate + blocks;
    return candidate;
}

quint32 MemoFile::Write(const QByteArray &text)
{
    if (m_changeMark.size < 0)
        m_changeMark = Remember();
    const QByteArray head = MemoBlock::Head(m_kind, text.size());
    const QByteArray tail = MemoBlock::Tail(m_kind);
    const qint64 size = head.size() + text.size() + tail.size();
    const quint32 blocks = static_cast<quint32>((size + m_blockSize - 1) / m_blockSize);
    const qint64 padding = qint64(blocks) * m_blockSize - size;

    const quint32 block = Allocate(blocks);
    const qint64 at = qint64(block) * m_blockSize;
    EndUnendedTextsBefore(at);
    if (m_batch) {
        if (!m_pending.isEmpty() && m_pendingAt + m_pending.size() != at)
            WritePending();
        if (m_pending.isEmpty())
            m_pendingAt = at;
        m_pending.append(head).append(text).append(tail).append(padding, '\0');
        // Written out as it grows: a batch of long texts stays small in memory.
        if (m_pending.size() >= kPendingLimit)
            WritePending();
        m_batchBlocks = qMax<quint64>(m_batchBlocks, block + blocks);
        if (block + blocks > m_batchNext) {
            m_batchNext = block + blocks;
            m_batchHeader = true;
        }
    } else {
        QByteArray data = head + text + tail;
        data.append(padding, '\0');
        m_file.WriteAt(at, data);
        const quint32 headerNext = NextFreeInHeader();
        if (block + blocks > headerNext || headerNext > BlockCount()) {
            m_file.WriteAt(0, NextFreeField(m_kind, block + blocks));
        }
    }
    m_used[block] = blocks;
    m_end = qMax(m_end, block + blocks);
    if (m_packedKnown && block == m_packedUpTo)
        m_packedUpTo = block + blocks;
    return block;
}

void MemoFile::EndUnendedTextsBefore(qint64 at)
{
    // A text that lost its end mark is ended where this program stops
    // reading it, before anything is written behind it, so that every
    // reader stops there too. Only bytes past what it reads are written.
    for (auto it = m_unended.begin(); it != m_unended.end() && qint64(it->first) * m_blockSize < at;) {
        const Unended &text = it->second;
        const QByteArray mark(text.stop + 2 <= text.blocksEnd ? 2 : 1, MemoBlock::kEndMark);
        m_file.WriteAt(text.stop, mark);
        if (m_batch)
            m_batchBlocks =
                qMax<quint64>(m_batchBlocks, quint64(text.stop + mark.size() + m_blockSize - 1) / m_blockSize);
        it = m_unended.erase(it);
    }
}

void MemoFile::BeginBatch()
{
    m_batchNext = NextFreeInHeader();
    m_batchBlocks = BlockCount();
    // The header's next free block is trusted only within the file.
    if (m_batchNext > m_batchBlocks)
        m_batchHeader = true;
    m_batch = true;
}

void MemoFile::WritePending()
{
    if (!m_pending.isEmpty())
        m_file.WriteAt(m_pendingAt, m_pending);
    m_pending.resize(0);   // keeps its room for the next texts
}

void MemoFile::Sync()
{
    if (m_batch) {
        WritePending();
        if (m_batchHeader) {
            m_file.WriteAt(0, NextFreeField(m_kind, m_batchNext));
            m_batchHeader = false;
        }
    }
    m_file.Sync();
}

void MemoFile::EndBatch()
{
    // Texts never synced were never pointed at: dropped with the batch.
    m_pending.clear();
    m_batchHeader = false;
    m_batch = false;
}

MemoFile::Mark MemoFile::Remember() const
{
    return {m_file.Size(), m_file.ReadAt(0, 4)};
}

void MemoFile::RollBack(const Mark &mark)
{
    if (mark.size < 0)
        return;
    const bool grew = m_file.Size() > mark.size;
    const bool headChanged = m_file.ReadAt(0, mark.head.size()) != mark.head;
    if (!grew && !headChanged)
        return;
    if (grew)
        m_file.Truncate(mark.size);
    if (headChanged)
        m_file.WriteAt(0, mark.head);
    m_file.Sync();
    // The blocks given to the texts taken back are free again.
    ResetUsage();
}

void MemoFile::ScanUsage(const std::vector<quint32> &starts)
{
    // In block order, so that each text's end is looked for only up to the
    // next text: one pass over the file, whatever state it is in.
    ResetUsage();
    const qint64 fileSize = m_file.Size();
    ReadAhead reader(m_file, fileSize);
    for (size_t i = 0; i < starts.size(); ++i)
        MarkUsed(reader, starts[i], i + 1 < starts.size() ? starts[i + 1] - starts[i] : 0, fileSize);
    SetUsageKnown();
}
