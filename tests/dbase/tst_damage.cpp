// Damaged tables, other programs and a full disk: each is refused with a
// French message and the files left as they were, or dealt with without
// losing a film.
#include <QDate>
#include <QDir>
#include <QFile>
#include <QtEndian>
#include <QtTest>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/file.h>
#include <unistd.h>

#include "upkeep/Pack.h"
#include "dbase/CommitSequence.h"
#include "files/Digest.h"
#include "files/DiskEvents.h"
#include "catalogue/FilmTable.h"
#include "dbase/Clock.h"
#include "dbase/Journal.h"
#include "files/PosixFile.h"
#include "dbase/Notices.h"
#include "dbase/TableFile.h"
#include "exchange/ExchangeFile.h"
#include "error/Exception.h"
#include "tests/support/Catalogue.h"
#include "tests/support/FileBytes.h"
#include "tests/support/Failures.h"

namespace {

// The shipped table's layout.
constexpr int kHeader = 289;
constexpr int kRecord = 585;
constexpr int kFilm = 1;
constexpr int kDescrip = 1 + 100 + 254;
constexpr int kDispo = kDescrip + 10 + 30 + 50 + 30 + 10;
constexpr int kCountAt = 4;
constexpr int kBlock = 512;

Film Sample(const QString &title, const QString &descrip = QStringLiteral("texte"))
{
    return {title, "/a/" + title + ".jpg", descrip, "Action", "r " + title, "DVD Rip", "2", QString()};
}

QStringList Titles(const CatalogueDir &dir)
{
    QStringList titles;
    for (const Film &f : dir.Films())
        titles << f.title;
    return titles;
}

}   // namespace

class TestDamage : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void countBelowWhatTheFileHolds_data();
    void countBelowWhatTheFileHolds();
    void leftoverJournal_data();
    void leftoverJournal();
    void editLeavesNoLeftover();
    void unterminatedDescription();
    void endlessDescriptionIsBounded();
    void zeroBytesAfterTheLastTextArePadding_data();
    void zeroBytesAfterTheLastTextArePadding();
    void absurdDbase4Length();
    void textOverDeletedFilmsBlocks();
    void absurdNextFreeBlock();
    void descriptionOfWholeBlocks_data();
    void descriptionOfWholeBlocks();
    void flagInTheLastByteOfASector();
    void batchIsAllOrNothing();
    void commitRulesRefuseUnsafeOrders();
    void journaledWritesOverAppendedBytes_data();
    void journaledWritesOverAppendedBytes();
    void columnsReorderedByAnotherProgram();
    void lockedByAnotherProgram();
    void journalCannotBeWritten();
    void journalOfTheEarlierFormatIsCompleted_data();
    void journalOfTheEarlierFormatIsCompleted();
    void failedChangeLeavesTheFilesAsTheyWere_data();
    void failedChangeLeavesTheFilesAsTheyWere();
    void descriptionLimitIsOneLimit();
    void textWrittenBehindAnUnendedOne();
    void linkLoopIsNotMissing();
    void headerDateOnALaterDay();
    void foreignQuirks_data();
    void foreignQuirks();
};

void TestDamage::cleanup()
{
    DiskEvents::Install(nullptr);
    PosixFile::SetLockWait(5000);
}

void TestDamage::countBelowWhatTheFileHolds_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("alreadyOpen");
    QTest::newRow("none counted, at start") << 0 << false;
    QTest::newRow("half counted, at start") << 10 << false;
    QTest::newRow("half counted, while open") << 10 << true;
    QTest::newRow("none counted, while open") << 0 << true;
}

// Another program left a header counting fewer films than the file holds:
// nothing is written over them, nothing cut off, and the user learns both
// numbers.
void TestDamage::countBelowWhatTheFileHolds()
{
    QFETCH(int, count);
    QFETCH(bool, alreadyOpen);
    CatalogueDir dir(CatalogueDir::Empty);
    FilmTable::Create(dir.File(), FilmTable::Layout(), QDate(2025, 1, 1), 20,
                      [](int i) { return Sample(QStringLiteral("film %1").arg(i)).Values(); });
    std::unique_ptr<Table> open;
    if (alreadyOpen)
        open = dir.Open();
    Patch(dir.File(), kCountAt, Le32(count));
    const QByteArray before = dir.Fingerprint();
    const QString error =
        alreadyOpen ? Thrown([&] { AddFilm(*open, Sample("nouveau")); }) : Thrown([&] { dir.Open(); });
    QVERIFY2(error.contains(QStringLiteral("son en-tête compte %1 fiches, mais le fichier en contient 20").arg(count)),
             qPrintable(error));
    QVERIFY(error.contains(dir.File()));
    QCOMPARE(dir.Fingerprint(), before);
}

