#include "exchange/CsvReader.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>
#include <utility>

#include "files/CodePage.h"
#include "error/Exception.h"

namespace {

// Calls visit(start, end) for each line of `text` from `from`, its end left
// out. A line ends at LF, CR LF or a lone CR: the decoder and the readers
// below count lines alike, so that a line number means the same to all of
// them.
template <typename Text, typename Visit>
void ForEachLine(const Text &text, qsizetype from, Visit visit)
{
    const qsizetype size = text.size();
    qsizetype start = from;
    for (qsizetype i = from; i < size; ++i) {
        if (text[i] != u'\n' && text[i] != u'\r')
            continue;
        visit(start, i);
        if (text[i] == u'\r' && i + 1 < size && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < size)
        visit(start, size);
}

struct Decoded
{
    QString text;
    QString encoding;
    QVector<int> unreadable;   // lines of a UTF-8 file that are not UTF-8, in order
};

bool IsUtf8(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);   // decodes only when made a string
    return !utf8.hasError();
}

// A file that is not UTF-8 throughout is a Windows-1252 file, or a UTF-8 file
// into which a few lines were pasted from elsewhere. Windows-1252 text hardly
// ever forms a UTF-8 sequence by chance (it takes an "Ã" before a "©"), while
// each of its accented letters breaks one: so as many lines of good UTF-8
// with accents as broken lines, or more, say UTF-8, and the broken lines are
// set aside; reading the whole file in the other code page would garble
// every accented letter of it.
Decoded Decode(QByteArray bytes)
{
    Decoded d;
    // A spreadsheet's "Unicode text" is UTF-16 behind its byte-order mark;
    // every line of it reads, so none is set aside.
    const bool little = bytes.startsWith("\xFF\xFE"), big = bytes.startsWith("\xFE\xFF");
    if (little || big) {
        QStringDecoder utf16(little ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                             QStringDecoder::Flag::Stateless);
        d.text = utf16.decode(QByteArrayView(bytes).sliced(2));
        d.encoding = little ? QStringLiteral("UTF-16 LE") : QStringLiteral("UTF-16 BE");
        return d;
    }
    const bool marked = bytes.startsWith("\xEF\xBB\xBF");
    if (marked)
        bytes.remove(0, 3);
    d.encoding = QStringLiteral("UTF-8");
    {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        d.text = utf8.decode(bytes);
        if (!utf8.hasError())
            return d;
    }
    int accented = 0;
    ForEachLine(bytes, 0, [&](qsizetype start, qsizetype end) {
        const QByteArrayView line(bytes.constData() + start, end - start);
        const bool plain = std::all_of(line.begin(), line.end(), [](char c) { return uchar(c) < 0x80; });
        if (plain)
            d.unreadable.append(0);
        else if (IsUtf8(line))
            ++accented, d.unreadable.append(0);
        else
            d.unreadable.append(1);
    });
    const int broken = int(std::count(d.unreadable.cbegin(), d.unreadable.cend(), 1));
    if (!marked && accented < std::max(broken, 1)) {
        d.unreadable.clear();
        d.encoding = QStringLiteral("Windows-1252");
        d.text = CodePage::Windows1252().Decode(bytes.constData(), int(bytes.size()));
        return d;
    }
    // Line by line; a broken line is read as Windows-1252 only so that its
    // quotes and separators keep the lines after it in step; it is refused.
    const QVector<int> flags = std::exchange(d.unreadable, {});
    d.text.clear();
    d.text.reserve(bytes.size());
    qsizetype done = 0;
    int line = 0;
    ForEachLine(bytes, 0, [&](qsizetype start, qsizetype end) {
        d.text += QLatin1String(bytes.constData() + done, start - done);   // the line ends before
        const QByteArrayView content(bytes.constData() + start, end - start);
        if (flags[line]) {
            d.unreadable.append(line + 1);
            d.text += CodePage::Windows1252().Decode(content.data(), int(content.size()));
        } else {
            d.text += QString::fromUtf8(content);
        }
        ++line;
        done = end;
    });
    d.text += QLatin1String(bytes.constData() + done, bytes.size() - done);
    return d;
}

QChar GuessSeparator(const QString &headerLine)
{
    if (headerLine.contains(QLatin1Char('\t')))
        return QLatin1Char('\t');
    return headerLine.count(QLatin1Char(';')) > headerLine.count(QLatin1Char(',')) ? QLatin1Char(';')
                                                                                   : QLatin1Char(',');
}

// The first of the lines `first` to `last` that is not UTF-8, or 0.
int UnreadableLine(const QVector<int> &unreadable, int first, int last)
{
    const auto at = std::lower_bound(unreadable.cbegin(), unreadable.cend(), first);
    return at != unreadable.cend() && *at <= last ? *at : 0;
}

// Lines split at every separator, nothing quoted.
template <typename Emit>
void SplitPlain(const QString &text, QChar separator, qsizetype from, int firstLine, Emit &&take)
{
    int line = firstLine - 1;
    ForEachLine(text, from, [&](qsizetype start, qsizetype end) {
        ++line;
        if (start == end)
            return;
        CsvReader::Row row{line, line, text.mid(start, end - start).split(separator), {}};
        take(row);
    });
}

// CSV as spreadsheets write it: cells in double quotes may hold the
// separator, quotes (doubled) and line ends. Each row goes to take() as soon
// as it is read, blank ones left out.
template <typename Emit>
void SplitQuoted(const QString &text, QChar separator, qsizetype from, int firstLine, Emit &&take)
{
    CsvReader::Row row{firstLine, firstLine, {}, {}};
    QString field;
    bool quoted = false, wasQuoted = false;
    int line = firstLine, quoteLine = 0;
    const auto endField = [&] {
        row.cells.append(field);
        field.clear();
        wasQuoted = false;
    };
    const auto endRow = [&](int last) {
        endField();
        row.last = last;
        const qsizetype width = row.cells.size();
        bool blank = true;
        for (const QString &f : row.cells)
            blank = blank && f.trimmed().isEmpty();
        if (!blank)
            take(row);
        row = CsvReader::Row{line, line, {}, {}};
        row.cells.reserve(width);
    };
    for (qsizetype i = from; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"'))
                    field += text[++i];
                else
                    quoted = false;
            } else {
                qsizetype end = i;
                while (end < text.size() && text[end] != QLatin1Char('"')) {
                    if (text[end] == QLatin1Char('\n')
                        || (text[end] == QLatin1Char('\r')
                            && (end + 1 == text.size() || text[end + 1] != QLatin1Char('\n'))))
                        ++line;
                    ++end;
                }
                field += QStringView(text).mid(i, end - i);
                i = end - 1;
            }
        } else if (c == QLatin1Char('"') && field.isEmpty() && !wasQuoted) {
            quoted = wasQuoted = true;
            quoteLine = line;
        } else if (c != separator && c != QLatin1Char('\n') && c != QLatin1Char('\r')) {
            // The rest of an unquoted field in one piece.
            qsizetype end = i + 1;
            while (end < text.size() && text[end] != separator && text[end] != QLatin1Char('\n')
                   && text[end] != QLatin1Char('\r'))
                ++end;
            if (field.isEmpty())
                field = text.mid(i, end - i);
            else
                field += QStringView(text).mid(i, end - i);
            i = end - 1;
        } else if (c == separator) {
            endField();
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
            ++line;
            endRow(line - 1);
        }
    }
    // Read on, the rest of the file would be one value: every row after the
    // quote would be lost in it without a word.
    if (quoted)
        throw Exception(QStringLiteral("Ligne %1 : un guillemet ouvert à cette ligne n'est jamais fermé ; "
                                       "fichier refusé, rien n'est importé")
                            .arg(quoteLine));
    if (!field.isEmpty() || !row.cells.isEmpty() || wasQuoted)
        endRow(line);
}

}   // namespace

