#pragma once
// A column's text as the bytes the table stores, or a refusal with a French
// message before anything is written: a character the code page lacks, a
// value wider than its column, a number column's form, a control character
// that ends a text in the memo format.
#include <QByteArray>
#include <QString>

#include "catalogue/DbfHeader.h"

class MemoFile;

QString TooLongMessage(const QString &value, const QString &column, int width);

class ValueEncoder
{
public:
    ValueEncoder(const DbfHeader &header, const MemoFile *memo, const QString &path);
    QByteArray Encode(int field, const QString &value) const;   // throws Exception
    // The value of a column that is not a memo, written into its place in a
    // record (`out`), padded with blanks; throws as Encode does.
    void Place(int field, const QString &value, char *out) const;

private:
    QByteArray EncodeNumber(const DbfField &f, const QString &value) const;
    const DbfHeader &m_header;
    const MemoFile *m_memo;
    const QString &m_path;
};
