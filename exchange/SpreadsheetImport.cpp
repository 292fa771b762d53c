#include "exchange/SpreadsheetImport.h"

#include "catalogue/Categories.h"
#include "catalogue/TextRules.h"
#include "dbase/ValueEncoder.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <unistd.h>
#include <utility>

#include "exchange/CsvReader.h"
#include "exchange/ExchangeFile.h"
#include "catalogue/FilmTable.h"
#include "dbase/MemoFile.h"
#include "files/PosixFile.h"
#include "dbase/RawTable.h"
#include "catalogue/Table.h"
#include "platform/Exception.h"

namespace SpreadsheetImport {

namespace {

// Far above any catalogue (the export of 100 000 films is some 10 MB, and a
// CSV with a long description for each of them stays under 100 MB), and low
// enough that the text, which takes twice the bytes once decoded, and its
// fields stay within the memory of a modest machine.
constexpr qint64 kMaxFileBytes = qint64(256) << 20;
// A backup is restored whatever its size: its descriptions may be of 16 MB
// each. Rows keeps the ends of its values in 32 bits.
constexpr qint64 kMaxExchangeBytes = qint64(std::numeric_limits<quint32>::max());

constexpr qsizetype kLongestHeading = 100;

// Rows by a hash of a key: the last row of each hash, and for each row the
// one of the same hash before it. A multi-valued hash would allocate a node
// for every row of a large list.
class RowsByHash
{
public:
    explicit RowsByHash(qsizetype rows) : m_before(size_t(rows), -1) { m_last.reserve(rows); }
    void Insert(size_t hash, qsizetype row)
    {
        qsizetype &last = m_last[hash];
        m_before[size_t(row)] = last - 1;
        last = row + 1;
    }
    // Each row of `hash`, the latest first, until `stop` returns true; the
    // row it stopped at, or -1.
    template <typename Stop>
    qsizetype Find(size_t hash, Stop &&stop) const
    {
        for (qsizetype row = m_last.value(hash) - 1; row >= 0; row = m_before[size_t(row)]) {
            if (stop(row))
                return row;
        }
        return -1;
    }

private:
    QHash<size_t, qsizetype> m_last;   // the row plus one, 0 for none
    std::vector<qsizetype> m_before;
};

const QString kExportHeader = QStringLiteral("Titre Film \t Qualité Globale \t Son/Image \t Type \t "
                                             "Disponibilité \t Rangement");

// The names that lists give each column, in French and English, folded.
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
            {"Type", {"type", "categorie", "categories", "genre", "genres", "category", "categories", "categ"}},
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
        QHash<QString, QString> all;
        for (const auto &column : columns)
            for (const QString &name : column.second)
                all.insert(name, QString::fromLatin1(column.first));
        return all;
    }();
    return names.value(Folded(heading));
}

// A rating as lists write it: a number (decimal point or comma), a
// fraction N/M, or stars (★ as *, ½ a half; ☆ an empty star, which gives
// the scale).
struct Rating
{
    enum Kind {
        None,
        Number,
        Fraction,
        Unreadable
    } kind = None;
    double value = 0;
    double scale = 0;   // of a fraction, or of stars with empty ones
};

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
    if (slash > 0) {
        if (ReadNumber(t.left(slash), &r.value) && ReadNumber(t.mid(slash + 1), &r.scale) && r.scale > 0
            && r.value <= r.scale) {
            r.kind = Rating::Fraction;
            return r;
        }
        r.kind = Rating::Unreadable;
        return r;
    }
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
    r.value = full + 0.5 * half;
    if (empty > 0) {
        r.kind = Rating::Fraction;
        r.scale = full + half + empty;
    } else {
        r.kind = Rating::Number;
    }
    return r;
}

// The scale of a column's plain numbers, from its highest: up to 4 as is,
// then 5, 10 or 100 (a number above 100 is on no scale).
double ScaleOf(double highest)
{
    for (const double scale : {4.0, 5.0, 10.0})
        if (highest <= scale)
            return scale;
    return 100;
}

