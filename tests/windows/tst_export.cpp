// "Générer fichier Excel": the whole catalogue as a tab-separated file that a
// spreadsheet opens as a table, written all or nothing.
#include "tests/support/Program.h"
#include "tests/support/WhenModal.h"

#include "catalogue/FilmTable.h"

#include <QFileDialog>
#include <QAbstractItemView>
#include <QCompleter>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace {

// Bytes in Windows-1252, where \xe9 is é. The blank after each \xe9 also ends the hex escape.
// Unlike the record lines, this one has no blank before its \r\n.
const QByteArray Header = "Titre Film \t Qualit\xe9 Globale \t Son/Image \t Type \t Disponibilit\xe9 \t Rangement\r\n";

// The parameters follow the order of the exported columns, while Film takes type and ranger ahead
// of source and qualiter, hence the reshuffle below. The description is filled in on purpose: no
// expected export contains it, so a leak into the file would fail the comparisons.
Film Record(const QString &title, const QString &qualiter, const QString &source, const QString &type,
            const QString &dispo, const QString &ranger)
{
    return Film{title, QString(), QStringLiteral("Une description"), type, ranger, source, qualiter, dispo};
}

// A file that cannot be opened gives the same empty array as an empty file, so an expectation of
// "no file" needs a separate existence check.
QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Permission bits only, the file type being masked off. 0 means that stat failed.
mode_t Mode(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// WriteOnly truncates what was there. A failed QVERIFY marks the test as failed but returns from
// this helper only, so the caller goes on.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Every name in a directory, hidden ones too: a leftover temporary file
// would show here.
QStringList Entries(const QString &directory)
{
    // Sorting by name makes two listings comparable as plain lists. Subfolders are named but not
    // entered.
    return QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Clicks "Générer fichier Excel" with the save dialog answering `path`.
void Export(Program &program, const QString &path)
{
    // The answer has to be queued before the click, because the export runs inside mouseClick. An
    // empty path plays the part of a cancelled dialog.
    program.dialogs.Answer(path);
    QTest::mouseClick(Form1->BitBtn6, Qt::LeftButton);
}

// A directory in which nobody may create a file, root included (root
// ignores permission bits, not the immutable attribute).
class LockedDirectory
{
public:
    // Permission bits are tried first and chattr only if they do not stop this user. Neither step
    // is sure to work, so the caller must look at Writable() before relying on the lock.
    explicit LockedDirectory(QString path) : m_path(std::move(path))
    {
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::ExeOwner);
        // m_immutable is still false here, so Writable() reports the effect of the permission bits
        // alone.
        if (Writable())
            m_immutable = QProcess::execute("chattr", {"+i", m_path}) == 0;
    }
    ~LockedDirectory()
    {
        // The attribute goes first: the mode of an immutable directory cannot be changed, and the
        // folder would stay locked.
        if (m_immutable)
            QProcess::execute("chattr", {"-i", m_path});
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    bool Writable() const { return ::access(QFile::encodeName(m_path).constData(), W_OK) == 0 && !m_immutable; }

private:
    QString m_path;
    // Set only when chattr succeeded, so the destructor undoes nothing that was not done.
    bool m_immutable = false;
};

// Files may grow to `bytes` only, as on a disk that is nearly full.
class FileSizeLimit
{
public:
    // The limit covers every file this process writes, not just the export, so an instance should
    // live no longer than the operation under test.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        // By default SIGXFSZ ends the process. Once it is ignored, a write beyond the limit fails
        // with EFBIG instead, which the program can report.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        // Starting from the old values leaves the hard limit alone. Only the soft one drops, and
        // an ordinary user may raise that again afterwards.
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        // The handler comes back after the limit, so that no write can meet the low limit while
        // the signal is deadly again.
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old;
    void (*m_oldHandler)(int);
};

// A disk of one page (a tmpfs, which needs root), that the old file or a
// filler fills.
class SmallDisk
{
public:
    // The mount hides whatever the folder held, so files meant for the small disk must be written
    // after construction. Without root, nothing is mounted and Mounted() stays false.
    explicit SmallDisk(QString path) : m_path(std::move(path))
    {
        m_mounted =
            ::geteuid() == 0 && QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=4k", "tmpfs", m_path}) == 0;
    }
    ~SmallDisk()
    {
        // Unmounting discards the files on the disk. It has to happen before the folder itself is
        // removed, so an instance must be destroyed before the owner of that folder.
        if (m_mounted)
            QProcess::execute("umount", {m_path});
    }
    bool Mounted() const { return m_mounted; }

private:
    QString m_path;
    bool m_mounted = false;
};

}   // namespace

// Qt Test runs the private slots in order of declaration. A slot ending in _data supplies the rows
// for its namesake, which then runs once per row and picks up the columns by name with QFETCH.
// Tests other than the last answer the save dialog by script; realSaveDialog swaps in the real
// one.
class TestExport : public QObject
{
    Q_OBJECT
private slots:
    void workedExample();
    void emptyTable();
    void qualityColumn_data();
    void qualityColumn();
    void emptyCategoryAndLentFilm();
    void everyRecordWhateverTheFilter_data();
    void everyRecordWhateverTheFilter();
    void nameRememberedAndFileReplaced();
    void extensionOfATypedName_data();
    void extensionOfATypedName();
    void cancelWritesNothing();
    void unwritableTarget_data();
    void unwritableTarget();
    void replacedFileKeepsItsPermissions();
    void largerThanTheWriteBuffer();
    void textFromAnotherCodePage();
    void spreadsheetReadsSixColumns();
    void realSaveDialog();
};

void TestExport::workedExample()
{
    Program program({Record("la rivière aux saules", "3", "DVD Rip", "Aventure", "", "a12"),
                     Record("nuit sur la lagune", "4", "DVD Rip / Son Screemer", "Policier", "mon frère", "?")});
    QVERIFY(program.Start());
    // Both table files are read after the start and before the export, so a later difference can
    // only come from the export.
    const QByteArray table = ReadFile(program.dir.File("film.dbf"));
    const QByteArray memo = ReadFile(program.dir.File("film.dbt"));
    const QString path = program.dir.File("catalogue.xls");
    Export(program, path);

    QCOMPARE(program.dialogs.Texts("SaveFileName"), QStringList({QString()}));   // no name proposed yet
    QCOMPARE(program.dialogs.lastFilter, QStringLiteral("*.xls (*.xls)"));
    QCOMPARE(program.dialogs.lastSuffix, QStringLiteral("xls"));
    QCOMPARE(program.dialogs.asked.constFirst().parent, Form1);
    // The bytes are spelled out rather than taken from Header, which makes this an independent
    // check of that constant. fromHex skips the blanks between the pairs.
    const QByteArray line1 = QByteArray::fromHex(
        "54 69 74 72 65 20 46 69 6c 6d 20 09 20 51 75 61 6c 69 74 e9 20 47 6c 6f 62 61 6c 65 20 09 20 53 6f 6e "
        "2f 49 6d 61 67 65 20 09 20 54 79 70 65 20 09 20 44 69 73 70 6f 6e 69 62 69 6c 69 74 e9 20 09 20 52 61 "
        "6e 67 65 6d 65 6e 74 0d 0a");
    // Quality "3" becomes 2a 2a 2a, the è of rivière is the single byte e8, and the empty borrower
    // becomes "Dispo" (44 69 73 70 6f).
    const QByteArray line2 = QByteArray::fromHex(
        "6c 61 20 72 69 76 69 e8 72 65 20 61 75 78 20 73 61 75 6c 65 73 20 09 20 2a 2a 2a 20 09 20 44 56 44 20 "
        "52 69 70 20 09 20 41 76 65 6e 74 75 72 65 20 09 20 44 69 73 70 6f 20 09 20 61 31 32 20 0d 0a");
    QCOMPARE(ReadFile(path),
             line1 + line2
                 + "nuit sur la lagune \t **** \t DVD Rip / Son Screemer \t Policier \t mon fr\xe8re \t ? \r\n");

    // Nothing else changes: no message, the table, the list and the pane stay.
    QCOMPARE(program.dialogs.asked.size(), 1);
    QCOMPARE(ReadFile(program.dir.File("film.dbf")), table);
    QCOMPARE(ReadFile(program.dir.File("film.dbt")), memo);
    QCOMPARE(program.Titles(), QStringList({"la rivière aux saules", "nuit sur la lagune"}));
    QVERIFY(Form1->StatusBar1->PanelText(0).isEmpty());
    // The filter matches ".xls" anywhere in a name, so a leftover such as "catalogue.xls.tmp"
    // would show up as well.
    QCOMPARE(Entries(program.dir.Path()).filter(".xls"), QStringList({"catalogue.xls"}));
}

void TestExport::emptyTable()
{
    Program program;
    QVERIFY(program.Start());
    const QString path = program.dir.File("vide.xls");
    Export(program, path);
    QCOMPARE(ReadFile(path), Header);
    // 75 characters plus \r\n. Each é counts for one byte; in UTF-8 the two of them would bring
    // the size to 79.
    QCOMPARE(ReadFile(path).size(), 77);
}

// Stars come only from the exact texts "1" to "4". The other rows show that nothing is trimmed or
// converted to a number: " 3" and "03" give an empty column, as do "5" and a literal star.
void TestExport::qualityColumn_data()
{
    QTest::addColumn<QString>("qualiter");
    QTest::addColumn<QByteArray>("stars");
    QTest::newRow("1") << "1" << QByteArray("*");
    QTest::newRow("2") << "2" << QByteArray("**");
    QTest::newRow("3") << "3" << QByteArray("***");
    QTest::newRow("4") << "4" << QByteArray("****");
    QTest::newRow("5") << "5" << QByteArray();
    QTest::newRow("0") << "0" << QByteArray();
    QTest::newRow("empty") << "" << QByteArray();
    QTest::newRow("blank then 3") << " 3" << QByteArray();
    QTest::newRow("03") << "03" << QByteArray();
    QTest::newRow("star") << "*" << QByteArray();
}

// The quality is worked out afresh for every record: first in the table,
// and after a record with stars.
void TestExport::qualityColumn()
{
    QFETCH(QString, qualiter);
    QFETCH(QByteArray, stars);
    // The four-star record sits between two with the quality under test. Were its stars carried
    // over, an empty quality in the third record would come out as ****.
    Program program({Record("premier", qualiter, "DVD", "Action", "", "a1"),
                     Record("etoile", "4", "DVD", "Action", "", "a2"),
                     Record("apres", qualiter, "DVD", "Action", "", "a3")});
    QVERIFY(program.Start());
    const QString path = program.dir.File("q.xls");
    Export(program, path);
    QCOMPARE(ReadFile(path), Header + "premier \t " + stars + " \t DVD \t Action \t Dispo \t a1 \r\n"
                                 + "etoile \t **** \t DVD \t Action \t Dispo \t a2 \r\n" + "apres \t " + stars
                                 + " \t DVD \t Action \t Dispo \t a3 \r\n");
}

void TestExport::emptyCategoryAndLentFilm()
{
    // The accents are stored through Unicode and must come back as single bytes: ë as \xeb and é
    // as \xe9.
    Program program({Record("sans genre", "2", "VHS", "", "Jean-Noël Dupré", "b7")});
    QVERIFY(program.Start());
    const QString path = program.dir.File("e.xls");
    Export(program, path);
    // Exactly two blanks between the category's tabs; the borrower as stored.
    QCOMPARE(ReadFile(path), Header + "sans genre \t ** \t VHS \t  \t Jean-No\xebl Dupr\xe9 \t b7 \r\n");
}

void TestExport::everyRecordWhateverTheFilter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::newRow("one category") << "Western";
    QTest::newRow("lent films") << "Films prêtés";
    QTest::newRow("first film's category") << "Action";
}

