#pragma once
// A file read front to back a piece at a time through one buffer: a pass
// over a large file costs its reading and no more, where a copy of it whole
// would first cost the system as much again to clear fresh memory. What the
// caller has not read yet of a piece is carried over to the next, so that a
// text that straddles two stays in one place. A reading that jumps elsewhere
// is served with what it asks, and pieces come again when it goes on.
//
// A long pass may have its next pieces read by a second thread while it
// works on the one it holds: the system's copying of the file then costs
// the pass no time of its own. The pieces come in turn through a few
// buffers, the thread woken for several of them at once.
#include <QByteArrayView>
#include <QtGlobal>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class PosixFile;

class ReadAhead
{
public:
    static constexpr qint64 kPiece = qint64(128) << 10;

    // The second thread. One serves every reading of a pass (the table's
    // records and its texts), each in turn as it needs: two threads for two
    // files would take turns on the processor with the pass itself.
    class Thread
    {
    public:
        Thread() = default;
        ~Thread();
        Thread(const Thread &) = delete;
        Thread &operator=(const Thread &) = delete;

    private:
        friend class ReadAhead;
        void Work();
        ReadAhead *Next() const;   // the reading to serve, under m_mutex

        std::vector<ReadAhead *> m_readers;
        bool m_waits = false;
        bool m_callerWaits = false;
        bool m_quit = false;
        std::mutex m_mutex;
        std::condition_variable m_toThread;
        std::condition_variable m_toCaller;
        std::thread m_thread;
    };

    // Reads `file` up to `end` (its size when the reading began: what is
    // appended meanwhile is not read). `piece`: the bytes read at a time.
    // With `thread`, which must outlive it, the next pieces are read there.
    ReadAhead(const PosixFile &file, qint64 end, qint64 piece = kPiece, Thread *thread = nullptr);
    ~ReadAhead();
    ReadAhead(const ReadAhead &) = delete;
    ReadAhead &operator=(const ReadAhead &) = delete;

    // The bytes of the file from `at` on: at least `least` of them, fewer
    // only where the file (or `end`) stops, empty from there on; more when
    // they are at hand. Valid until the next call. Throws Exception when the
    // file cannot be read.
    QByteArrayView At(qint64 at, qint64 least);

    // Waits until the second thread reads nothing for this reading (its
    // buffers full, or the file read to its end): a file changed after this
    // is not being read at that moment. Returns at once without the thread.
    void Settle();

private:
    // What a jump reads: a reading elsewhere is often short.
    static constexpr qint64 kJump = qint64(8) << 10;
    // Pieces in turn while the thread reads, and the room before each for
    // what is carried over from the one before.
    static constexpr int kSlots = 4;
    static constexpr qint64 kCarry = qint64(16) << 10;

    struct Slot
    {
        enum class State {
            Free,
            Filling,
            Ready,
            Held
        };
        std::unique_ptr<char[]> bytes;   // kCarry, then the piece
        qint64 at = 0;
        qint64 got = 0;
        std::exception_ptr error;
        State state = State::Free;
    };

    bool Holds(qint64 at, qint64 least) const { return at >= m_start && at + least <= m_start + m_size; }
    QByteArrayView Window(qint64 at) const
    {
        return QByteArrayView(m_window + (at - m_start), m_size - (at - m_start));
    }
    // Reads here and now into the own buffer, keeping what is held from
    // `at` on when the reading goes on.
    void ReadHere(qint64 at, qint64 least, bool onward);
    // Moves the window onto the pieces read ahead; false when they do not
    // hold `at` (the window is then unchanged).
    bool TakeAhead(qint64 at);
    void ReleaseHeld();
    void StartAhead(qint64 at);
    // Under the thread's mutex:
    bool Wanted() const;    // a piece to read and a buffer for it
    bool Reading() const;   // a piece being read
    int ReadyCount() const;
    void Fill(std::unique_lock<std::mutex> &lock);

    const PosixFile &m_file;
    const qint64 m_end;
    const qint64 m_piece;
    Thread *const m_thread;            // null: each piece read when reached
    std::unique_ptr<char[]> m_bytes;   // not cleared: it is read into
    qint64 m_capacity = 0;
    const char *m_window = nullptr;   // m_bytes, or a slot's while one is held
    qint64 m_start = 0;               // the window: the file's bytes from m_start
    qint64 m_size = 0;

    // Shared with the thread, under its mutex.
    std::unique_ptr<Slot[]> m_slots;
    int m_held = -1;        // the slot the window is in, if any
    int m_take = 0;         // the slot the reading takes next
    qint64 m_takeAt = -1;   // where that slot starts; -1 when nothing is read ahead
    int m_fill = 0;         // the slot the thread fills next
    qint64 m_fillAt = -1;   // where it reads next; -1 when it stops
    quint64 m_round = 0;    // a new start makes pieces read for an old one useless
};
