// Where the settings file lies, and the stay-on-top flag kept in it.
#include "settings/Settings.h"

#include "settings/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <unistd.h>

namespace {
// Only the presence of this variable counts. installedProgram sets it for the copy it starts, and
// init, cleanup and installedProgramChild test for it to know which of the two processes they run
// in.
const char ChildVariable[] = "FILMOREL_TEST_SETTINGS_CHILD";

// A file that can't be opened reads as "<absent>", so a comparison tells a missing file from an
// empty one.
QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<absent>");
}

// A failed QVERIFY here marks the test as failed but returns from this helper only: the caller
// goes on. The bytes are on disk on return, since the destructor closes the file.
void WriteFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}
}

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void settingsFilePath_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("settings");

        // The paths are compared as text and need not exist. Only a dot in the file name starts an
        // extension, and only the last one: "/a/x.y.z" gives "/a/x.y.ini", while the dot of
        // "/a/b.c/filmorel" stays.
        QTest::newRow("no extension") << "/a/b/filmorel"
                                      << "/a/b/filmorel.ini";
        QTest::newRow("dot in a directory") << "/a/b.c/filmorel"
                                            << "/a/b.c/filmorel.ini";
        QTest::newRow("extension") << "/a/b/filmorel.exe"
                                   << "/a/b/filmorel.ini";
        QTest::newRow("bare file name") << "filmorel.exe"
                                        << "filmorel.ini";
        QTest::newRow("drive letter") << "C:/Programmes/Filmorel/filmorel.exe"
                                      << "C:/Programmes/Filmorel/filmorel.ini";
        QTest::newRow("last dot only") << "/a/x.y.z"
                                       << "/a/x.y.ini";
        QTest::newRow("trailing dot") << "/a/filmorel."
                                      << "/a/filmorel.ini";
        QTest::newRow("already .ini") << "/a/filmorel.ini"
                                      << "/a/filmorel.ini";
    }

    void settingsFilePath()
    {
        QFETCH(QString, executable);
        QFETCH(QString, settings);
        QCOMPARE(SettingsFilePath(executable), settings);
    }

    // An executable in a folder of the system keeps its settings in the
    // user's folder, even for root, who may write beside it.
    void systemFolderNeverHoldsTheSettings_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<bool>("beside");
        QTest::newRow("the package's /usr/bin") << "/usr/bin/filmorel" << false;
        QTest::newRow("/usr/local/bin") << "/usr/local/bin/filmorel" << false;
        QTest::newRow("/bin") << "/bin/filmorel" << false;
        QTest::newRow("a folder of one's own") << QDir::tempPath() + "/filmorel" << true;
    }

    void systemFolderNeverHoldsTheSettings()
    {
        QFETCH(QString, executable);
        QFETCH(bool, beside);
        // Only the row that expects the file beside the executable depends on write access. The
        // system folders must give the user's folder whether or not they are writable, so they are
        // never skipped.
        if (!QFileInfo(QFileInfo(executable).absolutePath()).isWritable() && beside)
            QSKIP("the folder is not writable here");
        const QString config = QDir::tempPath() + "/config-of-the-user";
        // The file goes straight into the folder passed as second argument: "/usr/bin/filmorel"
        // gives config-of-the-user/filmorel.ini, with no folder of the program's own in between.
        QCOMPARE(SettingsFilePath(executable, config),
                 beside ? SettingsFilePath(executable) : config + "/filmorel.ini");
    }

    void besideTheRunningExecutable()
    {
        // Holds only while the test executable is itself named tst_settings.
        QCOMPARE(SettingsFilePath(), QCoreApplication::applicationDirPath() + "/tst_settings.ini");
    }

    // Qt Test calls this before each test function and each data row, so every one starts without
    // a settings file. The child must not do it: its file was laid by the parent, and without it
    // the row "per-user install, its file" would read the default true instead of false.
    void init()
    {
        if (!qEnvironmentVariableIsSet(ChildVariable))
            QFile::remove(SettingsFilePath());
    }
    void cleanup()
    {
        // The child leaves its file in place, because the parent reads it after the child has
        // ended.
        if (!qEnvironmentVariableIsSet(ChildVariable))
            QFile::remove(SettingsFilePath());
    }

    void installedProgram_data();
    void installedProgram();
    void installedProgramChild();

    void stayOnTop()
    {
        QCOMPARE(ReadStayOnTop(), true);   // no file yet
        // Reading the default must not create the file.
        QVERIFY(!QFile::exists(SettingsFilePath()));

        WriteStayOnTop(false);
        QCOMPARE(ReadStayOnTop(), false);
        WriteStayOnTop(true);
        QCOMPARE(ReadStayOnTop(), true);

        QFile file(SettingsFilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Two writes leave a single Plan line: the second replaced the value of the first. A file
        // made from nothing gets plain line feeds.
        QCOMPARE(file.readAll(), QByteArray("[Parametres]\nPlan=1\n"));
    }

    void stayOnTopFromAHandEditedFile_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("stayOnTop");
        // Section and key match in any case and with blanks around them, so this is a real 0. The
        // rows after it hold no usable number under the exact key, and fall back to true.
        QTest::newRow("0") << QByteArray("[parametres]\r\n plan = 0\r\n") << false;
        QTest::newRow("not a number") << QByteArray("[Parametres]\r\nPlan=non\r\n") << true;
        QTest::newRow("empty") << QByteArray("[Parametres]\r\nPlan=\r\n") << true;
        QTest::newRow("other key") << QByteArray("[Parametres]\r\nPlans=0\r\n") << true;
    }

    void stayOnTopFromAHandEditedFile()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, stayOnTop);
        QFile out(SettingsFilePath());
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file);
        // Closed by hand since the object lives to the end of the function: the buffered bytes
        // must be on disk before ReadStayOnTop opens the file.
        out.close();
        QCOMPARE(ReadStayOnTop(), stayOnTop);
    }

    // The loan delay, typed by hand into the file: anything but a sensible
    // number of days gives 30.
    void loanDelay_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("delay");
        // A null array stands for no file at all; loanDelay then writes nothing.
        QTest::newRow("no file") << QByteArray() << 30;
        QTest::newRow("no section") << QByteArray("[Parametres]\r\nPlan=0\r\n") << 30;
        QTest::newRow("given") << QByteArray("[Prets]\r\nDelai=45\r\n") << 45;
        QTest::newRow("any case, blanks") << QByteArray("[prets]\n  delai =  7 \n") << 7;
        QTest::newRow("zero: late from the next day") << QByteArray("[Prets]\nDelai=0\n") << 0;
        // The accepted range is 0 to 3650, both included; 3651 further down already gives 30.
        QTest::newRow("ten years") << QByteArray("[Prets]\nDelai=3650\n") << 3650;
        QTest::newRow("empty") << QByteArray("[Prets]\nDelai=\n") << 30;
        QTest::newRow("negative") << QByteArray("[Prets]\nDelai=-5\n") << 30;
        // The whole value must be a decimal integer. A leading number is not enough, so this gives
        // 30 and not 15, just as 0x10 gives neither 16 nor 0.
        QTest::newRow("with a word") << QByteArray("[Prets]\nDelai=15 jours\n") << 30;
        QTest::newRow("decimal") << QByteArray("[Prets]\nDelai=1.5\n") << 30;
        QTest::newRow("hexadecimal") << QByteArray("[Prets]\nDelai=0x10\n") << 30;
        QTest::newRow("absurd") << QByteArray("[Prets]\nDelai=3651\n") << 30;
        QTest::newRow("past an int") << QByteArray("[Prets]\nDelai=99999999999999\n") << 30;
        QTest::newRow("in another section") << QByteArray("[Parametres]\nDelai=10\n") << 30;
    }

    void loanDelay()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, delay);
        // Tests for null, not for empty: an empty array that isn't null would still create an
        // empty file.
        if (!file.isNull())
            WriteFile(SettingsFilePath(), file);
        QCOMPARE(ReadLoanDelay(), delay);
        // The delay can be read in two ways, and both must agree on every row.
        Settings settings;
        settings.Read();
        QCOMPARE(settings.LoanDelay, delay);
    }

    // Saving the window's setting leaves the hand-typed delay, its section and
    // its line ends byte for byte, and never adds a delay of its own.
    void savingKeepsTheLoanSection()
    {
        // The comment, the blanks around the equals sign and the CRLF are there so that any
        // rewriting of this section in a tidier form fails the comparison.
        const QByteArray loans("[Prets]\r\n; jours avant le retard\r\nDelai = 14\r\n");
        WriteFile(SettingsFilePath(), loans + "[Parametres]\r\nPlan=1\r\n");
        Settings settings;
        settings.Read();
        settings.StayOnTop = false;
        settings.Write();
        QCOMPARE(ReadFile(SettingsFilePath()), loans + "[Parametres]\r\nPlan=0\r\n");

        // The object still holds the delay of 14 read above. With the file gone, Write creates one
        // with the flag alone, which shows that the delay isn't saved.
        QFile::remove(SettingsFilePath());
        settings.Write();
        QCOMPARE(ReadFile(SettingsFilePath()), QByteArray("[Parametres]\nPlan=0\n"));
    }
};

