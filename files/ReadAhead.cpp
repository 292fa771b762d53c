#include "files/ReadAhead.h"

#include "files/PosixFile.h"

#include <cstring>

ReadAhead::ReadAhead(const PosixFile &file, qint64 end, qint64 piece)
    : m_file(file), m_end(end), m_piece(qMax<qint64>(piece, 4096))
{}

QByteArrayView ReadAhead::At(qint64 at, qint64 least)
{
    if (at < 0 || at >= m_end)
        return {};
    least = qBound<qint64>(1, least, m_end - at);
    if (at >= m_start && at + least <= m_start + m_size)
        return QByteArrayView(m_bytes.get() + (at - m_start), m_size - (at - m_start));

    // Onward, what is left of the window goes before the next piece.
    const bool onward = m_size > 0 && at >= m_start && at <= m_start + m_size;
    const qint64 keep = onward ? m_start + m_size - at : 0;
    const qint64 want = qMin(m_end - at, qMax(least, onward ? m_piece : kJump));
    if (want > m_capacity) {
        // Grown by half at least: fresh memory is dear, and a reading that
        // needs more once often needs a little more again.
        const qint64 capacity = qMax(want, m_capacity + m_capacity / 2);
        std::unique_ptr<char[]> bigger(new char[size_t(capacity)]);
        if (keep > 0)
            std::memcpy(bigger.get(), m_bytes.get() + (at - m_start), size_t(keep));
        m_bytes = std::move(bigger);
        m_capacity = capacity;
    } else if (keep > 0) {
        std::memmove(m_bytes.get(), m_bytes.get() + (at - m_start), size_t(keep));
    }
    // Set before reading: a failed reading leaves no window to trust.
    m_start = at;
    m_size = keep;
    m_size = keep + m_file.ReadSome(at + keep, m_bytes.get() + keep, want - keep);
    return QByteArrayView(m_bytes.get(), m_size);
}
