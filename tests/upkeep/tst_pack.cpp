// The pack's recovery and the check, as a user meets them: files of other
// programs and of the user beside the catalogue, packs stopped at each of
// their steps, tables the engine refuses or accepts.
#include <QProcess>
#include <QStandardPaths>
#include <future>
#include <thread>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/CliFixture.h"
#include "upkeep/Check.h"
#include "dbase/DbfHeader.h"
#include "catalogue/FilmTable.h"
#include "dbase/Journal.h"
#include "files/PosixFile.h"
#include "upkeep/Pack.h"
#include "upkeep/PackRecovery.h"
#include "error/Exception.h"
#include "tests/support/Catalogue.h"
#include "tests/support/FileBytes.h"
#include "tests/support/Failures.h"
#include "tests/support/SmallCatalogue.h"

namespace {

// What is at `path`, as far as the recovery could change it: its kind, and
// its bytes or its target.
QByteArray StateOf(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return "absent";
    if (S_ISLNK(st.st_mode))
        return "link to " + QFile::encodeName(QFile::symLinkTarget(path));
    if (S_ISFIFO(st.st_mode))
        return "fifo";
    if (S_ISDIR(st.st_mode))
        return "folder";
    return "file " + ReadAll(path);
}

// The names a pack's recovery ever looked at: the old ones, and the pack's
// own hidden ones.
const QStringList kOldNames{"film.dbf.new", "film.dbt.new", "film.dbf.bak", "film.dbt.bak"};
const QStringList kPackNames{".film.dbf.pack", ".film.dbf.pack-new", ".film.dbt.pack-new", ".film.dbf.pack-old",
                             ".film.dbt.pack-old"};

QStringList PackFilesIn(const QString &dir)
{
    return QDir(dir).entryList({"*.pack", "*.pack-*"}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

using Change = std::function<void(const QString &dir)>;

// The record of the film titled `title` in the table file, found by its bytes.
qint64 RecordOf(const QString &dbf, const QByteArray &title)
{
    const QByteArray bytes = ReadAll(dbf);
    const DbfHeader h = DbfHeader::Parse(bytes, bytes.size(), dbf);
    for (quint32 r = 0; r < h.recordCount; ++r) {
        const qint64 at = h.headerLength + qint64(r) * h.recordLength;
        if (bytes.mid(at + 1, title.size() + 1) == title + ' ')
            return at;
    }
    return -1;
}

int OffsetOf(const QString &dbf, const QString &column)
{
    const QByteArray bytes = ReadAll(dbf);
    const DbfHeader h = DbfHeader::Parse(bytes, bytes.size(), dbf);
    return h.fields[h.FieldIndex(column)].offset;
}

}   // namespace

Q_DECLARE_METATYPE(Change)

class TestPack : public QObject
{
    Q_OBJECT

private slots:
    void foreignFilesAreLeftAlone_data();
    void foreignFilesAreLeftAlone();
    void packStoppedAtEachStepComesBack_data();
    void packStoppedAtEachStepComesBack();
    void packStoppedBetweenSwitchesWithBothFilesChangedIsLeftAlone();
    void packInterruptedAtEachStepRecovers_data();
    void packInterruptedAtEachStepRecovers();
    void usersFileUnderAKeptCopysNameIsLeftAlone_data();
    void usersFileUnderAKeptCopysNameIsLeftAlone();
    void recordsPastTheCount_data();
    void recordsPastTheCount();
    void checkNeverWaitsOnAPipe_data();
    void checkNeverWaitsOnAPipe();
    void checkWaitsForAChangeInProgress();
    void packByAUserWhoCannotWrite();
    void memoNextFreeBlockInsideTexts_data();
    void memoNextFreeBlockInsideTexts();
    void intentRecordNeverWritten_data();
    void intentRecordNeverWritten();
    void checkFindings_data();
    void checkFindings();
};

void TestPack::foreignFilesAreLeftAlone_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("command");
    for (const char *kind : {"table", "fifo", "folder", "link"})
        for (const auto &[set, names] : {std::pair{"old names", kOldNames}, std::pair{"pack's names", kPackNames}})
            for (const char *command : {"start", "check", "export", "pack", "import"})
                QTest::addRow("%s under the %s, %s", kind, set, command) << kind << names << command;
}

void TestPack::foreignFilesAreLeftAlone()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, names);
    QFETCH(QString, command);
    CatalogueDir dir(CatalogueDir::Empty);
    MakeSmallCatalogue(dir.Path());
    // Another catalogue of two films: renamed over ours, it would show.
    QTemporaryDir other;
    MakeSmallCatalogue(other.path(), 2);
    for (const QString &name : names) {
        const QString path = dir.File(name);
        const QString ext = name.contains(".dbt") ? "dbt" : "dbf";
        if (kind == "table")
            QVERIFY(QFile::copy(other.path() + "/film." + ext, path));
        else if (kind == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        else if (kind == "folder")
            QVERIFY(QDir(dir.Path()).mkdir(name));
        else
            QVERIFY(QFile::link(dir.File("film." + ext), path));
    }
    QMap<QString, QByteArray> before;
    for (const QString &name : names + QStringList{"film.dbf", "film.dbt"})
        before[name] = StateOf(dir.File(name));
    QList<Film> films = ReadAllFilms(dir.Path());

    if (command == "start") {
        Pack::RecoverIfIdle(dir.File(), dir.Notices());
    } else if (command == "check") {
        const Outcome outcome = Filmorel(dir.Path(), {"check"});
        QCOMPARE(outcome.out, QStringLiteral("Aucun problème trouvé.\n"));
        QCOMPARE(outcome.code, 0);
    } else if (command == "export") {
        const Outcome outcome = Filmorel(dir.Path(), {"export", other.filePath("films.xls")});
        QCOMPARE(outcome.err, QString());
        QCOMPARE(outcome.code, 0);
    } else if (command == "import") {
        QFile sheet(other.filePath("films.txt"));
        QVERIFY(sheet.open(QIODevice::WriteOnly));
        sheet.write(("Titre\tQualité\tSon/Image\tCatégorie\tRangement\tDescription\tAffiche\n"
                     "film 9\t2\tDVD Rip\tAction\tr9\tRésumé du film 9.\t"
                     + dir.Path() + "/image/logo.jpg\n")
                        .toUtf8());
        sheet.close();
        const Outcome outcome = Filmorel(dir.Path(), {"import", sheet.fileName()});
        QCOMPARE(outcome.err, QString());
        QCOMPARE(outcome.code, 0);
        Film added = SmallFilm(dir.Path(), 9);
        added.quality = "2";
        films << added;
    } else {
        const Outcome outcome = Filmorel(dir.Path(), {"pack"});
        if (names == kOldNames) {
            QCOMPARE(outcome.err, QString());
            QCOMPARE(outcome.code, 0);
        } else {
            // Its own names are taken: it says by what, and changes nothing.
            QCOMPARE(outcome.code, 1);
            QVERIFY2(outcome.err.contains("n'a pas été écrit par Filmorel"), qPrintable(outcome.err));
        }
    }

    for (const QString &name : names)
        QCOMPARE(StateOf(dir.File(name)), before[name]);
    QCOMPARE(ReadAllFilms(dir.Path()), films);
    if (command != "pack" && command != "import")
        for (const char *name : {"film.dbf", "film.dbt"})
            QCOMPARE(StateOf(dir.File(name)), before[name]);
}

