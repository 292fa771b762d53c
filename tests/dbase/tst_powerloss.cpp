// A power loss after any write or sync of an insert, an edit, a delete, a
// batch or an export, or just after it returned: the program is stopped
// right there, the writes not yet synced reach the disk or not (every
// combination), a rename whose folder was not synced happened or not, and
// the files are reopened as at the next start, which may itself lose power
// while it completes a leftover journal. Each time the catalogue is whole:
// as before the change or as after it. Another program's change made
// between the crash and the restart is never lost, nor any film.
//
// Killing a process cannot show a missing sync (the kernel keeps what was
// written); dropping unsynced writes can.
#include <QDir>
#include <QFile>
#include <QMap>
#include <QtEndian>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>
#include <climits>
#include <optional>

#include "dbase/DbfHeader.h"
#include "files/DiskEvents.h"
#include "dbase/Journal.h"
#include "dbase/Notices.h"
#include "upkeep/Check.h"
#include "upkeep/Pack.h"
#include "upkeep/PackRecovery.h"
#include "exchange/SpreadsheetExport.h"
#include "dbase/TableFile.h"
#include "error/Exception.h"
#include "tests/support/Catalogue.h"
#include "tests/support/FileBytes.h"
#include "tests/support/Failures.h"
#include "tests/support/PowerLoss.h"

namespace {

// What the engine told the program's cursors, as the windows' queue holds it:
// each notice once for the run.
NoticeQueue &Told()
{
    static NoticeQueue told;
    return told;
}

using namespace PowerLossTest;

Film Sample(const QString &title, const QString &descrip)
{
    return {title, "/a/" + title + ".jpg", descrip, "Action", "r " + title, "DVD Rip", "2", QString()};
}

const QString kLong = QString("une description assez longue pour deux blocs. ").repeated(16);

void RunOperation(const QString &op, const QString &dir)
{
    Table t;
    t.SetDatabaseName(dir);
    t.SetTableName("film.dbf");
    t.SetActive(true);
    if (op == "export") {
        SpreadsheetExport::Write(t, QDir(dir).filePath("liste.xls"));
        return;
    }
    if (op == "pack") {
        t.SetActive(false);   // the pack wants the table to itself
        Pack::Run(QDir(dir).filePath("film.dbf"));
        return;
    }
    if (op == "insert") {
        AddFilm(t, Sample("nouveau", kLong));
        return;
    }
    if (op == "replace") {
        // As an import that replaces every film and adds two: its films are
        // the only westerns.
        QVector<QStringList> rows;
        for (const char *title : {"a", "b", "c", "d", "e"}) {
            Film film = Sample(title, QString("version importée de ") + title);
            film.category = "Western";
            rows << film.Values();
        }
        t.PostAll({"Film", "Affiche", "Descrip", "Type", "Ranger", "ImgSon", "Qualiter"}, rows, {"a", "b", "c"});
        return;
    }
    if (op == "batch") {
        // Two films added, "b" replaced by a new version.
        t.PostAll(
            {"Film", "Affiche", "Descrip", "Type", "Ranger", "ImgSon", "Qualiter"},
            {Sample("d", kLong).Values(), Sample("b", "nouvelle version").Values(), Sample("e", "court").Values()},
            {"b"});
        return;
    }
    t.First();
    t.Next();
    if (op == "edit") {
        // Title and loan lie in different sectors of the record: a torn
        // write shows.
        t.Edit();
        t.FieldByName("Film").SetAsString("b renommé");
        t.FieldByName("Descrip").SetAsString("réécrite " + kLong);
        t.FieldByName("Dispo").SetAsString("Paul");
        t.Post();
    } else if (op == "delete") {
        t.Edit();
        t.Delete();
    }
}

// What a reader finds: the films and the export file.
// With `records`, the header's count too, deleted records included: what a
// pack changes.
QString State(const QString &dir, bool records = false)
{
    QStringList lines;
    try {
        for (const Film &film : ReadAllFilms(dir, &Told()))
            lines << film.Values().join('|');
    } catch (const Exception &e) {
        lines << "ERREUR " + e.Message();
    }
    lines << "export: " + QString::fromLatin1(ReadAll(QDir(dir).filePath("liste.xls")));
    if (records)
        lines << "fiches: "
                     + QString::number(
                         qFromLittleEndian<quint32>(ReadAll(QDir(dir).filePath("film.dbf")).mid(4, 4).constData()));
    return lines.join('\n');
}

// Something the next start completes: a journal, or a pack's leftovers.
bool JournalLeft(const QString &dir)
{
    const QString table = QDir(dir).filePath("film.dbf");
    return ReadAll(Journal::PathFor(table)).startsWith("FLMJ") || !Pack::Leftovers(table).isEmpty();
}

// The program's start: an interrupted pack finished or undone, then the
// table opened (a leftover journal completed).
void OpenTable(const QString &dir)
{
    Pack::RecoverIfIdle(QDir(dir).filePath("film.dbf"), Told());
    Table t;
    t.SetNotices(Told());
    t.SetDatabaseName(dir);
    t.SetTableName("film.dbf");
    try {
        t.SetActive(true);
    } catch (const Exception &) {
        // A table refused at the start: State() says why.
    }
}

// Another dBASE program's change, made straight into the bytes of the first
// live record of `title`, the header's date left as it was (the worst case).
void ForeignChange(const QString &dir, const QString &change, const QStringList &titles)
{
    const QString path = QDir(dir).filePath("film.dbf");
    QByteArray bytes = ReadAll(path);
    const DbfHeader h = DbfHeader::Parse(bytes, bytes.size(), path);
    const DbfField &film = h.fields[h.FieldIndex("Film")];
    for (quint32 r = 0; r < h.recordCount; ++r) {
        const qint64 at = h.headerLength + qint64(r) * h.recordLength;
        if (bytes[at] == '*'
            || !titles.contains(QString::fromLatin1(bytes.mid(at + film.offset, film.length).trimmed())))
            continue;
        if (change == "append") {
            // A film added at the end, as a dBASE program adds one: the record
            // after the counted ones, the count, the end-of-file marker.
            const qint64 end = h.headerLength + qint64(h.recordCount) * h.recordLength;
            QByteArray record = bytes.mid(at, h.recordLength);
            record.replace(film.offset, film.length, QByteArray("ajouté ailleurs").leftJustified(film.length, ' '));
            const DbfField &type = h.fields[h.FieldIndex("Type")];
            record.replace(type.offset, type.length, QByteArray("Action").leftJustified(type.length, ' '));
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            file.resize(end);
            file.seek(end);
            file.write(record + "\x1A");
            file.seek(4);
            file.write(Le32(h.recordCount + 1));
        } else if (change == "delete") {
            Patch(path, at, "*");
        } else {
            const DbfField &f = h.fields[h.FieldIndex(change == "lend" ? "Dispo" : "Film")];
            Patch(path, at + f.offset, QByteArray(change == "lend" ? "Zoe" : "c autre").leftJustified(f.length, ' '));
        }
        return;
    }
}

}   // namespace

