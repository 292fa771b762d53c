// A power loss after any write or sync of an insert, an edit, a delete, a
// batch or an export: the program is stopped
// right there, the writes not yet synced reach the disk or not (every
// combination), and the files are reopened as at the next start. Each time
// the catalogue is whole: as before the change or as after it.
//
// Killing a process cannot show a missing sync (the kernel keeps what was
// written); dropping unsynced writes can.
#include <QDir>
#include <QFile>
#include <QMap>
#include <QtTest>
#include <climits>

#include "Fixture.h"
#include "catalogue/DiskEvents.h"
#include "catalogue/SpreadsheetExport.h"
#include "catalogue/TableFile.h"
#include "platform/Exception.h"

namespace {

struct Stop
{};
constexpr qint64 kSector = 512;

// Follows the writes of the program and stops it after the chosen one.
class PowerLoss : public DiskEvents::Observer
{
public:
    explicit PowerLoss(int stopAfter) : m_stopAfter(stopAfter) {}
    int Steps() const { return m_steps; }
    int Unsynced() const { return m_unsynced.size(); }

    void BeforeWrite(const QString &path, qint64, qint64) override
    {
        if (!m_durable.contains(path))
            m_durable.insert(path, QFile::exists(path) ? ReadAll(path) : QByteArray());
    }
    void Wrote(const QString &path, qint64 offset, const QByteArray &bytes) override
    {
        m_unsynced.append({path, offset, bytes, -1});
        Step();
    }
    void Truncated(const QString &path, qint64 size) override
    {
        m_unsynced.append({path, 0, QByteArray(), size});
        Step();
    }
    void Synced(const QString &path) override
    {
        m_unsynced.erase(
            std::remove_if(m_unsynced.begin(), m_unsynced.end(), [&](const Write &w) { return w.path == path; }),
            m_unsynced.end());
        m_durable.remove(path);
        Step();
    }
    // The rename is taken as on the disk at once: the worst case for data
    // that was not synced before it.
    void Renamed(const QString &from, const QString &to) override
    {
        for (Write &w : m_unsynced)
            if (w.path == from)
                w.path = to;
        if (m_durable.contains(from))
            m_durable.insert(to, m_durable.take(from));
        Step();
    }

    // How many ways each unsynced write may have reached the disk: not at
    // all, whole, or (spanning several sectors) torn, its first sector only.
    QVector<int> Ways() const
    {
        QVector<int> ways;
        for (const Write &w : m_unsynced)
            ways << (w.truncate < 0 && (w.offset % kSector) + w.bytes.size() > kSector ? 3 : 2);
        return ways;
    }

