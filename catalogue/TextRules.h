#pragma once
// What a text must be to go into a column of the film table, shared by
// everything that writes films (the windows now, an import later): the form
// the table keeps, and the checks that refuse a text with a French message
// naming the field, before anything is written.
#include <QByteArrayView>
#include <QString>

class CodePage;

namespace TextRules {

// The text as the table keeps it: composed (an "e" followed by a combining
// accent becomes "é", which is what the user meant and what the table can
// hold) and without the trailing blanks that a dBASE column drops. Titles
// and locations are compared and stored in this form.
QString Stored(const QString &text);
// Only the trailing blanks dropped: a poster's path names its file as the
// file system spells it.
QString WithoutTrailingBlanks(const QString &text);

// Empty when the text may go into a one-line column; else the message:
// a tab or a line break would split the line of the export, and other
// control characters are not text at all.
QString SingleLineFault(const QString &field, const QString &text);

// Empty unless the text holds a character that no code page of the table
// can store even once composed (a letter with an accent that has no
// precomposed form): the message shows it as typed, letter and accent.
QString CombinedCharacterFault(const QString &field, const QString &text);

// Whether the text holds a control character; tabs and line breaks are
// allowed where `multiline` (a description).
bool HasControl(const QString &text, bool multiline);

// Both checks of a one-line field, the first fault found.
QString OneLineFieldFault(const QString &field, const QString &text);

// Whether a spreadsheet opening a file that holds this value would run it
// as a formula ("=HYPERLINK(...)", "+cmd|' /C calc'!A0") rather than show
// it; plain titles that begin with a sign ("-30 degrés", "@home") are not.
bool LooksLikeFormula(const QString &value);
// The same for a value as bytes of a single-byte code page, as the exports
// read them: only a sign, a blank, a control or a letter outside ASCII (a
// no-break space is a blank) may begin a formula, so nearly every value is
// told by its first byte, without decoding it.
bool LooksLikeFormulaDecoded(QByteArrayView value, const CodePage &codePage);
inline bool LooksLikeFormula(QByteArrayView value, const CodePage &codePage)
{
    if (value.isEmpty())
        return false;
    const auto first = static_cast<unsigned char>(value.front());
    if (first != '=' && first != '+' && first != '-' && first != '@' && first > ' ' && first < 0x80)
        return false;
    return LooksLikeFormulaDecoded(value, codePage);
}

}   // namespace TextRules