void TestPack::packStoppedAtEachStepComesBack_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("change");   // another program's, after the stop
    for (int step = 0; step <= 6; ++step)
        for (const char *change : {"none", "loan", "rename", "deletion"})
            QTest::addRow("step %d, %s", step, change) << step << change;
}

void TestPack::packStoppedAtEachStepComesBack()
{
    QFETCH(int, step);
    QFETCH(QString, change);
    CatalogueDir dir(CatalogueDir::Empty);
    MakeWornCatalogue(dir.Path());
    QList<Film> films = ReadAllFilms(dir.Path());
    QCOMPARE(films.size(), 3);

    struct Crash
    {};
    Pack::SetStepHook([step](int reached) {
        if (reached == step)
            throw Crash();
    });
    QVERIFY_THROWS_EXCEPTION(Crash, Pack::Run(dir.File()));
    Pack::SetStepHook({});

    // Another program writes into the table as it finds it, in place, as
    // dBASE programs do: a loan, a new title, a deletion of film 2.
    const qint64 record = RecordOf(dir.File(), "film 2");
    QVERIFY(record > 0);
    if (change == "loan") {
        Patch(dir.File(), record + OffsetOf(dir.File(), "Dispo"), "Paul");
        films[1].borrower = "Paul";
    } else if (change == "rename") {
        Patch(dir.File(), record + 1, "film 2b");
        films[1].title = "film 2b";
    } else if (change == "deletion") {
        Patch(dir.File(), record, "*");
        films.removeAt(1);
    }

    Pack::RecoverIfIdle(dir.File(), dir.Notices());
    QCOMPARE(PackFilesIn(dir.Path()), QStringList());
    QVERIFY(Pack::Leftovers(dir.File()).isEmpty());
    // Every film, with its description as it was, and the other change.
    QCOMPARE(ReadAllFilms(dir.Path()), films);
    for (const Check::Finding &f : Check::Run(dir.File()))
        QVERIFY2(!f.damage, qPrintable(f.text));

    const Outcome pack = Filmorel(dir.Path(), {"pack"});
    QCOMPARE(pack.err, QString());
    QCOMPARE(ReadAllFilms(dir.Path()), films);
    QCOMPARE(PackFilesIn(dir.Path()), QStringList());
}

