#include "exchange/SpreadsheetImport.h"

#include "catalogue/Categories.h"
#include "catalogue/TextRules.h"
#include "dbase/ValueEncoder.h"

#include <QDir>
#include <QFile>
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
#include "exchange/ImportRules.h"
#include "exchange/SheetReader.h"
#include "exchange/ExchangeFile.h"
#include "loans/BookScan.h"
#include "catalogue/FilmTable.h"
#include "dbase/MemoFile.h"
#include "files/PosixFile.h"
#include "dbase/RawTable.h"
#include "catalogue/Table.h"
#include "error/Exception.h"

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

const QString kExportHeader = QStringLiteral("Titre Film \t Qualité Globale \t Son/Image \t Type \t "
                                             "Disponibilité \t Rangement");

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
        if (DbfHeader::IsDeleted(record))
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

namespace {

// The header's names give the columns.
void TakeHeadings(Sheet &sheet, const QStringList &headings, int headerLine)
{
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
        const QString column = ImportRules::ColumnFor(heading);
        // A second column for the same value ("Comments" and "Plot") is
        // kept in the description with the other columns, not lost.
        sheet.columns.append(sheet.columns.contains(column) ? QString() : column);
        sheet.headings.append(heading);
    }
}

void NeedTitles(const Sheet &sheet, int headerLine)
{
    if (!sheet.columns.contains(QStringLiteral("Film")))
        throw Exception(QStringLiteral("Ligne %1 : le fichier « %2 » n'a pas de colonne Titre (ni Title, Film, Nom)")
                            .arg(headerLine)
                            .arg(sheet.name));
}

bool KnowsAColumn(const QStringList &headings)
{
    return std::any_of(headings.cbegin(), headings.cend(),
                       [](const QString &h) { return !ImportRules::ColumnFor(h.trimmed()).isEmpty(); });
}

// A table gives every line as many separators as its heading; a list of
// titles does not, whatever commas some of its titles hold ("Paris, Texas").
bool LinesAlike(const QByteArray &bytes, QChar separator)
{
    const char sep = char(separator.unicode());
    qsizetype first = -1, count = 0;
    bool blank = true, alike = true;
    const auto endLine = [&] {
        if (!blank) {
            if (first < 0)
                first = count;
            alike = alike && count == first;
        }
        count = 0;
        blank = true;
    };
    for (const char c : bytes) {
        if (c == '\n' || c == '\r') {
            endLine();
        } else if (c != '\0') {
            count += c == sep;
            blank = blank && (c == ' ' || c == '\t');
        }
    }
    endLine();
    return alike && first > 0;
}

void SetTitlesOnly(Sheet &sheet)
{
    sheet.layout = Layout::Titles;
    sheet.headings = {QStringLiteral("Titre")};
    sheet.columns = {QStringLiteral("Film")};
}

Sheet ParseSheet(const QByteArray &bytes, SheetReader::Kind kind, const QString &name)
{
    Sheet sheet;
    sheet.name = name;
    sheet.folder = QDir::currentPath();
    sheet.encoding =
        kind == SheetReader::Kind::Ods ? QStringLiteral("classeur .ods") : QStringLiteral("classeur .xlsx");
    sheet.crLf = false;
    bool first = true, bare = false, wide = false;
    int headerLine = 1;
    SheetReader::Read(bytes, kind, name, [&](SheetReader::Row &row) {
        if (std::exchange(first, false)) {
            headerLine = row.line;
            if (ExchangeFile::IsHeader(row.cells)) {
                sheet.layout = Layout::Exchange;
            } else if (!KnowsAColumn(row.cells)) {
                // No known heading: a list of titles, its first line one of them.
                SetTitlesOnly(sheet);
                bare = true;
                wide = row.cells.size() > 1;
                sheet.rows.Append(row.line, {row.cells.value(0)});
                return;
            }
            TakeHeadings(sheet, row.cells, row.line);
            // A title column alone: each cell is a whole title.
            if (sheet.columns == QStringList{QStringLiteral("Film")})
                sheet.layout = Layout::Titles;
            return;
        }
        if (sheet.layout == Layout::Titles) {
            wide = wide || row.cells.size() > 1;
            sheet.rows.Append(row.line, {row.cells.value(0)});
            return;
        }
        const qsizetype width = sheet.headings.size();
        bool extra = false;
        for (qsizetype f = width; f < row.cells.size(); ++f)
            extra = extra || !row.cells[f].trimmed().isEmpty();
        if (extra)
            sheet.refused.append({row.line, QStringLiteral("valeur hors des colonnes de l'en-tête")});
        else
            sheet.rows.Append(row.line, row.cells);
    });
    if (first)
        throw Exception(
            QStringLiteral("Le classeur « %1 » n'a pas de ligne d'en-tête (noms des colonnes) : sa première "
                           "feuille est vide")
                .arg(name));
    // Several columns, none of them known: a table, not a list of titles.
    if (bare && wide)
        sheet.columns = {QString()};
    NeedTitles(sheet, headerLine);
    return sheet;
}

}   // namespace