class TestPowerLoss : public QObject
{
    Q_OBJECT

private slots:
    void everyPointOfAChange_data();
    void everyPointOfAChange();
    void anotherProgramsChangeAfterACrash_data();
    void anotherProgramsChangeAfterACrash();
    void tornImportIsToldAsTheTableHoldsIt_data();
    void tornImportIsToldAsTheTableHoldsIt();
};

void TestPowerLoss::everyPointOfAChange_data()
{
    QTest::addColumn<QString>("op");
    for (const char *op : {"insert", "edit", "delete", "batch", "export", "pack"})
        QTest::newRow(op) << op;
}

namespace {
void MakeStart(const CatalogueDir &scratch)
{
    {
        auto t = scratch.Open();
        AddFilm(*t, Sample("a", "première"));
        AddFilm(*t, Sample("b", kLong));
        AddFilm(*t, Sample("c", "troisième"));
        // A deleted film, for the pack to drop.
        AddFilm(*t, Sample("z", "effacé"));
        t->Edit();
        t->Delete();
    }
    QFile f(scratch.File("liste.xls"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("ancienne liste");
}
}   // namespace

void TestPowerLoss::everyPointOfAChange()
{
    QFETCH(QString, op);
    CatalogueDir scratch;
    const QString dir = scratch.Path();
    MakeStart(scratch);
    const Files start = Snapshot(dir);
    const QString before = State(dir, op == "pack");
    const auto run = [&] { RunOperation(op, dir); };
    const int steps = StepsOf(dir, start, run);
    const QString after = State(dir, op == "pack");
    QVERIFY(after != before);
    QVERIFY(steps > 1);

    int cases = 0;
    // A reader after the restart finds the change whole or not at all; once
    // the change has returned, whole.
    const auto whole = [&](int stop, const QString &when, const QString &fates) {
        const QString found = State(dir, op == "pack");
        const bool returned = stop > steps;
        QVERIFY2(found == after || (!returned && found == before),
                 qPrintable(QString("%1, stopped after step %2 of %3%4, unsynced writes (0 lost, 1 whole, 2 torn): "
                                    "%5\n%6")
                                .arg(op)
                                .arg(stop)
                                .arg(steps)
                                .arg(when, fates, found)));
        // A restart after a plain crash has nothing to set aside.
        const QStringList notices = Told().Take();
        QVERIFY2(notices.isEmpty(), qPrintable(QString("%1, step %2: %3").arg(op).arg(stop).arg(notices.join(" "))));
        ++cases;
    };
    for (int stop = 1; stop <= steps + 1 && !QTest::currentTestFailed(); ++stop) {
        StopAt(stop, dir, start, run, [&](const QString &fates) {
            if (!JournalLeft(dir)) {
                whole(stop, QString(), fates);
                return;
            }
            // The restart completes the journal: it may lose power too.
            const Files crashed = Snapshot(dir);
            const int recoverySteps = StepsOf(dir, crashed, [&] { OpenTable(dir); });
            for (int again = 1; again <= recoverySteps + 1 && !QTest::currentTestFailed(); ++again)
                StopAt(
                    again, dir, crashed, [&] { OpenTable(dir); },
                    [&](const QString &fates2) {
                        whole(stop, QString(", then at step %1 of the restart (%2)").arg(again).arg(fates2), fates);
                    });
        });
    }
    qInfo() << op << steps << "stopping points," << cases << "disk states";
}

void TestPowerLoss::anotherProgramsChangeAfterACrash_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("title");
    for (const char *op : {"batch", "edit", "pack"}) {
        // "b" is the film the change replaces or edits.
        QTest::addRow("%s, b lent", op) << op << "lend"
                                        << "b";
        QTest::addRow("%s, c renamed", op) << op << "rename"
                                           << "c";
        QTest::addRow("%s, a deleted", op) << op << "delete"
                                           << "a";
    }
}

// Stopped at each point of an import's replacement (or an edit), the
// catalogue is changed by another program before the restart: after it, that
// change is there, and every film once.
void TestPowerLoss::anotherProgramsChangeAfterACrash()
{
    QFETCH(QString, op);
    QFETCH(QString, change);
    QFETCH(QString, title);
    CatalogueDir scratch;
    const QString dir = scratch.Path();
    MakeStart(scratch);
    const Files start = Snapshot(dir);
    const auto run = [&] { RunOperation(op, dir); };
    const int steps = StepsOf(dir, start, run);
    for (int stop = 1; stop <= steps + 1 && !QTest::currentTestFailed(); ++stop) {
        StopAt(stop, dir, start, run, [&](const QString &fates) {
            // What the other program sees, before the restart.
            QStringList titlesSeen;
            {
                const QString path = QDir(dir).filePath("film.dbf");
                const QByteArray bytes = ReadAll(path);
                const DbfHeader h = DbfHeader::Parse(bytes, bytes.size(), path);
                const DbfField &film = h.fields[h.FieldIndex("Film")];
                for (quint32 r = 0; r < h.recordCount; ++r) {
                    const qint64 at = h.headerLength + qint64(r) * h.recordLength;
                    if (bytes[at] != '*')
                        titlesSeen << QString::fromLatin1(bytes.mid(at + film.offset, film.length).trimmed());
                }
            }
            // Every reader sees each film once, at every moment.
            QVERIFY2(titlesSeen.count(title) <= 1 && titlesSeen.removeDuplicates() == 0,
                     qPrintable(QString("step %1 (%2): %3").arg(stop).arg(fates, titlesSeen.join(','))));
            // The edit may already show the film under its new title.
            ForeignChange(dir, change, QStringList{title, title + " renommé"});
            QMap<QString, Film> films;
            QStringList titles;
            const QString refused = Thrown([&] {
                for (const Film &film : ReadAllFilms(dir, &Told())) {
                    titles << film.title;
                    films.insert(film.title, film);
                }
            });
            QVERIFY2(refused.isEmpty(), qPrintable(QString("step %1 (%2): %3").arg(stop).arg(fates, refused)));
            Told().Take();
            const QString where = QString("%1 %2, step %3 of %4 (%5): %6")
                                      .arg(op, change)
                                      .arg(stop)
                                      .arg(steps)
                                      .arg(fates, titles.join(','));
            QVERIFY2(titles.removeDuplicates() == 0, qPrintable(where));
            if (change == "lend")
                QVERIFY2(films.value("b").borrower == "Zoe" || films.value("b renommé").borrower == "Zoe",
                         qPrintable(where));
            if (change == "rename")
                QVERIFY2(films.contains("c autre") && !films.contains("c"), qPrintable(where));
            if (change == "delete")
                QVERIFY2(!films.contains("a"), qPrintable(where));
            for (const QString kept : {"a", "b", "c"})
                QVERIFY2(films.contains(kept) || (kept == QString("a") && change == "delete")
                             || (kept == QString("c") && change == "rename")
                             || (kept == QString("b") && op == "edit" && films.contains("b renommé")),
                         qPrintable(where));
        });
    }
}

void TestPowerLoss::tornImportIsToldAsTheTableHoldsIt_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("title");
    QTest::newRow("a film appended") << "append"
                                     << "a";
    QTest::newRow("a replaced film lent") << "lend"
                                          << "b";
    QTest::newRow("a replaced film renamed") << "rename"
                                             << "c";
}