void TestSettings::installedProgram_data()
{
    QTest::addColumn<bool>("ownDirectory");     // can the user write beside the program?
    QTest::addColumn<QByteArray>("beside");     // the file beside it; null for none
    QTest::addColumn<QByteArray>("userFile");   // the file in the user's configuration; null for none
    QTest::addColumn<bool>("xdgConfigHome");    // is XDG_CONFIG_HOME set?
    QTest::addColumn<bool>("read");             // what the program reads (it writes the opposite)
    QTest::addColumn<QString>("written");       // where it writes: "beside" or "user"

    const QByteArray off("[Parametres]\nPlan=0\n");
    const QByteArray on("[Parametres]\nPlan=1\n");
    QTest::newRow("per-user install, first start") << true << QByteArray() << QByteArray() << true << true << "beside";
    QTest::newRow("per-user install, its file") << true << off << QByteArray() << true << false << "beside";
    // Where the program may write in its own directory, the user's file is ignored: it holds 0,
    // yet true is read.
    QTest::newRow("per-user install, a stray user file") << true << QByteArray() << off << true << true << "beside";
    QTest::newRow("system install, first start") << false << QByteArray() << QByteArray() << true << true << "user";
    QTest::newRow("system install, ~/.config") << false << QByteArray() << QByteArray() << false << true << "user";
    // A file beside the program serves as the starting value when the user has none: 0 is read
    // from it, and 1 goes to the user's file.
    QTest::newRow("system install, a file beside") << false << off << QByteArray() << true << false << "user";
    QTest::newRow("system install, the user's file wins") << false << off << on << true << true << "user";
}

