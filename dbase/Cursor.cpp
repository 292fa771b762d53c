/*
 * Walks, reads and changes one dBASE table through a TableFile, keeping for each cursor its own
 * position, end flag, edit mode and texts not yet posted. A Field holds just the cursor and a
 * column index, so its reads and writes come back to ReadField and WriteField. Changes start with
 * Edit or Insert, gather by column index in the pending map, and reach the TableFile when Post
 * hands them over; moving to another record drops them. SetActive(true) must come before any walk,
 * read or change, which otherwise throws.
 */
#include "dbase/Cursor.h"

#include <QDir>
#include <QMap>

#include "dbase/Clock.h"
#include "dbase/Notices.h"
#include "dbase/TableFile.h"
#include "error/Exception.h"

struct Cursor::State
{
    QStringList requiredColumns;
    QString keyColumn;
    NoticeQueue ownNotices;
    NoticeSink *notices = &ownNotices;
    const Clock *clock = &Clock::System();
    QString databaseName;
    QString tableName;
    std::shared_ptr<TableFile> file;

    QVector<QPair<QByteArray, int>> names;   // column names met, for the file's current reading
    quint64 namesRead = 0;
    qsizetype lastName = 0;   // where the last name asked for was found

    int record = -1;   // physical index of the current record; -1: none
    bool eof = true;

    enum class Mode {
        Browse,
        Edit,
        Insert
    } mode = Mode::Browse;
    int editRecord = -1;
    QMap<int, QString> pending;   // column index -> new text
    int savedRecord = -1;         // where Cancel returns after Insert
    bool savedEof = true;

    QString Path() const
    {
        if (databaseName.isEmpty())
            return tableName;
        // QDir::filePath returns an absolute table name unchanged, so the database directory
        // counts for relative names alone.
        return QDir(databaseName).filePath(tableName);
    }

    // Leaves record and eof alone, so a walk that abandons a change goes on from the record it
    // stood on.
    void Drop()
    {
        mode = Mode::Browse;
        pending.clear();
        editRecord = -1;
    }

    int NextLive(int from) const
    {
        const int count = file->PhysicalCount();
        for (int r = qMax(from, 0); r < count; ++r)
            if (file->IsLive(r))
                return r;
        return -1;
    }

    // Capping the start at the last physical record lets a caller pass an index beyond the end; a
    // negative one skips the loop and gives -1.
    int PreviousLive(int from) const
    {
        for (int r = qMin(from, file->PhysicalCount() - 1); r >= 0; --r)
            if (file->IsLive(r))
                return r;
        return -1;
    }
};

namespace {
// Column names are a few bytes: compared in place rather than through a call.
bool SameName(const char *known, const char *name)
{
    // Stops at the first difference: never reads past the end of `name`.
    for (; *known; ++known, ++name)
        if (*known != *name)
            return false;
    // The known name has ended, so the other must end here too: NOM does not match NOMBRE.
    return *name == '\0';
}
}   // namespace

// ---- Field ----

QString Field::AsString() const
{
    return m_table->ReadField(m_index);
}
void Field::SetAsString(const QString &value)
{
    m_table->WriteField(m_index, value);
}
QVariant Field::Value() const
{
    return QVariant(AsString());
}
void Field::SetValue(const QVariant &value)
{
    SetAsString(value.toString());
}
int Field::Size() const
{
    return m_table->FieldSize(m_index);
}
QString Field::FieldName() const
{
    return m_table->FieldNameAt(m_index);
}

// ---- Cursor ----

Cursor::Cursor(const QStringList &requiredColumns, const QString &keyColumn) : d(std::make_unique<State>())
{
    d->requiredColumns = requiredColumns;
    d->keyColumn = keyColumn;
}
// Defined here because unique_ptr needs the complete State to delete it, and the header only
// declares that type.
Cursor::~Cursor() = default;

void Cursor::SetDatabaseName(const QString &directory)
{
    d->databaseName = directory;
}

void Cursor::SetTableName(const QString &fileName)
{
    d->tableName = fileName;
}

QString Cursor::TablePath() const
{
    return d->file ? d->file->Path() : d->Path();
}

void Cursor::SetActive(bool active)
{
    if (!active) {
        d->Drop();
        d->file.reset();
        d->record = -1;
        d->eof = true;
        return;
    }
    if (d->file)
        return;
    // The file is assigned once Open has returned, so an opening that throws leaves the cursor
    // closed. Notices of the opening go to the sink in place at this moment: SetNotices has to be
    // called earlier to receive them.
    d->file = TableFile::Open(d->Path(), d->requiredColumns, *d->notices);
    d->record = d->NextLive(0);
    d->eof = d->record < 0;
}

