#pragma once
// The changes the crash test's child makes, derived from their number alone,
// so that the parent knows what each confirmed number did.
#include <QString>

struct CrashOp
{
    enum Kind {
        Insert,
        Edit,
        Delete
    } kind;
    QString title;
    QString descrip;   // Insert, Edit
    QString dispo;     // Edit (Insert puts it in Ranger)
};

namespace CrashOps {

// A description whose length varies from nothing to several memo blocks.
inline QString Text(int i, int version)
{
    const int length = (i * 397 + version * 131) % 1700;
    if (length < 40)
        return QString();
    return QString("%1/%2 description é ").arg(i).arg(version).repeated(length / 20 + 1).left(length);
}

inline CrashOp For(int i)
{
    switch (i % 5) {
    case 0:
    case 1:
    case 3:
        return {CrashOp::Insert, "f" + QString::number(i), Text(i, 0), "r" + QString::number(i)};
    case 2:
        return {CrashOp::Edit, "f" + QString::number(i - 7), Text(i, 1), "d" + QString::number(i)};
    default:
        return {CrashOp::Delete, "f" + QString::number(i - 11), QString(), QString()};
    }
}

}   // namespace CrashOps