void TestPack::packStoppedBetweenSwitchesWithBothFilesChangedIsLeftAlone()
{
    // Between the two renames the pair does not match; another program that
    // then changed both files made a state that neither finishing nor undoing
    // keeps: nothing is touched, the check and the pack say so.
    CatalogueDir dir(CatalogueDir::Empty);
    MakeWornCatalogue(dir.Path());
    struct Crash
    {};
    Pack::SetStepHook([](int reached) {
        if (reached == 3)
            throw Crash();
    });
    QVERIFY_THROWS_EXCEPTION(Crash, Pack::Run(dir.File()));
    Pack::SetStepHook({});
    Patch(dir.File(), RecordOf(dir.File(), "film 2") + OffsetOf(dir.File(), "Dispo"), "Paul");
    Patch(dir.File("film.dbt"), 512 + 8, "X");
    const QByteArray before = dir.Fingerprint();
    const QStringList leftovers = PackFilesIn(dir.Path());
    QCOMPARE(leftovers.size(), 4);   // the intent, the new table, both old files

    Pack::RecoverIfIdle(dir.File(), dir.Notices());
    QCOMPARE(dir.Fingerprint(), before);
    const QStringList notices = dir.TakeNotices();
    QVERIFY2(notices.size() == 1 && notices[0].contains("ni terminé ni défait"), qPrintable(notices.join('\n')));
    const Outcome check = Filmorel(dir.Path(), {"check"});
    QCOMPARE(check.code, 1);
    QVERIFY2(check.out.contains("ne peut être ni terminé ni défait"), qPrintable(check.out));
    const Outcome pack = Filmorel(dir.Path(), {"pack"});
    QCOMPARE(pack.code, 1);
    QVERIFY2(pack.err.contains("ne peut être ni terminé ni défait"), qPrintable(pack.err));
    QCOMPARE(dir.Fingerprint(), before);
    QCOMPARE(PackFilesIn(dir.Path()), leftovers);
}

void TestPack::usersFileUnderAKeptCopysNameIsLeftAlone_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("name");
    for (int step : {3, 4})
        for (const char *name : {".film.dbf.pack-old", ".film.dbt.pack-old"})
            QTest::addRow("stopped at step %d, %s", step, name) << step << name;
}

// A pack stopped once its files were switched; then the user's own file
// takes the name of one of the kept old files. The intent record is there,
// but does not prove that file the pack's own: the recovery leaves it.
void TestPack::usersFileUnderAKeptCopysNameIsLeftAlone()
{
    QFETCH(int, step);
    QFETCH(QString, name);
    CatalogueDir dir(CatalogueDir::Empty);
    MakeWornCatalogue(dir.Path());
    const QList<Film> films = ReadAllFilms(dir.Path());
    struct Crash
    {};
    Pack::SetStepHook([step](int reached) {
        if (reached == step)
            throw Crash();
    });
    QVERIFY_THROWS_EXCEPTION(Crash, Pack::Run(dir.File()));
    Pack::SetStepHook({});
    QVERIFY(QFile::remove(dir.File(name)));
    WriteFile(dir.File(name), "mes notes\n");

    Pack::RecoverIfIdle(dir.File(), dir.Notices());
    QCOMPARE(StateOf(dir.File(name)), QByteArray("file mes notes\n"));
    QCOMPARE(ReadAllFilms(dir.Path()), films);
    QVERIFY(!PackFilesIn(dir.Path()).contains(".film.dbf.pack"));
}

