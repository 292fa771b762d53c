/*
 * Writes the album as a folder of linked HTML pages: one for each film, paged lists for the whole
 * catalogue and for each category, statistics, and a search that runs in the browser. Write drives
 * one Writer through a fixed order: the folder is checked and marked, the table read, the film
 * pages written, the pictures made, then the lists and statistics, and last the leftovers of an
 * earlier album removed. The cards from that single reading feed the later steps. The Writer notes
 * the lists and statistics it writes, and the final clearing relies on that note being complete.
 */
#include "album/AlbumSite.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <optional>

#include "album/AlbumStats.h"
#include "album/Html.h"
#include "album/SiteFile.h"
#include "album/Thumbnails.h"
#include "catalogue/Categories.h"
#include "catalogue/Film.h"
#include "error/Exception.h"

namespace AlbumSite {

namespace {

using Html::Escaped;

// What the descriptions held while the table is read may take.
constexpr qsizetype kDescriptionsHeld = qsizetype(128) << 20;

// Marks a folder as an album's, so that its files may be replaced.
const char kMark[] = ".filmorel-album";

// The class names are those of the markup built below, and have to change with it. In print three
// cards of 32 % stand side by side, and four rows of 61 mm with 2 mm beneath take 252 of the 277
// mm that A4 leaves between its margins. The [hidden] rule needs its !important because the search
// hides cards by that attribute, which a display set by a class would override.
const char kStyle[] =
    R"(body { font-family: "Liberation Sans", Arial, sans-serif; margin: 0; color: #1b1b1b; background: #f6f4ef; }
header, footer { background: #2b3a55; color: #fff; padding: .5rem 1rem; }
header a, footer a { color: #fff; margin-right: 1rem; }
main { padding: 0 1rem 1rem; max-width: 80rem; margin: 0 auto; }
a { color: #1d4f91; }
.lecteur { position: absolute; width: 1px; height: 1px; overflow: hidden; clip: rect(0 0 0 0); white-space: nowrap; }
.categories ul, .pages ul { list-style: none; padding: 0; display: flex; flex-wrap: wrap; gap: .3rem .8rem; }
.pages [aria-current] { font-weight: bold; text-decoration: none; color: inherit; }
.recherche input { font-size: 1rem; padding: .3rem; width: min(20rem, 90%); }
.cartes { list-style: none; padding: 0; display: grid; grid-template-columns: repeat(auto-fill, minmax(11rem, 1fr)); gap: .8rem; }
.carte { background: #fff; border: 1px solid #d8d4c8; border-radius: 6px; padding: .5rem; text-align: center; }
.carte img { height: 150px; max-width: 100%; object-fit: contain; }
.carte h2 { font-size: 1rem; margin: .3rem 0; }
.carte p { margin: .15rem 0; font-size: .9rem; }
.etoiles { color: #c28a00; letter-spacing: .1em; }
.prete { color: #a33b00; }
.voisins { margin-bottom: 1rem; }
.voisins a { margin-right: 1rem; }
.fiche { display: flex; flex-wrap: wrap; gap: 1rem; align-items: flex-start; }
.fiche img { max-width: 100%; height: auto; max-height: 80vh; }
.fiche dt { font-weight: bold; }
.fiche dd { margin: 0 0 .5rem 0; }
.description { white-space: pre-line; max-width: 45rem; }
table { border-collapse: collapse; margin-bottom: 1rem; }
th, td { border: 1px solid #d8d4c8; padding: .2rem .6rem; text-align: left; }
td.nombre { text-align: right; }
[hidden] { display: none !important; }
@media (max-width: 30rem) {
  .cartes { grid-template-columns: repeat(2, 1fr); gap: .4rem; }
  main { padding: 0 .4rem .4rem; }
}
@media print {
  @page { size: A4; margin: 10mm; }
  header, footer, nav, .recherche, .trouves { display: none !important; }
  body { background: #fff; }
  main { padding: 0; max-width: none; }
  .cartes { display: block; }
  h1 { font-size: 14pt; margin: 0 0 2mm 0; }
  main > p { margin: 0 0 2mm 0; }
  .carte { display: inline-block; box-sizing: border-box; width: 32%; height: 61mm; margin: 0 0 2mm 0;
           vertical-align: top; overflow: hidden; break-inside: avoid; page-break-inside: avoid; }
  .carte img { height: 34mm; }
  a { color: inherit; text-decoration: none; }
}
)";

// The search: every word typed must be found in a card, without regard to
// case or accents. The cards carry their text already plain; a query
// given as ?q= is searched at once, so that a link can hold a search.
const char kSearch[] = R"((function () {
  var form = document.getElementById('recherche');
  var box = document.getElementById('q');
  var told = document.getElementById('trouves');
  var elsewhere = document.getElementById('ailleurs');
  var cards = document.querySelectorAll('.carte');
  var all = null;
  function plain(t) { return t.normalize('NFD').replace(/[\u0300-\u036f]/g, '').replace(/\u0153/g, 'oe').replace(/\u00e6/g, 'ae').toLowerCase(); }
  function holds(text, words) { return words.every(function (w) { return text.indexOf(w) >= 0; }); }
  function films(n) { return n === 0 ? 'aucun film trouvé' : n === 1 ? '1 film trouvé' : n + ' films trouvés'; }
  // The other pages' films, from the list beside the pages, fetched at
  // the first search only: a script file, which a page opened from a
  // disc may load where it may not read a file.
  function searchAll(words) {
    if (!elsewhere) return;
    elsewhere.textContent = '';
    if (words.length === 0) return;
    if (all === null) {
      all = false;
      var s = document.createElement('script');
      s.src = 'recherche.js';
      s.onload = function () { all = window.filmorelFilms || []; filter(); };
      document.body.appendChild(s);
      return;
    }
    if (all === false) return;
    var found = all.filter(function (f) { return holds(f[0], words); });
    var heading = document.createElement('p');
    heading.textContent = 'Dans tout le catalogue : ' + films(found.length) + (found.length > 200 ? ' (les 200 premiers)' : '');
    var list = document.createElement('ul');
    found.slice(0, 200).forEach(function (f) {
      var item = document.createElement('li'), link = document.createElement('a');
      link.href = f[2];
      link.textContent = f[1];
      item.appendChild(link);
      list.appendChild(item);
    });
    elsewhere.appendChild(heading);
    elsewhere.appendChild(list);
  }
  function filter() {
    var words = plain(box.value).split(/\s+/).filter(function (w) { return w.length > 0; });
    var found = 0;
    for (var i = 0; i < cards.length; ++i) {
      var shown = holds(cards[i].getAttribute('data-r'), words);
      cards[i].hidden = !shown;
      if (shown) ++found;
    }
    var n = films(found);
    told.textContent = words.length === 0 ? '' : n.charAt(0).toUpperCase() + n.slice(1) + told.getAttribute('data-ou');
    searchAll(words);
  }
  form.hidden = false;
  form.addEventListener('submit', function (e) { e.preventDefault(); filter(); });
  box.addEventListener('input', filter);
  var q = new URLSearchParams(window.location.search).get('q');
  if (q) { box.value = q; filter(); }
})();
)";

// Writes without noting the name: a caller that writes a page matched by RemoveStale's patterns
// must add it to m_written, or that page is deleted at the end.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    SiteFile::Write(path, bytes, QStringLiteral("La page"));
}

// The page of the `page`th (from 1) list of cards named `base`.
QString PageName(const QString &base, int page)
{
    return page <= 1 ? base + QStringLiteral(".html") : QStringLiteral("%1-%2.html").arg(base).arg(page);
}

// A category's file name has to be the same wherever it is linked, written or cleared, so it is
// worked out here alone. It takes one of three forms: no category, a known one, or free text.
QString CategoryBase(const QString &category)
{
    if (category.isEmpty())
        return QStringLiteral("categorie-sans");
    // A category outside the known list may hold characters that no file name can, so the first
    // ten characters of a name derived from it are used; RemoveStale's pattern expects ten
    // hexadecimal digits there.
    if (!Categories().contains(category))
        return QStringLiteral("categorie-autre-") + Thumbnails::NameOf(category).left(10);
    // Plain gives lower case without accents: a known "Comédie Musicale" would become
    // "categorie-comedie-musicale".
    QString slug = AlbumFilms::Plain(category);
    slug.replace(QLatin1Char(' '), QLatin1Char('-'));
    return QStringLiteral("categorie-") + slug;
}

// Relative to the site's folder, as the lists, the statistics and the search list need it; pages
// inside films/ link to each other by number alone.
QString FilmPage(int number)
{
    return QStringLiteral("films/%1.html").arg(number);
}

QString Availability(const AlbumCard &card)
{
    return card.Lent() ? QStringLiteral("<span class=\"prete\">Prêté à %1</span>").arg(Escaped(card.borrower))
                       : QStringLiteral("Disponible");
}

// A lone "?" counts as no place at all, like an empty one. The result is already escaped.
QString Location(const QString &location)
{
    return location.isEmpty() || location == QLatin1String("?") ? QStringLiteral("non rangé") : Escaped(location);
}

// The nine values go in by one arg() call, which fills all the places at once: a title that itself
// holds "%5" is not filled in again, as it would be with chained calls. data-r carries the plain
// text that the page's script searches.
QString Card(const AlbumCard &card)
{
    const QString title = Escaped(card.title);
    const QString link = FilmPage(card.number);
    return QStringLiteral(
               "<li class=\"carte\" data-r=\"%1\">\n<a href=\"%2\"><img src=\"images/%3\" alt=\"Affiche de « %4 "
               "»\"></a>\n"
               "<h2><a href=\"%2\">%4</a></h2>\n<p>%5</p>\n<p>%6 · %7</p>\n<p>Rangement : %8</p>\n<p>%9</p>\n</li>\n")
        .arg(Escaped(card.search), link, Thumbnails::CardFile(card.picture), title, Html::Stars(card.stars),
             Escaped(AlbumFilms::CategoryShown(card.category)),
             Escaped(card.source.isEmpty() ? QStringLiteral("source non indiquée") : card.source),
             Location(card.location), Availability(card));
}

QString PageLinks(const QString &base, int page, int pages)
{
    if (pages <= 1)
        return {};
    QString links = QStringLiteral("<nav class=\"pages\" aria-label=\"Pages\">\n<ul>\n");
    for (int p = 1; p <= pages; ++p)
        links +=
            p == page
                ? QStringLiteral("<li><a href=\"%1\" aria-current=\"page\">%2</a></li>\n").arg(PageName(base, p)).arg(p)
                : QStringLiteral("<li><a href=\"%1\">%2</a></li>\n").arg(PageName(base, p)).arg(p);
    return links + QStringLiteral("</ul>\n</nav>\n");
}

// Holds what the site's steps share: the folder, the loan days, the names written and the markup
// of the cards. Prepare comes first; film pages may be written straight away or through FilmSeen,
// which FilmsDone must close; Lists and Stats need all the cards; RemoveStale comes last, since it
// deletes list pages whose names have not been noted.
class Writer
{
public:
    Writer(const QString &folder, const LoanDays &days) : m_folder(folder), m_days(days) {}

    void Prepare();
    void FilmSeen(const QString &description, const AlbumCard &card);
    void WriteFilmPage(const QString &description, const AlbumCard &card, bool last);
    void FilmsDone();
    void Lists(const std::vector<AlbumCard> &cards);
    void Stats(const std::vector<AlbumCard> &cards);
    void RemoveStale(qsizetype films);

private:
    void WritePage(const QString &name, const QString &html)
    {
        WriteFile(m_folder + QLatin1Char('/') + name, html.toUtf8());
        m_written.insert(name);
    }
    void WriteSearchList(const std::vector<AlbumCard> &cards);
    const QByteArray &CardHtml(const AlbumCard &card);
    void WriteList(const QString &base, const QString &heading, const std::vector<const AlbumCard *> &cards,
                   const QString &categoryLinks);

    QString m_folder;
    // May be empty: it is called only where that has been ruled out.
    LoanDays m_days;
    QSet<QString> m_written;
    std::vector<QByteArray> m_cards;                          // by film number, once made
    std::optional<std::pair<QString, AlbumCard>> m_pending;   // written once the next film shows it is not last
};

void Writer::Prepare()
{
    const QDir folder(m_folder);
    // Refused before anything is written. The mark, not the index, tells an earlier album: a
    // folder that holds other files but no index.html is accepted.
    if (folder.exists() && folder.exists(QStringLiteral("index.html")) && !folder.exists(QLatin1String(kMark)))
        throw Exception(
            QStringLiteral("Le dossier %1 contient déjà un index.html qu'aucun album de Filmorel n'a écrit : "
                           "choisissez un dossier vide ou un autre album")
                .arg(QDir::toNativeSeparators(m_folder)));
    if (!QDir().mkpath(m_folder + QStringLiteral("/films")))
        throw Exception(QStringLiteral("Le dossier %1 ne peut pas être créé").arg(QDir::toNativeSeparators(m_folder)));
    // Marked before any page is written, so that an album stopped halfway can be made again in the
    // same folder.
    WriteFile(m_folder + QLatin1Char('/') + QLatin1String(kMark),
              "Album du catalogue écrit par Filmorel : ses pages sont remplacées à chaque album.\n");
    WriteFile(m_folder + QStringLiteral("/album.css"), kStyle);
}

// Runs one film behind the table: when film 5 is seen, film 4 is written with its link to the
// next. Description and card are copied, as the reader's own do not outlast the callback.
void Writer::FilmSeen(const QString &description, const AlbumCard &card)
{
    if (m_pending)
        WriteFilmPage(m_pending->first, m_pending->second, false);
    m_pending.emplace(description, card);
}

// Writes the film still waiting, the table's last. Nothing waits when no film went through
// FilmSeen, and then nothing happens.
void Writer::FilmsDone()
{
    if (m_pending)
        WriteFilmPage(m_pending->first, m_pending->second, true);
    m_pending.reset();
}

// Neighbours are linked by number alone, which works because the numbers run from 1 without a gap.
// The page lies in films/, hence the "../" before pictures and lists.
void Writer::WriteFilmPage(const QString &description, const AlbumCard &card, bool last)
{
    const int n = card.number;
    const QString title = Escaped(card.title);
    QString links = QStringLiteral("<nav class=\"voisins\" aria-label=\"Films voisins\">\n");
    if (n > 1)
        links += QStringLiteral("<a href=\"%1.html\" rel=\"prev\">Film précédent</a>\n").arg(n - 1);
    // The index page that shows this film: with 100 cards a page, film 100 gives 99 / 100 + 1 = 1
    // and film 101 gives page 2.
    links += QStringLiteral("<a href=\"../%1\">Retour à la liste</a>\n")
                 .arg(PageName(QStringLiteral("index"), (n - 1) / kCardsPerPage + 1));
    if (!last)
        links += QStringLiteral("<a href=\"%1.html\" rel=\"next\">Film suivant</a>\n").arg(n + 1);
    links += QStringLiteral("</nav>\n");
    QString lent;
    if (card.Lent()) {
        const std::optional<int> days = m_days ? m_days(card) : std::nullopt;
        lent = days ? QStringLiteral(" depuis %1 jour%2").arg(*days).arg(*days > 1 ? "s" : "") : QString();
    }
    // The description has its own arg() call on its own piece of markup, so no place marker in the
    // film's text is mistaken for one of the page's.
    const QString body =
        QStringLiteral(
            "<h1>%1</h1>\n%2<div class=\"fiche\">\n<img src=\"../images/%3\" alt=\"Affiche de « %1 »\">\n<dl>\n"
            "<dt>Qualité</dt><dd>%4</dd>\n<dt>Catégorie</dt><dd><a href=\"../%5\">%6</a></dd>\n"
            "<dt>Image et son</dt><dd>%7</dd>\n<dt>Rangement</dt><dd>%8</dd>\n"
            "<dt>Disponibilité</dt><dd>%9</dd>\n</dl>\n</div>\n")
            .arg(title, links, Thumbnails::LargeFile(card.picture), Html::Stars(card.stars),
                 PageName(CategoryBase(card.category), 1), Escaped(AlbumFilms::CategoryShown(card.category)),
                 Escaped(card.source.isEmpty() ? QStringLiteral("non indiquée") : card.source), Location(card.location),
                 Availability(card) + lent)
        + QStringLiteral("<h2>Description</h2>\n<p class=\"description\">%1</p>\n").arg(Escaped(description));
    const QString page = Html::Page(card.title, QStringLiteral("../"), body);
    WriteFile(m_folder + QLatin1Char('/') + FilmPage(n), page.toUtf8());
}

void Writer::WriteList(const QString &base, const QString &heading, const std::vector<const AlbumCard *> &cards,
                       const QString &categoryLinks)
{
    // Rounded up, so 250 cards at 100 a page make 3 pages; at least one, so that an empty list
    // still has a page to be linked to.
    const int pages = qMax(1, int((cards.size() + kCardsPerPage - 1) / kCardsPerPage));
    for (int page = 1; page <= pages; ++page) {
        // Of those 250 cards, page 3 takes places 200 up to but not including 250, told to the
        // reader as films 201 to 250.
        const size_t first = size_t(page - 1) * kCardsPerPage;
        const size_t end = qMin(cards.size(), first + kCardsPerPage);
        QString top = QStringLiteral("<h1>%1</h1>\n").arg(Escaped(heading));
        // Used twice: in the search box's label, and in data-ou, with which the script ends its
        // count of films found. It stays empty when one page shows the whole list.
        QString where;
        if (pages > 1) {
            top += QStringLiteral("<p>%1, page %2 sur %3 : films %4 à %5.</p>\n")
                       .arg(Html::Films(qsizetype(cards.size())), QString::number(page), QString::number(pages),
                            QString::number(first + 1), QString::number(end));
            where = QStringLiteral(" sur cette page");
        } else {
            top += QStringLiteral("<p>%1.</p>\n").arg(Html::Films(qsizetype(cards.size())));
        }
        top += categoryLinks;
        // Shown by the script: without it the box could do nothing.
        top +=
            QStringLiteral("<form id=\"recherche\" class=\"recherche\" role=\"search\" hidden>\n"
                           "<label for=\"q\">Rechercher un film%1 :</label>\n"
                           "<input type=\"search\" id=\"q\" name=\"q\">\n</form>\n"
                           "<p id=\"trouves\" class=\"trouves\" aria-live=\"polite\" data-ou=\"%1\"></p>\n%2")
                .arg(where, pages > 1 ? QStringLiteral("<div id=\"ailleurs\" class=\"trouves\"></div>\n") : QString());
        const QString links = PageLinks(base, page, pages);
        top += links;
        const QString title = pages > 1 ? QStringLiteral("%1 (page %2)").arg(heading).arg(page) : heading;
        QByteArray html = (Html::PageStart(title, QString()) + top).toUtf8();
        if (end > first) {
            html += "<ul class=\"cartes\">\n";
            for (size_t i = first; i < end; ++i)
                html += CardHtml(*cards[i]);
            html += "</ul>\n";
        }
        // The script comes after the cards: it looks them up as soon as it runs, and would find
        // none from higher in the page.
        html += (links + Html::PageEnd(QString::fromUtf8(kSearch))).toUtf8();
        const QString name = PageName(base, page);
        WriteFile(m_folder + QLatin1Char('/') + name, html);
        m_written.insert(name);
    }
}

// A card's markup, made once: the same card shows on the index and on its
// category's page.
const QByteArray &Writer::CardHtml(const AlbumCard &card)
{
    // Lists sizes m_cards to one place for each film and empties it when done, so this may be
    // called only from within Lists. Film 1 has place 0, and an empty place means the markup is
    // not made yet.
    QByteArray &html = m_cards[size_t(card.number - 1)];
    if (html.isEmpty())
        html = Card(card).toUtf8();
    return html;
}

// Every film's search text, title and page, for a search over every page
// of a catalogue too large for one.
void Writer::WriteSearchList(const std::vector<AlbumCard> &cards)
{
    // A script that sets one variable, which the page's search reads once it has loaded. Each
    // entry must stay in the order text, title, page, since the search takes them as f[0], f[1]
    // and f[2].
    QByteArray script = "window.filmorelFilms = [\n";
    script.reserve(qsizetype(cards.size()) * 96);
    // Qt's JSON writer does the quoting: the text goes out as ["Nuit"], and dropping the two
    // brackets leaves "Nuit" with its quotes and any escapes.
    const auto quoted = [](const QString &text) {
        QJsonArray array{text};
        return QJsonDocument(array).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    };
    for (const AlbumCard &card : cards) {
        // The comma after the last entry adds no element in JavaScript.
        script +=
            '[' + quoted(card.search) + ',' + quoted(card.title) + ",\"" + FilmPage(card.number).toLatin1() + "\"],\n";
    }
    script += "];\n";
    WriteFile(m_folder + QStringLiteral("/recherche.js"), script);
    m_written.insert(QStringLiteral("recherche.js"));
}

// CardHtml needs a place for each film before the first list is written. Pointers to the cards go
// into the lists, so the cards must stay where they are until this returns.
void Writer::Lists(const std::vector<AlbumCard> &cards)
{
    m_cards.assign(cards.size(), QByteArray());
    const std::vector<AlbumCategory> categories = AlbumCategories(cards);
    QString links = QStringLiteral("<nav class=\"categories\" aria-label=\"Catégories\">\n<ul>\n");
    for (const AlbumCategory &category : categories)
        if (!category.cards.empty())
            links +=
                QStringLiteral("<li><a href=\"%1\">%2</a> (%3)</li>\n")
                    .arg(PageName(CategoryBase(category.name), 1), Escaped(AlbumFilms::CategoryShown(category.name)),
                         QString::number(category.cards.size()));
    links += QStringLiteral("</ul>\n</nav>\n");
    std::vector<const AlbumCard *> all;
    all.reserve(cards.size());
    for (const AlbumCard &card : cards)
        all.push_back(&card);
    WriteList(QStringLiteral("index"), QStringLiteral("Catalogue des films"), all, links);
    // The lists ask for this file only when they run to several pages. A category cannot do so
    // unless the whole catalogue does, so this one test covers them all.
    if (cards.size() > size_t(kCardsPerPage))
        WriteSearchList(cards);
    // Every category has its page, an empty one too: a film page links to
    // its category, and a link never leads nowhere.
    for (const AlbumCategory &category : categories)
        WriteList(CategoryBase(category.name), AlbumFilms::CategoryShown(category.name), category.cards, links);
    m_cards = {};
}

void Writer::Stats(const std::vector<AlbumCard> &cards)
{
    const AlbumStats stats = AlbumStats::Of(cards);
    const auto table = [](const QString &heading, const QString &what, const AlbumStats::Counts &counts) {
        QString html = QStringLiteral("<h2>%1</h2>\n<table>\n<thead><tr><th scope=\"col\">%2</th><th "
                                      "scope=\"col\">Films</th></tr></thead>\n<tbody>\n")
                           .arg(heading, what);
        for (const auto &count : counts)
            html += QStringLiteral("<tr><td>%1</td><td class=\"nombre\">%2</td></tr>\n")
                        .arg(Escaped(count.first), QString::number(count.second));
        return html + QStringLiteral("</tbody>\n</table>\n");
    };
    QString body = QStringLiteral("<h1>Statistiques</h1>\n<p>La collection compte %1, dont %2 prêté%3.</p>\n")
                       .arg(Html::Films(stats.films))
                       .arg(stats.lent.size())
                       .arg(stats.lent.size() > 1 ? "s" : "");
    body += table(QStringLiteral("Par catégorie"), QStringLiteral("Catégorie"), stats.perCategory);
    body += table(QStringLiteral("Par qualité"), QStringLiteral("Qualité"), stats.perQuality);
    body += table(QStringLiteral("Par source"), QStringLiteral("Image et son"), stats.perSource);
    body += QStringLiteral("<h2>Films prêtés</h2>\n");
    if (stats.lent.empty()) {
        body += QStringLiteral("<p>Aucun film n'est prêté.</p>\n");
    } else {
        // The days appear once a loan book knows them.
        bool anyDays = false;
        // An optional holding 0 still counts as known, so a film lent today is enough to bring the
        // column.
        for (const AlbumCard *card : stats.lent)
            anyDays = anyDays || (m_days && m_days(*card));
        body += QStringLiteral("<table>\n<thead><tr><th scope=\"col\">Film</th><th scope=\"col\">Prêté "
                               "à</th>%1</tr></thead>\n<tbody>\n")
                    .arg(anyDays ? QStringLiteral("<th scope=\"col\">Depuis</th>") : QString());
        for (const AlbumCard *card : stats.lent) {
            QString days;
            if (anyDays) {
                // The loan function is not empty here, since anyDays could not be true otherwise.
                // A film whose days are unknown shows "?", so that its row keeps the same cells as
                // the others.
                const std::optional<int> d = m_days(*card);
                days = QStringLiteral("<td class=\"nombre\">%1</td>")
                           .arg(d ? QStringLiteral("%1 j").arg(*d) : QStringLiteral("?"));
            }
            body += QStringLiteral("<tr><td><a href=\"%1\">%2</a></td><td>%3</td>%4</tr>\n")
                        .arg(FilmPage(card->number), Escaped(card->title), Escaped(card->borrower), days);
        }
        body += QStringLiteral("</tbody>\n</table>\n");
    }
    WritePage(QStringLiteral("stats.html"), Html::Page(QStringLiteral("Statistiques du catalogue"), QString(), body));
}

// Pages of an earlier album that this one no longer has: films deleted
// since, categories emptied, fewer index pages.
void Writer::RemoveStale(qsizetype films)
{
    QDir top(m_folder);
    // Only names an album gives: a page of the user's own ("index-old.html")
    // stays.
    QStringList bases = {QStringLiteral("index"), QStringLiteral("categorie-sans"),
                         QStringLiteral("categorie-autre-[0-9a-f]{10}")};
    for (const QString &category : Categories())
        bases << QRegularExpression::escape(CategoryBase(category));
    // The optional number covers later pages: if the index shrinks from five pages to three,
    // index-4.html and index-5.html match, were not written and go.
    const QRegularExpression ours(QStringLiteral("^(%1)(-[0-9]+)?\\.html$").arg(bases.join(QLatin1Char('|'))));
    for (const QString &name : top.entryList({QStringLiteral("*.html")}, QDir::Files))
        if (ours.match(name).hasMatch() && !m_written.contains(name))
            top.remove(name);
    if (!m_written.contains(QStringLiteral("recherche.js")))
        top.remove(QStringLiteral("recherche.js"));
    QDir pages(m_folder + QStringLiteral("/films"));
    static const QRegularExpression number(QStringLiteral("^([0-9]+)\\.html$"));
    for (const QString &name : pages.entryList({QStringLiteral("*.html")}, QDir::Files)) {
        const QRegularExpressionMatch m = number.match(name);
        // Pages 1 to `films` were all written this time. With 120 films, 121.html goes and
        // 120.html stays; a name that is not all digits is left alone.
        if (m.hasMatch() && m.captured(1).toLongLong() > films)
            pages.remove(name);
    }
}

}   // namespace

// AlbumMaker takes the PDF's pictures from here as well. The pages spell "images/" out in their
// links, so the two must agree.
QString PictureFolder(const QString &folder)
{
    return folder + QStringLiteral("/images");
}

Result Write(const QString &tablePath, const QString &folder, NoticeSink &notices, const LoanDays &days)
{
    Writer writer(folder, days);
    writer.Prepare();
    Result result;
    // The table stays read-locked while it is read, and the windows wait
    // for it to change a film: the film pages are written once it is free,
    // from the descriptions held meanwhile. Only a catalogue whose
    // descriptions exceed what is held has the rest of its pages written
    // as it is read.
    std::vector<QString> held;   // the descriptions of films 1 to held.size()
    qsizetype heldBytes = 0;
    bool spilling = false;
    result.cards = AlbumFilms::Read(tablePath, notices, [&](const Film &film, const AlbumCard &card) {
        // Two bytes a character, so the 128 MiB allowed hold some 67 million characters.
        const qsizetype bytes = film.description.size() * qsizetype(sizeof(QChar));
        // Once set it stays set. If a short description could still be held after a long one had
        // spilled, held[i] would no longer belong to film i + 1.
        spilling = spilling || heldBytes + bytes > kDescriptionsHeld;
        if (spilling) {
            writer.FilmSeen(film.description, card);
            return;
        }
        held.push_back(film.description);
        heldBytes += bytes;
    });
    // Once one film has spilled, all later ones have, so the film still waiting is the table's
    // last.
    writer.FilmsDone();
    // The card for held[i] is cards[i], both starting at film 1. The last film is reached here
    // only if none spilled; with spilled films after them, the held pages all link onward.
    for (size_t i = 0; i < held.size(); ++i)
        writer.WriteFilmPage(held[i], result.cards[i], i + 1 == result.cards.size());
    held = {};
    // The pictures once the table is no longer locked: decoding a thousand
    // posters takes a while, and the windows may want to write meanwhile.
    Thumbnails pictures(PictureFolder(folder));
    QStringList posters;
    QSet<QString> seen;
    // Films without a poster show the default picture and are not listed; those sharing a poster
    // list it once.
    for (const AlbumCard &card : result.cards)
        if (!card.poster.isEmpty() && !seen.contains(card.picture)) {
            seen.insert(card.picture);
            posters << card.poster;
        }
    result.picturesMade = pictures.Update(posters);
    result.unreadable = pictures.Unreadable();
    writer.Lists(result.cards);
    writer.Stats(result.cards);
    writer.RemoveStale(qsizetype(result.cards.size()));
    return result;
}

}   // namespace AlbumSite
