#pragma once
// An INI file read and written the way the Windows profile functions do it,
// because users edit the settings file by hand: section and key names match
// in any case, blanks around names and values do not count, and a write
// changes only the one line it concerns (or adds it), leaving comments,
// order, other sections and the file's line ends as they were.
//
// The file is single-byte Windows-1252 text. Every call reads the file
// afresh; nothing is cached, so edits made meanwhile are seen.
#include <QString>

class IniFile
{
public:
    explicit IniFile(QString path);

    // The value of the first matching key in the first matching section,
    // without surrounding blanks (and without one pair of surrounding quotes);
    // `def` when the file, the section or the key is absent.
    QString ReadString(const QString &section, const QString &key, const QString &def) const;

    // Writes "key=value", creating the file or the section when needed.
    // Throws Exception("Impossible d'écrire dans <path>") when the file cannot
    // be written; the old file then stays as it was. Characters that
    // Windows-1252 cannot hold are written as "?".
    void WriteString(const QString &section, const QString &key, const QString &value);

    // A whole number: zero is false, any other number true. Empty, absent or
    // not a number gives `def`. See ParseWholeNumberFlag.
    bool ReadBool(const QString &section, const QString &key, bool def) const;
    void WriteBool(const QString &section, const QString &key, bool value);   // "1" or "0"

    QString FileName() const { return m_path; }

private:
    QString m_path;
};

// The flag a text stands for when read as a whole number: decimal digits, or
// hexadecimal after "$", "0x" or "0X", each with an optional "+" or "-" in
// front. Any number of digits is accepted (only zero or not matters). Returns
// false in `ok` when the text is not such a number.
bool ParseWholeNumberFlag(const QString &text, bool *ok);