void TestPack::recordsPastTheCount_data()
{
    QTest::addColumn<char>("flag");   // of the third record, left past a count of 2
    QTest::addColumn<bool>("damage");
    QTest::newRow("deleted, as an interrupted insert leaves it") << '*' << false;
    QTest::newRow("live: the count is wrong") << ' ' << true;
}

void TestPack::recordsPastTheCount()
{
    QFETCH(char, flag);
    QFETCH(bool, damage);
    CatalogueDir dir(CatalogueDir::Empty);
    MakeSmallCatalogue(dir.Path());
    Patch(dir.File(), 4, Le32(2));
    Patch(dir.File(), kHeader + 2 * kRecord, QByteArray(1, flag));
    const QList<Film> films = damage ? QList<Film>() : ReadAllFilms(dir.Path());

    const Outcome check = Filmorel(dir.Path(), {"check"});
    QCOMPARE(check.code, damage ? 1 : 0);
    QCOMPARE(check.out.contains("l'en-tête annonce 2 fiches mais le fichier en contient 3"), damage);

    const QByteArray before = dir.Fingerprint();
    const Outcome pack = Filmorel(dir.Path(), {"pack"});
    if (damage) {
        QCOMPARE(pack.code, 1);
        QVERIFY2(pack.err.startsWith("Compactage refusé, la table est endommagée"), qPrintable(pack.err));
        QCOMPARE(dir.Fingerprint(), before);
        return;
    }
    QCOMPARE(pack.err, QString());
    QVERIFY2(pack.out.contains("2 fiches gardées, 0 fiches effacées retirées"), qPrintable(pack.out));
    QCOMPARE(ReadAllFilms(dir.Path()), films);
    QCOMPARE(QFileInfo(dir.File()).size(), kHeader + 2 * kRecord + 1);
}

void TestPack::checkNeverWaitsOnAPipe_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("message");
    const QString journal = ".film.dbf.journal";
    QTest::newRow("table a pipe, check") << "film.dbf"
                                         << "fifo"
                                         << "check"
                                         << "n'est pas un fichier ordinaire";
    QTest::newRow("table a pipe, pack") << "film.dbf"
                                        << "fifo"
                                        << "pack"
                                        << "n'est pas un fichier ordinaire";
    // Each opens the table under its presence lock, which must not wait
    // for a writer on the pipe either.
    QTest::newRow("table a pipe, export") << "film.dbf"
                                          << "fifo"
                                          << "export"
                                          << "n'est pas un fichier ordinaire";
    QTest::newRow("table a pipe, import") << "film.dbf"
                                          << "fifo"
                                          << "import"
                                          << "n'est pas un fichier ordinaire";
    QTest::newRow("table a pipe, the window's open") << "film.dbf"
                                                     << "fifo"
                                                     << "open"
                                                     << "n'est pas un fichier ordinaire";
    QTest::newRow("memo file a pipe, check") << "film.dbt"
                                             << "fifo"
                                             << "check"
                                             << "le fichier mémo de la table (.dbt) est introuvable";
    QTest::newRow("memo file a folder, check") << "film.dbt"
                                               << "folder"
                                               << "check"
                                               << "le fichier mémo de la table (.dbt) est introuvable";
    QTest::newRow("journal a pipe, check") << journal << "fifo"
                                           << "check"
                                           << "n'est pas un fichier ordinaire";
    QTest::newRow("journal a pipe, pack") << journal << "fifo"
                                          << "pack"
                                          << "n'est pas un fichier ordinaire";
    QTest::newRow("journal a folder, check") << journal << "folder"
                                             << "check"
                                             << "est un dossier, pas un fichier";
    QTest::newRow("journal a folder, pack") << journal << "folder"
                                            << "pack"
                                            << "est un dossier, pas un fichier";
}

