#pragma once
// A table's files seen as bytes, read-only: what the consistency check and
// the pack read instead of opening the table through the engine, whose open
// would complete a leftover journal (a write) and refuses a damaged file
// outright rather than say what is wrong with it.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include "dbase/DbfHeader.h"

class RawTable
{
public:
    // Maps the table file; throws Exception (French) when it cannot be read or
    // is not a regular file. A damaged header does not throw: HeaderError()
    // says why it cannot be used.
    explicit RawTable(const QString &dbfPath);
    ~RawTable();
    RawTable(const RawTable &) = delete;
    RawTable &operator=(const RawTable &) = delete;

    const QString &Path() const { return m_path; }
    qint64 Size() const { return m_size; }
    const char *Bytes() const { return m_bytes; }

    bool HeaderOk() const { return m_headerError.isEmpty(); }
    const QString &HeaderError() const { return m_headerError; }
    const DbfHeader &Header() const { return m_header; }
    // Whole records the file holds after the header (may differ from the
    // header's count in a damaged table).
    qint64 RecordsInFile() const;
    // Records both the header announces and the file holds.
    int RecordsReadable() const;
    const char *Record(int index) const
    {
        return m_bytes + m_header.headerLength + qint64(index) * m_header.recordLength;
    }
    // Calls each(index, record) for every readable record that is not deleted.
    template <typename Each>
    void ForEachLive(Each &&each) const
    {
        for (int r = 0; r < RecordsReadable(); ++r)
            if (!DbfHeader::IsDeleted(Record(r)))
                each(r, Record(r));
    }

    // The records past the header's count (DbfHeader::RecordsPast).
    using PastCount = DbfHeader::PastCount;
    PastCount RecordsPastCount() const;

    // A character or number column's value as the engine reads it.
    QByteArray RawValue(const char *record, const DbfField &field) const;
    QString Text(const char *record, const DbfField &field) const;

    // The memo file beside the table, if the table has memo columns.
    bool HasMemo() const { return m_header.HasMemo(); }
    bool MemoOk() const { return m_memoError.isEmpty(); }
    const QString &MemoError() const { return m_memoError; }
    const QString &MemoPath() const { return m_memoPath; }
    MemoKind MemoFormat() const { return m_memoKind; }
    quint32 BlockSize() const { return m_blockSize; }
    qint64 MemoSize() const { return m_memoSize; }
    const char *MemoBytes() const { return m_memoBytes; }
    // Blocks that hold the memo file's header, before the first text.
    quint32 FirstDataBlock() const { return (512 + m_blockSize - 1) / m_blockSize; }

    // The memo pointer of a record: false when the bytes are not a pointer.
    static bool Pointer(const char *record, const DbfField &field, quint32 *block);

    // The text starting at `block`, read as the engine reads it, but looking
    // no further than `limit` bytes from its start (0: to the end of the
    // file). False with *why (French) when it is damaged: outside the file,
    // a length past the end, no end mark within the limit. `text` may be
    // null when only the damage matters.
    bool MemoText(quint32 block, qint64 limit, QByteArray *text, QString *why) const;

private:
    // A regular file mapped read-only (copied when it cannot be mapped).
    struct Mapping
    {
        void *address = nullptr;
        qint64 length = 0;
        QByteArray copy;
    };
    static const char *Map(const QString &path, Mapping &mapping, qint64 *size);

    QString m_path;
    Mapping m_map;
    qint64 m_size = 0;
    const char *m_bytes = nullptr;
    DbfHeader m_header;
    QString m_headerError;

    QString m_memoPath;
    Mapping m_memoMap;
    MemoKind m_memoKind = MemoKind::None;
    QString m_memoError;
    quint32 m_blockSize = 512;
    qint64 m_memoSize = 0;
    const char *m_memoBytes = nullptr;
};
