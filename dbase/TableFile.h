#pragma once
// The in-memory image of one table file, shared by every cursor of the
// process that opens the same file. It holds the records, re-reads them when
// another program changed the file, and writes each change straight through
// to the disk in an order that a crash cannot break.
#include <QByteArray>
#include <QVector>
#include <algorithm>
#include <QDate>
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
#include "files/ReadAhead.h"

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
    // The same file for one pass over its records read straight from the
    // file, with no image in memory: an export reads each record once, and
    // needs neither the image's memory nor the time to fill it. Not shared
    // with cursors; only Scan() and ScanText() serve, and Header() once a
    // scan has read it.
    static std::unique_ptr<TableFile> OpenForScan(const QString &path, const QStringList &required,
                                                  NoticeSink &notices);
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
               && m_records.Data()[qint64(record) * m_header.recordLength] != '*';
    }
    // A damaged description is posted to `notices`, and what of it is
    // readable returned.
    QString Text(int record, int field, NoticeSink &notices) const;

    // Calls visit(record, bytes) for each live record in file order, with
    // the file read-locked throughout; the header is read again first.
    // `texts`: the visitor reads memo columns with ScanText.
    template <typename Visit>
    void Scan(bool texts, Visit &&visit);
    // The raw bytes, in the table's code page, of the memo column `field`
    // of the record being visited; valid until the next call.
    QByteArrayView ScanText(int record, int field, const char *bytes, NoticeSink &notices) const;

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
    // Writes `count` rows (row(i) gives a value for every column of
    // `fields`, in that order; it is asked for each row once or twice and
    // need not keep them), all or nothing: a row whose column `titleField`
    // is one of `replaced` is written over the one live record with that
    // title (the columns it does not give, and its null values, kept), the
    // others are appended. Throws, with nothing written, when a replaced
    // title is held by no record or by several.
    void PostAll(const QVector<int> &fields, qsizetype count, const std::function<QStringList(qsizetype)> &row,
                 const QStringList &replaced, int titleField, const Clock &clock, NoticeSink &notices);

private:
    TableFile(const QString &path, const QStringList &required, NoticeSink &notices, bool image = true);

    void Load();                                         // the caller holds a lock on the file
    DbfHeader ReadHeader(const struct stat &st) const;   // checked for the required columns
    QVector<const DbfField *> MemoFields() const;
    std::unique_ptr<MemoFile> OpenMemo() const;
    // Throws when a live record's memo pointer is unreadable or points past
    // the memo file's `blocks`; the first blocks of its texts are added to
    // *starts when given.
    void CheckPointers(const char *record, quint32 number, const QVector<const DbfField *> &memoFields,
                       const MemoFile &memo, quint64 blocks, std::vector<quint32> *starts = nullptr) const;
    // The header and memo file as they stand when a scan begins.
    void BeginScan();
    // The first blocks of the texts of every live record, sorted, read
    // apart from the scan.
    void GatherScanStarts() const;
    mutable bool m_scanStartsAll = false;
    mutable QByteArray m_scanText;   // what ScanText() returned, when it was read
    quint64 m_scanBlocks = 0;        // the memo file's blocks when the scan began
    // Reads every record, a piece at a time, and calls each(record, bytes)
    // for the live ones. Each pass has its buffer: a text's reading may
    // need a pass of its own in the middle of another.
    template <typename Each>
    void ScanPass(ReadAhead::Thread *thread, Each &&each) const;
    // A piece fits the processor's cache: it is read in, then read through.
    static constexpr qint64 kScanPiece = qint64(128) << 10;
    bool ChangedOnDisk() const;
    void CheckNothingPastCount(const DbfHeader &header, qint64 fileSize) const;
    void FindMemoFile(QString *path, MemoKind *kind) const;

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
    static QByteArray DateBytes(const Clock &clock);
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
    QByteArray MemoBytes(int record, const DbfField &f, const char *pointer, NoticeSink &notices) const;
    const std::vector<quint32> &LiveMemoStarts() const;             // sorted, a start once per record
    void AdjustMemoStarts(const char *before, const char *after);   // a live record changed, came or went
    mutable std::vector<quint32> m_memoStarts;
    mutable bool m_memoStartsKnown = false;
    mutable size_t m_nextStartHint = 0;   // where NextMemoStart() looks first
    int m_liveCount = 0;
    FileSnapshot m_snapshot;
    quint64 m_generation = 1;
};

template <typename Each>
void TableFile::ScanPass(ReadAhead::Thread *thread, Each &&each) const
{
    const qint64 length = m_header.recordLength;
    const qint64 perChunk = qMax<qint64>(1, kScanPiece / length);
    const qint64 end = m_header.headerLength + qint64(m_header.recordCount) * length;
    ReadAhead file(m_dbf, end, perChunk * length, thread);
    for (qint64 first = 0; first < m_header.recordCount; first += perChunk) {
        const qint64 n = qMin(perChunk, qint64(m_header.recordCount) - first);
        const QByteArrayView records = file.At(m_header.headerLength + first * length, n * length);
        if (records.size() < n * length)
            m_dbf.Shortened();
        for (qint64 i = 0; i < n; ++i) {
            const char *record = records.data() + i * length;
#if defined(__GNUC__)
            // The record two on is fetched into the cache meanwhile: read in
            // by another thread, it would otherwise hold the caller up.
            if (i + 2 < n) {
                const char *later = record + 2 * length;
                for (qint64 line = 0; line < length; line += 64)
                    __builtin_prefetch(later + line);
            }
#endif
            if (record[0] != '*')
                each(int(first + i), record);
        }
    }
}

template <typename Visit>
void TableFile::Scan(bool texts, Visit &&visit)
{
    FileLock lock(m_dbf, false);
    BeginScan();
    const QVector<const DbfField *> memoFields = MemoFields();
    // Where a text may end is the next text's start. A text that ends in
    // its first block needs none, and most do: the starts are read only
    // when a longer text needs them (ScanText), so that the table is mostly
    // read once.
    const bool readTexts = texts && m_memo;
    m_scanStartsAll = false;
    m_scanBlocks = m_memo ? m_memo->BlockCount() : 0;
    // One thread reads ahead for both files. The reading ahead ends with
    // the scan, also when a damaged record or the caller stops it.
    ReadAhead::Thread ahead;
    struct TextsAhead
    {
        MemoFile *memo;
        ~TextsAhead()
        {
            if (memo)
                memo->SetReadAhead(false);
        }
    } textsAhead{readTexts ? m_memo.get() : nullptr};
    if (readTexts) {
        m_memoStarts.clear();
        m_memoStartsKnown = false;
        m_memo->SetReadAhead(true, &ahead);
    }
    ScanPass(&ahead, [&](int record, const char *bytes) {
        if (m_memo && !m_scanStartsAll)
            CheckPointers(bytes, quint32(record), memoFields, *m_memo, m_scanBlocks);
        visit(record, bytes);
    });
}
