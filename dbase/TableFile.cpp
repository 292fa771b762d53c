#include "dbase/TableFile.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QFileInfo>
#include <cerrno>
#include <ctime>
#include <algorithm>
#include <cstring>
#include <utility>
#include <unistd.h>

#include "dbase/Clock.h"
#include "dbase/Journal.h"
#include "dbase/Notices.h"
#include "dbase/TableReading.h"
#include "dbase/TableRegistry.h"
#include "dbase/ValueEncoder.h"
#include "files/SystemError.h"
#include "error/Exception.h"

namespace {

// Texts written for a change that then fails before it is made are taken
// back: a refused change leaves the memo file as it was. Only a real failure
// (the program's error type) does so; a test's simulated crash is another
// type and must leave the files as a crash would.
class MemoUndo
{
public:
    explicit MemoUndo(MemoFile *memo) : m_memo(memo)
    {
        if (m_memo)
            m_memo->BeginChange();
    }
    // Runs the change; what it wrote stays once it is bound to be made.
    void Run(CommitSequence &sequence, CommitSequence::Overwrites how)
    {
        try {
            sequence.Run(how);
        } catch (const Exception &) {
            m_committed = sequence.Committed();
            throw;
        }
        m_committed = true;
    }
    // Runs `change`; a failure of it takes its texts back unless the change
    // was bound to be made.
    template <typename Change>
    void Guard(Change &&change)
    {
        try {
            change();
        } catch (const Exception &) {
            Failed();
            throw;
        }
    }

private:
    void Failed()
    {
        if (m_memo && !m_committed) {
            try {
                m_memo->RollBack(m_memo->ChangeMark());
            } catch (const Exception &) {
                // Unused blocks past the texts in use: harmless.
            }
        }
    }

    MemoFile *m_memo;
    bool m_committed = false;
};

}   // namespace

std::shared_ptr<TableFile> TableFile::Open(const QString &path, const QStringList &required, NoticeSink &notices)
{
    const QString key = TableReading::Resolved(path);
    if (auto existing = TableRegistry::Find(key))
        return existing;
    std::shared_ptr<TableFile> file(new TableFile(key, required, notices));
    TableRegistry::Add(key, file);
    return file;
}

namespace {
// What the user is told of a leftover journal set aside: what the table
// holds of the change it was for, record by record, when it holds any.
QString SetAsideNotice(const QString &path, const QString &aside, const Journal::Leftover &found)
{
    if (found.kind == Journal::Leftover::Kind::NotAJournal)
        return QStringLiteral("Le fichier « %1 » n'est pas un journal de modification de Filmorel : il a été mis de "
                              "côté sous « %2 », et la table « %3 » n'a pas été touchée.")
            .arg(Journal::PathFor(path), aside, path);
    const QString where = found.Where();
    if (where.isEmpty())
        return QStringLiteral("Une modification interrompue par un arrêt brutal n'a pas été reprise dans la table "
                              "« %1 » : un autre programme a changé la table depuis, et la reprendre aurait défait ce "
                              "changement. Son journal a été mis de côté sous « %2 ».")
            .arg(path, aside);
    return QStringLiteral(
               "Une modification interrompue par un arrêt brutal n'a pas été terminée dans la table « %1 » : "
               "un autre programme a changé la table depuis, et la terminer aurait défait ce changement. État "
               "de la table : %2. Vérifiez ces fiches. Son journal a été mis de côté sous « %3 ».")
        .arg(path, where, aside);
}
}   // namespace

TableFile::TableFile(const QString &path, const QStringList &required, NoticeSink &notices)
    : m_path(path), m_required(required), m_journal(std::make_unique<Journal>(path))
{
    // A pack in progress is waited for before the file is opened: opened
    // first, the old table would be read with the new memo file.
    m_presence.HoldShared(path);
    m_dbf.Open(path);
    if (!m_dbf.ReadOnly()) {
        FileLock lock(m_dbf, true);
        QString aside;
        Journal::Leftover found;
        if (Journal::Recover(path, m_dbf, &aside, &found) == Journal::Outcome::SetAside)
            notices.Post(SetAsideNotice(path, aside, found));
        Load();
    } else {
        FileLock lock(m_dbf, false);
        Load();
    }
}

TableFile::~TableFile()
{
    TableRegistry::ForgetUnused(m_path);
}

