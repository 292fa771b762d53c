/*
 * Holds the fixed lists of categories, sources and filter items, and maps the names other lists
 * use onto them. Lists and lookup tables are built once, at the first call, and the lists are
 * handed out by reference for the rest of the run. A foreign name goes through Folded() first,
 * then to CategoryOfGenre() or SourceOfMedium(), which look up the whole folded text and do not
 * fold it themselves.
 */
#include "catalogue/Categories.h"

#include <QHash>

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
    // The two special filters come first, so category `n` is filter item n + 2: "Western" is 14 in
    // Categories() and 16 here.
    static const QStringList items = QStringList{LentFilmsFilter(), AllFilmsFilter()} + Categories();
    return items;
}

const QStringList &Sources()
{
    static const QStringList sources = {QStringLiteral("DVD Rip"), QStringLiteral("Screemer"),
                                        QStringLiteral("DVD Rip / Son Screemer")};
    return sources;
}

QString NoDescriptionYet()
{
    return QStringLiteral("Description non disponible pour le moment !");
}

QString NoPoster(const QString &startDir)
{
    return startDir + QStringLiteral("/image/logo.jpg");
}

QString Folded(const QString &text)
{
    QString out;
    // Form D splits "é" into "e" and a combining accent; the accent is neither letter nor number,
    // so it drops out with blanks and signs. "Comédie" becomes "comedie", while the digit in "4K"
    // stays. A text of signs alone folds to nothing.
    for (QChar c : text.normalized(QString::NormalizationForm_D))
        if (c.isLetterOrNumber())
            out += c.toLower();
    return out;
}

namespace {

// Keys folded; every category and source stands for itself too.
QHash<QString, QString> Names(const QStringList &items, const QList<QPair<QString, QStringList>> &others)
{
    // Only the items are folded here. The other names go in as written, so an alias typed with a
    // capital, an accent or a blank would never be found. They are inserted last, and an alias
    // equal to an earlier key would replace its value.
    QHash<QString, QString> names;
    for (const QString &item : items)
        names.insert(Folded(item), item);
    for (const auto &other : others)
        for (const QString &name : other.second)
            names.insert(name, other.first);
    return names;
}

}   // namespace

QString CategoryOfGenre(const QString &folded)
{
    // The name on the left is returned as it stands, so it must be spelled exactly as in
    // Categories(). Matching is on the whole text: "comedie" gives "Comédie", but
    // "comediemusicale" gives "Concert".
    static const QHash<QString, QString> genres = Names(
        Categories(),
        {
            {QStringLiteral("Action"), {"actions"}},
            {QStringLiteral("Aventure"), {"aventures", "adventure", "adventures"}},
            {QStringLiteral("Comédie"), {"comedies", "comedy"}},
            {QStringLiteral("Concert"), {"concerts", "music", "musique", "musical", "musicale", "comediemusicale"}},
            {QStringLiteral("Dessin animé"),
             {"dessinsanimes", "animation", "cartoon", "cartoons", "anime", "animated", "filmdanimation"}},
            {QStringLiteral("Documentaire"), {"documentaires", "documentary", "documentaries", "docu", "doc"}},
            {QStringLiteral("Dramatique"), {"drame", "drames", "drama", "melodrame", "melodrama"}},
            {QStringLiteral("Fantastique"), {"fantasy", "merveilleux", "fantastic"}},
            {QStringLiteral("Guerre"), {"war", "filmdeguerre"}},
            {QStringLiteral("Horreur"), {"horror", "epouvante", "horreurepouvante"}},
            {QStringLiteral("Humour"), {"parodie", "parody", "spoof", "humor"}},
            {QStringLiteral("Policier"), {"crime", "polar", "polars", "filmnoir", "noir", "detective", "policiers"}},
            {QStringLiteral("Science Fiction"), {"sf", "scifi", "anticipation", "sciencefi"}},
            {QStringLiteral("Thrillier"), {"thriller", "thrillers", "suspense"}},
            {QStringLiteral("Western"), {"westerns"}},
        });
    return genres.value(folded);
}

QString SourceOfMedium(const QString &folded)
{
    // "Blu-ray" arrives as "bluray" and gives "DVD Rip"; "HD-TS" arrives as "hdts" and gives
    // "Screemer". The third source has no alias and is reached only by its own folded name,
    // "dvdripsonscreemer".
    static const QHash<QString, QString> media =
        Names(Sources(),
              {
                  {QStringLiteral("DVD Rip"),
                   {"dvd", "dvdrip", "bluray", "bd", "bdrip", "brrip", "4k", "uhd", "hd", "web", "webdl", "webrip",
                    "hdtv", "divx", "xvid", "vhs", "dvdr", "blurayrip"}},
                  {QStringLiteral("Screemer"),
                   {"cam", "camrip", "hdcam", "ts", "hdts", "telesync", "tc", "telecine", "screener", "scr", "dvdscr"}},
              });
    return media.value(folded);
}
