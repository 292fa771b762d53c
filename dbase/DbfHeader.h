#pragma once
// The header of a dBASE table file: what the engine needs to find records and
// columns, parsed from bytes so that it can be checked (and fuzzed) alone.
#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>
#include <cstring>

#include "files/CodePage.h"

enum class MemoKind {
    None,
    Dbase3,   // .dbt, 512-byte blocks, text ends with 1A 1A
    Dbase4,   // .dbt, blocks open with FF FF 08 00 and a length
    FoxPro,   // .fpt, big-endian header and block headers
};

struct DbfField
{
    QString name;
    char type = 'C';
    int offset = 0;   // in the record, the deletion flag being byte 0
    int length = 0;
    bool binaryMemoPointer = false;   // a 4-byte little-endian block number

    bool IsMemo() const { return type == 'M'; }
    bool IsText() const { return type == 'C' || type == 'M'; }
    // A spreadsheet saving the table may turn an all-digit column (the
    // quality) into a number column: it is read and written as text too.
    bool IsNumber() const { return type == 'N' || type == 'F'; }
    // A date, as eight digits YYYYMMDD, or blank for none.
    bool IsDate() const { return type == 'D'; }
    // The value's bytes in `record`, as every reader takes them: the blanks
    // and NULs that pad it dropped, and a number's leading blanks (it stands
    // right-aligned). Not for a memo column, which holds a pointer.
    QByteArrayView ValueIn(const char *record) const
    {
        const char *p = record + offset;
        int size = length;
        // Most of a column is padding: skipped eight bytes at a time.
        for (quint64 word; size >= 8; size -= 8) {
            std::memcpy(&word, p + size - 8, 8);
            if (word != 0x2020202020202020ull && word != 0)
                break;
        }
        while (size > 0 && (p[size - 1] == ' ' || p[size - 1] == '\0'))
            --size;
        while (IsNumber() && size > 0 && *p == ' ') {
            ++p;
            --size;
        }
        return QByteArrayView(p, size);
    }
};

struct DbfHeader
{
    unsigned char version = 0;
    quint32 recordCount = 0;
    int headerLength = 0;
    int recordLength = 0;
    unsigned char languageDriver = 0;
    int languageDriverOffset = 29;
    CodePage codePage = CodePage::Windows1252();
    QVector<DbfField> fields;
    MemoKind memoKind = MemoKind::None;

    // Parses the start of a file of `fileSize` bytes; `head` holds at least
    // the whole header when the file has one. Throws Exception naming `path`.
    static DbfHeader Parse(const QByteArray &head, qint64 fileSize, const QString &path);

    // The date of last update as bytes 1 to 3 hold it: years since 1900,
    // kept within their byte.
    static QByteArray DateStamp(const QDate &day);
    // Bytes 1 to 7: that date and the record count, what every change that
    // adds or drops records rewrites.
    static constexpr int kStampAt = 1;
    static QByteArray Stamp(const QDate &day, quint32 recordCount);
    // The whole header of a new table in the dBASE III layout (32-byte field
    // descriptors), dated `day`: version, stamp, lengths, language driver,
    // the fields and the terminator.
    QByteArray Bytes(const QDate &day) const;

    // Bytes a header must have to be parsed fully (known after its first 32).
    static int HeaderLengthOf(const QByteArray &first32);

    // Why a table with this header cannot serve for the `required` columns:
    // one missing, or neither text nor number. Empty when none.
    QString ColumnFault(const QStringList &required, const QString &path) const;

    // The records past the count, judged as every part of the program judges
    // them: looked at up to the first byte that is no deletion flag (the end
    // mark); a live one among them means the count is wrong, deleted ones
    // are what an interrupted insert leaves. `bytes` starts where the counted
    // records end.
    struct PastCount
    {
        qint64 present = 0;   // records up to the end mark
        bool live = false;
    };
    PastCount RecordsPast(const char *bytes, qint64 size) const;

    // A record's first byte, its deletion flag: every reader and writer
    // tells a deleted record by this one test.
    static constexpr char kLive = ' ', kDeleted = '*';
    static bool IsDeleted(const char *record) { return record[0] == kDeleted; }

    int FieldIndex(const QString &name) const;   // case-insensitive, -1 if none
    int FieldIndex(QLatin1String name) const;    // the same, for a name written in the code
    bool HasMemo() const;
};
