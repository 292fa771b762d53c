#pragma once
// The first sheet of a spreadsheet's own file, an OpenDocument sheet (.ods)
// or an Office Open XML workbook (.xlsx), turned into rows of cells as the
// sheet shows them: a number or a date is the text the sheet displays, not
// the value behind it. The zip is read by QuaZip and its XML by Qt's stream
// reader, one row at a time. Also names the other files a list is not
// (an old binary workbook, a picture, an archive) so that the import can say
// what the file is rather than print its bytes.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace SheetReader {

enum class Kind {
    Text,   // not recognised here: read as CSV or text
    Ods,
    Xlsx,
    OtherBinary,   // refused, with Refusal()
};

// What `bytes` hold, from their first bytes and, for a zip, the names of
// its files.
Kind KindOf(const QByteArray &bytes);

// Why a file of another binary kind cannot be imported, and how to save it
// so that it can, in French; `name` names the file.
QString Refusal(const QByteArray &bytes, const QString &name);

struct Row
{
    int line = 0;   // the sheet's row number, from 1
    QStringList cells;
};
using Take = std::function<void(Row &)>;

// Gives take() each row of the first sheet that holds something, in order;
// empty cells before a value are empty strings, those after the last value
// are left out. Throws Exception (French) when the file is damaged.
void Read(const QByteArray &bytes, Kind kind, const QString &name, const Take &take);

}   // namespace SheetReader