Sheet Parse(QByteArray bytes, const QString &name)
{
    // A backup is text whatever control characters its values hold.
    const SheetReader::Kind kind =
        ExchangeFile::StartsLikeOne(bytes) ? SheetReader::Kind::Text : SheetReader::KindOf(bytes);
    if (kind == SheetReader::Kind::OtherBinary)
        throw Exception(SheetReader::Refusal(bytes, name));
    if (kind != SheetReader::Kind::Text)
        return ParseSheet(bytes, kind, name);

    Sheet sheet;
    sheet.name = name;
    sheet.folder = QDir::currentPath();
    // The bytes go once decoded: a backup may be of hundreds of megabytes.
    const qsizetype size = bytes.size();
    const qsizetype lines = qsizetype(std::count(bytes.cbegin(), bytes.cend(), '\n')) + 1;
    CsvReader reader(bytes);
    sheet.encoding = reader.Encoding();
    const int headerLine = reader.HeaderLine();
    const QString header = reader.HeaderText();
    if (header.trimmed().isEmpty())
        throw Exception(QStringLiteral("Le fichier « %1 » n'a pas de ligne d'en-tête (noms des colonnes)").arg(name));
    sheet.crLf = reader.CrLf();
    // The export's header holds tabs: the reader takes the tab for it.
    sheet.separator = reader.Separator();
    // A row per line at most, and no more bytes than the file's (three for
    // two of a code page's accented letters in UTF-8).
    const auto reserve = [&] { sheet.rows.Reserve(lines, sheet.columns.size(), size + size / 2); };
    const auto takeRow = [&](const CsvReader::Row &row) {
        if (row.fault.isEmpty())
            sheet.rows.Append(row.line, row.cells);
        else
            sheet.refused.append({row.line, row.fault});
    };
    bool first = true;
    if (header == kExportHeader && headerLine == 1) {
        sheet.layout = Layout::Export;
        TakeHeadings(sheet, kExportHeader.split(QStringLiteral(" \t ")), headerLine);
        reserve();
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
        return sheet;
    }
    // A list of titles: no heading the import knows, few lines split by the
    // separator; or a title heading alone. Each line is then one title.
    QStringList headings;
    struct HeaderRead
    {};
    try {
        reader.Read(CsvReader::Quoting::Quoted, [&](CsvReader::Row &row) {
            headings = row.cells;
            if (ExchangeFile::IsGarbledHeading(headings))
                // Taken for a list, its garbled values would come in as films.
                throw Exception(QStringLiteral("Le fichier « %1 » est une sauvegarde de Filmorel qu'un tableur a "
                                               "ouverte en Windows-1252 puis enregistrée : ses accents sont "
                                               "abîmés (« %2 »). Importez la sauvegarde d'origine, ou rouvrez-la "
                                               "dans le tableur en choisissant le jeu de caractères UTF-8")
                                    .arg(name, headings.value(1).trimmed()));
            throw HeaderRead();   // the rest is read below, as the header says
        });
    } catch (const HeaderRead &) {
    }
    const bool bare = !KnowsAColumn(headings) && !ExchangeFile::IsHeader(headings)
                      && (headings.size() == 1 || !LinesAlike(bytes, sheet.separator));
    const bool titleAlone = headings.size() == 1 && ImportRules::ColumnFor(headings[0].trimmed()) == u"Film";
    bytes = QByteArray();   // the reader holds the decoded text; a backup may be large
    if (bare || titleAlone) {
        reader.SetSeparator(QChar());
        if (bare)
            SetTitlesOnly(sheet);
        else
            TakeHeadings(sheet, headings, headerLine), sheet.layout = Layout::Titles;
        reserve();
        reader.Read(CsvReader::Quoting::Quoted, [&](CsvReader::Row &row) {
            if (std::exchange(first, false) && titleAlone)
                return;
            // "No separator" is a NUL to the reader: a line holding one is
            // still one title, which the checks then refuse, never half of it.
            if (row.cells.size() > 1)
                row.cells = QStringList{row.cells.join(QChar())};
            takeRow(row);
        });
        return sheet;
    }
    reader.Read(CsvReader::Quoting::Quoted, [&](CsvReader::Row &row) {
        if (!std::exchange(first, false)) {
            takeRow(row);
            return;
        }
        if (ExchangeFile::IsHeader(row.cells))
            sheet.layout = Layout::Exchange;
        TakeHeadings(sheet, row.cells, headerLine);
        reserve();
        NeedTitles(sheet, headerLine);
    });
    if (first) {
        TakeHeadings(sheet, {}, headerLine);
        NeedTitles(sheet, headerLine);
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

namespace {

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

const QString kNoPlace = QStringLiteral("?");

// A value the table's code page cannot hold, or empty.
QString Unheld(const CodePage &codePage, const QString &text)
{
    QByteArray bytes;
    QString bad;
    return codePage.Encode(text, &bytes, &bad) ? QString() : bad;
}

// The year a description's "Année : 2001" line gives, or 0.
int YearOfDescription(const QString &text)
{
    static const QRegularExpression line(QStringLiteral("(?:^|\\n)Année : ([0-9]{4})"));
    return line.match(text).captured(1).toInt();
}

// A free name for `file` in `folder`, beside those already planned: the
// same name, else a number before its extension ("a-2.jpg").
QString FreeName(const QString &folder, const QString &file, QSet<QString> &planned)
{
    const QFileInfo info(file);
    const QString base = info.completeBaseName(), suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    for (int n = 1;; ++n) {
        const QString name = n == 1 ? base + suffix : QStringLiteral("%1-%2%3").arg(base, QString::number(n), suffix);
        const QString path = folder + u'/' + name;
        if (!planned.contains(path) && !QFileInfo::exists(path)) {
            planned.insert(path);
            return path;
        }
    }
}

// What the value checks of one film say, in the report's words: each value
// the file brings must fit the table and be harmless; a value kept from the
// record is already there.
QStringList CheckValues(const Film &film, const bool (&fromFile)[kColumns], const QVector<int> &fieldIndex,
                        const DbfHeader &header, const ValueEncoder &encoder, bool exchange)
{
    QStringList reasons;
    QByteArray bytes;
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
            reasons
                << QStringLiteral("le texte de la colonne %1 dépasse %2 Mo").arg(f.name).arg(MemoFile::kMaxText >> 20);
            break;
        case ValueEncoder::Fault::EndsText:
            reasons << QStringLiteral("caractère de contrôle dans la colonne %1").arg(f.name);
            break;
        case ValueEncoder::Fault::NotNumber:
            reasons << QStringLiteral("la colonne %1 ne prend que des nombres (« %2 »)").arg(f.name, Excerpt(text));
            break;
        case ValueEncoder::Fault::NotDate:
            reasons << QStringLiteral("la colonne %1 ne prend que des dates (« %2 »)").arg(f.name, Excerpt(text));
            break;
        case ValueEncoder::Fault::NotText:
            reasons << QStringLiteral("la colonne %1 n'est pas une colonne de texte").arg(f.name);
            break;
        }
    }
    return reasons;
}

// What the rules made of the values, to be said once with counts.
struct Counts
{
    QMap<QPair<QString, QString>, int> categories, sources, qualities;
    QMap<QString, int> noCategory, noSource;
    int webPosters = 0, missingPosters = 0, copiedPosters = 0, lowered = 0, unrated = 0, shelved = 0, renamed = 0;
};

// The summary's lines after the columns: each rule that changed a value,
// once, with the number of films.
QStringList Summary(const Counts &counts, bool exchange)
{
    QStringList lines;
    const auto tell = [&](const QString &what, const QMap<QPair<QString, QString>, int> &changes) {
        QStringList parts;
        for (auto c = changes.cbegin(); c != changes.cend(); ++c)
            parts << QStringLiteral("« %1 » → « %2 » (%3)").arg(c.key().first, c.key().second, Films(c.value()));
        if (!parts.isEmpty())
            lines << Wrapped(what + QStringLiteral(" :"), parts);
    };
    const auto untold = [&](const QString &what, const QMap<QString, int> &values) {
        QStringList parts;
        for (auto v = values.cbegin(); v != values.cend(); ++v)
            parts << QStringLiteral("« %1 » (%2)").arg(v.key(), Films(v.value()));
        if (!parts.isEmpty())
            lines << Wrapped(what, parts);
    };
    tell(QStringLiteral("Qualité"), counts.qualities);
    if (counts.unrated > 0 && !exchange)
        lines << QStringLiteral("Sans qualité (vide ou 0) : %1, à noter dans la fenêtre Modifier.")
                     .arg(Films(counts.unrated));
    tell(QStringLiteral("Son/image"), counts.sources);
    untold(QStringLiteral("Son/image sans correspondance, laissé vide (le support est dans la description) :"),
           counts.noSource);
    tell(QStringLiteral("Catégorie"), counts.categories);
    untold(QStringLiteral("Catégorie sans correspondance, laissée vide (le film est sous « Tout ») :"),
           counts.noCategory);
    if (counts.renamed > 0)
        lines << QStringLiteral("Titres déjà pris par un film d'une autre année, suivis de l'année « titre (année) » : "
                                "%1.")
                     .arg(Films(counts.renamed));
    if (counts.shelved > 0)
        lines << QStringLiteral("Emplacements partagés par plusieurs films (une étagère, pas une place) : « ? » et "
                                "« Emplacement : … » dans la description de %1.")
                     .arg(Films(counts.shelved));
    if (counts.copiedPosters > 0)
        lines << QStringLiteral("Affiches copiées dans le dossier « affiches » du catalogue : %1.")
                     .arg(counts.copiedPosters);
    if (counts.webPosters > 0 || counts.missingPosters > 0)
        lines << QStringLiteral("Affiche par défaut pour %1 adresse(s) web et %2 fichier(s) introuvable(s).")
                     .arg(counts.webPosters)
                     .arg(counts.missingPosters);
    if (counts.lowered > 0)
        lines << QStringLiteral("Titres et emplacements mis en minuscules, comme la recherche les tape "
                                "(%1 ; --keep-case pour les garder tels quels).")
                     .arg(Films(counts.lowered));
    return lines;
}

}   // namespace

