/*
 * Converts between single-byte text and QString, one byte to one UTF-16 unit. Bytes below 0x80
 * pass unchanged both ways; the rest go through a 128-entry table for decoding and a 65,536-entry
 * reverse table for encoding. Each reverse table is built on first use and kept in a static, so
 * CodePage objects can hold bare pointers to it.
 */
#include "files/CodePage.h"

#include <array>

#include "files/CodePageTables.inc"

namespace {

using Reverse = std::array<unsigned char, 0x10000>;

Reverse MakeReverse(const char16_t *upper)
{
    Reverse r{};
    // Stored bytes start at 0x80, so 0 is free to mean "no such character": if upper[5] is U+2026,
    // r[0x2026] becomes 0x85.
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

CodePage CodePage::Dos850()
{
    return CodePage("DOS 850", kCp850, Rev850().data());
}

CodePage CodePage::Dos437()
{
    return CodePage("DOS 437", kCp437, Rev437().data());
}

QString CodePage::Decode(const char *data, int size) const
{
    QString s(size, Qt::Uninitialized);
    QChar *d = s.data();
    for (int i = 0; i < size; ++i) {
        // Where char is signed, a byte from 0x80 up would be negative and index before the table.
        const auto b = static_cast<unsigned char>(data[i]);
        d[i] = b < 0x80 ? QChar(b) : QChar(m_upper[b - 0x80]);
    }
    return s;
}

bool CodePage::Encode(const QString &text, QByteArray *out, QString *bad) const
{
    out->resize(text.size());
    if (EncodeInto(text, out->data(), bad))
        return true;
    // A failed EncodeInto has already written the characters before the bad one.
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
        // U+0000 also encodes to 0, so c is tested to keep it from becoming "?".
        out += (b == 0 && c != 0) ? '?' : static_cast<char>(b);
    }
    return out;
}
