#include "settings/IniFile.h"

#include "files/CodePage.h"
#include "files/FileReplacement.h"
#include "files/PosixFile.h"
#include "error/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVector>

namespace {

// The file is Windows-1252 text, as the table is.
QString Decode(const QByteArray &bytes)
{
    return CodePage::Windows1252().Decode(bytes.constData(), int(bytes.size()));
}

QByteArray Encode(const QString &text)
{
    return CodePage::Windows1252().EncodeReplacing(text);
}

// A line of the file with its own line end ("\r\n", "\n", or none for a
// last line without one), kept apart so that a rewrite can keep it.
struct Line
{
    QByteArray text;
    QByteArray end;
};

QVector<Line> SplitLines(const QByteArray &data)
{
    QVector<Line> lines;
    qsizetype pos = 0;
    while (pos < data.size()) {
        const qsizetype newline = data.indexOf('\n', pos);
        if (newline < 0) {
            lines.append({data.mid(pos), {}});
            break;
        }
        const bool crlf = newline > pos && data[newline - 1] == '\r';
        const qsizetype textEnd = crlf ? newline - 1 : newline;
        lines.append({data.mid(pos, textEnd - pos), crlf ? "\r\n" : "\n"});
        pos = newline + 1;
    }
    return lines;
}

QByteArray JoinLines(const QVector<Line> &lines)
{
    QByteArray data;
    for (const Line &line : lines)
        data += line.text + line.end;
    return data;
}

// New lines follow the file's first line end; a new file gets "\n".
QByteArray LineEndOf(const QVector<Line> &lines)
{
    for (const Line &line : lines)
        if (!line.end.isEmpty())
            return line.end;
    return "\n";
}

// Blanks are the ASCII ones only: a non-breaking space (0xA0) is text.
QString Trimmed(QStringView text)
{
    const auto blank = [](QChar c) { return c.unicode() <= u' ' && c.isSpace(); };
    while (!text.isEmpty() && blank(text.front()))
        text = text.mid(1);
    while (!text.isEmpty() && blank(text.back()))
        text.chop(1);
    return text.toString();
}

struct Entry
{
    enum Kind {
        Other,
        Section,
        Key
    } kind = Other;
    QString name;
    QString value;
};

Entry Parse(const QByteArray &text)
{
    const QString line = Trimmed(Decode(text));
    Entry entry;
    if (line.startsWith(u'[')) {
        const qsizetype close = line.indexOf(u']');
        entry.kind = Entry::Section;
        entry.name = Trimmed(QStringView(line).mid(1, close < 0 ? -1 : close - 1));
    } else if (!line.startsWith(u';')) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals >= 0) {
            entry.kind = Entry::Key;
            entry.name = Trimmed(QStringView(line).left(equals));
            entry.value = Trimmed(QStringView(line).mid(equals + 1));
            // Hand-written values may be quoted; the quotes are not part of them.
            if (entry.value.size() >= 2 && (entry.value.front() == u'"' || entry.value.front() == u'\'')
                && entry.value.back() == entry.value.front())
                entry.value = entry.value.mid(1, entry.value.size() - 2);
        }
    }
    return entry;
}

bool SameName(const QString &a, const QString &b)
{
    return a.compare(Trimmed(b), Qt::CaseInsensitive) == 0;
}

// Where a key lives: line numbers of the first matching section's header,
// of the key in it, and of the line after which a new key of the section
// goes (its last key, or the header). -1 for what is not there.
struct Place
{
    int section = -1;
    int key = -1;
    int lastKey = -1;
    QString value;
};

