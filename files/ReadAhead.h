#pragma once
// A file read front to back a piece at a time through one buffer: a pass
// over a large file costs its reading and no more, where a copy of it whole
// would first cost the system as much again to clear fresh memory. What the
// caller has not read yet of a piece is carried over to the next, so that a
// text that straddles two stays in one place. A reading that jumps elsewhere
// is served with what it asks, and pieces come again when it goes on.
#include <QByteArrayView>
#include <QtGlobal>
#include <memory>

class PosixFile;

class ReadAhead
{
public:
    static constexpr qint64 kPiece = qint64(128) << 10;

    // Reads `file` up to `end` (its size when the reading began: what is
    // appended meanwhile is not read). `piece`: the bytes read at a time.
    ReadAhead(const PosixFile &file, qint64 end, qint64 piece = kPiece);
    ReadAhead(const ReadAhead &) = delete;
    ReadAhead &operator=(const ReadAhead &) = delete;

    qint64 End() const { return m_end; }

    // The bytes of the file from `at` on: at least `least` of them, fewer
    // only where the file (or `end`) stops, empty from there on; more when
    // they are at hand. Valid until the next call. Throws Exception when the
    // file cannot be read.
    QByteArrayView At(qint64 at, qint64 least);

private:
    // What a jump reads: a reading elsewhere is often short.
    static constexpr qint64 kJump = qint64(8) << 10;

    const PosixFile &m_file;
    const qint64 m_end;
    const qint64 m_piece;
    std::unique_ptr<char[]> m_bytes;   // not cleared: it is read into
    qint64 m_capacity = 0;
    qint64 m_start = 0;   // the window: the file's bytes from m_start
    qint64 m_size = 0;
};
