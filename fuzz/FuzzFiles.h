#pragma once
// The folder a fuzz target writes its inputs to, in memory where it can: a
// file per input, for the engine to open as a user's would be.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <unistd.h>

inline QString FuzzWorkDir(const QString &target)
{
    static const QString dir = [&] {
        const QString base = QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        const QString d = base + "/filmorel-" + target + "-" + QString::number(::getpid());
        QDir().mkpath(d);
        return d;
    }();
    return dir;
}

inline void FuzzPut(const QString &dir, const QString &name, const QByteArray &bytes)
{
    QFile f(dir + "/" + name);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}
