/*
 * Tells by its bytes whether a file is text, an .ods or .xlsx workbook or something else, and
 * turns the first sheet of a workbook into rows of shown text. KindOf gives the kind that Read
 * needs; Refusal words the French message for a file of no use. Both readers work alike: they open
 * the XML parts inside the zip held in memory, gather the cells of a row in a RowBuilder, charge
 * the row to a Budget, then hand it to the caller's `take`. Rows go out one at a time, so an
 * Exception can come after some were already taken.
 */
#include "exchange/SheetReader.h"

#include <QBuffer>
#include <QDate>
#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <cmath>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include "error/Exception.h"

namespace SheetReader {

namespace {

// The cells' text of one sheet stays within what the import keeps of a CSV
// file; past it, a few kilobytes of zip could make gigabytes of text.
constexpr qint64 kMaxText = qint64(256) << 20;
// A spreadsheet's own limits, past which a row or a column repeated by the
// file's counts is no longer a sheet but a way to fill the memory.
constexpr int kMaxRows = 1 << 20;
// A qint64 where the row limit is an int, because std::min compares it with 64-bit counts read
// from the file and wants both sides of one type.
constexpr qint64 kMaxColumns = 1 << 14;

// Compared whole with the archive's mimetype entry: a text document has such an entry too, with
// another type in it.
const QString kOdsType = QStringLiteral("application/vnd.oasis.opendocument.spreadsheet");

bool IsZip(const QByteArray &bytes)
{
    // The second signature is the end record of a zip, which comes first only in an archive
    // without any entry.
    return bytes.startsWith("PK\x03\x04") || bytes.startsWith(QByteArrayLiteral("PK\x05\x06"));
}

// The zip's file names, or an empty list when it does not open.
QStringList ZipNames(const QByteArray &bytes)
{
    QBuffer buffer;
    // The QByteArray is shared, not copied, so opening the same file several times costs no second
    // copy of it.
    buffer.setData(bytes);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdUnzip))
        return {};
    // An archive that opens but holds nothing gives an empty list as well; Refusal tells the two
    // apart by the signature.
    return zip.getFileNameList();
}

