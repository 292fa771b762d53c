// libFuzzer target for the import's reader: an input is the bytes of a file
// to import (CSV, tab-separated or the export's own lines, in UTF-8,
// UTF-16 or Windows-1252, a list of titles, an .ods or .xlsx sheet). Whatever the bytes, the reader must either give rows or
// throw its Exception with a message: no crash, hang or leak, and what it
// gives must hold together.
#include <QByteArray>
#include <QCoreApplication>
#include <cstdint>
#include <limits>

#include "exchange/SpreadsheetImport.h"
#include "error/Exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_import";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);

    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    try {
        const SpreadsheetImport::Sheet sheet = SpreadsheetImport::Parse(input, QStringLiteral("films.csv"));
        // Rows come in the file's order, after the header (a list of titles
        // has none: its first line is a title), and the file has no more
        // lines than its bytes.
        // Every value of a row reads back, and none past the header's columns.
        const int first = sheet.layout == SpreadsheetImport::Layout::Titles ? 0 : 1;
        int last = first;
        // A zipped sheet may repeat a row, or inflate a value, many times
        // over in a few bytes.
        const bool zipped = input.startsWith("PK");
        const int most = zipped ? std::numeric_limits<int>::max() : int(size) + 1;
        for (qsizetype row = 0; row < sheet.rows.size(); ++row) {
            const int line = sheet.rows.Line(row);
            if (line <= last || line > most)
                __builtin_trap();
            last = line;
            for (int column = 0; column < sheet.columns.size(); ++column)
                if (sheet.rows.Field(row, column).size()
                    > (zipped ? std::numeric_limits<qsizetype>::max() : qsizetype(size)))
                    __builtin_trap();
            if (!sheet.rows.Field(row, int(sheet.columns.size())).trimmed().isEmpty())
                __builtin_trap();
        }
        for (const auto &refused : sheet.refused)
            if (refused.first <= first || refused.first > most || refused.second.isEmpty())
                __builtin_trap();
        if (!sheet.columns.contains(QStringLiteral("Film")))
            __builtin_trap();
    } catch (const Exception &e) {
        // The refusal must say something.
        if (e.Message().isEmpty())
            __builtin_trap();
    }
    return 0;
}
