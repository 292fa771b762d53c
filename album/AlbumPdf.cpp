/*
 * Draws the catalogue as a PDF: lines of statistics that flow from page to page, then cards on a
 * fixed grid. Write sets up the page and hands the writer to a Printer, which keeps the painter,
 * the page count and the height reached on the current page. Lines move that height down and open
 * a page when they run out of room, while cards take their place from their index alone. The file
 * is committed only after the painter has ended and the device reports no failure.
 */
#include "album/AlbumPdf.h"

#include "files/FileReplacement.h"
#include "files/ReplacementDevice.h"

#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "album/AlbumStats.h"
#include "album/Html.h"
#include "album/Thumbnails.h"
#include "error/Exception.h"

namespace AlbumPdf {

namespace {

// Three stars give "★★★☆"; a number outside 0 to 4 is brought to the nearer end, so neither count
// below is negative.
QString Stars(int stars)
{
    const int shown = qBound(0, stars, 4);
    return QString(shown, QChar(0x2605)) + QString(4 - shown, QChar(0x2606));
}

class Printer
{
public:
    Printer(QPdfWriter &writer, const QString &pictureFolder)
        : m_writer(writer), m_painter(&writer), m_pictures(pictureFolder)
    {
        // The painter begins on the writer as it is constructed; when that fails, nothing could be
        // drawn.
        if (!m_painter.isActive())
            throw Exception(QStringLiteral("Le PDF ne peut pas être dessiné"));
        m_page = QRectF(0, 0, writer.width(), writer.height());
        // Positions are in the writer's units: at 300 to the inch a point is 300 / 72, about 4.17
        // of them. Page size and resolution must therefore be set before a Printer is made.
        m_line = writer.resolution() / 72.0;   // one point
    }

    void StatsPages(const AlbumStats &stats, const LoanDays &days);
    void CardPages(const std::vector<AlbumCard> &cards);
    int Pages() const { return m_pages; }
    void End() { m_painter.end(); }

private:
    void NewPage()
    {
        // The painter starts on a first page of its own, so only later pages are asked for; asking
        // at once would leave a blank one in front.
        if (m_pages > 0)
            m_writer.newPage();
        ++m_pages;
        m_y = 0;
    }
    // One line of text at `points` size; a new page when it would not fit.
    void Line(const QString &text, double points, bool bold = false, double indent = 0,
              const QString &right = QString())
    {
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPointSizeF(points);
        font.setBold(bold);
        m_painter.setFont(font);
        const double height = points * 1.5 * m_line;
        if (m_pages == 0 || m_y + height > m_page.height())
            NewPage();
        const QRectF rect(indent * m_line, m_y, m_page.width() - indent * m_line, height);
        m_painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, text);
        // The count shares its label's line and ends at 60 % of the page's width, so that counts
        // align on their last digit.
        if (!right.isEmpty())
            m_painter.drawText(QRectF(0, m_y, m_page.width() * 0.6, height), Qt::AlignRight | Qt::AlignVCenter, right);
        m_y += height;
    }
    void Counts(const QString &heading, const AlbumStats::Counts &counts)
    {
        m_y += 6 * m_line;
        Line(heading, 13, true);
        for (const auto &count : counts)
            Line(count.first, 10, false, 12, QString::number(count.second));
    }
    void Card(const AlbumCard &card, const QRectF &cell);
    QImage Picture(const QString &name);