void TestDamage::leftoverJournal_data()
{
    QTest::addColumn<QString>("change");         // what another program did before the restart
    QTest::addColumn<QStringList>("expected");   // titles and the second film's loan after it
    QTest::addColumn<bool>("setAside");
    QTest::newRow("nothing: the edit is completed") << "" << QStringList{"a", "b", "c", "Paul"} << false;
    QTest::newRow("renamed") << "rename" << QStringList{"a", "b renommé", "c", ""} << true;
    QTest::newRow("lent") << "lend" << QStringList{"a", "b", "c", "Marie"} << true;
    QTest::newRow("deleted") << "delete" << QStringList{"a", "c"} << true;
    QTest::newRow("packed") << "pack" << QStringList{"b", "c", ""} << true;
}

// A crash left the journal of an edit (lending "b" to Paul). Restarted, the
// program completes it only if the table still holds what the journal was
// written for; after another program's change it is set aside, the change
// kept, the user told, and it is never applied later either.
void TestDamage::leftoverJournal()
{
    QFETCH(QString, change);
    QFETCH(QStringList, expected);
    QFETCH(bool, setAside);
    CatalogueDir dir;
    {
        auto t = dir.Open();
        for (const char *title : {"a", "b", "c"})
            AddFilm(*t, Sample(title));
        StopAfterJournal stop;
        DiskEvents::Install(&stop);
        t->First();
        t->Next();
        t->Edit();
        t->FieldByName("Dispo").SetAsString("Paul");
        QVERIFY_THROWS_EXCEPTION(StopAfterJournal::Stop, t->Post());
        DiskEvents::Install(nullptr);
    }
    QCOMPARE(ReadAll(Journal::PathFor(dir.File())).left(4), QByteArray("FLMJ"));

    const qint64 second = kHeader + kRecord;
    if (change == "rename")
        Patch(dir.File(), second + kFilm, QByteArray("b renomm\xE9"));
    else if (change == "lend")
        Patch(dir.File(), second + kDispo, QByteArray("Marie"));
    else if (change == "delete")
        Patch(dir.File(), second, QByteArray("*"));
    if (change == "pack") {
        QByteArray all = ReadAll(dir.File());
        all.remove(kHeader, kRecord);
        all.replace(kCountAt, 4, Le32(2));
        QFile f(dir.File());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(all);
    }
    dir.TakeNotices();

    for (int start = 0; start < 2; ++start) {
        const QList<Film> films = dir.Films();
        QStringList seen;
        for (const Film &f : films)
            seen << f.title;
        if (expected.size() > films.size())
            seen << films[films.size() - 2].borrower;
        QCOMPARE(seen, expected);
        const QStringList notices = dir.TakeNotices();
        QCOMPARE(notices.size(), setAside && start == 0 ? 1 : 0);
        if (!notices.isEmpty())
            QVERIFY2(notices[0].contains("mis de côté"), qPrintable(notices[0]));
        QVERIFY(!ReadAll(Journal::PathFor(dir.File())).startsWith("FLMJ"));
    }
    const QStringList aside = QDir(dir.Path()).entryList({"*.ecarte"}, QDir::Files | QDir::Hidden);
    QCOMPARE(aside.size(), setAside ? 1 : 0);
}

// After real changes through the engine no journal is left to replay: a
// film lent, then deleted, stays deleted at the next start.
void TestDamage::editLeavesNoLeftover()
{
    CatalogueDir dir;
    {
        auto t = dir.Open();
        AddFilm(*t, Sample("prêté puis supprimé"));
        AddFilm(*t, Sample("gardé"));
        t->First();
        t->Edit();
        t->FieldByName("Dispo").SetAsString("Paul");
        t->Post();
        QVERIFY(!ReadAll(Journal::PathFor(dir.File())).startsWith("FLMJ"));
        t->First();
        t->Edit();
        t->Delete();
    }
    QCOMPARE(Titles(dir), QStringList{"gardé"});
    QCOMPARE(Titles(dir), QStringList{"gardé"});
    QVERIFY(dir.TakeNotices().isEmpty());
}

// A dBASE III text that lost its end marker: shown up to the next text or
// its padding, reported, and a new description never lands against it.
void TestDamage::unterminatedDescription()
{
    CatalogueDir dir;
    {
        auto t = dir.Open();
        AddFilm(*t, Sample("sans fin", "début du texte"));
        AddFilm(*t, Sample("suivant", "le texte suivant"));
        AddFilm(*t, Sample("dernier", "texte du dernier"));
    }
    // Both texts lose their 1A 1A: the first runs into the second's block,
    // the last into the end of the file.
    const QByteArray memo = ReadAll(dir.File("film.dbt"));
    for (const int block : {1, 3}) {
        const int end = memo.indexOf("\x1A\x1A", block * kBlock);
        Patch(dir.File("film.dbt"), end, QByteArray(2, ' '));
    }
    auto t = dir.Open();
    const auto descriptions = [&] {
        QStringList d;
        for (t->First(); !t->Eof(); t->Next())
            d << t->FieldByName("Descrip").AsString();
        return d;
    };
    const QStringList damaged = descriptions();
    QCOMPARE(damaged[1], QString("le texte suivant"));
    QVERIFY(damaged[0].startsWith("début du texte  "));
    QVERIFY(!damaged[0].contains("suivant") && !damaged[0].contains(QChar(0)));
    QVERIFY(damaged[2].startsWith("texte du dernier  ") && !damaged[2].contains(QChar(0)));
    const QStringList notices = dir.TakeNotices();
    QCOMPARE(notices.size(), 2);
    QVERIFY2(notices[0].contains("fiche n° 1") && notices[0].contains("endommagée"), qPrintable(notices[0]));

    AddFilm(*t, Sample("ajouté", "un nouveau texte"));
    QCOMPARE(descriptions(), damaged + QStringList{"un nouveau texte"});
    QCOMPARE(dir.Films().last().description, QString("un nouveau texte"));
    // Not directly against the unterminated last text (block 3): a reader
    // that runs on past its end meets a free block first.
    const QByteArray pointer = ReadAll(dir.File()).mid(kHeader + 3 * kRecord + kDescrip, 10);
    QCOMPARE(pointer.trimmed().toInt(), 5);
}

