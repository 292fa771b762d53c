// The settings file as users may have edited it by hand: what reads, and
// what a write keeps.
#include "error/Exception.h"
#include "settings/IniFile.h"

#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A default that no test file contains. Getting it back means the key was not found, which differs
// from a key found with an empty value.
const QString kNone = QStringLiteral("<absent>");

// A file that cannot be opened gives a text of its own, so it is not mistaken for an empty file in
// a comparison.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
}

// Replaces the whole content. The file is closed on return, so the bytes are on their way to the
// system before an IniFile opens the same path. A failed check here marks the test as failed but
// only leaves this helper, not the test calling it.
void WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The message of the Exception the write throws, empty when none.
QString WriteFailure(const QString &path, const QString &value = QStringLiteral("0"))
{
    // Only the program's own Exception is caught; any other type goes through to the test, where
    // it counts as a failure.
    try {
        IniFile(path).WriteString(QStringLiteral("Parametres"), QStringLiteral("Plan"), value);
    } catch (const Exception &e) {
        return e.Message();
    }
    return {};
}

// The message names the full path with native separators, so pass an absolute path here even when
// the write was given a relative one.
QString Expected(const QString &path)
{
    return QStringLiteral("Impossible d'écrire dans ") + QDir::toNativeSeparators(path);
}

}   // namespace

// Qt Test calls init() and cleanup() around each test function and each data row, so every case
// has an empty folder and one settings path. Most tests put raw bytes there, go through IniFile,
// then compare either the value read or the file's exact bytes.
class TestIniFile : public QObject
{
    Q_OBJECT

private:
    // Held by pointer because a QTemporaryDir makes its folder on construction and removes it on
    // destruction: a new object per row gives a new folder.
    QTemporaryDir *m_dir = nullptr;
    QString m_path;

private slots:
    void init()
    {
        m_dir = new QTemporaryDir;
        QVERIFY(m_dir->isValid());
        m_path = m_dir->filePath(QStringLiteral("filmorel.ini"));
    }
    // Also runs after a failed check, and deletes the folder with its content.
    void cleanup() { delete m_dir; }

    // After blanks and quotes are removed, a value counts as a number if it is an optional sign
    // followed by decimal digits, or by $ or 0x and hexadecimal digits. Zero reads as false, other
    // numbers as true, and anything else gives the caller's default.
    void readBool_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("reads");   // "true", "false" or "default"

