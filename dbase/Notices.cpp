/*
 * Queues each distinct text once: Take() hands over those waiting and remembers them, so Post()
 * drops repeats.
 */
#include "dbase/Notices.h"

#include <utility>

void NoticeQueue::Post(const QString &text)
{
    if (!m_waiting.contains(text) && !m_told.contains(text))
        m_waiting.append(text);
}

QStringList NoticeQueue::Take()
{
    for (const QString &text : std::as_const(m_waiting))
        m_told.insert(text);
    return std::exchange(m_waiting, QStringList());
}
