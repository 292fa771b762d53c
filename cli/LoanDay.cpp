/*
 * Turns the trimmed --le text into a date through one of two exact patterns, then refuses
 * impossible and future days. A caller therefore gets a valid day no later than today, or an
 * Exception.
 */
#include "cli/LoanDay.h"

#include <QRegularExpression>

#include "cli/Invocation.h"
#include "dbase/Clock.h"
#include "error/Exception.h"
#include "loans/LoanText.h"

namespace LoanDay {

QDate Of(const Invocation &call)
{
    // Read once, so the default and the test for a future day use the same date.
    const QDate today = Clock::System().Today();
    if (!call.IsSet(QStringLiteral("le")))
        return today;
    const QString given = call.Value(QStringLiteral("le")).trimmed();
    static const QRegularExpression iso(QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})$)"));
    static const QRegularExpression french(QStringLiteral(R"(^(\d{2})/(\d{2})/(\d{4})$)"));
    QDate day;
    // The patterns check only the digits' layout: 31/02/2026 matches the French one, becomes the
    // invalid QDate(2026, 2, 31) and is refused below.
    if (const QRegularExpressionMatch m = iso.match(given); m.hasMatch())
        day = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    else if (const QRegularExpressionMatch f = french.match(given); f.hasMatch())
        day = QDate(f.captured(3).toInt(), f.captured(2).toInt(), f.captured(1).toInt());
    else
        throw Exception(
            QStringLiteral("La date « %1 » n'est pas lisible : écrivez-la 2026-01-05 ou 05/01/2026").arg(given));
    if (!day.isValid() || day.year() < 1)
        throw Exception(QStringLiteral("La date « %1 » n'existe pas").arg(given));
    // A loan is recorded once it is made: a day to come is a typing slip.
    if (day > today)
        throw Exception(
            QStringLiteral("La date « %1 » est à venir : nous sommes le %2").arg(given, LoanText::LongDate(today)));
    return day;
}

}   // namespace LoanDay
