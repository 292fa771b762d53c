#include "catalogue/CommitSequence.h"

#include <QtEndian>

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
    for (const auto &[offset, bytes] : m_appends) {
        m_table.WriteAt(offset, bytes);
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
    m_journal.Begin(m_overwrites, m_table);
    WriteTogether();
    m_table.Sync();
    m_journal.End();
}

void CommitSequence::WriteTogether()
{
    // Many small writes (a batch's flags, one per record) go out as one
    // write of the bytes they span; the journal holds them in any case.
    qint64 first = m_overwrites.first().first, last = first;
    for (const auto &[offset, bytes] : m_overwrites) {
        first = qMin(first, offset);
        last = qMax(last, offset + bytes.size());
    }
    if (m_overwrites.size() <= 8 || last - first > (qint64(256) << 20)) {
        for (const auto &[offset, bytes] : m_overwrites)
            m_table.WriteAt(offset, bytes);
        return;
    }
    QByteArray span = m_table.ReadAt(first, last - first);
    span.resize(last - first);
    for (const auto &[offset, bytes] : m_overwrites)
        span.replace(offset - first, bytes.size(), bytes);
    m_table.WriteAt(first, span);
}
