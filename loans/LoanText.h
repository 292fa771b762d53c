#pragma once
// What the program says of a loan in words: the sentence of the main
// window's loan label (« Prêté à Jean Dupont le 3 novembre 2026, il y a
// 44 jours, en retard de 14 jours »), and the sums behind it. Plain
// functions of the book's entries and a day, so that each is tried alone.
#include "loans/LoanBook.h"

#include <QDate>
#include <QString>
#include <optional>

namespace LoanText {

// "3 novembre 2026", "1er mai 2026": French, whatever the system's language.
QString LongDate(const QDate &day);

// Whole days from `since` to `today`; 0 for a day still to come, which a
// clock set wrong can give.
int DaysSince(const QDate &since, const QDate &today);
// Days a film out since `lent` is past the delay; 0 while it is not late.
int DaysLate(const QDate &lent, const QDate &today, int delay);

// « aujourd'hui », « hier », « il y a 44 jours ».
QString Ago(int days);
// « en retard de 14 jours », « en retard d'un jour »; « en retard d'au moins
// 14 jours » when the loan's day is only the day it was first seen.
QString Late(int days, bool atLeast);

// The sentence for an open entry: « Prêté à X le D, il y a N jours », with
// « , en retard de M jours » past the delay. An entry first seen by the
// program (not lent through it) says so: « Prêté à X, vu le D, ... », and
// its days and lateness are « au moins » that.
QString OutSentence(const LoanEntry &entry, const QDate &today, int delay);
// « Rendu le D » (« Rendu, vu le D » for a return seen afterwards).
QString BackSentence(const LoanEntry &entry);

// What the loan label says of a film whose Dispo is `borrower` (empty: at
// home) and whose latest entry in the book is `latest`. Empty when the book
// cannot say it truthfully: no entry, an open entry for a film at home or
// for another borrower (changed by another program since the book last saw
// it), a closed one for a film out.
QString Sentence(const QString &borrower, const std::optional<LoanEntry> &latest, const QDate &today, int delay);

}   // namespace LoanText
