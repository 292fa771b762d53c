#pragma once
// A power loss at any write or sync the program makes: the observer stops
// it after the chosen one, and lays every way the writes not yet synced may
// have reached the disk over the files it left (lost, whole, or torn past
// their first sector; a rename or removal whose folder was not synced
// happened or not). Used by the power-loss tests of the table and of the
// loan book.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QVector>
#include <QtTest>
#include <algorithm>
#include <climits>
#include <optional>

#include "files/DiskEvents.h"
#include "tests/support/FileBytes.h"

namespace PowerLossTest {

struct Stop
{};
constexpr qint64 kSector = 512;

// Follows the writes of the program and stops it after the chosen one.
class PowerLoss : public DiskEvents::Observer
{
public:
    explicit PowerLoss(int stopAfter) : m_stopAfter(stopAfter) {}
    int Steps() const { return m_steps; }
    int Unsynced() const { return m_unsynced.size(); }

    void BeforeWrite(const QString &path, qint64, qint64) override
    {
        if (!m_durable.contains(path))
            m_durable.insert(path, QFile::exists(path) ? ReadAll(path) : QByteArray());
    }
    void Wrote(const QString &path, qint64 offset, const QByteArray &bytes) override
    {
        m_unsynced.append(Write(path, offset, bytes, -1));
        Step();
    }
    void Truncated(const QString &path, qint64 size) override
    {
        m_unsynced.append(Write(path, 0, QByteArray(), size));
        Step();
    }
    void Synced(const QString &path) override
    {
        m_unsynced.erase(
            std::remove_if(m_unsynced.begin(), m_unsynced.end(), [&](const Write &w) { return w.path == path; }),
            m_unsynced.end());
        m_durable.remove(path);
        Step();
    }
    void BeforeRename(const QString &, const QString &to) override
    {
        m_replaced = QFile::exists(to) ? std::optional<QByteArray>(ReadAll(to)) : std::nullopt;
    }
    std::optional<QByteArray> m_replaced;
    // The data moves with the name at once (the worst case for data that was
    // not synced before it); the name itself may still be lost until its
    // folder is synced.
    void Renamed(const QString &from, const QString &to) override
    {
        for (Write &w : m_unsynced)
            if (w.path == from)
                w.path = to;
        if (m_durable.contains(from))
            m_durable.insert(to, m_durable.take(from));
        Write rename(to, 0, QByteArray(), -1);
        rename.renamedFrom = from;
        rename.replaced = m_replaced;
        m_unsynced.append(rename);
        Step();
    }
    void BeforeRemove(const QString &path) override { m_replaced = ReadAll(path); }
    // The name may come back until its folder is synced.
    void Removed(const QString &path) override
    {
        Write removal(path, 0, QByteArray(), -1);
        removal.removed = m_replaced;
        m_durable.remove(path);
        m_unsynced.erase(
            std::remove_if(m_unsynced.begin(), m_unsynced.end(),
                           [&](const Write &w) { return w.path == path && w.renamedFrom.isEmpty() && !w.removed; }),
            m_unsynced.end());
        m_unsynced.append(removal);
        Step();
    }
    void Linked(const QString &, const QString &to) override
    {
        Write link(to, 0, QByteArray(), -1);
        link.linked = true;
        m_unsynced.append(link);
        Step();
    }
    void DirectorySynced(const QString &directory) override
    {
        m_unsynced.erase(std::remove_if(m_unsynced.begin(), m_unsynced.end(),
                                        [&](const Write &w) {
                                            return (!w.renamedFrom.isEmpty() || w.removed || w.linked)
                                                   && QFileInfo(w.path).absolutePath()
                                                          == QFileInfo(directory).absoluteFilePath();
                                        }),
                         m_unsynced.end());
        Step();
    }

    // How many ways each unsynced write may have reached the disk: not at
    // all, whole, or (spanning several sectors) torn, its first sector only.
    QVector<int> Ways() const
    {
        QVector<int> ways;
        for (const Write &w : m_unsynced)
            ways << (w.truncate < 0 && (w.offset % kSector) + w.bytes.size() > kSector ? 3 : 2);
        return ways;
    }