void TestExport::everyRecordWhateverTheFilter()
{
    QFETCH(QString, filter);
    // The titles are out of alphabetical order, so the expected lines below also pin the order of
    // the records in the table.
    Program program({Record("zorro", "1", "DVD", "Action", "", "z1"), Record("alamo", "2", "DVD", "Western", "", "a1"),
                     Record("brazil", "3", "DVD", "Science Fiction", "luc", "b1")});
    QVERIFY(program.Start());
    program.ChooseFilter(filter);
    // The filter must really hide something, otherwise a complete file would prove nothing.
    QVERIFY(program.Titles().size() < 3);
    const QStringList shown = program.Titles();
    const QString path = program.dir.File("tout.xls");
    Export(program, path);
    QCOMPARE(ReadFile(path), Header + "zorro \t * \t DVD \t Action \t Dispo \t z1 \r\n"
                                 + "alamo \t ** \t DVD \t Western \t Dispo \t a1 \r\n"
                                 + "brazil \t *** \t DVD \t Science Fiction \t luc \t b1 \r\n");
    QCOMPARE(program.Titles(), shown);   // the list keeps its filter
}

void TestExport::nameRememberedAndFileReplaced()
{
    Program program({Record("zorro", "1", "DVD", "Action", "", "z1")});
    QVERIFY(program.Start());
    const QString path = program.dir.File("deux.xls");
    WriteFile(path, QByteArray(5000, 'x'));   // longer than the export: nothing of it may remain
    Export(program, path);
    const QByteArray first = ReadFile(path);
    QCOMPARE(first, Header + "zorro \t * \t DVD \t Action \t Dispo \t z1 \r\n");

    // A second export to the same path must give the same bytes, neither appended to the first nor
    // altered.
    Export(program, path);
    QCOMPARE(ReadFile(path), first);
    // The name chosen last is proposed again, with its full path; an existing
    // file is replaced without a question.
    QCOMPARE(program.dialogs.Texts("SaveFileName"), QStringList({QString(), path}));
    QVERIFY(program.dialogs.Texts("Question").isEmpty());
    QVERIFY(program.dialogs.Errors().isEmpty());
}

