#pragma once
// How each kind of memo file stores one text in its blocks, written once for
// every reader and writer of the program: the engine, the check's raw
// reader, the pack and the new table's writer. The strict reader of the
// check and the lenient one of the engine differ in what they make of
// damage, not in how they read a block.
//   dBASE III  the text, then 1A 1A
//   dBASE IV   FF FF 08 00, the length with these 8 bytes (little-endian),
//              the text (which some writers end inside the length with 1A
//              or 1F)
//   FoxPro     the type (1: text) and the length (both big-endian), the text
// then padding up to the end of a block.
#include <QByteArray>
#include <QtGlobal>

#include "dbase/DbfHeader.h"

namespace MemoBlock {

// The bytes of the heads that dBASE IV and FoxPro put before a text.
constexpr int kHeadSize = 8;
// What ends a dBASE III text.
constexpr char kEndMark = '\x1A';

// What goes before and after the text.
QByteArray Head(MemoKind kind, qint64 textSize);
QByteArray Tail(MemoKind kind);
// The text as its blocks hold it, padded with NULs to whole blocks.
QByteArray Blocks(MemoKind kind, const QByteArray &text, quint32 blockSize);

// Where a text lies among the `available` bytes from its first block on,
// the one reading of every reader: a head with a length (FoxPro; dBASE IV
// when its signature is there) gives the text's size, within which a
// dBASE IV text ends at its first end mark; any other text runs up to its
// end mark, looked for no further than `markLimit` bytes. The readers
// differ only in what they make of a text that is not whole.
struct Text
{
    bool sized = false;     // read by the length in its head
    qint64 recorded = -1;   // sized: the length the head records (RecordedLength)
    qint64 from = 0;        // where the text starts among the bytes
    qint64 size = 0;        // its length; when not whole, what of it the bytes hold
    bool whole = false;     // its end lies among the bytes
    // The bytes it takes in the file with its head or its end marks, as far
    // as they are known: a text without its end has at least `size`.
    qint64 Stored() const { return sized ? kHeadSize + qMax<qint64>(0, recorded) : size + (whole ? 2 : 0); }
};
Text Find(MemoKind kind, const char *bytes, qint64 available, qint64 markLimit);

// False, with *bad, when the text holds a byte that would end it early.
bool CanHold(MemoKind kind, const QByteArray &text, char *bad);

}   // namespace MemoBlock
