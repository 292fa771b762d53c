#pragma once
// A file read front to back in pieces, the next piece read by a second thread
// while the caller works on this one: copying a file out of the system's
// cache costs about as much as converting it, and the two then overlap.
// A reading that jumps elsewhere is served at once with what it asks, and
// the reading ahead starts again when it goes on forward from there.
#include <QByteArrayView>
#include <QtGlobal>
#include <array>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

class PosixFile;

class ReadAhead
{
public:
    // Reads `file` up to `end` (its size when the reading began: what is
    // appended meanwhile is not read). `piece`: the bytes read at a time.
    ReadAhead(const PosixFile &file, qint64 end, qint64 piece = qint64(256) << 10);
    ~ReadAhead();
    ReadAhead(const ReadAhead &) = delete;
    ReadAhead &operator=(const ReadAhead &) = delete;

    // The bytes of the file from `at` on: at least `least` of them, fewer
    // only where the file (or `end`) stops, empty from there on; more when
    // they are at hand. Valid until the next call. Throws Exception when the
    // file cannot be read.
    QByteArrayView At(qint64 at, qint64 least);

private:
    // The room kept before a piece, for what the caller has not read yet of
    // the piece before: a text that straddles the two stays in one place.
    static constexpr qint64 kCarry = qint64(128) << 10;
    // What a jump reads: a reading elsewhere is often short.
    static constexpr qint64 kJump = qint64(8) << 10;

    QByteArrayView Window(qint64 at) const;
    bool Holds(qint64 at, qint64 least) const;
    // Reads here into the current buffer: the window from `at`, with
    // `keep` bytes of it already there, up to `until` at least.
    void ReadHere(qint64 at, qint64 keep, qint64 until);
    // The second thread: asked for the piece after the window, into the
    // other buffer.
    void Ask();
    void Work();

    const PosixFile &m_file;
    const qint64 m_end;
    const qint64 m_piece;
    struct Buffer
    {
        std::unique_ptr<char[]> bytes;   // not cleared: it is read into
        qint64 size = 0;
    };
    std::array<Buffer, 2> m_buffers;
    int m_current = 0;
    qint64 m_begin = 0;   // where the window starts in the current buffer
    qint64 m_start = 0;   // and in the file
    qint64 m_size = 0;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_asked = false;   // the other buffer is the second thread's
    bool m_done = false;
    bool m_quit = false;
    qint64 m_askedAt = -1;
    qint64 m_askedSize = 0;
    char *m_into = nullptr;
    qint64 m_got = 0;
    std::exception_ptr m_error;
    std::thread m_worker;
};
