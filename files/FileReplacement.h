#pragma once
// A file replaced all or nothing: written to a temporary file in the same
// directory, synced, then renamed over the old one, and the directory synced.
// Until Commit() the old file is untouched, and a replacement dropped before
// it removes its temporary file. A new file gets the usual permissions (0666
// less the umask), a replaced one keeps its own; a pipe or terminal is
// written straight through. Every failure throws
// Exception: "Impossible d'écrire le fichier <path> : <reason>".
#include <QByteArray>
#include <QString>

class FileReplacement
{
public:
    explicit FileReplacement(const QString &path);
    // Writes straight through a descriptor already open (standard output,
    // "-"), whatever it is, in order, and leaves it open: what it already
    // holds is never replaced. `name` names it in messages.
    FileReplacement(int fd, const QString &name);
    ~FileReplacement();
    FileReplacement(const FileReplacement &) = delete;
    FileReplacement &operator=(const FileReplacement &) = delete;

    // Every byte or an exception: a short write means a full disk.
    void Write(const char *data, qsizetype size);
    void Write(const QByteArray &bytes) { Write(bytes.constData(), bytes.size()); }
    // Overwrites bytes already written (a header completed at the end).
    void WriteAt(qint64 offset, const QByteArray &bytes);
    void Commit();

private:
    [[noreturn]] void Fail(int error) const;
    QString m_path;
    QByteArray m_target, m_directory, m_temporary;
    int m_fd = -1;
    qint64 m_written = 0;
    bool m_committed = false;
    bool m_stream = false;   // a pipe or terminal, written straight through
    bool m_ownsFd = true;
};
