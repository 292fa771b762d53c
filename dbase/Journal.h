#pragma once
// A redo journal beside the table (".<name>.journal"): the bytes of one
// change, with the bytes they replace, are written and synced there before
// they go into the table, so that a change torn by a power loss is completed
// the next time the table opens. (A killed process cannot tear a single
// write; a machine losing power can.)
//
// A leftover is applied only to the very bytes it was written for: the table
// must have the size and record count it had, and every sector the change
// touches must still hold the old bytes or the new ones. Anything else means
// another program changed the table meanwhile; the leftover is then set
// aside, never applied. (A change writes whole records, so another program's
// change to any record it touches is seen.) What it had already made past
// the counted records, which no reader sees, is put back as it was.
#include <QByteArray>
#include <QByteArrayView>
#include <QPair>
#include <QString>
#include <QVector>
#include <functional>

#include "files/PosixFile.h"

class Journal
{
public:
    using Writes = QVector<QPair<qint64, QByteArray>>;

    // The records a change appended past the count before its journal
    // (written whole then, so never journaled): a digest of each as the
    // change leaves it, its journaled writes made. A record another program
    // later wrote in its place is then not taken for the change's own.
    struct Appended
    {
        qint64 offset = 0, recordLength = 0;
        QVector<quint64> digests;
    };

    explicit Journal(const QString &tablePath);
    static QString PathFor(const QString &tablePath);

    // Records the writes, with the bytes of `table` they replace, durably.
    // `before`, when given, holds those bytes, write by write; else they are
    // read. Throws (and nothing is changed) when the journal cannot be
    // written: without it the change could be half-made by a power loss.
    void Begin(const Writes &writes, const PosixFile &table, const QVector<QByteArrayView> &before = {},
               const Appended *appended = nullptr);
    // The change is in the table (synced): the journal is emptied, durably,
    // so that it is never applied a second time.
    void End();

    enum class Outcome {
        Nothing,
        Completed,
        AlreadyDone,
        SetAside
    };
    // What a leftover journal holds against the table as it is now, and so
    // what Recover() will do with it. For a change that no longer fits, the
    // records (numbered from 1) that hold it, those that do not, and those
    // that hold neither their old bytes nor the change's: another program
    // changed the table since, and the change may be in it in part.
    struct Leftover
    {
        enum class Kind {
            None,         // no journal, an emptied one, or one torn while written (no change reached the table)
            Fits,         // completed at the next open
            Outdated,     // set aside: the table was changed since
            NotAJournal   // set aside, the table untouched
        };
        Kind kind = Kind::None;
        QVector<qint64> applied, notApplied, neither;
        qint64 notShown = 0;   // records it added that the count does not take in
        // The part of a French sentence that says where the change is, or
        // empty when no record holds any of it nor was changed since.
        QString Where() const;
    };
    // Reads the journal of the table at `tablePath`; changes nothing. Throws
    // when something that is not a regular file has the journal's name.
    static Leftover Examine(const QString &tablePath, const PosixFile &table);

    // Deals with a leftover journal; the caller holds the table's lock.
    // *setAsidePath names where a leftover that no longer fits was moved,
    // *found what it was.
    static Outcome Recover(const QString &tablePath, PosixFile &table, QString *setAsidePath = nullptr,
                           Leftover *found = nullptr);

private:
    struct Entry
    {
        qint64 offset = 0;
        QByteArray before, after;         // `before` null when only digested
        QVector<quint64> beforeDigests;   // of each sector's piece of the old bytes
    };
    struct Content
    {
        quint64 tableSize = 0;
        quint64 recordCount = 0;
        QVector<Entry> entries;
        Appended appended;
    };
    static void Serialize(quint64 tableSize, quint64 recordCount, const Writes &writes,
                          const QVector<QByteArrayView> &before, const Appended &appended,
                          const std::function<void(const QByteArray &)> &out);
    // Whether appended record `index` holds what the change left there.
    static bool AppendedIsOwn(const Content &content, const PosixFile &table, int index);
    static bool Parse(const QByteArray &bytes, Content *content);
    static bool Fits(const Content &content, const PosixFile &table, bool *alreadyDone);
    static Leftover Classify(const QByteArray &bytes, const PosixFile &table, Content *content);
    static void Sort(const Content &content, const PosixFile &table, Leftover *leftover);
    static void UndoPastCount(const Content &content, PosixFile &table);
    QString m_path;
    PosixFile m_file;
};
