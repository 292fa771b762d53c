// The child of the crash and two-program tests: changes the film table in a
// loop through the engine and prints a line after each change is confirmed
// (Post or Delete returned), until it is killed or done.
//
//   crash_writer loop DIR FIRST        ops FIRST, FIRST+1, ... forever
//   crash_writer fill DIR PREFIX COUNT COUNT films, each described twice
#include <QCoreApplication>
#include <cstdio>

#include "CrashOps.h"
#include "catalogue/Table.h"
#include "error/Exception.h"

namespace {

bool Find(Table &t, const QString &title)
{
    for (t.First(); !t.Eof(); t.Next())
        if (t.FieldByName("Film").AsString() == title)
            return true;
    return false;
}

void Say(const QByteArray &line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void Loop(Table &t, int first)
{
    Say("ready");
    for (int i = first;; ++i) {
        const CrashOp op = CrashOps::For(i);
        if (op.kind == CrashOp::Insert) {
            t.Insert();
            t.FieldByName("Film").SetAsString(op.title);
            t.FieldByName("Descrip").SetAsString(op.descrip);
            t.FieldByName("Ranger").SetAsString(op.dispo);
            t.Post();
        } else if (Find(t, op.title)) {
            if (op.kind == CrashOp::Edit) {
                t.Edit();
                t.FieldByName("Descrip").SetAsString(op.descrip);
                t.FieldByName("Dispo").SetAsString(op.dispo);
                t.Post();
            } else {
                t.Edit();
                t.Delete();
            }
        }
        Say(QByteArray::number(i));
    }
}

void Fill(Table &t, const QString &prefix, int count)
{
    for (int k = 0; k < count; ++k) {
        t.Insert();
        t.FieldByName("Film").SetAsString(prefix + QString::number(k));
        t.FieldByName("Descrip").SetAsString(CrashOps::Text(k, 1));
        t.Post();
        // Then rewrite the description of an earlier film of ours.
        if (k % 2 == 1 && Find(t, prefix + QString::number(k / 2))) {
            t.Edit();
            t.FieldByName("Descrip").SetAsString(CrashOps::Text(k / 2, 2));
            t.FieldByName("Dispo").SetAsString(prefix);
            t.Post();
        }
    }
    Say("done");
}

}   // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    try {
        Table t;
        t.SetDatabaseName(args.value(2));
        t.SetTableName("film.dbf");
        t.SetActive(true);
        if (args.value(1) == "loop")
            Loop(t, args.value(3).toInt());
        else if (args.value(1) == "fill")
            Fill(t, args.value(3), args.value(4).toInt());
        else
            return 2;
    } catch (const Exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
