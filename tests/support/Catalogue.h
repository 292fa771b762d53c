#pragma once
// A catalogue directory for a test, and films in and out of it through the
// engine. Films are the catalogue's own Film; a row of texts, where a test
// needs one, is Film::Values().
#include "catalogue/Film.h"
#include "catalogue/Table.h"
#include "dbase/Notices.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// The source tree: the shipped resources and the committed fixtures.
QString SourceRoot();

class CatalogueDir
{
public:
    enum Contents {
        Empty,          // nothing: the test writes its own table
        ShippedTable,   // a copy of the shipped empty film.dbf and film.dbt
        // The shipped table with the pictures and the help beside it, and
        // the current directory moved there while the directory lives: what
        // the program finds where it is installed.
        ProgramFolder,
    };

    explicit CatalogueDir(Contents contents = ShippedTable);
    ~CatalogueDir();
    CatalogueDir(const CatalogueDir &) = delete;
    CatalogueDir &operator=(const CatalogueDir &) = delete;

    QString Path() const { return m_dir.path(); }
    QString File(const QString &name = QStringLiteral("film.dbf")) const { return m_dir.filePath(name); }
    // Copies a committed fixture (tests/fixtures/dbf/<name>.*) in as film.*.
    void UseFixture(const QString &name);
    // A cursor that posts the engine's notices to this directory's queue.
    std::unique_ptr<Table> Open(const QString &name = QStringLiteral("film.dbf")) const;
    // Every file's bytes, to prove that a refusal wrote nothing.
    QByteArray Fingerprint() const;

    // Appends films in table order through a cursor of its own.
    void Add(const QList<Film> &films) const;
    // Every live record, in table order, read through a fresh cursor that
    // posts to this directory's queue.
    QList<Film> Films() const;
    // What the engine told the cursors of this directory, each once.
    QStringList TakeNotices() const { return m_notices.Take(); }
    NoticeSink &Notices() const { return m_notices; }

private:
    QTemporaryDir m_dir;
    QString m_previousDir;   // set when the current directory was moved here
    mutable NoticeQueue m_notices;
};

// Inserts and posts a film, every column written in the table's order.
void AddFilm(Table &table, const Film &film);
// Every live record of the film.dbf in `dir`, read through a new cursor
// (that posts to `notices` when given).
QList<Film> ReadAllFilms(const QString &dir, NoticeSink *notices = nullptr);
// A film from its values in column order (missing ones empty), as another
// reader lists them.
Film FilmFromValues(const QStringList &values);

// A film with every column filled; the title and location derive from name,
// the poster is the shipped logo under the current directory.
Film SampleFilm(const QString &name, const QString &type = QStringLiteral("Action"), const QString &dispo = QString());

// What a failed comparison of films prints.
char *toString(const Film &film);
char *toString(const QList<Film> &films);