void TestExport::extensionOfATypedName_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::newRow("bare name") << "catalogue"
                               << "catalogue.xls";
    QTest::newRow("xls") << "catalogue.xls"
                         << "catalogue.xls";
    QTest::newRow("other extension") << "catalogue.txt"
                                     << "catalogue.txt";
    // A dot in a folder name is not an extension: "dossier.d/catalogue" still receives ".xls".
    QTest::newRow("dot in the directory") << "dossier.d/catalogue"
                                          << "dossier.d/catalogue.xls";
}

void TestExport::extensionOfATypedName()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);
    Program program;
    QVERIFY(program.Start());
    // Made for every row, though only the last one writes into it; the export is not expected to
    // create folders.
    QDir(program.dir.Path()).mkdir("dossier.d");
    Export(program, program.dir.File(typed));
    QCOMPARE(ReadFile(program.dir.File(written)), Header);
    if (typed != written)
        QVERIFY(!QFile::exists(program.dir.File(typed)));
    Export(program, QString());   // cancelled: only to see what is proposed
    // The proposal is the name as written, with the added extension, not the name as typed.
    QCOMPARE(program.dialogs.Texts("SaveFileName").last(), program.dir.File(written));
}

void TestExport::cancelWritesNothing()
{
    Program program({Record("zorro", "1", "DVD", "Action", "", "z1")});
    QVERIFY(program.Start());
    // Hidden names are listed too, so even a temporary file created before the cancel would be
    // noticed.
    const QStringList before = Entries(program.dir.Path());
    Export(program, QString());
    QCOMPARE(Entries(program.dir.Path()), before);
    // The save dialog is the only one: cancelling brings up no message.
    QCOMPARE(program.dialogs.asked.size(), 1);
}

