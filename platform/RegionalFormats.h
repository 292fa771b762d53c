#pragma once
#include <QDate>
#include <QLocale>
#include <QTime>

// The long time of the regional settings, built from its parts (hour style,
// separator, 12-hour designators and their place) rather than from the
// locale's full time pattern.
QString LongTimeString(const QTime &time, const QLocale &locale = QLocale::system());
// The short date pattern of the regional settings.
QString ShortDateString(const QDate &date, const QLocale &locale = QLocale::system());
