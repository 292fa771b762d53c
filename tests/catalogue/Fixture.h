#pragma once
// Helpers of the engine's tests: a scratch catalogue directory holding a copy
// of the shipped empty table, cursors on it, and the independent readers.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "files/DiskEvents.h"
#include "catalogue/Table.h"
#include "platform/Exception.h"

class ScratchDir
{
public:
    // Copies resources/film.dbf and film.dbt unless `empty`.
    explicit ScratchDir(bool empty = false);
    QString Path() const { return m_dir.path(); }
    QString File(const QString &name = QStringLiteral("film.dbf")) const { return m_dir.filePath(name); }
    // Copies a committed fixture (tests/fixtures/dbf/<name>.*) in as film.*.
    void UseFixture(const QString &name);
    std::unique_ptr<Table> Open(const QString &name = QStringLiteral("film.dbf")) const;
    // Every file's bytes, to prove that a refusal wrote nothing.
    QByteArray Fingerprint() const;

private:
    QTemporaryDir m_dir;
};

QString SourceRoot();
QByteArray ReadAll(const QString &path);
// Writes `bytes` over the file at `offset`, as a damaging program would.
void Patch(const QString &path, qint64 offset, const QByteArray &bytes);
// A number as the table's header stores it (four bytes, little-endian).
QByteArray Le32(quint32 v);

// Inserts a film with the given values, in the table's column order
// Film, Affiche, Descrip, Type, Ranger, ImgSon, Qualiter, Dispo.
void AddFilm(Table &table, const QStringList &values);
// Every live record as lists of the eight values, read through a new cursor.
QList<QStringList> ReadAllFilms(const QString &dir);

// Runs /usr/bin/python3 with a script of tests/catalogue/ and its arguments;
// returns standard output, or fails the test with standard error.
QByteArray RunPython(const QString &script, const QStringList &args, bool *ok);

// The message of the Exception thrown by `f`, or "" when nothing is thrown.
template <typename F>
QString Thrown(F f)
{
    try {
        f();
    } catch (const Exception &e) {
        return e.Message();
    }
    return QString();
}

// Stops the program right after the journal of a change is on the disk,
// before the table is touched: what a crash at that moment leaves.
struct StopAfterJournal : DiskEvents::Observer
{
    struct Stop
    {};
    void BeforeWrite(const QString &, qint64, qint64) override {}
    void Wrote(const QString &, qint64, const QByteArray &) override {}
    void Truncated(const QString &, qint64) override {}
    void Synced(const QString &path) override
    {
        if (path.endsWith(".journal"))
            throw Stop{};
    }
    void Renamed(const QString &, const QString &) override {}
};