void TableFile::Load()
{
    const struct stat st = m_dbf.Stat();
    DbfHeader header = TableReading::ReadHeader(m_dbf, st.st_size, m_path, m_required);

    RecordImage records(qint64(header.recordCount) * header.recordLength);
    m_dbf.ReadAt(header.headerLength, records.Data(), records.Size());
    TableReading::CheckNothingPastCount(m_dbf, header, st.st_size, m_path);

    std::swap(m_header, header);
    std::unique_ptr<MemoFile> memo;
    try {
        memo = TableReading::OpenMemo(m_header, m_path);
        if (memo) {
            const quint64 blocks = memo->BlockCount();
            const QVector<const DbfField *> memoFields = TableReading::MemoFields(m_header);
            for (quint32 r = 0; r < m_header.recordCount; ++r) {
                const char *rec = records.Data() + qint64(r) * m_header.recordLength;
                if (!DbfHeader::IsDeleted(rec))
                    TableReading::CheckPointers(rec, r, memoFields, *memo, blocks, m_path);
            }
        }
    } catch (...) {
        std::swap(m_header, header);
        throw;
    }

    m_memo = std::move(memo);
    m_records = std::move(records);
    ++m_generation;
    ForgetDecoded();
    m_liveCount = 0;
    for (quint32 r = 0; r < m_header.recordCount; ++r)
        if (!DbfHeader::IsDeleted(m_records.Data() + qint64(r) * m_header.recordLength))
            ++m_liveCount;
    m_snapshot = FileSnapshot::Of(st);
}

bool TableFile::ChangedOnDisk() const
{
    return m_snapshot.ChangedOnDisk(m_path);
}

void TableFile::Refresh()
{
    if (!ChangedOnDisk())
        return;
    // The file may have been replaced (another program saves by renaming).
    struct stat st;
    if (::stat(QFile::encodeName(m_path).constData(), &st) != 0)
        throw Exception(QStringLiteral("Le fichier « %1 » est introuvable").arg(m_path));
    if (!m_snapshot.SameFile(st))
        m_dbf.Open(m_path);
    FileLock lock(m_dbf, false);
    Load();
}

// Apart from the walks' reading of the other columns, which must stay quick.
QString TableFile::MemoText(int record, const DbfField &f, const char *pointer, NoticeSink &notices) const
{
    quint32 block = 0;
    if (!m_memo || !MemoFile::ParsePointer(pointer, f.length, f.binaryMemoPointer, &block) || block == 0)
        return QString();
    const QByteArray text = TableReading::TextAt(*m_memo, block, NextMemoStart(block), record, notices);
    return m_header.codePage.Decode(text.constData(), text.size());
}

QVector<int> TableFile::RecordsHolding(int field, const QString &value, NoticeSink &notices) const
{
    QVector<int> found;
    const DbfField &f = m_header.fields[field];
    if (f.type != 'C') {
        for (int r = 0; r < PhysicalCount(); ++r)
            if (IsLive(r) && Text(r, field, notices) == value)
                found.append(r);
        return found;
    }
    // A character column reads as its bytes one for one, each byte a
    // character of its own, the padding dropped: `value` is held by the
    // records whose column starts with its bytes and is padding after them.
    // A value the code page cannot hold, or one ending in what the column
    // drops, is held by none.
    QByteArray bytes;
    QString bad;
    if (!m_header.codePage.Encode(value, &bytes, &bad) || bytes.size() > f.length
        || (!bytes.isEmpty() && (bytes.back() == ' ' || bytes.back() == '\0')))
        return found;
    const auto padding = [](char c) { return c == ' ' || c == '\0'; };
    for (int r = 0; r < PhysicalCount(); ++r) {
        const char *record = m_records.Data() + qint64(r) * m_header.recordLength;
        const char *held = record + f.offset;
        if (DbfHeader::IsDeleted(record) || std::memcmp(held, bytes.constData(), size_t(bytes.size())) != 0)
            continue;
        if (std::all_of(held + bytes.size(), held + f.length, padding))
            found.append(r);
    }
    return found;
}

