#include "catalogue/SpreadsheetExport.h"

#include "catalogue/CodePage.h"
#include "catalogue/Table.h"
#include "platform/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kSeparator[] = " \t ";
// Written out in pieces of this size, so that the disk is already busy
// while the rest of the catalogue is read.
constexpr qsizetype kChunk = 1 << 20;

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

mode_t NewFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

// A file replaced all or nothing: written to a temporary file in the same
// directory, synced, then renamed over the old one. Until Commit() the old
// file is untouched, and a replacement dropped before it removes its
// temporary file. A new file gets the usual permissions (0666 less the
// umask), a replaced one keeps its own.
class FileReplacement
{
public:
    explicit FileReplacement(const QString &path) : m_path(path)
    {
        // Through a link, the file it points to is the one replaced.
        QString target = QFileInfo(path).absoluteFilePath();
        const QFileInfo link(target);
        if (link.isSymLink() && !link.canonicalFilePath().isEmpty())
            target = link.canonicalFilePath();
        m_target = QFile::encodeName(target);
        m_directory = QFile::encodeName(QFileInfo(target).absolutePath());

        struct stat existing;
        const bool exists = ::stat(m_target.constData(), &existing) == 0;
        if (exists && S_ISDIR(existing.st_mode))
            Fail(EISDIR);
        // A write-protected file is refused, as opening it for writing would be.
        if (exists && ::access(m_target.constData(), W_OK) != 0)
            Fail(errno);
        // A pipe or a terminal (a script's /dev/stdout) cannot be replaced:
        // it is written straight through.
        if (exists && !S_ISREG(existing.st_mode)) {
            m_fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
            if (m_fd < 0)
                Fail(errno);
            m_stream = true;
            return;
        }

        m_temporary = m_directory + "/.filmorel-XXXXXX";
        m_fd = ::mkstemp(m_temporary.data());
        if (m_fd < 0)
            Fail(errno);
        if (exists) {
            ::fchmod(m_fd, existing.st_mode & 07777);
            if (::fchown(m_fd, existing.st_uid, existing.st_gid) != 0) {
                // Only root may give the file to another owner; ours will do.
            }
        } else {
            ::fchmod(m_fd, NewFileMode());
        }
    }

    ~FileReplacement()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_committed && !m_stream)
            ::unlink(m_temporary.constData());
    }

    FileReplacement(const FileReplacement &) = delete;
    FileReplacement &operator=(const FileReplacement &) = delete;

    // Every byte or an exception: a short write means a full disk.
    void Write(const char *data, qsizetype size)
    {
        const qint64 start = m_written;
        while (size > 0) {
            const ssize_t written = ::write(m_fd, data, size_t(size));
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                Fail(errno);
            }
            data += written;
            size -= written;
            m_written += written;
        }
#ifdef SYNC_FILE_RANGE_WRITE
        // Starts the write-back now; the final fsync then waits for little.
        if (!m_stream)
            ::sync_file_range(m_fd, start, m_written - start, SYNC_FILE_RANGE_WRITE);
#else
        Q_UNUSED(start);
#endif
    }

    void Commit()
    {
        if (m_stream) {
            const int fd = m_fd;
            m_fd = -1;
            m_committed = true;
            if (::close(fd) != 0)
                Fail(errno);
            return;
        }
        // On the disk before the rename: the name must never point at data
        // that a crash could still lose.
        if (::fsync(m_fd) != 0)
            Fail(errno);
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0)
            Fail(errno);
        if (::rename(m_temporary.constData(), m_target.constData()) != 0)
            Fail(errno);
        m_committed = true;
        const int directory = ::open(m_directory.constData(), O_RDONLY | O_DIRECTORY);
        if (directory >= 0) {
            ::fsync(directory);
            ::close(directory);
        }
    }

private:
    [[noreturn]] void Fail(int error) const
    {
        throw Exception(QStringLiteral("Impossible d'écrire le fichier %1 : %2")
                            .arg(QDir::toNativeSeparators(m_path), Reason(error)));
    }

    QString m_path;
    QByteArray m_target, m_directory, m_temporary;
    int m_fd = -1;
    qint64 m_written = 0;
    bool m_committed = false;
    bool m_stream = false;
};

SpreadsheetFile::SpreadsheetFile(const QString &path) : m_file(std::make_unique<FileReplacement>(path))
{
    m_buffer.reserve(kChunk + 4096);
}

SpreadsheetFile::~SpreadsheetFile() = default;

void SpreadsheetFile::WriteHeader()
{
    m_buffer.append("Titre Film \t Qualit\xe9 Globale \t Son/Image \t Type \t Disponibilit\xe9 \t Rangement\r\n");
}

void SpreadsheetFile::WriteRecord(const QString &title, const QString &quality, const QString &source,
                                  const QString &category, const QString &availability,
                                  const QString &location)
{
    const QString *fields[] = {&title, &quality, &source, &category, &availability, &location};
    // Windows-1252 has one byte per character, so the line's length is known
    // before it is encoded.
    qsizetype length = 5 * 3 + 3;
    for (const QString *field : fields)
        length += field->size();
    const qsizetype at = m_buffer.size();
    m_buffer.resize(at + length);
    char *out = m_buffer.data() + at;
    for (const QString *field : fields) {
        if (field != fields[0]) {
            std::memcpy(out, kSeparator, 3);
            out += 3;
        }
        out = Encode(*field, out, title);
    }
    std::memcpy(out, " \r\n", 3);
    if (m_buffer.size() >= kChunk)
        Flush();
}

char *SpreadsheetFile::Encode(const QString &text, char *out, const QString &title)
{
    QString bad;
    if (!CodePage::Windows1252().EncodeInto(text, out, &bad))
        throw Exception(QStringLiteral("Le film « %1 » contient le caractère « %2 », qui n'existe pas "
                                       "en Windows-1252 : le fichier n'a pas été écrit")
                            .arg(title, bad));
    return out + text.size();
}

void SpreadsheetFile::Flush()
{
    m_file->Write(m_buffer.constData(), m_buffer.size());
    m_buffer.resize(0);
}

void SpreadsheetFile::Close()
{
    Flush();
    m_file->Commit();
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
    const qsizetype nameStart = fileName.lastIndexOf(QLatin1Char('/')) + 1;
    if (fileName.indexOf(QLatin1Char('.'), nameStart) >= 0)
        return fileName;
    return fileName + QLatin1Char('.') + extension;
}

void WriteSpreadsheet(Table &table, const QString &path)
{
    SpreadsheetFile file(path);
    Field film = table.FieldByName("Film");
    Field qualiter = table.FieldByName("Qualiter");
    Field imgSon = table.FieldByName("ImgSon");
    Field type = table.FieldByName("Type");
    Field dispo = table.FieldByName("Dispo");
    Field ranger = table.FieldByName("Ranger");
    table.First();
    file.WriteHeader();
    for (; !table.Eof(); table.Next())
        file.WriteRecord(film.AsString(), QualityStars(qualiter.AsString()), imgSon.AsString(), type.AsString(),
                         Availability(dispo.AsString()), ranger.AsString());
    file.Close();
}
