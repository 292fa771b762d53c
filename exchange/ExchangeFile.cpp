#include "exchange/ExchangeFile.h"

#include "files/ChunkedOutput.h"
#include "files/FileReplacement.h"
#include "files/ReplacementDevice.h"
#include "catalogue/FilmTable.h"
#include "dbase/TableScan.h"
#include "catalogue/TextRules.h"
#include "files/CodePage.h"
#include "exchange/OdsWriter.h"
#include "loans/BookScan.h"
#include "error/Exception.h"

#include <QBuffer>
#include <QFileInfo>
#include <QHash>
#include <QIODevice>

#include <QByteArray>
#include <QVector>
#include <array>
#include <cstring>

namespace ExchangeFile {

namespace {

// Each byte of a single-byte code page as it goes into a CSV value: UTF-8,
// a quote doubled: the export's time is in this conversion.
class Utf8Bytes
{
public:
    explicit Utf8Bytes(const CodePage &codePage)
    {
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            const QByteArray utf8 = byte == '"' ? QByteArray("\"\"") : codePage.Decode(&byte, 1).toUtf8();
            m_size[b] = quint8(utf8.size());
            std::memcpy(m_bytes[b].data(), utf8.constData(), size_t(utf8.size()));
            m_special[b] = byte == ',' || byte == '"' || byte == '\r' || byte == '\n';
        }
    }
    // Writes the value at `out` and returns the end. `special`: the value
    // holds the separator, a quote or a line end, and must be quoted.
    char *Convert(QByteArrayView value, char *out, bool *special) const
    {
        const char *p = value.data();
        const char *const end = p + value.size();
        bool found = false;
        // Most of a description is plain ASCII: eight such bytes are copied
        // as they are, the others go through the table.
        while (end - p >= 8) {
            quint64 word;
            std::memcpy(&word, p, 8);
            if (Plain(word)) {
                std::memcpy(out, &word, 8);
                out += 8;
                p += 8;
                continue;
            }
            for (const char *const stop = p + 8; p < stop; ++p)
                out = One(static_cast<unsigned char>(*p), out, &found);
        }
        while (p < end)
            out = One(static_cast<unsigned char>(*p++), out, &found);
        *special = found;
        return out;
    }
    // The room Convert() needs for a value of `size` bytes: four written
    // for each, at most three of them kept.
    static qsizetype Room(qsizetype size) { return size * 4; }

private:
    char *One(unsigned char b, char *out, bool *found) const
    {
        std::memcpy(out, m_bytes[b].data(), 4);
        *found |= m_special[b];
        return out + m_size[b];
    }
    // No byte of `word` outside ASCII, the separator, a quote or a line end.
    static bool Plain(quint64 word)
    {
        constexpr quint64 kOnes = 0x0101010101010101u;
        constexpr quint64 kHighs = 0x8080808080808080u;
        // A byte of `x` is zero where (x - 1) borrows into its high bit.
        const auto zeroIn = [](quint64 x) { return (x - kOnes) & ~x; };
        const quint64 care = word | zeroIn(word ^ (kOnes * ',')) | zeroIn(word ^ (kOnes * '"'))
                             | zeroIn(word ^ (kOnes * '\r')) | zeroIn(word ^ (kOnes * '\n'));
        return (care & kHighs) == 0;
    }

    std::array<std::array<char, 4>, 256> m_bytes{};
    std::array<quint8, 256> m_size{};
    std::array<bool, 256> m_special{};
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
// Film and Dispo, among Columns().
constexpr int kTitle = 0;
constexpr int kBorrower = 4;

QByteArray HeaderLine()
{
    return Headings().join(QLatin1Char(',')).toUtf8() + "\r\n";
}

// The header of the files written before the loan book, still restored.
QByteArray EightColumnHeaderLine()
{
    return Headings().mid(0, 8).join(QLatin1Char(',')).toUtf8() + "\r\n";
}

// The day each film out was lent, by title, from the book's open entries:
// read once, before the table's pass.
class LoanDays
{
public:
    explicit LoanDays(const QString &tablePath)
    {
        for (const LoanEntry &entry : BookScan::Entries(QFileInfo(tablePath).absolutePath()))
            if (entry.Out())
                m_open.insert(entry.title, entry);
    }
    bool IsEmpty() const { return m_open.isEmpty(); }
    // ISO, or empty: a film at home, or lent to another than the book says
    // (changed elsewhere since the book last saw it).
    QString Of(const QString &title, const QString &borrower) const
    {
        if (borrower.isEmpty())
            return QString();
        const auto entry = m_open.constFind(title);
        return entry != m_open.constEnd() && entry->borrower == borrower ? entry->lent.toString(Qt::ISODate)
                                                                         : QString();
    }

private:
    QHash<QString, LoanEntry> m_open;
};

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
    const LoanDays loans(tablePath);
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
        lines.Append(",");
        // Without a book, no title is decoded: the pass stays a copy of bytes.
        if (!loans.IsEmpty()) {
            const auto text = [&](int c) {
                const QByteArrayView bytes = header.fields[columns[c]].ValueIn(record);
                return header.codePage.Decode(bytes.data(), int(bytes.size()));
            };
            lines.Append(loans.Of(text(kTitle), text(kBorrower)).toLatin1());
        }
        lines.Append("\r\n");
        lines.LineEnded();
    });
    lines.Flush();
    file.Commit();
    return films;
}

int WriteOds(const QString &tablePath, QIODevice &device, NoticeSink &notices)
{
    const LoanDays loans(tablePath);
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
        cells << loans.Of(Unescaped(cells[kTitle]), Unescaped(cells[kBorrower]));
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
    static const QStringList headings = {
        QStringLiteral("Titre"),       QStringLiteral("Qualité"), QStringLiteral("Son/Image"),
        QStringLiteral("Catégorie"),   QStringLiteral("Prêté à"), QStringLiteral("Rangement"),
        QStringLiteral("Description"), QStringLiteral("Affiche"), LoanHeading()};
    return headings;
}

const QString &LoanHeading()
{
    static const QString heading = QStringLiteral("Prêté le");
    return heading;
}

bool IsHeader(const QStringList &cells)
{
    return cells == Headings() || cells == Headings().mid(0, Columns().size());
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
    static const QByteArray eight = EightColumnHeaderLine();
    // A spreadsheet that saved the file again may end its lines with LF.
    for (const QByteArray &header : {line, eight})
        if (start.startsWith(header) || start.startsWith(header.left(header.size() - 2) + '\n'))
            return true;
    return false;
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
    if (cells.size() != garbled.size() && cells.size() != Columns().size())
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