CsvReader::CsvReader(QByteArray bytes)
{
    Decoded decoded = Decode(std::move(bytes));
    m_text = std::move(decoded.text);
    m_encoding = std::move(decoded.encoding);
    m_unreadable = std::move(decoded.unreadable);

    const auto lineEnd = [&](qsizetype from) {
        while (from < m_text.size() && m_text[from] != u'\n' && m_text[from] != u'\r')
            ++from;
        return from;
    };
    // A spreadsheet's "sep=;" line names the separator of the lines after it.
    static const QRegularExpression sepLine(QStringLiteral("^\"?sep=(.)\"?\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const qsizetype end = lineEnd(0);
    const QRegularExpressionMatch sep = sepLine.match(m_text.left(end));
    if (sep.hasMatch()) {
        m_separator = sep.captured(1).front();
        const bool crLf = end + 1 < m_text.size() && m_text[end] == u'\r' && m_text[end + 1] == u'\n';
        m_headerStart = crLf ? end + 2 : std::min(end + 1, m_text.size());
        m_headerLine = 2;
    }
    m_headerEnd = lineEnd(m_headerStart);
    m_crLf = m_headerEnd + 1 < m_text.size() && m_text[m_headerEnd] == u'\r' && m_text[m_headerEnd + 1] == u'\n';
    if (m_separator.isNull())
        m_separator = GuessSeparator(HeaderText());
}

void CsvReader::SetSeparator(QChar separator)
{
    m_separator = separator;
}

QString CsvReader::HeaderText() const
{
    return m_text.mid(m_headerStart, m_headerEnd - m_headerStart);
}

void CsvReader::Read(Quoting quoting, const Take &take) const
{
    bool header = true;
    qsizetype width = 0;
    const auto give = [&](Row &row) {
        if (header) {
            header = false;
            width = row.cells.size();
        } else if (const int broken = UnreadableLine(m_unreadable, row.line, row.last)) {
            row.fault = broken == row.line ? QStringLiteral("caractères illisibles en UTF-8")
                                           : QStringLiteral("caractères illisibles en UTF-8 à la ligne %1").arg(broken);
        } else {
            bool extra = false;
            for (qsizetype f = width; f < row.cells.size(); ++f)
                extra = extra || !row.cells[f].trimmed().isEmpty();
            if (extra)
                row.fault = QStringLiteral("valeur hors des colonnes de l'en-tête");
        }
        take(row);
    };
    if (quoting == Quoting::Quoted)
        SplitQuoted(m_text, m_separator, m_headerStart, m_headerLine, give);
    else
        SplitPlain(m_text, m_separator, m_headerStart, m_headerLine, give);
}