    // The files as the disk holds them when each unsynced write got there
    // the way `fate` says (0: lost, 1: whole, 2: torn).
    void Reconstruct(const QVector<int> &fate) const
    {
        for (auto it = m_durable.begin(); it != m_durable.end(); ++it) {
            QByteArray content = it.value();
            for (int i = 0; i < m_unsynced.size(); ++i) {
                const Write &w = m_unsynced[i];
                if (w.path != it.key() || fate[i] == 0 || !w.renamedFrom.isEmpty() || w.removed || w.linked)
                    continue;
                if (w.truncate >= 0) {
                    content.resize(w.truncate);
                    continue;
                }
                const QByteArray bytes = fate[i] == 2 ? w.bytes.left(kSector - w.offset % kSector) : w.bytes;
                if (content.size() < w.offset + bytes.size())
                    content.append(QByteArray(w.offset + bytes.size() - content.size(), '\0'));
                content.replace(w.offset, bytes.size(), bytes);
            }
            QFile f(it.key());
            if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                f.write(content);
        }
        // A rename that did not reach the disk: the data is still under its
        // old name, and the new name still holds what it held.
        for (int i = m_unsynced.size() - 1; i >= 0; --i) {
            const Write &w = m_unsynced[i];
            if (fate[i] == 1)
                continue;
            if (w.removed) {
                QFile f(w.path);
                if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    f.write(*w.removed);
                continue;
            }
            if (w.linked) {
                QFile::remove(w.path);
                continue;
            }
            if (w.renamedFrom.isEmpty())
                continue;
            QFile::remove(w.renamedFrom);
            QFile::rename(w.path, w.renamedFrom);
            if (w.replaced) {
                QFile f(w.path);
                if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    f.write(*w.replaced);
            }
        }
    }

private:
    // One change not yet durable: a write, a truncation, or a change of name.
    struct Write
    {
        Write(const QString &p, qint64 o, const QByteArray &b, qint64 t) : path(p), offset(o), bytes(b), truncate(t) {}
        QString path;
        qint64 offset;
        QByteArray bytes;
        qint64 truncate;
        QString renamedFrom;                  // a rename to `path`
        std::optional<QByteArray> replaced;   // what `path` held before it
        std::optional<QByteArray> removed;    // `path` removed: what it held
        bool linked = false;                  // `path` a new link
    };
    void Step()
    {
        if (++m_steps == m_stopAfter)
            throw Stop{};
    }
    int m_stopAfter;
    int m_steps = 0;
    QMap<QString, QByteArray> m_durable;   // files written since their last sync, as synced
    QVector<Write> m_unsynced;
};

using Files = QMap<QString, QByteArray>;

inline Files Snapshot(const QString &dir)
{
    Files files;
    for (const QString &name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
        files.insert(name, ReadAll(QDir(dir).filePath(name)));
    return files;
}

inline void Restore(const QString &dir, const Files &files)
{
    for (const QString &name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
        if (!files.contains(name))
            QFile::remove(QDir(dir).filePath(name));
    for (auto it = files.begin(); it != files.end(); ++it) {
        QFile f(QDir(dir).filePath(it.key()));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(it.value());
    }
}

// Every combination of the fates of `loss`'s unsynced writes, each laid
// over `crashed` (the files as the program left them), then `look` called.
template <typename Look>
void EveryFate(const QString &dir, const Files &crashed, const PowerLoss &loss, Look look)
{
    const QVector<int> ways = loss.Ways();
    QVERIFY2(ways.size() <= 10, qPrintable(QString("%1 unsynced writes").arg(ways.size())));
    QVector<int> fate(ways.size(), 0);
    for (;;) {
        Restore(dir, crashed);
        loss.Reconstruct(fate);
        QStringList fates;
        for (int f : fate)
            fates << QString::number(f);
        look(fates.join(' '));
        if (QTest::currentTestFailed())
            return;
        int i = 0;
        while (i < fate.size() && ++fate[i] == ways[i])
            fate[i++] = 0;
        if (i == fate.size())
            break;
    }
}

// Stops `run` after its `stop`th write or sync (past the last one: just
// after it returned), and gives what a power loss there can leave.
template <typename Run, typename Look>
void StopAt(int stop, const QString &dir, const Files &start, Run run, Look look)
{
    Restore(dir, start);
    PowerLoss loss(stop);
    DiskEvents::Install(&loss);
    try {
        run();
    } catch (const Stop &) {
    }
    DiskEvents::Install(nullptr);
    EveryFate(dir, Snapshot(dir), loss, look);
}

template <typename Run>
int StepsOf(const QString &dir, const Files &start, Run run)
{
    Restore(dir, start);
    PowerLoss counter(INT_MAX);
    DiskEvents::Install(&counter);
    run();
    DiskEvents::Install(nullptr);
    return counter.Steps();
}

}   // namespace PowerLossTest