void TestPack::checkNeverWaitsOnAPipe()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, command);
    QFETCH(QString, message);
    CatalogueDir dir(CatalogueDir::Empty);
    MakeSmallCatalogue(dir.Path());
    QFile::remove(dir.File(name));
    if (kind == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(dir.File(name)).constData(), 0644), 0);
    else
        QVERIFY(QDir(dir.Path()).mkdir(name));

    if (command == "open") {
        // In a thread of its own: an open that waits for a writer is a
        // failure, not a test that never ends.
        auto refusal = std::make_shared<std::promise<QString>>();
        const QString table = dir.File();
        std::thread([refusal, table] {
            refusal->set_value(Thrown([&] {
                Table t;
                t.SetDatabaseName(QFileInfo(table).path());
                t.SetTableName("film.dbf");
                t.SetActive(true);
            }));
        }).detach();
        std::future<QString> said = refusal->get_future();
        QVERIFY2(said.wait_for(std::chrono::seconds(20)) == std::future_status::ready, "the open waits on the pipe");
        const QString text = said.get();
        QVERIFY2(text.contains(message), qPrintable(text));
        return;
    }
    WriteFile(dir.File("films.csv"), "Titre;Qualité;Son/Image\nnouveau;2;DVD Rip\n");
    QStringList args{command};
    if (command == "export")
        args << "liste.xls";
    else if (command == "import")
        args << "films.csv";
    const Outcome outcome = Filmorel(dir.Path(), args, 10000);
    QCOMPARE(outcome.code, 1);
    QVERIFY2((outcome.out + outcome.err).contains(message), qPrintable(outcome.out + outcome.err));
}

