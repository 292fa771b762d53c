/*
 * Sets up temporary catalogue directories, fills tables in them and reads the results back for
 * checking. A directory starts empty or with the shipped dbf and dbt pair, and a fixture can then
 * replace those files before a table is opened on them. Rows are inserted through a caller's table
 * but read back through a separate one.
 */
#include "Fixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include "catalogue/FilmTable.h"

QString SourceRoot()
{
    return QStringLiteral(FILMOREL_ROOT);
}

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened gives the same result as an empty one.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

void Patch(const QString &path, qint64 offset, const QByteArray &bytes)
{
    QFile f(path);
    // A failed check returns from this helper only, so the calling test runs on.
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.seek(offset));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray Le32(quint32 v)
{
    QByteArray b(4, '\0');
    // Lowest byte first: 0x0102 becomes 02 01 00 00.
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (8 * i)) & 0xFF);
    return b;
}

ScratchDir::ScratchDir(bool empty)
{
    if (empty)
        return;
    for (const QString &ext : {QStringLiteral("dbf"), QStringLiteral("dbt")}) {
        const QString target = File("film." + ext);
        QFile::copy(SourceRoot() + "/resources/film." + ext, target);
        // QFile::copy carries permissions over, so a read-only source would give a read-only
        // table.
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    }
}

void ScratchDir::UseFixture(const QString &name)
{
    const QDir fixtures(SourceRoot() + "/tests/fixtures/dbf");
    const QStringList files = fixtures.entryList({name + ".*"}, QDir::Files);
    QVERIFY2(!files.isEmpty(), qPrintable("fixture " + name));
    for (const QString &f : files) {
        const QString target = File("film." + f.section('.', -1));
        // QFile::copy never overwrites. A shipped file whose extension the fixture lacks stays in
        // place.
        QFile::remove(target);
        QFile::copy(fixtures.filePath(f), target);
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    }
}

std::unique_ptr<Table> ScratchDir::Open(const QString &name) const
{
    auto table = std::make_unique<Table>();
    table->SetDatabaseName(Path());
    table->SetTableName(name);
    table->SetActive(true);
    return table;
}

QByteArray ScratchDir::Fingerprint() const
{
    QByteArray all;
    const QDir dir(Path());
    // Sorting by name keeps the result independent of directory order.
    for (const QString &f : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name))
        all += f.toUtf8() + '\0' + ReadAll(dir.filePath(f)) + '\0';
    return all;
}

void AddFilm(Table &table, const QStringList &values)
{
    table.Insert();
    // Values match columns by position; a shorter list leaves the last columns unset.
    for (int i = 0; i < values.size(); ++i)
        table.FieldByName(FilmTable::ColumnNames()[i]).SetAsString(values[i]);
    table.Post();
}

QList<QStringList> ReadAllFilms(const QString &dir)
{
    Table table;
    table.SetDatabaseName(dir);
    table.SetTableName("film.dbf");
    table.SetActive(true);
    QList<QStringList> films;
    for (table.First(); !table.Eof(); table.Next()) {
        QStringList film;
        for (const QString &column : FilmTable::ColumnNames())
            film << table.FieldByName(column).AsString();
        films << film;
    }
    return films;
}

QByteArray RunPython(const QString &script, const QStringList &args, bool *ok)
{
    QProcess p;
    p.start("/usr/bin/python3", QStringList{SourceRoot() + "/tests/catalogue/" + script} + args);
    *ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    // Failure is only logged, so callers must check *ok.
    if (!*ok)
        qWarning().noquote() << script << args << p.readAllStandardError();
    return p.readAllStandardOutput();
}