TitleIndex::TitleIndex(qsizetype rows)
{
    m_entries.reserve(size_t(rows));
    m_last.reserve(rows);
}

TitleIndex::Found TitleIndex::Find(size_t hash, int year, const std::function<bool(qsizetype)> &same) const
{
    Found found;
    for (qsizetype e = m_last.value(hash, -1); e >= 0; e = m_entries[size_t(e)].before) {
        const Entry &entry = m_entries[size_t(e)];
        if (!same(entry.row))
            continue;
        if (year != 0 && entry.year != 0 && entry.year != year) {
            found.otherYear = true;
            found.line = entry.line;
            continue;
        }
        return Found{entry.row, false, entry.line};
    }
    return found;
}

void TitleIndex::Insert(size_t hash, int year, qsizetype row, int line)
{
    const qsizetype before = m_last.value(hash, -1);
    m_entries.push_back({row, before, year, line});
    m_last.insert(hash, qsizetype(m_entries.size()) - 1);
}

QStringList Wrapped(const QString &head, const QStringList &parts)
{
    constexpr qsizetype kWidth = 160;
    QStringList lines;
    QString line = head;
    bool empty = true;   // nothing of `parts` on this line yet
    for (int i = 0; i < parts.size(); ++i) {
        const QString part = parts[i] + (i + 1 < parts.size() ? QStringLiteral(",") : QStringLiteral("."));
        if (!empty && line.size() + 1 + part.size() > kWidth) {
            lines << line;
            line = QStringLiteral("  ") + part;
        } else {
            line += (line.endsWith(u' ') ? QString() : QStringLiteral(" ")) + part;
        }
        empty = false;
    }
    lines << line;
    return lines;
}

ColumnPlan PlanColumns(const Sheet &sheet, const Options &options)
{
    ColumnPlan plan;
    for (const QString &name : FilmTable::ColumnNames())
        plan.at.append(int(sheet.columns.indexOf(name)));
    if (sheet.layout == Layout::Exchange) {
        plan.loanDate = int(sheet.headings.indexOf(ExchangeFile::LoanHeading()));
        plan.decisions << QStringLiteral("Fichier d'échange de Filmorel : chaque valeur est reprise telle quelle.");
        return plan;
    }
    if (sheet.layout == Layout::Titles && sheet.columns.size() == 1) {
        plan.decisions << QStringLiteral("Liste de titres : chaque ligne est un titre entier.");
        return plan;
    }
    QStringList understood, kept, left, dropped;
    QVector<int> front[4];   // year, director, runtime, original title
    for (int f = 0; f < sheet.columns.size(); ++f) {
        const QString &heading = sheet.headings[f];
        if (!sheet.columns[f].isEmpty()) {
            // Named as the exchange file's header names it.
            understood
                << QStringLiteral("« %1 » → %2")
                       .arg(heading,
                            ExchangeFile::Headings().at(ExchangeFile::Columns().indexOf(sheet.columns[f])).toLower());
            continue;
        }
        // The day lent goes into the loan book, for the films the list lends;
        // where it cannot, it stays a line of the description.
        if (plan.loanDate < 0 && sheet.columns.contains(QStringLiteral("Dispo")) && ImportRules::IsLoanDate(heading)) {
            plan.loanDate = f;
            understood << QStringLiteral("« %1 » → date du prêt (carnet des prêts)").arg(heading);
            if (!options.ignoreUnknown)
                plan.others.append(f);
            continue;
        }
        const ImportRules::Extra extra = ImportRules::ExtraFor(heading);
        if (extra == ImportRules::Extra::Identifier && !options.keepIds) {
            plan.left.append(f);
            left << heading;
        } else if (extra != ImportRules::Extra::None && extra != ImportRules::Extra::Identifier) {
            front[int(extra) - int(ImportRules::Extra::Year)].append(f);
            understood
                << QStringLiteral("« %1 » → description (« %2 : … »)").arg(heading, ImportRules::ExtraLabel(extra));
        } else if (options.ignoreUnknown) {
            dropped << heading;
        } else {
            plan.others.append(f);
            kept << heading;
        }
    }
    for (const QVector<int> &columns : front)
        plan.front += columns;
    const auto quoted = [](const QStringList &names) {
        QStringList out;
        for (const QString &name : names)
            out << QStringLiteral("« %1 »").arg(name);
        return out;
    };
    plan.decisions << Wrapped(QStringLiteral("Colonnes lues :"), understood);
    if (!kept.isEmpty())
        plan.decisions << Wrapped(QStringLiteral("Colonnes ajoutées à la description (« colonne : valeur ») :"),
                                  quoted(kept));
    if (!dropped.isEmpty())
        plan.decisions << Wrapped(QStringLiteral("Colonnes ignorées (--ignore-unknown) :"), quoted(dropped));
    if (!left.isEmpty())
        plan.decisions << Wrapped(QStringLiteral("Identifiants, adresses et dates de saisie laissés de côté "
                                                 "(--keep-ids pour les garder) :"),
                                  quoted(left));
    return plan;
}