// A file of the zip, whole; throws when it is missing or unreadable.
// An entry whose compressed bytes are damaged, or whose recorded size is
// wrong, fails each read or reads nothing without being at its end; the XML
// reader takes that for "more later" and would ask again for ever. A failure is the end of the entry: the XML is then
// cut short, which the reader reports.
class EntryFile : public QuaZipFile
{
public:
    using QuaZipFile::QuaZipFile;
    // The XML reader asks this to choose between "wait for more" and "cut short"; once a read has
    // failed the answer stays yes, whatever the zip's own count of remaining bytes says.
    bool atEnd() const override { return m_failed || QuaZipFile::atEnd(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // A short read is normal and sets nothing: only an error, or zero bytes when some were
        // asked for, marks the end.
        const qint64 got = QuaZipFile::readData(data, maxSize);
        // The zip is in memory: nothing read is nothing more to come, also
        // when the entry's recorded size says otherwise.
        m_failed = m_failed || got < 0 || (got == 0 && maxSize > 0);
        return got < 0 ? 0 : got;
    }

private:
    bool m_failed = false;
};

// One part of the archive, opened for reading for as long as this object lives. The constructor
// either gives an open device or throws, so users need no test of their own.
class ZipEntry
{
public:
    // The members' order matters: each one is built on the address of the one before, and they are
    // destroyed in reverse, the entry before its zip and the zip before its buffer.
    ZipEntry(const QByteArray &bytes, const QString &entry, const QString &name) : m_zip(&m_buffer), m_file(&m_zip)
    {
        m_buffer.setData(bytes);
        if (!m_zip.open(QuaZip::mdUnzip) || !m_zip.setCurrentFile(entry) || !m_file.open(QIODevice::ReadOnly))
            throw Exception(
                QStringLiteral("Le classeur « %1 » est endommagé : sa partie « %2 » ne se lit pas ; ouvrez-le dans le "
                               "tableur et enregistrez-le à nouveau")
                    .arg(name, entry));
    }
    // Still owned by this object: declare the ZipEntry before the XML reader that uses it, as the
    // callers do, so that it outlives the reader.
    QIODevice *Device() { return &m_file; }

private:
    QBuffer m_buffer;
    QuaZip m_zip;
    EntryFile m_file;
};

// The reader's reason in the user's words: its own text is English.
QString Reason(const QXmlStreamReader &xml)
{
    switch (xml.error()) {
    case QXmlStreamReader::PrematureEndOfDocumentError:
        return QStringLiteral("le texte s'arrête avant sa fin");
    case QXmlStreamReader::UnexpectedElementError:
        return QStringLiteral("une balise inattendue");
    case QXmlStreamReader::NotWellFormedError:
    case QXmlStreamReader::CustomError:
    case QXmlStreamReader::NoError:
        break;
    }
    return QStringLiteral("balises ou caractères mal formés");
}

// The line in the message is one of the XML part, not a row of the sheet. Call it only after
// hasError(), while the reader still stands at the fault.
[[noreturn]] void Damaged(const QString &name, const QXmlStreamReader &xml)
{
    throw Exception(QStringLiteral("Le classeur « %1 » est endommagé (XML illisible à la ligne %2 : %3) ; ouvrez-le "
                                   "dans le tableur et enregistrez-le à nouveau")
                        .arg(name, QString::number(xml.lineNumber()), Reason(xml)));
}

// Keeps the rows' text within kMaxText.
class Budget
{
public:
    explicit Budget(const QString &name) : m_name(name) {}
    // Charged once for each row handed out, before `take` sees it, so a row repeated by a count
    // pays each time. Empty rows are not charged.
    void Spend(const QStringList &cells)
    {
        for (const QString &cell : cells)
            m_used += cell.size();
        // Row number 1048576 still passes; the next one throws.
        if (++m_rows > kMaxRows)
            throw Exception(QStringLiteral("Le classeur « %1 » a plus de %2 lignes : plus qu'une feuille n'en tient ; "
                                           "fichier refusé, rien n'est importé")
                                .arg(m_name, QString::number(kMaxRows)));
        if (m_used > kMaxText)
            throw Exception(QStringLiteral("Le classeur « %1 » contient plus de %2 millions de caractères : trop pour "
                                           "une liste de films ; fichier refusé, rien n'est importé")
                                .arg(m_name, QString::number(kMaxText >> 20)));
    }

private:
    QString m_name;
    qint64 m_used = 0;
    int m_rows = 0;
};

// Cells in order, with the empty ones before a value and none after the
// last; none past a sheet's last column.
class RowBuilder
{
public:
    // Only counts. The blanks become real cells when a value follows, so a long empty tail costs
    // no memory.
    void Empty(qint64 count) { m_pending = std::min(m_pending + count, kMaxColumns); }
    // After Empty(2), the text "A" gives three cells: two empty ones and "A". An empty text is
    // counted as one more blank instead of being stored.
    void Cell(const QString &text)
    {
        if (text.isEmpty()) {
            Empty(1);
            return;
        }
        // The pending count is left as it is, so once a value falls past the last column, those
        // after it in the row are dropped too and none slides left into a wrong column.
        if (m_cells.size() + m_pending >= kMaxColumns)
            return;
        for (; m_pending > 0; --m_pending)
            m_cells.append(QString());
        m_cells.append(text);
    }
    // Leaves the builder ready for another row: the blanks after the last value are forgotten and
    // the cells are moved out. A row without any value comes back as an empty list, which the
    // readers take as "nothing here".
    QStringList Take()
    {
        m_pending = 0;
        return std::exchange(m_cells, {});
    }

private:
    QStringList m_cells;
    qint64 m_pending = 0;
};

// ---- OpenDocument -------------------------------------------------------

const QString kTableNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
// Elements are matched by these addresses rather than by prefix, since a file is free to bind any
// prefix to them.
const QString kTextNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
const QString kOfficeNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");

qint64 Repeated(const QXmlStreamReader &xml, const QString &attribute)
{
    // A missing or unreadable attribute converts to 0, which then counts as a single one, as does
    // a negative count.
    const qint64 n = xml.attributes().value(kTableNs, attribute).toLongLong();
    return n > 0 ? n : 1;
}

// The text of a paragraph's inner elements: spaces, tabs, line breaks and
// spans as the sheet shows them; a note attached to the cell is not its text.
void ParagraphText(QXmlStreamReader &xml, QString *out)
{
    // Entered with the reader on a start tag, left on its matching end tag: every branch below
    // consumes its child up to the child's own end, so the first end tag seen here is that of the
    // element itself. The atEnd() test stops the loop on broken XML.
    while (xml.readNext() != QXmlStreamReader::EndElement && !xml.atEnd()) {
        if (xml.isCharacters()) {
            *out += xml.text();
        } else if (xml.isStartElement()) {
            const QStringView n = xml.name();
            if (xml.namespaceUri() == kTextNs && n == u"s") {
                // Without the attribute the conversion gives 0 and the clamp makes it one space; a
                // count of 3 gives three, and a huge one stops at 1000.
                const qint64 c = xml.attributes().value(kTextNs, QStringLiteral("c")).toLongLong();
                *out += QString(int(std::clamp<qint64>(c, 1, 1000)), QLatin1Char(' '));
                xml.skipCurrentElement();
            } else if (xml.namespaceUri() == kTextNs && n == u"tab") {
                *out += QLatin1Char('\t');
                xml.skipCurrentElement();
            } else if (xml.namespaceUri() == kTextNs && n == u"line-break") {
                *out += QLatin1Char('\n');
                xml.skipCurrentElement();
            } else if (xml.namespaceUri() == kOfficeNs && n == u"annotation") {
                xml.skipCurrentElement();
            } else {
                // A span, a link or the like: its text belongs to the paragraph, so it is read in
                // turn and added to the same string.
                ParagraphText(xml, out);
            }
        }
    }
}

// A cell's shown text: its paragraphs, one line each.
QString OdsCell(QXmlStreamReader &xml)
{
    // Taken before the first readNext(), which leaves the start tag and its attributes behind;
    // they are needed again at the end.
    const QXmlStreamAttributes attributes = xml.attributes();
    QString text;
    // Tells a cell that shows an empty paragraph, which stays empty, from a cell without any
    // paragraph, whose value attribute is used instead.
    bool paragraph = false;
    while (xml.readNext() != QXmlStreamReader::EndElement && !xml.atEnd()) {
        if (!xml.isStartElement())
            continue;
        if (xml.namespaceUri() == kTextNs && (xml.name() == u"p" || xml.name() == u"h")) {
            // A line break goes before each paragraph but the first: "A" and "B" give "A", a line
            // feed, "B", with nothing after the last.
            if (std::exchange(paragraph, true))
                text += QLatin1Char('\n');
            ParagraphText(xml, &text);
        } else {
            xml.skipCurrentElement();
        }
    }
    // A writer that leaves out the shown text still gives the value.
    if (!paragraph)
        for (const char *value : {"string-value", "value", "date-value", "time-value", "boolean-value"})
            if (const QStringView v = attributes.value(kOfficeNs, QLatin1String(value)); !v.isEmpty())
                return v.toString();
    return text;
}

void ReadOds(const QByteArray &bytes, const QString &name, const Take &take)
{
    ZipEntry content(bytes, QStringLiteral("content.xml"), name);
    QXmlStreamReader xml(content.Device());
    Budget budget(name);
    int line = 0;
    // Counts tables within tables, so that the end of an inner one does not pass for the end of
    // the sheet.
    int tableDepth = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.namespaceUri() == kTableNs && xml.name() == u"table") {
            if (--tableDepth == 0)
                break;   // the first sheet only
            continue;
        }
        // Groups of rows and header rows need no case of their own: the loop simply walks into
        // them and finds their rows.
        if (!xml.isStartElement() || xml.namespaceUri() != kTableNs)
            continue;
        if (xml.name() == u"table") {
            ++tableDepth;
        } else if (xml.name() == u"table-row" && tableDepth > 0) {
            // Read now, while the reader is still on the row's start tag; the loop over the cells
            // moves it on. The same holds for the column count and OdsCell below.
            const qint64 repeat = Repeated(xml, QStringLiteral("number-rows-repeated"));
            RowBuilder builder;
            while (xml.readNextStartElement()) {
                if (xml.namespaceUri() == kTableNs
                    && (xml.name() == u"table-cell" || xml.name() == u"covered-table-cell")) {
                    // The cap bounds the loop that repeats a filled cell; RowBuilder would drop
                    // the surplus anyway.
                    const qint64 columns =
                        std::min(Repeated(xml, QStringLiteral("number-columns-repeated")), kMaxColumns);
                    const QString text = OdsCell(xml);
                    if (text.isEmpty())
                        builder.Empty(columns);
                    else
                        for (qint64 c = 0; c < columns; ++c)
                            builder.Cell(text);
                } else {
                    xml.skipCurrentElement();
                }
            }
            Row row{0, builder.Take()};
            // An empty row is not handed out but still advances the number: with row 1 filled and
            // an empty row repeated 3 times, the next filled row is 5, as the sheet numbers it.
            if (row.cells.isEmpty()) {
                // The empty rows a sheet writes to its last row, repeated.
                line = int(std::min<qint64>(line + repeat, qint64(kMaxRows) * 2));
                continue;
            }
            // Each repetition is a row of its own with its own number. The count comes from the
            // file and is not capped here: Budget ends the loop by throwing.
            for (qint64 r = 0; r < repeat; ++r) {
                budget.Spend(row.cells);
                Row copy{++line, row.cells};
                take(copy);
            }
        }
    }
    if (xml.hasError())
        Damaged(name, xml);
}

