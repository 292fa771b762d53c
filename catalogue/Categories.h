#pragma once
// The values a film's category takes, and the ways the title list can be
// filtered: the lent films, every film, or one category.
#include <QString>
#include <QStringList>

// The 15 categories, in the order every category list shows them.
const QStringList &Categories();

// The filter items, in the filter box's order: the lent films, every film,
// then the categories.
const QStringList &FilterItems();
inline QString LentFilmsFilter()
{
    return QStringLiteral("Films prêtés");
}
inline QString AllFilmsFilter()
{
    return QStringLiteral("Tout");
}
