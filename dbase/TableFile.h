#pragma once
// The in-memory image of one table file, shared by every cursor of the
// process that opens the same file. It holds the records, re-reads them when
// another program changed the file, and writes each change straight through
// to the disk in an order that a crash cannot break.
#include <QByteArray>
#include <QVector>
#include <algorithm>
#include <QDate>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>
#include <sys/stat.h>

#include "dbase/CommitSequence.h"
#include "dbase/DbfHeader.h"
#include "files/FileSnapshot.h"
#include "dbase/MemoFile.h"
#include "files/PosixFile.h"
#include "files/Presence.h"
#include "dbase/RecordImage.h"

class Clock;
class Journal;
class NoticeSink;

class TableFile
{
public:
    // The image of the file at `path`, shared with the other cursors of the
    // process; opened (and checked for the `required` columns) when no cursor
    // holds it yet. Throws Exception when the table cannot be used.
    // What the engine deals with on its own at the opening (a leftover
    // journal set aside) is posted to `notices`.
    static std::shared_ptr<TableFile> Open(const QString &path, const QStringList &required, NoticeSink &notices);
    ~TableFile();

    const QString &Path() const { return m_path; }
    const DbfHeader &Header() const { return m_header; }
    // Counts the readings of the file: what was worked out from the header
    // holds until it changes.
    quint64 Generation() const { return m_generation; }
    bool ReadOnly() const { return m_dbf.ReadOnly(); }

    // Re-reads the file if another program changed it since it was read.
    void Refresh();

    int PhysicalCount() const { return static_cast<int>(m_header.recordCount); }
    int LiveCount() const { return m_liveCount; }
    bool IsLive(int record) const
    {
        return record >= 0 && record < PhysicalCount()
               && !DbfHeader::IsDeleted(m_records.Data() + qint64(record) * m_header.recordLength);
    }
    // A damaged description is posted to `notices`, and what of it is
    // readable returned.
    QString Text(int record, int field, NoticeSink &notices) const;

    // The live records whose column `field` holds exactly `value`, in record
    // order; a character column's told from its bytes, nothing decoded.
    QVector<int> RecordsHolding(int field, const QString &value, NoticeSink &notices) const;

    // Throws when the value cannot be written into the column as it is.
    void Check(int field, const QString &value) const;
    void CheckWritable() const;

    // Each writes before it returns; they return or throw with the file as it
    // was (a crash in between leaves it as before or as after).
    // `clock` gives the day stamped in the header; a stored description
    // found damaged on the way is posted to `notices`.
    void PostEdit(int record, const QMap<int, QString> &changes, const Clock &clock, NoticeSink &notices);
    int PostInsert(const QMap<int, QString> &values, const Clock &clock);
    void Delete(int record, const Clock &clock);
    // The live records whose key column holds each key asked for, in
    // record order.
    using Holders = QHash<QString, QVector<int>>;
    // Which record each row is written over (-1: it is added), decided from
    // the holders of the keys once the table is locked and read as it
    // stands; it may throw to refuse the change.
    using Placement = std::function<QVector<int>(const Holders &)>;
    // Writes `count` rows (row(i) gives a value for every column of
    // `fields`, in that order; it may be asked for a row more than once and
    // need not keep them), all or nothing: a row is written over the record
    // `place` gives it (the columns it does not give, and its null values,
    // kept), or appended. `place` is asked when `keys` (values of the column
    // `keyField`) is not empty; otherwise every row is appended. Throws with
    // nothing written.
    void PostAll(const QVector<int> &fields, qsizetype count, const std::function<QStringList(qsizetype)> &row,
                 const QStringList &keys, int keyField, const Placement &place, const Clock &clock,
                 NoticeSink &notices);

private:
    TableFile(const QString &path, const QStringList &required, NoticeSink &notices);

    void Load();   // the caller holds a lock on the file
    bool ChangedOnDisk() const;

    QByteArray Encode(int field, const QString &value) const;   // checks too
    // A memo text to write, and where in a buffer of records its pointer goes.
    // Memo texts to write, one after the other in one buffer: a batch of a
    // million films holds a million of them until every value is checked.
    struct NewTexts
    {
        struct Text
        {
            qsizetype pointerAt;   // where in a buffer of records its pointer goes
            int field;
            qsizetype from, size;   // in `bytes`
        };
        QVector<Text> list;
        QByteArray bytes;
        void Add(qsizetype pointerAt, int field, const QByteArray &text)
        {
            list.append({pointerAt, field, bytes.size(), text.size()});
            bytes += text;
        }
        void clear()
        {
            list.clear();
            bytes.clear();
        }
    };
    // Writes `values` (one per column of `fields`) into the record at
    // `buffer + at`, checking each; new texts are only encoded, into *texts
    // (an unchanged text of `record` keeps its place). Throws with nothing
    // written to any file.
    // A text of `record` given again keeps its place. In a `batch`, a null
    // value keeps the record's own, and a text is told unchanged only when
    // it was read before: else it is written anew rather than read back.
    // A stored description read to be compared may be found damaged: told
    // to `notices` (none when record < 0 or `batch`, which read none).
    void EncodeRecord(NoticeSink *notices, char *buffer, qsizetype at, const QVector<int> &fields,
                      const QStringList &values, int record, NewTexts *texts, bool batch = false) const;
    bool TextKnown(int record, int field) const;
    // Writes the texts into the memo file (*memoWritten set), to be synced by
    // the commit sequence, and their pointers into `buffer`; the blocks they
    // replace are added to *released.
    void WriteTexts(char *buffer, const NewTexts &texts, QVector<quint32> *released, bool *memoWritten);
    // The record with `changes` written in, its new texts written too.
    QByteArray BuildRecord(const QByteArray &base, const QMap<int, QString> &changes, int record,
                           QVector<quint32> *released, bool *memoWritten, NoticeSink *notices);
    QByteArray BlankRecord() const;
    void EnsureMemoUsage();
    // The day of the change into the header, when it is another day.
    void StampDate(CommitSequence &sequence, const Clock &clock) const;
    CommitSequence Sequence();
    // The first step of every change: the file writable, locked for this
    // process alone, and read again if another program changed it.
    FileLock BeginChange();
    void AfterWrite();

    QString m_path;
    QStringList m_required;
    Presence m_presence;
    PosixFile m_dbf;
    std::unique_ptr<MemoFile> m_memo;
    std::unique_ptr<Journal> m_journal;
    DbfHeader m_header;
    RecordImage m_records;   // recordCount * recordLength bytes, as on disk
    // Character columns decoded once per record: every listing walks the
    // whole table, usually reading the same column again.
    mutable QVector<QVector<QString>> m_decoded;
    void ForgetDecoded(int record = -1);
    // The first block of the next text after `block`, or `block` when none.
    quint32 NextMemoStart(quint32 block) const;
    QString MemoText(int record, const DbfField &f, const char *pointer, NoticeSink &notices) const;
    const std::vector<quint32> &LiveMemoStarts() const;             // sorted, a start once per record
    void AdjustMemoStarts(const char *before, const char *after);   // a live record changed, came or went
    mutable std::vector<quint32> m_memoStarts;
    mutable bool m_memoStartsKnown = false;
    mutable size_t m_nextStartHint = 0;   // where NextMemoStart() looks first
    int m_liveCount = 0;
    FileSnapshot m_snapshot;
    quint64 m_generation = 1;
};
