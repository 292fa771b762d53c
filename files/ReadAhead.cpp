#include "files/ReadAhead.h"

#include "files/PosixFile.h"

#include <cstring>

ReadAhead::ReadAhead(const PosixFile &file, qint64 end, qint64 piece)
    : m_file(file), m_end(end), m_piece(qMax<qint64>(piece, 4096))
{
    for (Buffer &buffer : m_buffers) {
        buffer.size = kCarry + m_piece;
        buffer.bytes.reset(new char[size_t(buffer.size)]);
    }
    m_worker = std::thread([this] { Work(); });
}

ReadAhead::~ReadAhead()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_changed.notify_all();
    m_worker.join();
}

QByteArrayView ReadAhead::Window(qint64 at) const
{
    return QByteArrayView(m_buffers[size_t(m_current)].bytes.get() + m_begin + (at - m_start), m_size - (at - m_start));
}

bool ReadAhead::Holds(qint64 at, qint64 least) const
{
    return at >= m_start && at + least <= m_start + m_size;
}

QByteArrayView ReadAhead::At(qint64 at, qint64 least)
{
    if (at < 0 || at >= m_end)
        return {};
    least = qBound<qint64>(1, least, m_end - at);
    if (Holds(at, least))
        return Window(at);
    const qint64 windowEnd = m_start + m_size;
    if (m_size == 0 || at < m_start || at > windowEnd) {
        // A jump: only what is asked, and no reading ahead until the
        // reading goes on from there.
        ReadHere(at, 0, at + qMax(least, kJump));
        return Window(at);
    }
    // Onward: what is left of the window goes before the next piece.
    const qint64 keep = windowEnd - at;
    qint64 got = -1;
    if (keep <= kCarry) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_asked && m_askedAt == windowEnd) {
            m_changed.wait(lock, [this] { return m_done; });
            m_asked = false;
            if (m_error) {
                std::exception_ptr error = m_error;
                m_error = nullptr;
                std::rethrow_exception(error);
            }
            got = m_got;
        }
    }
    if (got >= 0) {
        Buffer &next = m_buffers[size_t(1 - m_current)];
        std::memcpy(next.bytes.get() + kCarry - keep, m_buffers[size_t(m_current)].bytes.get() + m_begin + (at - m_start),
                    size_t(keep));
        m_current = 1 - m_current;
        m_begin = kCarry - keep;
        m_start = at;
        m_size = keep + got;
    }
    if (!Holds(at, least))
        ReadHere(at, m_start + m_size - at, qMax(at + least, m_start + m_size + m_piece));
    Ask();
    return Window(at);
}

void ReadAhead::ReadHere(qint64 at, qint64 keep, qint64 until)
{
    until = qMin(until, m_end);
    Buffer &buffer = m_buffers[size_t(m_current)];
    const char *const kept = keep > 0 ? buffer.bytes.get() + m_begin + (at - m_start) : nullptr;
    const qint64 needed = kCarry + (until - at);
    if (buffer.size < needed) {
        Buffer bigger{std::unique_ptr<char[]>(new char[size_t(needed)]), needed};
        if (keep > 0)
            std::memcpy(bigger.bytes.get() + kCarry, kept, size_t(keep));
        buffer = std::move(bigger);
    } else if (keep > 0) {
        std::memmove(buffer.bytes.get() + kCarry, kept, size_t(keep));
    }
    // Set before reading: a failed reading leaves no window to trust.
    m_begin = kCarry;
    m_start = at;
    m_size = 0;
    const qint64 got = m_file.ReadSome(at + keep, buffer.bytes.get() + kCarry + keep, until - at - keep);
    m_size = keep + got;
}

void ReadAhead::Ask()
{
    const qint64 at = m_start + m_size;
    if (at >= m_end)
        return;
    std::unique_lock<std::mutex> lock(m_mutex);
    // A piece asked before a jump is of no use, but its buffer is the
    // second thread's until it is read.
    m_changed.wait(lock, [this] { return !m_asked || m_done; });
    m_asked = true;
    m_done = false;
    m_askedAt = at;
    m_askedSize = qMin(m_piece, m_end - at);
    m_into = m_buffers[size_t(1 - m_current)].bytes.get() + kCarry;
    m_got = 0;
    m_error = nullptr;
    lock.unlock();
    m_changed.notify_all();
}

void ReadAhead::Work()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_quit || (m_asked && !m_done); });
        if (m_quit)
            return;
        char *const into = m_into;
        const qint64 at = m_askedAt;
        const qint64 size = m_askedSize;
        lock.unlock();
        qint64 got = 0;
        std::exception_ptr error;
        try {
            got = m_file.ReadSome(at, into, size);
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        m_got = got;
        m_error = error;
        m_done = true;
        m_changed.notify_all();
    }
}