namespace {

// A film being made from one row: its values, which of them the file gives
// (a replaced film keeps the others as stored), and what the row adds to
// the report once it is accepted.
struct RowFilm
{
    Film film;
    bool fromFile[kColumns] = {};
    QStringList reasons, notes;
    QString medium;   // as the file names it, when the source does not say it
    QPair<QString, QString> quality, source, category;
    QString unsourced, uncategorised;
    bool webPoster = false, missingPoster = false, copiedPoster = false, shelved = false, renamed = false;
    bool lowered = false;   // the title had capitals
    QDate lent;             // the day the film was lent, for the loan book

    // A value the file gives: empty, not null, when its cell is.
    void Set(int c, QString Film::*member, const QString &value)
    {
        QString &into = film.*member;
        into = value;
        if (into.isNull())
            into = QLatin1String("");
        fromFile[c] = true;
    }
};

// The import of one sheet into one table, step by step: the ratings'
// scale, the films already there and the shared shelves, then each row's
// title and each column's rule, the value checks, and the summary.
class Preparation
{
public:
    Preparation(const Sheet &sheet, const QString &dbfPath, const QString &startDir, const Options &options)
        : m_sheet(sheet), m_options(options), m_exchange(sheet.layout == Layout::Exchange),
          m_columns(PlanColumns(sheet, options)), m_at(m_columns.at), m_raw(dbfPath), m_noPoster(NoPoster(startDir)),
          m_catalogueDir(QFileInfo(dbfPath).absolutePath()), m_posterDir(m_catalogueDir + QStringLiteral("/affiches")),
          m_titles(sheet.rows.size()), m_recordOf(size_t(sheet.rows.size()), -1)
    {
        for (const int f : m_columns.front)
            if (m_yearColumn < 0 && ImportRules::ExtraFor(sheet.headings[f]) == ImportRules::Extra::Year)
                m_yearColumn = f;
        if (!m_raw.HeaderOk())
            throw Exception(m_raw.HeaderError());
        for (const QString &name : FilmTable::ColumnNames())
            m_fieldIndex.append(m_raw.Header().FieldIndex(name));
        m_plan.refused = sheet.refused;
        m_plan.decisions = m_columns.decisions;
    }

    Plan Run(Table &table)
    {
        ReadScale();
        ReadCatalogue(table);
        const DbfHeader &header = m_raw.Header();
        const ValueEncoder encoder(header, m_raw.HasMemo() ? m_raw.MemoFormat() : header.memoKind, m_raw.Path());
        m_plan.records.Reserve(m_sheet.rows.size(), m_sheet.rows.Bytes() + m_sheet.rows.size() * 128);
        for (qsizetype row = 0; row < m_sheet.rows.size(); ++row)
            TakeRow(row, encoder);
        // The films that took in another copy, written as they now are.
        if (!m_amended.isEmpty()) {
            FilmList all;
            all.Reserve(m_plan.records.size(), m_sheet.rows.Bytes() + m_plan.records.size() * 128);
            for (qsizetype r = 0; r < m_plan.records.size(); ++r)
                all.Append(m_amended.contains(r) ? m_amended.value(r) : m_plan.records.At(r));
            m_plan.records = std::move(all);
        }
        m_plan.decisions << Summary(m_counts, m_exchange);
        Loans();
        return std::move(m_plan);
    }

private:
    // The lent films' days for the loan book, but for a loan it holds
    // already (the same list imported again).
    void Loans()
    {
        if (m_lentOn.isEmpty())
            return;
        QSet<QString> known;
        const auto key = [](const QString &title, const QString &borrower, const QDate &day) {
            return title + QChar(0) + borrower + QChar(0) + day.toString(Qt::ISODate);
        };
        for (const LoanEntry &entry : BookScan::Entries(m_catalogueDir))
            known.insert(key(entry.title, entry.borrower, entry.lent));
        int held = 0;
        for (auto r = m_lentOn.cbegin(); r != m_lentOn.cend(); ++r) {
            const Film &film = m_plan.records.At(r.key());
            // A replaced film whose borrower the file left out is the
            // book's business: the file's day is for its own borrower.
            if (film.borrower.isEmpty())
                continue;
            if (known.contains(key(film.title, film.borrower, r.value()))) {
                ++held;
                continue;
            }
            m_plan.loans.append(LoanEntry{film.title, film.borrower, r.value(), QDate()});
        }
        const QString plural = m_plan.loans.size() > 1 ? QStringLiteral("s") : QString();
        m_plan.decisions << QStringLiteral("Carnet des prêts : %1 date%2 de prêt reprise%2%3.")
                                .arg(m_plan.loans.size())
                                .arg(plural)
                                .arg(held > 0 ? QStringLiteral(" (%1 déjà inscrite%2)")
                                                    .arg(held)
                                                    .arg(held > 1 ? QStringLiteral("s") : QString())
                                              : QString());
    }

