#pragma once
// What tells that another program changed a file since we read it: its
// identity, size and time stamps as we last saw them.
#include <sys/stat.h>

#include <QString>

class FileSnapshot
{
public:
    static FileSnapshot Of(const struct stat &st);
    // After our own write: the stamp is taken once the coarse clock has
    // moved past it, so that another program's write in the same clock tick
    // cannot leave the same stamp (and go unnoticed).
    static FileSnapshot AfterOwnWrite(const struct stat &st);

    bool ChangedOnDisk(const QString &path) const;   // true when it cannot be told
    bool SameFile(const struct stat &st) const { return st.st_dev == m_dev && st.st_ino == m_ino; }
    bool operator==(const FileSnapshot &o) const;

private:
    dev_t m_dev = 0;
    ino_t m_ino = 0;
    off_t m_size = -1;
    struct timespec m_mtime = {};
    struct timespec m_ctime = {};
};
