#include "upkeep/Check.h"

#include "catalogue/TextRules.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "catalogue/FilmTable.h"
#include "catalogue/Posters.h"
#include "loans/BookTable.h"
#include "dbase/Journal.h"
#include "dbase/MemoBlock.h"
#include "dbase/MemoFile.h"
#include "upkeep/PackRecovery.h"
#include "files/PosixFile.h"
#include "dbase/RawTable.h"
#include "error/Exception.h"

namespace Check {

namespace {

class Report
{
public:
    void Damage(const QString &text) { m_findings.append({true, text}); }
    void Value(const QString &text) { m_findings.append({false, text}); }
    void Notice(const QString &text) { m_findings.append({false, text, true}); }
    QVector<Finding> Take() { return std::move(m_findings); }

private:
    QVector<Finding> m_findings;
};

QString At(int record, const DbfField &field)
{
    return QStringLiteral("fiche %1, colonne %2 : ").arg(record + 1).arg(field.name);
}

// Header against file size, and record length against the columns.
void CheckSizes(const RawTable &table, Report &report)
{
    const DbfHeader &h = table.Header();
    int columns = 1;
    for (const DbfField &f : h.fields)
        columns += f.length;
    if (columns != h.recordLength)
        report.Damage(QStringLiteral("la longueur d'enregistrement de l'en-tête (%1 octets) ne correspond pas aux "
                                     "colonnes (%2 octets avec la marque d'effacement)")
                          .arg(h.recordLength)
                          .arg(columns));
    const qint64 held = table.RecordsInFile();
    if (held < h.recordCount) {
        report.Damage(QStringLiteral("l'en-tête annonce %1 fiches mais le fichier n'en contient que %2 : "
                                     "il est tronqué")
                          .arg(h.recordCount)
                          .arg(held));
        return;
    }
    // Deleted records past the count are what an interrupted insert leaves;
    // the engine accepts them, and the next insert writes over them.
    const RawTable::PastCount past = table.RecordsPastCount();
    if (past.live)
        report.Damage(QStringLiteral("l'en-tête annonce %1 fiches mais le fichier en contient %2 : les fiches "
                                     "en trop sont invisibles pour le programme")
                          .arg(h.recordCount)
                          .arg(h.recordCount + past.present));
}

struct MemoUse
{
    quint32 block;
    int record;
    int field;
};

// Another dBASE program adds a text at the block the memo header calls the
// next free one: that block inside a text in use means the text would be
// written over. The pack writes a header that is right.
void CheckNextFree(const RawTable &table, quint32 lastUsed, Report &report)
{
    if (table.MemoSize() < 4)
        return;
    const char *memo = table.MemoBytes();
    const quint32 next = MemoFile::NextFreeOf(table.MemoFormat(), memo);
    const qint64 at = qint64(lastUsed) * table.BlockSize();
    if (at >= table.MemoSize())
        return;   // a pointer out of the file, reported above
    const char *start = memo + at;
    const qint64 available = table.MemoSize() - at;
    // A text without its end runs to the end of the file.
    const qint64 end = MemoBlock::Find(table.MemoFormat(), start, available, available).Stored();
    const qint64 endBlock = (at + qMin(end, available) + table.BlockSize() - 1) / table.BlockSize();
    if (next >= endBlock)
        return;
    report.Value(QStringLiteral("l'en-tête du fichier mémo donne le bloc %1 comme prochain bloc libre, mais les "
                                "descriptions en usage vont jusqu'au bloc %2 : un autre programme dBASE qui ajouterait "
                                "une description écrirait par-dessus ; « filmorel pack » corrige l'en-tête")
                     .arg(next)
                     .arg(endBlock - 1));
}

void CheckMemos(const RawTable &table, Report &report)
{
    if (!table.HasMemo())
        return;
    if (!table.MemoOk()) {
        report.Damage(table.MemoError());
        return;
    }
    const DbfHeader &h = table.Header();
    // Where each text starts, so that a dBASE III text without its end mark
    // is caught before it runs into the next one: every use of a block, in
    // block order (a sorted list rather than a map of lists, at 100,000
    // films).
    std::vector<MemoUse> uses;
    uses.reserve(size_t(table.RecordsReadable()));
    table.ForEachLive([&](int r, const char *record) {
        for (int i = 0; i < h.fields.size(); ++i) {
            const DbfField &f = h.fields[i];
            if (!f.IsMemo())
                continue;
            quint32 block = 0;
            if (!RawTable::Pointer(record, f, &block))
                report.Damage(At(r, f)
                              + QStringLiteral("le pointeur de mémo « %1 » est illisible")
                                    .arg(QString::fromLatin1(record + f.offset, f.length)));
            else if (block != 0)
                uses.push_back({block, r, i});
        }
    });
    std::sort(uses.begin(), uses.end(), [](const MemoUse &a, const MemoUse &b) {
        return a.block != b.block ? a.block < b.block : a.record != b.record ? a.record < b.record : a.field < b.field;
    });
    QString why;
    for (size_t u = 0; u < uses.size();) {
        size_t next = u + 1;
        while (next < uses.size() && uses[next].block == uses[u].block)
            ++next;
        const qint64 limit = next == uses.size() ? 0 : qint64(uses[next].block - uses[u].block) * table.BlockSize();
        if (!table.MemoText(uses[u].block, limit, nullptr, &why))
            for (size_t same = u; same < next; ++same)
                report.Damage(At(uses[same].record, h.fields[uses[same].field]) + why);
        u = next;
    }
    if (!uses.empty())
        CheckNextFree(table, uses.back().block, report);
}

// A poster whose stored path is gone but which the windows show from the
// catalogue's own image/ or affiches/ folder: said, not a problem.
bool MovedPosterNotice(const QString &stored, const QDir &directory, const QString &at, Report &report)
{
    const QString moved = MovedPoster(stored, directory.absolutePath());
    if (moved.isEmpty())
        return false;
    report.Notice(at
                  + QStringLiteral("l'affiche « %1 » n'existe plus ; celle du même nom dans le dossier du catalogue "
                                   "est montrée (« %2 »)")
                        .arg(stored, moved));
    return true;
}

// Values the windows would never write: a title or a location twice, control
// characters in one-line columns, a poster file that is not there.
void CheckValues(const RawTable &table, Report &report)
{
    const DbfHeader &h = table.Header();
    const int film = h.FieldIndex(QStringLiteral("Film"));
    const int ranger = h.FieldIndex(QStringLiteral("Ranger"));
    const int affiche = h.FieldIndex(QStringLiteral("Affiche"));
    // The description has several lines, also where a table keeps it in a
    // character column.
    const int descrip = h.FieldIndex(QStringLiteral("Descrip"));
    const QDir directory = QFileInfo(table.Path()).absoluteDir();
    // Keys that point into the mapped table, which outlives the walk.
    QHash<QByteArrayView, int> titles, locations;
    titles.reserve(table.RecordsReadable());
    locations.reserve(table.RecordsReadable());
    QHash<QString, bool> posterExists;
    // Which bytes of the table's code page are control characters, so that
    // a value is looked at without being decoded.
    bool control[256];
    for (int b = 0; b < 256; ++b) {
        const char byte = char(b);
        control[b] = TextRules::HasControl(h.codePage.Decode(&byte, 1), false);
    }
    table.ForEachLive([&](int r, const char *record) {
        for (int i = 0; i < h.fields.size(); ++i) {
            const DbfField &f = h.fields[i];
            if (f.IsMemo() || !(f.IsText() || f.IsNumber()))
                continue;
            const QByteArrayView value = f.ValueIn(record);
            if (i != descrip && std::any_of(value.begin(), value.end(), [&](char c) {
                    return control[static_cast<unsigned char>(c)];
                }))
                report.Value(At(r, f) + QStringLiteral("caractère de contrôle dans une valeur d'une seule ligne"));
            if (i == affiche && !value.isEmpty()) {
                const QString text = table.Text(record, f);
                auto known = posterExists.find(text);
                if (known == posterExists.end())
                    known = posterExists.insert(text, QFileInfo::exists(directory.absoluteFilePath(text)));
                if (!known.value() && !MovedPosterNotice(text, directory, At(r, f), report))
                    report.Value(At(r, f) + QStringLiteral("l'affiche « %1 » est introuvable").arg(text));
            }
        }
        // The first record that holds a value, for the ones that repeat it.
        const auto once = [&](QHash<QByteArrayView, int> &seen, int field, const QString &message) {
            const QByteArrayView value = h.fields[field].ValueIn(record);
            if (field == ranger && (value.isEmpty() || value == "?"))
                return;   // "?" is no place; an empty one is none given (another tool's)
            const auto first = seen.constFind(value);
            if (first == seen.constEnd())
                seen.insert(value, r);
            else
                report.Value(message.arg(QString::number(r + 1), table.Text(record, h.fields[field]),
                                         QString::number(first.value() + 1)));
        };
        if (film >= 0)
            once(titles, film, QStringLiteral("fiche %1 : le titre « %2 » figure déjà à la fiche %3"));
        if (ranger >= 0)
            once(locations, ranger, QStringLiteral("fiche %1 : l'emplacement « %2 » est déjà celui de la fiche %3"));
    });
}

}   // namespace

bool LeftoverJournal(const QString &dbfPath)
{
    // A finished change leaves the journal empty or with its opening bytes
    // cleared; anything else is a change the next open would complete. The
    // engine opens what the name leads to, and refuses the table when that
    // is not a regular file: so does this, through the same file layer.
    const QString path = Journal::PathFor(dbfPath);
    if (!QFileInfo::exists(path))
        return false;
    PosixFile journal;
    journal.OpenForReading(path);
    const QByteArray head = journal.ReadAt(0, 8);
    return !head.isEmpty() && head.count('\0') != head.size();
}

namespace {

// A shared hold on the table for the time of the check, as every reader of
// the engine takes: no change of another process is then half-way through.
class ReadHold
{
public:
    explicit ReadHold(const QString &dbfPath)
    {
        try {
            m_file.OpenForReading(dbfPath);
        } catch (const Exception &) {
            return;   // the check itself says why it cannot read the table
        }
        try {
            m_file.Lock(false);
        } catch (const BusyException &) {
            throw;
        } catch (const Exception &) {
            // A file system without locks: nobody else can hold one either.
        }
    }

private:
    PosixFile m_file;   // closing it releases the hold
};

}   // namespace

namespace {
// The columns the engine requires of the table: the film table's, or the
// loan book's beside it (its dates are read as text too).
QStringList RequiredColumns(const QString &path)
{
    if (QFileInfo(path).fileName().compare(QLatin1String("pret.dbf"), Qt::CaseInsensitive) == 0)
        return {QLatin1String(BookColumns::Title), QLatin1String(BookColumns::Borrower)};
    return FilmTable::ColumnNames();
}

// The table's structure and its memo texts; false when the header is too
// damaged to read the records.
bool CheckFile(const RawTable &table, Report &report)
{
    if (!table.HeaderOk()) {
        report.Damage(table.HeaderError());
        return false;
    }
    const QString columns = table.Header().ColumnFault(RequiredColumns(table.Path()), table.Path());
    if (!columns.isEmpty())
        report.Damage(columns);
    CheckSizes(table, report);
    CheckMemos(table, report);
    return true;
}

}   // namespace

QVector<Finding> Run(const QString &dbfPath)
{
    const ReadHold hold(dbfPath);
    Report report;
    try {
        const QString journal = QFileInfo(Journal::PathFor(dbfPath)).fileName();
        PosixFile file;
        try {
            file.OpenForReading(dbfPath);
        } catch (const Exception &) {
            file.Close();   // the table's own findings say why it cannot be read
        }
        // What the next open will do with it, in the words it will use.
        const Journal::Leftover left = file.IsOpen() ? Journal::Examine(dbfPath, file) : Journal::Leftover();
        if (left.kind == Journal::Leftover::Kind::Fits)
            report.Damage(QStringLiteral("un journal de modification inachevée reste à côté de la table (%1) : le "
                                         "programme le terminera à sa prochaine ouverture")
                              .arg(journal));
        else if (left.kind == Journal::Leftover::Kind::NotAJournal)
            report.Damage(QStringLiteral("le fichier %1 n'est pas un journal de modification de Filmorel : le "
                                         "programme le mettra de côté à sa prochaine ouverture, sans toucher à la "
                                         "table")
                              .arg(journal));
        else if (left.kind == Journal::Leftover::Kind::Outdated)
            report.Damage(QStringLiteral("un journal de modification inachevée reste à côté de la table (%1), mais un "
                                         "autre programme a changé la table depuis : le programme ne terminera pas "
                                         "cette modification et mettra son journal de côté à sa prochaine ouverture%2")
                              .arg(journal, left.Where().isEmpty()
                                                ? QString()
                                                : QStringLiteral(" ; état de la table : ") + left.Where()));
    } catch (const Exception &e) {
        report.Damage(QStringLiteral("le journal de modification de la table est inutilisable, le programme "
                                     "refusera d'ouvrir la table : %1")
                          .arg(e.Message()));
    }
    const QString unfinished = Pack::Unfinishable(dbfPath);
    if (!unfinished.isEmpty())
        report.Damage(unfinished);
    else
        for (const QString &leftover : Pack::Leftovers(dbfPath))
            report.Damage(QStringLiteral("un compactage a été interrompu (%1 est resté) : le prochain démarrage ou "
                                         "compactage le terminera")
                              .arg(QFileInfo(leftover).fileName()));

    const RawTable table(dbfPath);
    if (CheckFile(table, report))
        CheckValues(table, report);
    return report.Take();
}

QVector<Finding> FileDamage(const QString &dbfPath)
{
    Report report;
    CheckFile(RawTable(dbfPath), report);
    QVector<Finding> findings = report.Take();
    // What a rewrite mends (a memo header's next free block) is no reason to refuse it.
    findings.erase(std::remove_if(findings.begin(), findings.end(), [](const Finding &f) { return !f.damage; }),
                   findings.end());
    return findings;
}

}   // namespace Check