    // A cell as the migration reads it: without the blanks around it.
    QString Cell(qsizetype row, int f) const
    {
        const QString value = m_sheet.rows.Field(row, f);
        return m_exchange ? ExchangeFile::Unescaped(value) : value.trimmed();
    }
    QString Key(const QString &text) const { return m_exchange ? text : text.toLower(); }
    // Titles and locations in lower case, as the search types them.
    QString Cased(const QString &text) const
    {
        return m_exchange || m_options.keepCase ? TextRules::Stored(text) : TextRules::Stored(text).toLower();
    }
    QString TitleKey(qsizetype row) const { return Key(Cased(Cell(row, m_at[kFilm]))); }
    int YearOf(qsizetype row) const
    {
        return m_yearColumn < 0 ? 0 : ImportRules::YearIn(Cell(row, m_yearColumn)).toInt();
    }
    static QString WithYear(const QString &title, int year)
    {
        return QStringLiteral("%1 (%2)").arg(title, QString::number(year));
    }

    // The scale of the ratings: a known layout's, the heading's, else the
    // column's highest number; stars are counted as they are.
    void ReadScale()
    {
        if (m_exchange || m_at[kQualiter] < 0)
            return;
        double highest = 0;
        int numbers = 0, stars = 0;
        m_ratings.reserve(m_sheet.rows.size());
        for (qsizetype row = 0; row < m_sheet.rows.size(); ++row) {
            const ImportRules::Rating &r = m_ratings.emplace_back(ImportRules::ReadRating(Cell(row, m_at[kQualiter])));
            if (r.kind == ImportRules::Rating::Number && r.value <= 100) {
                highest = std::max(highest, r.value);
                ++numbers;
            }
            stars += r.kind == ImportRules::Rating::Stars;
        }
        const QString &heading = m_sheet.headings[m_at[kQualiter]];
        m_scale = m_sheet.layout == Layout::Export
                      ? ImportRules::Scale{4, QStringLiteral("export du programme")}
                      : ImportRules::ScaleFor(m_options.scale, m_sheet.headings, heading, highest);
        if (numbers > 0)
            m_plan.decisions << QStringLiteral("Qualité : notes de la colonne « %1 » sur %2 (%3)%4.")
                                    .arg(heading, QString::number(m_scale.over), m_scale.why,
                                         m_scale.over == 4 ? QString() : QStringLiteral(", ramenées à 1 à 4"));
        if (stars > 0)
            m_plan.decisions
                << QStringLiteral("Qualité : étoiles comptées telles quelles (%1), 4 au plus.").arg(Films(stars));
    }

    // The films already there, by title as the file names them (with its
    // year too, for a title the file holds several times): how many records
    // hold each, its stored title, and its description (its year, the lines
    // already added); locations with their titles. By a hash of the key,
    // which a title of the catalogue is then checked against exactly: a
    // string per line would double the memory of a large file.
    //
    // The same pass over the rows finds the shelves: a location several
    // films of the file share is a shelf, not a place. By a hash of the
    // location, the first film's (title and year) and whether another film
    // is there too.
    void ReadCatalogue(Table &table)
    {
        QSet<size_t> named;
        named.reserve(m_sheet.rows.size());
        const bool shelves = !m_exchange && m_at[kRanger] >= 0;
        for (qsizetype row = 0; row < m_sheet.rows.size(); ++row) {
            const QString k = TitleKey(row);
            const int year = YearOf(row);
            named.insert(qHash(k));
            if (year != 0)
                named.insert(qHash(Key(WithYear(k, year))));
            const QString location = shelves ? Cased(Cell(row, m_at[kRanger])) : QString();
            if (location.isEmpty() || location == kNoPlace)
                continue;
            const size_t film = qHashMulti(0, k, year);
            const auto place = m_places.find(qHash(Key(location)));
            if (place == m_places.end())
                m_places.insert(qHash(Key(location)), {film, false});
            else if (place->first != film)
                place->second = true;
        }
        const bool readTexts = m_yearColumn >= 0 || m_options.replace;
        table.First();
        Field film = table.FieldByName("Film");
        Field ranger = table.FieldByName("Ranger");
        Field descrip = table.FieldByName("Descrip");
        m_placeOwners.reserve(table.RecordCount());
        for (; !table.Eof(); table.Next()) {
            const QString title = film.AsString();
            m_placeOwners.insert(Key(ranger.AsString()), title);
            const QString k = Key(title);
            if (named.contains(qHash(k))) {
                ++m_holders[k];
                m_storedTitles.insert(k, title);
                if (readTexts)
                    m_storedTexts.insert(k, descrip.AsString());
            }
        }
        QSet<QString> shared;   // titles of several records
        for (auto h = m_holders.cbegin(); h != m_holders.cend(); ++h)
            if (h.value() > 1)
                shared.insert(m_storedTitles.value(h.key()));
        if (!shared.isEmpty())
            m_sharers = RecordsTitled(m_raw, shared);
    }

    std::function<bool(qsizetype)> SameTitle(const QString &k) const
    {
        return [this, k](qsizetype row) { return TitleKey(row) == k; };
    }

