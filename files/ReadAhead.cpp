#include "files/ReadAhead.h"

#include "files/PosixFile.h"

#include <cstring>

ReadAhead::ReadAhead(const PosixFile &file, qint64 end, qint64 piece, Reading reading)
    : m_file(file), m_end(end), m_piece(qMax<qint64>(piece, 4096)),
      // A file of a few pieces is read before a thread would have started.
      m_inThread(reading == Reading::InThread && end > 2 * m_piece)
{}

ReadAhead::~ReadAhead()
{
    if (!m_thread.joinable())
        return;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_toThread.notify_one();
    m_thread.join();
}

QByteArrayView ReadAhead::At(qint64 at, qint64 least)
{
    if (at < 0 || at >= m_end)
        return {};
    least = qBound<qint64>(1, least, m_end - at);
    if (Holds(at, least))
        return Window(at);
    if (m_inThread && TakeAhead(at) && Holds(at, least))
        return Window(at);
    const bool onward = m_size > 0 && at >= m_start && at <= m_start + m_size;
    ReadHere(at, least, onward);
    // Only a reading that goes on is read ahead: one that jumped is often
    // short, and the pieces read ahead elsewhere may still serve.
    if (m_inThread && onward && m_start + m_size < m_end)
        StartAhead(m_start + m_size);
    return Window(at);
}

void ReadAhead::ReadHere(qint64 at, qint64 least, bool onward)
{
    // Onward, what is left of the window goes before the next piece.
    const qint64 keep = onward ? m_start + m_size - at : 0;
    const char *const kept = keep > 0 ? m_window + (at - m_start) : nullptr;
    const qint64 want = qMin(m_end - at, qMax(least, onward ? m_piece : kJump));
    if (want > m_capacity) {
        // Grown by half at least: fresh memory is dear, and a reading that
        // needs more once often needs a little more again.
        const qint64 capacity = qMax(want, m_capacity + m_capacity / 2);
        std::unique_ptr<char[]> bigger(new char[size_t(capacity)]);
        if (keep > 0)
            std::memcpy(bigger.get(), kept, size_t(keep));
        m_bytes = std::move(bigger);
        m_capacity = capacity;
    } else if (keep > 0) {
        std::memmove(m_bytes.get(), kept, size_t(keep));
    }
    ReleaseHeld();
    // Set before reading: a failed reading leaves no window to trust.
    m_window = m_bytes.get();
    m_start = at;
    m_size = keep;
    m_size = keep + m_file.ReadSome(at + keep, m_bytes.get() + keep, want - keep);
}

bool ReadAhead::TakeAhead(qint64 at)
{
    if (m_takeAt < 0)
        return false;
    // Either the window ends where the pieces read ahead begin, and what is
    // left of it is carried over, or the reading skips to one of them.
    const qint64 windowEnd = m_start + m_size;
    qint64 keep = 0;
    if (m_size > 0 && windowEnd == m_takeAt && at >= m_start && at <= windowEnd)
        keep = windowEnd - at;
    else if (at < m_takeAt || at >= m_takeAt + kSlots * m_piece)
        return false;
    if (keep > kCarry)
        return false;

    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        Slot &slot = m_slots[size_t(m_take)];
        if (slot.state != Slot::State::Ready) {
            if (slot.state == Slot::State::Free && m_fillAt < 0) {
                // The thread stopped short of it: the file ends, or was
                // shortened meanwhile; read here what is left.
                m_takeAt = -1;
                return false;
            }
            if (m_threadWaits)
                m_toThread.notify_one();
            m_callerWaits = true;
            m_toCaller.wait(lock, [&] {
                return slot.state == Slot::State::Ready || (slot.state == Slot::State::Free && m_fillAt < 0);
            });
            m_callerWaits = false;
            continue;
        }
        if (slot.error) {
            // Nothing read ahead is trusted after a failure: the next
            // reading starts afresh here.
            const std::exception_ptr error = slot.error;
            ++m_round;
            m_fillAt = -1;
            m_takeAt = -1;
            for (int i = 0; i < kSlots; ++i) {
                m_slots[size_t(i)].error = nullptr;
                if (m_slots[size_t(i)].state == Slot::State::Ready)
                    m_slots[size_t(i)].state = Slot::State::Free;
            }
            std::rethrow_exception(error);
        }
        if (slot.at != m_takeAt) {
            // Not the piece that follows: read here instead.
            m_takeAt = -1;
            return false;
        }
        const qint64 slotEnd = slot.at + slot.got;
        if (keep == 0 && at >= slotEnd) {
            // Skipped over.
            slot.state = Slot::State::Free;
            m_take = (m_take + 1) % kSlots;
            m_takeAt = slotEnd;
            continue;
        }
        char *const into = slot.bytes.get() + kCarry;
        if (keep > 0)
            std::memcpy(into - keep, m_window + (at - m_start), size_t(keep));
        slot.state = Slot::State::Held;
        if (m_held >= 0)
            m_slots[size_t(m_held)].state = Slot::State::Free;
        m_held = m_take;
        m_take = (m_take + 1) % kSlots;
        m_takeAt = slotEnd;
        m_window = into - keep;
        m_start = slot.at - keep;
        m_size = keep + slot.got;
        // The thread is woken for a few pieces at once, not for each one.
        if (m_threadWaits && m_fillAt >= 0) {
            int free = 0;
            for (int i = 0; i < kSlots; ++i)
                free += m_slots[size_t(i)].state == Slot::State::Free ? 1 : 0;
            if (free >= kSlots / 2)
                m_toThread.notify_one();
        }
        return true;
    }
}

