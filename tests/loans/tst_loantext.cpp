// The loan label's sentence, from a film's Dispo and its latest entry in the
// book, on a given day and with a given delay.
#include "loans/LoanText.h"

#include <QTest>

// QFETCH and addColumn can only carry types known to Qt's meta-type system. The macro specialises
// a Qt template, so it has to stay at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(std::optional<LoanEntry>)

namespace {
// A fixed day keeps the ages in the expected sentences constant: from 3 November to 17 December is
// 27 + 17 = 44 days.
const QDate Today(2026, 12, 17);

// The null return date is what makes this loan still out. With `seen`, the day is only when the
// loan was noticed, and the sentence turns to "vu le".
std::optional<LoanEntry> Out(const QString &borrower, const QDate &lent, bool seen = false)
{
    LoanEntry entry{QStringLiteral("heat"), borrower, lent, QDate()};
    entry.lentSeen = seen;
    return entry;
}

// Borrower and lending day are arbitrary here, since the "Rendu" sentence shows neither. `seen`
// marks the return, not the loan.
std::optional<LoanEntry> Back(const QDate &returned, bool seen = false)
{
    LoanEntry entry{QStringLiteral("heat"), QStringLiteral("Jean Dupont"), QDate(2026, 10, 1), returned};
    entry.returnedSeen = seen;
    return entry;
}
}   // namespace

class TestLoanText : public QObject
{
    Q_OBJECT

private slots:
    // Lateness is the age less the delay, and is told only when above zero. Dispo holds the
    // borrower's name, or nothing when the film is at home.
    void sentence_data()
    {
        QTest::addColumn<QString>("dispo");
        QTest::addColumn<std::optional<LoanEntry>>("latest");
        QTest::addColumn<int>("delay");
        QTest::addColumn<QString>("sentence");
        const QString jean = QStringLiteral("Jean Dupont");

        QTest::newRow("out 44 days") << jean << Out(jean, QDate(2026, 11, 3)) << 60
                                     << "Prêté à Jean Dupont le 3 novembre 2026, il y a 44 jours";
        QTest::newRow("lent today") << jean << Out(jean, Today) << 30
                                    << "Prêté à Jean Dupont le 17 décembre 2026, aujourd'hui";
        QTest::newRow("lent yesterday") << jean << Out(jean, Today.addDays(-1)) << 30
                                        << "Prêté à Jean Dupont le 16 décembre 2026, hier";
        QTest::newRow("the first of a month") << jean << Out(jean, QDate(2026, 12, 1)) << 30
                                              << "Prêté à Jean Dupont le 1er décembre 2026, il y a 16 jours";
        // 30 days less a delay of 30 leaves 0, so the last allowed day adds nothing about
        // lateness.
        QTest::newRow("on the delay's last day, not late")
            << jean << Out(jean, Today.addDays(-30)) << 30
            << "Prêté à Jean Dupont le 17 novembre 2026, il y a 30 jours";
        // 31 - 30 = 1 takes the singular "d'un jour"; larger counts take "de N jours".
        QTest::newRow("a day late") << jean << Out(jean, Today.addDays(-31)) << 30
                                    << "Prêté à Jean Dupont le 16 novembre 2026, il y a 31 jours, en retard d'un jour";
        QTest::newRow("late") << jean << Out(jean, QDate(2026, 11, 3)) << 30
                              << "Prêté à Jean Dupont le 3 novembre 2026, il y a 44 jours, en retard de 14 jours";
        QTest::newRow("delay 0: late the next day") << jean << Out(jean, Today.addDays(-1)) << 0
                                                    << "Prêté à Jean Dupont le 16 décembre 2026, hier, en retard d'un "
                                                       "jour";
        // 365 - 14 = 351 days, counted across the year's end; the delay of 400 keeps lateness out
        // of the sentence.
        QTest::newRow("over a new year") << jean << Out(jean, QDate(2025, 12, 31)) << 400
                                         << "Prêté à Jean Dupont le 31 décembre 2025, il y a 351 jours";
        // An age of -2 days gives neither "il y a" nor lateness, only the date.
        QTest::newRow("a day still to come has no age")
            << jean << Out(jean, Today.addDays(2)) << 30 << "Prêté à Jean Dupont le 19 décembre 2026";
        // The loan may have begun before it was seen, so 44 - 30 = 14 is a minimum: hence "au
        // moins".
        QTest::newRow("seen out, not lent here")
            << jean << Out(jean, QDate(2026, 11, 3), true) << 30
            << "Prêté à Jean Dupont, vu le 3 novembre 2026, il y a 44 jours, en retard d'au moins 14 jours";
        QTest::newRow("seen out today") << jean << Out(jean, Today, true) << 30
                                        << "Prêté à Jean Dupont, vu le 17 décembre 2026, aujourd'hui";
        QTest::newRow("back") << "" << Back(QDate(2026, 11, 3)) << 30 << "Rendu le 3 novembre 2026";
        QTest::newRow("seen back") << "" << Back(QDate(2026, 8, 1), true) << 30 << "Rendu, vu le 1er août 2026";
        // What the book cannot say truthfully, it does not say.
        QTest::newRow("never lent") << "" << std::optional<LoanEntry>() << 30 << "";
        QTest::newRow("out, not in the book yet") << jean << std::optional<LoanEntry>() << 30 << "";
        // Dispo and the latest entry must agree. Here the film is out but the entry is closed, so
        // the result is empty and not an outdated "Rendu".
        QTest::newRow("out again, the book has the last return") << jean << Back(QDate(2026, 11, 3)) << 30 << "";
        QTest::newRow("at home, the book has it out") << "" << Out(jean, QDate(2026, 11, 3)) << 30 << "";
        QTest::newRow("lent to another since") << "Paul" << Out(jean, QDate(2026, 11, 3)) << 30 << "";
        // Unlike film titles in the prets command, borrowers must match in case as well.
        QTest::newRow("a name is compared whole") << "jean dupont" << Out(jean, QDate(2026, 11, 3)) << 30 << "";
    }

    void sentence()
    {
        QFETCH(QString, dispo);
        QFETCH(std::optional<LoanEntry>, latest);
        QFETCH(int, delay);
        QFETCH(QString, sentence);
        QCOMPARE(LoanText::Sentence(dispo, latest, Today, delay), sentence);
    }

    // Every month's name, whatever the system's language.
    void longDate()
    {
        // Under an English default locale, names taken from it would come out as "January", so
        // this catches any dependence on the default.
        QLocale::setDefault(QLocale(QLocale::English));
        const QStringList months = {"janvier", "février", "mars",      "avril",   "mai",      "juin",
                                    "juillet", "août",    "septembre", "octobre", "novembre", "décembre"};
        // Months count from 1 and the list from 0. Day 9 avoids the "1er" form, which the sentence
        // rows cover.
        for (int m = 1; m <= 12; ++m)
            QCOMPARE(LoanText::LongDate(QDate(2027, m, 9)), QStringLiteral("9 %1 2027").arg(months[m - 1]));
        // A null date gives an empty text, not a sentence with holes.
        QCOMPARE(LoanText::LongDate(QDate()), QString());
    }
};

QTEST_GUILESS_MAIN(TestLoanText)
#include "tst_loantext.moc"
