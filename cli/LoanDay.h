#pragma once
// The day a loan command records: --le DATE, or today.
#include <QDate>

class Invocation;

namespace LoanDay {
// 2026-01-05 or 05/01/2026; a day that does not exist or is still to come
// is refused with a French reason (Exception).
QDate Of(const Invocation &call);
}   // namespace LoanDay
