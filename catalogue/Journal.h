#pragma once
// A redo journal beside the table (".<name>.journal"): the bytes of one
// change are written and synced there before they go into the table, so that
// a change torn by a power loss is completed the next time the table opens.
// (A killed process cannot tear a single write; a machine losing power can.)
#include <QByteArray>
#include <QPair>
#include <QString>
#include <QVector>

#include "catalogue/PosixFile.h"

class Journal
{
public:
    using Writes = QVector<QPair<qint64, QByteArray>>;

    explicit Journal(const QString &tablePath);
    static QString PathFor(const QString &tablePath);

    // Records the writes durably; false when the journal cannot be used (a
    // read-only directory), and the change then goes ahead without it.
    bool Begin(const Writes &writes);
    // The change is in the table: the journal is emptied.
    void End();

    // Completes a change that a crash interrupted, if the journal holds a
    // whole one, and empties the journal. The caller holds the table's lock.
    static void Recover(const QString &tablePath, PosixFile &table);

private:
    static QByteArray Serialize(const Writes &writes);
    static bool Parse(const QByteArray &bytes, Writes *writes);
    QString m_path;
    PosixFile m_file;
    bool m_broken = false;
};