        QTest::newRow("1") << QByteArray("1") << "true";
        QTest::newRow("0") << QByteArray("0") << "false";
        QTest::newRow("-1") << QByteArray("-1") << "true";
        QTest::newRow("+0") << QByteArray("+0") << "false";
        QTest::newRow("00") << QByteArray("00") << "false";
        // Twenty nines exceed 64 bits, so a plain conversion would overflow and might give the
        // default. What matters is only that the number is not zero.
        QTest::newRow("more digits than any integer") << QByteArray("-99999999999999999999") << "true";
        QTest::newRow("$0") << QByteArray("$0") << "false";
        QTest::newRow("$1A") << QByteArray("$1A") << "true";
        QTest::newRow("$ff") << QByteArray("$ff") << "true";
        QTest::newRow("0x0") << QByteArray("0x0") << "false";
        QTest::newRow("0X10") << QByteArray("0X10") << "true";
        // The sign comes before the prefix; "$-1" below, with the sign after it, is not a number.
        QTest::newRow("-$10") << QByteArray("-$10") << "true";
        QTest::newRow("+0x0") << QByteArray("+0x0") << "false";
        QTest::newRow("blanks around") << QByteArray(" \t0 \t") << "false";
        QTest::newRow("quoted") << QByteArray("\"0\"") << "false";
        QTest::newRow("empty") << QByteArray("") << "default";
        // Words are not booleans here: "false" gives the default even when that default is true.
        QTest::newRow("false") << QByteArray("false") << "default";
        QTest::newRow("true") << QByteArray("true") << "default";
        QTest::newRow("1.0") << QByteArray("1.0") << "default";
        QTest::newRow("1 2") << QByteArray("1 2") << "default";
        QTest::newRow("0x") << QByteArray("0x") << "default";
        QTest::newRow("$") << QByteArray("$") << "default";
        QTest::newRow("-") << QByteArray("-") << "default";
        QTest::newRow("+-1") << QByteArray("+-1") << "default";
        QTest::newRow("$-1") << QByteArray("$-1") << "default";
        QTest::newRow("hex digit without prefix") << QByteArray("1A") << "default";
        QTest::newRow("0x1G") << QByteArray("0x1G") << "default";
        QTest::newRow("abc") << QByteArray("abc") << "default";
        // In Windows-1252 this byte is a superscript two. Unicode classes it as a number, but only
        // 0 to 9 may count as digits.
        QTest::newRow("superscript two") << QByteArray("\xb2") << "default";
    }

    void readBool()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, reads);
        WriteAll(m_path, "[Parametres]\r\nPlan=" + value + "\r\n");
        const IniFile ini(m_path);
        // Both defaults are tried. A "default" row must follow each of them, and a "true" or
        // "false" row must ignore them.
        for (bool def : {true, false}) {
            const bool expected = reads == "default" ? def : reads == "true";
            QCOMPARE(ini.ReadBool("Parametres", "Plan", def), expected);
        }
    }

    void readString_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("plan");

        QTest::newRow("plain") << QByteArray("[Parametres]\nPlan=1\n") << "1";
        QTest::newRow("other case") << QByteArray("[PARAMETRES]\r\nplan=0\r\n") << "0";
        // Blanks go from around the section name, the key and the value, but the one inside "0 1"
        // stays.
        QTest::newRow("blanks and tabs") << QByteArray("  [ Parametres ]  \r\n \t Plan \t=  0 1 \t\r\n") << "0 1";
        QTest::newRow("no line end at the end") << QByteArray("[Parametres]\nPlan=0") << "0";
        // Names are compared whole, so "PlanB" is passed over, and the same key in the sections
        // before and after must not be taken.
        QTest::newRow("other sections and keys")
            << QByteArray("[Plan]\nPlan=7\n[Parametres]\nPlanB=8\nPlan=9\nC=1\n[Autre]\nPlan=10\n") << "9";
        QTest::newRow("comments") << QByteArray("; Plan=1\n[Parametres]\n;Plan=2\n  ; Plan=3\nPlan=4\n") << "4";
        QTest::newRow("only commented") << QByteArray("[Parametres]\n;Plan=0\n") << kNone;
        QTest::newRow("key before any section") << QByteArray("Plan=0\n[Parametres]\nX=1\n") << kNone;
        QTest::newRow("key in another section") << QByteArray("[Parametres]\nX=1\n[Autre]\nPlan=0\n") << kNone;
        QTest::newRow("no such section") << QByteArray("[Parametre]\nPlan=0\n") << kNone;
        QTest::newRow("empty file") << QByteArray() << kNone;
        // The first of two equal keys counts, whatever its case. A write replaces that same one,
        // so a value written is the value read back.
        QTest::newRow("first of two") << QByteArray("[Parametres]\nPlan=0\nplan=1\n") << "0";
        // A key with nothing after the sign is present, so ReadString gives an empty text and not
        // the default. ReadBool does give the default for it.
        QTest::newRow("empty value") << QByteArray("[Parametres]\nPlan=\n") << "";
        // The line is cut at the first equals sign; later ones belong to the value.
        QTest::newRow("equals sign in the value") << QByteArray("[Parametres]\nPlan= a = b \n") << "a = b";
        // Only spaces and tabs are trimmed. The literal is split because a hexadecimal escape
        // takes every hex digit after it, and would swallow the 0.
        QTest::newRow("non-breaking space is text") << QByteArray("[Parametres]\nPlan=\xa0"
                                                                  "0\xa0\n")
                                                    << QString::fromUtf8("\u00a0"
                                                                         "0\u00a0");
        // The enclosing quotes go but the blanks inside them stay, so quoting keeps blanks at a
        // value's ends.
        QTest::newRow("quotes") << QByteArray("[Parametres]\nPlan=' 0 '\n") << " 0 ";
        QTest::newRow("Windows-1252") << QByteArray("[Parametres]\nPlan=\xe9t\xe9 \x80\x9c\n")
                                      << QString::fromUtf8("été €\u0153");
    }

    void readString()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, plan);
        WriteAll(m_path, file);
        QCOMPARE(IniFile(m_path).ReadString("Parametres", "Plan", kNone), plan);
    }

    // A missing file, a missing folder and a folder in the file's place all read as the default,
    // without an exception.
    void readWithoutFile()
    {
        QCOMPARE(IniFile(m_path).ReadString("Parametres", "Plan", kNone), kNone);
        QCOMPARE(IniFile(m_dir->filePath("manque/filmorel.ini")).ReadBool("Parametres", "Plan", true), true);
        QCOMPARE(IniFile(m_dir->path()).ReadBool("Parametres", "Plan", false), false);   // a directory
    }

    void write_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("after");

        // The other sections have a "Plan=1" of their own that must stay. Byte 0x81 has no
        // character in Windows-1252, so decoding the whole file and encoding it again could lose
        // it: the lines not concerned must be copied byte for byte.
        const QByteArray handEdited = "; R\xe9glages de Filmorel\r\n"
                                      "[Fenetre]\r\nLargeur=640\r\nPlan=1\r\n\r\n"
                                      "[ parametres ]\r\n\t  PLAN =  1 \r\nAutre=\x81\xff\r\n\r\n"
                                      "[Fin]\r\nPlan=1\r\n";
        QByteArray replaced = handEdited;
        // Only this line may change. It is rewritten with no blanks and with the key spelled as
        // the caller spells it, "Plan" for "PLAN".
        replaced.replace("\t  PLAN =  1 ", "Plan=0");
        QTest::newRow("hand-edited, CRLF") << handEdited << "0" << replaced;
        QTest::newRow("hand-edited, LF") << QByteArray(handEdited).replace("\r\n", "\n") << "0"
                                         << QByteArray(replaced).replace("\r\n", "\n");
        // The value is the same, yet the line is still put in its plain form.
        QTest::newRow("existing line rewritten plainly")
            << QByteArray("[Parametres]\nPlan = 1\n") << "1" << QByteArray("[Parametres]\nPlan=1\n");
        // The rewritten line keeps its own LF although its neighbours end in CR LF.
        QTest::newRow("mixed line ends kept")
            << QByteArray("[Parametres]\r\nPlan=1\nX=1\r\n") << "0" << QByteArray("[Parametres]\r\nPlan=0\nX=1\r\n");
        QTest::newRow("first of two") << QByteArray("[Parametres]\nPlan=1\nPlan=1\n") << "0"
                                      << QByteArray("[Parametres]\nPlan=0\nPlan=1\n");

        // The new key goes right after the last one, before the blank line and the comment, so
        // these still stand just above the next section.
        QTest::newRow("key added after the section's last key")
            << QByteArray("[Parametres]\r\nAutre=1\r\n\r\n; suite\r\n[Fenetre]\r\nX=1\r\n") << "0"
            << QByteArray("[Parametres]\r\nAutre=1\r\nPlan=0\r\n\r\n; suite\r\n[Fenetre]\r\nX=1\r\n");
        QTest::newRow("key before the header does not count") << QByteArray("Plan=1\n[Parametres]\nAutre=1\n") << "0"
                                                              << QByteArray("Plan=1\n[Parametres]\nAutre=1\nPlan=0\n");
        // A commented key is not a key. The section is therefore empty, and the new line goes
        // directly under its header.
        QTest::newRow("commented key stays")
            << QByteArray("[Parametres]\n;Plan=1\n") << "0" << QByteArray("[Parametres]\nPlan=0\n;Plan=1\n");
        QTest::newRow("key added to the first of two sections")
            << QByteArray("[Parametres]\nX=1\n[Parametres]\nY=1\n") << "1"
            << QByteArray("[Parametres]\nX=1\nPlan=1\n[Parametres]\nY=1\n");
        // The header needs a line end before a key can follow it. CR LF is used, as in the rest of
        // the file.
        QTest::newRow("empty last section without line end")
            << QByteArray("[Autre]\r\nX=1\r\n[Parametres]") << "0"
            << QByteArray("[Autre]\r\nX=1\r\n[Parametres]\r\nPlan=0\r\n");

        QTest::newRow("section added at the end")
            << QByteArray("[Autre]\r\nX=1\r\n") << "0" << QByteArray("[Autre]\r\nX=1\r\n[Parametres]\r\nPlan=0\r\n");
        QTest::newRow("section added after a last line without line end")
            << QByteArray("; fin\r\n[Autre]\r\nX=1") << "1"
            << QByteArray("; fin\r\n[Autre]\r\nX=1\r\n[Parametres]\r\nPlan=1\r\n");
        // With no line end to imitate, the file gets LF.
        QTest::newRow("empty file") << QByteArray() << "1" << QByteArray("[Parametres]\nPlan=1\n");

        // The euro sign and œ have Windows-1252 bytes, 0x80 and 0x9C. The last character has none
        // and is stored as "?".
        QTest::newRow("Windows-1252 value")
            << QByteArray("[Parametres]\nPlan=0\n") << QString::fromUtf8("été € \u0153 日")
            << QByteArray("[Parametres]\nPlan=\xe9t\xe9 \x80 \x9c ?\n");
    }

    void write()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);
        WriteAll(m_path, before);
        IniFile ini(m_path);
        ini.WriteString("Parametres", "Plan", value);
        QCOMPARE(ReadAll(m_path), after);
        // The same object reads the new value, so a write must not leave an earlier content in
        // use. The character that could not be stored comes back as "?".
        QCOMPARE(ini.ReadString("Parametres", "Plan", kNone), value.replace(QString::fromUtf8("日"), "?"));
        // Hidden files are listed too, so a temporary file left behind by the write would show.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"filmorel.ini"});
    }

    void writeCreatesTheFile()
    {
        IniFile ini(m_path);
        ini.WriteBool("Parametres", "Plan", true);
        QCOMPARE(ReadAll(m_path), QByteArray("[Parametres]\nPlan=1\n"));
        QCOMPARE(ini.ReadBool("Parametres", "Plan", false), true);
        // The section is found in any case and its header stays as it was, while the key's line
        // takes the caller's spelling, "PLAN".
        ini.WriteBool("parametres", "PLAN", false);
        QCOMPARE(ReadAll(m_path), QByteArray("[Parametres]\nPLAN=0\n"));
        QCOMPARE(ini.ReadBool("Parametres", "Plan", true), false);
        QCOMPARE(ini.FileName(), m_path);
    }

    void unwritableLocation()
    {
        // A regular file where the directory should be stops root too.
        WriteAll(m_dir->filePath("fichier"), "x");
        const QString path = m_dir->filePath("fichier/filmorel.ini");
        QCOMPARE(WriteFailure(path), Expected(path));
        // The same path that makes a write throw reads quietly as the default, so a program can
        // start without its settings.
        QCOMPARE(IniFile(path).ReadBool("Parametres", "Plan", true), true);
    }

    void relativePathIsReportedInFull()
    {
        WriteAll(m_dir->filePath("fichier"), "x");
        const QString old = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_dir->path()));
        const QString message = WriteFailure("fichier/filmorel.ini");
        // Restored before the comparison: a failed QCOMPARE leaves the function at once, and later
        // tests would then run in a folder already deleted.
        QDir::setCurrent(old);
        QCOMPARE(message, Expected(m_dir->filePath("fichier/filmorel.ini")));
    }

    void readOnlyDirectoryKeepsTheOldFile()
    {
        // Permissions do not stop root: then the test runs again as nobody.
        if (geteuid() == 0) {
            const QString setpriv = QStandardPaths::findExecutable("setpriv");
            QVERIFY2(!setpriv.isEmpty(), "setpriv is needed to run as an unprivileged user");
            QProcess child;
            child.setProcessChannelMode(QProcess::MergedChannels);
            // The test's own executable is started again with this function's name, so only this
            // test runs in the child.
            child.start(setpriv, {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "--",
                                  QCoreApplication::applicationFilePath(), "readOnlyDirectoryKeepsTheOldFile"});
            QVERIFY(child.waitForFinished(30000));
            const QByteArray output = child.readAll();
            // The exit status alone is not enough: the PASS line shows that this very function ran
            // and succeeded.
            QVERIFY2(child.exitCode() == 0 && output.contains("PASS   : TestIniFile::readOnlyDirectoryKeepsTheOldFile"),
                     output.constData());
            return;
        }
        const QByteArray old = "; garder\n[Parametres]\nPlan=1\n";
        WriteAll(m_path, old);
        // The file itself stays writable; only the folder refuses new entries. The write must then
        // fail, and not fall back on overwriting the old file in place.
        QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::ExeOwner);
        const QString message = WriteFailure(m_path);
        // Given back before the checks, since cleanup() could not empty a folder without write
        // permission, even after a failure.
        QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(message, Expected(m_path));
        QCOMPARE(ReadAll(m_path), old);
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"filmorel.ini"});
    }

    // A FIFO (or a device) named like the settings file is not read: the
    // start-up would wait for a writer forever.
    void onlyARegularFileIsRead()
    {
        // A FIFO exists and can have the right name, so testing only for existence would not stop
        // IniFile from opening it.
        QVERIFY(::mkfifo(QFile::encodeName(m_path).constData(), 0600) == 0);
        QCOMPARE(IniFile(m_path).ReadBool("Parametres", "Plan", true), true);
        // The write is refused as well, with the usual message.
        QCOMPARE(WriteFailure(m_path), Expected(m_path));
    }

    // A settings file of 100 GB (sparse: it costs no disk) is neither read
    // whole at start-up, which filled the memory, nor rewritten.
    void hugeFileIsNotReadWhole()
    {
        WriteAll(m_path, "[Parametres]\r\nPlan=0\r\n");
        // Computed in 64 bits: 100 << 30 is 107,374,182,400, too large for an int.
        const qint64 huge = qint64(100) << 30;
        // Lengthening a file this way keeps its first bytes, so a valid "Plan=0" still stands at
        // the beginning.
        QVERIFY(::truncate(QFile::encodeName(m_path).constData(), huge) == 0);
        // The file says 0 and the answer is true, so the default was used and not what the
        // beginning of the file holds.
        QCOMPARE(IniFile(m_path).ReadBool("Parametres", "Plan", true), true);
        const QString message = WriteFailure(m_path);
        // The size has a message of its own, different from the one for a place that cannot be
        // written.
        QVERIFY2(message.contains("trop grand") && message.contains(m_path), qPrintable(message));
        QCOMPARE(QFileInfo(m_path).size(), huge);
    }

    void failedWriteKeepsTheOldFile()
    {
        // A file size limit makes the write fail half-way, as a full disk
        // would, whoever runs the test.
        const QByteArray old = "; garder\r\n[Parametres]\r\nPlan=1\r\n";
        WriteAll(m_path, old);
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit small = saved;
        // Only the soft limit is lowered, so the process may raise it again without privileges.
        small.rlim_cur = 1024;
        // By default this signal ends the process. Once it is ignored, a write past the limit
        // simply returns an error that IniFile can report.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        // The 4096 letters exceed the limit of 1024 bytes, while the old file is far below it, so
        // only the new content can fail.
        const QString message = WriteFailure(m_path, QString(4096, u'x'));
        // Limit and handler are restored before the checks, which may leave the function early or
        // write to a log that the limit would also cut.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        QCOMPARE(message, Expected(m_path));
        // The old bytes must all be there: the failure may not leave a shortened or mixed file.
        QCOMPARE(ReadAll(m_path), old);
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"filmorel.ini"});
    }
};

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