// The texts also steer the set-up in unwritableTarget(): a path starting with "protege" gets a
// locked folder, one starting with "plein" a full disk, and a reason containing "taille" the size
// limit. Renaming one of them here without changing the test would drop the failure it stands for.
void TestExport::unwritableTarget_data()
{
    QTest::addColumn<QString>("where");   // the target, relative to the catalogue
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("existing");   // a file of that name is there before
    QTest::newRow("missing folder") << "absent/liste.xls"
                                    << "le dossier n'existe pas" << false;
    QTest::newRow("folder of that name") << "liste.xls"
                                         << "un dossier porte déjà ce nom" << false;
    // 304 characters, above the 255 bytes that common Linux file systems allow for one name.
    QTest::newRow("name too long") << QString(300, 'n') + ".xls"
                                   << "le nom est trop long" << false;
    QTest::newRow("read-only folder, new file") << "protege/liste.xls"
                                                << "accès refusé" << false;
    QTest::newRow("read-only folder, old file") << "protege/liste.xls"
                                                << "accès refusé" << true;
    QTest::newRow("size limit, new file") << "liste.xls"
                                          << "le fichier dépasse la taille permise sur ce support" << false;
    QTest::newRow("size limit, old file") << "liste.xls"
                                          << "le fichier dépasse la taille permise sur ce support" << true;
    QTest::newRow("full disk, new file") << "plein/liste.xls"
                                         << "le disque est plein" << false;
    QTest::newRow("full disk, old file") << "plein/liste.xls"
                                         << "le disque est plein" << true;
}

