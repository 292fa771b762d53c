#include "exchange/OdsWriter.h"

#include <QBuffer>
#include <QIODevice>
#include <QXmlStreamWriter>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include "error/Exception.h"

namespace {

const QString kOffice = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QString kTable = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
const QString kText = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
const QString kManifest = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:manifest:1.0");
const char kMimeType[] = "application/vnd.oasis.opendocument.spreadsheet";
constexpr qint64 kPiece = qint64(256) << 10;

// A paragraph's text. A reader collapses blanks and drops them at a
// paragraph's ends: any blank but a single one between two other
// characters goes as a counted space, each tab as a tab. The rest goes out
// in one piece. (Names are written with their prefixes, declared once on
// the document: the sheet's cells are most of the work.)
void WriteParagraph(QXmlStreamWriter &xml, QStringView line)
{
    xml.writeStartElement(QStringLiteral("text:p"));
    QString text;
    const auto flush = [&] {
        if (!text.isEmpty())
            xml.writeCharacters(text);
        text.clear();
    };
    qsizetype i = 0;
    while (i < line.size()) {
        const QChar c = line[i];
        if (c == u'\t') {
            flush();
            xml.writeEmptyElement(QStringLiteral("text:tab"));
            ++i;
        } else if (c == u' ') {
            qsizetype k = i;
            while (k < line.size() && line[k] == u' ')
                ++k;
            if (k - i == 1 && i > 0 && k < line.size() && line[k] != u'\t') {
                text += u' ';
            } else {
                flush();
                xml.writeEmptyElement(QStringLiteral("text:s"));
                if (k - i > 1)
                    xml.writeAttribute(QStringLiteral("text:c"), QString::number(k - i));
            }
            i = k;
        } else {
            qsizetype k = i;
            while (k < line.size() && line[k] != u' ' && line[k] != u'\t')
                ++k;
            text += line.mid(i, k - i);
            i = k;
        }
    }
    flush();
    xml.writeEndElement();
}

}   // namespace

struct OdsWriter::Zip
{
    explicit Zip(QIODevice &out) : device(out), zip(&out) {}
    QIODevice &device;
    QuaZip zip;
    QuaZipFile entry;
    // The XML gathers here and goes to the zip in large pieces: a small
    // write at a time would cost a compression call each.
    QBuffer pending;
    QXmlStreamWriter xml;

    [[noreturn]] void Fail() const
    {
        // The device's own reason (a full disk...), said as its writer says it.
        const QString reason = device.errorString();
        throw Exception(
            reason.isEmpty()
                ? QStringLiteral("Impossible d'écrire le classeur (erreur %1 de l'archive)").arg(zip.getZipError())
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
    void Flush()
    {
        if (pending.size() > 0 && entry.write(pending.data()) != pending.size())
            Fail();
        pending.buffer().clear();
        pending.seek(0);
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

    // The sheet may pass 4 GB, with descriptions of 16 MB.
    z.zip.setZip64Enabled(true);
    z.Open(QStringLiteral("content.xml"), true);
    z.pending.open(QIODevice::WriteOnly);
    z.xml.setDevice(&z.pending);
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
    xml.writeStartElement(QStringLiteral("table:table-row"));
    for (const QString &cell : cells) {
        xml.writeStartElement(QStringLiteral("table:table-cell"));
        xml.writeAttribute(QStringLiteral("office:value-type"), QStringLiteral("string"));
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
    if (m_zip->pending.size() >= kPiece)
        m_zip->Flush();
}

void OdsWriter::Close()
{
    Zip &z = *m_zip;
    z.xml.writeEndDocument();
    if (z.xml.hasError())
        z.Fail();
    z.Flush();
    z.CloseEntry();
    z.zip.close();
    if (z.zip.getZipError() != ZIP_OK)
        z.Fail();
}
