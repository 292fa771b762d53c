/*
 * Writes a whole table in one pass: the header is laid out from the columns, then each row is
 * encoded into one reused record buffer and written out at once. Memo texts go to a second output
 * as they are met, and the record keeps only the number of their first block. Both outputs are
 * committed at the end, once every row is written.
 */
#include "dbase/NewTable.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <memory>

#include "dbase/DbfHeader.h"
#include "dbase/MemoBlock.h"
#include "dbase/MemoFile.h"
#include "dbase/ValueEncoder.h"
#include "files/FileReplacement.h"

namespace NewTable {

namespace {

DbfHeader HeaderFor(const QVector<Column> &columns, quint32 count)
{
    DbfHeader h;
    int offset = 1;   // after the deletion flag
    for (const Column &c : columns) {
        DbfField f;
        f.name = c.name;
        f.type = c.type;
        f.length = c.type == 'M' ? 10 : c.type == 'D' ? 8 : c.width;
        f.offset = offset;
        // Columns lie one after the other: a C of 30, a D and an M start at 1, 31 and 39, and the
        // record takes 49 bytes.
        offset += f.length;
        h.memoKind = c.type == 'M' ? MemoKind::Dbase3 : h.memoKind;
        h.fields.append(f);
    }
    h.version = h.HasMemo() ? 0x83 : 0x03;
    h.recordCount = count;
    h.headerLength = 32 + 32 * int(columns.size()) + 1;
    h.recordLength = offset;
    h.languageDriver = 0x03;   // Windows-1252
    h.codePage = CodePage::Windows1252();
    return h;
}

}   // namespace

void Create(const QString &dbfPath, const QVector<Column> &columns, const QDate &date, int count,
            const std::function<QStringList(int)> &row)
{
    const DbfHeader header = HeaderFor(columns, quint32(count));
    const ValueEncoder encoder(header, header.memoKind, dbfPath);

    // Written as they are made, so that a large table needs little memory.
    FileReplacement dbfOut(dbfPath);
    dbfOut.Write(header.Bytes(date));
    const QFileInfo info(dbfPath);
    std::unique_ptr<FileReplacement> dbtOut;
    if (header.HasMemo()) {
        dbtOut = std::make_unique<FileReplacement>(info.path() + "/" + info.completeBaseName() + ".dbt");
        dbtOut->Write(MemoFile::NewHeader(header.memoKind, 1));
    }
    // Block 0 is the header, and a pointer of 0 means no memo.
    quint32 nextBlock = 1;
    // Byte 0 stays a space, the live flag. Every column is rewritten for each row, an empty memo
    // included, so nothing of the row before remains.
    QByteArray record(header.recordLength, ' ');
    for (int r = 0; r < count; ++r) {
        const QStringList values = row(r);
        for (int i = 0; i < header.fields.size(); ++i) {
            const DbfField &f = header.fields[i];
            if (f.IsNumber()) {
                // Given right-aligned or not: the encoder aligns it again.
                QString number = values.value(i);
                number.remove(QRegularExpression(QStringLiteral("^ +")));
                encoder.Place(i, number, record.data() + f.offset);
                continue;
            }
            if (!f.IsMemo()) {
                encoder.Place(i, values.value(i), record.data() + f.offset);
                continue;
            }
            const QByteArray text = encoder.Encode(i, values.value(i));
            quint32 block = 0;
            if (!text.isEmpty()) {
                const QByteArray blocks = MemoBlock::Blocks(header.memoKind, text, 512);
                dbtOut->Write(blocks);
                block = nextBlock;
                // A text that fills 1024 bytes from block 1 leaves block 3 as the next.
                nextBlock += quint32(blocks.size() / 512);
            }
            record.replace(f.offset, f.length, MemoFile::MakePointer(block, f.length, false));
        }
        dbfOut.Write(record);
    }
    dbfOut.Write(QByteArray(1, '\x1A'));
    if (dbtOut) {
        // Only now is the next free block known; the header written first said 1.
        dbtOut->WriteAt(0, MemoFile::NewHeader(header.memoKind, nextBlock));
        // Before the table, whose pointers need these blocks: if this throws, the table is not
        // committed.
        dbtOut->Commit();
    }
    dbfOut.Commit();
}

}   // namespace NewTable