// A clear message; no file, not even an empty one, and no temporary file
// left; a file of that name keeps its content; the table is not touched.
void TestExport::unwritableTarget()
{
    QFETCH(QString, where);
    QFETCH(QString, reason);
    QFETCH(bool, existing);
    QList<Film> films;
    // Fifty films make the file long enough to fail midway. Film 0 takes 53 bytes, films from 10
    // on take 55, and with the header the total is 2807 bytes: over the 1000-byte limit, yet small
    // enough for an empty 4096-byte page.
    for (int i = 0; i < 50; ++i)
        films << Record(QStringLiteral("film numéro %1").arg(i), "3", "DVD Rip", "Action", "", QString::number(i));
    Program program(films);
    QVERIFY(program.Start());
    const QString path = program.dir.File(where);
    const QString folder = QFileInfo(path).absolutePath();
    const QByteArray old = "ancien contenu\r\n";
    if (where.startsWith("protege"))
        QVERIFY(QDir(program.dir.Path()).mkdir("protege"));
    // Declared after program, so it is destroyed first and the disk is unmounted before the
    // catalogue folder goes away. It also stays mounted for the checks at the end.
    std::unique_ptr<SmallDisk> disk;
    if (where.startsWith("plein")) {
        QVERIFY(QDir(program.dir.Path()).mkdir("plein"));
        disk = std::make_unique<SmallDisk>(folder);
        if (!disk->Mounted())
            QSKIP("no tmpfs can be mounted here");
        // With an old file no filler is needed: its few bytes already occupy the disk's only page.
        if (!existing)
            WriteFile(folder + "/bouche-trou", QByteArray(4096, 'x'));   // the disk's one page
    }
    // The old file has to be written after the mount, which would hide it, and before the folder
    // is locked, which would forbid it.
    if (existing)
        WriteFile(path, old);
    if (QTest::currentDataTag() == QByteArray("folder of that name"))
        QVERIFY(QDir(program.dir.Path()).mkdir("liste.xls"));
    // Listed once the set-up is complete, so the folders and files made above are not taken for
    // traces of the export.
    const QStringList before = Entries(program.dir.Path());
    const QByteArray table = ReadFile(program.dir.File("film.dbf"));

    {
        // The inner block lifts the lock and the limit before the checks. QSKIP leaves the
        // function by a return, so the destructors still restore everything.
        std::unique_ptr<LockedDirectory> locked;
        std::unique_ptr<FileSizeLimit> limit;
        if (where.startsWith("protege")) {
            locked = std::make_unique<LockedDirectory>(folder);
            if (locked->Writable())
                QSKIP("this user can write in any folder");
        }
        if (reason.contains("taille"))
            limit = std::make_unique<FileSizeLimit>(1000);   // the export needs about 2 KB
        Export(program, path);
    }

    // The whole list is compared: exactly one error, with the full path and the reason.
    QCOMPARE(program.dialogs.Errors(),
             QStringList({QStringLiteral("Impossible d'écrire le fichier %1 : %2.").arg(path, reason)}));
    QCOMPARE(Entries(program.dir.Path()), before);
    // Entries() does not look into subfolders, so the target's own folder is examined separately
    // here and for the full disk.
    if (where.startsWith("protege"))
        QCOMPARE(Entries(folder), existing ? QStringList({"liste.xls"}) : QStringList());
    if (where.startsWith("plein"))
        QCOMPARE(Entries(folder), QStringList({existing ? "liste.xls" : "bouche-trou"}));
    // In the row where a folder bears the name, the path does exist afterwards; isFile() is false
    // for it, so the row passes as it should.
    if (existing)
        QCOMPARE(ReadFile(path), old);
    else
        QVERIFY(!QFileInfo(path).isFile());
    QCOMPARE(ReadFile(program.dir.File("film.dbf")), table);
    QCOMPARE(program.Titles().size(), 50);
}

