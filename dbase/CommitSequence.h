#pragma once
// The order in which every change reaches the disk, so that a power loss at
// any moment leaves a table that every reader takes as it was before the
// change or as it is after it. One change is one sequence:
//
//   1. memo texts   new descriptions, written into blocks no live record
//                   uses, then synced: on the disk before a record points
//                   at them;
//   2. appends      new records, written past the count and marked deleted,
//                   with the end-of-file marker, then synced: no reader sees
//                   them yet;
//   3. overwrites   the bytes of counted records and of the header, either
//                   - each alone, each within one disk sector and synced in
//                     the order given, when every prefix of them is a valid
//                     table (a count before the flag that shows the record),
//                   - or all together through the journal: synced there
//                     first, written, synced, and the journal emptied.
//
// The rules are checked in Run(), before anything is written:
//   - a write over counted bytes that spans sectors goes through the journal;
//   - a count never takes in more records than the file holds at that point;
//   - the memo is synced before any record is written, whenever texts were.
#include <QByteArray>
#include <QByteArrayView>
#include <QPair>
#include <QVector>

#include "dbase/Journal.h"
#include "dbase/RecordImage.h"

class MemoFile;
class PosixFile;

class CommitSequence
{
public:
    enum class Overwrites {
        EachAlone,
        AllTogether
    };

    CommitSequence(PosixFile &table, MemoFile *memo, Journal &journal, int headerLength, int recordLength);

    void MemoTextsWritten() { m_memoWritten = true; }
    // `bytes` stay the caller's, alive and untouched by it until Run()
    // returns; the overwrites that fall on them are made there too, so that
    // they end as the table holds them. (A batch's records are written from
    // where they will stay, with no copy.)
    void Append(qint64 offset, char *bytes, qint64 size) { m_appends.append({offset, bytes, size}); }
    void Overwrite(qint64 offset, const QByteArray &bytes) { m_overwrites.append({offset, bytes}); }

    // Checks the rules, then writes; throws (the program's error type) with
    // nothing written when a rule is broken. A failure before the change is
    // made (a full disk, a journal that cannot be written) cuts the table
    // back to its length: a refused change leaves it as it was.
    void Run(Overwrites how);
    // True once the change is bound to be made (its journal on the disk, or
    // its first overwrite written): from then on a failure is finished by the
    // next open, not taken back.
    bool Committed() const { return m_committed; }

private:
    void Check(Overwrites how) const;
    void CheckCount(const QByteArray &bytes, qint64 offset) const;
    struct Bytes
    {
        qint64 offset;
        char *data;
        qint64 size;
    };
    // The bytes the overwrites replace, for the journal: views into the
    // appends, the span of the table read, or the bytes read alone.
    struct Together
    {
        QVector<QByteArrayView> before;
        RecordImage span;      // from `first` to `last`, in huge pages when it is large
        qint64 spanRead = 0;   // what the file held of it
        qint64 first = 0, last = 0;
        QVector<QByteArray> alone;
    };
    Together Read() const;
    // The overwrites made in the appends and the span, and the writes that
    // then put them all on the disk.
    QVector<QPair<qint64, QByteArrayView>> Place(Together &together);
    int AppendHolding(qint64 offset, qint64 size) const;   // the append these bytes lie in, or -1
    Journal::Appended AppendedAsLeft() const;
    PosixFile &m_table;
    MemoFile *m_memo;
    Journal &m_journal;
    int m_headerLength, m_recordLength;
    bool m_memoWritten = false;
    bool m_committed = false;
    void Write(Overwrites how);
    QVector<Bytes> m_appends;
    QVector<QPair<qint64, QByteArray>> m_overwrites;
};