    // The files as the disk holds them when each unsynced write got there
    // the way `fate` says (0: lost, 1: whole, 2: torn).
    void Reconstruct(const QVector<int> &fate) const
    {
        for (auto it = m_durable.begin(); it != m_durable.end(); ++it) {
            QByteArray content = it.value();
            for (int i = 0; i < m_unsynced.size(); ++i) {
                const Write &w = m_unsynced[i];
                if (w.path != it.key() || fate[i] == 0)
                    continue;
                if (w.truncate >= 0) {
                    content.resize(w.truncate);
                    continue;
                }
                const QByteArray bytes = fate[i] == 2 ? w.bytes.left(kSector - w.offset % kSector) : w.bytes;
                if (content.size() < w.offset + bytes.size())
                    content.append(QByteArray(w.offset + bytes.size() - content.size(), '\0'));
                content.replace(w.offset, bytes.size(), bytes);
            }
            QFile f(it.key());
            if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                f.write(content);
        }
    }

private:
    struct Write
    {
        QString path;
        qint64 offset;
        QByteArray bytes;
        qint64 truncate;
    };
    void Step()
    {
        if (++m_steps == m_stopAfter)
            throw Stop{};
    }
    int m_stopAfter;
    int m_steps = 0;
    QMap<QString, QByteArray> m_durable;   // files written since their last sync, as synced
    QVector<Write> m_unsynced;
};

using Files = QMap<QString, QByteArray>;

Files Snapshot(const QString &dir)
{
    Files files;
    for (const QString &name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
        files.insert(name, ReadAll(QDir(dir).filePath(name)));
    return files;
}

void Restore(const QString &dir, const Files &files)
{
    for (const QString &name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
        if (!files.contains(name))
            QFile::remove(QDir(dir).filePath(name));
    for (auto it = files.begin(); it != files.end(); ++it) {
        QFile f(QDir(dir).filePath(it.key()));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(it.value());
    }
}

QStringList Film(const QString &title, const QString &descrip)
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
        WriteSpreadsheet(t, QDir(dir).filePath("liste.xls"));
        return;
    }
    if (op == "insert") {
        AddFilm(t, Film("nouveau", kLong));
        return;
    }
    if (op == "batch") {
        // Two films added, "b" replaced by a new version.
        t.PostAll({"Film", "Affiche", "Descrip", "Type", "Ranger", "ImgSon", "Qualiter"},
                  {Film("d", kLong), Film("b", "nouvelle version"), Film("e", "court")}, {"b"});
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
QString State(const QString &dir)
{
    QStringList lines;
    try {
        for (const QStringList &film : ReadAllFilms(dir))
            lines << film.join('|');
    } catch (const Exception &e) {
        lines << "ERREUR " + e.Message();
    }
    lines << "export: " + QString::fromLatin1(ReadAll(QDir(dir).filePath("liste.xls")));
    return lines.join('\n');
}

}   // namespace

class TestPowerLoss : public QObject
{
    Q_OBJECT

private slots:
    void everyPointOfAChange_data();
    void everyPointOfAChange();
};

void TestPowerLoss::everyPointOfAChange_data()
{
    QTest::addColumn<QString>("op");
    for (const char *op : {"insert", "edit", "delete", "batch", "export"})
        QTest::newRow(op) << op;
}

void TestPowerLoss::everyPointOfAChange()
{
    QFETCH(QString, op);
    ScratchDir scratch;
    const QString dir = scratch.Path();
    {
        auto t = scratch.Open();
        AddFilm(*t, Film("a", "première"));
        AddFilm(*t, Film("b", kLong));
        AddFilm(*t, Film("c", "troisième"));
    }
    {
        QFile f(scratch.File("liste.xls"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("ancienne liste");
    }
    const Files start = Snapshot(dir);
    const QString before = State(dir);

    PowerLoss counter(INT_MAX);
    DiskEvents::Install(&counter);
    RunOperation(op, dir);
    DiskEvents::Install(nullptr);
    const QString after = State(dir);
    QVERIFY(after != before);
    QVERIFY(counter.Steps() > 1);

    int cases = 0;
    for (int stop = 1; stop <= counter.Steps(); ++stop) {
        Restore(dir, start);
        PowerLoss loss(stop);
        DiskEvents::Install(&loss);
        bool stopped = false;
        try {
            RunOperation(op, dir);
        } catch (const Stop &) {
            stopped = true;
        }
        DiskEvents::Install(nullptr);
        QVERIFY(stopped);
        const QVector<int> ways = loss.Ways();
        QVERIFY(ways.size() <= 10);
        const Files crashed = Snapshot(dir);
        QVector<int> fate(ways.size(), 0);
        for (;;) {
            Restore(dir, crashed);
            loss.Reconstruct(fate);
            const QString found = State(dir);
            QStringList fates;
            for (int f : fate)
                fates << QString::number(f);
            QVERIFY2(found == before || found == after,
                     qPrintable(QString("%1, stopped after step %2 of %3, unsynced writes (0 lost, 1 whole, "
                                        "2 torn): %4\n%5")
                                    .arg(op)
                                    .arg(stop)
                                    .arg(counter.Steps())
                                    .arg(fates.join(' '), found)));
            // A restart after a plain crash has nothing to set aside.
            const QStringList notices = Table::TakeNotices();
            QVERIFY2(notices.isEmpty(),
                     qPrintable(QString("%1, step %2: %3").arg(op).arg(stop).arg(notices.join(" "))));
            ++cases;
            int i = 0;
            while (i < fate.size() && ++fate[i] == ways[i])
                fate[i++] = 0;
            if (i == fate.size())
                break;
        }
    }
    qInfo() << op << counter.Steps() << "stopping points," << cases << "disk states";
}

QTEST_GUILESS_MAIN(TestPowerLoss)
#include "tst_powerloss.moc"