// ---- Office Open XML ----------------------------------------------------

// Reads the whole of a part into `handle`, which sees each start element.
template <typename Handle>
void WalkPart(const QByteArray &bytes, const QString &entry, const QString &name, Handle &&handle)
{
    ZipEntry part(bytes, entry, name);
    QXmlStreamReader xml(part.Device());
    while (!xml.atEnd()) {
        // `handle` may move the reader on, as StringItem does, provided it stops at the end of the
        // element it was given; the walk resumes from there.
        if (xml.readNext() == QXmlStreamReader::StartElement)
            handle(xml);
    }
    if (xml.hasError())
        Damaged(name, xml);
}

// The text of a shared or inline string: its runs' <t>, without the
// phonetic guides some languages add.
QString StringItem(QXmlStreamReader &xml)
{
    QString text;
    // Starts at 1 for the item the reader is already in. Phonetic guides and texts are consumed
    // with their end tags and so never change the depth. Two runs, "Le " and "Cid", take it 1, 2,
    // 1, 2, 1, 0 and give "Le Cid".
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == u"rPh") {
                xml.skipCurrentElement();
            } else if (xml.name() == u"t") {
                text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
            } else {
                ++depth;
            }
        } else if (xml.isEndElement()) {
            --depth;
        }
    }
    return text;
}

