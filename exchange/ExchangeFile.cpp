#include "exchange/ExchangeFile.h"

#include "files/ChunkedOutput.h"
#include "files/FileReplacement.h"
#include "catalogue/FilmTable.h"
#include "dbase/TableScan.h"
#include "catalogue/TextRules.h"
#include "files/CodePage.h"
#include "exchange/OdsWriter.h"
#include "platform/Exception.h"

#include <QBuffer>
#include <QIODevice>

#include <QByteArray>
#include <QVector>
#include <array>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ExchangeFile {

namespace {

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
    // Writes the value at `out`, each quote doubled, and returns the end:
    // room for three bytes a byte is needed. `special`: the value holds the
    // separator, a quote or a line end, and must be quoted.
    char *Convert(QByteArrayView value, char *out, bool *special) const
    {
        const char *p = value.data();
        const char *const end = p + value.size();
        bool found = false;
#if defined(__SSE2__)
        // Sixteen bytes at a time, the few that need care found by one mask;
        // what lies between them goes out sixteen bytes at a time too (the
        // bytes stored past it are written over by what follows).
        alignas(16) char spare[32] = {};
        while (end - p >= 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            const unsigned care = Care(block);
            if (care == 0) {
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out), block);
                out += 16;
            } else if (end - p >= 32) {
                out = Block(p, care, 16, out, &found);
            } else {
                std::memcpy(spare, p, 16);
                Tail(spare + 16, p + 16, int(end - p) - 16);
                out = Block(spare, care, 16, out, &found);
            }
            p += 16;
        }
        if (p < end) {
            const int n = int(end - p);
            if (n >= 4 && PlainTail(p, n, out)) {
                *special = found;
                return out + n;
            }
            Tail(spare, p, n);
            const unsigned care = Care(_mm_load_si128(reinterpret_cast<const __m128i *>(spare))) & ((1u << n) - 1);
            out = Block(spare, care, n, out, &found);
        }
#else
        while (p < end) {
            const auto b = static_cast<unsigned char>(*p++);
            if (b < 0x80 && b != ',' && b != '"' && b != '\r' && b != '\n')
                *out++ = char(b);
            else
                out = One(b, out, &found);
        }
#endif
        *special = found;
        return out;
    }
    // The room Convert() needs for a value of `size` bytes.
    static qsizetype Room(qsizetype size)
    {
        return size * 3 + 32;
    }

private:
#if defined(__SSE2__)
    // Copies the last 1 to 15 bytes of a value in a few fixed-size moves
    // (overlapping when need be) rather than a call for each short value.
    static void Tail(char *to, const char *from, int n)
    {
        if (n >= 8) {
            std::memcpy(to, from, 8);
            std::memcpy(to + n - 8, from + n - 8, 8);
        } else if (n >= 4) {
            std::memcpy(to, from, 4);
            std::memcpy(to + n - 4, from + n - 4, 4);
        } else if (n > 0) {
            to[0] = from[0];
            to[n / 2] = from[n / 2];
            to[n - 1] = from[n - 1];
        }
    }
    // The last 4 to 15 bytes of a value, when none needs care, written in
    // two overlapping moves each way: read straight from the value, not
    // through a spare block written just before (which the processor would
    // wait for).
    static bool PlainTail(const char *from, int n, char *to)
    {
        if (n >= 8) {
            const __m128i first = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(from));
            const __m128i last = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(from + n - 8));
            if ((Care(first) | Care(last)) & 0xFFu)
                return false;
            _mm_storel_epi64(reinterpret_cast<__m128i *>(to), first);
            _mm_storel_epi64(reinterpret_cast<__m128i *>(to + n - 8), last);
            return true;
        }
        quint32 first, last;
        std::memcpy(&first, from, 4);
        std::memcpy(&last, from + n - 4, 4);
        if ((Care(_mm_cvtsi32_si128(int(first))) | Care(_mm_cvtsi32_si128(int(last)))) & 0xFu)
            return false;
        std::memcpy(to, &first, 4);
        std::memcpy(to + n - 4, &last, 4);
        return true;
    }
    // The bytes of `block` that need care: outside ASCII, the separator, a
    // quote or a line end.
    static unsigned Care(__m128i block)
    {
        const __m128i signs = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8(',')), _mm_cmpeq_epi8(block, _mm_set1_epi8('"'))),
            _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(block, _mm_set1_epi8('\n'))));
        return unsigned(_mm_movemask_epi8(_mm_or_si128(block, signs)));
    }
    // The first `n` bytes at `q` (32 of them readable), those of `care`
    // converted one by one.
    char *Block(const char *q, unsigned care, int n, char *out, bool *found) const
    {
        int i = 0;
        while (care != 0) {
            const int k = __builtin_ctz(care);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out),
                             _mm_loadu_si128(reinterpret_cast<const __m128i *>(q + i)));
            out += k - i;
            out = One(static_cast<unsigned char>(q[k]), out, found);
            i = k + 1;
            care &= care - 1;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_loadu_si128(reinterpret_cast<const __m128i *>(q + i)));
        return out + (n - i);
    }
