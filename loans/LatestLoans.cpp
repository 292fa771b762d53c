#include "loans/LatestLoans.h"

#include <QFile>

#include "loans/BookScan.h"
#include <ctime>
#include <sys/stat.h>

LatestLoans::LatestLoans(const QString &catalogueDir) : m_dir(catalogueDir), m_path(LoanBook::PathIn(catalogueDir)) {}

std::optional<LoanEntry> LatestLoans::Latest(const QString &title)
{
    Refresh();
    const auto found = m_latest.constFind(title);
    if (found == m_latest.constEnd())
        return std::nullopt;
    return *found;
}

void LatestLoans::Refresh()
{
    struct stat st = {};
    const bool exists = ::stat(QFile::encodeName(m_path).constData(), &st) == 0;
    // Seen before the reading: a change made while the book is read shows
    // as a change at the next look.
    const FileSnapshot now = exists ? FileSnapshot::Of(st) : FileSnapshot();
    if (m_read && exists == m_existed && (!exists || now == m_seen))
        return;
    m_latest.clear();
    if (exists) {
        for (const LoanEntry &entry : BookScan::Entries(m_dir)) {
            const auto kept = m_latest.constFind(entry.title);
            // An open entry stays the latest until it is closed.
            if (kept == m_latest.constEnd() || !kept->Out() || entry.Out())
                m_latest.insert(entry.title, entry);
        }
    }
    // A book stamped in the clock tick it was read in may be written again in
    // that tick with the same stamp: such a reading is not trusted next time.
    struct timespec tick = {};
    clock_gettime(CLOCK_REALTIME_COARSE, &tick);
    m_read = !(exists && st.st_mtim.tv_sec == tick.tv_sec && st.st_mtim.tv_nsec == tick.tv_nsec);
    m_existed = exists;
    m_seen = now;
}