QString TableFile::Text(int record, int field, NoticeSink &notices) const
{
    if (record < 0 || record >= PhysicalCount() || field < 0 || field >= m_header.fields.size())
        return QString();
    // Every walk reads the same columns again, record after record: a text
    // already decoded is handed out as it is, read without a copy's checks.
    const QVector<QVector<QString>> &decoded = m_decoded;
    if (field < decoded.size() && record < decoded[field].size() && !decoded[field][record].isNull())
        return decoded[field][record];
    const DbfField &f = m_header.fields[field];
    const char *p = m_records.Data() + qint64(record) * m_header.recordLength + f.offset;
    if (m_decoded.size() != m_header.fields.size())
        m_decoded.resize(m_header.fields.size());
    QVector<QString> &column = m_decoded[field];
    if (column.size() < PhysicalCount())
        column.resize(PhysicalCount());
    QString &text = column[record];
    if (f.IsMemo()) {
        // Kept once read: a batch then tells an unchanged text without
        // reading it again.
        if (text.isNull()) {
            text = MemoText(record, f, p, notices);
            if (text.isNull())
                text = QLatin1String("");
        }
        return text;
    }
    if (text.isNull()) {
        const QByteArrayView value = f.ValueIn(p - f.offset);
        text = m_header.codePage.Decode(value.data(), int(value.size()));
        if (text.isNull())
            text = QLatin1String("");   // null marks "not decoded yet"
    }
    return text;
}

const std::vector<quint32> &TableFile::LiveMemoStarts() const
{
    // Every text a live record points at, in block order. (A deleted
    // record's text may have been written over.)
    if (!m_memoStartsKnown) {
        m_memoStarts.clear();
        for (const DbfField &f : m_header.fields) {
            if (!f.IsMemo())
                continue;
            for (int r = 0; r < PhysicalCount(); ++r) {
                quint32 start = 0;
                if (IsLive(r)
                    && MemoFile::ParsePointer(m_records.Data() + qint64(r) * m_header.recordLength + f.offset, f.length,
                                              f.binaryMemoPointer, &start)
                    && start)
                    m_memoStarts.push_back(start);
            }
        }
        std::sort(m_memoStarts.begin(), m_memoStarts.end());
        m_memoStartsKnown = true;
    }
    return m_memoStarts;
}

void TableFile::AdjustMemoStarts(const char *before, const char *after)
{
    // Kept up to date, change by change: rebuilding it would cost a walk of
    // the whole table after every post.
    if (!m_memoStartsKnown)
        return;
    for (const DbfField &f : m_header.fields) {
        if (!f.IsMemo())
            continue;
        quint32 block = 0;
        if (before && MemoFile::ParsePointer(before + f.offset, f.length, f.binaryMemoPointer, &block) && block) {
            const auto it = std::lower_bound(m_memoStarts.begin(), m_memoStarts.end(), block);
            if (it != m_memoStarts.end() && *it == block)
                m_memoStarts.erase(it);
        }
        if (after && MemoFile::ParsePointer(after + f.offset, f.length, f.binaryMemoPointer, &block) && block)
            m_memoStarts.insert(std::upper_bound(m_memoStarts.begin(), m_memoStarts.end(), block), block);
    }
}

quint32 TableFile::NextMemoStart(quint32 block) const
{
    // A reading stops where the next text begins.
    return TableReading::NextStart(LiveMemoStarts(), block, &m_nextStartHint);
}

void TableFile::ForgetDecoded(int record)
{
    if (record < 0)
        m_memoStartsKnown = false;
    if (record < 0) {
        m_decoded.clear();
        return;
    }
    for (QVector<QString> &column : m_decoded)
        if (record < column.size())
            column[record] = QString();
}

void TableFile::CheckWritable() const
{
    if (ReadOnly() || (m_memo && m_memo->File().ReadOnly()))
        throw Exception(QStringLiteral("La table « %1 » est en lecture seule : impossible d'enregistrer la "
                                       "modification")
                            .arg(m_path));
}

QByteArray TableFile::Encode(int field, const QString &value) const
{
    return ValueEncoder(m_header, m_memo ? m_memo->Kind() : m_header.memoKind, m_path).Encode(field, value);
}

void TableFile::Check(int field, const QString &value) const
{
    Encode(field, value);
}

void TableFile::EnsureMemoUsage()
{
    if (m_memo && !m_memo->UsageKnown()) {
        std::vector<quint32> starts = LiveMemoStarts();
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
        m_memo->ScanUsage(starts);
    }
}