#endif
    // A byte that needs care: a quote doubled, a sign noted, any other
    // byte outside ASCII as UTF-8.
    char *One(unsigned char b, char *out, bool *found) const
    {
        if (b < 0x80) {
            if (b == '"')
                *out++ = '"';
            *found = true;
            *out++ = char(b);
            return out;
        }
        std::memcpy(out, m_bytes[b].data(), 3);
        return out + m_size[b];
    }

    std::array<std::array<char, 3>, 256> m_bytes{};
    std::array<char, 256> m_size{};
};

// A value from the bytes a table holds: an apostrophe before what a
// spreadsheet would run (or what starts with one), quoted only when it
// must be, as spreadsheets write it back.
void AppendBytes(ChunkedOutput &out, QByteArrayView value, const CodePage &codePage, const Utf8Bytes &utf8)
{
    const bool escaped = (!value.isEmpty() && value.front() == '\'') || TextRules::LooksLikeFormula(value, codePage);
    char *const begin = out.Room(2 + Utf8Bytes::Room(value.size()));
    char *o = begin;
    if (escaped)
        *o++ = '\'';
    bool quoted = false;
    o = utf8.Convert(value, o, &quoted);
    if (quoted) {
        // Seldom: the opening quote goes in front of what is written.
        std::memmove(begin + 1, begin, size_t(o - begin));
        *begin = '"';
        o[1] = '"';
        o += 2;
    }
    out.SetEnd(o);
}

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

QByteArray HeaderLine()
{
    return Headings().join(QLatin1Char(',')).toUtf8() + "\r\n";
}

// Without the blanks that a spreadsheet may add, drop or turn into
// no-break spaces (the "à" garbled ends in one).
QString Compact(QString text)
{
    text.remove(QChar(0xFEFF));
    text.remove(QChar(0xA0));
    text.remove(QLatin1Char(' '));
    return text;
}

int ExportCatalogue(const QString &tablePath, FileReplacement &file, NoticeSink &notices)
{
    TableScan table(tablePath, FilmTable::ColumnNames());
    ChunkedOutput lines(file);
    lines.Append(kByteOrderMark);
    lines.Append(HeaderLine());
    QVector<int> fields;
    std::unique_ptr<Utf8Bytes> utf8;
    int films = 0;
    table.Scan(true, [&](int number, const char *record) {
        // Looked up once the scan has read the header: the table may have
        // changed since it was opened.
        const DbfHeader &header = table.Header();
        if (fields.isEmpty()) {
            for (const QString &column : Columns())
                fields.append(header.FieldIndex(column));
            utf8 = std::make_unique<Utf8Bytes>(header.codePage);
        }
        ++films;
        const QVector<int> &columns = fields;
        for (int c = 0; c < columns.size(); ++c) {
            if (c > 0)
                lines.Append(",");
            const DbfField &field = header.fields[columns[c]];
            if (field.IsMemo()) {
                const QByteArrayView text = table.Text(number, columns[c], record, notices);
                AppendBytes(lines, text, header.codePage, *utf8);
            } else {
                AppendBytes(lines, field.ValueIn(record), header.codePage, *utf8);
            }
        }
        lines.Append("\r\n");
        lines.LineEnded();
    });
    lines.Flush();
    file.Commit();
    return films;
}

