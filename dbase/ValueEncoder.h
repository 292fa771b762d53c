#pragma once
// A column's text as the bytes the table stores, or a refusal with a French
// message before anything is written: a character the code page lacks, a
// value wider than its column, a number column's form, a control character
// that ends a text in the memo format.
#include <QByteArray>
#include <QString>

#include "dbase/DbfHeader.h"

QString TooLongMessage(const QString &value, const QString &column, int width);

class ValueEncoder
{
public:
    // `memoKind`: the format of the memo file the texts go to.
    ValueEncoder(const DbfHeader &header, MemoKind memoKind, const QString &path);

    // Why a value cannot be stored as it is, the one check of every writer:
    // Encode says it in a sentence, the import in its report's words.
    enum class Fault {
        None,
        NotText,       // a column of another type, which the program does not write
        NotNumber,     // not a number, in a number column
        NotDate,       // not a day as YYYYMMDD, in a date column
        Character,     // a character the code page lacks (*bad)
        TooLong,       // wider than the column
        TooLongText,   // a memo text over MemoFile::kMaxText
        EndsText,      // a byte that ends a text in this memo format (*bad)
    };
    // The value's bytes in *bytes when it can be stored.
    Fault Check(int field, const QString &value, QByteArray *bytes, QString *bad) const;
    QByteArray Encode(int field, const QString &value) const;   // throws Exception
    // The value of a column that is not a memo, written into its place in a
    // record (`out`), padded with blanks; throws as Encode does.
    void Place(int field, const QString &value, char *out) const;

private:
    const DbfHeader &m_header;
    MemoKind m_memoKind;
    const QString &m_path;
};
