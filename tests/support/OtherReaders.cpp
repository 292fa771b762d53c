/*
 * Runs a support script under Python and hands back its output, with success reported apart.
 */
#include "tests/support/OtherReaders.h"

#include <QDebug>
#include <QProcess>

#include "tests/support/Catalogue.h"

QByteArray RunPython(const QString &script, const QStringList &args, bool *ok)
{
    QProcess p;
    p.start("/usr/bin/python3", QStringList{SourceRoot() + "/tests/support/" + script} + args);
    *ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!*ok)
        qWarning().noquote() << script << args << p.readAllStandardError();
    return p.readAllStandardOutput();
}
