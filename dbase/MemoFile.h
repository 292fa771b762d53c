#pragma once
// The memo file of a table (.dbt or .fpt): reads a memo by its first block
// and writes new memos into blocks that no live record uses, so that a record
// always points at a complete text, whatever moment a crash strikes.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <map>
#include <memory>
#include <vector>

#include "dbase/DbfHeader.h"
#include "files/PosixFile.h"

class ReadAhead;

class MemoFile
{
public:
    // Opens and checks the memo file; throws Exception when it is missing or
    // its header is damaged.
    MemoFile(MemoKind kind, const QString &path);

    const QString &Path() const { return m_file.Path(); }
    MemoKind Kind() const { return m_kind; }
    PosixFile &File() { return m_file; }
    // The memo file that belongs to the table at `dbfPath` (same name, any
    // case of .dbt or .fpt, the header's kind first), with its kind; empty
    // when there is none.
    static QString Find(const QString &dbfPath, MemoKind headerKind, MemoKind *kind);
    // The block size that a memo file's first bytes give; 0 when impossible.
    static quint32 BlockSizeOf(MemoKind kind, const QByteArray &head);
    // The header's first field, the next free block, as the file stores it:
    // what every writer of texts puts there.
    static QByteArray NextFreeField(MemoKind kind, quint32 block);
    static quint32 NextFreeOf(MemoKind kind, const char *header);   // from its first 4 bytes
    // The header of a new memo file of 512-byte blocks.
    static QByteArray NewHeader(MemoKind kind, quint32 nextFree);

    // Blocks the file spans (the last one possibly partial).
    quint64 BlockCount() const;

    // Reads a record's memo pointer: true with *block (0 for no memo), or
    // false when the bytes are not a pointer.
    static bool ParsePointer(const char *bytes, int size, bool binary, quint32 *block);
    static QByteArray MakePointer(quint32 block, int size, bool binary);

    // The raw bytes of the text that starts at `block`, read no further than
    // `limit` blocks (0: the end of the file; the next text in use is a
    // good limit) nor than kMaxText bytes of text. A text without its end,
    // or whose length runs past those bounds, is returned as far as it is
    // readable, with *damage saying what is wrong. Throws when the block
    // lies outside the file.
    // kMaxText is the one limit of a description, for writing (longer ones
    // are refused) and reading alike: what is written is read back whole.
    static constexpr qint64 kMaxText = qint64(16) << 20;
    // What a format adds around a text (a length header, or the end mark).
    static constexpr qint64 kEnvelope = 8;
    QByteArray Read(quint32 block, quint32 limit, QString *damage) const;
    // The text at `block`, read through `reader` (a reading of this file),
    // when it ends within that block, sound, as Read() would return it
    // whatever its limit; a view of the reading's buffer, valid until its
    // next call. False otherwise: Read() then says why.
    bool ShortText(ReadAhead &reader, quint32 block, QByteArrayView *text) const;

    // Free-space bookkeeping: the extents that live records use, found from
    // the first blocks of their texts (sorted, each once).
    void ScanUsage(const std::vector<quint32> &starts);
    void ResetUsage();
    bool UsageKnown() const { return m_usageKnown; }
    void SetUsageKnown();
    void Release(quint32 block);

    // Writes the text into unused blocks (reused or appended) and returns the
    // first block. Not synced: call Sync() before a record points at it.
    quint32 Write(const QByteArray &text);
    void Sync();

    // Many texts written at once (the caller holds the table's lock until
    // EndBatch): the header's next free block and the file's length are
    // kept here, texts one after the other go out in one write, and the
    // header is written once, all by Sync.
    void BeginBatch();
    void EndBatch();

    // The file's length and header before a change writes its texts, to take
    // them back when the change fails before it is made: a refused change
    // leaves the file as it was.
    struct Mark
    {
        qint64 size = -1;
        QByteArray head;
    };
    Mark Remember() const;
    void RollBack(const Mark &mark);
    // A change begins: its first text remembers the file as it was, so that
    // a change that writes no text costs nothing.
    void BeginChange() { m_changeMark = Mark(); }
    const Mark &ChangeMark() const { return m_changeMark; }

private:
    quint32 FirstDataBlock() const;
    // *unended: where the reading of a dBASE III text without its end mark
    // stops (-1 for a text that has its end).
    quint32 ExtentOf(ReadAhead &reader, quint32 block, quint32 limit, qint64 fileSize, qint64 *unended) const;
    // `limit` (blocks, 0: none) bounds the search for a dBASE III text's
    // end, which cannot run into the next text of the file; `fileSize` is
    // the memo's length. The usage scan visits the texts in file order, so
    // that `reader` reads the file once, front to back.
    void MarkUsed(ReadAhead &reader, quint32 block, quint32 limit, qint64 fileSize);
    void EndUnendedTextsBefore(qint64 at);
    static qint64 ScanTextLength(ReadAhead &reader, qint64 at, qint64 maxBytes);
    quint32 NextFreeInHeader() const;
    quint32 Allocate(quint32 blocks);

    MemoKind m_kind;
    PosixFile m_file;
    quint32 m_blockSize = 512;
    bool m_usageKnown = false;
    std::map<quint32, quint32> m_used;   // first block -> number of blocks
    quint32 m_end = 0;                   // first block past every used extent
    quint32 m_packedUpTo = 0;            // no free block below this one
    bool m_packedKnown = false;
    // Text length in blocks -> no gap that long before this block: a batch
    // of texts does not search the same full stretch again for each one.
    // Only a release can open a gap; it forgets them.
    std::map<quint32, quint32> m_noGapBefore;
    // Texts in use that lost their end mark: first block -> where this
    // program stops reading them, and the end of their blocks. Other readers
    // read on to the next end mark, into whatever is written behind them.
    struct Unended
    {
        qint64 stop, blocksEnd;
    };
    std::map<quint32, Unended> m_unended;
    Mark m_changeMark;
    bool m_batch = false;
    quint32 m_batchNext = 0;      // the header's next free block, in a batch
    quint64 m_batchBlocks = 0;    // the file's length in blocks, in a batch
    bool m_batchHeader = false;   // the header is to be written
    qint64 m_pendingAt = 0;
    QByteArray m_pending;   // texts not yet written, from m_pendingAt
    void WritePending();
};
