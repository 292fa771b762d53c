#include "dbase/CommitSequence.h"

#include <QtEndian>
#include <algorithm>

#include "dbase/Journal.h"
#include "dbase/MemoFile.h"
#include "files/Digest.h"
#include "files/PosixFile.h"
#include "error/Exception.h"

namespace {
// What a power loss cannot tear: one write within one sector.
constexpr qint64 kSector = 512;
constexpr qint64 kCountAt = 4;

bool WithinOneSector(qint64 offset, qint64 size)
{
    return size <= 0 || offset / kSector == (offset + size - 1) / kSector;
}

[[noreturn]] void Broken(const QString &rule)
{
    throw Exception(QStringLiteral("Erreur interne : ordre d'écriture non sûr (%1) ; rien n'a été écrit").arg(rule));
}
}

CommitSequence::CommitSequence(PosixFile &table, MemoFile *memo, Journal &journal, int headerLength, int recordLength)
    : m_table(table), m_memo(memo), m_journal(journal), m_headerLength(headerLength), m_recordLength(recordLength)
{}

void CommitSequence::Check(Overwrites how) const
{
    if (m_memoWritten && !m_memo)
        Broken(QStringLiteral("des descriptions sans fichier mémo"));
    if (how == Overwrites::EachAlone)
        for (const auto &[offset, bytes] : m_overwrites)
            if (!WithinOneSector(offset, bytes.size()))
                Broken(QStringLiteral("une écriture sur plusieurs secteurs hors du journal"));
}

// A count is written only once the records it takes in are on the disk.
void CommitSequence::CheckCount(const QByteArray &bytes, qint64 offset) const
{
    if (offset > kCountAt || offset + bytes.size() < kCountAt + 4)
        return;
    const quint32 count = qFromLittleEndian<quint32>(bytes.constData() + (kCountAt - offset));
    if (m_headerLength + qint64(count) * m_recordLength > m_table.Size())
        Broken(QStringLiteral("le nombre de fiches avant les fiches"));
}

void CommitSequence::Run(Overwrites how)
{
    Check(how);
    // The appends write over the end-of-file marker (and whatever an
    // interrupted change left past the count): kept, to be put back.
    const qint64 length = m_appends.isEmpty() ? -1 : m_table.Size();
    qint64 from = length;
    for (const Bytes &append : m_appends)
        from = qMin(from, append.offset);
    const QByteArray overwritten = length >= 0 ? m_table.ReadAt(from, length - from) : QByteArray();
    try {
        Write(how);
    } catch (const Exception &) {
        // A real failure (a test's simulated crash is another type: it must
        // leave the files as a crash would).
        if (!m_committed && length >= 0) {
            try {
                m_table.Truncate(length);
                m_table.WriteAt(from, overwritten);
                m_table.Sync();
            } catch (const Exception &) {
                // Records past the count, marked deleted: no reader sees them.
            }
        }
        throw;
    }
}

void CommitSequence::Write(Overwrites how)
{
    if (m_memoWritten)
        m_memo->Sync();
    for (const Bytes &append : m_appends) {
        m_table.WriteAt(append.offset, append.data, append.size);
        m_table.Sync();
    }
    for (const auto &[offset, bytes] : m_overwrites)
        CheckCount(bytes, offset);
    if (m_overwrites.isEmpty()) {
        m_committed = true;
        return;
    }
    if (how == Overwrites::EachAlone) {
        m_committed = true;
        for (const auto &[offset, bytes] : m_overwrites) {
            m_table.WriteAt(offset, bytes);
            m_table.Sync();
        }
        return;
    }
    // The journal takes the old bytes before the overwrites go into them.
    Together together = Read();
    const Journal::Appended appended = AppendedAsLeft();
    m_journal.Begin(m_overwrites, m_table, together.before, &appended);
    m_committed = true;
    for (const auto &[offset, bytes] : Place(together))
        m_table.WriteAt(offset, bytes.data(), bytes.size());
    m_table.Sync();
    m_journal.End();
}