    void TakeRow(qsizetype row, const ValueEncoder &encoder)
    {
        const int line = m_sheet.rows.Line(row);
        const QString written = Cell(row, m_at[kFilm]);
        const QString given = Cased(written);
        const QString givenKey = Key(given);
        if (given.isEmpty() && !m_exchange) {
            m_plan.refused.append({line, QStringLiteral("titre manquant")});
            return;
        }
        // Another film of the same title but of another year: the year keeps
        // titles apart. The same film again is taken into the first.
        RowFilm made;
        made.lowered = given != TextRules::Stored(written);
        const int year = m_exchange ? 0 : YearOf(row);
        TitleIndex::Found earlier;
        QString k = givenKey;
        if (!m_exchange) {
            earlier = m_titles.Find(qHash(givenKey), year, SameTitle(givenKey));
            const int storedYear = YearOfDescription(m_storedTexts.value(givenKey));
            const bool stored = year != 0 && m_holders.value(givenKey) == 1 && storedYear != 0;
            // The catalogue's film of that year is the film itself.
            if (earlier.row < 0 && (earlier.otherYear || (stored && storedYear != year))
                && !(stored && storedYear == year)) {
                k = Key(WithYear(given, year));
                made.renamed = true;
            }
        }
        const int holding = m_holders.value(k);
        if (holding > 0 && !m_options.replace) {
            m_plan.skipped.append({line, QStringLiteral("le film « %1 » existe déjà ; ligne ignorée (--replace "
                                                        "pour le remplacer)")
                                             .arg(m_storedTitles.value(k))});
            return;
        }
        // A backup may hold a title twice; anything else names one film once.
        if (m_exchange && holding > 0) {
            const TitleIndex::Found before = m_titles.Find(qHash(k), 0, SameTitle(k));
            if (before.row >= 0)
                made.reasons << QStringLiteral("le titre « %1 » figure déjà à la ligne %2")
                                    .arg(given, QString::number(before.line));
        }
        // Replacing them all with one film would lose the others.
        if (holding > 1) {
            const QVector<int> records = m_sharers.value(m_storedTitles.value(k));
            made.reasons << QStringLiteral("le titre « %1 » est celui de %2 films du catalogue%3 : ligne refusée, "
                                           "rien n'est remplacé")
                                .arg(m_storedTitles.value(k))
                                .arg(holding)
                                .arg(records.isEmpty() ? QString()
                                                       : QStringLiteral(" (fiches %1)").arg(Enumeration(records)));
        }
        const bool exists = holding == 1;

        // A replaced film starts as it is stored, a new one empty. The file's
        // columns then give their values; a value left null is kept from the
        // record (Table::PostAll): the stored film is never read for it.
        // The same film whatever its case: it keeps its stored title.
        made.Set(kFilm, &Film::title, exists ? m_storedTitles.value(k) : made.renamed ? WithYear(given, year) : given);
        if (m_exchange)
            ExchangeValues(row, made);
        else
            ListValues(row, exists, k, made);

        made.reasons << CheckValues(made.film, made.fromFile, m_fieldIndex, m_raw.Header(), encoder, m_exchange);
        if (!made.reasons.isEmpty()) {
            m_plan.refused.append({line, made.reasons.join(QStringLiteral(" ; "))});
            return;
        }
        if (earlier.row >= 0) {
            Fold(line, earlier, made);
            return;
        }
        m_titles.Insert(qHash(givenKey), year, row, line);
        m_recordOf[size_t(row)] = m_plan.records.size();
        if (made.lent.isValid())
            m_lentOn.insert(m_plan.records.size(), made.lent);
        if (exists)
            m_plan.replaced.append(made.film.title);
        Count(exists, made);
        for (const QString &note : made.notes)
            m_plan.notes.append({line, note});
        m_plan.records.Append(made.film);
    }

    // The exchange file: every value as it is.
    void ExchangeValues(qsizetype row, RowFilm &made) const
    {
        made.Set(kQualiter, &Film::quality, Cell(row, m_at[kQualiter]));
        made.Set(kImgSon, &Film::source, Cell(row, m_at[kImgSon]));
        made.Set(kType, &Film::category, Cell(row, m_at[kType]));
        made.Set(kDispo, &Film::borrower, Cell(row, m_at[kDispo]));
        made.Set(kRanger, &Film::location, Cell(row, m_at[kRanger]));
        made.Set(kAffiche, &Film::poster, Cell(row, m_at[kAffiche]));
        // A spreadsheet that saved the file again may have put LF in place
        // of the CR LF of its descriptions.
        const QString text = Cell(row, m_at[kDescrip]);
        made.Set(kDescrip, &Film::description, m_sheet.crLf ? text : WithCrLf(text));
        LoanDate(row, made, false);
    }

    // The day a film was lent. A list's day that cannot go into the book
    // stays in the description (Description); the exchange file's is said.
    void LoanDate(qsizetype row, RowFilm &made, bool list) const
    {
        if (m_columns.loanDate < 0)
            return;
        const QString text = Cell(row, m_columns.loanDate);
        if (text.isEmpty())
            return;
        const QDate day = ImportRules::DateIn(text);
        const QString heading = m_sheet.headings[m_columns.loanDate];
        if (made.film.borrower.isEmpty())
            made.notes << (list ? QStringLiteral("« %1 » (« %2 ») pour un film qui n'est pas prêté : gardé dans la "
                                                 "description")
                                : QStringLiteral("« %1 » (« %2 ») pour un film qui n'est pas prêté : laissé de côté"))
                              .arg(heading, Excerpt(text));
        else if (!day.isValid())
            made.notes << (list ? QStringLiteral("« %1 » (« %2 ») n'est pas une date (AAAA-MM-JJ ou JJ/MM/AAAA) : "
                                                 "gardé dans la description")
                                : QStringLiteral("« %1 » (« %2 ») n'est pas une date (AAAA-MM-JJ ou JJ/MM/AAAA) : "
                                                 "laissé de côté"))
                              .arg(heading, Excerpt(text));
        else
            made.lent = day;
    }

    // A list: each column by its rule. Lines first in the description
    // (year, director, runtime, original title, then what the table's
    // columns lose), the description, then the other columns.
    void ListValues(qsizetype row, bool exists, const QString &k, RowFilm &made)
    {
        QStringList front;
        for (const int f : m_columns.front) {
            const QString value = Cell(row, f);
            if (!value.isEmpty() && Held(m_sheet.headings[f], value, made))
                front << ImportRules::ExtraLabel(ImportRules::ExtraFor(m_sheet.headings[f])) + QStringLiteral(" : ")
                             + value;
        }
        Location(row, exists, k, made, front);
        Quality(row, exists, made);
        Source(row, exists, made, front);
        Category(row, exists, made);
        Borrower(row, exists, made);
        LoanDate(row, made, true);
        Poster(row, exists, made);
        Description(row, exists, k, made, front);
    }

    // A value of an added line that the table's code page cannot hold is
    // left out, said on the film's line; the film comes in.
    bool Held(const QString &heading, const QString &value, RowFilm &made) const
    {
        const QString bad = Unheld(m_raw.Header().codePage, value);
        if (bad.isEmpty())
            return true;
        made.notes << QStringLiteral("la valeur « %1 » de la colonne « %2 » n'est pas reprise dans la description : "
                                     "le caractère « %3 » n'existe pas dans le jeu de caractères de la table (%4)")
                          .arg(Excerpt(value), heading, bad, m_raw.Header().codePage.Name());
        return false;
    }

