// filmorel init: a new catalogue folder, prepared as the launcher prepares
// one on the first start: the empty table, the pictures and the help page.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "cli/Command.h"
#include "cli/Invocation.h"
#include "cli/Output.h"
#include "files/PosixFile.h"
#include "files/SystemError.h"
#include "error/Exception.h"

namespace {

// The files laid beside the program, compiled in (cli/CMakeLists.txt), so
// that a catalogue can be made wherever the program runs from.
const QString kData = QStringLiteral(":/catalogue");

// Writes `from` as the new file `to`, synced; false when `to` already
// exists. Throws when it cannot be written, the half-written file removed.
bool CreateFrom(const QString &from, const QString &to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Donnée du programme illisible : %1").arg(from));
    const QByteArray bytes = source.readAll();
    const QByteArray name = QFile::encodeName(to);
    // O_EXCL: a file that appeared meanwhile is never written over.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST)
            return false;
        throw Exception(QStringLiteral("Impossible d'écrire le fichier %1 : %2").arg(to, SystemReason(errno)));
    }
    qsizetype done = 0;
    int error = 0;
    while (done < bytes.size() && error == 0) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno != EINTR)
            error = errno;
        else if (n > 0)
            done += n;
    }
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        ::unlink(name.constData());
        throw Exception(QStringLiteral("Impossible d'écrire le fichier %1 : %2").arg(to, SystemReason(error)));
    }
    return true;
}

class Init final : public Command
{
public:
    QString Name() const override { return QStringLiteral("init"); }
    QString Summary() const override
    {
        return QStringLiteral("prépare un catalogue vide dans DOSSIER (par défaut le dossier courant), comme au "
                              "premier lancement : film.dbf, image/ et aide/ ; un catalogue qui existe n'est "
                              "jamais écrasé");
    }
    QString Operand() const override { return QStringLiteral("[DOSSIER]"); }

    int Run(const Invocation &call) const override
    {
        QString folder = call.Operand();
        if (folder.isEmpty())
            folder =
                call.IsSet(QStringLiteral("catalogue")) ? call.Value(QStringLiteral("catalogue")) : QStringLiteral(".");
        const QFileInfo info(folder);
        if (info.exists() && !info.isDir())
            throw Exception(QStringLiteral("« %1 » est un fichier, pas un dossier").arg(folder));
        if (!QDir().mkpath(folder))
            throw Exception(QStringLiteral("Le dossier « %1 » ne peut pas être créé").arg(folder));
        const QDir dir(folder);
        const QString shown = QDir::toNativeSeparators(dir.absolutePath());

        const auto taken = [&](const QString &name) {
            return Exception(QStringLiteral("Le dossier « %1 » contient déjà un catalogue (%2) : rien n'a été changé")
                                 .arg(shown, name));
        };
        // A table of any case, or its memo file alone, is a catalogue's.
        for (const QString &name : {QStringLiteral("film.dbf"), QStringLiteral("film.dbt")}) {
            const QString found = PosixFile::FindIgnoringCase(dir.absolutePath(), name);
            if (!found.isEmpty() || QFileInfo::exists(dir.filePath(name)))
                throw taken(found.isEmpty() ? name : QFileInfo(found).fileName());
        }
        // The memo file first: a table is never left without it.
        const QString dbt = dir.absoluteFilePath(QStringLiteral("film.dbt"));
        if (!CreateFrom(kData + QStringLiteral("/film.dbt"), dbt))
            throw taken(QStringLiteral("film.dbt"));
        bool made = false;
        try {
            made = CreateFrom(kData + QStringLiteral("/film.dbf"), dir.absoluteFilePath(QStringLiteral("film.dbf")));
        } catch (const Exception &) {
            QFile::remove(dbt);
            throw;
        }
        if (!made) {
            QFile::remove(dbt);
            throw taken(QStringLiteral("film.dbf"));
        }

        // A picture or a help page already there may be the user's own.
        for (const QString &sub : {QStringLiteral("image"), QStringLiteral("aide")}) {
            if (!dir.mkpath(sub))
                throw Exception(QStringLiteral("Le dossier « %1 » ne peut pas être créé").arg(dir.filePath(sub)));
            for (QDirIterator it(kData + QLatin1Char('/') + sub); it.hasNext();) {
                const QString from = it.next();
                CreateFrom(from, dir.absoluteFilePath(sub + QLatin1Char('/') + it.fileName()));
            }
        }
        PosixFile::SyncDirectory(dir.absolutePath());
        Output::Report(QStringLiteral("Catalogue vide prêt dans « %1 » : film.dbf, image/ et aide/. filmorel l'ouvre "
                                      "depuis ce dossier ; filmorel import FICHIER y ajoute une liste")
                           .arg(shown));
        return 0;
    }
};

}   // namespace

// Listed in CommandList.cpp.
const Command &InitCommand()
{
    static const Init command;
    return command;
}