// How a number is shown, from its style's number format.
struct NumberFormat
{
    enum Kind {
        General,
        Fixed,
        Percent,
        Date,
        Time,
        DateTime,
    } kind = General;
    int decimals = 0;
};

// `id` settles the built-in formats, which the file does not spell out; `code` is the file's own
// format text, empty if it has none. When the code says something clear it wins over the id,
// otherwise the id's answer stands.
NumberFormat FormatOf(int id, const QString &code)
{
    NumberFormat f;
    if ((id >= 14 && id <= 17) || (id >= 27 && id <= 36) || (id >= 50 && id <= 58))
        f.kind = NumberFormat::Date;
    else if (id == 22)
        f.kind = NumberFormat::DateTime;
    else if ((id >= 18 && id <= 21) || (id >= 45 && id <= 47))
        f.kind = NumberFormat::Time;
    else if (id == 1 || id == 3)
        f.kind = NumberFormat::Fixed;
    else if (id == 2 || id == 4)
        f = {NumberFormat::Fixed, 2};
    else if (id == 9)
        f.kind = NumberFormat::Percent;
    else if (id == 10)
        f = {NumberFormat::Percent, 2};
    if (code.isEmpty())
        return f;
    // A format of its own: quoted text and colours aside, its letters say
    // whether it shows a date or a time, its zeros how many decimals.
    static const QRegularExpression literal(QStringLiteral("\"[^\"]*\"|\\[[^\\]]*\\]|\\\\.|_.|\\*."));
    // Without this the "s" of a quoted " jours" would pass for seconds and the "d" of [Red] for a
    // day. With it, 0.0" jours" is left as 0.0: a fixed number with one decimal.
    const QString bare = QString(code).remove(literal).toLower();
    const bool date = bare.contains(QLatin1Char('y')) || bare.contains(QLatin1Char('d'));
    const bool time = bare.contains(QLatin1Char('h')) || bare.contains(QLatin1Char('s'));
    // Tested before the zeros, since a time format may hold some too, as in ss.00. The letter "m"
    // is not looked at: it stands for months as well as minutes.
    if (date || time)
        return {date && time ? NumberFormat::DateTime : date ? NumberFormat::Date : NumberFormat::Time, 0};
    const qsizetype point = bare.indexOf(QLatin1Char('.'));
    const int decimals = point < 0 ? 0 : int(bare.mid(point + 1).count(QLatin1Char('0')));
    if (bare.contains(QLatin1Char('%')))
        return {NumberFormat::Percent, decimals};
    if (bare.contains(QLatin1Char('0')) || bare.contains(QLatin1Char('#')))
        return {NumberFormat::Fixed, decimals};
    // A code such as "General" holds none of these signs and leaves the id's format in place.
    return f;
}

