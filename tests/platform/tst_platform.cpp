// The platform layer's small rules: the default error box's full stop and
// the regional time and date texts.
#include "platform/Application.h"
#include "platform/RegionalFormats.h"

#include <QTest>

class TestPlatform : public QObject
{
    Q_OBJECT
private slots:
    void errorText_data();
    void errorText();
    void longTime_data();
    void longTime();
    void shortDate_data();
    void shortDate();
};

void TestPlatform::errorText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << "Fichier introuvable" << "Fichier introuvable.";
    QTest::newRow("full stop kept") << "Fin." << "Fin.";
    QTest::newRow("exclamation sorts before") << "Attention !" << "Attention !";
    QTest::newRow("question sorts after") << "Vraiment ?" << "Vraiment ?.";
    QTest::newRow("closing quote") << "Le fichier « a »" << "Le fichier « a ».";
    QTest::newRow("digit") << "Erreur 5" << "Erreur 5.";
    QTest::newRow("empty") << "" << "";
}

void TestPlatform::errorText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(Application::ErrorText(message), shown);
}

void TestPlatform::longTime_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("shown");
    QTest::newRow("french, 24 hours, leading zero") << "fr_FR" << QTime(7, 5, 9) << "07:05:09";
    QTest::newRow("english, 12 hours after") << "en_US" << QTime(14, 3, 4) << "2:03:04 PM";
    QTest::newRow("english, midnight is 12") << "en_US" << QTime(0, 0, 1) << "12:00:01 AM";
    QTest::newRow("korean, designator first") << "ko_KR" << QTime(14, 3, 4) << "오후 2:03:04";
    QTest::newRow("finnish separator") << "fi_FI" << QTime(9, 3, 4) << "9.03.04";
}

void TestPlatform::longTime()
{
    QFETCH(QString, locale);
    QFETCH(QTime, time);
    QFETCH(QString, shown);
    QCOMPARE(LongTimeString(time, QLocale(locale)), shown);
}

void TestPlatform::shortDate_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("shown");
    QTest::newRow("french") << "fr_FR" << "16/12/2026";
    QTest::newRow("german") << "de_DE" << "16.12.26";
}

void TestPlatform::shortDate()
{
    QFETCH(QString, locale);
    QFETCH(QString, shown);
    QCOMPARE(ShortDateString(QDate(2026, 12, 16), QLocale(locale)), shown);
}

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
