#include "catalogue/SpreadsheetImport.h"

#include "catalogue/Categories.h"
#include "catalogue/TextRules.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QStringDecoder>

#include "catalogue/CodePage.h"
#include "catalogue/FilmTable.h"
#include "catalogue/RawTable.h"
#include "catalogue/Table.h"
#include "platform/Exception.h"

namespace SpreadsheetImport {

namespace {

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

QString Decode(QByteArray bytes, QString *encoding)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        *encoding = QStringLiteral("UTF-8");
        return text;
    }
    *encoding = QStringLiteral("Windows-1252");
    return CodePage::Windows1252().Decode(bytes.constData(), int(bytes.size()));
}

struct RawRow
{
    int line;
    QStringList fields;
};

// The export's own lines: " \t " between fields, a blank before every
// record line's end; values are as the table holds them, never quoted.
QVector<RawRow> SplitExport(const QString &text)
{
    QVector<RawRow> rows;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 1; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty())
            continue;
        QStringList fields = line.split(QLatin1Char('\t'));
        for (int f = 0; f < fields.size(); ++f) {
            if (f > 0 && fields[f].startsWith(QLatin1Char(' ')))
                fields[f].remove(0, 1);
            if (fields[f].endsWith(QLatin1Char(' ')))
                fields[f].chop(1);
        }
        rows.append({i + 1, fields});
    }
    return rows;
}

// CSV as spreadsheets write it: fields in double quotes may hold the
// separator, quotes (doubled) and line ends.
QVector<RawRow> SplitDelimited(const QString &text, QChar separator)
{
    QVector<RawRow> rows;
    rows.reserve(text.count(QLatin1Char('\n')) + 1);
    RawRow row{1, {}};
    QString field;
    bool quoted = false, wasQuoted = false;
    int line = 1;
    const auto endField = [&] {
        row.fields.append(field);
        field.clear();
        wasQuoted = false;
    };
    const auto endRow = [&] {
        endField();
        const qsizetype width = row.fields.size();
        rows.append(std::move(row));
        row = RawRow{line, {}};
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
                    if (text[end] == QLatin1Char('\n'))
                        ++line;
                    ++end;
                }
                field += QStringView(text).mid(i, end - i);
                i = end - 1;
            }
        } else if (c == QLatin1Char('"') && field.isEmpty() && !wasQuoted) {
            quoted = wasQuoted = true;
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
            endRow();
        }
    }
    if (!field.isEmpty() || !row.fields.isEmpty() || wasQuoted)
        endRow();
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

}   // namespace

