#include "loans/LendingIntent.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/DiskEvents.h"
#include "files/FileReplacement.h"
#include "files/PosixFile.h"
#include "files/SystemError.h"
#include "error/Exception.h"

namespace {
const QString kMagic = QStringLiteral("filmorel-pret-en-cours");

QString KindName(LendingIntent::Kind kind)
{
    switch (kind) {
    case LendingIntent::Kind::Lend:
        return QStringLiteral("pret");
    case LendingIntent::Kind::Return:
        return QStringLiteral("retour");
    case LendingIntent::Kind::Rename:
        return QStringLiteral("renommage");
    }
    return QString();
}
}   // namespace

QString LendingIntent::PathIn(const QString &dir)
{
    return QDir(dir).filePath(QStringLiteral(".pret.dbf.intent"));
}

void LendingIntent::Write(const QString &dir) const
{
    QJsonObject o;
    o.insert(QStringLiteral("format"), kMagic);
    o.insert(QStringLiteral("kind"), KindName(kind));
    o.insert(QStringLiteral("title"), title);
    o.insert(QStringLiteral("borrower"), borrower);
    o.insert(QStringLiteral("renamed"), renamed);
    o.insert(QStringLiteral("day"), day.toString(Qt::ISODate));
    FileReplacement out(PathIn(dir));
    out.Write(QJsonDocument(o).toJson());
    out.Commit();
}

std::optional<LendingIntent> LendingIntent::Read(const QString &dir)
{
    const QString path = PathIn(dir);
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 && errno == ENOENT)
        return std::nullopt;   // no change under way
    // Opened as the engine opens its tables, regular files only and without
    // waiting: a pipe under this name would otherwise hang the program here,
    // at every start, and the next record would be written into it.
    PosixFile file;
    file.OpenForReading(path);
    // A record is a few hundred bytes: anything far larger is not ours.
    constexpr qint64 kLargest = 64 * 1024;
    if (file.Size() > kLargest)
        return std::nullopt;
    const QJsonObject o =
        QJsonDocument::fromJson(file.ReadAll(kLargest, QStringLiteral("l'enregistrement d'un prêt en cours"))).object();
    if (o.value(QStringLiteral("format")).toString() != kMagic)
        return std::nullopt;
    LendingIntent intent;
    const QString kind = o.value(QStringLiteral("kind")).toString();
    if (kind == KindName(Kind::Lend))
        intent.kind = Kind::Lend;
    else if (kind == KindName(Kind::Return))
        intent.kind = Kind::Return;
    else if (kind == KindName(Kind::Rename))
        intent.kind = Kind::Rename;
    else
        return std::nullopt;
    intent.title = o.value(QStringLiteral("title")).toString();
    intent.borrower = o.value(QStringLiteral("borrower")).toString();
    intent.renamed = o.value(QStringLiteral("renamed")).toString();
    intent.day = QDate::fromString(o.value(QStringLiteral("day")).toString(), Qt::ISODate);
    if (!intent.day.isValid() && intent.kind != Kind::Rename)
        return std::nullopt;
    return intent;
}

void LendingIntent::Remove(const QString &dir)
{
    // Not synced: a record that comes back after a power loss finds both
    // files already changed, and completing them again changes nothing.
    const QString path = PathIn(dir);
    DiskEvents::BeforeRemove(path);
    if (::unlink(QFile::encodeName(path).constData()) != 0) {
        if (errno != ENOENT)
            throw Exception(
                QStringLiteral("Impossible de supprimer le fichier %1 : %2").arg(path, SystemReason(errno)));
        return;
    }
    DiskEvents::Removed(path);
}

LendingLock::LendingLock(const QString &dir)
{
    // The folder itself is locked: no file is made for it, and a catalogue
    // that is only read never gets one.
    m_fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0)
        return;   // the table's own opening says why the folder is unusable
    try {
        Wait(dir);
    } catch (...) {
        ::close(m_fd);
        throw;
    }
}

void LendingLock::Wait(const QString &dir)
{
    PosixFile::WaitBounded(
        [&] {
            while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
                if (errno == EINTR)
                    continue;
                // A file system without locks: nobody else can hold one either.
                return errno != EWOULDBLOCK;
            }
            return true;
        },
        20,
        [&] {
            return QStringLiteral("Les prêts du catalogue « %1 » sont en cours de modification par un autre "
                                  "programme")
                .arg(dir);
        });
}

LendingLock::~LendingLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}