// 20 MB without an end marker: the read stops at the size a description
// may have instead of taking the memory of the whole file.
void TestDamage::endlessDescriptionIsBounded()
{
    CatalogueDir dir;
    {
        auto t = dir.Open();
        AddFilm(*t, Sample("sans fin", "début"));
    }
    Patch(dir.File("film.dbt"), kBlock, QByteArray(20 << 20, 'x'));
    auto t = dir.Open();
    t->First();
    const QString text = t->FieldByName("Descrip").AsString();
    QVERIFY(text.size() <= (16 << 20));
    QVERIFY(text.startsWith("xxxx"));
    QCOMPARE(dir.TakeNotices().size(), 1);
    AddFilm(*t, Sample("après", "court"));
    QCOMPARE(dir.Films().last().description, QString("court"));
    QVERIFY(QFileInfo(dir.File("film.dbt")).size() < (21 << 20) + 4 * kBlock);
}

void TestDamage::zeroBytesAfterTheLastTextArePadding_data()
{
    QTest::addColumn<qint64>("fileSize");   // the memo file grown with zero bytes to this size
    QTest::newRow("to the end of its block") << qint64(0);
    QTest::newRow("a few blocks") << qint64(8 * kBlock);
    QTest::newRow("past what a description may hold") << (qint64(20) << 20);
    QTest::newRow("200 MB") << (qint64(200) << 20);
}

// The last text lost its end mark and the file goes on in zero bytes:
// those are padding, however many, not a text of blanks to show or export.
void TestDamage::zeroBytesAfterTheLastTextArePadding()
{
    QFETCH(qint64, fileSize);
    CatalogueDir dir;
    {
        auto t = dir.Open();
        AddFilm(*t, Sample("premier", "un texte"));
        AddFilm(*t, Sample("dernier", "le dernier texte"));
    }
    const QByteArray memo = ReadAll(dir.File("film.dbt"));
    Patch(dir.File("film.dbt"), memo.indexOf("\x1A\x1A", 2 * kBlock), QByteArray(2, '\0'));
    QFile file(dir.File("film.dbt"));
    QVERIFY(file.resize(qMax(file.size(), fileSize)));   // sparse: no time spent writing zeros
    auto t = dir.Open();
    t->First();
    t->Next();
    QCOMPARE(t->FieldByName("Descrip").AsString(), QString("le dernier texte"));
    const QStringList notices = dir.TakeNotices();
    QCOMPARE(notices.size(), 1);
    QVERIFY2(notices[0].contains("fin de son texte est introuvable"), qPrintable(notices[0]));
    // The exchange file, read straight from the files, stops there too.
    NoticeQueue exported;
    QCOMPARE(ExchangeFile::Export(dir.File(), dir.File("films.csv"), exported), 2);
    const QByteArray csv = ReadAll(dir.File("films.csv"));
    QVERIFY2(csv.contains("le dernier texte") && csv.size() < 2000, csv.left(2000).constData());
}

// A dBASE IV length field of 2 GB: the next description still lands right
// after what the file holds, and the damaged one reads as far as it goes.
void TestDamage::absurdDbase4Length()
{
    CatalogueDir dir;
    {
        auto t = dir.Open();
        AddFilm(*t, Sample("gonflé", "xx"));
    }
    Patch(dir.File(), 0, QByteArray(1, char(0x8B)));
    QByteArray block("\xFF\xFF\x08\x00", 4);
    block += Le32(0x7FFFFFF0);
    block += "texte ab\xEEm\xE9";
    Patch(dir.File("film.dbt"), kBlock, block.leftJustified(kBlock, '\0'));
    Patch(dir.File("film.dbt"), 20, QByteArray("\x00\x02", 2));   // dBASE IV keeps its block size there
    auto t = dir.Open();
    t->First();
    QCOMPARE(t->FieldByName("Descrip").AsString(), QString("texte abîmé"));
    QCOMPARE(dir.TakeNotices().size(), 1);
    AddFilm(*t, Sample("après", "un texte"));
    QVERIFY(QFileInfo(dir.File("film.dbt")).size() <= 8 * kBlock);
    const QList<Film> films = dir.Films();
    QCOMPARE(films[0].description, QString("texte abîmé"));
    QCOMPARE(films[1].description, QString("un texte"));
}

