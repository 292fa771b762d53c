#include "tests/support/Catalogue.h"

#include <QFile>
#include <QDirIterator>

#ifndef FILMOREL_SOURCE_DIR
#error FILMOREL_SOURCE_DIR must name the source tree
#endif

namespace {
void CopyTree(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + source.mid(from.size());
        if (it.fileInfo().isDir())
            QDir().mkpath(target);
        else
            QFile::copy(source, target);
    }
}

const char *const Columns[] = {"Film", "Affiche", "Descrip", "Type", "Ranger", "ImgSon", "Qualiter", "Dispo"};
}

CatalogueDir::CatalogueDir()
{
    const QString resources = QStringLiteral(FILMOREL_SOURCE_DIR "/resources");
    QFile::copy(resources + "/film.dbf", m_dir.filePath("film.dbf"));
    QFile::copy(resources + "/film.dbt", m_dir.filePath("film.dbt"));
    for (const QString &name : {QStringLiteral("film.dbf"), QStringLiteral("film.dbt")})
        QFile(m_dir.filePath(name)).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    CopyTree(resources + "/image", m_dir.filePath("image"));
    CopyTree(resources + "/aide", m_dir.filePath("aide"));
    m_previousDir = QDir::currentPath();
    QDir::setCurrent(m_dir.path());
}

CatalogueDir::~CatalogueDir()
{
    QDir::setCurrent(m_previousDir);
}

void CatalogueDir::Add(const QList<Film> &films)
{
    Table table;
    table.SetDatabaseName(Path());
    table.SetTableName("film.dbf");
    table.SetActive(true);
    for (const Film &f : films) {
        table.Insert();
        const QString values[] = {f.title,    f.poster, f.description, f.category,
                                  f.location, f.source, f.quality,     f.borrower};
        for (int i = 0; i < 8; ++i)
            if (!values[i].isEmpty())
                table.FieldByName(Columns[i]).SetAsString(values[i]);
        table.Post();
    }
}

QList<Film> CatalogueDir::Films() const
{
    Table table;
    table.SetDatabaseName(Path());
    table.SetTableName("film.dbf");
    table.SetActive(true);
    QList<Film> films;
    for (table.First(); !table.Eof(); table.Next()) {
        Film f;
        QString *values[] = {&f.title,    &f.poster, &f.description, &f.category,
                             &f.location, &f.source, &f.quality,     &f.borrower};
        for (int i = 0; i < 8; ++i)
            *values[i] = table.FieldByName(Columns[i]).AsString();
        films << f;
    }
    return films;
}

Film SampleFilm(const QString &name, const QString &type, const QString &dispo)
{
    return Film{
        name, QDir::currentPath() + "/image/logo.jpg", "Description de " + name, type, "r-" + name, "DVD Rip", "3",
        dispo};
}
