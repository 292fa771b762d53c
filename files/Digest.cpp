/*
 * Hashes a buffer to 64 bits, eight bytes at a time, and a stream as a chain of block digests kept
 * in m_value. Add holds the unfinished block in m_partial, so block edges depend on the position
 * in the stream and not on the pieces. Value works on a copy, so adding may go on after it. Its
 * result is not comparable with Digest of the same bytes.
 */
#include "files/Digest.h"

#include <QtEndian>

namespace {

constexpr quint64 kP1 = 11400714785074694791ull;
constexpr quint64 kP2 = 14029467366897019727ull;
constexpr quint64 kP3 = 1609587929392839161ull;
constexpr quint64 kP4 = 9650029242287828579ull;
constexpr quint64 kP5 = 2870177450012600261ull;

quint64 Rotl(quint64 x, int r)
{
    // r must lie in 1 to 63, since a shift by 64 is undefined.
    return (x << r) | (x >> (64 - r));
}

}   // namespace

quint64 Digest(const char *data, qint64 size)
{
    // One lane of the well-known multiply-rotate rounds: every byte moves
    // every bit of the result.
    quint64 h = kP5 + quint64(size);
    qint64 i = 0;
    for (; i + 8 <= size; i += 8) {
        const quint64 word = qFromLittleEndian<quint64>(data + i);
        h ^= Rotl(word * kP2, 31) * kP1;
        h = Rotl(h, 27) * kP1 + kP4;
    }
    for (; i < size; ++i) {
        // Widened as unsigned: a signed char 0xFF would become 64 one bits.
        h ^= quint64(static_cast<unsigned char>(data[i])) * kP5;
        h = Rotl(h, 11) * kP1;
    }
    h ^= h >> 33;
    h *= kP2;
    h ^= h >> 29;
    h *= kP3;
    h ^= h >> 32;
    return h;
}

void DigestStream::Fold(const char *block, qint64 size)
{
    m_value = Rotl(m_value ^ Digest(block, size), 29) * kP1 + kP4;
}

void DigestStream::Add(const char *data, qint64 size)
{
    m_total += size;
    if (!m_partial.isEmpty()) {
        // With kBlock - 10 bytes held and 25 given, 10 complete the block and 15 stay for later.
        const qint64 take = qMin(size, kBlock - m_partial.size());
        m_partial.append(data, take);
        data += take;
        size -= take;
        if (m_partial.size() < kBlock)
            return;
        Fold(m_partial.constData(), m_partial.size());
        m_partial.clear();
    }
    for (; size >= kBlock; data += kBlock, size -= kBlock)
        Fold(data, kBlock);
    m_partial.append(data, size);
}

quint64 DigestStream::Value() const
{
    quint64 value = m_value;
    if (!m_partial.isEmpty())
        value = Rotl(value ^ Digest(m_partial.constData(), m_partial.size()), 29) * kP1 + kP4;
    return value ^ (quint64(m_total) * kP5);
}