void TestExport::replacedFileKeepsItsPermissions()
{
    Program program;
    QVERIFY(program.Start());
    const QString path = program.dir.File("partage.xls");
    WriteFile(path, "x");
    // chmod sets the bits exactly, whatever the umask. Under a umask of 022, a file merely created
    // anew would lose the group's write bit and show 0644.
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0664), 0);
    Export(program, path);
    QCOMPARE(ReadFile(path), Header);
    QCOMPARE(Mode(path), mode_t(0664));

    // A new file gets what any new file gets here (umask), not the
    // owner-only mode of a temporary file.
    const mode_t mask = ::umask(022);
    Export(program, program.dir.File("neuf.xls"));
    ::umask(mask);
    QCOMPARE(Mode(program.dir.File("neuf.xls")), mode_t(0644));
}

// Several thousand films, many times the 128 KB written at a time: every
// record once, in table order, byte for byte, across the pieces.
void TestExport::largerThanTheWriteBuffer()
{
    constexpr int count = 9000;
    // Zero padding gives every title the same length: 14 characters of text and 86 é, 100 bytes in
    // Windows-1252.
    auto title = [](int i) {
        return QStringLiteral("film n° %1 ").arg(i, 5, 10, QLatin1Char('0')) + QString(86, QChar(0xe9));
    };
    // Films whose number is divisible by 3 are lent, the others have no borrower; line lengths
    // therefore vary and records do not fall at regular offsets.
    auto borrower = [](int i) {
        return i % 3 ? QString() : QStringLiteral("emprunteur %1 ").arg(i) + QString(40, 'x');
    };
    // Declared before program, which is given its address, so the directory outlives it.
    CatalogueDir dir(CatalogueDir::ProgramFolder);
    FilmTable::Create(dir.File("film.dbf"), FilmTable::Layout(), QDate(2026, 12, 16), count, [&](int i) {
        return Film{title(i),
                    QString(),
                    QString(),
                    "Science Fiction",
                    QStringLiteral("r%1").arg(i),
                    "DVD Rip / Son Screemer",
                    QString::number(i % 6),
                    borrower(i)}
            .Values();
    });
    Program program({}, &dir);
    QVERIFY(program.Start());
    const QString path = dir.File("grand.xls");
    Export(program, path);

    QByteArray expected = Header;
    // Indexed by i % 6, the same value that is stored as the quality: 0 and 5 have no stars.
    const QByteArray stars[] = {"", "*", "**", "***", "****", ""};
    for (int i = 0; i < count; ++i) {
        const QString dispo = borrower(i).isEmpty() ? QStringLiteral("Dispo") : borrower(i);
        // toLatin1 is enough here, since é and ° have the same byte in Latin-1 and in
        // Windows-1252.
        expected += title(i).toLatin1() + " \t " + stars[i % 6] + " \t DVD Rip / Son Screemer \t Science Fiction \t "
                    + dispo.toLatin1() + " \t r" + QByteArray::number(i) + " \r\n";
    }
    QVERIFY(expected.size() > 3 * (1 << 19));   // one and a half pieces
    const QByteArray written = ReadFile(path);
    QCOMPARE(written.size(), expected.size());
    // Sizes are compared first because they say more on failure; a plain QVERIFY then spares the
    // log a dump of more than a megabyte.
    QVERIFY(written == expected);
    // One line end for the header and one per film, 9001 in all.
    QCOMPARE(written.count("\r\n"), count + 1);
}

