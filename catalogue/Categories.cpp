#include "catalogue/Categories.h"

const QStringList &Categories()
{
    static const QStringList categories = {
        QStringLiteral("Action"),          QStringLiteral("Aventure"),     QStringLiteral("Comédie"),
        QStringLiteral("Concert"),         QStringLiteral("Dessin animé"), QStringLiteral("Documentaire"),
        QStringLiteral("Dramatique"),      QStringLiteral("Fantastique"),  QStringLiteral("Guerre"),
        QStringLiteral("Horreur"),         QStringLiteral("Humour"),       QStringLiteral("Policier"),
        QStringLiteral("Science Fiction"), QStringLiteral("Thrillier"),    QStringLiteral("Western")};
    return categories;
}

const QStringList &FilterItems()
{
    static const QStringList items = QStringList{LentFilmsFilter(), AllFilmsFilter()} + Categories();
    return items;
}