Place Find(const QVector<Line> &lines, const QString &section, const QString &key)
{
    Place place;
    for (int i = 0; i < lines.size(); ++i) {
        const Entry entry = Parse(lines[i].text);
        if (entry.kind == Entry::Section) {
            if (place.section >= 0)
                break;   // the end of the section; later namesakes do not count
            if (SameName(entry.name, section))
                place.section = place.lastKey = i;
        } else if (entry.kind == Entry::Key && place.section >= 0) {
            place.lastKey = i;
            if (place.key < 0 && SameName(entry.name, key)) {
                place.key = i;
                place.value = entry.value;
            }
        }
    }
    return place;
}

// A settings file holds a few lines; one far larger is not read whole (it
// would fill the memory), and not rewritten either.
constexpr qint64 kLargest = qint64(1) << 20;

[[noreturn]] void ThrowCannotWrite(const QString &path)
{
    const QString fullPath = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    throw Exception(QStringLiteral("Impossible d'écrire dans %1").arg(fullPath));
}

}   // namespace

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

QString IniFile::ReadString(const QString &section, const QString &key, const QString &def) const
{
    // Only a regular file is read: a FIFO or a device of that name would
    // block the start-up or never end.
    if (!QFileInfo(m_path).isFile())
        return def;
    QByteArray data;
    try {
        data = PosixFile::ReadWhole(m_path, kLargest, QStringLiteral("Le fichier de réglages"));
    } catch (const Exception &) {
        return def;   // unreadable, or far larger than any settings file
    }
    const Place place = Find(SplitLines(data), section, key);
    return place.key >= 0 ? place.value : def;
}

void IniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    QByteArray data;
    QFile old(m_path);
    if (old.exists() && !QFileInfo(m_path).isFile())
        ThrowCannotWrite(m_path);
    if (old.exists()) {
        // Never replace a file whose content could not be read.
        if (!old.open(QIODevice::ReadOnly))
            ThrowCannotWrite(m_path);
        old.close();
        data = PosixFile::ReadWhole(m_path, kLargest, QStringLiteral("Le fichier de réglages"));
    }

    QVector<Line> lines = SplitLines(data);
    const QByteArray end = LineEndOf(lines);
    const QByteArray entry = Encode(Trimmed(key) + u'=' + value);
    const Place place = Find(lines, section, key);
    if (place.key >= 0) {
        lines[place.key].text = entry;
    } else if (place.section >= 0) {
        if (lines[place.lastKey].end.isEmpty())
            lines[place.lastKey].end = end;
        lines.insert(place.lastKey + 1, {entry, end});
    } else {
        if (!lines.isEmpty() && lines.last().end.isEmpty())
            lines.last().end = end;
        lines.append({'[' + Encode(Trimmed(section)) + ']', end});
        lines.append({entry, end});
    }

    // A temporary file, synced, renamed into place: a crash never leaves
    // half a file.
    try {
        FileReplacement file(m_path);
        file.Write(JoinLines(lines));
        file.Commit();
    } catch (const Exception &) {
        ThrowCannotWrite(m_path);
    }
}

bool IniFile::ReadBool(const QString &section, const QString &key, bool def) const
{
    bool ok = false;
    const bool flag = ParseWholeNumberFlag(ReadString(section, key, QString()), &ok);
    return ok ? flag : def;
}

void IniFile::WriteBool(const QString &section, const QString &key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool ParseWholeNumberFlag(const QString &text, bool *ok)
{
    QStringView digits(text);
    if (digits.startsWith(u'+') || digits.startsWith(u'-'))
        digits = digits.mid(1);
    bool hex = true;
    if (digits.startsWith(u'$'))
        digits = digits.mid(1);
    else if (digits.startsWith(u"0x", Qt::CaseInsensitive))
        digits = digits.mid(2);
    else
        hex = false;

    bool nonZero = false;
    for (QChar ch : digits) {
        const char16_t c = ch.unicode();
        const bool digit = (c >= u'0' && c <= u'9') || (hex && ((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')));
        if (!digit) {
            *ok = false;
            return false;
        }
        nonZero = nonZero || c != u'0';
    }
    *ok = !digits.isEmpty();
    return *ok && nonZero;
}