// "1" to "4", or empty for no rating (0).
QString Quality(double value, double scale)
{
    if (value <= 0)
        return QString();
    // Halves round up; the small margin keeps 2.5 from becoming 2.4999...
    const int quality = int(std::floor(4.0 * value / scale + 0.5 + 1e-9));
    return QString::number(std::clamp(quality, 1, 4));
}

// The category or source that a cell stands for: the whole cell first,
// then each of the genres it lists ("Action, Thriller", "Action/Thriller"),
// the first that maps.
QString Mapped(const QString &cell, QString (*of)(const QString &), bool byWords)
{
    const QString whole = of(Folded(cell));
    if (!whole.isEmpty())
        return whole;
    static const QRegularExpression lists(QStringLiteral("[,/|;&+]"));
    static const QRegularExpression words(QStringLiteral("[,/|;&+\\s]"));
    for (const QString &piece : cell.split(byWords ? words : lists, Qt::SkipEmptyParts)) {
        const QString item = of(Folded(piece));
        if (!item.isEmpty())
            return item;
    }
    return QString();
}

bool IsWebAddress(const QString &path)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return scheme.match(path).hasMatch() || path.startsWith(QLatin1String("www."), Qt::CaseInsensitive);
}

// "a", "a et b", "a, b et c".
QString Listed(QStringList texts)
{
    const QString last = texts.takeLast();
    return texts.isEmpty() ? last : texts.join(QStringLiteral(", ")) + QStringLiteral(" et ") + last;
}

// "« a », « b » et « c »".
QString Names(const QStringList &names)
{
    QStringList quoted;
    for (const QString &name : names)
        quoted << QStringLiteral("« %1 »").arg(name);
    return Listed(quoted);
}

QString Films(int count)
{
    return count == 1 ? QStringLiteral("1 film") : QStringLiteral("%1 films").arg(count);
}