bool TableFile::TextKnown(int record, int field) const
{
    return field < m_decoded.size() && record < m_decoded[field].size() && !m_decoded[field][record].isNull();
}

void TableFile::EncodeRecord(NoticeSink *notices, char *buffer, qsizetype at, const QVector<int> &fields,
                             const QStringList &values, int record, NewTexts *texts, bool batch) const
{
    const ValueEncoder encoder(m_header, m_memo ? m_memo->Kind() : m_header.memoKind, m_path);
    for (int i = 0; i < fields.size(); ++i) {
        const int field = fields[i];
        const DbfField &f = m_header.fields[field];
        if (batch && record >= 0 && values[i].isNull())
            continue;   // kept as the record holds it
        if (!f.IsMemo()) {
            encoder.Place(field, values[i], buffer + at + f.offset);
            continue;
        }
        const QByteArray bytes = encoder.Encode(field, values[i]);
        if (record < 0 || (batch && !TextKnown(record, field)) || Text(record, field, *notices) != values[i])
            texts->Add(at + f.offset, field, bytes);
    }
}

void TableFile::WriteTexts(char *buffer, const NewTexts &texts, QVector<quint32> *released, bool *memoWritten)
{
    for (const NewTexts::Text &text : texts.list) {
        const DbfField &f = m_header.fields[text.field];
        char *p = buffer + text.pointerAt;
        quint32 old = 0;
        MemoFile::ParsePointer(p, f.length, f.binaryMemoPointer, &old);
        quint32 block = 0;
        if (text.size > 0) {
            EnsureMemoUsage();
            block = m_memo->Write(QByteArray::fromRawData(texts.bytes.constData() + text.from, text.size));
            *memoWritten = true;
        }
        const QByteArray pointer = MemoFile::MakePointer(block, f.length, f.binaryMemoPointer);
        std::copy(pointer.begin(), pointer.end(), p);
        if (old)
            released->append(old);
    }
}

QByteArray TableFile::BuildRecord(const QByteArray &base, const QMap<int, QString> &changes, int record,
                                  QVector<quint32> *released, bool *memoWritten, NoticeSink *notices)
{
    // Every value is checked before anything is written.
    QByteArray out = base;
    NewTexts texts;
    EncodeRecord(notices, out.data(), 0, changes.keys(), changes.values(), record, &texts);
    WriteTexts(out.data(), texts, released, memoWritten);
    return out;
}

void TableFile::StampDate(CommitSequence &sequence, const Clock &clock) const
{
    const QByteArray date = DbfHeader::DateStamp(clock.Today());
    if (date != m_dbf.ReadAt(DbfHeader::kStampAt, date.size()))
        sequence.Overwrite(DbfHeader::kStampAt, date);
}

FileLock TableFile::BeginChange()
{
    CheckWritable();
    FileLock lock(m_dbf, true);
    // Another program's change is read first: this one is made over it.
    if (ChangedOnDisk())
        Load();
    return lock;
}

CommitSequence TableFile::Sequence()
{
    return CommitSequence(m_dbf, m_memo.get(), *m_journal, m_header.headerLength, m_header.recordLength);
}

void TableFile::AfterWrite()
{
    m_snapshot = FileSnapshot::AfterOwnWrite(m_dbf.Stat());
}

void TableFile::PostEdit(int record, const QMap<int, QString> &changes, const Clock &clock, NoticeSink &notices)
{
    const FileLock lock = BeginChange();
    if (!IsLive(record))
        throw Exception(QStringLiteral("La fiche à modifier n'existe plus dans la table « %1 » : un autre "
                                       "programme l'a supprimée")
                            .arg(m_path));
    const qint64 at = qint64(record) * m_header.recordLength;
    const QByteArray base(m_records.Data() + at, m_header.recordLength);
    QVector<quint32> released;
    bool memoWritten = false;
    MemoUndo undo(m_memo.get());
    undo.Guard([&] {
        const QByteArray updated = BuildRecord(base, changes, record, &released, &memoWritten, &notices);
        if (updated == base)
            return;
        // A record overwritten in place spans sectors: through the journal.
        CommitSequence sequence = Sequence();
        if (memoWritten)
            sequence.MemoTextsWritten();
        sequence.Overwrite(m_header.headerLength + at, updated);
        StampDate(sequence, clock);
        undo.Run(sequence, CommitSequence::Overwrites::AllTogether);
        AdjustMemoStarts(base.constData(), updated.constData());
        std::copy(updated.begin(), updated.end(), m_records.Data() + at);
        ForgetDecoded(record);
        for (quint32 block : released)
            m_memo->Release(block);
        AfterWrite();
    });
}

