#pragma once
// The day a change stamps in the table's header: the system's, or the one a
// test gives (a year the header cannot hold, a day that changes).
#include <QDate>

class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDate Today() const = 0;
    // The system's date; lives as long as the program.
    static const Clock &System();
};

class FixedClock : public Clock
{
public:
    explicit FixedClock(const QDate &day) : m_day(day) {}
    QDate Today() const override { return m_day; }
    void Set(const QDate &day) { m_day = day; }

private:
    QDate m_day;
};