// A number as a French sheet shows it: a decimal comma.
QString Shown(const QString &raw, const NumberFormat &format, bool date1904)
{
    bool ok = false;
    const double value = raw.toDouble(&ok);
    // What is not a number is shown as the file has it.
    if (!ok)
        return raw;
    const auto decimal = [](QString text) { return text.replace(QLatin1Char('.'), QLatin1Char(',')); };
    switch (format.kind) {
    case NumberFormat::General:
        // Fifteen digits hide the noise of binary fractions: 0.30000000000000004 is shown as 0,3.
        return decimal(QString::number(value, 'g', 15));
    case NumberFormat::Fixed:
        return decimal(QString::number(value, 'f', format.decimals));
    case NumberFormat::Percent:
        return decimal(QString::number(value * 100, 'f', format.decimals)) + QLatin1Char('%');
    case NumberFormat::Date:
    case NumberFormat::Time:
    case NumberFormat::DateTime: {
        if (value < 0 || value > 2958465)   // past 31/12/9999
            return decimal(QString::number(value, 'g', 15));
        // Serial numbers count days, and their fraction is the time. From 30/12/1899, 36526.75
        // gives 01/01/2000 and 18:00. This starting day fits dates from March 1900 on, because the
        // usual count includes a 29 February 1900 that never was. Workbooks with the 1904 setting
        // start at 0 on 1 January 1904.
        const QDate epoch = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
        const qint64 days = qint64(std::floor(value));
        const int seconds = int(std::lround((value - double(days)) * 86400)) % 86400;
        const QString day = epoch.addDays(days).toString(QStringLiteral("dd/MM/yyyy"));
        const QString time = QTime(0, 0).addSecs(seconds).toString(QStringLiteral("HH:mm"));
        return format.kind == NumberFormat::Date ? day : format.kind == NumberFormat::Time ? time : day + u' ' + time;
    }
    }
    return raw;
}

// "C12" → 2 (from 0); -1 when it is not a reference.
int ColumnOf(QStringView reference)
{
    int column = 0;
    qsizetype i = 0;
    for (; i < reference.size() && reference[i].isLetter(); ++i) {
        // Letters are digits in base 26 running from 1 to 26, without a zero: "AA" is 1 * 26 + 1 =
        // 27, so column 26 counted from 0.
        column = column * 26 + (reference[i].toUpper().unicode() - 'A' + 1);
        // Stopping here also keeps a long run of letters from overflowing the int. "XFD", the last
        // column, is exactly 16384 and passes.
        if (column > 16384)
            return -1;
    }
    return i == 0 ? -1 : column - 1;
}