bool Cursor::Active() const
{
    return d->file != nullptr;
}

void Cursor::CheckActive() const
{
    // Asked at every step of a walk: the check stays a test and a jump.
    if (Q_UNLIKELY(!d->file))
        ThrowInactive();
}

void Cursor::ThrowInactive() const
{
    throw Exception(QStringLiteral("La table « %1 » n'est pas ouverte").arg(d->Path()));
}

void Cursor::First()
{
    CheckActive();
    d->Drop();
    // The file is read again here, before the search for the first live record. Next does not ask
    // for it, so a walk begun with First is what shows the posts of others.
    d->file->Refresh();
    d->record = d->NextLive(0);
    d->eof = d->record < 0;
}

void Cursor::Next()
{
    CheckActive();
    d->Drop();
    if (d->eof)
        return;
    // With no live record after this one, record keeps its index and just eof changes; Edit or
    // ReadField after a finished walk therefore still works on the last record.
    const int next = d->NextLive(d->record + 1);
    if (next < 0)
        d->eof = true;   // stays on the last record
    else
        d->record = next;
}

QVector<int> Cursor::RecordsHolding(const char *name, const QString &value)
{
    const int field = IndexOf(name);
    d->Drop();
    d->file->Refresh();
    return d->file->RecordsHolding(field, value, *d->notices);
}

void Cursor::MoveTo(int record)
{
    CheckActive();
    d->Drop();
    // The index is taken as given, with no refresh, so it should come from a RecordsHolding call
    // on the same reading of the file. A record deleted since then sets eof but stays current.
    d->record = record;
    d->eof = !d->file->IsLive(record);
}

bool Cursor::Eof() const
{
    return d->eof;
}

int Cursor::IndexOf(const QString &name) const
{
    CheckActive();
    const int index = d->file->Header().FieldIndex(name);
    if (index < 0)
        throw Exception(QStringLiteral("La table « %1 » n'a pas de colonne %2").arg(d->file->Path(), name));
    return index;
}

Field Cursor::FieldByName(const QString &name)
{
    return Field(this, IndexOf(name));
}

Field Cursor::FieldByName(const char *name)
{
    return Field(this, IndexOf(name));
}

int Cursor::IndexOf(const char *name) const
{
    // Looked up through the header once per reading of the file: another
    // program may have rewritten the table with its columns in another
    // order, and every walk reads the same few names again at each record.
    CheckActive();
    // Indexes found in an earlier reading may point at other columns now. The start position goes
    // back to 0 with the list, or it could lie past the end of the shorter one.
    if (d->namesRead != d->file->Generation()) {
        d->names.clear();
        d->lastName = 0;
        d->namesRead = d->file->Generation();
    }
    // A walk asks for the same name record after record: the one last found
    // is tried first.
    const QVector<QPair<QByteArray, int>> &names = d->names;
    const qsizetype count = names.size();
    // Goes once round the list from the last hit: with three names and lastName 2, it tries 2, 0,
    // then 1. The comparison is exact, so another spelling of the same column misses here, is
    // found by the header whatever its case, and gets its own entry.
    for (qsizetype i = 0, at = d->lastName; i < count; ++i, at = at + 1 < count ? at + 1 : 0) {
        if (SameName(names[at].first.constData(), name)) {
            d->lastName = at;
            return names[at].second;
        }
    }
    const int index = d->file->Header().FieldIndex(QLatin1String(name));
    if (index < 0)
        throw Exception(
            QStringLiteral("La table « %1 » n'a pas de colonne %2").arg(d->file->Path(), QLatin1String(name)));
    d->names.append({QByteArray(name), index});
    return index;
}

QString Cursor::ReadField(int index) const
{
    CheckActive();
    if (d->mode != State::Mode::Browse) {
        const auto it = d->pending.constFind(index);
        if (it != d->pending.constEnd())
            return *it;
        // A new record has nothing in the file yet: a column not written so far reads as a null
        // string, not as the text of the record the cursor stood on.
        if (d->mode == State::Mode::Insert)
            return QString();
    }
    // The record may have gone when another program changed the file.
    if (d->record < 0)
        return QString();
    return d->file->Text(d->record, index, *d->notices);
}

void Cursor::WriteField(int index, const QString &value)
{
    CheckActive();
    if (d->mode == State::Mode::Browse)
        throw Exception(QStringLiteral("La table « %1 » n'est pas en modification : appelez Edit ou Insert "
                                       "avant de changer la colonne %2")
                            .arg(d->file->Path(), FieldNameAt(index)));
    // Checked before it is kept, so a value that makes Check throw leaves the pending texts as
    // they were.
    d->file->Check(index, value);
    d->pending.insert(index, value);
}

