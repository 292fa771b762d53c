/*
 * Gathers a film list as Windows-1252 text in memory, then puts it on disk in one step.
 * WriteHeader and WriteRecord only extend m_bytes; Close hands those bytes to ReplaceFile, the one
 * place that touches the disk. ReplaceFile fills a TemporaryFile beside the target and renames it
 * into place, and a failure on the way becomes an Exception through Fail. The free functions at
 * the end prepare texts and file names and keep no state.
 */
#include "windows/SpreadsheetExport.h"

#include "catalogue/CodePage.h"
#include "platform/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kSeparator[] = " \t ";

// Each text completes the sentence begun in Fail, hence no capital and no final stop. An errno
// without its own case is shown as its number.
QString Reason(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("accès refusé");
    case EROFS:
        return QStringLiteral("le support est en lecture seule");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("le disque est plein");
    case EFBIG:
        return QStringLiteral("le fichier dépasse la taille permise sur ce support");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("le dossier n'existe pas");
    case EISDIR:
        return QStringLiteral("un dossier porte déjà ce nom");
    case ENAMETOOLONG:
        return QStringLiteral("le nom est trop long");
    case EINVAL:
    case EILSEQ:
        return QStringLiteral("le système refuse ce nom");
    case EIO:
        return QStringLiteral("erreur d'entrée-sortie du support");
    default:
        return QStringLiteral("erreur système %1").arg(error);
    }
}

// The error comes in by value, so errno is read before unwinding runs ~TemporaryFile, whose close
// and unlink could overwrite it.
[[noreturn]] void Fail(const QString &path, int error)
{
    throw Exception(QStringLiteral("Impossible d'écrire le fichier %1 : %2")
                        .arg(QDir::toNativeSeparators(path), Reason(error)));
}

// The temporary file until it has taken the target's place.
class TemporaryFile
{
public:
    // mkstemp writes the chosen name over the XXXXXX in m_name, so Name() is the real file
    // afterwards. The directory must be the target's own, because rename cannot cross file
    // systems.
    explicit TemporaryFile(const QString &directory)
        : m_name(QFile::encodeName(directory + QStringLiteral("/.filmorel-XXXXXX")))
    {
        m_fd = ::mkstemp(m_name.data());
    }
    ~TemporaryFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        // Once renamed, the temporary name is no longer ours to remove; on other paths this unlink
        // is what clears the file away.
        if (!m_renamed)
            ::unlink(m_name.constData());
    }
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    const char *Name() const { return m_name.constData(); }

    // Every byte, or false with errno set: a short write means a full disk.
    bool WriteAll(const QByteArray &bytes)
    {
        const char *data = bytes.constData();
        qint64 left = bytes.size();
        // A partial write moves data forward and tries the rest: if 4096 of 10000 bytes go out,
        // the next call offers 5904. On a full disk that next call then sets errno.
        while (left > 0) {
            const ssize_t written = ::write(m_fd, data, size_t(left));
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            data += written;
            left -= written;
        }
        return true;
    }
    bool Close()
    {
        // m_fd is cleared before closing, so the destructor does not close the same descriptor
        // again, even when close reports an error.
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }
    void Renamed() { m_renamed = true; }

private:
    QByteArray m_name;
    int m_fd = -1;
    bool m_renamed = false;
};

// umask can only be read by setting it, so it is put back at once. A mask of 022 gives 0644.
mode_t NewFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

SpreadsheetFile::SpreadsheetFile(QString path) : m_path(std::move(path)) {}

void SpreadsheetFile::WriteHeader()
{
    // These bytes skip Append and so must already be Windows-1252: \xe9 is é.
    m_bytes.append("Titre Film \t Qualit\xe9 Globale \t Son/Image \t Type \t Disponibilit\xe9 \t Rangement\r\n");
}

