#include "exchange/OdsWriter.h"

#include <QIODevice>
#include <QXmlStreamWriter>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include "platform/Exception.h"

namespace {

const QString kOffice = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QString kTable = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
const QString kText = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
const QString kManifest = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:manifest:1.0");
const char kMimeType[] = "application/vnd.oasis.opendocument.spreadsheet";

// A paragraph's text. A reader collapses blanks and drops them at a
// paragraph's ends: any blank but a single one between two other
// characters goes as a counted space, each tab as a tab.
void WriteParagraph(QXmlStreamWriter &xml, QStringView line)
{
    xml.writeStartElement(kText, QStringLiteral("p"));
    qsizetype i = 0;
    while (i < line.size()) {
        qsizetype j = i;
        while (j < line.size() && line[j] != u' ' && line[j] != u'\t')
            ++j;
        if (j > i)
            xml.writeCharacters(line.mid(i, j - i).toString());
        if (j == line.size())
            break;
        if (line[j] == u'\t') {
            xml.writeEmptyElement(kText, QStringLiteral("tab"));
            i = j + 1;
            continue;
        }
        qsizetype k = j;
        while (k < line.size() && line[k] == u' ')
            ++k;
        if (k - j == 1 && j > 0 && k < line.size() && line[k] != u'\t') {
            xml.writeCharacters(QStringLiteral(" "));
        } else {
            xml.writeEmptyElement(kText, QStringLiteral("s"));
            if (k - j > 1)
                xml.writeAttribute(kText, QStringLiteral("c"), QString::number(k - j));
        }
        i = k;
    }
    xml.writeEndElement();
}

}   // namespace

struct OdsWriter::Zip
{
    explicit Zip(QIODevice &out) : device(out), zip(&out) {}
    QIODevice &device;
    QuaZip zip;
    QuaZipFile entry;
    QXmlStreamWriter xml;

    [[noreturn]] void Fail() const
    {
        // The device's own reason (a full disk...), said as its writer says it.
        const QString reason = device.errorString();
        throw Exception(reason.isEmpty() ? QStringLiteral("Impossible d'écrire le classeur (erreur %1 de l'archive)")
                                               .arg(zip.getZipError())
                                         : reason);
    }
    void Open(const QString &name, bool compressed)
    {
        entry.setZip(&zip);
        const QuaZipNewInfo info(name);
        if (!entry.open(QIODevice::WriteOnly, info, nullptr, 0, compressed ? Z_DEFLATED : 0,
                        compressed ? Z_DEFAULT_COMPRESSION : 0))
            Fail();
    }
    void CloseEntry()
    {
        entry.close();
        if (entry.getZipError() != ZIP_OK)
            Fail();
    }
};

OdsWriter::OdsWriter(QIODevice &device, const QString &sheet) : m_zip(std::make_unique<Zip>(device))
{
    Zip &z = *m_zip;
    // The device stays open for its owner, who commits it.
    z.zip.setAutoClose(false);
    // Sizes in the local headers, no data descriptors: the mimetype entry
    // comes first, stored, with nothing around it, so that the file is
    // known by its first bytes.
    z.zip.setDataDescriptorWritingEnabled(false);
    if (!z.zip.open(QuaZip::mdCreate))
        z.Fail();
    z.Open(QStringLiteral("mimetype"), false);
    if (z.entry.write(kMimeType, qint64(sizeof kMimeType - 1)) != qint64(sizeof kMimeType - 1))
        z.Fail();
    z.CloseEntry();

    z.Open(QStringLiteral("META-INF/manifest.xml"), true);
    QXmlStreamWriter manifest(&z.entry);
    manifest.writeStartDocument();
    manifest.writeNamespace(kManifest, QStringLiteral("manifest"));
    manifest.writeStartElement(kManifest, QStringLiteral("manifest"));
    manifest.writeAttribute(kManifest, QStringLiteral("version"), QStringLiteral("1.2"));
    const auto fileEntry = [&](const QString &path, const QString &type) {
        manifest.writeEmptyElement(kManifest, QStringLiteral("file-entry"));
        manifest.writeAttribute(kManifest, QStringLiteral("full-path"), path);
        if (path == QLatin1String("/"))
            manifest.writeAttribute(kManifest, QStringLiteral("version"), QStringLiteral("1.2"));
        manifest.writeAttribute(kManifest, QStringLiteral("media-type"), type);
    };
    fileEntry(QStringLiteral("/"), QString::fromLatin1(kMimeType));
    fileEntry(QStringLiteral("content.xml"), QStringLiteral("text/xml"));
    manifest.writeEndDocument();
    z.CloseEntry();

    z.Open(QStringLiteral("content.xml"), true);
    z.xml.setDevice(&z.entry);
    z.xml.writeStartDocument();
    z.xml.writeNamespace(kOffice, QStringLiteral("office"));
    z.xml.writeNamespace(kTable, QStringLiteral("table"));
    z.xml.writeNamespace(kText, QStringLiteral("text"));
    z.xml.writeStartElement(kOffice, QStringLiteral("document-content"));
    z.xml.writeAttribute(kOffice, QStringLiteral("version"), QStringLiteral("1.2"));
    z.xml.writeStartElement(kOffice, QStringLiteral("body"));
    z.xml.writeStartElement(kOffice, QStringLiteral("spreadsheet"));
    z.xml.writeStartElement(kTable, QStringLiteral("table"));
    z.xml.writeAttribute(kTable, QStringLiteral("name"), sheet);
}

OdsWriter::~OdsWriter() = default;

QChar OdsWriter::Unwritable(const QString &cell)
{
    for (const QChar c : cell) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFFFE || u == 0xFFFF)
            return c;
    }
    return QChar();
}

void OdsWriter::AddRow(const QStringList &cells)
{
    QXmlStreamWriter &xml = m_zip->xml;
    xml.writeStartElement(kTable, QStringLiteral("table-row"));
    for (const QString &cell : cells) {
        xml.writeStartElement(kTable, QStringLiteral("table-cell"));
        xml.writeAttribute(kOffice, QStringLiteral("value-type"), QStringLiteral("string"));
        // A line ends at CR LF, LF or a lone CR.
        QStringView rest(cell);
        while (!rest.isEmpty()) {
            qsizetype end = 0;
            while (end < rest.size() && rest[end] != u'\r' && rest[end] != u'\n')
                ++end;
            WriteParagraph(xml, rest.left(end));
            if (end == rest.size())
                break;
            end += rest.mid(end).startsWith(u"\r\n") ? 2 : 1;
            rest = rest.mid(end);
            if (rest.isEmpty())   // the value ends with a line end: an empty last paragraph
                WriteParagraph(xml, rest);
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    if (xml.hasError())
        m_zip->Fail();
}

void OdsWriter::Close()
{
    Zip &z = *m_zip;
    z.xml.writeEndDocument();
    if (z.xml.hasError())
        z.Fail();
    z.CloseEntry();
    z.zip.close();
    if (z.zip.getZipError() != ZIP_OK)
        z.Fail();
}