// A user who may read the catalogue but not write it: the pack says so,
// not that another program holds it, and changes nothing. Root ignores
// permissions: the pack then runs as nobody.
void TestPack::packByAUserWhoCannotWrite()
{
    CatalogueDir dir(CatalogueDir::Empty);
    MakeWornCatalogue(dir.Path());
    QStringList command = {FILMOREL_EXE, "pack"};
    if (::geteuid() == 0) {
        const QString setpriv = QStandardPaths::findExecutable("setpriv");
        QVERIFY2(!setpriv.isEmpty(), "setpriv is needed to run as an unprivileged user");
        command = QStringList{setpriv, "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"} + command;
    } else {
        for (const char *name : {"film.dbf", "film.dbt"})
            QFile::setPermissions(dir.File(name), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    QFile::setPermissions(dir.Path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                          | QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
    const QByteArray before = dir.Fingerprint();
    QProcess p;
    p.setProcessEnvironment(WithoutDisplay());
    p.setWorkingDirectory(dir.Path());
    p.start(command.takeFirst(), command);
    QVERIFY(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QCOMPARE(p.exitCode(), 1);
    QVERIFY2(err.contains("est en lecture seule : impossible de la compacter"), qPrintable(err));
    QVERIFY2(!err.contains("autre programme"), qPrintable(err));
    QCOMPARE(dir.Fingerprint(), before);
}

void TestPack::memoNextFreeBlockInsideTexts_data()
{
    QTest::addColumn<quint32>("next");   // the memo header's next free block; the texts use blocks 1 to 3
    QTest::addColumn<bool>("found");
    QTest::newRow("in the last text") << 3u << true;
    QTest::newRow("in the first text") << 1u << true;
    QTest::newRow("in the header's block") << 0u << true;
    QTest::newRow("right after the last text") << 4u << false;
    QTest::newRow("past the end of the file") << 40u << false;
}

// Another dBASE program adds its text at the header's next free block: one
// inside the texts in use would write over a description. The check says
// so; the pack writes a header that is right.
void TestPack::memoNextFreeBlockInsideTexts()
{
    QFETCH(quint32, next);
    QFETCH(bool, found);
    CatalogueDir dir(CatalogueDir::Empty);
    MakeSmallCatalogue(dir.Path());
    QCOMPARE(ReadAll(dir.File("film.dbt")).left(4), Le32(4));
    Patch(dir.File("film.dbt"), 0, Le32(next));
    const QList<Film> films = ReadAllFilms(dir.Path());

    const Outcome check = Filmorel(dir.Path(), {"check"});
    QCOMPARE(check.code, found ? 1 : 0);
    const QString finding = QString("l'en-tête du fichier mémo donne le bloc %1 comme prochain bloc libre, mais les "
                                    "descriptions en usage vont jusqu'au bloc 3")
                                .arg(next);
    QVERIFY2(check.out.contains(finding) == found, qPrintable(check.out));
    if (!found)
        return;
    const Outcome pack = Filmorel(dir.Path(), {"pack"});
    QCOMPARE(pack.err, QString());
    QCOMPARE(ReadAllFilms(dir.Path()), films);
    QCOMPARE(ReadAll(dir.File("film.dbt")).left(4), Le32(4));
    QCOMPARE(Filmorel(dir.Path(), {"check"}).out, QString("Aucun problème trouvé.\n"));
}

void TestPack::intentRecordNeverWritten_data()
{
    QTest::addColumn<QByteArray>("written");   // what reached the record before the stop; "-": stopped before writing
    QTest::newRow("stopped between creating and writing") << QByteArray("-");
    QTest::newRow("cut short in its first line") << QByteArray("Filmorel pa");
    QTest::newRow("cut short before its first section closes") << QByteArray("Filmorel pack 1\ntable 1");
}

// A pack stopped right after it created its intent record: the record,
// empty or cut short, is the pack's own and all there is of it. The check
// names it with what will happen; the next pack, or start, takes it away
// instead of refusing every pack from then on.
void TestPack::intentRecordNeverWritten()
{
    QFETCH(QByteArray, written);
    CatalogueDir dir(CatalogueDir::Empty);
    MakeWornCatalogue(dir.Path());
    const QList<Film> films = ReadAllFilms(dir.Path());
    if (written == "-") {
        struct StopAtTheRecord : DiskEvents::Observer
        {
            struct Stop
            {};
            void BeforeWrite(const QString &path, qint64, qint64) override
            {
                if (path.endsWith(".pack"))
                    throw Stop{};
            }
            void Wrote(const QString &, qint64, const QByteArray &) override {}
            void Truncated(const QString &, qint64) override {}
            void Synced(const QString &) override {}
            void Renamed(const QString &, const QString &) override {}
        } stop;
        DiskEvents::Install(&stop);
        QVERIFY_THROWS_EXCEPTION(StopAtTheRecord::Stop, Pack::Run(dir.File()));
        DiskEvents::Install(nullptr);
        QCOMPARE(QFileInfo(dir.File(".film.dbf.pack")).size(), 0);
    } else {
        WriteFile(dir.File(".film.dbf.pack"), written);
    }
    QCOMPARE(PackFilesIn(dir.Path()), QStringList{".film.dbf.pack"});

    const Outcome check = Filmorel(dir.Path(), {"check"});
    QCOMPARE(check.code, 1);
    QVERIFY2(check.out.contains("un compactage a été interrompu (.film.dbf.pack est resté) : le prochain démarrage ou "
                                "compactage le terminera"),
             qPrintable(check.out));
    const Outcome pack = Filmorel(dir.Path(), {"pack"});
    QCOMPARE(pack.err, QString());
    QCOMPARE(pack.code, 0);
    QCOMPARE(PackFilesIn(dir.Path()), QStringList());
    QCOMPARE(ReadAllFilms(dir.Path()), films);
}

void TestPack::checkFindings_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("finding");   // empty: none
    QTest::addColumn<bool>("damage");       // the engine refuses the table

    const auto dbf = [](const QString &d) { return d + "/film.dbf"; };
    // The descriptor of column i starts at 32 + 32 * i; its type at +11.
    QTest::newRow("a film column missing")
        << Change([=](const QString &d) { Patch(dbf(d), 32 + 7 * 32, "Prete"); }) << "n'a pas de colonne Dispo" << true;
    QTest::newRow("a date title column") << Change([=](const QString &d) { Patch(dbf(d), 32 + 11, "D"); })
                                         << "La colonne Film de la table" << true;
    QTest::newRow("the journal a folder")
        << Change([](const QString &d) { QVERIFY(QDir(d).mkdir(".film.dbf.journal")); })
        << "le journal de modification de la table est inutilisable" << true;
    for (const auto &[name, byte] :
         {std::pair{"DEL", '\x7F'}, std::pair{"C1 0x81", '\x81'}, std::pair{"C1 0x9D", '\x9D'}})
        QTest::addRow("%s in a title", name)
            << Change([=](const QString &d) { Patch(dbf(d), kHeader + 1 + 4, QByteArray(1, byte)); })
            << "fiche 1, colonne Film : caractère de contrôle" << false;
    QTest::newRow("DEL in a location") << Change(
        [=](const QString &d) { Patch(dbf(d), kHeader + kRecord + 1 + 100 + 254 + 10 + 30 + 1, "\x7F"); })
                                       << "fiche 2, colonne Ranger : caractère de contrôle" << false;
    // What is no fault at all.
    QTest::newRow("\"?\" in several locations") << Change([=](const QString &d) {
        for (int r = 0; r < 3; ++r)
            Patch(dbf(d), kHeader + r * kRecord + 1 + 100 + 254 + 10 + 30, "? ");
    }) << QString() << false;
    QTest::newRow("a deleted record's pointer that is no number") << Change([=](const QString &d) {
        Patch(dbf(d), kHeader + kRecord, "*");
        Patch(dbf(d), kHeader + kRecord + kDescrip, "   1x     ");
    }) << QString() << false;
    QTest::newRow("a deleted record's pointer past the memo file") << Change([=](const QString &d) {
        Patch(dbf(d), kHeader + kRecord, "*");
        Patch(dbf(d), kHeader + kRecord + kDescrip, "        99");
    }) << QString() << false;
}

void TestPack::checkFindings()
{
    QFETCH(Change, change);
    QFETCH(QString, finding);
    QFETCH(bool, damage);
    CatalogueDir dir(CatalogueDir::Empty);
    MakeSmallCatalogue(dir.Path());
    change(dir.Path());

    // The check says what the engine's open would say.
    const QString refusal = Thrown([&] { dir.Open(); });
    QCOMPARE(!refusal.isEmpty(), damage);

    const QVector<Check::Finding> findings = Check::Run(dir.File());
    if (finding.isEmpty()) {
        for (const Check::Finding &f : findings)
            QVERIFY2(false, qPrintable(f.text));
        // And a pack goes through, keeping every film.
        const QList<Film> films = ReadAllFilms(dir.Path());
        const Outcome pack = Filmorel(dir.Path(), {"pack"});
        QCOMPARE(pack.err, QString());
        QCOMPARE(ReadAllFilms(dir.Path()), films);
        return;
    }
    QCOMPARE(findings.size(), 1);
    QVERIFY2(findings[0].text.contains(finding), qPrintable(findings[0].text));
    QCOMPARE(findings[0].damage, damage);
    const Outcome check = Filmorel(dir.Path(), {"check"});
    QCOMPARE(check.code, 1);
}

void TestPack::packInterruptedAtEachStepRecovers_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("packed");   // whether the recovered table is the new one
    QTest::newRow("new files written") << 1 << false;
    QTest::newRow("old files kept") << 2 << false;
    QTest::newRow("memo file switched") << 3 << true;
    QTest::newRow("table switched") << 4 << true;
}

void TestPack::packInterruptedAtEachStepRecovers()
{
    QFETCH(int, step);
    QFETCH(bool, packed);
    CatalogueDir dir(CatalogueDir::Empty);
    MakeWornCatalogue(dir.Path());
    const QList<Film> films = ReadAllFilms(dir.Path());

    struct Crash
    {};
    Pack::SetStepHook([step](int reached) {
        if (reached == step)
            throw Crash();
    });
    QVERIFY_THROWS_EXCEPTION(Crash, Pack::Run(dir.File()));
    Pack::SetStepHook({});

    // What a check sees before anyone recovers.
    const Outcome check = Filmorel(dir.Path(), {"check"});
    QCOMPARE(check.code, 1);
    QVERIFY2(check.out.contains("un compactage a été interrompu"), qPrintable(check.out));

    // The next start recovers, the table and its memo file agree again.
    Pack::RecoverIfIdle(dir.File(), dir.Notices());
    QVERIFY(Pack::Leftovers(dir.File()).isEmpty());
    QCOMPARE(ReadAllFilms(dir.Path()), films);
    for (const Check::Finding &f : Check::Run(dir.File()))
        QVERIFY2(!f.damage, qPrintable(f.text));
    const QByteArray dbf = ReadAll(dir.File());
    QCOMPARE(int(DbfHeader::Parse(dbf, dbf.size(), dir.File()).recordCount), packed ? 3 : 6);

    // And the next pack goes through.
    QCOMPARE(Filmorel(dir.Path(), {"pack"}).code, 0);
    QCOMPARE(ReadAllFilms(dir.Path()), films);
}

void TestPack::checkWaitsForAChangeInProgress()
{
    // Another program in the middle of a change holds the table's lock: the
    // check does not read the half-written files, it says so after a wait.
    CatalogueDir dir(CatalogueDir::Empty);
    MakeSmallCatalogue(dir.Path());
    PosixFile writer;
    writer.Open(dir.File());
    FileLock change(writer, true);
    const int wait = PosixFile::LockWait();
    PosixFile::SetLockWait(100);
    QVERIFY_THROWS_EXCEPTION(BusyException, Check::Run(dir.File()));
    PosixFile::SetLockWait(wait);
}

QTEST_GUILESS_MAIN(TestPack)
#include "tst_pack.moc"
