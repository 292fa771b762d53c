/*
 * Gives one shared clock that reads the system's date at each call.
 */
#include "dbase/Clock.h"

namespace {
class SystemClock : public Clock
{
public:
    QDate Today() const override { return QDate::currentDate(); }
};
}   // namespace

const Clock &Clock::System()
{
    static const SystemClock clock;
    return clock;
}