    // "?" (none) for a new film when the file gives none, or when it is a
    // shelf that other films share.
    void Location(qsizetype row, bool exists, const QString &k, RowFilm &made, QStringList &front) const
    {
        const QString location = m_at[kRanger] >= 0 ? Cased(Cell(row, m_at[kRanger])) : QString();
        if (!location.isEmpty() && location != kNoPlace) {
            const auto owner = m_placeOwners.constFind(Key(location));
            made.shelved = m_places.value(qHash(Key(location))).second
                           || (owner != m_placeOwners.constEnd() && Key(owner.value()) != k);
        }
        if (made.shelved) {
            made.Set(kRanger, &Film::location, kNoPlace);
            front << QStringLiteral("Emplacement : ") + location;
        } else if (!location.isEmpty()) {
            made.Set(kRanger, &Film::location, location);
        } else if (!exists) {
            made.film.location = kNoPlace;
        }
    }

    void Quality(qsizetype row, bool exists, RowFilm &made) const
    {
        if (m_at[kQualiter] >= 0) {
            const QString text = Cell(row, m_at[kQualiter]);
            const ImportRules::Rating &r = m_ratings[row];
            const double over = r.kind == ImportRules::Rating::Fraction ? r.scale
                                : r.kind == ImportRules::Rating::Stars  ? 4
                                                                        : m_scale.over;
            if (r.kind == ImportRules::Rating::Unreadable || (r.kind == ImportRules::Rating::Number && r.value > over))
                made.reasons << QStringLiteral("qualité « %1 » illisible (un nombre, une fraction comme 8/10 ou des "
                                               "étoiles)")
                                    .arg(text);
            else if (r.kind != ImportRules::Rating::None && r.value > 0) {
                made.Set(kQualiter, &Film::quality, ImportRules::Quality(std::min(r.value, over), over));
                if (made.film.quality != text)
                    made.quality = {text, made.film.quality};
            }
        }
        // None given, or 0: no quality, which the Modify window asks for.
        if (!exists && made.film.quality.isNull())
            made.film.quality = QLatin1String("");
    }

    void Source(qsizetype row, bool exists, RowFilm &made, QStringList &front) const
    {
        if (m_at[kImgSon] >= 0) {
            const QString text = Cell(row, m_at[kImgSon]);
            const QString item = text.isEmpty() ? QString() : ImportRules::Source(text);
            if (!item.isEmpty()) {
                made.Set(kImgSon, &Film::source, item);
                if (item != text)
                    made.source = {text, item};
            } else if (!text.isEmpty()) {
                made.unsourced = text;
            }
            // "Blu-ray" is not "DVD Rip": the medium stays in words (a DVD
            // is what "DVD Rip" says already).
            if (!text.isEmpty() && Folded(text) != Folded(item) && Folded(text) != u"dvd"
                && Held(m_sheet.headings[m_at[kImgSon]], text, made)) {
                made.medium = text;
                front << QStringLiteral("Support : ") + text;
            }
        }
        if (!exists && made.film.source.isNull())
            made.film.source = QLatin1String("");
    }

    // An empty category cell is a film of no category.
    void Category(qsizetype row, bool exists, RowFilm &made) const
    {
        if (m_at[kType] >= 0) {
            const QString text = Cell(row, m_at[kType]);
            const QString item = text.isEmpty() ? QString() : ImportRules::Category(text);
            if (!item.isEmpty()) {
                made.Set(kType, &Film::category, item);
                if (item != text)
                    made.category = {text, item};
            } else if (text.isEmpty()) {
                made.Set(kType, &Film::category, QLatin1String(""));
            } else {
                made.uncategorised = text;
            }
        }
        if (!exists && made.film.category.isNull())
            made.film.category = QLatin1String("");
    }

    // "Dispo", "non", "-" say the film is at home, as an empty cell does.
    void Borrower(qsizetype row, bool exists, RowFilm &made) const
    {
        if (m_at[kDispo] >= 0) {
            const QString text = TextRules::Stored(Cell(row, m_at[kDispo]));
            made.Set(kDispo, &Film::borrower, ImportRules::AtHome(text) ? QLatin1String("") : text);
        } else if (!exists) {
            made.film.borrower = QLatin1String("");
        }
    }

    // A poster is a picture file; a relative path starts at the file's
    // folder. One outside the catalogue's pictures is copied into its
    // posters' folder, so that it stays when the list goes.
    void Poster(qsizetype row, bool exists, RowFilm &made)
    {
        const QString given = Cell(row, m_at[kAffiche]);
        QString poster = given;
        if (IsWebAddress(poster)) {
            made.webPoster = true;
            poster.clear();
        } else if (!poster.isEmpty()) {
            poster = QDir::cleanPath(QDir(m_sheet.folder).absoluteFilePath(poster));
            if (!QFileInfo(poster).isFile()) {
                made.missingPoster = true;
                made.notes << QStringLiteral("l'affiche « %1 » est introuvable : affiche par défaut").arg(given);
                poster.clear();
            } else if (!poster.startsWith(m_posterDir + u'/')
                       && !poster.startsWith(m_catalogueDir + QStringLiteral("/image/"))) {
                QString &copy = m_copiedFrom[poster];
                if (copy.isEmpty()) {
                    copy = FreeName(m_posterDir, QFileInfo(poster).fileName(), m_plannedPosters);
                    m_plan.posters.append({poster, copy});
                }
                poster = copy;
                made.copiedPoster = true;
            }
        }
        if (!poster.isEmpty())
            made.Set(kAffiche, &Film::poster, poster);
        else if (!exists)
            made.film.poster = m_noPoster;
    }

