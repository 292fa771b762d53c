#pragma once
// Catalogues written whole by the table writer, for the tests that run the
// command line or the upkeep on them.
#include <QList>
#include <QString>
#include <QStringList>

#include "catalogue/Film.h"

// Film i of a small catalogue: "film i" at "r<i>", with a description and a
// poster that exists.
Film SmallFilm(const QString &dir, int i);
// A new film.dbf in `dir` holding `films`, with the poster file they name.
void MakeCatalogue(const QString &dir, const QList<Film> &films);
void MakeSmallCatalogue(const QString &dir, int count = 3);
// Six films, the odd ones deleted and film 2's description rewritten through
// the engine: the files hold dead records and dead memo blocks.
void MakeWornCatalogue(const QString &dir);

// The small catalogue's layout: a 289-byte header, 585-byte records, the
// description pointer at byte 355 of a record, film i's text in block i + 1.
constexpr int kHeader = 289, kRecord = 585, kDescrip = 355;

// The films of the catalogue in `dir`, each as its eight values joined by
// "|", sorted: whether a replaced film keeps its place is the engine's matter.
QStringList SortedFilms(const QString &dir);