// A table in a DOS code page: its letters are written as Windows-1252 bytes,
// and a character Windows-1252 lacks stops the export instead of being
// written as "?".
void TestExport::textFromAnotherCodePage()
{
    CatalogueDir dir(CatalogueDir::ProgramFolder);
    {
        // ReadWrite keeps the existing content, and the block closes the file so that the changed
        // byte is on disk before records are added.
        QFile dbf(dir.File("film.dbf"));
        QVERIFY(dbf.open(QIODevice::ReadWrite));
        dbf.seek(29);           // the language driver byte
        dbf.write("\x02", 1);   // DOS 850
    }
    dir.Add({Record("l'été", "1", "DVD", "Action", "", "e1")});
    Program program({}, &dir);
    QVERIFY(program.Start());
    const QString path = dir.File("dos.xls");
    Export(program, path);
    // é is 0x82 in DOS 850 and 0xe9 in Windows-1252, so bytes copied without conversion would fail
    // here.
    QCOMPARE(ReadFile(path), Header + "l'\xe9t\xe9 \t * \t DVD \t Action \t Dispo \t e1 \r\n");

    // Added while the program is running, so the second export has to pick up a record that was
    // not there at the start. Box-drawing characters exist in DOS 850 but not in Windows-1252.
    dir.Add({Record("cadre ╔═╗", "2", "DVD", "Action", "", "c1")});
    Export(program, path);
    // Three characters of the title are unsuitable; the message names the first of them.
    QCOMPARE(program.dialogs.Errors(),
             QStringList({"Le film « cadre ╔═╗ » contient le caractère « ╔ », qui n'existe pas en "
                          "Windows-1252 : le fichier n'a pas été écrit."}));
    // The refused export had the same target, and the file from the first one is still there
    // whole.
    QCOMPARE(ReadFile(path), Header + "l'\xe9t\xe9 \t * \t DVD \t Action \t Dispo \t e1 \r\n");
}

// An independent reader, as a spreadsheet reads the file: tab-separated
// Windows-1252 text with six columns on every line.
void TestExport::spreadsheetReadsSixColumns()
{
    // The third title holds Œ and €, which Windows-1252 has and Latin-1 lacks, so a Latin-1 writer
    // would be caught. Its quality and category are empty, to show that empty cells keep their
    // columns.
    Program program({Record("la rivière aux saules", "3", "DVD Rip", "Aventure", "", "a12"),
                     Record("nuit sur la lagune", "4", "DVD Rip / Son Screemer", "Policier", "mon frère", "?"),
                     Record("« Œdipe » à 5 €", "", "VHS", "", "Zoé", "ö-1")});
    QVERIFY(program.Start());
    const QString path = program.dir.File("tableur.xls");
    Export(program, path);

    QProcess python;
    // newline='' leaves the line ends to the csv module, strip(' ') takes off the blanks around
    // each tab, and json.dumps escapes whatever is not ASCII, so the output does not depend on the
    // locale.
    python.start("/usr/bin/python3", {"-c",
                                      "import csv, json, sys\n"
                                      "with open(sys.argv[1], newline='', encoding='cp1252') as f:\n"
                                      "    rows = list(csv.reader(f, delimiter='\\t'))\n"
                                      "print(json.dumps([[c.strip(' ') for c in r] for r in rows]))\n",
                                      path});
    QVERIFY(python.waitForFinished(30000));
    // A byte that cp1252 cannot decode raises an exception in the script, which shows up as a
    // non-zero exit code.
    QCOMPARE(python.exitCode(), 0);
    const QByteArray out = python.readAllStandardOutput().trimmed();
    const QByteArray expected =
        QStringLiteral("[[\"Titre Film\", \"Qualit\\u00e9 Globale\", \"Son/Image\", \"Type\", "
                       "\"Disponibilit\\u00e9\", \"Rangement\"], "
                       "[\"la rivi\\u00e8re aux saules\", \"***\", \"DVD Rip\", \"Aventure\", \"Dispo\", \"a12\"], "
                       "[\"nuit sur la lagune\", \"****\", \"DVD Rip / Son Screemer\", \"Policier\", "
                       "\"mon fr\\u00e8re\", \"?\"], "
                       "[\"\\u00ab \\u0152dipe \\u00bb \\u00e0 5 \\u20ac\", \"\", \"VHS\", \"\", \"Zo\\u00e9\", "
                       "\"\\u00f6-1\"]]")
            .toLatin1();
    QCOMPARE(out, expected);
}

