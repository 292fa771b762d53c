#include "exchange/ExchangeFile.h"

#include "files/FileReplacement.h"
#include "catalogue/FilmTable.h"
#include "dbase/TableFile.h"
#include "catalogue/TextRules.h"

#include <QByteArray>
#include <QVector>
#include <array>
#include <cstring>

namespace ExchangeFile {

namespace {

// Written out in pieces of this size, so that the disk is already busy
// while the rest of the catalogue is read.
constexpr qsizetype kChunk = 1 << 20;

// Each byte of a single-byte code page as UTF-8, so that a table's bytes
// are converted without a string per value.
class Utf8Bytes
{
public:
    explicit Utf8Bytes(const CodePage &codePage)
    {
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            const QByteArray utf8 = codePage.Decode(&byte, 1).toUtf8();
            m_size[b] = char(utf8.size());
            std::memcpy(m_bytes[b].data(), utf8.constData(), size_t(utf8.size()));
        }
    }
    // Writes the value at `out`, each quote doubled when `quoted`, and
    // returns the end: room for three bytes a byte is needed.
    char *Convert(QByteArrayView value, bool quoted, char *out) const
    {
        const char *p = value.data();
        const char *const end = p + value.size();
        while (p < end) {
            // Plain ASCII eight bytes at a time: nearly every value is.
            if (end - p >= 8) {
                quint64 word;
                std::memcpy(&word, p, 8);
                if (!(word & kHigh) && !(quoted && Has(word, '"'))) {
                    std::memcpy(out, p, 8);
                    out += 8;
                    p += 8;
                    continue;
                }
            }
            const auto b = static_cast<unsigned char>(*p++);
            if (b < 0x80) {
                if (quoted && b == '"')
                    *out++ = '"';
                *out++ = char(b);
            } else {
                std::memcpy(out, m_bytes[b].data(), 3);
                out += m_size[b];
            }
        }
        return out;
    }
    // Whether one of the eight bytes of `word` is `c`.
    static bool Has(quint64 word, char c)
    {
        const quint64 x = word ^ (kLow * static_cast<unsigned char>(c));
        return (x - kLow) & ~x & kHigh;
    }
    static constexpr quint64 kLow = 0x0101010101010101ull;
    static constexpr quint64 kHigh = 0x8080808080808080ull;

private:
    std::array<std::array<char, 3>, 256> m_bytes{};
    std::array<char, 256> m_size{};
};

// Whether a value must be quoted: it holds the separator, a quote or a
// line end.
bool NeedsQuotes(QByteArrayView value)
{
    const char *p = value.data();
    const char *const end = p + value.size();
    for (; end - p >= 8; p += 8) {
        quint64 word;
        std::memcpy(&word, p, 8);
        if (Utf8Bytes::Has(word, ',') || Utf8Bytes::Has(word, '"') || Utf8Bytes::Has(word, '\r')
            || Utf8Bytes::Has(word, '\n'))
            return true;
    }
    for (; p < end; ++p)
        if (*p == ',' || *p == '"' || *p == '\r' || *p == '\n')
            return true;
    return false;
}

// A value from the bytes a table holds: an apostrophe before what a
// spreadsheet would run (or what starts with one), quoted only when it
// must be, as spreadsheets write it back.
void AppendBytes(QByteArray &out, QByteArrayView value, const CodePage &codePage, const Utf8Bytes &utf8)
{
    const bool escaped = !value.isEmpty()
                         && (value.front() == '\''
                             || (static_cast<unsigned char>(value.front()) <= '@'
                                 && TextRules::LooksLikeFormula(codePage.Decode(value.data(), int(value.size())))));
    const bool quoted = NeedsQuotes(value);
    const qsizetype at = out.size();
    out.resize(at + 3 + value.size() * 3);
    char *o = out.data() + at;
    if (quoted)
        *o++ = '"';
    if (escaped)
        *o++ = '\'';
    o = utf8.Convert(value, quoted, o);
    if (quoted)
        *o++ = '"';
    out.resize(o - out.constData());
}

int ExportCatalogue(const QString &tablePath, FileReplacement &file)
{
    const std::unique_ptr<TableFile> table = TableFile::OpenForScan(tablePath, FilmTable::ColumnNames());
    QByteArray buffer;
    buffer.reserve(kChunk + 4096);
    buffer += Headings().join(QLatin1Char(',')).toUtf8() + "\r\n";
    QVector<int> fields;
    std::unique_ptr<Utf8Bytes> utf8;
    int films = 0;
    table->Scan(true, [&](int number, const char *record) {
        // Looked up once the scan has read the header: the table may have
        // changed since it was opened.
        const DbfHeader &header = table->Header();
        if (fields.isEmpty()) {
            for (const QString &column : Columns())
                fields.append(header.FieldIndex(column));
            utf8 = std::make_unique<Utf8Bytes>(header.codePage);
        }
        ++films;
        for (int c = 0; c < fields.size(); ++c) {
            if (c > 0)
                buffer += ',';
            const DbfField &field = header.fields[fields[c]];
            if (field.IsMemo()) {
                const QByteArray text = table->ScanText(number, fields[c], record);
                AppendBytes(buffer, text, header.codePage, *utf8);
            } else {
                AppendBytes(buffer, field.ValueIn(record), header.codePage, *utf8);
            }
        }
        buffer += "\r\n";
        if (buffer.size() >= kChunk) {
            file.Write(buffer);
            buffer.resize(0);
        }
    });
    file.Write(buffer);
    file.Commit();
    return films;
}

}   // namespace

int Export(const QString &tablePath, const QString &path)
{
    FileReplacement file(path);
    return ExportCatalogue(tablePath, file);
}

int Export(const QString &tablePath, int fd)
{
    FileReplacement file(fd, QStringLiteral("(sortie standard)"));
    return ExportCatalogue(tablePath, file);
}

const QStringList &Headings()
{
    static const QStringList headings = {QStringLiteral("Titre"),       QStringLiteral("Qualité"),
                                         QStringLiteral("Son/Image"),   QStringLiteral("Catégorie"),
                                         QStringLiteral("Prêté à"),     QStringLiteral("Rangement"),
                                         QStringLiteral("Description"), QStringLiteral("Affiche")};
    return headings;
}

const QStringList &Columns()
{
    static const QStringList columns = {"Film", "Qualiter", "ImgSon", "Type", "Dispo", "Ranger", "Descrip", "Affiche"};
    return columns;
}

QString Escaped(const QString &value)
{
    if (value.startsWith(QLatin1Char('\'')) || (!value.isEmpty() && TextRules::LooksLikeFormula(value)))
        return QLatin1Char('\'') + value;
    return value;
}

QString Unescaped(const QString &value)
{
    return value.startsWith(QLatin1Char('\'')) ? value.mid(1) : value;
}

}   // namespace ExchangeFile
