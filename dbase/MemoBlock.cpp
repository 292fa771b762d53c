#include "dbase/MemoBlock.h"

#include <QtEndian>
#include <cstring>

namespace MemoBlock {

namespace {

const char kDbase4Signature[] = "\xFF\xFF\x08\x00";

// Whether the text whose first `available` bytes are at `bytes` is read by
// the length in its head (FoxPro, and dBASE IV when the block has its
// signature) rather than up to its end mark.
bool HasHead(MemoKind kind, const char *bytes, qint64 available)
{
    if (kind == MemoKind::FoxPro)
        return true;
    return kind == MemoKind::Dbase4 && available >= kHeadSize && std::memcmp(bytes, kDbase4Signature, 4) == 0;
}

// The text's length as its head records it; -1 when the head is cut short,
// and possibly negative in a damaged dBASE IV head.
qint64 RecordedLength(MemoKind kind, const char *bytes, qint64 available)
{
    if (available < kHeadSize)
        return -1;
    if (kind == MemoKind::FoxPro)
        return qFromBigEndian<quint32>(bytes + 4);
    return qint64(qFromLittleEndian<quint32>(bytes + 4)) - kHeadSize;
}

// Where a dBASE IV text really ends within its recorded length.
qsizetype Dbase4End(const char *text, qsizetype size)
{
    // Writers end the text inside the length in different ways.
    for (qsizetype i = 0; i < size; ++i)
        if (text[i] == kEndMark || text[i] == '\x1F')
            return i;
    return size;
}

}   // namespace

QByteArray Head(MemoKind kind, qint64 textSize)
{
    QByteArray head(kHeadSize, '\0');
    if (kind == MemoKind::FoxPro) {
        qToBigEndian<quint32>(1, head.data());
        qToBigEndian<quint32>(quint32(textSize), head.data() + 4);
    } else if (kind == MemoKind::Dbase4) {
        std::memcpy(head.data(), kDbase4Signature, 4);
        qToLittleEndian<quint32>(quint32(textSize + kHeadSize), head.data() + 4);
    } else {
        head.clear();
    }
    return head;
}

QByteArray Tail(MemoKind kind)
{
    return kind == MemoKind::FoxPro || kind == MemoKind::Dbase4 ? QByteArray() : QByteArray(2, kEndMark);
}

QByteArray Blocks(MemoKind kind, const QByteArray &text, quint32 blockSize)
{
    QByteArray blocks = Head(kind, text.size()) + text + Tail(kind);
    blocks.append(QByteArray((blockSize - blocks.size() % blockSize) % blockSize, '\0'));
    return blocks;
}

Text Find(MemoKind kind, const char *bytes, qint64 available, qint64 markLimit)
{
    Text text;
    if (HasHead(kind, bytes, available)) {
        text.sized = true;
        text.recorded = RecordedLength(kind, bytes, available);
        text.from = kHeadSize;
        if (text.recorded < 0)
            return text;
        const qint64 held = qMin(text.recorded, available - kHeadSize);
        text.whole = text.recorded <= held;
        text.size = kind == MemoKind::Dbase4 ? Dbase4End(bytes + kHeadSize, held) : held;
        return text;
    }
    const qint64 span = qMin(markLimit, available);
    const void *end = span > 0 ? std::memchr(bytes, kEndMark, size_t(span)) : nullptr;
    text.whole = end != nullptr;
    text.size = end ? static_cast<const char *>(end) - bytes : qMax<qint64>(0, span);
    return text;
}

bool CanHold(MemoKind kind, const QByteArray &text, char *bad)
{
    if (kind == MemoKind::FoxPro)
        return true;
    for (const char c : text) {
        if (c == kEndMark || (kind == MemoKind::Dbase4 && c == '\x1F')) {
            *bad = c;
            return false;
        }
    }
    return true;
}

}   // namespace MemoBlock
