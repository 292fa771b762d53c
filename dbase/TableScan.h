#pragma once
// One pass over a table's records read straight from its files, front to
// back a piece at a time, with no image in memory: what the exports read.
// It only reads: it completes no leftover journal (the next opening of the
// table for a change does that) and writes to no file.
//
// A text that ends in its first block reads the same wherever the next text
// starts, and most do: the texts' starts, which bound a longer one, are read
// in a pass of their own only when such a text is met, so that the table is
// mostly read once.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>
#include <vector>

#include "dbase/DbfHeader.h"
#include "dbase/MemoFile.h"
#include "dbase/TableReading.h"
#include "files/PosixFile.h"
#include "files/Presence.h"
#include "files/ReadAhead.h"

class NoticeSink;

class TableScan
{
public:
    // The table at `path`, to be checked for the `required` columns when a
    // scan begins. Throws Exception when it cannot be opened.
    TableScan(const QString &path, const QStringList &required);
    ~TableScan();
    TableScan(const TableScan &) = delete;
    TableScan &operator=(const TableScan &) = delete;

    // The header as the scan read it: valid once a scan has begun.
    const DbfHeader &Header() const { return m_header; }

    // Calls visit(record, bytes) for each live record in file order, with
    // the file read-locked throughout; the header is read first. `texts`:
    // the visitor reads memo columns with Text(). Throws Exception on a
    // damaged record, before it is visited, or when the file is cut short
    // meanwhile.
    template <typename Visit>
    void Scan(bool texts, Visit &&visit);
    // The raw bytes, in the table's code page, of the memo column `field`
    // of the record being visited; valid until the next call. A damaged
    // text is told to `notices`, and what of it is readable returned.
    QByteArrayView Text(int record, int field, const char *bytes, NoticeSink &notices);

private:
    void Begin(bool texts);
    // Reads every record, a piece at a time, and calls each(record, bytes)
    // for the live ones. Each pass has its buffer: the starts' pass may run
    // in the middle of another.
    template <typename Each>
    void Pass(Each &&each) const;
    // The first blocks of the texts of every live record, sorted.
    void GatherStarts();

    QString m_path;
    QStringList m_required;
    Presence m_presence;
    PosixFile m_dbf;
    DbfHeader m_header;
    std::unique_ptr<MemoFile> m_memo;
    QVector<const DbfField *> m_memoFields;
    quint64 m_memoBlocks = 0;             // when the scan began
    std::unique_ptr<ReadAhead> m_texts;   // the memo file read front to back
    std::vector<quint32> m_starts;
    bool m_startsKnown = false;   // then every record's pointers were checked
    size_t m_nextStartHint = 0;
    QByteArray m_text;   // what Text() returned, when it was read apart
};

template <typename Each>
void TableScan::Pass(Each &&each) const
{
    const qint64 length = m_header.recordLength;
    // A piece fits the processor's cache: it is read in, then read through.
    const qint64 perPiece = qMax<qint64>(1, ReadAhead::kPiece / length);
    const qint64 count = m_header.recordCount;
    ReadAhead file(m_dbf, m_header.headerLength + count * length, perPiece * length);
    for (qint64 first = 0; first < count; first += perPiece) {
        const qint64 n = qMin(perPiece, count - first);
        const QByteArrayView records = file.At(m_header.headerLength + first * length, n * length);
        if (records.size() < n * length)
            m_dbf.Shortened();
        for (qint64 i = 0; i < n; ++i) {
            const char *record = records.data() + i * length;
            if (!DbfHeader::IsDeleted(record))
                each(int(first + i), record);
        }
    }
}

template <typename Visit>
void TableScan::Scan(bool texts, Visit &&visit)
{
    FileLock lock(m_dbf, false);
    Begin(texts);
    Pass([&](int record, const char *bytes) {
        if (m_memo && !m_startsKnown)
            TableReading::CheckPointers(bytes, quint32(record), m_memoFields, *m_memo, m_memoBlocks, m_path);
        visit(record, bytes);
    });
}
