// A writer killed at random moments loses no confirmed change and leaves no
// half-written record or broken memo; two writers on one table lose nothing.
#include <QProcess>
#include <QRandomGenerator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <QtTest>

#include "CrashOps.h"
#include "catalogue/FilmTable.h"
#include "dbase/Journal.h"
#include "files/PosixFile.h"
#include "tests/support/Catalogue.h"
#include "tests/support/FileBytes.h"
#include "tests/support/OtherReaders.h"

namespace {

// The live films as the crash writer fills them: title, Descrip, Ranger, Dispo.
using Films = QList<QStringList>;

// The order of the films is kept, because the tests compare whole lists and not sets of titles.
Films ReadWithEngine(const QString &dir)
{
    Films films;
    for (const Film &f : ReadAllFilms(dir))
        films << QStringList{f.title, f.description, f.location, f.borrower};
    return films;
}

// Reads the same table through Python's dbfread, so that the engine's reading is checked by code
// that shares nothing with it. If the script fails the list comes back empty.
Films ReadWithDbfread(const QString &dir)
{
    bool ok = false;
    const QByteArray json = RunPython("dump_table.py", {"dbfread", dir + "/film.dbf"}, &ok);
    Films films;
    if (!ok)
        return films;
    for (const QJsonValue &row : QJsonDocument::fromJson(json).array()) {
        const QJsonArray r = row.toArray();
        // Columns 0, 2, 4 and 7 of a dumped row are Film, Descrip, Ranger and Dispo, the same
        // order as ReadWithEngine gives.
        films << QStringList{r[0].toString(), r[2].toString(), r[4].toString(), r[7].toString()};
    }
    return films;
}

// Plays operation i on the list as the writer's Loop plays it on the table: both get it from
// CrashOps::For, so the number alone is enough to agree on. The list is taken by value, which lets
// a caller try an operation without changing its model.
Films Apply(Films films, int i)
{
    const CrashOp op = CrashOps::For(i);
    int at = -1;
    for (int k = 0; k < films.size(); ++k)
        if (films[k][0] == op.title)
            at = k;
    // As in Loop, an insert puts op.dispo in Ranger and leaves Dispo empty, while an edit puts it
    // in Dispo and keeps Ranger. An edit or delete whose title is absent changes nothing, yet
    // still uses up its number.
    if (op.kind == CrashOp::Insert)
        films << QStringList{op.title, op.descrip, op.dispo, QString()};
    else if (op.kind == CrashOp::Edit && at >= 0)
        films[at] = QStringList{op.title, op.descrip, films[at][2], op.dispo};
    else if (op.kind == CrashOp::Delete && at >= 0)
        films.removeAt(at);
    return films;
}

// The first film where two lists differ, in full.
QString FirstDifference(const Films &a, const Films &b)
{
    // Runs to the end of the longer list: value() gives an empty entry past the end, so a surplus
    // film shows up as a difference too.
    for (int i = 0; i < qMax(a.size(), b.size()); ++i)
        if (a.value(i) != b.value(i))
            return QString("film %1: %2 / %3").arg(i).arg(a.value(i).join('|'), b.value(i).join('|'));
    return QString();
}

QString Describe(const Films &films)
{
    QStringList titles;
    for (const QStringList &f : films)
        titles << f[0];
    return titles.join(' ');
}

}   // namespace

class TestCrash : public QObject
{
    Q_OBJECT

private slots:
    void killedWriterLosesNothingConfirmed();
    void twoProgramsOnOneTable();
    void tornRecordCompletedFromJournal_data();
    void tornRecordCompletedFromJournal();
};

void TestCrash::killedWriterLosesNothingConfirmed()
{
    // Unset, zero, negative or non-numeric values all fall back to 300 rounds.
    const int rounds = qEnvironmentVariableIntValue("FILMOREL_KILL_ROUNDS") > 0
                           ? qEnvironmentVariableIntValue("FILMOREL_KILL_ROUNDS")
                           : 300;
    // FILMOREL_CRASH_SEED replays a failed run.
    const quint32 seed = qEnvironmentVariableIsSet("FILMOREL_CRASH_SEED")
                             ? quint32(qEnvironmentVariable("FILMOREL_CRASH_SEED").toULong())
                             : QRandomGenerator::global()->generate();
    qInfo() << "kill rounds" << rounds << "seed" << seed << "(set FILMOREL_CRASH_SEED to replay)";
    QRandomGenerator random(seed);

    CatalogueDir dir;
    Films model;
    // The first operation not yet in the model. It carries over from round to round, as the
    // directory does, so each child goes on from the table the last kill left.
    int next = 0;
    int inProgressKept = 0;
    for (int round = 0; round < rounds; ++round) {
        QProcess child;
        child.start(CRASH_WRITER, {"loop", dir.Path(), QString::number(next)});
        QVERIFY(child.waitForStarted());
        // Let it confirm a few changes, then kill it somewhere in the next
        // ones: before, inside or just after a post.
        QByteArray output;
        // One to three lines, and "ready" is the first of them: with 1 the kill can come before
        // any change is confirmed.
        const int confirmations = 1 + random.bounded(3);
        while (output.count('\n') < confirmations && child.waitForReadyRead(10000))
            output += child.readAllStandardOutput();
        QVERIFY2(output.count('\n') >= confirmations, child.readAllStandardError().constData());
        QThread::usleep(random.bounded(8000));
        child.kill();
        QVERIFY(child.waitForFinished(10000));
        // Lines printed between the last read and the kill are confirmed changes as well. Without
        // them the model could fall more than one operation behind the table.
        output += child.readAllStandardOutput();

        for (const QByteArray &line : output.split('\n')) {
            if (line.isEmpty() || line == "ready")
                continue;
            QCOMPARE(line.toInt(), next);   // confirmed one after the other
            model = Apply(model, next++);
        }
        // What the file holds: every confirmed change, plus at most the one
        // that was in progress, whole.
        const Films actual = ReadWithEngine(dir.Path());
        // If the table equals the model, the interrupted operation left no trace and next stays,
        // so the next child tries it again. If the table already holds it, next must move past it,
        // or the next child would play it twice.
        if (actual != model) {
            const Films withPending = Apply(model, next);
            QVERIFY2(actual == withPending,
                     qPrintable(QString("round %1, after op %2: %3\n table %4\n model %5")
                                    .arg(round)
                                    .arg(next - 1)
                                    .arg(FirstDifference(actual, withPending), Describe(actual), Describe(model))));
            model = withPending;
            ++next;
            ++inProgressKept;
        }
        // Rounds 49, 99, 149 and so on, and the last one whatever its number.
        if (round % 50 == 49 || round == rounds - 1)
            QCOMPARE(ReadWithDbfread(dir.Path()), model);
    }
    qInfo() << "ops confirmed or kept" << next << "films" << model.size() << "in-progress kept" << inProgressKept;
}

