#pragma once
// A 64-bit digest of bytes, fast enough to run over a whole table (a few
// gigabytes a second): it tells whether bytes are still the ones recorded
// (the journal's old sectors, the pack's files), not who wrote them.
#include <QByteArray>
#include <QtGlobal>

quint64 Digest(const char *data, qint64 size);

// The digest of bytes given in pieces of any size, the same whatever the
// pieces: a file read in chunks, or mapped whole.
class DigestStream
{
public:
    void Add(const char *data, qint64 size);
    quint64 Value() const;

private:
    static constexpr qint64 kBlock = qint64(1) << 20;
    void Fold(const char *block, qint64 size);
    quint64 m_value = 0;
    qint64 m_total = 0;
    QByteArray m_partial;   // the start of the next block
};