QByteArray TableFile::BlankRecord() const
{
    QByteArray blank(m_header.recordLength, ' ');
    for (const DbfField &f : m_header.fields) {
        // Binary columns of the later formats are blank as zeros.
        if (f.binaryMemoPointer || QByteArray("IBYT0").contains(f.type))
            std::fill(blank.begin() + f.offset, blank.begin() + f.offset + f.length, '\0');
    }
    return blank;
}

int TableFile::PostInsert(const QMap<int, QString> &values, const Clock &clock)
{
    const FileLock lock = BeginChange();
    QVector<quint32> released;
    bool memoWritten = false;
    MemoUndo undo(m_memo.get());
    int inserted = -1;
    undo.Guard([&] {
        const QByteArray record = BuildRecord(BlankRecord(), values, -1, &released, &memoWritten, nullptr);

        const quint32 count = m_header.recordCount + 1;
        const qint64 at = m_header.headerLength + qint64(m_header.recordCount) * m_header.recordLength;
        // The record goes in marked deleted, with the end-of-file marker; then
        // the count takes it in; then it is undeleted. A kill at any point leaves
        // no half-made record for any reader: past the count for those that trust
        // the count, marked deleted for those that read up to the marker. No
        // journal is needed either: every step is within one sector or past the
        // counted records. Whatever lies past the new end-of-file marker (the
        // rest of an interrupted insert) is left as it is: nothing is cut off.
        QByteArray hidden = record + '\x1A';
        hidden[0] = DbfHeader::kDeleted;
        CommitSequence sequence = Sequence();
        if (memoWritten)
            sequence.MemoTextsWritten();
        sequence.Append(at, hidden.data(), hidden.size());
        sequence.Overwrite(DbfHeader::kStampAt, DbfHeader::Stamp(clock.Today(), count));
        sequence.Overwrite(at, QByteArray(1, DbfHeader::kLive));
        undo.Run(sequence, CommitSequence::Overwrites::EachAlone);

        m_records.Append(record);
        AdjustMemoStarts(nullptr, record.constData());
        m_header.recordCount = count;
        ++m_liveCount;
        AfterWrite();
        inserted = static_cast<int>(count - 1);
    });
    return inserted;
}

void TableFile::Delete(int record, const Clock &clock)
{
    const FileLock lock = BeginChange();
    if (!IsLive(record))
        return;   // already gone
    const qint64 at = qint64(record) * m_header.recordLength;
    CommitSequence sequence = Sequence();
    sequence.Overwrite(m_header.headerLength + at, QByteArray(1, DbfHeader::kDeleted));
    StampDate(sequence, clock);
    sequence.Run(CommitSequence::Overwrites::EachAlone);
    AdjustMemoStarts(m_records.Data() + at, nullptr);
    m_records.Data()[at] = DbfHeader::kDeleted;
    --m_liveCount;
    if (m_memo && m_memo->UsageKnown()) {
        for (const DbfField &f : m_header.fields) {
            quint32 block = 0;
            if (f.IsMemo()
                && MemoFile::ParsePointer(m_records.Data() + at + f.offset, f.length, f.binaryMemoPointer, &block)
                && block)
                m_memo->Release(block);
        }
    }
    AfterWrite();
}

