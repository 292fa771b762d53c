/*
 * Gives each test a temporary directory holding a catalogue, and moves films in and out of it
 * through Table cursors. The constructor fills the directory as far as asked, and UseFixture can
 * then swap in another table. Add and Films each open a cursor of their own, so what Films returns
 * has been through the files. Cursors opened by the directory share its notice queue, where the
 * engine's messages gather until taken.
 */
#include "tests/support/Catalogue.h"

#include "tests/support/FileBytes.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QtTest>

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
        // Keeps the path below the root: from "/r/image", the file "/r/image/a/b.jpg" goes to
        // "/a/b.jpg" under the target.
        const QString target = to + source.mid(from.size());
        if (it.fileInfo().isDir())
            QDir().mkpath(target);
        else
            QFile::copy(source, target);
    }
}

// The copies are the user's own files: writable, whatever the checkout's
// permissions.
void CopyWritable(const QString &from, const QString &to)
{
    QFile::copy(from, to);
    QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
}
}   // namespace

QString SourceRoot()
{
    return QStringLiteral(FILMOREL_SOURCE_DIR);
}

CatalogueDir::CatalogueDir(Contents contents)
{
    if (contents == Empty)
        return;
    const QString resources = SourceRoot() + "/resources";
    for (const QString &ext : {QStringLiteral("dbf"), QStringLiteral("dbt")})
        CopyWritable(resources + "/film." + ext, File("film." + ext));
    if (contents != ProgramFolder)
        return;
    CopyTree(resources + "/image", File("image"));
    CopyTree(resources + "/aide", File("aide"));
    // Noted before the move. Left empty otherwise, which tells the destructor that there is
    // nothing to restore.
    m_previousDir = QDir::currentPath();
    QDir::setCurrent(Path());
}

CatalogueDir::~CatalogueDir()
{
    // This body runs before m_dir is destroyed, so the process has left the directory by the time
    // it is deleted.
    if (!m_previousDir.isEmpty())
        QDir::setCurrent(m_previousDir);
}

void CatalogueDir::UseFixture(const QString &name)
{
    const QDir fixtures(SourceRoot() + "/tests/fixtures/dbf");
    const QStringList files = fixtures.entryList({name + ".*"}, QDir::Files);
    QVERIFY2(!files.isEmpty(), qPrintable("fixture " + name));
    for (const QString &f : files) {
        const QString target = File("film." + f.section('.', -1));
        // QFile::copy refuses to overwrite, so the shipped file has to go first. A shipped file
        // whose extension the fixture lacks stays.
        QFile::remove(target);
        CopyWritable(fixtures.filePath(f), target);
    }
}

std::unique_ptr<Table> CatalogueDir::Open(const QString &name) const
{
    auto table = std::make_unique<Table>();
    // Set before the table is activated, so that notices raised while opening reach the queue too.
    table->SetNotices(m_notices);
    table->SetDatabaseName(Path());
    table->SetTableName(name);
    table->SetActive(true);
    return table;
}

QByteArray CatalogueDir::Fingerprint() const
{
    QByteArray all;
    const QDir dir(Path());
    // Sorted by name, so that equal contents give equal bytes; subdirectories are left out.
    for (const QString &f : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name))
        all += f.toUtf8() + '\0' + ReadAll(dir.filePath(f)) + '\0';
    return all;
}

void CatalogueDir::Add(const QList<Film> &films) const
{
    const auto table = Open();
    for (const Film &film : films)
        AddFilm(*table, film);
}

QList<Film> CatalogueDir::Films() const
{
    return ReadAllFilms(Path(), &m_notices);
}

void AddFilm(Table &table, const Film &film)
{
    table.Insert();
    for (const FilmColumn &column : FilmColumns())
        table.FieldByName(column.name).SetAsString(film.*column.value);
    table.Post();
}

QList<Film> ReadAllFilms(const QString &dir, NoticeSink *notices)
{
    Table table;
    if (notices)
        table.SetNotices(*notices);
    table.SetDatabaseName(dir);
    table.SetTableName("film.dbf");
    table.SetActive(true);
    QList<Film> films;
    for (table.First(); !table.Eof(); table.Next())
        films << ReadFilm(table);
    return films;
}

Film FilmFromValues(const QStringList &values)
{
    Film film;
    // Stops at the shorter of the two lists: values beyond the last column are ignored.
    for (size_t c = 0; c < FilmColumns().size() && int(c) < values.size(); ++c)
        film.*FilmColumns()[c].value = values[int(c)];
    return film;
}

Film SampleFilm(const QString &name, const QString &type, const QString &dispo)
{
    return Film{
        name, QDir::currentPath() + "/image/logo.jpg", "Description de " + name, type, "r-" + name, "DVD Rip", "3",
        dispo};
}

// QCOMPARE finds this overload through the argument's type, and frees the returned string itself.
char *toString(const Film &film)
{
    return QTest::toString(film.Values().join('|'));
}

char *toString(const QList<Film> &films)
{
    QStringList lines;
    for (const Film &film : films)
        lines << film.Values().join('|');
    return QTest::toString(lines.join('\n'));
}