// The real save dialog: the filter, the extension added to a typed name,
// the last name proposed again and an existing file replaced without a
// confirmation box.
void TestExport::realSaveDialog()
{
    Program program({Record("zorro", "1", "DVD", "Action", "", "z1")});
    // Install hands back the scripted dialogs, kept so that they can be reinstated at the end.
    Dialogs *scripted = Dialogs::Install(nullptr);   // the real dialogs
    QVERIFY(program.Start());
    QObject scope;
    QStringList proposed;
    bool confirmationAsked = false;
    auto answer = [&](const QString &typed) {
        // The handler must be armed before the click: the modal dialog holds mouseClick until it
        // is closed, so nothing after the click could reach it.
        WhenModal<QFileDialog>(
            [&, typed](QFileDialog *dialog) {
                QCOMPARE(dialog->parentWidget(), Form1);
                QCOMPARE(dialog->nameFilters(), QStringList({"*.xls (*.xls)"}));
                // Read before the box is cleared and the directory changed, while it still holds
                // what the program proposed.
                proposed << dialog->selectedFiles().value(0);
                auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
                if (!name) {
                    // Without a name box the dialog has to be closed here, or the click would
                    // never return.
                    dialog->reject();
                    QFAIL("no file name box");
                }
                dialog->setDirectory(program.dir.Path());
                name->clear();
                QTest::keyClicks(name, typed);
                if (name->completer() && name->completer()->popup())
                    name->completer()->popup()->hide();   // else it takes the Return
                // A box asking to confirm the replacement would be modal by now.
                WhenModal<QMessageBox>(
                    [&](QMessageBox *box) {
                        confirmationAsked = true;
                        box->close();
                    },
                    &scope);
                // Return accepts the dialog; the message box handler above is armed beforehand
                // because a confirmation would open during this very call.
                QTest::keyClick(name, Qt::Key_Return);
            },
            &scope);
        QTest::mouseClick(Form1->BitBtn6, Qt::LeftButton);
    };

    answer("par_dialogue");
    const QString written = program.dir.File("par_dialogue.xls");
    QCOMPARE(ReadFile(written), Header + "zorro \t * \t DVD \t Action \t Dispo \t z1 \r\n");
    // The file now exists, so this second round covers both the renewed proposal and the silent
    // replacement.
    answer("par_dialogue.xls");
    // Put back before the checks, since a failing one leaves the function at once.
    Dialogs::Install(scripted);
    // Index 1 is the second dialog's proposal; value() gives an empty string rather than a crash
    // if that dialog never opened.
    QCOMPARE(proposed.value(1), written);
    QVERIFY(!confirmationAsked);
    QCOMPARE(ReadFile(written), Header + "zorro \t * \t DVD \t Action \t Dispo \t z1 \r\n");
}

// The Q_OBJECT class is defined in this source file rather than in a header, so the code moc
// generates for it has to be included after the class.
FILMOREL_TEST_MAIN(TestExport)
#include "tst_export.moc"
