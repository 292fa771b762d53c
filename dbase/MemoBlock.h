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

// Whether the text whose first `available` bytes are at `bytes` is read by
// the length in its head (FoxPro, and dBASE IV when the block has its
// signature) rather than up to its end mark.
bool HasHead(MemoKind kind, const char *bytes, qint64 available);
// The text's length as its head records it; -1 when the head is cut short,
// and possibly negative in a damaged dBASE IV head.
qint64 RecordedLength(MemoKind kind, const char *bytes, qint64 available);
// Where a dBASE IV text really ends within its recorded length.
qsizetype Dbase4End(const char *text, qsizetype size);

// False, with *bad, when the text holds a byte that would end it early.
bool CanHold(MemoKind kind, const QByteArray &text, char *bad);

}   // namespace MemoBlock
