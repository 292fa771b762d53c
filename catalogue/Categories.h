#pragma once
// The values a film's category takes, and the ways the title list can be
// filtered: the lent films, every film, or one category.
#include <QString>
#include <QStringList>

// The 15 categories, in the order every category list shows them.
const QStringList &Categories();

// The sources of the source box, in its order.
const QStringList &Sources();
// The description of a film whose description is not yet written.
QString NoDescriptionYet();
// The poster of a film that has none, in the folder the program started from.
QString NoPoster(const QString &startDir);

// A name as a person may spell it: no case, no accents, no blanks or signs
// ("Science-fiction", "science fiction" and "SCIENCE FICTION" alike).
QString Folded(const QString &text);
// The category that a genre as other lists name it (in French or English,
// folded) stands for, or empty: "thriller" and "suspense" are "Thrillier".
QString CategoryOfGenre(const QString &folded);
// The source that a medium as other lists name it (folded) stands for, or
// empty: discs and files of full quality are "DVD Rip", cinema recordings
// "Screemer".
QString SourceOfMedium(const QString &folded);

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
