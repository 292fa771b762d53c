/*
 * Converts text between Qt strings and single-byte code pages, chosen by a table's language driver
 * byte. Bytes below 0x80 pass unchanged; the others go through a 128-entry table when decoding and
 * a 65,536-entry reverse table when encoding. The reverse tables are built once, on first use, and
 * live as long as the program, so a CodePage can hold plain pointers into them.
 */
#include "catalogue/CodePage.h"

#include <array>

#include "catalogue/CodePageTables.inc"

namespace {

using Reverse = std::array<unsigned char, 0x10000>;

// Inverts the upper half: the character at index 5 maps back to byte 0x85. Entries left at 0 mean
// the page has no byte for that character, which the encoders rely on.
Reverse MakeReverse(const char16_t *upper)
{
    Reverse r{};
    for (int i = 0; i < 128; ++i)
        r[upper[i]] = static_cast<unsigned char>(0x80 + i);
    return r;
}

const Reverse &Rev1252()
{
    static const Reverse r = MakeReverse(kCp1252);
    return r;
}
const Reverse &Rev850()
{
    static const Reverse r = MakeReverse(kCp850);
    return r;
}
const Reverse &Rev437()
{
    static const Reverse r = MakeReverse(kCp437);
    return r;
}

}   // namespace

CodePage CodePage::Windows1252()
{
    return CodePage("Windows-1252", kCp1252, Rev1252().data());
}

// Sets `*out` only when it returns true; an unknown driver leaves it as it was.
bool CodePage::FromLanguageDriver(unsigned char driver, CodePage *out)
{
    switch (driver) {
    // 0x00 says nothing; the program's own text is Windows ANSI, so is ours.
    case 0x00:
    case 0x03:
    case 0x57:
    case 0x58:
    case 0x59:
        *out = Windows1252();
        return true;
    case 0x02:
    case 0x0A:
    case 0x0E:
    case 0x10:
    case 0x12:
    case 0x14:
    case 0x16:
    case 0x1A:
    case 0x1D:
    case 0x25:
    case 0x37:
        *out = CodePage("DOS 850", kCp850, Rev850().data());
        return true;
    case 0x01:
    case 0x09:
    case 0x0B:
    case 0x0D:
    case 0x0F:
    case 0x11:
    case 0x15:
    case 0x18:
    case 0x19:
    case 0x1B:
        *out = CodePage("DOS 437", kCp437, Rev437().data());
        return true;
    default:
        return false;
    }
}

QString CodePage::Decode(const char *data, int size) const
{
    QString s(size, Qt::Uninitialized);
    QChar *d = s.data();
    for (int i = 0; i < size; ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        d[i] = b < 0x80 ? QChar(b) : QChar(m_upper[b - 0x80]);
    }
    return s;
}

bool CodePage::Encode(const QString &text, QByteArray *out, QString *bad) const
{
    // One byte per UTF-16 unit, the exact room EncodeInto needs, since it writes to `d` without
    // checking a size.
    out->resize(text.size());
    if (EncodeInto(text, out->data(), bad))
        return true;
    out->clear();
    return false;
}

bool CodePage::EncodeInto(const QString &text, char *d, QString *bad) const
{
    const QChar *s = text.constData();
    for (int i = 0; i < text.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c < 0x80) {
            d[i] = static_cast<char>(c);
            continue;
        }
        const unsigned char b = s[i].isSurrogate() ? 0 : m_reverse[c];
        // Zero can only mean "no such character" here, because U+0000 was already copied by the
        // ASCII branch.
        if (b == 0) {
            if (bad) {
                const bool pair = s[i].isHighSurrogate() && i + 1 < text.size() && s[i + 1].isLowSurrogate();
                *bad = text.mid(i, pair ? 2 : 1);
            }
            return false;
        }
        d[i] = static_cast<char>(b);
    }
    return true;
}

QByteArray CodePage::EncodeReplacing(const QString &text) const
{
    QByteArray out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (ch.isLowSurrogate())
            continue;   // its high half already gave one "?"
        const unsigned char b = c < 0x80 ? static_cast<unsigned char>(c) : (ch.isSurrogate() ? 0 : m_reverse[c]);
        // A real U+0000 also gives b == 0, so `c` is tested to keep it from becoming "?".
        out += (b == 0 && c != 0) ? '?' : static_cast<char>(b);
    }
    return out;
}