// The parts are read in the order they depend on each other: the workbook names the first sheet's
// relation, the relations give its part, and the shared strings and styles must be complete before
// any cell that points into them.
void ReadXlsx(const QByteArray &bytes, const QString &name, const Take &take)
{
    const QStringList names = ZipNames(bytes);
    // The first sheet, as the workbook lists its sheets, and its part.
    QString firstId;
    bool date1904 = false;
    WalkPart(bytes, QStringLiteral("xl/workbook.xml"), name, [&](QXmlStreamReader &xml) {
        if (xml.name() == u"sheet" && firstId.isEmpty()) {
            // The relation's id carries a namespace prefix, so it is sought by local name; the
            // sheet's own number is called sheetId and does not match.
            for (const QXmlStreamAttribute &a : xml.attributes())
                if (a.name() == u"id")
                    firstId = a.value().toString();
        } else if (xml.name() == u"workbookPr") {
            const QStringView v = xml.attributes().value(QStringLiteral("date1904"));
            date1904 = v == u"1" || v == u"true";
        }
    });
    QString sheetPart;
    WalkPart(bytes, QStringLiteral("xl/_rels/workbook.xml.rels"), name, [&](QXmlStreamReader &xml) {
        if (xml.name() == u"Relationship" && xml.attributes().value(QStringLiteral("Id")) == firstId) {
            const QString target = xml.attributes().value(QStringLiteral("Target")).toString();
            // A target is either absolute or relative to the xl folder, while zip names have no
            // leading slash: "/xl/worksheets/sheet1.xml" and "worksheets/sheet1.xml" both become
            // "xl/worksheets/sheet1.xml".
            sheetPart = target.startsWith(u'/') ? target.mid(1) : QStringLiteral("xl/") + target;
        }
    });
    if (sheetPart.isEmpty() || !names.contains(sheetPart))
        throw Exception(QStringLiteral("Le classeur « %1 » n'a pas de feuille lisible ; ouvrez-le dans le tableur et "
                                       "enregistrez-le à nouveau")
                            .arg(name));

    QStringList shared;
    // The part is optional: a workbook of numbers alone may do without it.
    if (names.contains(QStringLiteral("xl/sharedStrings.xml")))
        WalkPart(bytes, QStringLiteral("xl/sharedStrings.xml"), name, [&](QXmlStreamReader &xml) {
            // An empty item is added too, since cells point to strings by position and a gap would
            // shift all those after it.
            if (xml.name() == u"si")
                shared.append(StringItem(xml));
        });
    // Each style's number format, in the order cells name them.
    QVector<NumberFormat> styles;
    if (names.contains(QStringLiteral("xl/styles.xml"))) {
        QHash<int, QString> codes;
        // Named cell styles hold xf elements as well, in another list; only those inside cellXfs
        // are what a cell's style number counts. Seeing that list end is why this part is not read
        // with WalkPart, which passes on start tags alone.
        bool inCellXfs = false;
        ZipEntry part(bytes, QStringLiteral("xl/styles.xml"), name);
        QXmlStreamReader xml(part.Device());
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == u"numFmt")
                codes.insert(xml.attributes().value(QStringLiteral("numFmtId")).toInt(),
                             xml.attributes().value(QStringLiteral("formatCode")).toString());
            else if (xml.name() == u"cellXfs")
                inCellXfs = xml.isStartElement();
            else if (xml.isStartElement() && inCellXfs && xml.name() == u"xf") {
                const int id = xml.attributes().value(QStringLiteral("numFmtId")).toInt();
                // For a built-in format the hash gives an empty code, and FormatOf goes by the id
                // alone. The file declares its own formats before this list, so `codes` is already
                // filled.
                styles.append(FormatOf(id, codes.value(id)));
            }
        }
        if (xml.hasError())
            Damaged(name, xml);
    }

    ZipEntry part(bytes, sheetPart, name);
    QXmlStreamReader xml(part.Device());
    Budget budget(name);
    int line = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != u"row")
            continue;
        const int number = xml.attributes().value(QStringLiteral("r")).toInt();
        // Rows left out of the file leave a gap in the numbers. A missing number, or one that does
        // not go forward, becomes the next line, so the numbers rise strictly.
        line = number > line ? number : line + 1;
        RowBuilder builder;
        int column = 0;
        while (xml.readNextStartElement()) {
            if (xml.name() != u"c") {
                xml.skipCurrentElement();
                continue;
            }
            const QXmlStreamAttributes a = xml.attributes();
            const int at = ColumnOf(a.value(QStringLiteral("r")));
            // Empty cells may be left out of the file. With A1 then C1, `column` is 1 when C1
            // gives 2: one blank is added, and `column` becomes 3.
            if (at > column)
                builder.Empty(at - column);
            // A cell without a usable reference, or with one that goes back, takes the next free
            // column.
            column = (at >= 0 ? std::max(at, column) : column) + 1;
            const QStringView type = a.value(QStringLiteral("t"));
            const int style = a.value(QStringLiteral("s")).toInt();
            QString raw, text;
            bool inlined = false;
            while (xml.readNextStartElement()) {
                if (xml.name() == u"v") {
                    raw = xml.readElementText();
                } else if (xml.name() == u"is") {
                    text = StringItem(xml);
                    inlined = true;
                } else {
                    // A formula is skipped here: its last computed result, stored beside it, is
                    // what gets shown.
                    xml.skipCurrentElement();
                }
            }
            if (inlined) {
            } else if (type == u"s") {
                bool ok = false;
                const int index = raw.toInt(&ok);
                // An index that is unreadable or out of range leaves the cell empty rather than
                // refusing the workbook.
                text = ok && index >= 0 && index < shared.size() ? shared[index] : QString();
            } else if (type == u"b") {
                text = raw == u"1" ? QStringLiteral("VRAI") : raw.isEmpty() ? QString() : QStringLiteral("FAUX");
            } else if (type == u"str" || type == u"e" || type == u"inlineStr" || type == u"d") {
                // Formula texts, error codes such as #N/A and ISO dates are already text and go
                // out unchanged.
                text = raw;
            } else if (!raw.isEmpty()) {
                // No type, or the number type. A style outside the list falls back to the general
                // format.
                text = Shown(raw, style >= 0 && style < styles.size() ? styles[style] : NumberFormat(), date1904);
            }
            builder.Cell(text);
        }
        Row row{line, builder.Take()};
        if (row.cells.isEmpty())
            continue;
        budget.Spend(row.cells);
        take(row);
    }
    if (xml.hasError())
        Damaged(name, xml);
}

}   // namespace

