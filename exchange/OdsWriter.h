#pragma once
// A spreadsheet of one sheet, written as an OpenDocument file (.ods) row by
// row, every cell a text: a spreadsheet that opens and saves it keeps "007"
// and "3/5" as they are, where it would read a CSV's as a number and a
// date. The zip and its entries go out as they are made, never whole in
// memory.
#include <QString>
#include <QStringList>
#include <memory>

class QIODevice;

class OdsWriter
{
public:
    // Starts the file on `device`, which must be open for writing; nothing
    // else writes to it until Close(). `sheet` names the sheet's tab.
    OdsWriter(QIODevice &device, const QString &sheet);
    ~OdsWriter();
    OdsWriter(const OdsWriter &) = delete;
    OdsWriter &operator=(const OdsWriter &) = delete;

    // A character that an XML file cannot hold (a control character other
    // than tab and line ends), or none: such a cell cannot be written.
    static QChar Unwritable(const QString &cell);

    // One row of text cells. A line end in a cell makes a new paragraph of
    // it; blanks and tabs are kept as they are.
    void AddRow(const QStringList &cells);
    // Ends the sheet and the zip. Throws Exception (French) when the device
    // refused a write; the device's own error is then the reason.
    void Close();

private:
    struct Zip;
    std::unique_ptr<Zip> m_zip;
};
