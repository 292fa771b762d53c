/*
 * Builds the French sentence for a loan from its book entry, the day and the allowed delay.
 * Sentence first decides whether the entry agrees with the borrower given, then hands it to
 * OutSentence or BackSentence; the smaller functions supply dates, day counts and wording. Nothing
 * is kept between calls.
 */
#include "loans/LoanText.h"

#include <QStringList>

namespace LoanText {

QString LongDate(const QDate &day)
{
    static const QStringList months = {
        QStringLiteral("janvier"),   QStringLiteral("février"), QStringLiteral("mars"),     QStringLiteral("avril"),
        QStringLiteral("mai"),       QStringLiteral("juin"),    QStringLiteral("juillet"),  QStringLiteral("août"),
        QStringLiteral("septembre"), QStringLiteral("octobre"), QStringLiteral("novembre"), QStringLiteral("décembre")};
    if (!day.isValid())
        return QString();
    const QString number = day.day() == 1 ? QStringLiteral("1er") : QString::number(day.day());
    return QStringLiteral("%1 %2 %3").arg(number, months.at(day.month() - 1)).arg(day.year());
}

int DaysSince(const QDate &since, const QDate &today)
{
    if (!since.isValid() || !today.isValid())
        return 0;
    // Clamped before narrowing: a loan dated tomorrow gives -1, hence 0.
    return int(qMax<qint64>(0, since.daysTo(today)));
}

int DaysLate(const QDate &lent, const QDate &today, int delay)
{
    // With a delay of 30, day 30 is still on time (0) and day 44 is 14 late.
    return qMax(0, DaysSince(lent, today) - delay);
}

QString Ago(int days)
{
    if (days <= 0)
        return QStringLiteral("aujourd'hui");
    if (days == 1)
        return QStringLiteral("hier");
    return QStringLiteral("il y a %1 jours").arg(days);
}

QString Late(int days, bool atLeast)
{
    // The singular is spelled out because "de" elides before "un"; the plain form below therefore
    // needs its own whole phrase for one day.
    const QString amount = days == 1 ? QStringLiteral("un jour") : QStringLiteral("%1 jours").arg(days);
    if (atLeast)
        return QStringLiteral("en retard d'au moins ") + amount;
    return days == 1 ? QStringLiteral("en retard d'un jour") : QStringLiteral("en retard de ") + amount;
}

QString OutSentence(const LoanEntry &entry, const QDate &today, int delay)
{
    const int days = DaysSince(entry.lent, today);
    // Both texts go in through one arg call, so a "%2" typed in a borrower's name is not taken for
    // the date's place.
    QString text = entry.lentSeen ? QStringLiteral("Prêté à %1, vu le %2").arg(entry.borrower, LongDate(entry.lent))
                                  : QStringLiteral("Prêté à %1 le %2").arg(entry.borrower, LongDate(entry.lent));
    // A day to come (a clock set wrong) has no age to tell.
    if (entry.lent <= today)
        text += QStringLiteral(", ") + Ago(days);
    // A day first seen may be later than the real loan, so lentSeen makes the lateness a minimum.
    if (const int late = DaysLate(entry.lent, today, delay); late > 0)
        text += QStringLiteral(", ") + Late(late, entry.lentSeen);
    return text;
}

QString BackSentence(const LoanEntry &entry)
{
    return entry.returnedSeen ? QStringLiteral("Rendu, vu le %1").arg(LongDate(entry.returned))
                              : QStringLiteral("Rendu le %1").arg(LongDate(entry.returned));
}

QString Sentence(const QString &borrower, const std::optional<LoanEntry> &latest, const QDate &today, int delay)
{
    if (!latest)
        return QString();
    // The names must match exactly, case included; otherwise the label stays empty.
    if (!borrower.isEmpty())
        return latest->Out() && latest->borrower == borrower ? OutSentence(*latest, today, delay) : QString();
    return latest->Out() ? QString() : BackSentence(*latest);
}

}   // namespace LoanText