bool ReadAhead::ThreadIdle() const
{
    return m_fillAt < 0 || m_slots[size_t(m_fill)].state != Slot::State::Free;
}

void ReadAhead::Settle()
{
    if (!m_thread.joinable())
        return;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_callerWaits = true;
    while (!(m_threadWaits && ThreadIdle())) {
        // A thread left asleep with a free buffer fills it first.
        if (m_threadWaits)
            m_toThread.notify_one();
        m_toCaller.wait(lock);
    }
    m_callerWaits = false;
}

void ReadAhead::ReleaseHeld()
{
    if (m_held < 0)
        return;
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_slots[size_t(m_held)].state = Slot::State::Free;
    m_held = -1;
}

void ReadAhead::StartAhead(qint64 at)
{
    if (!m_thread.joinable()) {
        m_slots = std::make_unique<Slot[]>(size_t(kSlots));
        for (int i = 0; i < kSlots; ++i)
            m_slots[size_t(i)].bytes.reset(new char[size_t(kCarry + m_piece)]);
        m_thread = std::thread([this] { Work(); });
    }
    const std::lock_guard<std::mutex> lock(m_mutex);
    // A piece being read for an earlier start is dropped when it comes.
    ++m_round;
    for (int i = 0; i < kSlots; ++i) {
        Slot &slot = m_slots[size_t(i)];
        slot.error = nullptr;
        if (slot.state == Slot::State::Ready)
            slot.state = Slot::State::Free;
    }
    m_take = 0;
    m_fill = 0;
    m_takeAt = at;
    m_fillAt = at;
    if (m_threadWaits)
        m_toThread.notify_one();
}

void ReadAhead::Work()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_threadWaits = true;
        if (m_callerWaits)
            m_toCaller.notify_one();
        m_toThread.wait(lock, [this] { return m_quit || !ThreadIdle(); });
        m_threadWaits = false;
        if (m_quit)
            return;
        Slot &slot = m_slots[size_t(m_fill)];
        slot.state = Slot::State::Filling;
        const qint64 at = m_fillAt;
        const qint64 size = qMin(m_piece, m_end - at);
        const quint64 round = m_round;
        char *const into = slot.bytes.get() + kCarry;
        lock.unlock();
        qint64 got = 0;
        std::exception_ptr error;
        try {
            got = m_file.ReadSome(at, into, size);
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        if (round != m_round) {
            slot.state = Slot::State::Free;
        } else {
            slot.at = at;
            slot.got = got;
            slot.error = error;
            slot.state = Slot::State::Ready;
            m_fill = (m_fill + 1) % kSlots;
            // A short reading: the file ends there, or was shortened.
            m_fillAt = error || got < size || at + got >= m_end ? -1 : at + got;
        }
        if (m_callerWaits)
            m_toCaller.notify_one();
    }
}
