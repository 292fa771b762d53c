/*
 * Writes the film table out as comma-separated UTF-8 text, one line per record under a line of
 * headings. Both Export functions only choose the destination and share one scan, which converts
 * the stored bytes straight to UTF-8 through a lookup table and hands them to the FileReplacement
 * in large pieces. Commit comes last, so an exception during the scan leaves before it is reached.
 * Headings and Columns are parallel lists, and Escaped and Unescaped apply to strings the
 * leading-apostrophe rule that the export applies to bytes.
 */
#include "catalogue/ExchangeFile.h"

#include "catalogue/FileReplacement.h"
#include "catalogue/FilmTable.h"
#include "catalogue/TableFile.h"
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
    // Decodes each of the 256 bytes once. A byte gives a single UTF-16 unit, hence at most three
    // bytes of UTF-8, which is what each slot holds.
    explicit Utf8Bytes(const CodePage &codePage)
    {
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            const QByteArray utf8 = codePage.Decode(&byte, 1).toUtf8();
            m_size[b] = char(utf8.size());
            std::memcpy(m_bytes[b].data(), utf8.constData(), size_t(utf8.size()));
        }
    }
    void Append(QByteArray &out, QByteArrayView value) const
    {
        const qsizetype at = out.size();
        // Makes room for the worst case, three bytes out for each byte in; the last resize cuts
        // off what was not used.
        out.resize(at + value.size() * 3);
        char *o = out.data() + at;
        for (const char c : value) {
            const auto b = static_cast<unsigned char>(c);
            if (b < 0x80) {
                *o++ = c;
            } else {
                // Copies a fixed three bytes whatever the length; `o` advances only by the real
                // size, so the next character overwrites the surplus. The worst-case room above
                // keeps this inside the buffer.
                std::memcpy(o, m_bytes[b].data(), 3);
                o += m_size[b];
            }
        }
        out.resize(o - out.data());
    }

private:
    std::array<std::array<char, 3>, 256> m_bytes{};
    std::array<char, 256> m_size{};
};

// The same value as AppendValue from the bytes a table holds.
void AppendBytes(QByteArray &out, QByteArrayView value, const CodePage &codePage, const Utf8Bytes &utf8)
{
    // The value is decoded for the formula test only when its first byte is '@' or lower, which
    // spares ordinary text starting with a letter a temporary string.
    const bool escaped =
        !value.isEmpty()
        && (value.front() == '\''
            || (static_cast<unsigned char>(value.front()) <= '@'
                && TextRules::LooksLikeFormula(codePage.Decode(value.data(), int(value.size())))));
    bool quote = false;
    // These four characters are ASCII, so they can be looked for in the stored bytes before any
    // conversion.
    for (const char c : value)
        if (c == ',' || c == '"' || c == '\r' || c == '\n') {
            quote = true;
            break;
        }
    if (quote)
        out += '"';
    // The apostrophe goes inside the quotes, as part of the value: 'a,b is written as "''a,b".
    if (escaped)
        out += '\'';
    if (!quote) {
        utf8.Append(out, value);
        return;
    }
    // Doubles each quote by copying the runs between them. For a"b the first turn copies a and
    // adds two quotes, the second copies b and sets `from` to 4, past the size of 3, which ends
    // the loop. `<=` also lets a value ending in a quote finish on an empty run.
    for (qsizetype from = 0; from <= value.size();) {
        qsizetype to = value.indexOf('"', from);
        if (to < 0)
            to = value.size();
        utf8.Append(out, value.sliced(from, to - from));
        if (to < value.size())
            out += "\"\"";
        from = to + 1;
    }
    out += '"';
}

int ExportCatalogue(const QString &tablePath, FileReplacement &file)
{
    const std::unique_ptr<TableFile> table = TableFile::OpenForScan(tablePath, FilmTable::ColumnNames());
    QByteArray buffer;
    // The extra 4096 bytes leave room for the record that crosses kChunk, as the size is only
    // checked after a whole record.
    buffer.reserve(kChunk + 4096);
    // The headings are joined without quoting, so none of them may contain a comma, a quote or a
    // line break.
    buffer += Headings().join(QLatin1Char(',')).toUtf8() + "\r\n";
    QVector<int> fields;
    std::unique_ptr<Utf8Bytes> utf8;
    int films = 0;
    table->Scan(true, [&](int number, const char *record) {
        // Looked up once the scan has read the header: the table may have
        // changed since it was opened.
        const DbfHeader &header = table->Header();
        // Empty only at the first record; the indexes then follow the order of Columns(), not that
        // of the table.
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
    // Writes what is left below kChunk, or just the headings when the table has no films.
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

// Must stay in step with Columns(), position by position: the fourth heading, "Catégorie", stands
// over the column "Type".
const QStringList &Headings()
{
    static const QStringList headings = {
        QStringLiteral("Titre"),    QStringLiteral("Qualité"),   QStringLiteral("Son/Image"),
        QStringLiteral("Catégorie"), QStringLiteral("Prêté à"),   QStringLiteral("Rangement"),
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
    // Takes off one apostrophe only, so a value that itself began with one, doubled by Escaped,
    // comes back intact.
    return value.startsWith(QLatin1Char('\'')) ? value.mid(1) : value;
}

}   // namespace ExchangeFile
