#pragma once
// A catalogue directory for a test: an empty film.dbf (the one shipped),
// the pictures beside it, films added through the engine, and the process's
// current directory moved there while the fixture lives.
#include "catalogue/Film.h"
#include "catalogue/Table.h"

#include <QDir>
#include <QMap>
#include <QTemporaryDir>

class CatalogueDir
{
public:
    CatalogueDir();
    ~CatalogueDir();
    QString Path() const { return m_dir.path(); }
    QString FilePath(const QString &name) const { return m_dir.filePath(name); }

    // Appends films in table order through a cursor of its own.
    void Add(const QList<Film> &films);
    // Every live record, in table order, read through a fresh cursor.
    QList<Film> Films() const;

private:
    QTemporaryDir m_dir;
    QString m_previousDir;
};

// A film with every column filled; the title and location derive from name.
Film SampleFilm(const QString &name, const QString &type = QStringLiteral("Action"), const QString &dispo = QString());