// A new text written over the blocks of deleted films runs past where a
// deleted film's text began: that start does not cut it short.
void TestDamage::textOverDeletedFilmsBlocks()
{
    CatalogueDir dir;
    auto t = dir.Open();
    AddFilm(*t, Sample("a", "un bloc"));
    AddFilm(*t, Sample("b", QString(1200, 'b')));
    AddFilm(*t, Sample("c", "reste"));
    t->First();
    t->Delete();
    t->Delete();
    const QString text = QString("d").repeated(1900);
    AddFilm(*t, Sample("d", text));
    QCOMPARE(ReadAll(dir.File()).mid(kHeader + 3 * kRecord + kDescrip, 10).trimmed(), QByteArray("1"));
    QCOMPARE(dir.Films().last().description, text);
}

// The memo header's next free block, damaged to 2 billion: the next text
// still lands at the end of what the file holds.
void TestDamage::absurdNextFreeBlock()
{
    CatalogueDir dir;
    {
        auto t = dir.Open();
        AddFilm(*t, Sample("avant", "texte"));
    }
    Patch(dir.File("film.dbt"), 0, Le32(0x7FFFFFF0));
    auto t = dir.Open();
    AddFilm(*t, Sample("après", "un texte"));
    QVERIFY(QFileInfo(dir.File("film.dbt")).size() <= 4 * kBlock);
    QCOMPARE(dir.Films().last().description, QString("un texte"));
}

void TestDamage::descriptionOfWholeBlocks_data()
{
    QTest::addColumn<int>("length");
    for (const int n : {510, 511, 512, 1022, 1024})
        QTest::newRow(qPrintable(QString::number(n))) << n;
}

// A text that fills its blocks exactly, then a new one written after it at
// once and another after reading it back from the disk: the first is
// unchanged, end mark included.
void TestDamage::descriptionOfWholeBlocks()
{
    QFETCH(int, length);
    CatalogueDir dir;
    const QString first = QString("abcdefghij").repeated(length / 10 + 1).left(length);
    {
        auto t = dir.Open();
        AddFilm(*t, Sample("plein", first));
        AddFilm(*t, Sample("tout de suite", "écrit aussitôt"));
    }
    {
        auto t = dir.Open();
        AddFilm(*t, Sample("après", "le suivant"));
    }
    const QList<Film> films = dir.Films();
    QCOMPARE(films[0].description, first);
    QCOMPARE(films[1].description, QString("écrit aussitôt"));
    QCOMPARE(films[2].description, QString("le suivant"));
    // As another dBASE III reader sees it: the end mark is the text's own,
    // never written over by the next text.
    const QByteArray memo = ReadAll(dir.File("film.dbt"));
    QCOMPARE(memo.mid(kBlock, length + 2), first.toLatin1() + "\x1A\x1A");
}

// An insert whose deletion flag is the last byte of a disk sector writes it
// alone: one byte lies within one sector.
void TestDamage::flagInTheLastByteOfASector()
{
    CatalogueDir dir;
    int count = 0;
    while ((kHeader + count * kRecord) % kBlock != kBlock - 1)
        ++count;
    FilmTable::Create(dir.File(), FilmTable::Layout(), QDate(2025, 1, 1), count,
                      [](int i) { return Sample(QStringLiteral("film %1").arg(i)).Values(); });
    auto t = dir.Open();
    AddFilm(*t, Sample("au bord"));
    QCOMPARE(dir.Films().last().title, QString("au bord"));
}

// A batch (an import) with one value that cannot be stored writes nothing
// at all; a good one adds every film and writes each replaced one over its
// own record, so that no reader ever sees it twice.
void TestDamage::batchIsAllOrNothing()
{
    CatalogueDir dir;
    auto t = dir.Open();
    AddFilm(*t, Sample("a"));
    AddFilm(*t, Sample("b"));
    const QStringList columns = {"Film", "Descrip", "Ranger", "Qualiter"};
    const auto record = [](const QString &title, const QString &descrip) {
        return QStringList{title, descrip, "r " + title, "3"};
    };
    const QByteArray before = dir.Fingerprint();
    const QString error = Thrown([&] {
        t->PostAll(columns, {record("c", "un texte"), record("d", "deux"), record(QString(101, 'x'), "trop long")},
                   {"a"});
    });
    QVERIFY2(error.contains("trop longue"), qPrintable(error));
    QCOMPARE(dir.Fingerprint(), before);

    t->PostAll(columns, {record("c", "un texte"), record("a", "remplacé"), record("d", "deux")}, {"a"});
    QCOMPARE(Titles(dir), (QStringList{"a", "b", "c", "d"}));
    const QList<Film> films = dir.Films();
    QCOMPARE(films[0].description, QString("remplacé"));
    QCOMPARE(films[3].location, QString("r d"));
    QCOMPARE(t->RecordCount(), 4);
    QVERIFY(!ReadAll(Journal::PathFor(dir.File())).startsWith("FLMJ"));

    // A title that several records hold says nothing of which to replace.
    AddFilm(*t, Sample("b"));
    const QByteArray twice = dir.Fingerprint();
    const QString shared = Thrown([&] { t->PostAll(columns, {record("b", "lequel ?")}, {"b"}); });
    QVERIFY2(shared.contains("2 films") && shared.contains("fiches 2, 5"), qPrintable(shared));
    QCOMPARE(dir.Fingerprint(), twice);
}

