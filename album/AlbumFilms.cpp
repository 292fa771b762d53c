/*
 * Turns each record of the film table into a small card in a single scan, and folds text into the
 * plain form that searches compare. Read decodes a record into a whole Film, copies what the album
 * shows into a card, hands both to the caller's callback, then keeps the card alone, so that
 * descriptions do not pile up here.
 */
#include "album/AlbumFilms.h"

#include <QDir>
#include <QFileInfo>

#include "album/Thumbnails.h"
#include "catalogue/Film.h"
#include "catalogue/FilmTable.h"
#include "dbase/TableScan.h"

namespace AlbumFilms {

std::vector<AlbumCard> Read(const QString &tablePath, NoticeSink &notices,
                            const std::function<void(const Film &, const AlbumCard &)> &each)
{
    TableScan table(tablePath, FilmTable::ColumnNames());
    // A poster named relative to the catalogue, as the demo's are, is
    // found where the windows find it: in the catalogue's folder.
    const QDir folder = QFileInfo(tablePath).absoluteDir();
    std::vector<AlbumCard> cards;
    // One slot for each of FilmColumns(), which must not number more than eight.
    int fields[8] = {};
    bool found = false;
    table.Scan(true, [&](int number, const char *record) {
        // Looked up once the scan has read the header: the table may have
        // changed since it was opened.
        const DbfHeader &header = table.Header();
        if (!found) {
            for (size_t c = 0; c < FilmColumns().size(); ++c)
                fields[c] = header.FieldIndex(QLatin1String(FilmColumns()[c].name));
            found = true;
        }
        Film film;
        for (size_t c = 0; c < FilmColumns().size(); ++c) {
            const DbfField &field = header.fields[fields[c]];
            // A memo's text lies outside the record and is fetched by a call of its own; the other
            // values are read from the record itself.
            const QByteArrayView bytes =
                field.IsMemo() ? table.Text(number, fields[c], record, notices) : field.ValueIn(record);
            film.*FilmColumns()[c].value = header.codePage.Decode(bytes.data(), int(bytes.size()));
        }
        AlbumCard card;
        card.title = film.title;
        card.category = film.category;
        card.location = film.location;
        card.source = film.source;
        card.borrower = film.borrower;
        card.poster = film.poster.isEmpty() ? QString() : QDir::cleanPath(folder.absoluteFilePath(film.poster));
        card.picture = card.poster.isEmpty() ? Thumbnails::DefaultName() : Thumbnails::NameOf(card.poster);
        const QString &q = film.quality;
        // A quality of "3" gives 3; "", "5" and "33" give 0.
        card.stars = q.size() == 1 && q[0] >= QLatin1Char('1') && q[0] <= QLatin1Char('4') ? q[0].unicode() - '0' : 0;
        // Counted from the cards kept, so card n is cards[n - 1], which the site relies on.
        card.number = int(cards.size()) + 1;
        card.search = SearchText(card);
        // The film and card live for this call alone: a callback that wants them later must copy
        // them.
        each(film, card);
        cards.push_back(std::move(card));
    });
    return cards;
}

// The query typed in a page is folded by plain() in the site's script, so a change here has to be
// weighed there too.
QString Plain(const QString &text)
{
    QString plain;
    plain.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            plain += c.unicode() >= 'A' && c.unicode() <= 'Z' ? QChar(c.unicode() + 32) : c;
        } else if (c.unicode() == 0x0153 || c.unicode() == 0x0152) {
            plain += QLatin1String("oe");   // typed as two letters
        } else if (c.unicode() == 0x00E6 || c.unicode() == 0x00C6) {
            plain += QLatin1String("ae");
        } else if (c.decompositionTag() == QChar::Canonical) {
            // "é" is "e" and an accent: the letter alone.
            for (const QChar part : c.decomposition())
                if (!part.isMark())
                    plain += part.toLower();
        } else if (!c.isMark()) {
            plain += c.toLower();
        }
    }
    return plain;
}

QString SearchText(const AlbumCard &card)
{
    return Plain(card.title + QLatin1Char(' ') + card.category + QLatin1Char(' ') + card.location + QLatin1Char(' ')
                 + card.borrower);
}

QString CategoryShown(const QString &category)
{
    return category.isEmpty() ? QStringLiteral("Sans catégorie") : category;
}

}   // namespace AlbumFilms
