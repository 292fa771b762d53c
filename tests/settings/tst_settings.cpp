// Where the settings file lies, and the stay-on-top flag kept in it.
#include "settings/Settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void settingsFilePath_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("settings");

        QTest::newRow("no extension") << "/a/b/filmorel" << "/a/b/filmorel.ini";
        QTest::newRow("dot in a directory") << "/a/b.c/filmorel" << "/a/b.c/filmorel.ini";
        QTest::newRow("extension") << "/a/b/filmorel.exe" << "/a/b/filmorel.ini";
        QTest::newRow("bare file name") << "filmorel.exe" << "filmorel.ini";
        QTest::newRow("drive letter") << "C:/Programmes/Filmorel/filmorel.exe" << "C:/Programmes/Filmorel/filmorel.ini";
        QTest::newRow("last dot only") << "/a/x.y.z" << "/a/x.y.ini";
        QTest::newRow("trailing dot") << "/a/filmorel." << "/a/filmorel.ini";
        QTest::newRow("already .ini") << "/a/filmorel.ini" << "/a/filmorel.ini";
    }

    void settingsFilePath()
    {
        QFETCH(QString, executable);
        QFETCH(QString, settings);
        QCOMPARE(SettingsFilePath(executable), settings);
    }

    void besideTheRunningExecutable()
    {
        QCOMPARE(SettingsFilePath(), QCoreApplication::applicationDirPath() + "/tst_settings.ini");
    }

    void init() { QFile::remove(SettingsFilePath()); }
    void cleanup() { QFile::remove(SettingsFilePath()); }

    void stayOnTop()
    {
        QCOMPARE(ReadStayOnTop(), true);   // no file yet
        QVERIFY(!QFile::exists(SettingsFilePath()));

        WriteStayOnTop(false);
        QCOMPARE(ReadStayOnTop(), false);
        WriteStayOnTop(true);
        QCOMPARE(ReadStayOnTop(), true);

        QFile file(SettingsFilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("[Parametres]\nPlan=1\n"));
    }

    void stayOnTopFromAHandEditedFile_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("stayOnTop");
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
        out.close();
        QCOMPARE(ReadStayOnTop(), stayOnTop);
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