Journal::Appended CommitSequence::AppendedAsLeft() const
{
    // The records of the one append a batch makes, each with the overwrites
    // that fall in it made on a copy: the appended bytes stay as they are
    // until the journal is on the disk.
    Journal::Appended appended;
    if (m_appends.size() != 1 || m_recordLength <= 0)
        return appended;
    const Bytes &append = m_appends.first();
    const qint64 records = append.size / m_recordLength;
    appended.offset = append.offset;
    appended.recordLength = m_recordLength;
    appended.digests.reserve(records);
    QVector<int> inside;
    for (int i = 0; i < m_overwrites.size(); ++i)
        if (m_overwrites[i].first < append.offset + records * m_recordLength
            && m_overwrites[i].first + m_overwrites[i].second.size() > append.offset)
            inside.append(i);
    std::sort(inside.begin(), inside.end(),
              [&](int a, int b) { return m_overwrites[a].first < m_overwrites[b].first; });
    QByteArray record(m_recordLength, Qt::Uninitialized);
    QVector<int> falling;
    qsizetype next = 0;   // the first overwrite that may fall in this record or a later one
    for (qint64 r = 0; r < records; ++r) {
        const qint64 at = append.offset + r * m_recordLength;
        std::copy(append.data + (at - append.offset), append.data + (at - append.offset) + m_recordLength,
                  record.data());
        while (next < inside.size()
               && m_overwrites[inside[next]].first + m_overwrites[inside[next]].second.size() <= at)
            ++next;
        // Made in the order given, as they are written: a later one wins.
        falling.clear();
        for (qsizetype o = next; o < inside.size() && m_overwrites[inside[o]].first < at + m_recordLength; ++o)
            if (m_overwrites[inside[o]].first + m_overwrites[inside[o]].second.size() > at)
                falling.append(inside[o]);
        std::sort(falling.begin(), falling.end());
        for (const int o : std::as_const(falling)) {
            const auto &[offset, bytes] = m_overwrites[o];
            const qint64 from = qMax(offset, at), to = qMin(offset + bytes.size(), at + m_recordLength);
            std::copy(bytes.constData() + (from - offset), bytes.constData() + (to - offset),
                      record.data() + (from - at));
        }
        appended.digests.append(Digest(record.constData(), record.size()));
    }
    return appended;
}

int CommitSequence::AppendHolding(qint64 offset, qint64 size) const
{
    for (int a = 0; a < m_appends.size(); ++a)
        if (offset >= m_appends[a].offset && offset + size <= m_appends[a].offset + m_appends[a].size)
            return a;
    return -1;
}

CommitSequence::Together CommitSequence::Read() const
{
    // The bytes each overwrite replaces: those this sequence appended, from
    // the caller's memory; those of the table, in one read of the bytes they
    // span when they are many and close together.
    Together together;
    together.before.resize(m_overwrites.size());
    QVector<int> read;
    for (int i = 0; i < m_overwrites.size(); ++i) {
        const auto &[offset, bytes] = m_overwrites[i];
        const int a = AppendHolding(offset, bytes.size());
        if (a >= 0)
            together.before[i] = QByteArrayView(m_appends[a].data + (offset - m_appends[a].offset), bytes.size());
        else
            read.append(i);
    }
    for (int i : read) {
        const auto &[offset, bytes] = m_overwrites[i];
        together.first = i == read.first() ? offset : qMin(together.first, offset);
        together.last = i == read.first() ? offset + bytes.size() : qMax(together.last, offset + bytes.size());
    }
    const bool spanned = read.size() > 8 && together.last - together.first <= (qint64(256) << 20);
    if (spanned) {
        // Read straight into memory of huge pages; a file shortened meanwhile
        // stops the change here, before anything is written.
        together.span = RecordImage(together.last - together.first);
        m_table.ReadAt(together.first, together.span.Data(), together.span.Size());
        together.spanRead = together.span.Size();
    } else
        for (int i : read)
            together.alone.append(m_table.ReadAt(m_overwrites[i].first, m_overwrites[i].second.size()));
    for (int n = 0; n < read.size(); ++n) {
        const int i = read[n];
        const auto &[offset, bytes] = m_overwrites[i];
        if (spanned) {
            // What a file shortened meanwhile still holds of them.
            const qint64 at = qMin<qint64>(offset - together.first, together.spanRead);
            const qint64 size = qMin<qint64>(bytes.size(), together.spanRead - at);
            together.before[i] = QByteArrayView(together.span.Data() + at, size);
        } else {
            together.before[i] = QByteArrayView(together.alone[n]);
        }
        if (together.before[i].size() != bytes.size())
            throw Exception(
                QStringLiteral("Le fichier « %1 » a été raccourci pendant la modification").arg(m_table.Path()));
    }
    return together;
}

QVector<QPair<qint64, QByteArrayView>> CommitSequence::Place(Together &together)
{
    // Many small writes (a batch's flags, one per record) go out as few
    // large ones. Every overwrite goes into each large write it meets (the
    // appends' bytes, changed in place, and the span read), so that their
    // order does not matter; one that no large write holds whole is also
    // written alone, after them.
    QVector<Bytes> large = m_appends;
    if (together.spanRead > 0)
        large.append({together.first, together.span.Data(), together.spanRead});
    QVector<bool> touched(large.size(), false);
    QVector<QPair<qint64, QByteArrayView>> writes, alone;
    for (const auto &[offset, bytes] : m_overwrites) {
        bool held = false;
        for (int w = 0; w < large.size(); ++w) {
            const Bytes &into = large[w];
            const qint64 from = qMax(offset, into.offset), to = qMin(offset + bytes.size(), into.offset + into.size);
            if (from >= to)
                continue;
            std::copy(bytes.constData() + (from - offset), bytes.constData() + (to - offset),
                      into.data + (from - into.offset));
            touched[w] = true;
            held = held || (from == offset && to == offset + bytes.size());
        }
        if (!held)
            alone.append({offset, QByteArrayView(bytes)});
    }
    for (int w = 0; w < large.size(); ++w)
        if (touched[w])
            writes.append({large[w].offset, QByteArrayView(large[w].data, large[w].size)});
    writes.append(alone);
    return writes;
}
