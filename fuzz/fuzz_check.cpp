// libFuzzer target for the check and the pack on damaged tables. An input is
// a table file, optionally followed by kMemoSeparator and the bytes of its
// memo file (the seeds of fuzz_table). Whatever the bytes, the check must
// report or throw its Exception, and a pack that goes ahead must leave a
// table the engine opens: no crash, hang or leak.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdint>
#include <unistd.h>

#include "FuzzFiles.h"
#include "upkeep/Check.h"
#include "upkeep/Pack.h"
#include "catalogue/Table.h"
#include "error/Exception.h"

namespace {

const QByteArray kMemoSeparator("\nFILMOREL-MEMO\n");

QString WorkDir()
{
    return FuzzWorkDir(QStringLiteral("fuzz-check"));
}

void Put(const QString &name, const QByteArray &bytes)
{
    FuzzPut(WorkDir(), name, bytes);
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_check";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);

    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const int split = input.indexOf(kMemoSeparator);
    for (const QString &leftover : QDir(WorkDir()).entryList(QDir::Files | QDir::Hidden))
        QFile::remove(WorkDir() + "/" + leftover);
    Put("film.dbf", split < 0 ? input : input.left(split));
    if (split >= 0)
        Put("film.dbt", input.mid(split + kMemoSeparator.size()));
    const QString table = WorkDir() + "/film.dbf";
    bool damaged = true;
    try {
        damaged = false;
        for (const Check::Finding &finding : Check::Run(table)) {
            if (finding.text.isEmpty())
                __builtin_trap();
            damaged = damaged || finding.damage;
        }
    } catch (const Exception &e) {
        if (e.Message().isEmpty())
            __builtin_trap();
        damaged = true;
    }
    if (damaged)
        return 0;
    // A table the check finds sound is packed, and the packed table opens.
    try {
        Pack::Run(table);
    } catch (const Exception &e) {
        if (e.Message().isEmpty())
            __builtin_trap();
        return 0;
    }
    try {
        Table t;
        t.SetDatabaseName(WorkDir());
        t.SetTableName("film.dbf");
        t.SetActive(true);
        for (t.First(); !t.Eof(); t.Next())
            (void)t.FieldByName("Descrip").AsString();
    } catch (const Exception &) {
        __builtin_trap();   // the pack made a table the engine refuses
    }
    return 0;
}
