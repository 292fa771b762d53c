#include "catalogue/CommitSequence.h"

#include <QtEndian>
#include <algorithm>

#include "catalogue/Journal.h"
#include "catalogue/MemoFile.h"
#include "catalogue/PosixFile.h"
#include "platform/Exception.h"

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
    if (m_memoWritten)
        m_memo->Sync();
    for (const Bytes &append : m_appends) {
        m_table.WriteAt(append.offset, append.data, append.size);
        m_table.Sync();
    }
    for (const auto &[offset, bytes] : m_overwrites)
        CheckCount(bytes, offset);
    if (m_overwrites.isEmpty())
        return;
    if (how == Overwrites::EachAlone) {
        for (const auto &[offset, bytes] : m_overwrites) {
            m_table.WriteAt(offset, bytes);
            m_table.Sync();
        }
        return;
    }
    Together together = Gather();
    m_journal.Begin(m_overwrites, m_table, together.before);
    for (const auto &[offset, bytes] : together.writes)
        m_table.WriteAt(offset, bytes.data(), bytes.size());
    m_table.Sync();
    m_journal.End();
}

int CommitSequence::AppendHolding(qint64 offset, qint64 size) const
{
    for (int a = 0; a < m_appends.size(); ++a)
        if (offset >= m_appends[a].offset && offset + size <= m_appends[a].offset + m_appends[a].size)
            return a;
    return -1;
}

CommitSequence::Together CommitSequence::Gather()
{
    // Many small writes (a batch's flags, one per record) go out as few
    // large ones: the bytes this sequence appended, from the caller's memory,
    // and the bytes of the table they span when they are many and close
    // together, read in one go. The bytes each overwrite replaces come from
    // the same places.
    Together together;
    together.before.resize(m_overwrites.size());
    QVector<int> read;   // overwrites whose old bytes are read from the table
    for (int i = 0; i < m_overwrites.size(); ++i) {
        const auto &[offset, bytes] = m_overwrites[i];
        const int a = AppendHolding(offset, bytes.size());
        if (a >= 0)
            together.before[i] = QByteArray(m_appends[a].data + (offset - m_appends[a].offset), bytes.size());
        else
            read.append(i);
    }
    qint64 first = 0, last = 0;
    for (int i : read) {
        const auto &[offset, bytes] = m_overwrites[i];
        first = i == read.first() ? offset : qMin(first, offset);
        last = i == read.first() ? offset + bytes.size() : qMax(last, offset + bytes.size());
    }
    const bool spanned = read.size() > 8 && last - first <= (qint64(256) << 20);
    if (spanned)
        together.span = m_table.ReadAt(first, last - first);
    for (int i : read) {
        const auto &[offset, bytes] = m_overwrites[i];
        together.before[i] =
            spanned ? together.span.mid(offset - first, bytes.size()) : m_table.ReadAt(offset, bytes.size());
        if (together.before[i].size() != bytes.size())
            throw Exception(
                QStringLiteral("Le fichier « %1 » a été raccourci pendant la modification").arg(m_table.Path()));
    }

    // Every overwrite goes into each large write it meets (the appends'
    // bytes are changed in place), so that their order does not matter; one
    // that no large write holds whole is also written alone, after them.
    QVector<Bytes> large = m_appends;
    if (spanned)
        large.append({first, together.span.data(), together.span.size()});
    QVector<bool> touched(large.size(), false);
    QVector<QPair<qint64, QByteArrayView>> alone;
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
            together.writes.append({large[w].offset, QByteArrayView(large[w].data, large[w].size)});
    together.writes.append(alone);
    return together;
}