namespace {
// "1, 2 et 3, 5 à 9" as record numbers.
QSet<int> NumbersIn(const QString &runs)
{
    QSet<int> numbers;
    for (const QString &part : runs.split(", ", Qt::SkipEmptyParts)) {
        const QStringList ends = part.split(QRegularExpression(" (à|et) "));
        for (int n = ends.first().toInt(); n <= ends.last().toInt(); ++n)
            numbers.insert(n);
    }
    return numbers;
}

// The records a sentence of the notice names: "les fiches n° 1 et 2 l'ont reçue".
QSet<int> Named(const QString &text, const QString &verb)
{
    const QRegularExpression pattern(QString("fiches? n° ([0-9, àet]+?) %1").arg(verb));
    const QRegularExpressionMatch m = pattern.match(text);
    return m.hasMatch() ? NumbersIn(m.captured(1)) : QSet<int>();
}
}   // namespace

// An import that replaces films, stopped at every write, then another
// program's change, then the start: what the start says of the import, and
// what the check says before it, is what the table holds. A notice that calls
// the import untouched while the table holds part of it would be false.
void TestPowerLoss::tornImportIsToldAsTheTableHoldsIt()
{
    QFETCH(QString, change);
    QFETCH(QString, title);
    CatalogueDir scratch;
    const QString dir = scratch.Path();
    const QString table = QDir(dir).filePath("film.dbf");
    MakeStart(scratch);
    const Files start = Snapshot(dir);
    const auto run = [&] { RunOperation("replace", dir); };
    const int steps = StepsOf(dir, start, run);
    int partial = 0;
    for (int stop = 1; stop <= steps && !QTest::currentTestFailed(); ++stop) {
        StopAt(stop, dir, start, run, [&](const QString &fates) {
            ForeignChange(dir, change, QStringList{title});
            QString checked;
            for (const Check::Finding &f : Check::Run(table))
                checked += f.text + "\n";
            // The start, with a queue of its own: the run's queue tells a
            // notice once, and a journal set aside in the same second as an
            // earlier one has the same words.
            NoticeQueue told;
            {
                Table t;
                t.SetNotices(told);
                t.SetDatabaseName(dir);
                t.SetTableName("film.dbf");
                t.SetActive(true);
            }
            const QString notice = told.Take().join("\n");
            // The records, counted and live, that hold the import's values.
            const QByteArray bytes = ReadAll(table);
            const DbfHeader h = DbfHeader::Parse(bytes, bytes.size(), table);
            const DbfField &type = h.fields[h.FieldIndex("Type")];
            QSet<int> imported;
            for (quint32 r = 0; r < h.recordCount; ++r) {
                const qint64 at = h.headerLength + qint64(r) * h.recordLength;
                if (bytes[at] != '*' && bytes.mid(at + type.offset, 7) == "Western")
                    imported.insert(int(r) + 1);
            }
            QList<int> held = imported.values();
            std::sort(held.begin(), held.end());
            QStringList heldText;
            for (int r : held)
                heldText << QString::number(r);
            const QString where = QString("%1, step %2 of %3 (%4): the import in records %5\nnotice: %6\ncheck: %7")
                                      .arg(change)
                                      .arg(stop)
                                      .arg(steps)
                                      .arg(fates, heldText.join(","), notice, checked);
            const QSet<int> received = Named(notice, "l'ont reçue") + Named(notice, "l'a reçue");
            const QSet<int> notReceived = Named(notice, "ne l'ont pas reçue") + Named(notice, "ne l'a pas reçue");
            const QSet<int> neither = Named(notice, "ne sont ni") + Named(notice, "n'est ni");
            if (notice.contains("n'a pas été reprise"))
                QVERIFY2(imported.isEmpty(), qPrintable(where));   // untouched, as it says
            if (notice.contains("État de la table : ")) {
                ++partial;
                QVERIFY2((received & neither).isEmpty() && (imported - neither) == received, qPrintable(where));
                QVERIFY2((notReceived & imported).isEmpty(), qPrintable(where));
                // The check said the same before the start.
                const QString part = notice.section("État de la table : ", 1).section(". Vérifiez", 0, 0);
                QVERIFY2(checked.contains("état de la table : " + part), qPrintable(where));
            }
            // Part of the import in the table is never passed over in silence.
            if (!imported.isEmpty() && imported.size() < 5)
                QVERIFY2(notice.contains("État de la table : "), qPrintable(where));
        });
    }
    qInfo() << change << steps << "stopping points," << partial << "told in part";
}

QTEST_GUILESS_MAIN(TestPowerLoss)
#include "tst_powerloss.moc"
