#include "catalogue/SpreadsheetImport.h"

#include "catalogue/Categories.h"
#include "catalogue/TextRules.h"

#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <algorithm>

#include "catalogue/CodePage.h"
#include "catalogue/FilmTable.h"
#include "catalogue/MemoFile.h"
#include "catalogue/PosixFile.h"
#include "catalogue/RawTable.h"
#include "catalogue/Table.h"
#include "platform/Exception.h"

namespace SpreadsheetImport {

namespace {

// Far above any catalogue (the export of 100 000 films is some 10 MB, and a
// CSV with a long description for each of them stays under 100 MB), and low
// enough that the text, which takes twice the bytes once decoded, and its
// fields stay within the memory of a modest machine.
constexpr qint64 kMaxFileBytes = qint64(256) << 20;

const QString kExportHeader = QStringLiteral("Titre Film \t Qualité Globale \t Son/Image \t Type \t "
                                             "Disponibilité \t Rangement");
const QString kNoDescription = QStringLiteral("Description non disponible pour le moment !");

// A name as a person may spell it: no case, no accents, no blanks or signs.
QString Folded(const QString &text)
{
    QString out;
    for (QChar c : text.normalized(QString::NormalizationForm_D))
        if (c.isLetterOrNumber())
            out += c.toLower();
    return out;
}

QString ColumnFor(const QString &heading)
{
    static const QHash<QString, QString> names = {
        {"titre", "Film"},          {"film", "Film"},        {"titrefilm", "Film"},
        {"titredufilm", "Film"},    {"qualite", "Qualiter"}, {"qualiteglobale", "Qualiter"},
        {"qualiter", "Qualiter"},   {"sonimage", "ImgSon"},  {"imageson", "ImgSon"},
        {"imgson", "ImgSon"},       {"type", "Type"},        {"categorie", "Type"},
        {"disponibilite", "Dispo"}, {"pretea", "Dispo"},     {"dispo", "Dispo"},
        {"rangement", "Ranger"},    {"ranger", "Ranger"},    {"description", "Descrip"},
        {"descrip", "Descrip"},     {"affiche", "Affiche"},
    };
    return names.value(Folded(heading));
}

// Calls visit(start, end) for each line of `text`, its end left out. A line
// ends at LF, CR LF or a lone CR: the decoder and the readers below count
// lines alike, so that a line number means the same to all of them.
template <typename Text, typename Visit>
void ForEachLine(const Text &text, Visit visit)
{
    const qsizetype size = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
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
    ForEachLine(bytes, [&](qsizetype start, qsizetype end) {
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
    ForEachLine(bytes, [&](qsizetype start, qsizetype end) {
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

struct RawRow
{
    int line;   // first and last lines of the file it takes
    int last;
    QStringList fields;
};

// The export's own lines: " \t " between fields, a blank before every
// record line's end; values are as the table holds them, never quoted.
QVector<RawRow> SplitExport(const QString &text)
{
    QVector<RawRow> rows;
    int line = 0;
    ForEachLine(text, [&](qsizetype start, qsizetype end) {
        ++line;
        if (line == 1 || start == end)
            return;
        QStringList fields = text.mid(start, end - start).split(QLatin1Char('\t'));
        for (int f = 0; f < fields.size(); ++f) {
            if (f > 0 && fields[f].startsWith(QLatin1Char(' ')))
                fields[f].remove(0, 1);
            if (fields[f].endsWith(QLatin1Char(' ')))
                fields[f].chop(1);
        }
        rows.append({line, line, fields});
    });
    return rows;
}

// CSV as spreadsheets write it: fields in double quotes may hold the
// separator, quotes (doubled) and line ends.
QVector<RawRow> SplitDelimited(const QString &text, QChar separator)
{
    QVector<RawRow> rows;
    rows.reserve(text.count(QLatin1Char('\n')) + 1);
    RawRow row{1, 1, {}};
    QString field;
    bool quoted = false, wasQuoted = false;
    int line = 1, quoteLine = 0;
    const auto endField = [&] {
        row.fields.append(field);
        field.clear();
        wasQuoted = false;
    };
    const auto endRow = [&](int last) {
        endField();
        row.last = last;
        const qsizetype width = row.fields.size();
        rows.append(std::move(row));
        row = RawRow{line, line, {}};
        row.fields.reserve(width);
    };
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"'))
                    field += text[++i];
                else
                    quoted = false;
            } else {
                int end = i;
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
            int end = i + 1;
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
    // Read on, the rest of the file would be one value: every film after the
    // quote would be lost in it without a word.
    if (quoted)
        throw Exception(QStringLiteral("Ligne %1 : un guillemet ouvert à cette ligne n'est jamais fermé ; "
                                       "fichier refusé, rien n'est importé")
                            .arg(quoteLine));
    if (!field.isEmpty() || !row.fields.isEmpty() || wasQuoted)
        endRow(line);
    // Blank lines hold no film.
    QVector<RawRow> kept;
    kept.reserve(rows.size());
    for (RawRow &r : rows) {
        bool blank = true;
        for (const QString &f : r.fields)
            blank = blank && f.trimmed().isEmpty();
        if (!blank)
            kept.append(std::move(r));
    }
    return kept;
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

bool Quality(const QString &given, QString *number)
{
    static const QStringList numbers = {"1", "2", "3", "4"};
    static const QStringList stars = {"*", "**", "***", "****"};
    const QString t = given.trimmed();
    for (int n = 0; n < 4; ++n)
        if (t == numbers[n] || t == stars[n]) {
            *number = numbers[n];
            return true;
        }
    return false;
}

// One of the box's items, whatever the case, accents or blanks typed. A long
// list repeats the same few texts: each is folded once.
bool Item(const QString &given, const QStringList &items, QString *item)
{
    static QHash<const QStringList *, QHash<QString, QString>> known;
    QHash<QString, QString> &answers = known[&items];
    auto found = answers.constFind(given);
    if (found == answers.constEnd()) {
        QString match;
        const QString folded = Folded(given);
        for (const QString &candidate : items)
            if (Folded(candidate) == folded)
                match = candidate;
        found = answers.insert(given, match);
    }
    *item = found.value();
    return !item->isEmpty();
}

const QStringList &Sources()
{
    static const QStringList items = {"DVD Rip", "Screemer", "DVD Rip / Son Screemer"};
    return items;
}

// Descriptions keep CR LF line ends, as the windows write them.
QString WithCrLf(const QString &text)
{
    if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString out = text;
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    out.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return out;
}

// The start of a value, to name it in a message.
QString Excerpt(const QString &value)
{
    QString first = value.section(QLatin1Char('\r'), 0, 0).section(QLatin1Char('\n'), 0, 0);
    if (first.size() > 40)
        first = first.left(40) + QStringLiteral("…");
    else if (first.size() < value.size())
        first += QStringLiteral("…");
    return first;
}

// "3", "3 et 7", "3, 5 et 7".
QString Enumeration(const QVector<int> &numbers)
{
    QStringList texts;
    for (int n : numbers)
        texts.append(QString::number(n));
    const QString last = texts.takeLast();
    return texts.isEmpty() ? last : texts.join(QStringLiteral(", ")) + QStringLiteral(" et ") + last;
}

// The numbers (from 1, as the check counts them) of the live records that
// hold each of `titles`.
QHash<QString, QVector<int>> RecordsTitled(const RawTable &raw, const QSet<QString> &titles)
{
    QHash<QString, QVector<int>> found;
    const DbfHeader &header = raw.Header();
    const int film = header.FieldIndex(QStringLiteral("Film"));
    if (film < 0)
        return found;
    for (int r = 0; r < raw.RecordsReadable(); ++r) {
        const char *record = raw.Record(r);
        if (RawTable::IsDeleted(record))
            continue;
        const QString title = raw.Text(record, header.fields[film]);
        if (titles.contains(title))
            found[title].append(r + 1);
    }
    return found;
}

}   // namespace

Sheet Read(const QString &path)
{
    return Parse(PosixFile::ReadWhole(path, kMaxFileBytes, QStringLiteral("Le fichier à importer")), path);
}

Sheet Parse(const QByteArray &bytes, const QString &name)
{
    Sheet sheet;
    const Decoded decoded = Decode(bytes);
    sheet.encoding = decoded.encoding;
    const QString &text = decoded.text;
    qsizetype headerEnd = 0;
    while (headerEnd < text.size() && text[headerEnd] != u'\n' && text[headerEnd] != u'\r')
        ++headerEnd;
    const QString headerLine = text.left(headerEnd);
    if (headerLine.trimmed().isEmpty())
        throw Exception(QStringLiteral("Le fichier « %1 » n'a pas de ligne d'en-tête (noms des colonnes)").arg(name));

    QVector<RawRow> rows;
    QStringList headings;
    if (headerLine == kExportHeader) {
        rows = SplitExport(text);
        headings = kExportHeader.split(QStringLiteral(" \t "));
    } else {
        rows = SplitDelimited(text, GuessSeparator(headerLine));
        headings = rows.isEmpty() ? QStringList() : rows.takeFirst().fields;
    }
    for (const QString &heading : headings) {
        const QString column = ColumnFor(heading);
        if (column.isEmpty() && !heading.trimmed().isEmpty())
            throw Exception(QStringLiteral("Ligne 1 : la colonne « %1 » est inconnue (colonnes reconnues : Titre, "
                                           "Qualité, Son/Image, Catégorie, Disponibilité ou Prêté à, Rangement, "
                                           "Description, Affiche)")
                                .arg(heading.trimmed()));
        if (!column.isEmpty() && sheet.columns.contains(column))
            throw Exception(QStringLiteral("Ligne 1 : la colonne « %1 » figure deux fois").arg(heading.trimmed()));
        sheet.columns.append(column);
    }
    if (!sheet.columns.contains(QStringLiteral("Film")))
        throw Exception(QStringLiteral("Ligne 1 : le fichier « %1 » n'a pas de colonne Titre").arg(name));

    sheet.rows.reserve(rows.size());
    for (RawRow &raw : rows) {
        if (const int broken = UnreadableLine(decoded.unreadable, raw.line, raw.last)) {
            sheet.refused.append(
                {raw.line, broken == raw.line
                               ? QStringLiteral("caractères illisibles en UTF-8")
                               : QStringLiteral("caractères illisibles en UTF-8 à la ligne %1").arg(broken)});
            continue;
        }
        bool extra = false;
        for (int f = 0; f < raw.fields.size(); ++f)
            if (f >= sheet.columns.size() || sheet.columns[f].isEmpty())
                extra = extra || !raw.fields[f].trimmed().isEmpty();
        if (extra)
            sheet.refused.append({raw.line, QStringLiteral("valeur hors des colonnes de l'en-tête")});
        else
            sheet.rows.append({raw.line, std::move(raw.fields)});
    }
    return sheet;
}

Plan Prepare(const Sheet &sheet, Table &table, const QString &dbfPath, const QString &startDir, bool replace)
{
    // The columns in the order of Film::Values and FilmTable::ColumnNames.
    enum {
        kFilm,
        kAffiche,
        kDescrip,
        kType,
        kRanger,
        kImgSon,
        kQualiter,
        kDispo,
        kColumns
    };
    int at[kColumns];
    for (int c = 0; c < kColumns; ++c)
        at[c] = int(sheet.columns.indexOf(FilmTable::ColumnNames()[c]));

    // A row's value as the Add window stores it: composed, and one-line ones
    // without trailing blanks; a poster's path as it names the file. Empty
    // when the file has no such column.
    const auto given = [&](const Row &row, int c) {
        const int f = at[c];
        if (f < 0 || f >= row.fields.size())
            return QString();
        if (c == kDescrip)
            return WithCrLf(row.fields[f].normalized(QString::NormalizationForm_C));
        if (c == kAffiche)
            return TextRules::WithoutTrailingBlanks(row.fields[f]);
        return TextRules::Stored(row.fields[f]);
    };

    // The films already there: the number of records that hold each title
    // the file names, and the film itself when it may be replaced (it keeps
    // what the file does not say); locations with their titles.
    QSet<QString> named;
    named.reserve(sheet.rows.size());
    for (const Row &row : sheet.rows)
        named.insert(given(row, kFilm));
    QHash<QString, int> holders;
    QHash<QString, QString> placeOwners;
    {
        table.First();
        Field film = table.FieldByName("Film");
        Field ranger = table.FieldByName("Ranger");
        placeOwners.reserve(table.RecordCount());
        for (; !table.Eof(); table.Next()) {
            const QString title = film.AsString();
            placeOwners.insert(ranger.AsString(), title);
            if (named.contains(title))
                ++holders[title];
        }
    }
    const RawTable raw(dbfPath);
    if (!raw.HeaderOk())
        throw Exception(raw.HeaderError());
    const DbfHeader &header = raw.Header();
    QSet<QString> shared;   // titles of several records
    for (auto h = holders.cbegin(); h != holders.cend(); ++h)
        if (h.value() > 1)
            shared.insert(h.key());
    const QHash<QString, QVector<int>> sharers =
        shared.isEmpty() ? QHash<QString, QVector<int>>() : RecordsTitled(raw, shared);

    Plan plan;
    plan.refused = sheet.refused;
    plan.records.reserve(sheet.rows.size());
    QHash<QString, int> titleLines;   // in the file, accepted so far
    QHash<QString, int> placeLines;
    titleLines.reserve(sheet.rows.size());
    placeLines.reserve(sheet.rows.size());

    const QString noPoster = startDir + "/image/logo.jpg";
    static const QString noPlace = QStringLiteral("?");
    QVector<int> fieldIndex;   // of each of the film's values
    for (const QString &name : FilmTable::ColumnNames())
        fieldIndex.append(header.FieldIndex(name));
    QByteArray bytes;

    for (const Row &row : sheet.rows) {
        const auto refuse = [&](const QString &reason) { plan.refused.append({row.line, reason}); };
        const QString title = given(row, kFilm);
        if (title.isEmpty()) {
            refuse(QStringLiteral("titre manquant"));
            continue;
        }
        if (titleLines.contains(title)) {
            refuse(QStringLiteral("le titre « %1 » figure déjà à la ligne %2")
                       .arg(title, QString::number(titleLines[title])));
            continue;
        }
        const int holding = holders.value(title);
        if (holding > 0 && !replace) {
            plan.skipped.append({row.line, QStringLiteral("le film « %1 » existe déjà ; ligne ignorée (--replace "
                                                          "pour le remplacer)")
                                               .arg(title)});
            continue;
        }
        // Replacing them all with one film would lose the others.
        if (holding > 1) {
            const QVector<int> records = sharers.value(title);
            refuse(QStringLiteral("le titre « %1 » est celui de %2 films du catalogue%3 : ligne refusée, rien "
                                  "n'est remplacé")
                       .arg(title)
                       .arg(holding)
                       .arg(records.isEmpty() ? QString() : QStringLiteral(" (fiches %1)").arg(Enumeration(records))));
            continue;
        }
        const bool exists = holding == 1;

        // A replaced film starts as it is stored, a new one empty. The file's
        // columns then give their values; an empty cell gives none where a
        // film cannot have an empty value (the replaced film keeps its own,
        // a new one takes the Add window's "none"), but it is a value for the
        // category (none) and the loan (at home).
        // A value left null is kept from the record (Table::PostAll): the
        // stored film is never read for it.
        Film film;
        bool fromFile[kColumns] = {};
        const auto take = [&](int c, QString *into, const QString &none) {
            const QString value = given(row, c);
            if (!value.isEmpty()) {
                *into = value;
                fromFile[c] = true;
            } else if (!exists) {
                *into = none;
            }
        };
        film.Film = title;
        fromFile[kFilm] = true;
        take(kRanger, &film.Ranger, noPlace);
        take(kDescrip, &film.Descrip, kNoDescription);
        take(kAffiche, &film.Affiche, noPoster);
        if (at[kDispo] >= 0) {
            film.Dispo = given(row, kDispo);
            fromFile[kDispo] = true;
            // "Dispo" in the export is a film at home.
            if (film.Dispo.compare(QLatin1String("Dispo"), Qt::CaseInsensitive) == 0)
                film.Dispo.clear();
        }

        const QString &location = film.Ranger;
        // An empty one is none given (another tool's), as "?" is none.
        if (location != noPlace && !location.isEmpty()) {
            const auto owner = placeOwners.constFind(location);
            if (owner != placeOwners.constEnd() && owner.value() != title) {
                refuse(QStringLiteral("un film est déjà rangé à l'emplacement « %1 » (« %2 »)")
                           .arg(location, owner.value()));
                continue;
            }
            if (placeLines.contains(location)) {
                refuse(QStringLiteral("l'emplacement « %1 » est déjà celui de la ligne %2")
                           .arg(location, QString::number(placeLines[location])));
                continue;
            }
        }
        const QString givenQuality = given(row, kQualiter), givenSource = given(row, kImgSon);
        if ((!givenQuality.isEmpty() || !exists) && !Quality(givenQuality, &film.Qualiter)) {
            refuse(givenQuality.isEmpty()
                       ? QStringLiteral("qualité manquante")
                       : QStringLiteral("qualité « %1 » invalide (1 à 4, ou * à ****)").arg(givenQuality));
            continue;
        }
        if ((!givenSource.isEmpty() || !exists) && !Item(givenSource, Sources(), &film.ImgSon)) {
            refuse(givenSource.isEmpty()
                       ? QStringLiteral("son/image manquant")
                       : QStringLiteral("son/image « %1 » inconnu (DVD Rip, Screemer ou DVD Rip / Son Screemer)")
                             .arg(givenSource));
            continue;
        }
        if (at[kType] >= 0) {
            const QString givenCategory = given(row, kType);
            film.Type = QLatin1String("");   // empty, not null: no category
            if (!givenCategory.isEmpty() && !Item(givenCategory, ::Categories(), &film.Type)) {
                refuse(QStringLiteral("catégorie « %1 » inconnue").arg(givenCategory));
                continue;
            }
        }
        if (at[kDispo] >= 0 && film.Dispo.isNull())
            film.Dispo = QLatin1String("");   // at home

        // What the file brings must fit the table and be harmless; a value
        // kept from the record is already there.
        QString problem;
        const QStringList values = film.Values();
        for (int c = 0; c < values.size() && problem.isEmpty(); ++c) {
            const int index = fieldIndex[c];
            if (index < 0 || (exists && !fromFile[c]))
                continue;
            const DbfField &f = header.fields[index];
            const QString &text = values[c];
            QString bad;
            bytes.resize(text.size());
            if (TextRules::HasControl(text, f.IsMemo()))
                problem = QStringLiteral("caractère de contrôle dans la colonne %1").arg(f.name);
            else if (fromFile[c] && TextRules::LooksLikeFormula(text))
                problem = QStringLiteral("la valeur « %1 » de la colonne %2 serait prise pour une formule par un "
                                         "tableur (elle commence par « %3 »)")
                              .arg(Excerpt(text), f.name, text.trimmed().left(1));
            else if (!header.codePage.EncodeInto(text, bytes.data(), &bad))
                problem = QStringLiteral("le caractère « %1 » de la colonne %2 n'existe pas dans le jeu de "
                                         "caractères de la table (%3)")
                              .arg(bad, f.name, header.codePage.Name());
            else if (!f.IsMemo() && bytes.size() > f.length)
                problem = QStringLiteral("la colonne %1 dépasse %2 caractères").arg(f.name).arg(f.length);
            else if (f.IsMemo() && bytes.size() > MemoFile::kMaxText)
                problem =
                    QStringLiteral("le texte de la colonne %1 dépasse %2 Mo").arg(f.name).arg(MemoFile::kMaxText >> 20);
            else if (f.IsMemo() && (bytes.contains('\x1A') || bytes.contains('\x1F')))
                problem = QStringLiteral("caractère de contrôle dans la colonne %1").arg(f.name);
        }
        if (!problem.isEmpty()) {
            refuse(problem);
            continue;
        }
        titleLines.insert(title, row.line);
        if (location != noPlace && !location.isEmpty())
            placeLines.insert(location, row.line);
        if (exists)
            plan.replaced.append(title);
        plan.records.append(std::move(film));
    }
    return plan;
}

}   // namespace SpreadsheetImport
