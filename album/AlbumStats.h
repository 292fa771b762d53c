#pragma once
// What the statistics page and the PDF's first page tell of the collection.
#include <QPair>
#include <QString>
#include <QVector>
#include <vector>

#include "album/AlbumFilms.h"

struct AlbumStats
{
    using Counts = QVector<QPair<QString, qsizetype>>;

    qsizetype films = 0;
    Counts perCategory;                    // the 15 categories in their order, then any other value met
    Counts perQuality;                     // 4 stars down to 1, then the films without a note
    Counts perSource;                      // the source box's order, then any other value met
    std::vector<const AlbumCard *> lent;   // in table order

    static AlbumStats Of(const std::vector<AlbumCard> &cards);
};

// The categories as the album lists them, each with its films (table
// order): the 15 in their order, then other values in order of meeting.
struct AlbumCategory
{
    QString name;   // as stored; empty for no category
    std::vector<const AlbumCard *> cards;
};
std::vector<AlbumCategory> AlbumCategories(const std::vector<AlbumCard> &cards);