    void Description(qsizetype row, bool exists, const QString &k, RowFilm &made, const QStringList &front) const
    {
        QStringList lines;
        for (const int f : m_columns.others) {
            if (f == m_columns.loanDate && made.lent.isValid())
                continue;   // in the loan book
            const QString value = Cell(row, f);
            if (!value.isEmpty() && Held(m_sheet.headings[f], value, made))
                lines << m_sheet.headings[f] + QStringLiteral(" : ") + value;
        }
        const auto block = [](const QStringList &texts) {
            return WithCrLf(texts.join(QLatin1Char('\n')).normalized(QString::NormalizationForm_C));
        };
        const QString first = block(front), more = block(lines);
        const QString text = WithCrLf(Cell(row, m_at[kDescrip]).normalized(QString::NormalizationForm_C));
        const auto joined = [&](const QString &middle) {
            QStringList parts;
            for (const QString &part : {first, middle == NoDescriptionYet() ? QString() : middle, more})
                if (!part.isEmpty())
                    parts << part;
            return parts.join(QStringLiteral("\r\n\r\n"));
        };
        const QString added = joined(QString());
        if (!text.isEmpty()) {
            made.Set(kDescrip, &Film::description, joined(text));
        } else if (!exists) {
            made.film.description = added.isEmpty() ? NoDescriptionYet() : added;
            made.fromFile[kDescrip] = !added.isEmpty();
        } else if (!added.isEmpty()) {
            // Imported again: the lines are not added twice.
            const QString stored = m_storedTexts.value(k);
            if (!stored.contains(added))
                made.Set(kDescrip, &Film::description, joined(stored));
        }
    }

    // The same film again: what the first lacks is taken from it, the rest
    // said in the first's description.
    void Fold(int line, const TitleIndex::Found &earlier, const RowFilm &copy)
    {
        const Film &film = copy.film;
        const qsizetype record = m_recordOf[size_t(earlier.row)];
        Film into = m_amended.contains(record) ? m_amended.value(record) : m_plan.records.At(record);
        QStringList parts;
        const auto take = [&](QString *mine, const QString &theirs, const QString &none, const QString &said) {
            if (theirs.isEmpty() || theirs == none || *mine == theirs)
                return;
            if (mine->isEmpty() || *mine == none)
                *mine = theirs;
            else if (!said.isEmpty())
                parts << said;
        };
        // The copy's medium is said even where both map to one source.
        if (!copy.medium.isEmpty())
            parts << copy.medium;
        take(&into.source, film.source, QString(), copy.medium.isEmpty() ? film.source : QString());
        take(&into.location, copy.shelved ? QString() : film.location, kNoPlace,
             QStringLiteral("rangement ") + film.location);
        take(&into.quality, film.quality, QString(), QStringLiteral("qualité ") + film.quality);
        take(&into.category, film.category, QString(), QString());
        const bool lentNow = into.borrower.isEmpty() && !film.borrower.isEmpty();
        take(&into.borrower, film.borrower, QString(), QStringLiteral("prêté à ") + film.borrower);
        // The copy's borrower taken: its day with it.
        if (lentNow && copy.lent.isValid())
            m_lentOn.insert(record, copy.lent);
        take(&into.poster, film.poster, m_noPoster, QString());
        if (into.description.isNull())
            into.description = m_storedTexts.value(Key(into.title));
        const QString said = parts.join(QStringLiteral(", "));
        if (!parts.isEmpty()) {
            const QString other = QStringLiteral("Autre exemplaire : ") + said;
            into.description = into.description.isEmpty() || into.description == NoDescriptionYet()
                                   ? other
                                   : into.description + QStringLiteral("\r\n") + other;
        }
        m_amended.insert(record, into);
        m_plan.folded.append({line, QStringLiteral("même film que la ligne %1 (« %2 ») : réuni à lui%3")
                                        .arg(QString::number(earlier.line), into.title,
                                             parts.isEmpty() ? QStringLiteral(", rien de plus à garder")
                                                             : QStringLiteral(" (Autre exemplaire : %1)").arg(said))});
    }

    // What an accepted row adds to the summary's counts.
    void Count(bool exists, const RowFilm &made)
    {
        if (!exists && made.film.quality.isEmpty())
            ++m_counts.unrated;
        if (!made.quality.first.isEmpty())
            ++m_counts.qualities[made.quality];
        if (!made.source.first.isEmpty())
            ++m_counts.sources[made.source];
        if (!made.category.first.isEmpty())
            ++m_counts.categories[made.category];
        if (!made.unsourced.isEmpty())
            ++m_counts.noSource[made.unsourced];
        if (!made.uncategorised.isEmpty())
            ++m_counts.noCategory[made.uncategorised];
        m_counts.webPosters += made.webPoster;
        m_counts.missingPosters += made.missingPoster;
        m_counts.copiedPosters += made.copiedPoster;
        m_counts.shelved += made.shelved;
        m_counts.renamed += made.renamed;
        if (!m_exchange && made.lowered)
            ++m_counts.lowered;
    }

    const Sheet &m_sheet;
    const Options &m_options;
    const bool m_exchange;
    const ColumnPlan m_columns;
    const QVector<int> &m_at;
    const RawTable m_raw;
    const QString m_noPoster, m_catalogueDir, m_posterDir;
    int m_yearColumn = -1;
    QVector<int> m_fieldIndex;   // of each of the film's values
    Plan m_plan;
    Counts m_counts;

    ImportRules::Scale m_scale;
    QVector<ImportRules::Rating> m_ratings;   // of each row, read once

    QHash<QString, int> m_holders;
    QHash<QString, QString> m_storedTitles, m_storedTexts, m_placeOwners;
    QHash<QString, QVector<int>> m_sharers;   // the records of a title several hold
    QHash<size_t, QPair<size_t, bool>> m_places;

    // The rows accepted so far by their title, and the record each became.
    TitleIndex m_titles;
    std::vector<qsizetype> m_recordOf;
    QHash<qsizetype, Film> m_amended;   // records that took in another copy
    QMap<qsizetype, QDate> m_lentOn;    // the day each lent record was lent, as the file gives it

    QSet<QString> m_plannedPosters;
    QHash<QString, QString> m_copiedFrom;   // a picture of the list copied once
};

}   // namespace

Plan Prepare(const Sheet &sheet, Table &table, const QString &dbfPath, const QString &startDir, const Options &options)
{
    return Preparation(sheet, dbfPath, startDir, options).Run(table);
}

void CopyPosters(const Plan &plan)
{
    for (const auto &poster : plan.posters) {
        QDir().mkpath(QFileInfo(poster.second).absolutePath());
        if (!QFile::copy(poster.first, poster.second))
            throw Exception(QStringLiteral("L'affiche « %1 » ne peut pas être copiée en « %2 » ; rien n'est importé")
                                .arg(poster.first, poster.second));
    }
}

}   // namespace SpreadsheetImport