void TableFile::PostAll(const QVector<int> &fields, qsizetype count, const std::function<QStringList(qsizetype)> &row,
                        const QStringList &keys, int keyField, const Placement &place, const Clock &clock,
                        NoticeSink &notices)
{
    const FileLock lock = BeginChange();
    if (count == 0)
        return;

    // A row written over a record goes over it in place, never appended
    // beside it: every reader, at every moment, sees the record once, old
    // or new.
    QVector<int> target(count, -1);   // the record each row replaces
    if (!keys.isEmpty() && place) {
        const QSet<QString> wanted(keys.begin(), keys.end());
        Holders holders;
        holders.reserve(wanted.size());
        for (int r = 0; r < PhysicalCount(); ++r)
            if (IsLive(r)) {
                const QString &key = Text(r, keyField, notices);
                if (wanted.contains(key))
                    holders[key].append(r);
            }
        target = place(holders);
        Q_ASSERT(target.size() == count);
    }
    const int appendedRows = int(std::count(target.begin(), target.end(), -1));

    // New records: the texts, then the records, marked deleted, past the
    // count: invisible to every reader until one journaled change counts
    // them, shows them and writes the replaced records over their old ones.
    // After a crash, all of it or none. Every value is checked before
    // anything is written. New records are made where the image keeps them,
    // past its records until the change is made.
    const QByteArray blank = BlankRecord();
    const int length = m_header.recordLength;
    const qint64 size = qint64(appendedRows) * length;
    char *appended = m_records.Room(size + 1);
    // Replaced records are built in memory of the same kind (huge pages):
    // a whole catalogue replaced costs a few page faults, not thousands.
    RecordImage replacements(qint64(count - appendedRows) * length);
    NewTexts texts, replacedTexts;
    for (int i = 0, a = 0, k = 0; i < count; ++i) {
        if (target[i] < 0) {
            const qint64 at = qint64(a++) * length;
            std::copy(blank.begin(), blank.end(), appended + at);
            EncodeRecord(&notices, appended, at, fields, row(i), -1, &texts);
            appended[at] = DbfHeader::kDeleted;
        } else {
            // Columns the row does not give keep what the record holds.
            const qint64 at = qint64(k++) * length;
            const char *old = m_records.Data() + qint64(target[i]) * length;
            std::copy(old, old + length, replacements.Data() + at);
            EncodeRecord(&notices, replacements.Data(), at, fields, row(i), target[i], &replacedTexts, true);
        }
    }
    appended[size] = '\x1A';
    QVector<quint32> released;
    bool memoWritten = false;
    EnsureMemoUsage();
    MemoUndo undo(m_memo.get());
    undo.Guard([&] {
        struct Batch
        {
            MemoFile *memo;
            explicit Batch(MemoFile *m) : memo(m)
            {
                if (memo)
                    memo->BeginBatch();
            }
            ~Batch()
            {
                if (memo)
                    memo->EndBatch();
            }
        } batch(m_memo.get());
        WriteTexts(appended, texts, &released, &memoWritten);
        WriteTexts(replacements.Data(), replacedTexts, &released, &memoWritten);
        texts.clear();
        replacedTexts.clear();
        const qint64 at = m_header.headerLength + qint64(m_header.recordCount) * length;
        const quint32 recordCount = m_header.recordCount + quint32(appendedRows);

        {
            CommitSequence sequence = Sequence();
            if (memoWritten)
                sequence.MemoTextsWritten();
            if (appendedRows > 0)
                sequence.Append(at, appended, size + 1);
            sequence.Overwrite(DbfHeader::kStampAt, DbfHeader::Stamp(clock.Today(), recordCount));
            for (int i = 0, k = 0; i < count; ++i)
                if (target[i] >= 0)
                    // A view, not a copy: `replacements` outlives the sequence.
                    sequence.Overwrite(m_header.headerLength + qint64(target[i]) * length,
                                       QByteArray::fromRawData(replacements.Data() + qsizetype(k++) * length, length));
            const QByteArray shown(1, DbfHeader::kLive);   // shared by every overwrite
            for (int i = 0; i < appendedRows; ++i)
                sequence.Overwrite(at + qint64(i) * length, shown);
            undo.Run(sequence, CommitSequence::Overwrites::AllTogether);   // shows the new records in memory too
        }
        m_records.Take(size);
        for (int i = 0, k = 0; i < count; ++i) {
            if (target[i] < 0)
                continue;
            std::copy(replacements.Data() + qint64(k) * length, replacements.Data() + qint64(k + 1) * length,
                      m_records.Data() + qint64(target[i]) * length);
            ++k;
            ForgetDecoded(target[i]);
        }
        // Found again by one walk when next needed: kept up to date record by
        // record, a batch would cost a search per record.
        m_memoStartsKnown = false;
        m_header.recordCount = recordCount;
        m_liveCount += appendedRows;
        if (m_memo && m_memo->UsageKnown())
            for (quint32 block : released)
                m_memo->Release(block);
        AfterWrite();
    });
}
