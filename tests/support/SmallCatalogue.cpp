/*
 * Builds film catalogues on disk for the tests and reads them back in comparable form. Generated
 * films go through one writer that lays down the poster and the table; the worn variant then
 * reopens that table through the engine.
 */
#include "tests/support/SmallCatalogue.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QtTest>

#include "catalogue/FilmTable.h"
#include "catalogue/Table.h"
#include "tests/support/Catalogue.h"

Film SmallFilm(const QString &dir, int i)
{
    // The quality cycles through 1 to 4: film 3 gets 4, film 4 gets 1.
    return {QStringLiteral("film %1").arg(i),
            dir + "/image/logo.jpg",
            QStringLiteral("Résumé du film %1.").arg(i),
            "Action",
            QStringLiteral("r%1").arg(i),
            "DVD Rip",
            QString::number(1 + i % 4),
            QString()};
}

void MakeCatalogue(const QString &dir, const QList<Film> &films)
{
    // The folder must come first, as opening the file creates none; the poster stays empty.
    QDir(dir).mkpath("image");
    QFile logo(dir + "/image/logo.jpg");
    QVERIFY(logo.open(QIODevice::WriteOnly));
    FilmTable::Create(dir + "/film.dbf", FilmTable::Layout(), QDate(2025, 1, 1), films.size(),
                      [&](int i) { return films[i].Values(); });
}

void MakeSmallCatalogue(const QString &dir, int count)
{
    QList<Film> films;
    for (int i = 0; i < count; ++i)
        films << SmallFilm(dir, i);
    MakeCatalogue(dir, films);
}

void MakeWornCatalogue(const QString &dir)
{
    MakeSmallCatalogue(dir, 6);
    Table table;
    table.SetDatabaseName(dir);
    table.SetTableName("film.dbf");
    table.SetActive(true);
    int i = 0;
    // i counts the original films, since continue still runs ++i: 1, 3 and 5 are deleted, and a
    // Next after Delete would skip a film.
    for (table.First(); !table.Eof(); ++i) {
        if (i % 2) {
            table.Edit();
            table.Delete();
            continue;   // the cursor moves on to the next live record
        }
        if (i == 2) {
            table.Edit();
            table.FieldByName("Descrip").SetAsString("Un résumé refait.\r\nSur deux lignes.");
            table.Post();
        }
        table.Next();
    }
}

QStringList SortedFilms(const QString &dir)
{
    QStringList films;
    for (const Film &film : ReadAllFilms(dir))
        films << film.Values().join('|');
    films.sort();
    return films;
}
