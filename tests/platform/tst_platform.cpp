// The platform layer's small rules: the default error box's full stop, the
// regional time and date texts, and where a window stands when centred.
#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/RegionalFormats.h"

#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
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
    void memoGivesBackWhatItShows_data();
    void memoGivesBackWhatItShows();
    void memoKeepsTheUsersLineEnds_data();
    void memoKeepsTheUsersLineEnds();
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

namespace {
QString Letters(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QChar(u'a' + i % 26);
    return text;
}
QString Words(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += i % 7 == 6 ? QChar(u' ') : QChar(u'a' + i % 26);
    return text;
}
}   // namespace

void TestPlatform::memoGivesBackWhatItShows_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("short lines") << "Première ligne\r\nDeuxième ligne\r\n\r\nfin";
    QTest::newRow("one line of 256 K letters") << Letters(256 << 10);
    QTest::newRow("one line of 1 M words") << Words(1 << 20);
    QTest::newRow("long lines between short ones")
        << "début\r\n" + Words(300000) + "\r\n\r\n" + Letters(9000) + "\r\nfin\r\n";
    // A character outside the first plane is two halves that stay together.
    QString astral;
    for (int i = 0; i < 5000; ++i)
        astral += i % 3 == 0 ? QString::fromUcs4(U"\U0001F3AC") : QStringLiteral("x");
    QTest::newRow("pieces among two-half characters") << astral;
    QTest::newRow("blanks only") << QString(20000, QChar(u' '));
}

// However long its lines, the memo gives back the very text it was given,
// and shows it: every character, in order, with a line end only where the
// text has one.
void TestPlatform::memoGivesBackWhatItShows()
{
    QFETCH(QString, text);
    TMemo memo(nullptr, "Memo1", 8, 24, 177, 273);
    memo.SetText(text);
    QCOMPARE(memo.Text(), text);
    QCOMPARE(memo.toPlainText().remove(QChar(u'\n')), QString(text).remove(QStringLiteral("\r\n")));
}

void TestPlatform::memoKeepsTheUsersLineEnds_data()
{
    QTest::addColumn<int>("at");   // where the user types, in a line of 10,000 letters
    QTest::addColumn<QString>("typed");
    QTest::newRow("a letter inside a piece after the first") << 6000 << "Z";
    QTest::newRow("a line end inside a piece after the first") << 6000 << "\n";
    QTest::newRow("a line end where a piece begins") << 4096 << "\n";
    QTest::newRow("a line end at the very start") << 0 << "\n";
}

// What the user types into a long line, line ends included, is what the
// memo gives back; the pieces it shows the line in add none.
void TestPlatform::memoKeepsTheUsersLineEnds()
{
    QFETCH(int, at);
    QFETCH(QString, typed);
    const QString text = Letters(10000);
    TMemo memo(nullptr, "Memo1", 8, 24, 177, 273);
    memo.SetText(text);
    // Where `at` falls among the pieces: the letters before it, counted.
    QTextCursor cursor(memo.document());
    for (int letters = 0; letters < at;) {
        if (memo.document()->characterAt(cursor.position()) != QChar::ParagraphSeparator)
            ++letters;
        cursor.movePosition(QTextCursor::NextCharacter);
    }
    if (typed == "\n")
        cursor.insertBlock();
    else
        cursor.insertText(typed);
    QCOMPARE(memo.Text(), text.left(at) + (typed == "\n" ? QStringLiteral("\r\n") : typed) + text.mid(at));
}

QTEST_MAIN(TestPlatform)
#include "tst_platform.moc"
