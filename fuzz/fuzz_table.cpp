// libFuzzer target for the table and memo readers: the two exports, which
// read the files as they write, and the cursor (with a write on top of what
// it accepted). An input is a table file, optionally followed by
// kMemoSeparator and the bytes of its memo file. Whatever the bytes, the
// engine must either work or throw its Exception: no crash, hang or leak.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

#include "FuzzFiles.h"
#include "catalogue/FilmTable.h"
#include "catalogue/Table.h"
#include "dbase/Notices.h"
#include "exchange/ExchangeFile.h"
#include "exchange/SpreadsheetExport.h"
#include "error/Exception.h"

namespace {

const QByteArray kMemoSeparator("\nFILMOREL-MEMO\n");

QString WorkDir()
{
    return FuzzWorkDir(QStringLiteral("fuzz-table"));
}

void Put(const QString &name, const QByteArray &bytes)
{
    FuzzPut(WorkDir(), name, bytes);
}

// The one-pass readings, before anything is written.
void Export()
{
    NoticeQueue notices;
    const QString table = WorkDir() + "/film.dbf";
    ExchangeFile::Export(table, WorkDir() + "/out.csv", notices);
    SpreadsheetFile spreadsheet(WorkDir() + "/out.xls");
    SpreadsheetExport::Write(table, spreadsheet);
}

void Exercise()
{
    Table t;
    t.SetDatabaseName(WorkDir());
    t.SetTableName("film.dbf");
    t.SetActive(true);
    int films = 0;
    for (t.First(); !t.Eof() && films < 10000; t.Next(), ++films)
        for (const QString &column : FilmTable::ColumnNames())
            (void)t.FieldByName(column).AsString();
    // The look-up by bytes finds the title the walk reads, whatever the bytes.
    t.First();
    if (!t.Eof()) {
        const QString title = t.FieldByName("Film").AsString();
        const QVector<int> held = t.RecordsHolding("Film", title);
        if (held.isEmpty())
            abort();
        t.MoveTo(held.first());
        if (t.FieldByName("Film").AsString() != title)
            abort();
    }
    // A write on what was accepted: the memo allocator meets the damage too.
    t.First();
    t.Edit();
    t.FieldByName("Descrip").SetAsString(QStringLiteral("Une description réécrite"));
    t.FieldByName("Film").SetAsString(QStringLiteral("titre é"));
    t.Post();
    t.Insert();
    t.FieldByName("Descrip").SetAsString(QString(700, 'd'));
    t.Post();
    for (t.First(); !t.Eof(); t.Next())
        (void)t.FieldByName("Descrip").AsString();
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_table";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);

    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const int split = input.indexOf(kMemoSeparator);
    const QByteArray table = split < 0 ? input : input.left(split);
    Put("film.dbf", table);
    QFile::remove(WorkDir() + "/film.dbt");
    QFile::remove(WorkDir() + "/film.fpt");
    QFile::remove(WorkDir() + "/.film.dbf.journal");
    if (split >= 0) {
        const QByteArray memo = input.mid(split + kMemoSeparator.size());
        Put("film.dbt", memo);
        Put("film.fpt", memo);
    }
    for (void (*step)() : {Export, Exercise}) {
        try {
            step();
        } catch (const Exception &e) {
            // The refusal must say something.
            if (e.Message().isEmpty())
                __builtin_trap();
        }
    }
    return 0;
}
