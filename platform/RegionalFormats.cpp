#include "platform/RegionalFormats.h"

#include <QRegularExpression>

QString LongTimeString(const QTime &time, const QLocale &locale)
{
    const QString pattern = locale.timeFormat(QLocale::LongFormat);
    const bool twelveHour =
        pattern.contains(QLatin1Char('a'), Qt::CaseInsensitive) && !pattern.contains(QLatin1Char('H'));
    const bool leadingZero = pattern.contains(QStringLiteral("hh"), Qt::CaseInsensitive);
    // The separator is what follows the hour in the pattern.
    QString separator = QStringLiteral(":");
    const QRegularExpression afterHour(QStringLiteral("[hH]+([^hHmsapAPt' ]+)m"));
    const auto match = afterHour.match(pattern);
    if (match.hasMatch())
        separator = match.captured(1);

    int hour = time.hour();
    QString designator;
    if (twelveHour) {
        designator = hour < 12 ? locale.amText() : locale.pmText();
        hour %= 12;
        if (hour == 0)
            hour = 12;
    }
    QString text = (leadingZero ? QStringLiteral("%1").arg(hour, 2, 10, QLatin1Char('0')) : QString::number(hour))
                   + separator + QStringLiteral("%1").arg(time.minute(), 2, 10, QLatin1Char('0')) + separator
                   + QStringLiteral("%1").arg(time.second(), 2, 10, QLatin1Char('0'));
    if (twelveHour) {
        const int designatorAt = pattern.indexOf(QRegularExpression(QStringLiteral("[aA]")));
        const int hourAt = pattern.indexOf(QRegularExpression(QStringLiteral("[hH]")));
        text = designatorAt >= 0 && designatorAt < hourAt ? designator + QLatin1Char(' ') + text
                                                          : text + QLatin1Char(' ') + designator;
    }
    return text;
}

QString ShortDateString(const QDate &date, const QLocale &locale)
{
    // Without regional settings (LANG unset or C) the platform's short date
    // is the one POSIX fixes for that locale, month/day/year in numbers, as
    // date +%x prints it; Qt's own C format spells the month out. Told by
    // the date format itself, which follows LC_TIME.
    if (locale.dateFormat(QLocale::ShortFormat) == QLocale::c().dateFormat(QLocale::ShortFormat))
        return date.toString(QStringLiteral("MM/dd/yy"));
    return locale.toString(date, QLocale::ShortFormat);
}
