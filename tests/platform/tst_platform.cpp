// The platform layer's small rules: the default error box's full stop, the
// regional time and date texts, and where a window stands when centred.
#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/RegionalFormats.h"

#include <QTest>
#include <new>
#include <stdexcept>

#include "../support/ScriptedDialogs.h"

class TestPlatform : public QObject
{
    Q_OBJECT
private slots:
    void errorText_data();
    void errorText();
    void foreignErrorsInFrench();
    void longTime_data();
    void longTime();
    void shortDate_data();
    void shortDate();
    void centredByOuterSize_data();
    void centredByOuterSize();
};

void TestPlatform::errorText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << "Fichier introuvable"
                           << "Fichier introuvable.";
    QTest::newRow("full stop kept") << "Fin."
                                    << "Fin.";
    QTest::newRow("exclamation sorts before") << "Attention !"
                                              << "Attention !";
    QTest::newRow("question sorts after") << "Vraiment ?"
                                          << "Vraiment ?.";
    QTest::newRow("closing quote") << "Le fichier « a »"
                                   << "Le fichier « a ».";
    QTest::newRow("digit") << "Erreur 5"
                           << "Erreur 5.";
    QTest::newRow("empty") << ""
                           << "";
}

void TestPlatform::errorText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(Application::ErrorText(message), shown);
}

// An error that is not the program's own still reads as French in the box:
// never "std::bad_alloc".
void TestPlatform::foreignErrorsInFrench()
{
    ScriptedDialogs dialogs;
    ShowCaughtException(std::bad_alloc());
    ShowCaughtException(std::runtime_error("boom"));
    QCOMPARE(dialogs.Errors(),
             (QStringList{"La mémoire manque pour mener l'opération à bien.", "Erreur interne : boom."}));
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
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("shown");
    QTest::newRow("french") << "fr_FR" << QDate(2026, 12, 16) << "16/12/2026";
    QTest::newRow("german") << "de_DE" << QDate(2026, 12, 16) << "16.12.26";
    // No regional settings: month/day/year in numbers, as date +%x prints.
    QTest::newRow("C") << "C" << QDate(2026, 12, 16) << "12/16/26";
    QTest::newRow("C, leading zeros") << "C" << QDate(2027, 1, 5) << "01/05/27";
    QTest::newRow("POSIX") << "POSIX" << QDate(2026, 12, 16) << "12/16/26";
}

void TestPlatform::shortDate()
{
    QFETCH(QString, locale);
    QFETCH(QDate, date);
    QFETCH(QString, shown);
    QCOMPARE(ShortDateString(date, QLocale(locale)), shown);
}

void TestPlatform::centredByOuterSize_data()
{
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<QPoint>("topLeft");
    // A 1280 x 1024 screen and a 534 x 473 window.
    QTest::newRow("no frame") << QMargins() << QPoint(372, 275);
    // A title bar of 20 and borders of 1 (4 below): the frame's corner goes
    // up and left by half the frame, so the whole window is centred.
    QTest::newRow("title bar") << QMargins(1, 20, 1, 4) << QPoint(371, 263);
}

void TestPlatform::centredByOuterSize()
{
    QFETCH(QMargins, frame);
    QFETCH(QPoint, topLeft);
    const QRect screen(0, 0, 1280, 1024);
    const QPoint at = CentredPosition(screen, QSize(534, 473), frame);
    QCOMPARE(at, topLeft);
    const QRect outer(at, QSize(534, 473).grownBy(frame));
    QVERIFY((outer.center() - screen.center()).manhattanLength() <= 1);
}

QTEST_MAIN(TestPlatform)
#include "tst_platform.moc"
