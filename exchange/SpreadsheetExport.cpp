#include "exchange/SpreadsheetExport.h"

#include "files/ChunkedOutput.h"
#include "files/CodePage.h"
#include "files/FileReplacement.h"
#include "catalogue/FilmTable.h"
#include "dbase/TableScan.h"
#include "catalogue/Table.h"
#include "catalogue/TextRules.h"
#include "error/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kSeparator[] = " \t ";

// The lines are made in Windows-1252; a file asked for in UTF-8 gets them
// converted as they go out.
std::unique_ptr<ChunkedOutput> OutputOf(FileReplacement &file, SpreadsheetFile::Encoding encoding)
{
    if (encoding == SpreadsheetFile::Encoding::Windows1252)
        return std::make_unique<ChunkedOutput>(file);
    return std::make_unique<ChunkedOutput>(file, [](QByteArrayView bytes) {
        return CodePage::Windows1252().Decode(bytes.data(), int(bytes.size())).toUtf8();
    });
}

// Whether any byte is below 0x20, eight bytes at a time: the export looks
// at every byte of the catalogue, and nearly always finds none.
bool AnyControl(const char *bytes, qsizetype size)
{
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 word;
        std::memcpy(&word, bytes + i, 8);
        if ((word - 0x2020202020202020ull) & ~word & 0x8080808080808080ull)
            return true;
    }
    for (; i < size; ++i)
        if (static_cast<unsigned char>(bytes[i]) < 0x20)
            return true;
    return false;
}

}   // namespace

SpreadsheetFile::SpreadsheetFile(const QString &path, Encoding encoding)
    : m_file(std::make_unique<FileReplacement>(path)), m_out(OutputOf(*m_file, encoding))
{}

SpreadsheetFile::SpreadsheetFile(int fd, Encoding encoding)
    : m_file(std::make_unique<FileReplacement>(fd, QStringLiteral("(sortie standard)"))),
      m_out(OutputOf(*m_file, encoding))
{}

SpreadsheetFile::~SpreadsheetFile() = default;

void SpreadsheetFile::WriteHeader()
{
    m_out->Append("Titre Film \t Qualit\xe9 Globale \t Son/Image \t Type \t Disponibilit\xe9 \t Rangement\r\n");
}

void SpreadsheetFile::WriteRecord(const QString &title, const QString &quality, const QString &source,
                                  const QString &category, const QString &availability, const QString &location)
{
    // Windows-1252 has one byte per character: the six values are encoded
    // one after the other into a buffer kept from record to record.
    const QString *fields[] = {&title, &quality, &source, &category, &availability, &location};
    qsizetype length = 0;
    for (const QString *field : fields)
        length += field->size();
    m_values.resize(length);
    QByteArrayView values[6];
    char *out = m_values.data();
    for (int i = 0; i < 6; ++i) {
        char *end = Encode(*fields[i], out, title);
        values[i] = QByteArrayView(out, end - out);
        out = end;
    }
    WriteRecord(values);
}

void SpreadsheetFile::WriteRecord(const QByteArrayView (&values)[6])
{
    // A value that a spreadsheet would run as a formula (stored by another
    // program: the import refuses them) goes out behind an apostrophe, the
    // spreadsheets' mark of a text, so that opening the file runs nothing.
    static const CodePage windows1252 = CodePage::Windows1252();
    bool formula[6];
    qsizetype length = 5 * 3 + 3;
    for (int i = 0; i < 6; ++i) {
        const QByteArrayView value = values[i];
        formula[i] = TextRules::LooksLikeFormula(value, windows1252);
        length += value.size() + (formula[i] ? 1 : 0);
    }
    char *out = m_out->Room(length);
    for (int i = 0; i < 6; ++i) {
        if (i > 0) {
            std::memcpy(out, kSeparator, 3);
            out += 3;
        }
        if (formula[i])
            *out++ = '\'';
        const qsizetype size = values[i].size();
        std::memcpy(out, values[i].data(), size);
        // A tab or a line end that another program stored would split the
        // film's columns or line: every control character goes out as a
        // blank (DEL splits nothing and is kept).
        if (AnyControl(out, size))
            for (char *c = out; c != out + size; ++c)
                if (static_cast<unsigned char>(*c) < 0x20)
                    *c = ' ';
        out += size;
    }
    std::memcpy(out, " \r\n", 3);
    m_out->SetEnd(out + 3);
    m_out->LineEnded();
}

