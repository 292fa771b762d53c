/*
 * Tallies the album's cards and groups them without copying a card. Both entry points first lay
 * down the known names in their fixed order, so that names no film has still appear, then add
 * other values as the cards bring them. The lists of cards hold pointers into the caller's vector,
 * which must outlive them and not be resized.
 */
#include "album/AlbumStats.h"

#include <QHash>

#include "album/Html.h"
#include "catalogue/Categories.h"

namespace {
// Counts of `value` over the cards, the `known` values first (even those
// no film has), then the others in order of meeting.
template <typename Value>
AlbumStats::Counts Count(const std::vector<AlbumCard> &cards, const QStringList &known, Value value)
{
    AlbumStats::Counts counts;
    QHash<QString, qsizetype> at;
    for (const QString &k : known) {
        at.insert(k, counts.size());
        counts.append({k, 0});
    }
    for (const AlbumCard &card : cards) {
        const QString v = value(card);
        auto it = at.find(v);
        if (it == at.end()) {
            // The map keeps an index, not a pointer, since append may move the pairs. The size is
            // read before appending: after 15 known values the first newcomer gets index 15.
            it = at.insert(v, counts.size());
            counts.append({v, 0});
        }
        ++counts[*it].second;
    }
    return counts;
}
}   // namespace

AlbumStats AlbumStats::Of(const std::vector<AlbumCard> &cards)
{
    AlbumStats stats;
    stats.films = qsizetype(cards.size());
    stats.perCategory =
        Count(cards, Categories(), [](const AlbumCard &c) { return AlbumFilms::CategoryShown(c.category); });
    stats.perSource = Count(cards, Sources(), [](const AlbumCard &c) {
        return c.source.isEmpty() ? QStringLiteral("non indiquée") : c.source;
    });
    QStringList qualities;
    // Films without a note are not seeded here: their entry appears once such a card is met.
    for (int stars = 4; stars >= 1; --stars)
        qualities << Html::StarsSaid(stars);
    stats.perQuality = Count(cards, qualities, [](const AlbumCard &c) { return Html::StarsSaid(c.stars); });
    for (const AlbumCard &card : cards)
        if (card.Lent())
            stats.lent.push_back(&card);
    return stats;
}

std::vector<AlbumCategory> AlbumCategories(const std::vector<AlbumCard> &cards)
{
    std::vector<AlbumCategory> categories;
    QHash<QString, size_t> at;
    for (const QString &name : Categories()) {
        at.insert(name, categories.size());
        categories.push_back({name, {}});
    }
    for (const AlbumCard &card : cards) {
        // Grouped by the stored category, while the statistics count the shown one.
        auto it = at.find(card.category);
        if (it == at.end()) {
            it = at.insert(card.category, categories.size());
            categories.push_back({card.category, {}});
        }
        categories[*it].cards.push_back(&card);
    }
    return categories;
}