// The commit sequence refuses, before writing anything, an order that a
// power loss could break.
void TestDamage::commitRulesRefuseUnsafeOrders()
{
    CatalogueDir dir;
    {
        auto t = dir.Open();
        AddFilm(*t, Sample("a"));
    }
    PosixFile file;
    file.Open(dir.File());
    Journal journal(dir.File());
    const QByteArray before = dir.Fingerprint();
    {
        CommitSequence sequence(file, nullptr, journal, kHeader, kRecord);
        sequence.Overwrite(kHeader, QByteArray(kRecord, ' '));   // a whole record, alone
        QVERIFY(Thrown([&] { sequence.Run(CommitSequence::Overwrites::EachAlone); }).contains("plusieurs secteurs"));
    }
    {
        CommitSequence sequence(file, nullptr, journal, kHeader, kRecord);
        sequence.Overwrite(kCountAt, Le32(2));   // a count past the records on the disk
        QVERIFY(Thrown([&] { sequence.Run(CommitSequence::Overwrites::AllTogether); }).contains("nombre de fiches"));
    }
    QCOMPARE(dir.Fingerprint(), before);
}

void TestDamage::journaledWritesOverAppendedBytes_data()
{
    QTest::addColumn<QVector<int>>("deleted");   // old records marked deleted
    QTest::addColumn<bool>("acrossTheAppend");   // a write over the last old record and the first new one
    QTest::addColumn<bool>("crash");             // stopped once the journal is on the disk
    for (bool crash : {false, true}) {
        const char *when = crash ? ", crash after the journal" : "";
        QTest::addRow("new records shown%s", when) << QVector<int>{} << false << crash;
        QTest::addRow("two old records deleted%s", when) << QVector<int>{3, 7} << false << crash;
        QTest::addRow("ten old records deleted%s", when)
            << QVector<int>{0, 1, 2, 3, 4, 5, 6, 8, 9, 11} << false << crash;
        QTest::addRow("a write across the append%s", when) << QVector<int>{2, 5} << true << crash;
    }
}

// A batch's overwrites fall on bytes the same change appended (written from
// memory) and on old records (read back from the table): the table ends as
// if each had been written in turn, and a journal left by a crash holds the
// bytes each replaces, so that it is completed on the next start.
void TestDamage::journaledWritesOverAppendedBytes()
{
    QFETCH(QVector<int>, deleted);
    QFETCH(bool, acrossTheAppend);
    QFETCH(bool, crash);
    CatalogueDir dir;
    FilmTable::Create(dir.File(), FilmTable::Layout(), QDate(2025, 1, 1), 12,
                      [](int i) { return Sample(QStringLiteral("film %1").arg(i)).Values(); });
    QByteArray expected = ReadAll(dir.File());
    const qint64 at = kHeader + 12 * kRecord;
    QByteArray appended = expected.mid(kHeader, 2 * kRecord) + '\x1A';
    appended[0] = appended[kRecord] = '*';
    QVector<QPair<qint64, QByteArray>> overwrites = {{kCountAt, Le32(14)}, {at, " "}, {at + kRecord, " "}};
    for (int r : deleted)
        overwrites.append({kHeader + r * kRecord, "*"});
    if (acrossTheAppend)
        overwrites.append({at - 2, "wxyz"});
    expected.replace(at, appended.size(), appended);
    for (const auto &[offset, bytes] : overwrites)
        expected.replace(offset, bytes.size(), bytes);

    {
        PosixFile file;
        file.Open(dir.File());
        Journal journal(dir.File());
        CommitSequence sequence(file, nullptr, journal, kHeader, kRecord);
        sequence.Append(at, appended.data(), appended.size());
        for (const auto &[offset, bytes] : overwrites)
            sequence.Overwrite(offset, bytes);
        StopAfterJournal stop;
        if (crash)
            DiskEvents::Install(&stop);
        try {
            sequence.Run(CommitSequence::Overwrites::AllTogether);
            QVERIFY(!crash);
        } catch (const StopAfterJournal::Stop &) {
            QVERIFY(crash);
        }
        DiskEvents::Install(nullptr);
    }
    if (crash) {
        PosixFile file;
        file.Open(dir.File());
        QCOMPARE(Journal::Recover(dir.File(), file), Journal::Outcome::Completed);
    }
    QCOMPARE(ReadAll(dir.File()), expected);
}