void SpreadsheetFile::WriteRecord(const QString &title, const QString &quality, const QString &source,
                                  const QString &category, const QString &availability,
                                  const QString &location)
{
    Append(title, title);
    m_bytes.append(kSeparator);
    Append(quality, title);
    m_bytes.append(kSeparator);
    Append(source, title);
    m_bytes.append(kSeparator);
    Append(category, title);
    m_bytes.append(kSeparator);
    Append(availability, title);
    m_bytes.append(kSeparator);
    Append(location, title);
    m_bytes.append(" \r\n");
}

// The title serves only to name the film in the error. A throw leaves the record's earlier fields
// in m_bytes, so the caller must not go on to Close().
void SpreadsheetFile::Append(const QString &text, const QString &title)
{
    static const CodePage ansi = CodePage::Windows1252();
    QString bad;
    if (!ansi.Encode(text, &m_encoded, &bad))
        throw Exception(QStringLiteral("Le film « %1 » contient le caractère « %2 », qui n'existe pas "
                                       "en Windows-1252 : le fichier n'a pas été écrit")
                            .arg(title, bad));
    m_bytes.append(m_encoded);
}

void SpreadsheetFile::Close()
{
    ReplaceFile(m_path, m_bytes);
}

QString QualityStars(const QString &qualiter)
{
    if (qualiter == QLatin1String("1"))
        return QStringLiteral("*");
    if (qualiter == QLatin1String("2"))
        return QStringLiteral("**");
    if (qualiter == QLatin1String("3"))
        return QStringLiteral("***");
    if (qualiter == QLatin1String("4"))
        return QStringLiteral("****");
    return QString();
}

QString Availability(const QString &dispo)
{
    return dispo.isEmpty() ? QStringLiteral("Dispo") : dispo;
}

QString WithDefaultExtension(const QString &fileName, const QString &extension)
{
    // Only dots after the last slash count: "/a.b/films" gains the extension, "films." does not.
    // Without a slash, lastIndexOf gives -1 and the search starts at 0.
    const qsizetype nameStart = fileName.lastIndexOf(QLatin1Char('/')) + 1;
    if (fileName.indexOf(QLatin1Char('.'), nameStart) >= 0)
        return fileName;
    return fileName + QLatin1Char('.') + extension;
}

void ReplaceFile(const QString &path, const QByteArray &bytes)
{
    // Through a link, the file it points to is the one replaced.
    QString target = QFileInfo(path).absoluteFilePath();
    const QFileInfo link(target);
    // A dangling link has an empty canonical path; target then stays the link itself, which the
    // rename replaces.
    if (link.isSymLink() && !link.canonicalFilePath().isEmpty())
        target = link.canonicalFilePath();
    const QByteArray targetName = QFile::encodeName(target);
    const QString directory = QFileInfo(target).absolutePath();

    struct stat existing;
    const bool exists = ::stat(targetName.constData(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode))
        Fail(path, EISDIR);
    // A write-protected file is refused, as opening it for writing would be.
    if (exists && ::access(targetName.constData(), W_OK) != 0)
        Fail(path, errno);

    TemporaryFile file(directory);
    if (!file.IsOpen())
        Fail(path, errno);
    // mkstemp creates the file with mode 0600, so both branches must set the permissions. The mask
    // 07777 drops the file type bits from st_mode.
    if (exists) {
        ::fchmod(file.Fd(), existing.st_mode & 07777);
        if (::fchown(file.Fd(), existing.st_uid, existing.st_gid) != 0) {
            // Only root may give the file back to another owner; ours is fine.
        }
    } else {
        ::fchmod(file.Fd(), NewFileMode());
    }
    // fsync before the rename: the new name must never point at data that
    // is not yet on the disk.
    if (!file.WriteAll(bytes) || ::fsync(file.Fd()) != 0 || !file.Close())
        Fail(path, errno);
    if (::rename(file.Name(), targetName.constData()) != 0)
        Fail(path, errno);
    file.Renamed();

    // Syncing the directory makes the rename itself last through a power cut. Failure here is
    // ignored, since the new file is already in place.
    const int dir = ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}
