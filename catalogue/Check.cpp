#include "catalogue/Check.h"

#include "catalogue/TextRules.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <map>

#include "catalogue/FilmTable.h"
#include "catalogue/Journal.h"
#include "catalogue/Pack.h"
#include "catalogue/PosixFile.h"
#include "catalogue/RawTable.h"
#include "platform/Exception.h"

namespace CatalogueCheck {

namespace {

class Report
{
public:
    void Damage(const QString &text) { m_findings.append({true, text}); }
    void Value(const QString &text) { m_findings.append({false, text}); }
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
    int record;
    int field;
};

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
    // is caught before it runs into the next one.
    std::map<quint32, QVector<MemoUse>> starts;
    for (int r = 0; r < table.RecordsReadable(); ++r) {
        const char *record = table.Record(r);
        if (RawTable::IsDeleted(record))
            continue;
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
                starts[block].append({r, i});
        }
    }
    for (auto it = starts.begin(); it != starts.end(); ++it) {
        const auto next = std::next(it);
        const qint64 limit = next == starts.end() ? 0 : qint64(next->first - it->first) * table.BlockSize();
        QByteArray text;
        QString why;
        if (table.MemoText(it->first, limit, &text, &why))
            continue;
        for (const MemoUse &use : it->second)
            report.Damage(At(use.record, h.fields[use.field]) + why);
    }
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
    QHash<QByteArray, int> titles, locations;
    QHash<QString, bool> posterExists;
    for (int r = 0; r < table.RecordsReadable(); ++r) {
        const char *record = table.Record(r);
        if (RawTable::IsDeleted(record))
            continue;
        for (int i = 0; i < h.fields.size(); ++i) {
            const DbfField &f = h.fields[i];
            if (f.IsMemo() || !(f.IsText() || f.IsNumber()))
                continue;
            const QString text = table.Text(record, f);
            if (i != descrip && TextRules::HasControl(text, false))
                report.Value(At(r, f) + QStringLiteral("caractère de contrôle dans une valeur d'une seule ligne"));
            if (i == affiche && !text.isEmpty()) {
                auto known = posterExists.find(text);
                if (known == posterExists.end())
                    known = posterExists.insert(text, QFileInfo::exists(directory.absoluteFilePath(text)));
                if (!known.value())
                    report.Value(At(r, f) + QStringLiteral("l'affiche « %1 » est introuvable").arg(text));
            }
        }
        // The first record that holds a value, for the ones that repeat it.
        const auto once = [&](QHash<QByteArray, int> &seen, int field, const QString &message) {
            const QByteArray value = table.RawValue(record, h.fields[field]);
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
    }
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
// The table's structure and its memo texts; false when the header is too
// damaged to read the records.
bool CheckFile(const RawTable &table, Report &report)
{
    if (!table.HeaderOk()) {
        report.Damage(table.HeaderError());
        return false;
    }
    const QString columns = table.Header().ColumnFault(FilmTable::ColumnNames(), table.Path());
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
        if (LeftoverJournal(dbfPath))
            report.Damage(QStringLiteral("un journal de modification inachevée reste à côté de la table (%1) : le "
                                         "programme le terminera à sa prochaine ouverture")
                              .arg(QFileInfo(Journal::PathFor(dbfPath)).fileName()));
    } catch (const Exception &e) {
        report.Damage(QStringLiteral("le journal de modification de la table est inutilisable, le programme "
                                     "refusera d'ouvrir la table : %1")
                          .arg(e.Message()));
    }
    const QString unfinished = CataloguePack::Unfinishable(dbfPath);
    if (!unfinished.isEmpty())
        report.Damage(unfinished);
    else
        for (const QString &leftover : CataloguePack::Leftovers(dbfPath))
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
    return report.Take();
}

}   // namespace CatalogueCheck