int Cursor::FieldSize(int index) const
{
    CheckActive();
    const DbfField &f = d->file->Header().fields.at(index);
    return f.IsMemo() ? 0 : f.length;
}

QString Cursor::FieldNameAt(int index) const
{
    CheckActive();
    return d->file->Header().fields.at(index).name;
}

void Cursor::Edit()
{
    CheckActive();
    // A second Edit, or an Edit during Insert, keeps the mode and the texts already pending.
    if (d->mode != State::Mode::Browse)
        return;
    d->file->CheckWritable();
    if (d->record < 0) {
        Insert();   // nothing to edit: an empty table starts a new record
        return;
    }
    if (!d->file->IsLive(d->record))
        throw Exception(
            QStringLiteral("La fiche courante de la table « %1 » a été supprimée entre-temps").arg(d->file->Path()));
    d->mode = State::Mode::Edit;
    d->editRecord = d->record;
    d->pending.clear();
}

void Cursor::Insert()
{
    CheckActive();
    d->file->CheckWritable();
    // A change left pending (its handler failed half-way) is dropped, never
    // posted half-made.
    d->Drop();
    d->savedRecord = d->record;
    d->savedEof = d->eof;
    d->mode = State::Mode::Insert;
}

void Cursor::Post()
{
    CheckActive();
    switch (d->mode) {
    case State::Mode::Browse:
        return;
    case State::Mode::Edit:
        // An edit that changed no column writes nothing. When PostEdit throws, Drop is not
        // reached: the mode and the pending texts remain, so the caller can post again or cancel.
        if (!d->pending.isEmpty())
            d->file->PostEdit(d->editRecord, d->pending, *d->clock, *d->notices);
        d->Drop();
        return;
    case State::Mode::Insert:
        // The cursor moves onto the new record, at the index PostInsert returns. Unlike an edit,
        // an insert with no pending text is still posted.
        d->record = d->file->PostInsert(d->pending, *d->clock);
        d->eof = false;
        d->Drop();
        return;
    }
}

void Cursor::Cancel()
{
    CheckActive();
    if (d->mode == State::Mode::Insert) {
        d->record = d->savedRecord;
        d->eof = d->savedEof;
    }
    d->Drop();
}

void Cursor::Delete()
{
    CheckActive();
    if (d->mode == State::Mode::Insert) {
        // The new record exists only as pending texts, so deleting it means giving it up; no
        // record of the file is touched.
        Cancel();
        return;
    }
    d->Drop();
    if (d->record < 0 || !d->file->IsLive(d->record))
        throw Exception(QStringLiteral("La table « %1 » n'a pas de fiche courante à supprimer").arg(d->file->Path()));
    d->file->CheckWritable();
    d->file->Delete(d->record, *d->clock);
    // The cursor goes to the next live record, else back to the one before with eof set, so that a
    // deleting loop ends. With records 0, 1 and 2 live, deleting 1 moves to 2; deleting 2 then
    // moves to 0 at the end.
    const int next = d->NextLive(d->record + 1);
    if (next >= 0) {
        d->record = next;
        d->eof = false;
    } else {
        d->record = d->PreviousLive(d->record - 1);
        d->eof = true;
    }
}

int Cursor::RecordCount() const
{
    CheckActive();
    return d->file->LiveCount();
}

void Cursor::PostAll(const QStringList &columns, qsizetype count, const std::function<QStringList(qsizetype)> &row,
                     const QStringList &keys, const Placement &place)
{
    CheckActive();
    d->Drop();
    QVector<int> fields;
    for (const QString &column : columns)
        fields.append(IndexOf(column));
    // The column names were all resolved above, so an unknown one throws before the file is asked
    // to write. The key column is looked up only when there are keys; -1 stands for none.
    d->file->PostAll(fields, count, row, keys, keys.isEmpty() ? -1 : IndexOf(d->keyColumn), place, *d->clock,
                     *d->notices);
    d->record = d->NextLive(0);
    d->eof = d->record < 0;
}

void Cursor::SetNotices(NoticeSink &notices)
{
    d->notices = &notices;
}

void Cursor::SetClock(const Clock &clock)
{
    d->clock = &clock;
}

// Reads the cursor's own queue alone: notices sent to a sink given by SetNotices are not returned
// here.
QStringList Cursor::TakeNotices()
{
    return d->ownNotices.Take();
}
