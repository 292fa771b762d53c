#include "cli/Output.h"

#include <cstdio>

#include "dbase/Notices.h"

namespace Output {

namespace {

// Ends a message with a full stop, as the error box does: when its last
// character sorts after "." (so not after a bracket or a quote).
QString Sentence(QString text)
{
    if (!text.isEmpty() && text.back() > QLatin1Char('.'))
        text += QLatin1Char('.');
    return text;
}

// A message as a terminal can show it: the bytes of a damaged file never
// reach the terminal as control characters, and a value of megabytes (a
// header line with no end) is shortened in its middle, so that no message
// runs over more than a few lines.
QString Printable(const QString &text)
{
    constexpr qsizetype kLongest = 400;
    QString out;
    out.reserve(qMin(text.size(), kLongest + 8));
    for (QChar c : text) {
        const char16_t u = c.unicode();
        out += (u < 0x20 && u != u'\n') || (u >= 0x7F && u < 0xA0) ? QChar(0xFFFD) : c;
    }
    if (out.size() > kLongest)
        out = out.left(kLongest / 2) + QStringLiteral(" […] ") + out.right(kLongest / 2);
    return out;
}

void Write(const QString &message, std::FILE *stream)
{
    std::fputs(Printable(Sentence(message)).toUtf8().constData(), stream);
    std::fputc('\n', stream);
}
}   // namespace

void Report(const QString &message)
{
    Write(message, stdout);
}

void Error(const QString &message)
{
    Write(message, stderr);
}

NoticeQueue &Notices()
{
    static NoticeQueue notices;
    return notices;
}

void TellNotices()
{
    for (const QString &notice : Notices().Take())
        Error(notice);
}

void Page(const QString &text)
{
    std::fputs(text.toUtf8().constData(), stdout);
}

}   // namespace Output
