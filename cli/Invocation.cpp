/*
 * Turns the --catalogue option into the path of an existing film.dbf, then opens a table at such a
 * path. TablePath settles on a folder first, whether the option gave a folder or the table file,
 * and only then looks for the file in it. Each failure leaves by an Exception with its own French
 * reason, so a path that is returned existed when it was checked. OpenTable expects such a path
 * and deals with a leftover pack before the table is activated.
 */
#include "cli/Invocation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <sys/stat.h>

#include "upkeep/PackRecovery.h"
#include "files/PosixFile.h"
#include "catalogue/Table.h"
#include "cli/Output.h"
#include "dbase/Notices.h"
#include "error/Exception.h"

// Only a reference is kept, so the parser must outlive this object.
Invocation::Invocation(const QCommandLineParser &parser) : m_parser(parser) {}

QString Invocation::TablePath() const
{
    const QString catalogue =
        IsSet(QStringLiteral("catalogue")) ? Value(QStringLiteral("catalogue")) : QStringLiteral(".");
    const QFileInfo given(catalogue);
    QString folder = catalogue;
    if (given.exists() && !given.isDir()) {
        // The table itself named: its folder is the catalogue's.
        if (given.fileName().compare(QLatin1String("film.dbf"), Qt::CaseInsensitive) != 0)
            throw Exception(QStringLiteral("« %1 » est un fichier : --catalogue attend le dossier qui contient "
                                           "film.dbf")
                                .arg(catalogue));
        folder = given.absolutePath();
    } else if (!given.isDir()) {
        struct stat info;
        // stat follows links, so ELOOP tells a circle of links from a folder that is simply
        // absent.
        if (::stat(QFile::encodeName(catalogue).constData(), &info) != 0 && errno == ELOOP)
            throw Exception(QStringLiteral("Le dossier du catalogue « %1 » est une boucle de liens symboliques : "
                                           "chaque lien mène à un autre sans jamais aboutir")
                                .arg(catalogue));
        throw Exception(QStringLiteral("Le dossier du catalogue « %1 » n'existe pas").arg(catalogue));
    }
    const QDir dir(folder);
    // FILM.DBF too, as the windows open it.
    QString path = dir.absoluteFilePath(QStringLiteral("film.dbf"));
    if (!QFileInfo::exists(path)) {
        // Tried only when the lower-case name is absent, so film.dbf wins over FILM.DBF when a
        // folder holds both.
        const QString other = PosixFile::FindIgnoringCase(dir.absolutePath(), QStringLiteral("film.dbf"));
        if (!other.isEmpty())
            path = other;
    }
    if (!QFileInfo::exists(path))
        throw Exception(QStringLiteral("Aucun catalogue film.dbf dans le dossier « %1 » (filmorel init%2 en "
                                       "prépare un vide)")
                            .arg(QDir::toNativeSeparators(dir.absolutePath()),
                                 catalogue == QLatin1String(".") ? QString() : QLatin1Char(' ') + catalogue));
    return path;
}

std::unique_ptr<Table> OpenTable(const QString &tablePath)
{
    Pack::RecoverIfIdle(tablePath, Output::Notices());
    auto table = std::make_unique<Table>();
    // The queue is set before SetActive, so it is in place when the table opens.
    table->SetNotices(Output::Notices());
    table->SetDatabaseName(QFileInfo(tablePath).absolutePath());
    table->SetTableName(QFileInfo(tablePath).fileName());
    table->SetActive(true);
    return table;
}