// Descriptions keep CR LF line ends, as the windows write them.
QString WithCrLf(const QString &text)
{
    // Nearly always every line already ends in CR LF, or there is one line.
    bool lone = false;
    for (qsizetype i = 0; i < text.size() && !lone; ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r'))
            lone = i + 1 == text.size() || text[i + 1] != QLatin1Char('\n');
        else if (c == QLatin1Char('\n'))
            lone = i == 0 || text[i - 1] != QLatin1Char('\r');
    }
    if (!lone)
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
    return Listed(texts);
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
    const QString what = QStringLiteral("Le fichier à importer");
    const auto limitFor = [](QByteArrayView start) {
        return ExchangeFile::StartsLikeOne(start) ? kMaxExchangeBytes : kMaxFileBytes;
    };
    Sheet sheet;
    if (path == QLatin1String("-")) {
        const QString name = QStringLiteral("(entrée standard)");
        // Its start says how much may follow: a pipe cannot be read twice.
        QByteArray start(ExchangeFile::HeaderBytes(), Qt::Uninitialized);
        qsizetype got = 0;
        bool ended = false;
        while (got < start.size() && !ended) {
            const ssize_t n = ::read(STDIN_FILENO, start.data() + got, size_t(start.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                break;   // said by the reading of the rest
            ended = n == 0;
            got += n;
        }
        start.truncate(got);
        QByteArray bytes = ended ? start : start + PosixFile::ReadStream(STDIN_FILENO, limitFor(start), what, name);
        sheet = Parse(std::move(bytes), name);
        sheet.folder = QDir::currentPath();
    } else {
        PosixFile file;
        file.OpenForReading(path);
        sheet = Parse(file.ReadAll(limitFor(file.ReadAt(0, ExchangeFile::HeaderBytes())), what), path);
        sheet.folder = QFileInfo(path).absolutePath();
    }
    sheet.name = path;
    return sheet;
}

Sheet Parse(QByteArray bytes, const QString &name)
{
    // The bytes go once decoded: a backup may be of hundreds of megabytes.
    const qsizetype size = bytes.size();
    const qsizetype lines = qsizetype(std::count(bytes.cbegin(), bytes.cend(), '\n')) + 1;
    Sheet sheet;
    sheet.name = name;
    sheet.folder = QDir::currentPath();
    const CsvReader reader(std::move(bytes));
    sheet.encoding = reader.Encoding();
    const int headerLine = reader.HeaderLine();
    const QString header = reader.HeaderText();
    if (header.trimmed().isEmpty())
        throw Exception(QStringLiteral("Le fichier « %1 » n'a pas de ligne d'en-tête (noms des colonnes)").arg(name));
    sheet.crLf = reader.CrLf();
    // The export's header holds tabs: the reader takes the tab for it.
    sheet.separator = reader.Separator();

    // The header's names give the columns; each row after it is checked and
    // kept as soon as it is read.
    const auto takeHeadings = [&](const QStringList &headings) {
        for (int h = 0; h < headings.size(); ++h) {
            QString heading = headings[h].trimmed();
            if (heading.isEmpty())
                heading = QStringLiteral("Colonne %1").arg(h + 1);
            // A name goes into descriptions and messages: one of pages is a
            // line of data, not a header.
            if (heading.size() > kLongestHeading)
                throw Exception(QStringLiteral("Ligne %1 : la colonne %2 a un nom de plus de %3 caractères (« %4 ») : "
                                               "la première ligne doit donner les noms des colonnes")
                                    .arg(headerLine)
                                    .arg(h + 1)
                                    .arg(kLongestHeading)
                                    .arg(Excerpt(heading)));
            const QString column = ColumnFor(heading);
            // A second column for the same value ("Comments" and "Plot") is
            // kept in the description with the other columns, not lost.
            sheet.columns.append(sheet.columns.contains(column) ? QString() : column);
            sheet.headings.append(heading);
        }
        // A row per line at most, and no more bytes than the file's (three
        // for two of a code page's accented letters in UTF-8).
        sheet.rows.Reserve(lines, sheet.columns.size(), size + size / 2);
        if (!sheet.columns.contains(QStringLiteral("Film")))
            throw Exception(
                QStringLiteral("Ligne %1 : le fichier « %2 » n'a pas de colonne Titre (ni Title, Film, Nom)")
                    .arg(headerLine)
                    .arg(name));
    };
    const auto takeRow = [&](const CsvReader::Row &row) {
        if (row.fault.isEmpty())
            sheet.rows.Append(row.line, row.cells);
        else
            sheet.refused.append({row.line, row.fault});
    };
    bool first = true;
    if (header == kExportHeader && headerLine == 1) {
        sheet.layout = Layout::Export;
        takeHeadings(kExportHeader.split(QStringLiteral(" \t ")));
        // Its own lines: " \t " between values, a blank before every record
        // line's end; values are as the table holds them, never quoted.
        reader.Read(CsvReader::Quoting::None, [&](CsvReader::Row &row) {
            if (std::exchange(first, false))
                return;
            for (int f = 0; f < row.cells.size(); ++f) {
                QString &cell = row.cells[f];
                if (f > 0 && cell.startsWith(QLatin1Char(' ')))
                    cell.remove(0, 1);
                if (cell.endsWith(QLatin1Char(' ')))
                    cell.chop(1);
            }
            takeRow(row);
        });
    } else {
        reader.Read(CsvReader::Quoting::Quoted, [&](CsvReader::Row &row) {
            if (!std::exchange(first, false)) {
                takeRow(row);
                return;
            }
            if (row.cells == ExchangeFile::Headings())
                sheet.layout = Layout::Exchange;
            else if (ExchangeFile::IsGarbledHeading(row.cells))
                // Taken for a list, its garbled values would come in as films.
                throw Exception(QStringLiteral("Le fichier « %1 » est une sauvegarde de Filmorel qu'un tableur a "
                                               "ouverte en Windows-1252 puis enregistrée : ses accents sont "
                                               "abîmés (« %2 »). Importez la sauvegarde d'origine, ou rouvrez-la "
                                               "dans le tableur en choisissant le jeu de caractères UTF-8")
                                    .arg(name, row.cells.value(1).trimmed()));
            takeHeadings(row.cells);
        });
        if (first)
            takeHeadings({});
    }
    return sheet;
}

void Rows::Reserve(qsizetype rows, qsizetype values, qsizetype bytes)
{
    m_bytes.reserve(bytes);
    m_ends.reserve(size_t(rows) * size_t(values));
    m_first.reserve(size_t(rows));
    m_lines.reserve(size_t(rows));
}

void Rows::Append(int line, const QStringList &fields)
{
    m_first.push_back(quint32(m_ends.size()));
    for (const QString &field : fields) {
        m_bytes += field.toUtf8();
        // A file is at most a few hundred megabytes: its values fit.
        m_ends.push_back(quint32(m_bytes.size()));
    }
    m_lines.push_back(line);
}

QString Rows::Field(qsizetype row, int field) const
{
    const size_t first = m_first[size_t(row)];
    const size_t end = size_t(row) + 1 < m_first.size() ? m_first[size_t(row) + 1] : m_ends.size();
    if (field < 0 || first + size_t(field) >= end)
        return QString();
    const size_t at = first + size_t(field);
    const quint32 from = at == 0 ? 0 : m_ends[at - 1];
    return QString::fromUtf8(m_bytes.constData() + from, qsizetype(m_ends[at] - from));
}

void Rows::clear()
{
    *this = Rows();
}

Plan Prepare(const Sheet &sheet, Table &table, const QString &dbfPath, const QString &startDir, const Options &options)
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
    const bool exchange = sheet.layout == Layout::Exchange;
    int at[kColumns];
    for (int c = 0; c < kColumns; ++c)
        at[c] = int(sheet.columns.indexOf(FilmTable::ColumnNames()[c]));
    QVector<int> others;   // columns kept in the description
    for (int f = 0; f < sheet.columns.size(); ++f)
        if (sheet.columns[f].isEmpty())
            others.append(f);

    Plan plan;
    plan.refused = sheet.refused;

    // What the file's columns are taken for.
    if (exchange) {
        plan.decisions << QStringLiteral("Fichier d'échange de Filmorel : chaque valeur est reprise telle quelle.");
    } else {
        QStringList understood, kept;
        for (int f = 0; f < sheet.columns.size(); ++f) {
            if (sheet.columns[f].isEmpty())
                kept << sheet.headings[f];
            else
                // Named as the exchange file's header names it.
                understood << QStringLiteral("« %1 » → %2")
                                  .arg(sheet.headings[f], ExchangeFile::Headings()
                                                              .at(ExchangeFile::Columns().indexOf(sheet.columns[f]))
                                                              .toLower());
        }
        plan.decisions << QStringLiteral("Colonnes lues : %1.").arg(understood.join(QStringLiteral(", ")));
        if (!kept.isEmpty())
            plan.decisions << (options.ignoreUnknown
                                   ? QStringLiteral("Colonnes ignorées (--ignore-unknown) : %1.").arg(Names(kept))
                                   : QStringLiteral("Colonnes ajoutées à la description (« colonne : valeur ») : "
                                                    "%1.")
                                         .arg(Names(kept)));
    }
    if (options.ignoreUnknown)
        others.clear();

    // A cell as the migration reads it: without the blanks around it.
    const auto cell = [&](qsizetype row, int f) {
        const QString value = sheet.rows.Field(row, f);
        return exchange ? ExchangeFile::Unescaped(value) : value.trimmed();
    };
    const auto key = [&](const QString &text) { return exchange ? text : text.toLower(); };
    // Titles and locations in lower case, as the search types them.
    const auto cased = [&](const QString &text) {
        return exchange || options.keepCase ? TextRules::Stored(text) : TextRules::Stored(text).toLower();
    };

    // The scale of the ratings: written in a fraction, else the column's.
    double scale = 4;
    QVector<Rating> ratings;   // of each row, read once
    if (!exchange && at[kQualiter] >= 0) {
        double highest = 0;
        ratings.reserve(sheet.rows.size());
        for (qsizetype row = 0; row < sheet.rows.size(); ++row) {
            const Rating &r = ratings.emplace_back(ReadRating(cell(row, at[kQualiter])));
            if (r.kind == Rating::Number && r.value <= 100)
                highest = std::max(highest, r.value);
        }
        scale = ScaleOf(highest);
        if (scale != 4)
            plan.decisions << QStringLiteral("Qualité : notes sur %1 (la plus haute de la colonne « %2 » : %3), "
                                             "ramenées à 1 à 4.")
                                  .arg(scale)
                                  .arg(sheet.headings[at[kQualiter]])
                                  .arg(highest);
    }

    // The films already there, by title as the file names them: how many
    // records hold each, its stored title, and the description of one that
    // may get the other columns' lines; locations with their titles.
    // By a hash of the key, which a title of the catalogue is then checked
    // against exactly: a string per line would double the memory of a large
    // file.
    QSet<size_t> named;
    named.reserve(sheet.rows.size());
    for (qsizetype row = 0; row < sheet.rows.size(); ++row)
        named.insert(qHash(key(cased(cell(row, at[kFilm])))));
    QHash<QString, int> holders;
    QHash<QString, QString> storedTitles, storedTexts, placeOwners;
    {
        table.First();
        Field film = table.FieldByName("Film");
        Field ranger = table.FieldByName("Ranger");
        Field descrip = table.FieldByName("Descrip");
        placeOwners.reserve(table.RecordCount());
        for (; !table.Eof(); table.Next()) {
            const QString title = film.AsString();
            placeOwners.insert(key(ranger.AsString()), title);
            const QString k = key(title);
            if (named.contains(qHash(k))) {
                ++holders[k];
                storedTitles.insert(k, title);
                if (options.replace && !others.isEmpty())
                    storedTexts.insert(k, descrip.AsString());
            }
        }
    }
    const RawTable raw(dbfPath);
    if (!raw.HeaderOk())
        throw Exception(raw.HeaderError());
    const DbfHeader &header = raw.Header();
    QSet<QString> shared;   // titles of several records
    for (auto h = holders.cbegin(); h != holders.cend(); ++h)
        if (h.value() > 1)
            shared.insert(storedTitles.value(h.key()));
    const QHash<QString, QVector<int>> sharers =
        shared.isEmpty() ? QHash<QString, QVector<int>>() : RecordsTitled(raw, shared);

    // The rows accepted so far, by a hash of their title's and location's
    // keys; a match is confirmed on the row itself.
    RowsByHash titleRows(sheet.rows.size()), placeRows(sheet.rows.size());
    const auto earlier = [&](const RowsByHash &rows, const QString &k, int column) {
        const qsizetype found =
            rows.Find(qHash(k), [&](qsizetype row) { return key(cased(cell(row, at[column]))) == k; });
        return found < 0 ? 0 : sheet.rows.Line(found);
    };

    const QString noPoster = NoPoster(startDir);
    static const QString noPlace = QStringLiteral("?");
    QVector<int> fieldIndex;   // of each of the film's values
    for (const QString &name : FilmTable::ColumnNames())
        fieldIndex.append(header.FieldIndex(name));
    QByteArray bytes;
    const ValueEncoder encoder(header, raw.HasMemo() ? raw.MemoFormat() : header.memoKind, dbfPath);

    // What the rules made of the values, to be said once with counts.
    QMap<QPair<QString, QString>, int> categories, sources, qualities;
    QMap<QString, int> noCategory, noSource;
    int webPosters = 0, missingPosters = 0, lowered = 0, unrated = 0;

    // The rows' values, and what the rules add to a film: a poster, a
    // description "none yet".
    plan.records.Reserve(sheet.rows.size(), sheet.rows.Bytes() + sheet.rows.size() * 128);
    for (qsizetype row = 0; row < sheet.rows.size(); ++row) {
        const int line = sheet.rows.Line(row);
        QStringList reasons;
        // What this row adds to the counts, once it is accepted.
        QPair<QString, QString> quality, source, category;
        QString unsourced, uncategorised;
        bool webPoster = false, missingPoster = false;
        const QString given = cased(cell(row, at[kFilm]));
        const QString k = key(given);
        if (given.isEmpty() && !exchange) {
            plan.refused.append({line, QStringLiteral("titre manquant")});
            continue;
        }
        const int holding = holders.value(k);
        if (holding > 0 && !options.replace) {
            plan.skipped.append({line, QStringLiteral("le film « %1 » existe déjà ; ligne ignorée (--replace "
                                                      "pour le remplacer)")
                                           .arg(storedTitles.value(k))});
            continue;
        }
        // A backup may hold a title twice; anything else names one film once.
        if (const int before = earlier(titleRows, k, kFilm); before > 0 && (!exchange || holding > 0))
            reasons << QStringLiteral("le titre « %1 » figure déjà à la ligne %2").arg(given, QString::number(before));
        // Replacing them all with one film would lose the others.
        if (holding > 1) {
            const QVector<int> records = sharers.value(storedTitles.value(k));
            reasons << QStringLiteral("le titre « %1 » est celui de %2 films du catalogue%3 : ligne refusée, "
                                      "rien n'est remplacé")
                           .arg(storedTitles.value(k))
                           .arg(holding)
                           .arg(records.isEmpty() ? QString()
                                                  : QStringLiteral(" (fiches %1)").arg(Enumeration(records)));
        }
        const bool exists = holding == 1;

        // A replaced film starts as it is stored, a new one empty. The file's
        // columns then give their values; a value left null is kept from the
        // record (Table::PostAll): the stored film is never read for it.
        Film film;
        bool fromFile[kColumns] = {};
        const auto set = [&](int c, QString *into, const QString &value) {
            *into = value;
            if (into->isNull())
                *into = QLatin1String("");   // empty, not null: a value the file gives
            fromFile[c] = true;
        };
        // The same film whatever its case: it keeps its stored title.
        set(kFilm, &film.title, exists ? storedTitles.value(k) : given);

        if (exchange) {
            set(kQualiter, &film.quality, cell(row, at[kQualiter]));
            set(kImgSon, &film.source, cell(row, at[kImgSon]));
            set(kType, &film.category, cell(row, at[kType]));
            set(kDispo, &film.borrower, cell(row, at[kDispo]));
            set(kRanger, &film.location, cell(row, at[kRanger]));
            set(kAffiche, &film.poster, cell(row, at[kAffiche]));
            // A spreadsheet that saved the file again may have put LF in
            // place of the CR LF of its descriptions.
            const QString text = cell(row, at[kDescrip]);
            set(kDescrip, &film.description, sheet.crLf ? text : WithCrLf(text));
        } else {
            // Location: "?" (none) for a new film when the file gives none.
            const QString location = cased(cell(row, at[kRanger]));
            if (!location.isEmpty())
                set(kRanger, &film.location, location);
            else if (!exists)
                film.location = noPlace;

            if (at[kQualiter] >= 0) {
                const QString text = cell(row, at[kQualiter]);
                const Rating &r = ratings[row];
                const double over = r.kind == Rating::Fraction ? r.scale : scale;
                if (r.kind == Rating::Unreadable || (r.kind == Rating::Number && r.value > over))
                    reasons << QStringLiteral("qualité « %1 » illisible (un nombre, une fraction comme 8/10 ou des "
                                              "étoiles)")
                                   .arg(text);
                else if (r.kind != Rating::None && r.value > 0) {
                    set(kQualiter, &film.quality, Quality(r.value, over));
                    if (film.quality != text)
                        quality = {text, film.quality};
                }
            }
            // None given, or 0: no quality, which the Modify window asks for.
            if (!exists && film.quality.isNull())
                film.quality = QLatin1String("");

            if (at[kImgSon] >= 0) {
                const QString text = cell(row, at[kImgSon]);
                const QString item = text.isEmpty() ? QString() : Mapped(text, SourceOfMedium, true);
                if (!item.isEmpty()) {
                    set(kImgSon, &film.source, item);
                    if (item != text)
                        source = {text, item};
                } else if (!text.isEmpty()) {
                    unsourced = text;
                }
            }
            if (!exists && film.source.isNull())
                film.source = QLatin1String("");

            // An empty category cell is a film of no category.
            if (at[kType] >= 0) {
                const QString text = cell(row, at[kType]);
                const QString item = text.isEmpty() ? QString() : Mapped(text, CategoryOfGenre, false);
                if (!item.isEmpty()) {
                    set(kType, &film.category, item);
                    if (item != text)
                        category = {text, item};
                } else if (text.isEmpty()) {
                    set(kType, &film.category, QLatin1String(""));
                } else {
                    uncategorised = text;
                }
            }
            if (!exists && film.category.isNull())
                film.category = QLatin1String("");

            // "Dispo" in the button's export is a film at home, as an empty cell is.
            if (at[kDispo] >= 0) {
                const QString text = TextRules::Stored(cell(row, at[kDispo]));
                set(kDispo, &film.borrower,
                    text.compare(QLatin1String("Dispo"), Qt::CaseInsensitive) == 0 ? QLatin1String("") : text);
            } else if (!exists) {
                film.borrower = QLatin1String("");
            }

            // A poster is a picture file; a relative path starts at the file's folder.
            QString poster = cell(row, at[kAffiche]);
            if (IsWebAddress(poster)) {
                webPoster = true;
                poster.clear();
            } else if (!poster.isEmpty()) {
                poster = QDir::cleanPath(QDir(sheet.folder).absoluteFilePath(poster));
                if (!QFileInfo(poster).isFile()) {
                    missingPoster = true;
                    poster.clear();
                }
            }
            if (!poster.isEmpty())
                set(kAffiche, &film.poster, poster);
            else if (!exists)
                film.poster = noPoster;

            // The other columns' values, one "name : value" line each, after
            // the description and a blank line.
            QStringList lines;
            for (const int f : others) {
                const QString value = cell(row, f);
                if (!value.isEmpty())
                    lines << sheet.headings[f] + QStringLiteral(" : ") + value;
            }
            const QString more = WithCrLf(lines.join(QLatin1Char('\n')).normalized(QString::NormalizationForm_C));
            const QString text = WithCrLf(cell(row, at[kDescrip]).normalized(QString::NormalizationForm_C));
            const auto joined = [&](const QString &first) {
                if (more.isEmpty())
                    return first;
                if (first.isEmpty() || first == NoDescriptionYet())
                    return more;
                return first + QStringLiteral("\r\n\r\n") + more;
            };
            if (!text.isEmpty()) {
                set(kDescrip, &film.description, joined(text));
            } else if (!exists) {
                film.description = more.isEmpty() ? NoDescriptionYet() : more;
                fromFile[kDescrip] = !more.isEmpty();
            } else if (!more.isEmpty()) {
                // Imported again: the lines are not added twice.
                const QString stored = storedTexts.value(k);
                if (!stored.contains(more))
                    set(kDescrip, &film.description, joined(stored));
            }
        }

        const QString &location = film.location;
        // Two films in one place are a mistake of the file, unless it is a
        // backup being restored as it was.
        if (!exchange && location != noPlace && !location.isEmpty()) {
            const auto owner = placeOwners.constFind(key(location));
            if (owner != placeOwners.constEnd() && key(owner.value()) != k)
                reasons << QStringLiteral("un film est déjà rangé à l'emplacement « %1 » (« %2 »)")
                               .arg(location, owner.value());
            else if (const int before = earlier(placeRows, key(location), kRanger); before > 0)
                reasons << QStringLiteral("l'emplacement « %1 » est déjà celui de la ligne %2")
                               .arg(location, QString::number(before));
        }

        // What the file brings must fit the table and be harmless; a value
        // kept from the record is already there.
        const QStringList values = film.Values();
        for (int c = 0; c < values.size(); ++c) {
            const int index = fieldIndex[c];
            if (index < 0 || !fromFile[c])
                continue;
            const DbfField &f = header.fields[index];
            const QString &text = values[c];
            QString bad;
            // A restore is not data entry: the table may hold what another
            // program stored.
            if (!exchange && TextRules::HasControl(text, f.IsMemo())) {
                reasons << QStringLiteral("caractère de contrôle dans la colonne %1").arg(f.name);
                continue;
            }
            if (!exchange && TextRules::LooksLikeFormula(text)) {
                reasons << QStringLiteral("la valeur « %1 » de la colonne %2 serait prise pour une formule par un "
                                          "tableur (elle commence par « %3 »)")
                               .arg(Excerpt(text), f.name, text.trimmed().left(1));
                continue;
            }
            // The table's own check, in the report's words.
            switch (encoder.Check(index, text, &bytes, &bad)) {
            case ValueEncoder::Fault::None:
                break;
            case ValueEncoder::Fault::Character:
                reasons << QStringLiteral("le caractère « %1 » de la colonne %2 n'existe pas dans le jeu de "
                                          "caractères de la table (%3)")
                               .arg(bad, f.name, header.codePage.Name());
                break;
            case ValueEncoder::Fault::TooLong:
                reasons << QStringLiteral("la colonne %1 dépasse %2 caractères").arg(f.name).arg(f.length);
                break;
            case ValueEncoder::Fault::TooLongText:
                reasons << QStringLiteral("le texte de la colonne %1 dépasse %2 Mo")
                               .arg(f.name)
                               .arg(MemoFile::kMaxText >> 20);
                break;
            case ValueEncoder::Fault::EndsText:
                reasons << QStringLiteral("caractère de contrôle dans la colonne %1").arg(f.name);
                break;
            case ValueEncoder::Fault::NotNumber:
                reasons << QStringLiteral("la colonne %1 ne prend que des nombres (« %2 »)").arg(f.name, Excerpt(text));
                break;
            case ValueEncoder::Fault::NotText:
                reasons << QStringLiteral("la colonne %1 n'est pas une colonne de texte").arg(f.name);
                break;
            }
        }
        if (!reasons.isEmpty()) {
            plan.refused.append({line, reasons.join(QStringLiteral(" ; "))});
            continue;
        }
        titleRows.Insert(qHash(k), row);
        if (!exchange && location != noPlace && !location.isEmpty())
            placeRows.Insert(qHash(key(location)), row);
        if (exists)
            plan.replaced.append(film.title);
        else if (film.quality.isEmpty())
            ++unrated;
        if (!quality.first.isEmpty())
            ++qualities[quality];
        if (!source.first.isEmpty())
            ++sources[source];
        if (!category.first.isEmpty())
            ++categories[category];
        if (!unsourced.isEmpty())
            ++noSource[unsourced];
        if (!uncategorised.isEmpty())
            ++noCategory[uncategorised];
        webPosters += webPoster;
        missingPosters += missingPoster;
        if (!exchange && given != TextRules::Stored(cell(row, at[kFilm])))
            ++lowered;
        plan.records.Append(film);
    }

    // Each rule that changed a value, once, with the number of films.
    const auto tell = [&](const QString &what, const QMap<QPair<QString, QString>, int> &changes) {
        QStringList parts;
        for (auto c = changes.cbegin(); c != changes.cend(); ++c)
            parts << QStringLiteral("« %1 » → « %2 » (%3)").arg(c.key().first, c.key().second, Films(c.value()));
        if (!parts.isEmpty())
            plan.decisions << QStringLiteral("%1 : %2.").arg(what, parts.join(QStringLiteral(", ")));
    };
    const auto untold = [&](const QString &what, const QMap<QString, int> &values) {
        QStringList parts;
        for (auto v = values.cbegin(); v != values.cend(); ++v)
            parts << QStringLiteral("« %1 » (%2)").arg(v.key(), Films(v.value()));
        if (!parts.isEmpty())
            plan.decisions << what.arg(parts.join(QStringLiteral(", ")));
    };
    tell(QStringLiteral("Qualité"), qualities);
    if (unrated > 0 && !exchange)
        plan.decisions
            << QStringLiteral("Sans qualité (vide ou 0) : %1, à noter dans la fenêtre Modifier.").arg(Films(unrated));
    tell(QStringLiteral("Son/image"), sources);
    untold(QStringLiteral("Son/image sans correspondance, laissé vide : %1."), noSource);
    tell(QStringLiteral("Catégorie"), categories);
    untold(QStringLiteral("Catégorie sans correspondance, laissée vide (le film est sous « Tout ») : %1."), noCategory);
    if (webPosters > 0 || missingPosters > 0)
        plan.decisions << QStringLiteral("Affiche par défaut pour %1 adresse(s) web et %2 fichier(s) introuvable(s).")
                              .arg(webPosters)
                              .arg(missingPosters);
    if (lowered > 0)
        plan.decisions << QStringLiteral("Titres et emplacements mis en minuscules, comme la recherche les tape "
                                         "(%1 ; --keep-case pour les garder tels quels).")
                              .arg(Films(lowered));
    return plan;
}

}   // namespace SpreadsheetImport