// Another program rewrites the table with its columns in another order
// while a cursor is open: the next walk reads each column by its name.
void TestDamage::columnsReorderedByAnotherProgram()
{
    CatalogueDir dir;
    auto t = dir.Open();
    AddFilm(*t, Sample("titre", "texte"));
    t->First();
    QCOMPARE(t->FieldByName("Film").AsString(), QString("titre"));
    QVector<FilmTable::Column> reversed = FilmTable::Layout();
    std::reverse(reversed.begin(), reversed.end());
    FilmTable::Create(dir.File(), reversed, QDate(2026, 1, 1), 1, [](int) {
        QStringList values = Sample("autre titre", "autre texte").Values();
        std::reverse(values.begin(), values.end());
        return values;
    });
    t->First();
    QCOMPARE(t->FieldByName("Film").AsString(), QString("autre titre"));
    QCOMPARE(t->FieldByName("Ranger").AsString(), QString("r autre titre"));
}

// Another program keeps the table locked: a bounded wait, then a French
// message that it is in use; nothing written.
void TestDamage::lockedByAnotherProgram()
{
    CatalogueDir dir;
    auto t = dir.Open();
    AddFilm(*t, Sample("avant"));
    PosixFile::SetLockWait(300);
    const int other = ::open(QFile::encodeName(dir.File()).constData(), O_RDONLY);
    QVERIFY(other >= 0);
    QCOMPARE(::flock(other, LOCK_EX), 0);
    const QByteArray before = dir.Fingerprint();
    bool busy = false;
    try {
        AddFilm(*t, Sample("pendant"));
    } catch (const BusyException &e) {
        busy = e.Message().contains("utilisé par un autre programme");
    }
    QVERIFY(busy);
    QCOMPARE(dir.Fingerprint(), before);
    ::close(other);
    AddFilm(*t, Sample("après"));
    QCOMPARE(Titles(dir), (QStringList{"avant", "après"}));
}

// Without a journal an edit could be half-made by a power loss: it is
// refused with the reason, the files unchanged. An insert needs none.
void TestDamage::journalCannotBeWritten()
{
    CatalogueDir dir;
    auto t = dir.Open();
    AddFilm(*t, Sample("film"));
    QVERIFY(QDir(dir.Path()).mkdir(QFileInfo(Journal::PathFor(dir.File())).fileName()));
    const QByteArray before = dir.Fingerprint();
    t->First();
    t->Edit();
    t->FieldByName("Dispo").SetAsString("Paul");
    const QString error = Thrown([&] { t->Post(); });
    QVERIFY2(error.startsWith("La modification n'a pas été enregistrée")
                 && error.contains("un dossier porte déjà ce nom"),
             qPrintable(error));
    QCOMPARE(dir.Fingerprint(), before);
    AddFilm(*t, Sample("autre"));
    QCOMPARE(Titles(dir), (QStringList{"film", "autre"}));
}

// A journal that the previous version of the program left (the old bytes
// kept whole, an FNV-1a sum) is still completed at the next start.
void TestDamage::journalOfTheEarlierFormatIsCompleted_data()
{
    QTest::addColumn<int>("version");
    QTest::newRow("version 2: the old bytes themselves") << 2;
    QTest::newRow("version 3: no digests of appended records") << 3;
}

// A journal an older program left is still completed.
void TestDamage::journalOfTheEarlierFormatIsCompleted()
{
    QFETCH(int, version);
    CatalogueDir dir;
    {
        auto t = dir.Open();
        AddFilm(*t, Sample("a"));
    }
    const QByteArray table = ReadAll(dir.File());
    const qint64 at = kHeader + kDispo;
    const QByteArray before = table.mid(at, 4), after = "Paul";
    const auto u64 = [](quint64 v) {
        QByteArray b(8, '\0');
        qToLittleEndian(v, b.data());
        return b;
    };
    QByteArray journal;
    if (version == 2) {
        journal = "FLMJ0002" + u64(table.size()) + u64(1) + u64(1) + u64(at) + u64(4) + before + u64(4) + after;
        quint64 sum = 1469598103934665603ull;
        for (char c : journal) {
            sum ^= static_cast<unsigned char>(c);
            sum *= 1099511628211ull;
        }
        journal += u64(sum);
    } else {
        // The new bytes, then the old ones kept whole (kind 0).
        journal = "FLMJ0003" + u64(table.size()) + u64(1) + u64(1) + u64(at) + u64(4) + after + u64(0) + before;
        DigestStream sum;
        sum.Add(journal.constData(), journal.size());
        journal += u64(sum.Value());
    }
    QFile f(Journal::PathFor(dir.File()));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(journal);
    f.close();
    QCOMPARE(dir.Films().first().borrower, QString("Paul"));
    QVERIFY(dir.TakeNotices().isEmpty());
    QVERIFY(!ReadAll(Journal::PathFor(dir.File())).startsWith("FLMJ"));
}

