#include "files/ReadAhead.h"

#include "files/PosixFile.h"

#include <algorithm>
#include <cstring>

ReadAhead::Thread::~Thread()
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

ReadAhead *ReadAhead::Thread::Next() const
{
    // The reading with the fewest pieces ready needs the next one first.
    ReadAhead *next = nullptr;
    for (ReadAhead *reader : m_readers) {
        if (reader->Wanted() && (!next || reader->ReadyCount() < next->ReadyCount()))
            next = reader;
    }
    return next;
}

void ReadAhead::Thread::Work()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        ReadAhead *reader = nullptr;
        m_waits = true;
        if (m_callerWaits)
            m_toCaller.notify_one();
        m_toThread.wait(lock, [&] { return m_quit || (reader = Next()) != nullptr; });
        m_waits = false;
        if (m_quit)
            return;
        reader->Fill(lock);
        if (m_callerWaits)
            m_toCaller.notify_one();
    }
}

ReadAhead::ReadAhead(const PosixFile &file, qint64 end, qint64 piece, Thread *thread)
    : m_file(file), m_end(end), m_piece(qMax<qint64>(piece, 4096)),
      // A file of a few pieces is read before the thread would have started.
      m_thread(end > 2 * m_piece ? thread : nullptr)
{}

ReadAhead::~ReadAhead()
{
    if (!m_slots)
        return;
    // The thread lets go of this reading once its piece being read is in.
    std::unique_lock<std::mutex> lock(m_thread->m_mutex);
    ++m_round;   // a piece being read is dropped, and nothing more is read
    m_fillAt = -1;
    m_thread->m_callerWaits = true;
    m_thread->m_toCaller.wait(lock, [this] { return !Reading(); });
    m_thread->m_callerWaits = false;
    auto &readers = m_thread->m_readers;
    readers.erase(std::remove(readers.begin(), readers.end(), this), readers.end());
}

QByteArrayView ReadAhead::At(qint64 at, qint64 least)
{
    if (at < 0 || at >= m_end)
        return {};
    least = qBound<qint64>(1, least, m_end - at);
    if (Holds(at, least))
        return Window(at);
    if (m_thread && TakeAhead(at) && Holds(at, least))
        return Window(at);
    const bool onward = m_size > 0 && at >= m_start && at <= m_start + m_size;
    ReadHere(at, least, onward);
    // Only a reading that goes on is read ahead: one that jumped is often
    // short, and the pieces read ahead elsewhere may still serve.
    if (m_thread && onward && m_start + m_size < m_end)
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

    Thread &thread = *m_thread;
    std::unique_lock<std::mutex> lock(thread.m_mutex);
    for (;;) {
        Slot &slot = m_slots[size_t(m_take)];
        if (slot.state != Slot::State::Ready) {
            if (slot.state == Slot::State::Free && m_fillAt < 0) {
                // The thread stopped short of it: the file ends, or was
                // shortened meanwhile; read here what is left.
                m_takeAt = -1;
                return false;
            }
            if (thread.m_waits)
                thread.m_toThread.notify_one();
            thread.m_callerWaits = true;
            thread.m_toCaller.wait(lock, [&] {
                return slot.state == Slot::State::Ready || (slot.state == Slot::State::Free && m_fillAt < 0);
            });
            thread.m_callerWaits = false;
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
        if (thread.m_waits && Wanted() && kSlots - ReadyCount() - 1 >= kSlots / 2)
            thread.m_toThread.notify_one();
        return true;
    }
}

void ReadAhead::ReleaseHeld()
{
    if (m_held < 0)
        return;
    const std::lock_guard<std::mutex> lock(m_thread->m_mutex);
    m_slots[size_t(m_held)].state = Slot::State::Free;
    m_held = -1;
}

void ReadAhead::StartAhead(qint64 at)
{
    Thread &thread = *m_thread;
    if (!m_slots) {
        m_slots = std::make_unique<Slot[]>(size_t(kSlots));
        for (int i = 0; i < kSlots; ++i)
            m_slots[size_t(i)].bytes.reset(new char[size_t(kCarry + m_piece)]);
        const std::lock_guard<std::mutex> lock(thread.m_mutex);
        thread.m_readers.push_back(this);
        if (!thread.m_thread.joinable())
            thread.m_thread = std::thread([&thread] { thread.Work(); });
    }
    const std::lock_guard<std::mutex> lock(thread.m_mutex);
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
    if (thread.m_waits)
        thread.m_toThread.notify_one();
}

void ReadAhead::Settle()
{
    if (!m_slots)
        return;
    Thread &thread = *m_thread;
    std::unique_lock<std::mutex> lock(thread.m_mutex);
    thread.m_callerWaits = true;
    while (Wanted() || Reading()) {
        // A thread left asleep with a free buffer fills it first.
        if (thread.m_waits)
            thread.m_toThread.notify_one();
        thread.m_toCaller.wait(lock);
    }
    thread.m_callerWaits = false;
}

bool ReadAhead::Wanted() const
{
    return m_fillAt >= 0 && m_slots[size_t(m_fill)].state == Slot::State::Free;
}

bool ReadAhead::Reading() const
{
    for (int i = 0; i < kSlots; ++i) {
        if (m_slots[size_t(i)].state == Slot::State::Filling)
            return true;
    }
    return false;
}

int ReadAhead::ReadyCount() const
{
    int ready = 0;
    for (int i = 0; i < kSlots; ++i)
        ready += m_slots[size_t(i)].state == Slot::State::Ready ? 1 : 0;
    return ready;
}

void ReadAhead::Fill(std::unique_lock<std::mutex> &lock)
{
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
        return;
    }
    slot.at = at;
    slot.got = got;
    slot.error = error;
    slot.state = Slot::State::Ready;
    m_fill = (m_fill + 1) % kSlots;
    // A short reading: the file ends there, or was shortened.
    m_fillAt = error || got < size || at + got >= m_end ? -1 : at + got;
}
