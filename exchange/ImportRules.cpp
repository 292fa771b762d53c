/*
 * Recognises the headings of a foreign film list and turns its cells into the program's own
 * values, through constant tables of folded words and a few patterns. Headings pass through Keys,
 * and ColumnFor, ExtraFor and IsLoanDate look the resulting keys up. A rating takes three steps:
 * ReadRating reads the cell, ScaleFor picks a scale from the headings and the column's highest
 * value, and Quality brings the two to 1 to 4. Category and Source try a cell whole before they
 * split it. What is not recognised comes back as an empty, null or None result, and no state is
 * kept between calls beyond the tables built at first use.
 */
#include "exchange/ImportRules.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>

#include "catalogue/Categories.h"

namespace ImportRules {

namespace {

// Group 1 is the number that HintedScale reads. The brackets and blanks belong to the match
// because Keys and ExtraFor remove all of it to get the bare name. The pattern is tied to the end,
// so a number in the middle of a heading is not taken for a scale.
const QRegularExpression &ScaleHint()
{
    // "/10", "(sur 5)", "sur 20", "(out of 10)", at the heading's end.
    static const QRegularExpression hint(
        QStringLiteral("\\(?\\s*(?:/|\\bsur\\b|\\bout of\\b)\\s*([0-9]{1,3})\\s*\\)?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    return hint;
}

// The heading without its hint of scale, folded; and its last dotted part.
QStringList Keys(const QString &heading)
{
    const QString bare = QString(heading).remove(ScaleHint());
    // The order matters: callers take the first key they know, so the whole heading wins over its
    // last dotted part. "movie.title" can thus still be found as "title".
    QStringList keys{Folded(bare)};
    const qsizetype dot = bare.lastIndexOf(QLatin1Char('.'));
    // A heading that ends in a dot has nothing after it and gets no second key.
    if (dot >= 0 && dot + 1 < bare.size())
        keys << Folded(bare.mid(dot + 1));
    return keys;
}

bool ReadNumber(QString text, double *number)
{
    static const QRegularExpression plain(QStringLiteral("^[0-9]+([.,][0-9]+)?$"));
    text = text.trimmed();
    if (!plain.match(text).hasMatch())
        return false;
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    *number = text.toDouble(&ok);
    return ok;
}

// Categories from the most specific to the most general: a film listed as
// "Drama, War" is a war film before it is a drama.
const QStringList &Priority()
{
    // The position is the rank that Category compares, so moving an entry changes results. Every
    // category CompoundGenre can return must stand here with the same spelling: indexOf gives -1
    // for an absent one, which would beat every real rank and then be used as an index.
    static const QStringList order = {
        QStringLiteral("Western"),     QStringLiteral("Guerre"),       QStringLiteral("Science Fiction"),
        QStringLiteral("Horreur"),     QStringLiteral("Dessin animé"), QStringLiteral("Documentaire"),
        QStringLiteral("Concert"),     QStringLiteral("Policier"),     QStringLiteral("Thrillier"),
        QStringLiteral("Fantastique"), QStringLiteral("Humour"),       QStringLiteral("Comédie"),
        QStringLiteral("Aventure"),    QStringLiteral("Dramatique"),   QStringLiteral("Action")};
    return order;
}

// Genres in French lists that name no category word for word.
QString CompoundGenre(const QString &folded)
{
    static const QHash<QString, QString> genres = {
        {QStringLiteral("historique"), QStringLiteral("Dramatique")},
        {QStringLiteral("history"), QStringLiteral("Dramatique")},
        {QStringLiteral("historical"), QStringLiteral("Dramatique")},
        {QStringLiteral("biopic"), QStringLiteral("Dramatique")},
        {QStringLiteral("biographie"), QStringLiteral("Dramatique")},
        {QStringLiteral("biography"), QStringLiteral("Dramatique")},
        {QStringLiteral("romance"), QStringLiteral("Dramatique")},
        {QStringLiteral("romantique"), QStringLiteral("Dramatique")},
        {QStringLiteral("peplum"), QStringLiteral("Aventure")},
        {QStringLiteral("capeetepee"), QStringLiteral("Aventure")},
        {QStringLiteral("swashbuckler"), QStringLiteral("Aventure")},
        {QStringLiteral("espionnage"), QStringLiteral("Thrillier")},
        {QStringLiteral("spy"), QStringLiteral("Thrillier")},
        {QStringLiteral("mystery"), QStringLiteral("Policier")},
        {QStringLiteral("mystere"), QStringLiteral("Policier")},
        {QStringLiteral("artsmartiaux"), QStringLiteral("Action")},
        {QStringLiteral("martialarts"), QStringLiteral("Action")},
        {QStringLiteral("catastrophe"), QStringLiteral("Action")},
        {QStringLiteral("disaster"), QStringLiteral("Action")},
        {QStringLiteral("filmcatastrophe"), QStringLiteral("Action")},
        {QStringLiteral("burlesque"), QStringLiteral("Humour")},
        {QStringLiteral("sciencefiction"), QStringLiteral("Science Fiction")},
    };
    // CategoryOfGenre has the first word; the table above is asked only for what it does not know.
    const QString known = CategoryOfGenre(folded);
    return known.isEmpty() ? genres.value(folded) : known;
}

}   // namespace

// Returns the name of the table's column, or an empty string for a heading it does not know. "Note
// /10" loses its hint in Keys, is looked up as "note" and gives "Qualiter".
QString ColumnFor(const QString &heading)
{
    static const QHash<QString, QString> names = [] {
        const QList<QPair<const char *, QStringList>> columns = {
            {"Film",
             {"titre", "film", "nom", "title", "name", "titrefilm", "titredufilm", "movie", "movietitle", "filmtitle",
              "titredefilm", "nomdufilm"}},
            {"Qualiter",
             {"qualite", "qualiteglobale", "qualiter", "note", "evaluation", "etoiles", "rating", "personalrating",
              "stars", "score", "yourrating", "myrating", "manote", "notepersonnelle", "rate", "cote"}},
            {"ImgSon",
             {"sonimage", "imageson", "imgson", "support", "format", "medium", "media", "source", "mediatype",
              "typedesupport", "qualitevideo"}},
            {"Type", {"type", "categorie", "categories", "genre", "genres", "category", "categ"}},
            {"Dispo",
             {"disponibilite", "pretea", "dispo", "emprunteur", "loanedto", "lentto", "borrower", "pret", "prete",
              "pretee", "loan", "loanedout", "empruntepar"}},
            {"Ranger",
             {"rangement", "ranger", "emplacement", "etagere", "location", "position", "shelf", "place", "rayon",
              "casier", "boite"}},
            {"Descrip",
             {"description", "descrip", "resume", "synopsis", "commentaire", "commentaires", "notes", "plot",
              "comments", "comment", "summary", "overview", "remarques", "remarque", "histoire"}},
            {"Affiche",
             {"affiche", "jaquette", "image", "cover", "poster", "pochette", "coverimage", "vignette", "picture",
              "imagefile", "fichierimage"}},
        };
        // Turned round into one entry per name for direct lookup. A name listed under two columns
        // would silently go to the later one, since insert replaces.
        QHash<QString, QString> all;
        for (const auto &column : columns)
            for (const QString &name : column.second)
                all.insert(name, QString::fromLatin1(column.first));
        return all;
    }();
    for (const QString &key : Keys(heading))
        if (const QString column = names.value(key); !column.isEmpty())
            return column;
    return QString();
}

// Three tests in order: the "ids." group, the table of names, then the look of the last word. The
// group must come first, since Keys also offers the last dotted part: "ids.year" would otherwise
// be found as "year" and pass for the film's year.
Extra ExtraFor(const QString &heading)
{
    static const QHash<QString, Extra> names = [] {
        QHash<QString, Extra> all;
        const auto add = [&](Extra extra, std::initializer_list<const char *> keys) {
            for (const char *key : keys)
                all.insert(QString::fromLatin1(key), extra);
        };
        add(Extra::Year, {"year", "annee", "anneedesortie", "releaseyear", "anneedeproduction", "an"});
        add(Extra::Director, {"director", "directors", "realisateur", "realisateurs", "realisation", "realisepar",
                              "directedby", "metteurenscene"});
        add(Extra::Runtime, {"runtime", "runtimemins", "runtimeminutes", "duree", "dureemin", "dureeminutes", "length",
                             "duration", "minutes"});
        add(Extra::OriginalTitle, {"originaltitle", "titreoriginal", "titrevo", "originalname", "titreenvo"});
        add(Extra::Identifier,
            {"id",        "ids",         "const",         "tconst",    "url",       "uri",          "slug",
             "numvotes",  "votes",       "nombredevotes", "isbn",      "ean",       "upc",          "barcode",
             "codebarre", "codeabarres", "asin",          "date",      "daterated", "dateadded",    "added",
             "rated",     "ratedat",     "createdat",     "updatedat", "listedat",  "lastmodified", "dateajout",
             "ajoutele",  "created",     "modified",      "index"});
        return all;
    }();
    const QString bare = QString(heading).remove(ScaleHint());
    // "ids.slug", "ids.other": every part of an identifier's group.
    if (bare.section(QLatin1Char('.'), 0, 0).compare(QLatin1String("ids"), Qt::CaseInsensitive) == 0
        && bare.contains(QLatin1Char('.')))
        return Extra::Identifier;
    for (const QString &key : Keys(heading)) {
        if (const auto it = names.constFind(key); it != names.constEnd())
            return it.value();
    }
    // "Film ID", "tmdb_id", "movieId", "Page URL": its last word.
    static const QRegularExpression lastWord(
        QStringLiteral("(?:(?:^|[\\s_.-])(?i:ids?|uri|url)|[a-z](?:Id|ID|Ids|Uri|URI|Url|URL))\\s*$"));
    // Tested on the unfolded heading because the pattern depends on separators and capitals.
    // "movieId" matches by its small letter before "Id", while "Madrid" has neither a separator
    // nor a capital there and does not match.
    if (lastWord.match(bare).hasMatch())
        return Extra::Identifier;
    return Extra::None;
}

QString ExtraLabel(Extra extra)
{
    switch (extra) {
    case Extra::Year:
        return QStringLiteral("Année");
    case Extra::Director:
        return QStringLiteral("Réalisateur");
    case Extra::Runtime:
        return QStringLiteral("Durée");
    case Extra::OriginalTitle:
        return QStringLiteral("Titre original");
    // These two have no label and fall to the empty string. Without a default case, a compiler can
    // warn when a new Extra is not handled here.
    case Extra::None:
    case Extra::Identifier:
        break;
    }
    return QString();
}

// Finds the first number of exactly four digits from 1800 to 2099: "1999-03-31" gives "1999". The
// tests on both sides refuse digits cut from a longer number, such as the 2001 in "12001". Without
// a match, captured(1) is a null string.
QString YearIn(const QString &cell)
{
    static const QRegularExpression year(QStringLiteral("(?<![0-9])(1[89][0-9]{2}|20[0-9]{2})(?![0-9])"));
    return year.match(cell).captured(1);
}

// Tries a plain number, then a fraction, then stars. A plain number or a row of stars carries no
// scale of its own; only a fraction fills in `scale`. A blank cell returns the default Rating.
Rating ReadRating(const QString &cell)
{
    Rating r;
    const QString t = cell.trimmed();
    if (t.isEmpty())
        return r;
    if (ReadNumber(t, &r.value)) {
        r.kind = Rating::Number;
        return r;
    }
    const qsizetype slash = t.indexOf(QLatin1Char('/'));
    // A slash in first place has no value before it. Such a cell goes on to the star count, where
    // the slash makes it Unreadable.
    if (slash > 0) {
        // "7,5/10" gives 7.5 on a scale of 10. "3/0" and "12/10" are refused, as is "8/10/2",
        // whose right side is not a number.
        if (ReadNumber(t.left(slash), &r.value) && ReadNumber(t.mid(slash + 1), &r.scale) && r.scale > 0
            && r.value <= r.scale) {
            r.kind = Rating::Fraction;
            return r;
        }
        // `value` and `scale` may already hold numbers here, 12 and 10 for "12/10", so the kind
        // has to be looked at before them.
        r.kind = Rating::Unreadable;
        return r;
    }
    // "★★★½☆" counts 3 full, 1 half and 1 empty, and gives 3.5. Empty stars add nothing to the
    // value; they let a row of only empty stars count as a rating of 0.
    int full = 0, empty = 0, half = 0;
    for (const QChar c : t) {
        if (c == QLatin1Char('*') || c == QChar(0x2605))
            ++full;
        else if (c == QChar(0x2606))
            ++empty;
        else if (c == QChar(0xBD))
            ++half;
        else if (!c.isSpace())
            return Rating{Rating::Unreadable, 0, 0};
    }
    if (half > 1 || (full + half == 0 && empty == 0))
        return Rating{Rating::Unreadable, 0, 0};
    return Rating{Rating::Stars, full + 0.5 * half, 0};
}

// 0 means that the heading names no scale; "/0" gives the same, so a caller can divide by any
// other result.
double HintedScale(const QString &heading)
{
    const QRegularExpressionMatch hint = ScaleHint().match(heading);
    const double over = hint.hasMatch() ? hint.captured(1).toDouble() : 0;
    return over >= 1 ? over : 0;
}

// The first rule that applies wins, from the surest to a guess: the forced scale, two known
// exports, the heading's hint, the program's own column, and last the highest value found.
// `highest` must therefore cover the whole column before this is called. The text returned with
// the scale says which rule chose it.
Scale ScaleFor(double forced, const QStringList &headings, const QString &heading, double highest)
{
    if (forced > 0)
        return {forced, QStringLiteral("--scale")};
    const QString key = Folded(heading);
    // A film diary's export: Name, Year, its page's address, Rating in
    // stars out of 5 written as numbers with halves.
    QSet<QString> folded;
    bool address = false;
    for (const QString &h : headings) {
        folded.insert(Folded(h));
        address = address || Folded(h).endsWith(QLatin1String("uri"));
    }
    if (key == u"rating" && address && folded.contains(QStringLiteral("name"))
        && folded.contains(QStringLiteral("year")))
        return {5, QStringLiteral("export de journal de films, notes sur 5 par demi-points")};
    // Stands before the guess by highest value: a list whose best rating is 5 would otherwise be
    // read as out of 5.
    if (key == u"yourrating")
        return {10, QStringLiteral("export de notes, « Your Rating » sur 10")};
    if (const double hinted = HintedScale(heading); hinted > 0)
        return {hinted, QStringLiteral("d'après l'en-tête « %1 »").arg(heading)};
    // The program's own column, as its lists and a user's own sheet have it.
    if ((key == u"qualite" || key == u"qualiteglobale" || key == u"qualiter") && highest <= 4)
        return {4, QStringLiteral("la qualité du programme, de 1 à 4")};
    const QString why =
        QStringLiteral("la plus haute note de la colonne est %1").arg(QString::number(highest).replace(u'.', u','));
    // Takes the smallest usual scale that holds the highest value: 7.5 gives 10, and 12 gives 20.
    // Above 20 the answer is 100.
    for (const double over : {5.0, 10.0, 20.0})
        if (highest <= over)
            return {over, why};
    return {100, why};
}

// Brings a rating to the program's 1 to 4: 7 out of 10 is 2.8 and gives 3, 6.25 out of 10 is
// exactly 2.5 and also gives 3. A value of zero or less, or no scale, gives an empty string rather
// than the lowest quality.
QString Quality(double value, double scale)
{
    if (value <= 0 || scale <= 0)
        return QString();
    // Halves round up; the small margin keeps 2.5 from becoming 2.4999...
    const int quality = int(std::floor(4.0 * value / scale + 0.5 + 1e-9));
    // A low rating can round to 0, as 0.5 out of 10 does, and a value above its scale can pass 4;
    // both are brought back into range.
    return QString::number(std::clamp(quality, 1, 4));
}

// Keeps the best-ranked category among all those the cell names, whatever their order in it.
// Pieces that give Dramatique (rank 13) and Guerre (rank 1) yield Guerre.
QString Category(const QString &cell)
{
    // The whole cell goes first because some genres are known only as several words together, such
    // as "capeetepee", and would be lost once split.
    if (const QString whole = CompoundGenre(Folded(cell)); !whole.isEmpty())
        return whole;
    static const QRegularExpression lists(QStringLiteral("[,/|;&+]"));
    static const QRegularExpression words(QStringLiteral("[\\s'’-]+"));
    // One past the last rank stands for "nothing found"; if no piece lowers it, the result is
    // empty.
    int best = int(Priority().size());
    for (const QString &piece : cell.split(lists, Qt::SkipEmptyParts)) {
        // A piece known as a whole is not split further, so its single words cannot bring in
        // another category.
        QStringList found{CompoundGenre(Folded(piece))};
        // "Comédie dramatique", "Thriller psychologique": its words.
        if (found.front().isEmpty())
            for (const QString &word : piece.split(words, Qt::SkipEmptyParts))
                found << CompoundGenre(Folded(word));
        for (const QString &category : found)
            if (!category.isEmpty())
                best = std::min(best, int(Priority().indexOf(category)));
    }
    return best < Priority().size() ? Priority()[best] : QString();
}

QString Source(const QString &cell)
{
    static const QHash<QString, QString> more = {
        {QStringLiteral("digital"), QStringLiteral("DVD Rip")},
        {QStringLiteral("numerique"), QStringLiteral("DVD Rip")},
        {QStringLiteral("hddvd"), QStringLiteral("DVD Rip")},
        {QStringLiteral("streaming"), QStringLiteral("DVD Rip")},
        {QStringLiteral("vod"), QStringLiteral("DVD Rip")},
        {QStringLiteral("ultrahd"), QStringLiteral("DVD Rip")},
    };
    // SourceOfMedium decides first, and the table above only fills in what it leaves empty.
    const auto of = [&](const QString &folded) {
        const QString known = SourceOfMedium(folded);
        return known.isEmpty() ? more.value(folded) : known;
    };
    // Must come before the split, which also cuts at blanks: a name of several words would not be
    // found by its parts.
    if (const QString whole = of(Folded(cell)); !whole.isEmpty())
        return whole;
    static const QRegularExpression words(QStringLiteral("[,/|;&+\\s]"));
    // The first piece that is known wins, in the cell's order; unlike Category, there is no
    // ranking.
    for (const QString &piece : cell.split(words, Qt::SkipEmptyParts))
        if (const QString item = of(Folded(piece)); !item.isEmpty())
            return item;
    return QString();
}

// Tells a cell that means "not lent" from a borrower's name. Both "oui" and "non" are in the set,
// so neither answer passes for a name, and a blank cell matches the empty entry. The cell is only
// trimmed and lowered, not folded, which is why entries such as "dispo." and "--" keep their
// punctuation.
bool AtHome(const QString &cell)
{
    static const QSet<QString> home = {QStringLiteral("disponible"), QStringLiteral("dispo"), QStringLiteral("dispo."),
                                       QStringLiteral("oui"),        QStringLiteral("non"),   QStringLiteral("-"),
                                       QStringLiteral("0"),          QStringLiteral("false"), QStringLiteral("no"),
                                       QStringLiteral("faux"),       QStringLiteral("--"),    QStringLiteral("")};
    return home.contains(cell.trimmed().toLower());
}

bool IsLoanDate(const QString &heading)
{
    static const QStringList names = {QStringLiteral("loandate"), QStringLiteral("datedepret"),
                                      QStringLiteral("pretele"),  QStringLiteral("datedupret"),
                                      QStringLiteral("datepret"), QStringLiteral("dateofloan"),
                                      QStringLiteral("loanedon"), QStringLiteral("lenton"),
                                      QStringLiteral("lentdate"), QStringLiteral("prete le")};
    // Held in a variable so that both iterators below come from the same list. One matching key is
    // enough, so a dotted heading is recognised by its last part too.
    const QStringList keys = Keys(heading);
    return std::any_of(keys.cbegin(), keys.cend(), [](const QString &key) { return names.contains(key); });
}

// Reads year-first dates, dropping a time that follows, and day-first dates, so "03/04/2021" is 3
// April. A year needs four digits. An impossible day such as 31/02/2021 fits the pattern but makes
// an invalid QDate, so testing isValid covers it as well as text that is no date.
QDate DateIn(const QString &cell)
{
    static const QRegularExpression yearFirst(
        QStringLiteral("^([0-9]{4})[-/]([0-9]{1,2})[-/]([0-9]{1,2})(?:[T ][0-9:.,+Z -]*)?$"));
    // The \2 asks for the same separator twice: "03/04-2021" is refused. As the separator is a
    // group of its own, the month is group 3 and the year group 4.
    static const QRegularExpression dayFirst(QStringLiteral("^([0-9]{1,2})([/.-])([0-9]{1,2})\\2([0-9]{4})$"));
    const QString text = cell.trimmed();
    if (const QRegularExpressionMatch m = yearFirst.match(text); m.hasMatch())
        return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (const QRegularExpressionMatch m = dayFirst.match(text); m.hasMatch())
        return QDate(m.captured(4).toInt(), m.captured(3).toInt(), m.captured(1).toInt());
    return QDate();
}

}   // namespace ImportRules