void TestDamage::failedChangeLeavesTheFilesAsTheyWere_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("failure");
    for (const char *change : {"batch", "insert", "replace"}) {
        QTest::addRow("%s, journal a folder", change) << change << "journal";
        QTest::addRow("%s, full disk", change) << change << "full";
    }
}

// A change that fails before it is made (its journal cannot be written, the
// disk is full) cuts back what it appended to the table and the memo file:
// both stay byte for byte as they were, and the next check finds nothing.
void TestDamage::failedChangeLeavesTheFilesAsTheyWere()
{
    QFETCH(QString, change);
    QFETCH(QString, failure);
    CatalogueDir dir;
    auto t = dir.Open();
    AddFilm(*t, Sample("a", QString("un texte de plusieurs blocs. ").repeated(40)));
    if (failure == "journal")
        QVERIFY(QDir(dir.Path()).mkdir(QFileInfo(Journal::PathFor(dir.File())).fileName()));
    if (change == "insert" && failure == "journal")
        QSKIP("an insert needs no journal");
    const QByteArray before = dir.Fingerprint();
    const QString longText = QString("un nouveau texte assez long. ").repeated(60);
    const QStringList columns = {"Film", "Descrip", "Ranger", "Qualiter"};

    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    if (failure == "full") {
        // Room for a little more than the files hold: a write past it fails
        // half-way, as on a full disk, whoever runs the test.
        rlimit small = saved;
        small.rlim_cur = qMax(QFileInfo(dir.File()).size(), QFileInfo(dir.File("film.dbt")).size()) + 100;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    const QString error = Thrown([&] {
        if (change == "insert")
            AddFilm(*t, Sample("b", longText));
        else if (change == "batch")
            t->PostAll(columns, {{"b", longText, "r b", "2"}, {"c", longText, "r c", "3"}}, {});
        else
            t->PostAll(columns, {{"a", longText, "r a", "2"}, {"c", longText, "r c", "3"}}, {"a"});
    });
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    QVERIFY2(!error.isEmpty(), "the change was made");
    const QByteArray after = dir.Fingerprint();
    qsizetype differ = 0;
    while (differ < qMin(after.size(), before.size()) && after[differ] == before[differ])
        ++differ;
    QVERIFY2(after == before, qPrintable(QString("%1 bytes, then %2; first difference at %3 (%4)")
                                             .arg(before.size())
                                             .arg(after.size())
                                             .arg(differ)
                                             .arg(error)));
    if (failure == "journal")
        QVERIFY(QDir(dir.Path()).rmdir(QFileInfo(Journal::PathFor(dir.File())).fileName()));
    AddFilm(*t, Sample("après", longText));
    QCOMPARE(Titles(dir), (QStringList{"a", "après"}));
    QCOMPARE(dir.Films().last().description, longText);
}

// What may be written may be read back whole, and no more: a longer text is
// refused before anything is written.
void TestDamage::descriptionLimitIsOneLimit()
{
    CatalogueDir dir;
    auto t = dir.Open();
    const qint64 limit = qint64(16) << 20;
    AddFilm(*t, Sample("au plus juste", QString(limit, 'x')));
    QCOMPARE(dir.Films().first().description.size(), limit);
    QVERIFY(dir.TakeNotices().isEmpty());
    const QByteArray before = dir.Fingerprint();
    const QString error = Thrown([&] { AddFilm(*t, Sample("trop long", QString(limit + 1, 'x'))); });
    QVERIFY2(error.contains("trop long") && error.contains("16 Mo"), qPrintable(error));
    t->Cancel();
    QCOMPARE(dir.Fingerprint(), before);
}

// A text written behind one that lost its end mark ends that one where this
// program stops reading it, so that other readers, which read on to the
// next end mark, stop there too; nothing of the old text is overwritten.
void TestDamage::textWrittenBehindAnUnendedOne()
{
    CatalogueDir dir;
    {
        auto t = dir.Open();
        AddFilm(*t, Sample("sans fin", "le texte qui perd sa fin"));
    }
    const qint64 start = kBlock;
    const QByteArray old = ReadAll(dir.File("film.dbt"));
    const qint64 end = old.indexOf("\x1A\x1A", start);
    Patch(dir.File("film.dbt"), end, QByteArray(2, '\0'));
    auto t = dir.Open();
    t->First();
    const QString damaged = t->FieldByName("Descrip").AsString();
    QCOMPARE(damaged, QString("le texte qui perd sa fin"));
    AddFilm(*t, Sample("derrière", "le texte d'après"));
    const QByteArray memo = ReadAll(dir.File("film.dbt"));
    QCOMPARE(memo.mid(start, end - start), old.mid(start, end - start));
    QCOMPARE(memo.at(end), '\x1A');
    QCOMPARE(dir.Films().first().description, damaged);
    QCOMPARE(dir.Films().last().description, QString("le texte d'après"));
    // As another dBASE III reader reads it: up to the first end mark.
    QCOMPARE(memo.mid(start, memo.indexOf('\x1A', start) - start), old.mid(start, end - start));
}

void TestDamage::linkLoopIsNotMissing()
{
    CatalogueDir dir(CatalogueDir::Empty);
    QVERIFY(QFile::link(dir.File(), dir.File()));
    const QString error = Thrown([&] { dir.Open(); });
    QVERIFY2(error.contains("les liens symboliques du chemin forment une boucle"), qPrintable(error));
    QVERIFY(!error.contains("introuvable"));
}

// The header's last-update date follows an edit and a delete made on a
// later day.
void TestDamage::headerDateOnALaterDay()
{
    CatalogueDir dir;
    auto t = dir.Open();
    AddFilm(*t, Sample("un"));
    AddFilm(*t, Sample("deux"));
    FixedClock clock(QDate(2031, 5, 17));
    t->SetClock(clock);
    t->First();
    t->Edit();
    t->FieldByName("Dispo").SetAsString("Paul");
    t->Post();
    QCOMPARE(ReadAll(dir.File()).mid(1, 3), QByteArray("\x83\x05\x11"));
    clock.Set(QDate(2031, 5, 18));
    t->First();
    t->Delete();
    QCOMPARE(ReadAll(dir.File()).mid(1, 3), QByteArray("\x83\x05\x12"));
    // The pack stamps the same day, and a year past what the byte holds
    // stays at its highest rather than wrapping round to 1900.
    t.reset();
    clock.Set(QDate(2256, 5, 19));
    Pack::Run(dir.File(), clock);
    QCOMPARE(ReadAll(dir.File()).mid(1, 3), QByteArray("\x83\xFF\x05\x13").mid(1));
}

void TestDamage::foreignQuirks_data()
{
    QTest::addColumn<QString>("quirk");
    QTest::addColumn<QStringList>("expected");   // title, description, quality of the live film
    QTest::newRow("text padded with NUL bytes") << "nul" << QStringList{"titre", "texte", "2"};
    QTest::newRow("number column with decimals") << "decimals" << QStringList{"titre", "texte", "2.50"};
    QTest::newRow("dBASE IV text ended by 1A") << "dbase4-1a" << QStringList{"titre", "court", "2"};
    QTest::newRow("dBASE IV text ended by 1F") << "dbase4-1f" << QStringList{"titre", "court", "2"};
    QTest::newRow("deleted record pointing past the memo") << "deleted-far" << QStringList{"titre", "texte", "2"};
}

// What other programs write: read as they mean it, and still writable.
void TestDamage::foreignQuirks()
{
    QFETCH(QString, quirk);
    QFETCH(QStringList, expected);
    CatalogueDir dir;
    {
        auto t = dir.Open();
        AddFilm(*t, Sample("titre", "texte"));
    }
    const QString dbf = dir.File();
    const QString dbt = dir.File("film.dbt");
    if (quirk == "nul") {
        Patch(dbf, kHeader + kFilm + 5, QByteArray(95, '\0'));
    } else if (quirk == "decimals") {
        QByteArray all = ReadAll(dbf);
        const int descriptor = 32 + 6 * 32;   // Qualiter
        all[descriptor + 11] = 'N';
        all[descriptor + 17] = 2;
        QFile f(dbf);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(all);
        f.close();
        Patch(dbf, kHeader + kDispo - 10, QByteArray("      2.50"));
    } else if (quirk.startsWith("dbase4")) {
        Patch(dbf, 0, QByteArray(1, char(0x8B)));
        Patch(dbt, 20, QByteArray("\x00\x02", 2));
        QByteArray block("\xFF\xFF\x08\x00", 4);
        block +=
            Le32(8 + 12) + (quirk.endsWith("1a") ? QByteArray("court\x1A\x1A rest") : QByteArray("court\x1F\x1F rest"));
        Patch(dbt, kBlock, block.leftJustified(kBlock, '\0'));
    } else if (quirk == "deleted-far") {
        QByteArray record = ReadAll(dbf).mid(kHeader, kRecord);
        record[0] = '*';
        record.replace(kDescrip, 10, "    999999");
        Patch(dbf, kHeader + kRecord, record + '\x1A');
        Patch(dbf, kCountAt, Le32(2));
    }
    const QList<Film> films = dir.Films();
    QCOMPARE(films.size(), 1);
    QCOMPARE((QStringList{films[0].title, films[0].description, films[0].quality}), expected);
    {
        auto t = dir.Open();
        AddFilm(*t, Sample("ajouté", "nouveau texte"));
    }
    const QList<Film> after = dir.Films();
    QCOMPARE(after.size(), 2);
    QCOMPARE(after[0], films[0]);
    QCOMPARE(after[1].description, QString("nouveau texte"));
}

QTEST_GUILESS_MAIN(TestDamage)
#include "tst_damage.moc"