    QPdfWriter &m_writer;
    QPainter m_painter;
    QString m_pictures;
    QRectF m_page;
    double m_line = 1;
    double m_y = 0;
    int m_pages = 0;
    QHash<QString, QImage> m_cache;
};

void Printer::StatsPages(const AlbumStats &stats, const LoanDays &days)
{
    Line(QStringLiteral("Statistiques du catalogue"), 18, true);
    Line(QStringLiteral("La collection compte %1, dont %2 prêté%3.")
             .arg(Html::Films(stats.films), QString::number(stats.lent.size()), stats.lent.size() > 1 ? "s" : ""),
         11);
    Counts(QStringLiteral("Par catégorie"), stats.perCategory);
    Counts(QStringLiteral("Par qualité"), stats.perQuality);
    Counts(QStringLiteral("Par source"), stats.perSource);
    m_y += 6 * m_line;
    Line(QStringLiteral("Films prêtés"), 13, true);
    if (stats.lent.empty())
        Line(QStringLiteral("Aucun film n'est prêté."), 10, false, 12);
    for (const AlbumCard *card : stats.lent) {
        // Calling an empty function would throw, so without a loan book the day count is simply
        // left out.
        const std::optional<int> d = days ? days(*card) : std::nullopt;
        Line(QStringLiteral("%1 : prêté à %2%3")
                 .arg(card->title, card->borrower, d ? QStringLiteral(" depuis %1 j").arg(*d) : QString()),
             10, false, 12);
    }
}

QImage Printer::Picture(const QString &name)
{
    const auto it = m_cache.constFind(name);
    if (it != m_cache.cend())
        return *it;
    // The same picture drawn again is written once in the file; a bounded
    // number kept, so that a catalogue of distinct posters stays small in
    // memory.
    if (m_cache.size() >= 256)
        m_cache.clear();
    QImage image(m_pictures + QLatin1Char('/') + Thumbnails::CardFile(name));
    if (image.isNull())
        image = QImage(m_pictures + QLatin1Char('/') + Thumbnails::CardFile(Thumbnails::DefaultName()));
    // Kept under the name asked for even when the default picture took its place, so the missing
    // file is not tried again while the entry lasts.
    m_cache.insert(name, image);
    return image;
}

void Printer::Card(const AlbumCard &card, const QRectF &cell)
{
    const double gap = 4 * m_line;
    const QRectF box = cell.adjusted(gap, gap, -gap, -gap);
    m_painter.setPen(QPen(QColor(0xd8, 0xd4, 0xc8), m_line));
    m_painter.drawRect(box);
    m_painter.setPen(Qt::black);
    const QRectF inner = box.adjusted(gap, gap, -gap, -gap);
    const QRectF pictureArea(inner.left(), inner.top(), inner.width(), inner.height() * 0.55);
    const QImage image = Picture(card.picture);
    if (!image.isNull()) {
        // Enlarged or reduced to fit: a picture of 200 by 300 in an area of 600 by 400 becomes
        // about 267 by 400.
        QSizeF size = QSizeF(image.size()).scaled(pictureArea.size(), Qt::KeepAspectRatio);
        const QRectF target(pictureArea.center().x() - size.width() / 2, pictureArea.top(), size.width(),
                            size.height());
        m_painter.drawImage(target, image);
    }
    double y = pictureArea.bottom() + gap;
    const auto text = [&](const QString &line, double points, bool bold, int lines) {
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPointSizeF(points);
        font.setBold(bold);
        m_painter.setFont(font);
        // The height set aside depends on the size and line count, not on the text, so a given
        // detail falls at the same height in each card: a title takes 10 × 1.35 × 2 = 27 points.
        const double height = points * 1.35 * m_line * lines;
        const QRectF rect(inner.left(), y, inner.width(), height);
        // Measured for the writer, whose resolution decides how wide the text comes out.
        const QFontMetricsF metrics(font, &m_writer);
        const QString shown = lines == 1 ? metrics.elidedText(line, Qt::ElideRight, rect.width()) : line;
        m_painter.save();
        // A title too long for its two lines is cut off here; the save and restore keep the clip
        // from the next text.
        m_painter.setClipRect(rect);
        m_painter.drawText(rect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, shown);
        m_painter.restore();
        y += height;
    };
    text(card.title, 10, true, 2);
    text(Stars(card.stars), 10, false, 1);
    text(AlbumFilms::CategoryShown(card.category) + QStringLiteral(" · ")
             + (card.source.isEmpty() ? QStringLiteral("source non indiquée") : card.source),
         8, false, 1);
    text(QStringLiteral("Rangement : ")
             + (card.location.isEmpty() || card.location == QLatin1String("?") ? QStringLiteral("non rangé")
                                                                               : card.location),
         8, false, 1);
    text(card.Lent() ? QStringLiteral("Prêté à ") + card.borrower : QStringLiteral("Disponible"), 8, false, 1);
}

void Printer::CardPages(const std::vector<AlbumCard> &cards)
{
    const double width = m_page.width() / kColumns;
    const double height = m_page.height() / kRows;
    for (size_t i = 0; i < cards.size(); ++i) {
        // With twelve cards a page, index 17 has place 5: third column, second row. Place 0 opens
        // a page, so the cards never share one with the statistics.
        const int at = int(i % size_t(kColumns * kRows));
        if (at == 0)
            NewPage();
        const int column = at % kColumns;
        const int row = at / kColumns;
        Card(cards[i], QRectF(column * width, row * height, width, height));
    }
}

}   // namespace

int Write(const QString &path, const std::vector<AlbumCard> &cards, const QString &pictureFolder, const LoanDays &days)
{
    // Replaced whole once written, as the exports are; a pipe or a device
    // named as the PDF is written through, never replaced.
    FileReplacement file(path);
    ReplacementDevice device(file);
    int pages = 0;
    {
        QPdfWriter writer(&device);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(12, 12, 12, 12),
                                         QPageLayout::Millimeter));
        writer.setResolution(300);
        writer.setTitle(QStringLiteral("Catalogue des films"));
        writer.setCreator(QStringLiteral("Filmorel"));
        Printer printer(writer, pictureFolder);
        printer.StatsPages(AlbumStats::Of(cards), days);
        printer.CardPages(cards);
        printer.End();
        pages = printer.Pages();
    }
    // The block above has ended the painter and destroyed the writer, so a failure in the last
    // bytes is known by now; throwing here leaves before the commit.
    if (device.Failed())
        throw Exception(QStringLiteral("Le PDF %1 ne peut pas être écrit (%2)").arg(path, device.errorString()));
    file.Commit();
    return pages;
}

}   // namespace AlbumPdf
