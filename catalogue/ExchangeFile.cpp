#include "catalogue/ExchangeFile.h"

#include "catalogue/FileReplacement.h"
#include "catalogue/Table.h"
#include "catalogue/TextRules.h"

#include <QByteArray>
#include <QVector>

namespace ExchangeFile {

namespace {

// Written out in pieces of this size, so that the disk is already busy
// while the rest of the catalogue is read.
constexpr qsizetype kChunk = 1 << 20;

void AppendValue(QByteArray &out, const QString &text)
{
    const QByteArray value = Escaped(text).toUtf8();
    // Quoted only when it must be, as spreadsheets write it back.
    bool quote = false;
    for (const char c : value)
        if (c == ',' || c == '"' || c == '\r' || c == '\n') {
            quote = true;
            break;
        }
    if (!quote) {
        out += value;
        return;
    }
    out += '"';
    for (const char c : value) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

void WriteCatalogue(Table &table, FileReplacement &file)
{
    QByteArray buffer;
    buffer.reserve(kChunk + 4096);
    buffer += Headings().join(QLatin1Char(',')).toUtf8() + "\r\n";
    // Looked up once the walk has begun: First() re-reads a table that
    // another program changed.
    table.First();
    QVector<Field> fields;
    for (const QString &column : Columns())
        fields.append(table.FieldByName(column));
    for (; !table.Eof(); table.Next()) {
        for (int c = 0; c < fields.size(); ++c) {
            if (c > 0)
                buffer += ',';
            AppendValue(buffer, fields[c].AsString());
        }
        buffer += "\r\n";
        if (buffer.size() >= kChunk) {
            file.Write(buffer);
            buffer.resize(0);
        }
    }
    file.Write(buffer);
    file.Commit();
}

}   // namespace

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
    return value.startsWith(QLatin1Char('\'')) ? value.mid(1) : value;
}

void Write(Table &table, const QString &path)
{
    FileReplacement file(path);
    WriteCatalogue(table, file);
}

void Write(Table &table, int fd)
{
    FileReplacement file(fd, QStringLiteral("(sortie standard)"));
    WriteCatalogue(table, file);
}

}   // namespace ExchangeFile
