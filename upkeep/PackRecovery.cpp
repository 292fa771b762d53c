#include "upkeep/PackRecovery.h"

#include <QFileInfo>
#include <QList>
#include <QPair>

#include "dbase/Notices.h"
#include "files/Presence.h"
#include "error/Exception.h"
#include "upkeep/PackIntent.h"

namespace Pack {

namespace {

// What the recovery does: renames first, in order, then removals, the
// intent record last; or nothing, with the reason, when it may do nothing.
struct Plan
{
    bool found = false;
    QList<QPair<QString, QString>> renames;
    QStringList removals;
    QString stuck;
};

Plan Decide(const QString &dbfPath)
{
    Plan plan;
    Intent intent;
    Names n;
    if (!ReadIntent(dbfPath, &intent, &n)) {
        // Stopped before its record was written: the record is all there
        // is of it.
        QString unwritten;
        if (UnwrittenIntent(dbfPath, &unwritten)) {
            plan.found = true;
            plan.removals << unwritten;
        }
        return plan;
    }
    plan.found = true;
    const bool memo = !n.memo.isEmpty();
    if (!intent.complete) {
        // Nothing was switched; the new files were created after the record,
        // under names that were free then, so they are the pack's own. The
        // table's first: while the memo file's stays, nothing reads as
        // switched.
        for (const QString &path : {n.newTable, n.newMemo})
            if (!path.isEmpty() && RegularFile(path))
                plan.removals << path;
        plan.removals << n.intent;
        return plan;
    }

    // The memo file's new file gone means it was renamed into place, unless
    // the memo file is still the old one (then someone removed it).
    const bool memoSwitched = memo && !Exists(n.newMemo) && !Matches(n.memo, intent.memo, true);
    const bool tableSwitched = !Exists(n.newTable);
    bool renamedNewTable = false, renamedOldMemo = false;
    if (memoSwitched && !tableSwitched) {
        // The one state where the pair does not match.
        const bool memoAsLeft = Matches(n.memo, intent.newMemo, true);
        if (memoAsLeft && Matches(n.table, intent.table, true) && Matches(n.newTable, intent.newTable)) {
            plan.renames << qMakePair(n.newTable, n.table);
            renamedNewTable = true;
        } else if (memoAsLeft && Matches(n.oldMemo, intent.memo)) {
            // Another program changed the old table since: its change stays,
            // with the memo file its records point into.
            plan.renames << qMakePair(n.oldMemo, n.memo);
            renamedOldMemo = true;
        } else {
            plan.stuck =
                QStringLiteral("un compactage interrompu ne peut être ni terminé ni défait : la table et son fichier "
                               "mémo ont été changés depuis par un autre programme, et les descriptions peuvent ne "
                               "plus correspondre aux films. Ses fichiers sont restés à côté de la table (%1, %2) : "
                               "gardez-en une copie avant toute autre modification")
                    .arg(QFileInfo(n.newTable).fileName(), QFileInfo(n.oldMemo).fileName());
            return plan;
        }
    }
    // The pair matches (or will, after the rename): only the pack's own files
    // go, the new table's first (see above).
    if (!renamedNewTable && Matches(n.newTable, intent.newTable))
        plan.removals << n.newTable;
    if (memo && Matches(n.newMemo, intent.newMemo))
        plan.removals << n.newMemo;
    // A kept file is the pack's own when it is a second name of the file in
    // use (a link made before anything was switched) or holds the old bytes.
    if (RegularFile(n.oldTable) && (SameFile(n.oldTable, n.table) || Matches(n.oldTable, intent.table)))
        plan.removals << n.oldTable;
    if (memo && !renamedOldMemo && RegularFile(n.oldMemo)
        && (SameFile(n.oldMemo, n.memo) || Matches(n.oldMemo, intent.memo)))
        plan.removals << n.oldMemo;
    plan.removals << n.intent;
    return plan;
}

}   // namespace

QStringList Leftovers(const QString &dbfPath)
{
    Intent intent;
    Names n;
    if (!ReadIntent(dbfPath, &intent, &n)) {
        QString unwritten;
        return UnwrittenIntent(dbfPath, &unwritten) ? QStringList{unwritten} : QStringList();
    }
    QStringList found{n.intent};
    for (const QString &path : {n.newMemo, n.newTable, n.oldMemo, n.oldTable})
        if (!path.isEmpty() && Exists(path))
            found << path;
    return found;
}

QString Unfinishable(const QString &dbfPath)
{
    return Decide(dbfPath).stuck;
}

bool Recover(const QString &dbfPath)
{
    const Plan plan = Decide(dbfPath);
    if (!plan.stuck.isEmpty())
        throw Exception(QStringLiteral("Le catalogue « %1 » : %2").arg(dbfPath, plan.stuck));
    for (const auto &[from, to] : plan.renames) {
        Rename(from, to);
        SyncDirectory(dbfPath);
    }
    for (const QString &path : plan.removals) {
        if (path == plan.removals.last())
            SyncDirectory(dbfPath);   // the files gone before the record that names them
        Remove(path);
    }
    if (plan.found)
        SyncDirectory(dbfPath);
    return plan.found;
}

void RecoverIfIdle(const QString &dbfPath, NoticeSink &notices)
{
    if (Leftovers(dbfPath).isEmpty())
        return;
    Presence alone;
    if (!alone.TryHoldExclusive(dbfPath))
        return;
    try {
        Recover(dbfPath);
    } catch (const Exception &e) {
        // The table opens as it is; the user is told what is left.
        notices.Post(e.Message());
    }
}

}   // namespace Pack