// A copy of this program in a directory of its own, run as a user who may or
// may not write there (root writes everywhere, so as root the child runs as
// "nobody"). The child reads the flag and writes the opposite.
void TestSettings::installedProgram()
{
    QFETCH(bool, ownDirectory);
    QFETCH(QByteArray, beside);
    QFETCH(QByteArray, userFile);
    QFETCH(bool, xdgConfigHome);
    QFETCH(bool, read);
    QFETCH(QString, written);

    const bool root = geteuid() == 0;
    const QString setpriv = QStandardPaths::findExecutable("setpriv");
    if (root && setpriv.isEmpty())
        QSKIP("setpriv is needed to run as an unprivileged user");

    QTemporaryDir place;
    QVERIFY(place.isValid());
    // A temporary directory is open to its owner only; "nobody" must be able to pass through it to
    // reach the program.
    QFile::setPermissions(place.path(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    const QString bin = place.filePath("bin"), home = place.filePath("home");
    // Without XDG_CONFIG_HOME, the configuration folder is .config under HOME.
    const QString config = xdgConfigHome ? place.filePath("config") : home + "/.config";
    QVERIFY(QDir().mkpath(bin));
    QVERIFY(QDir().mkpath(home));
    QVERIFY(QDir().mkpath(config));
    const QString program = bin + "/filmorel";
    // The copy's name decides the name of the settings file, hence filmorel.ini below and not
    // tst_settings.ini.
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
    QFile::setPermissions(program,
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    const QString besidePath = bin + "/filmorel.ini";
    const QString userPath = config + "/Filmorel/filmorel.ini";
    if (!beside.isNull())
        WriteFile(besidePath, beside);
    // The Filmorel folder is made only for a row with a user file. In the other rows that write
    // there, the child has to create it.
    if (!userFile.isNull()) {
        QVERIFY(QDir().mkpath(config + "/Filmorel"));
        WriteFile(userPath, userFile);
    }

    // Qt Test takes a function name as argument and runs that function alone.
    QStringList command{program, "installedProgramChild"};
    if (root) {
        // The child owns its home and configuration, and the program's
        // directory only when the row says so.
        QStringList owned{home, config};
        if (ownDirectory)
            owned << bin;
        // Must come after the files are written, so that -R hands them over too.
        QCOMPARE(QProcess::execute("chown", QStringList{"-R", "nobody:nogroup"} + owned), 0);
        command = QStringList{setpriv, "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"} + command;
    }
    // Comes last, since nothing could be added to the directory afterwards. For an ordinary user,
    // who owns the directory, the missing write bit is what keeps the child out.
    if (!ownDirectory)
        QFile::setPermissions(bin, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(ChildVariable, "1");
    env.insert("HOME", home);
    if (xdgConfigHome)
        env.insert("XDG_CONFIG_HOME", config);
    else
        env.remove("XDG_CONFIG_HOME");
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(place.path());
    // start takes the list by reference, so it sees what remains once takeFirst has removed the
    // program.
    child.start(command.takeFirst(), command);
    QVERIFY(child.waitForFinished(30000));
    const QByteArray output = child.readAllStandardOutput();
    // Done ahead of the checks below, as a failing one leaves the function at once.
    QFile::setPermissions(bin, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);   // so it can be removed
    // A skipped child also exits with 0; the checks on its output catch that case.
    QVERIFY2(child.exitCode() == 0, output + child.readAllStandardError());

    const QString expected = written == "beside" ? besidePath : userPath;
    QVERIFY2(output.contains("settings file: " + expected.toUtf8() + '\n'), output);
    QVERIFY2(output.contains(QByteArray("read: ") + (read ? "1" : "0")), output);
    // The child wrote the opposite of what it read: read true, 0 is expected in the file.
    QCOMPARE(IniFile(expected).ReadString("Parametres", "Plan", "<absent>"), read ? "0" : "1");
    // The other place is as it was.
    if (written == "beside")
        QCOMPARE(ReadFile(userPath), userFile.isNull() ? QByteArray("<absent>") : userFile);
    else
        QCOMPARE(ReadFile(besidePath), beside.isNull() ? QByteArray("<absent>") : beside);
}

void TestSettings::installedProgramChild()
{
    // As a slot, this also runs in the ordinary pass over all tests, where it has nothing to
    // check.
    if (!qEnvironmentVariableIsSet(ChildVariable))
        QSKIP("run by installedProgram only");
    const bool read = ReadStayOnTop();
    WriteStayOnTop(!read);
    // installedProgram searches the output for these two lines word for word, so both sides must
    // change together.
    std::printf("settings file: %s\nread: %d\n", qPrintable(SettingsFilePath()), read ? 1 : 0);
    std::fflush(stdout);
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
