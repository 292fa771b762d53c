// filmorel init: a new catalogue folder, prepared as the launcher prepares
// one on the first start: the empty table, the pictures and the help page.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>

#include "cli/Command.h"
#include "cli/Invocation.h"
#include "cli/Output.h"
#include "files/PosixFile.h"
#include "files/SystemError.h"
#include "platform/Exception.h"

namespace {

// The files laid beside the program, compiled in (cli/CMakeLists.txt), so
// that a catalogue can be made wherever the program runs from.
const QString kData = QStringLiteral(":/catalogue");

// Writes `from` as the new file `to`, synced; false when `to` already
// exists. Throws when it cannot be written.
bool CreateFrom(const QString &from, const QString &to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Donnée du programme illisible : %1").arg(from));
    const QByteArray bytes = source.readAll();
    QFile target(to);
    // NewOnly: a file that appeared meanwhile is never written over.
    if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        if (QFileInfo::exists(to))
            return false;
        throw Exception(QStringLiteral("Impossible d'écrire le fichier %1 : %2").arg(to, target.errorString()));
    }
    if (target.write(bytes) != bytes.size() || !target.flush() || ::fsync(target.handle()) != 0) {
        const QString reason = SystemReason(errno);
        target.remove();
        throw Exception(QStringLiteral("Impossible d'écrire le fichier %1 : %2").arg(to, reason));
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
            folder = call.IsSet(QStringLiteral("catalogue")) ? call.Value(QStringLiteral("catalogue"))
                                                             : QStringLiteral(".");
        const QFileInfo info(folder);
        if (info.exists() && !info.isDir())
            throw Exception(QStringLiteral("« %1 » est un fichier, pas un dossier").arg(folder));
        if (!QDir().mkpath(folder))
            throw Exception(QStringLiteral("Le dossier « %1 » ne peut pas être créé").arg(folder));
        const QDir dir(folder);
        const QString shown = QDir::toNativeSeparators(dir.absolutePath());

        const auto taken = [&](const QString &name) {
            return Exception(
                QStringLiteral("Le dossier « %1 » contient déjà un catalogue (%2) : rien n'a été changé").arg(shown, name));
        };
        // A table of any case, or its memo file alone, is a catalogue's.
        for (const QString &name : {QStringLiteral("film.dbf"), QStringLiteral("film.dbt")}) {
            const QString found = PosixFile::FindIgnoringCase(dir.absolutePath(), name);
            if (!found.isEmpty() || QFileInfo::exists(dir.filePath(name)))
                throw taken(found.isEmpty() ? name : QFileInfo(found).fileName());
        }
        // The memo file first: a table is never left without it.
        const QString dbt = dir.filePath(QStringLiteral("film.dbt"));
        if (!CreateFrom(kData + QStringLiteral("/film.dbt"), dbt))
            throw taken(QStringLiteral("film.dbt"));
        bool made = false;
        try {
            made = CreateFrom(kData + QStringLiteral("/film.dbf"), dir.filePath(QStringLiteral("film.dbf")));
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
                CreateFrom(from, dir.filePath(sub + QLatin1Char('/') + it.fileName()));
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
