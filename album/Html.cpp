/*
 * Builds the album's HTML as strings, fixed French wording around what callers supply. Page joins
 * PageStart, the body and PageEnd, so a page written in halves matches one made whole. Titles are
 * escaped here; root, body and script go in as given, so callers must hand over finished markup.
 */
#include "album/Html.h"

namespace Html {

QString Escaped(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        // The apostrophe passes through unchanged, so an attribute holding this text needs double
        // quotes.
        case '"':
            out += QLatin1String("&quot;");
            break;
        // Of a CR LF pair the CR is dropped and the LF copied on the next turn; a lone CR becomes
        // an LF.
        case '\r':
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                break;   // the LF that follows ends the line
            out += QLatin1Char('\n');
            break;
        default:
            // Tab and LF are kept; DEL and 0x80 to 0x9F are replaced like the controls below 0x20.
            if ((c.unicode() < 0x20 && c != QLatin1Char('\n') && c != QLatin1Char('\t'))
                || (c.unicode() >= 0x7F && c.unicode() < 0xA0))
                out += QChar(0xFFFD);
            else
                out += c;
        }
    }
    return out;
}

QString PageStart(const QString &title, const QString &root)
{
    // The arg call binds to the last literal alone, so a %1 typed in a title is left as it is.
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"fr\">\n<head>\n<meta charset=\"utf-8\">\n"
                          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>")
           + Escaped(title)
           + QStringLiteral("</title>\n<link rel=\"stylesheet\" href=\"%1album.css\">\n</head>\n<body>\n"
                            "<header>\n<nav class=\"menu\" aria-label=\"Album\">\n"
                            "<a href=\"%1index.html\">Tous les films</a>\n"
                            "<a href=\"%1stats.html\">Statistiques</a>\n</nav>\n</header>\n<main>\n")
                 .arg(root);
}

QString PageEnd(const QString &script)
{
    QString end = QStringLiteral("</main>\n<footer>\n<p>Album du catalogue écrit par Filmorel.</p>\n</footer>\n");
    if (!script.isEmpty())
        end += QStringLiteral("<script>\n") + script + QStringLiteral("</script>\n");
    return end + QStringLiteral("</body>\n</html>\n");
}

QString Page(const QString &title, const QString &root, const QString &body, const QString &script)
{
    return PageStart(title, root) + body + PageEnd(script);
}

QString StarsSaid(int stars)
{
    if (stars <= 0)
        return QStringLiteral("sans note");
    return stars == 1 ? QStringLiteral("1 étoile sur 4") : QStringLiteral("%1 étoiles sur 4").arg(stars);
}

QString Stars(int stars)
{
    // Bounded so that neither repeat count goes negative: 3 gives three full stars and a hollow
    // one, -1 gives four hollow ones.
    const int shown = qBound(0, stars, 4);
    return QStringLiteral("<span class=\"etoiles\" aria-hidden=\"true\">%1%2</span>"
                          "<span class=\"lecteur\">%3</span>")
        .arg(QString(shown, QChar(0x2605)), QString(4 - shown, QChar(0x2606)), StarsSaid(stars));
}

QString Films(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 film") : QStringLiteral("%1 films").arg(count);
}

}   // namespace Html