Kind KindOf(const QByteArray &bytes)
{
    // Must come before the search for a NUL: in UTF-16 every plain Latin letter has one, and such
    // a list would pass for a binary file.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return Kind::Text;
    if (IsZip(bytes)) {
        const QStringList names = ZipNames(bytes);
        if (names.contains(QStringLiteral("content.xml")) && names.contains(QStringLiteral("mimetype"))) {
            QBuffer buffer;
            buffer.setData(bytes);
            QuaZip zip(&buffer);
            if (zip.open(QuaZip::mdUnzip) && zip.setCurrentFile(QStringLiteral("mimetype"))) {
                QuaZipFile file(&zip);
                if (file.open(QIODevice::ReadOnly) && QString::fromLatin1(file.read(200)).trimmed() == kOdsType)
                    return Kind::Ods;
            }
        }
        // Reached by a zip that is not an .ods, including one whose mimetype entry could not be
        // read.
        if (names.contains(QStringLiteral("xl/workbook.xml")))
            return Kind::Xlsx;
        return Kind::OtherBinary;
    }
    // A text file holds no NUL; every binary format does, early.
    return bytes.left(4096).contains('\0') ? Kind::OtherBinary : Kind::Text;
}

// Meant for a file already known to be unreadable: when no signature matches, it still says
// "binary file", whatever the bytes are.
QString Refusal(const QByteArray &bytes, const QString &name)
{
    // The size is given because a signature may hold a NUL, as the TIFF ones do, where a plain C
    // string would end too soon.
    const auto starts = [&](const char *magic, int size) { return bytes.startsWith(QByteArray(magic, size)); };
    // The two byte orders of a TIFF picture: a NUL is one of their bytes.
    constexpr char kTiffLittle[] = {'I', 'I', '*', '\0'};
    constexpr char kTiffBig[] = {'M', 'M', '\0', '*'};
    const QString save = QStringLiteral("ouvrez la liste dans le tableur et enregistrez-la au format .ods, .xlsx ou "
                                        "CSV (UTF-8), puis importez ce fichier");
    // The advice to save from the spreadsheet holds unless a branch below replaces it, as for a
    // picture or an archive.
    QString what, how = save;
    if (starts("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) {
        what = QStringLiteral("un classeur .xls (format binaire d'avant 2007), que l'import ne lit pas");
    } else if (IsZip(bytes) && ZipNames(bytes).isEmpty() && !bytes.startsWith(QByteArrayLiteral("PK\x05\x06"))) {
        what = QStringLiteral("un fichier compressé (zip) endommagé ou incomplet");
        how = QStringLiteral("enregistrez la liste à nouveau (.ods, .xlsx ou CSV) et importez ce fichier");
    } else if (IsZip(bytes)) {
        const QStringList names = ZipNames(bytes);
        if (names.contains(QStringLiteral("word/document.xml")) || names.contains(QStringLiteral("content.xml")))
            what = QStringLiteral("un document de traitement de texte ou une présentation, pas un classeur");
        else
            what = QStringLiteral("une archive zip");
        if (!names.contains(QStringLiteral("content.xml")) && !names.contains(QStringLiteral("word/document.xml")))
            how = QStringLiteral("extrayez-en la liste (.ods, .xlsx ou CSV) et importez-la");
    } else if (starts("\x89PNG", 4) || starts("\xFF\xD8\xFF", 3) || starts("GIF8", 4) || starts("BM", 2)
               || starts("RIFF", 4) || starts(kTiffLittle, 4) || starts(kTiffBig, 4)) {
        what = QStringLiteral("une image");
        how = QStringLiteral("importez la liste des films (.ods, .xlsx ou CSV) ; une affiche se donne dans la "
                             "colonne Affiche de la liste");
    } else if (starts("%PDF", 4)) {
        what = QStringLiteral("un document PDF");
    } else if (starts("\x1F\x8B", 2) || starts("7z\xBC\xAF", 4) || starts("Rar!", 4) || starts("BZh", 3)
               || starts("\xFD"
                         "7zXZ",
                         5)) {
        what = QStringLiteral("une archive compressée");
        how = QStringLiteral("extrayez-en la liste (.ods, .xlsx ou CSV) et importez-la");
    } else if (!bytes.isEmpty() && (uchar(bytes[0]) == 0x03 || uchar(bytes[0]) == 0x83 || uchar(bytes[0]) == 0x8B)) {
        // A single byte is a thin clue, so it is tried only after the longer signatures have
        // failed.
        what = QStringLiteral("une table dBASE ou un autre fichier binaire, pas une liste");
    } else {
        what = QStringLiteral("un fichier binaire, pas une liste de texte");
    }
    return QStringLiteral("Le fichier « %1 » est %2 : %3").arg(name, what, how);
}

// Any other kind does nothing: no row and no error, so the caller must deal with text and refused
// files itself. As a throw may follow rows already given, what `take` gathers should count only
// once this returns.
void Read(const QByteArray &bytes, Kind kind, const QString &name, const Take &take)
{
    if (kind == Kind::Ods)
        ReadOds(bytes, name, take);
    else if (kind == Kind::Xlsx)
        ReadXlsx(bytes, name, take);
}

}   // namespace SheetReader