char *SpreadsheetFile::Encode(const QString &text, char *out, const QString &title)
{
    QString bad;
    if (!CodePage::Windows1252().EncodeInto(text, out, &bad))
        throw Exception(QStringLiteral("Le film « %1 » contient le caractère « %2 », qui n'existe pas "
                                       "en Windows-1252 : le fichier n'a pas été écrit")
                            .arg(title, bad));
    return out + text.size();
}

void SpreadsheetFile::Close()
{
    m_out->Flush();
    m_file->Commit();
}

namespace SpreadsheetExport {

QString QualityStars(const QString &qualiter)
{
    if (qualiter == QLatin1String("1"))
        return QStringLiteral("*");
    if (qualiter == QLatin1String("2"))
        return QStringLiteral("**");
    if (qualiter == QLatin1String("3"))
        return QStringLiteral("***");
    if (qualiter == QLatin1String("4"))
        return QStringLiteral("****");
    return QString();
}

QString Availability(const QString &dispo)
{
    return dispo.isEmpty() ? QStringLiteral("Dispo") : dispo;
}

QString WithDefaultExtension(const QString &fileName, const QString &extension)
{
    const qsizetype nameStart = fileName.lastIndexOf(QLatin1Char('/')) + 1;
    if (fileName.indexOf(QLatin1Char('.'), nameStart) >= 0)
        return fileName;
    return fileName + QLatin1Char('.') + extension;
}

namespace {
void WriteCatalogue(Table &table, SpreadsheetFile &file)
{
    // The columns are looked up once the walk has begun: First() re-reads a
    // table another program changed, perhaps with its columns reordered.
    table.First();
    Field film = table.FieldByName("Film");
    Field qualiter = table.FieldByName("Qualiter");
    Field imgSon = table.FieldByName("ImgSon");
    Field type = table.FieldByName("Type");
    Field dispo = table.FieldByName("Dispo");
    Field ranger = table.FieldByName("Ranger");
    file.WriteHeader();
    for (; !table.Eof(); table.Next())
        file.WriteRecord(film.AsString(), QualityStars(qualiter.AsString()), imgSon.AsString(), type.AsString(),
                         Availability(dispo.AsString()), ranger.AsString());
    file.Close();
}
}   // namespace

int Write(const QString &tablePath, SpreadsheetFile &file)
{
    TableScan table(tablePath, FilmTable::ColumnNames());
    static const char *const kColumns[6] = {"Film", "Qualiter", "ImgSon", "Type", "Dispo", "Ranger"};
    static const char *const kStars[5] = {"", "*", "**", "***", "****"};
    const DbfField *columns[6] = {};
    bool windows1252 = true;
    int films = 0;
    file.WriteHeader();
    table.Scan(false, [&](int, const char *record) {
        // The columns are looked up once the scan has read the header: the
        // table may have changed since it was opened.
        if (!columns[0]) {
            for (int i = 0; i < 6; ++i)
                columns[i] = &table.Header().fields[table.Header().FieldIndex(QLatin1String(kColumns[i]))];
            windows1252 = table.Header().codePage == CodePage::Windows1252();
        }
        ++films;
        QByteArrayView values[6];
        for (int i = 0; i < 6; ++i)
            values[i] = columns[i]->ValueIn(record);
        if (!windows1252) {
            // Another code page: through the text, as the windows write it.
            QString texts[6];
            for (int i = 0; i < 6; ++i)
                texts[i] = table.Header().codePage.Decode(values[i].data(), int(values[i].size()));
            file.WriteRecord(texts[0], QualityStars(texts[1]), texts[2], texts[3], Availability(texts[4]), texts[5]);
            return;
        }
        const QByteArrayView quality = values[1];
        values[1] = quality.size() == 1 && quality[0] >= '1' && quality[0] <= '4' ? kStars[quality[0] - '0'] : "";
        if (values[4].isEmpty())
            values[4] = "Dispo";
        file.WriteRecord(values);
    });
    file.Close();
    return films;
}

void Write(Table &table, const QString &path, SpreadsheetFile::Encoding encoding)
{
    SpreadsheetFile file(path, encoding);
    WriteCatalogue(table, file);
}

void Write(Table &table, int fd, SpreadsheetFile::Encoding encoding)
{
    SpreadsheetFile file(fd, encoding);
    WriteCatalogue(table, file);
}

}   // namespace SpreadsheetExport