// A file replacement as the device that the zip writes to: the zip goes
// back to complete each entry's header once the entry is written.
class ReplacementDevice final : public QIODevice
{
public:
    explicit ReplacementDevice(FileReplacement &file) : m_file(file) { open(QIODevice::WriteOnly); }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_end; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        // After a failure the zip only tries to finish: nothing more goes out.
        if (m_failed)
            return -1;
        try {
            const qint64 at = pos();
            const qint64 inside = qBound<qint64>(0, m_end - at, size);
            if (inside > 0)
                m_file.WriteAt(at, QByteArray(data, inside));
            if (size > inside)
                m_file.Write(data + inside, size - inside);
            m_end = qMax(m_end, at + size);
        } catch (const Exception &e) {
            // Said by the zip's writer once it has stopped: an exception
            // must not cross the zip library's C code.
            m_failed = true;
            setErrorString(e.Message());
            return -1;
        }
        return size;
    }

private:
    FileReplacement &m_file;
    qint64 m_end = 0;
    bool m_failed = false;
};

int WriteOds(const QString &tablePath, QIODevice &device, NoticeSink &notices)
{
    TableScan table(tablePath, FilmTable::ColumnNames());
    OdsWriter sheet(device, QStringLiteral("Films"));
    sheet.AddRow(Headings());
    QVector<int> fields;
    QStringList cells;
    int films = 0;
    table.Scan(true, [&](int number, const char *record) {
        const DbfHeader &header = table.Header();
        if (fields.isEmpty())
            for (const QString &column : Columns())
                fields.append(header.FieldIndex(column));
        ++films;
        cells.clear();
        for (const int index : fields) {
            const DbfField &field = header.fields[index];
            const QByteArrayView bytes =
                field.IsMemo() ? table.Text(number, index, record, notices) : field.ValueIn(record);
            const QString value = header.codePage.Decode(bytes.data(), int(bytes.size()));
            if (const QChar bad = OdsWriter::Unwritable(value); !bad.isNull())
                throw Exception(
                    QStringLiteral("Le film « %1 » a dans sa colonne %2 un caractère de contrôle (U+%3) "
                                   "qu'un classeur .ods ne peut pas contenir ; export --csv le garde")
                        .arg(cells.value(0, value).left(60), field.name)
                        .arg(QString::number(bad.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0'))));
            // Its cells are texts already: only the import's one mark, a
            // leading apostrophe, needs one more in front.
            cells << (value.startsWith(QLatin1Char('\'')) ? QLatin1Char('\'') + value : value);
        }
        sheet.AddRow(cells);
    });
    sheet.Close();
    return films;
}

}   // namespace

int ExportOds(const QString &tablePath, const QString &path, NoticeSink &notices)
{
    FileReplacement file(path);
    ReplacementDevice device(file);
    const int films = WriteOds(tablePath, device, notices);
    file.Commit();
    return films;
}

int ExportOds(const QString &tablePath, int fd, NoticeSink &notices)
{
    // A pipe cannot go back: the file is made whole first.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const int films = WriteOds(tablePath, buffer, notices);
    FileReplacement file(fd, QStringLiteral("(sortie standard)"));
    file.Write(buffer.data());
    file.Commit();
    return films;
}

int Export(const QString &tablePath, const QString &path, NoticeSink &notices)
{
    FileReplacement file(path);
    return ExportCatalogue(tablePath, file, notices);
}

int Export(const QString &tablePath, int fd, NoticeSink &notices)
{
    FileReplacement file(fd, QStringLiteral("(sortie standard)"));
    return ExportCatalogue(tablePath, file, notices);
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

bool StartsLikeOne(QByteArrayView start)
{
    static const QByteArray line = HeaderLine();
    if (start.startsWith(QByteArrayView(kByteOrderMark)))
        start = start.sliced(3);
    // A spreadsheet that saved the file again may end its lines with LF.
    return start.startsWith(line) || start.startsWith(line.left(line.size() - 2) + '\n');
}

qsizetype HeaderBytes()
{
    return 3 + HeaderLine().size();
}

bool IsGarbledHeading(const QStringList &cells)
{
    static const QStringList garbled = [] {
        QStringList names;
        for (const QString &heading : Headings()) {
            const QByteArray utf8 = heading.toUtf8();
            names << Compact(CodePage::Windows1252().Decode(utf8.constData(), int(utf8.size())));
        }
        return names;
    }();
    if (cells.size() != garbled.size())
        return false;
    for (qsizetype c = 0; c < cells.size(); ++c) {
        QString cell = Compact(cells[c]);
        // The byte-order mark, garbled in its turn.
        if (c == 0 && cell.startsWith(QStringLiteral("ï»¿")))
            cell.remove(0, 3);
        if (cell != garbled[c])
            return false;
    }
    return true;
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
