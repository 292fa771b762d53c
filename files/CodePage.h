#pragma once
// The single-byte code pages the program's files are written in: the INI
// file's, and those a dBASE table can declare (dbase/DbfHeader says which
// language driver byte stands for which). Text is QString in the program and
// bytes of the file's code page on disk; conversion happens only here, at
// the file boundary.
#include <QByteArray>
#include <QString>

class CodePage
{
public:
    static CodePage Windows1252();
    static CodePage Dos850();
    static CodePage Dos437();

    QString Name() const { return QString::fromLatin1(m_name); }
    bool operator==(const CodePage &other) const { return m_upper == other.m_upper; }

    QString Decode(const char *data, int size) const;
    // Encodes the whole text or nothing: on a character the code page cannot
    // hold, returns false and sets *bad to that character.
    bool Encode(const QString &text, QByteArray *out, QString *bad) const;
    // The same into a buffer of text.size() bytes, for writers that build
    // large files without a string per value.
    bool EncodeInto(const QString &text, char *out, QString *bad) const;
    // Every character, with "?" for one the code page lacks (a surrogate
    // pair is one character): for files that store what they can, as INI
    // files do.
    QByteArray EncodeReplacing(const QString &text) const;

private:
    CodePage(const char *name, const char16_t *upper, const unsigned char *reverse)
        : m_name(name), m_upper(upper), m_reverse(reverse)
    {}
    const char *m_name;
    const char16_t *m_upper;          // bytes 0x80..0xFF
    const unsigned char *m_reverse;   // U+0000..U+FFFF -> byte, 0 = none (above 0x7F)
};