void TestCrash::twoProgramsOnOneTable()
{
    CatalogueDir dir;
    const int count = 120;
    QProcess a, b;
    a.start(CRASH_WRITER, {"fill", dir.Path(), "a", QString::number(count)});
    b.start(CRASH_WRITER, {"fill", dir.Path(), "b", QString::number(count)});
    QVERIFY(a.waitForFinished(120000) && b.waitForFinished(120000));
    QCOMPARE(a.exitCode(), 0);
    QCOMPARE(b.exitCode(), 0);
    QCOMPARE(a.readAllStandardOutput(), QByteArray("done\n"));
    QCOMPARE(b.readAllStandardOutput(), QByteArray("done\n"));

    const Films films = ReadWithEngine(dir.Path());
    // Rewriting a film adds no record, so anything but 240 means an insert was lost or doubled.
    QCOMPARE(films.size(), 2 * count);
    QSet<QString> seen;
    for (const QStringList &f : films) {
        QVERIFY2(!seen.contains(f[0]), qPrintable("twice: " + f[0]));
        seen.insert(f[0]);
        const QString prefix = f[0].left(1);
        const int k = f[0].mid(1).toInt();
        // Fill rewrites film k / 2 at each odd k. With 120 films the last odd k is 119, which
        // rewrites film 59: films 0 to 59 carry the second text and the prefix in Dispo, 60 to 119
        // the first text and no loan.
        const bool rewritten = k <= (count - 1) / 2;
        QCOMPARE(f[1], CrashOps::Text(k, rewritten ? 2 : 1));
        QCOMPARE(f[3], rewritten ? prefix : QString());
    }
    QCOMPARE(ReadWithDbfread(dir.Path()), films);
}

// A power loss can leave a record overwritten in part. Its new bytes were
// synced to the journal first, so the next opening completes it; a journal
// cut short itself is ignored, the record then still being whole and old.
void TestCrash::tornRecordCompletedFromJournal_data()
{
    QTest::addColumn<bool>("journalWhole");
    QTest::addColumn<QString>("expectedDispo");
    QTest::newRow("journal whole") << true << "Nouveau prêt";
    QTest::newRow("journal cut short") << false << "";
}

void TestCrash::tornRecordCompletedFromJournal()
{
    QFETCH(bool, journalWhole);
    QFETCH(QString, expectedDispo);
    CatalogueDir dir;
    {
        auto t = dir.Open();
        AddFilm(*t, {"avant", "", "texte", "Action", "a", "DVD Rip", "1", ""});
    }
    const QByteArray before = ReadAll(dir.File());
    // The header takes 289 bytes and a record 585, so this is the first record, deletion flag
    // included.
    QByteArray record = before.mid(289, 585);
    // Dispo starts at byte 485, after the flag and the seven columns before it. The new text is 12
    // bytes in the table's one-byte encoding, so the record keeps its length.
    record.replace(1 + 100 + 254 + 10 + 30 + 50 + 30 + 10, 12, "Nouveau pr\xEAt");

    {
        PosixFile file;
        file.Open(dir.File());
        Journal journal(dir.File());
        // Stops after the journal is written: the change itself is never carried out here, which
        // leaves the completion to the next opening.
        journal.Begin({{289, record}}, file);
    }
    QFile table(dir.File());
    QVERIFY(table.open(QIODevice::ReadWrite));
    if (journalWhole) {
        // These 100 bytes end before Dispo at 485, so the new loan can only come from the journal.
        table.seek(289 + 300);   // the record's last sectors never reached the disk
        table.write(record.mid(300, 100));
    } else {
        QFile journal(Journal::PathFor(dir.File()));
        QVERIFY(journal.open(QIODevice::ReadWrite));
        journal.resize(journal.size() - 20);
    }
    table.close();

    const QList<Film> films = ReadAllFilms(dir.Path());
    QCOMPARE(films.size(), 1);
    QCOMPARE(films[0].title, QString("avant"));
    QCOMPARE(films[0].borrower, expectedDispo);
    // Compares the raw record too, since a wrong byte outside the title and the loan would not
    // show in the fields checked above.
    QCOMPARE(ReadAll(dir.File()).mid(289, 585), journalWhole ? record : before.mid(289, 585));
}

QTEST_GUILESS_MAIN(TestCrash)
#include "tst_crash.moc"
