// The main window's loan label: its tooltip and accessible description say
// since when the film shown is out, or when it came back, from the book.
#include "tests/support/Program.h"

#include "loans/Lending.h"
#include "loans/LoanBook.h"
#include "loans/LoanText.h"
#include "settings/Settings.h"

#include <QFile>
#include <QHelpEvent>
#include <QToolTip>

namespace {
const QDate Today = QDate::currentDate();

QString Long(int daysAgo)
{
    return LoanText::LongDate(Today.addDays(-daysAgo));
}

LoanEntry Entry(const QString &title, const QString &borrower, int lentAgo, int backAgo = -1)
{
    return LoanEntry{title, borrower, Today.addDays(-lentAgo), backAgo < 0 ? QDate() : Today.addDays(-backAgo)};
}

Film Sample(const QString &title, const QString &borrower)
{
    return SampleFilm(title, QStringLiteral("Action"), borrower);
}

// What a screen reader says of the label after its value.
QString Described(const QString &sentence)
{
    return sentence.isEmpty() ? QStringLiteral("Disponibilité") : QStringLiteral("Disponibilité. ") + sentence;
}
}   // namespace

class TestLoanLabel : public QObject
{
    Q_OBJECT

private slots:
    void sentenceOfTheFilmClicked_data()
    {
        QTest::addColumn<int>("delay");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("sentence");
        // The list: alien (out 44 days), heat (back 3 days ago), ran (never
        // lent), vertigo (out 5 days).
        QTest::newRow("late") << 30 << 0
                              << QString("Prêté à Paul le %1, il y a 44 jours, en retard de 14 jours").arg(Long(44));
        QTest::newRow("the delay is the setting's")
            << 50 << 0 << QString("Prêté à Paul le %1, il y a 44 jours").arg(Long(44));
        QTest::newRow("back home") << 30 << 1 << QString("Rendu le %1").arg(Long(3));
        QTest::newRow("never lent") << 30 << 2 << QString();
        QTest::newRow("out lately") << 30 << 3 << QString("Prêté à Léa le %1, il y a 5 jours").arg(Long(5));
    }

    void sentenceOfTheFilmClicked()
    {
        QFETCH(int, delay);
        QFETCH(int, row);
        QFETCH(QString, sentence);
        Program p({Sample("alien", "Paul"), Sample("heat", ""), Sample("ran", ""), Sample("vertigo", "Léa")});
        Lending::Record(p.dir.Path(),
                        {Entry("heat", "Zoé", 20, 3), Entry("alien", "Paul", 44), Entry("vertigo", "Léa", 5)});
        QVERIFY(p.Start());
        ProgramSettings().LoanDelay = delay;
        p.ClickTitle(row);
        QCOMPARE(Form1->Label10->toolTip(), sentence);
        QCOMPARE(Form1->Label10->accessibleDescription(), Described(sentence));
        // Nothing else of the label changes: its text is the borrower's name.
        QCOMPARE(Form1->Label10->text(), row == 0 ? "Paul" : row == 3 ? "Léa" : "Dispo.");

        // The tooltip is shown where the user rests the mouse.
        if (!sentence.isEmpty()) {
            const QPoint at = Form1->Label10->rect().center();
            QHelpEvent help(QEvent::ToolTip, at, Form1->Label10->mapToGlobal(at));
            QApplication::sendEvent(Form1->Label10, &help);
            QTRY_VERIFY(QToolTip::isVisible());
            QCOMPARE(QToolTip::text(), sentence);
            QToolTip::hideText();
        }
    }

    // A loan or return written after the book was first read shows at the
    // next click; emptying the pane takes the sentence away; the search
    // shows it too.
    void followsTheBook()
    {
        Program p({Sample("alien", "Paul"), Sample("heat", "")});
        QVERIFY(p.Start());
        ProgramSettings().LoanDelay = 30;
        p.ClickTitle(0);
        QCOMPARE(Form1->Label10->toolTip(), QString());   // no book yet
        Lending::Record(p.dir.Path(), {Entry("alien", "Paul", 2)});
        p.ClickTitle(1);
        p.ClickTitle(0);
        QCOMPARE(Form1->Label10->toolTip(), QString("Prêté à Paul le %1, il y a 2 jours").arg(Long(2)));

        p.ChooseFilter("Action");
        QCOMPARE(Form1->Label10->toolTip(), QString());
        QCOMPARE(Form1->Label10->accessibleDescription(), QString("Disponibilité"));

        Form1->Edit1->setText("alien");
        Form1->SpeedButton2Click();
        QCOMPARE(Form1->Label10->toolTip(), QString("Prêté à Paul le %1, il y a 2 jours").arg(Long(2)));
    }

    // A damaged book keeps no film from showing: the tooltip says why it
    // has no dates.
    void damagedBook()
    {
        Program p({Sample("alien", "Paul")});
        QVERIFY(p.Start());
        QFile book(LoanBook::PathIn(p.dir.Path()));
        QVERIFY(book.open(QIODevice::WriteOnly));
        book.write("pas une table dBASE");
        book.close();
        p.ClickTitle(0);
        QCOMPARE(Form1->Label10->text(), QString("Paul"));
        QVERIFY2(Form1->Label10->toolTip().startsWith("Carnet des prêts illisible : "),
                 qPrintable(Form1->Label10->toolTip()));
        QCOMPARE(p.dialogs.asked.size(), 0);
    }
};

FILMOREL_TEST_MAIN(TestLoanLabel)
#include "tst_loanlabel.moc"