Sheet Read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Impossible de lire le fichier « %1 » : %2").arg(path, file.errorString()));
    Sheet sheet;
    const QString text = Decode(file.readAll(), &sheet.encoding);
    QString headerLine = text.left(text.indexOf(QLatin1Char('\n')));
    if (headerLine.endsWith(QLatin1Char('\r')))
        headerLine.chop(1);
    if (headerLine.trimmed().isEmpty())
        throw Exception(QStringLiteral("Le fichier « %1 » n'a pas de ligne d'en-tête (noms des colonnes)").arg(path));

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
        throw Exception(QStringLiteral("Ligne 1 : le fichier « %1 » n'a pas de colonne Titre").arg(path));

    sheet.rows.reserve(rows.size());
    for (RawRow &raw : rows) {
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
    // The films already there: titles with their loans, locations with
    // their titles.
    QHash<QString, QString> loans;
    QHash<QString, QString> placeOwners;
    {
        Field film = table.FieldByName("Film");
        Field ranger = table.FieldByName("Ranger");
        Field dispo = table.FieldByName("Dispo");
        loans.reserve(table.RecordCount());
        placeOwners.reserve(table.RecordCount());
        for (table.First(); !table.Eof(); table.Next()) {
            const QString title = film.AsString();
            if (!loans.contains(title))
                loans.insert(title, dispo.AsString());
            placeOwners.insert(ranger.AsString(), title);
        }
    }
    const RawTable raw(dbfPath);
    if (!raw.HeaderOk())
        throw Exception(raw.HeaderError());
    const DbfHeader &header = raw.Header();

    Plan plan;
    plan.refused = sheet.refused;
    plan.records.reserve(sheet.rows.size());
    QHash<QString, int> titleLines;   // in the file, accepted so far
    QHash<QString, int> placeLines;
    titleLines.reserve(sheet.rows.size());
    placeLines.reserve(sheet.rows.size());
    const bool hasDispo = sheet.columns.contains(QStringLiteral("Dispo"));

    int at[8];
    static const QStringList names = {"Film", "Qualiter", "ImgSon", "Type", "Dispo", "Ranger", "Descrip", "Affiche"};
    const QString noPoster = startDir + "/image/logo.jpg";
    QVector<int> fieldIndex;   // of each of the film's values
    for (const QString &name : FilmTable::ColumnNames())
        fieldIndex.append(header.FieldIndex(name));
    for (int i = 0; i < 8; ++i)
        at[i] = int(sheet.columns.indexOf(names[i]));
    QByteArray bytes;

    for (const Row &row : sheet.rows) {
        // Values as the Add window stores them: composed, and one-line ones
        // without trailing blanks; a poster's path as it names the file.
        const auto value = [&](int name) {
            const int f = at[name];
            if (f < 0 || f >= row.fields.size())
                return QString();
            if (name == 6)
                return WithCrLf(row.fields[f].normalized(QString::NormalizationForm_C));
            if (name == 7)
                return TextRules::WithoutTrailingBlanks(row.fields[f]);
            return TextRules::Stored(row.fields[f]);
        };
        const QString title = value(0);
        const auto refuse = [&](const QString &reason) { plan.refused.append({row.line, reason}); };

        if (title.isEmpty()) {
            refuse(QStringLiteral("titre manquant"));
            continue;
        }
        if (titleLines.contains(title)) {
            refuse(QStringLiteral("le titre « %1 » figure déjà à la ligne %2")
                       .arg(title, QString::number(titleLines[title])));
            continue;
        }
        const bool exists = loans.contains(title);
        if (exists && !replace) {
            plan.skipped.append({row.line, QStringLiteral("le film « %1 » existe déjà ; ligne ignorée (--replace "
                                                          "pour le remplacer)")
                                               .arg(title)});
            continue;
        }

        static const QString noPlace = QStringLiteral("?");
        QString location = value(5);
        if (location.isEmpty())
            location = noPlace;
        if (location != QLatin1String("?")) {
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
        QString quality, source, category;
        const QString givenQuality = value(1), givenSource = value(2), givenCategory = value(3);
        if (!Quality(givenQuality, &quality)) {
            refuse(givenQuality.isEmpty()
                       ? QStringLiteral("qualité manquante")
                       : QStringLiteral("qualité « %1 » invalide (1 à 4, ou * à ****)").arg(givenQuality));
            continue;
        }
        if (!Item(givenSource, Sources(), &source)) {
            refuse(givenSource.isEmpty()
                       ? QStringLiteral("son/image manquant")
                       : QStringLiteral("son/image « %1 » inconnu (DVD Rip, Screemer ou DVD Rip / Son Screemer)")
                             .arg(givenSource));
            continue;
        }
        if (!givenCategory.isEmpty() && !Item(givenCategory, ::Categories(), &category)) {
            refuse(QStringLiteral("catégorie « %1 » inconnue").arg(givenCategory));
            continue;
        }

        Film film;
        film.Film = title;
        film.Qualiter = quality;
        film.ImgSon = source;
        film.Type = category;
        film.Ranger = location;
        const QString description = value(6), poster = value(7);
        film.Descrip = description.isEmpty() ? kNoDescription : description;
        film.Affiche = poster.isEmpty() ? noPoster : poster;
        // "Dispo" in the export is a film at home; without the column, a
        // replaced film keeps its loan.
        film.Dispo = hasDispo ? value(4) : loans.value(title);
        if (hasDispo && film.Dispo.compare(QLatin1String("Dispo"), Qt::CaseInsensitive) == 0)
            film.Dispo.clear();

        QString problem;
        const QStringList values = film.Values();
        for (int c = 0; c < values.size() && problem.isEmpty(); ++c) {
            const int index = fieldIndex[c];
            if (index < 0)
                continue;
            const DbfField &f = header.fields[index];
            const QString &text = values[c];
            QString bad;
            bytes.resize(text.size());
            if (TextRules::HasControl(text, f.IsMemo()))
                problem = QStringLiteral("caractère de contrôle dans la colonne %1").arg(f.name);
            else if (!header.codePage.EncodeInto(text, bytes.data(), &bad))
                problem = QStringLiteral("le caractère « %1 » de la colonne %2 n'existe pas dans le jeu de "
                                         "caractères de la table (%3)")
                              .arg(bad, f.name, header.codePage.Name());
            else if (!f.IsMemo() && bytes.size() > f.length)
                problem = QStringLiteral("la colonne %1 dépasse %2 caractères").arg(f.name).arg(f.length);
            else if (f.IsMemo() && (bytes.contains('\x1A') || bytes.contains('\x1F')))
                problem = QStringLiteral("caractère de contrôle dans la colonne %1").arg(f.name);
        }
        if (!problem.isEmpty()) {
            refuse(problem);
            continue;
        }
        titleLines.insert(title, row.line);
        if (location != QLatin1String("?"))
            placeLines.insert(location, row.line);
        if (exists)
            plan.replaced.append(title);
        plan.records.append(std::move(film));
    }
    return plan;
}

}   // namespace SpreadsheetImport
