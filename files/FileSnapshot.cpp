#include "files/FileSnapshot.h"

#include <QFile>
#include <ctime>
#include <unistd.h>

namespace {
bool SameTime(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}
}

FileSnapshot FileSnapshot::Of(const struct stat &st)
{
    FileSnapshot s;
    s.m_dev = st.st_dev;
    s.m_ino = st.st_ino;
    s.m_size = st.st_size;
    s.m_mtime = st.st_mtim;
    s.m_ctime = st.st_ctim;
    return s;
}

FileSnapshot FileSnapshot::AfterOwnWrite(const struct stat &st)
{
    // Hold on while the file's time stamp equals the coarse clock: a file
    // system that stamps by clock ticks would give a later write by another
    // program in the same tick the same stamp (and, for an edit, the same
    // size). A fine-grained stamp differs from the coarse clock at once.
    for (int i = 0; i < 100; ++i) {
        struct timespec now;
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (!SameTime(st.st_mtim, now))
            break;
        usleep(500);
    }
    return Of(st);
}

bool FileSnapshot::ChangedOnDisk(const QString &path) const
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return true;
    return !(Of(st) == *this);
}

bool FileSnapshot::operator==(const FileSnapshot &o) const
{
    return m_dev == o.m_dev && m_ino == o.m_ino && m_size == o.m_size && SameTime(m_mtime, o.m_mtime)
           && SameTime(m_ctime, o.m_ctime);
}
