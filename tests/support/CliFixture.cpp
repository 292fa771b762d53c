/*
 * Runs the filmorel program in a given directory, without a display, and returns its exit code and
 * output as an Outcome. Both public runners go through Run, and Refused then picks lines out of
 * the result.
 */
#include "CliFixture.h"

const QString NoDescription = QStringLiteral("Description non disponible pour le moment !");

QProcessEnvironment WithoutDisplay()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    return env;
}

namespace {
Outcome Run(const QString &dir, const QStringList &args, int timeoutMs, const QByteArray *input)
{
    QProcess p;
    p.setProcessEnvironment(WithoutDisplay());
    p.setWorkingDirectory(dir);
    p.start(FILMOREL_EXE, args);
    // A null pointer leaves the input channel open; an empty array closes it at once, so the
    // program meets the end of its input.
    if (input) {
        p.write(*input);
        p.closeWriteChannel();
    }
    // A timeout and a crash both give exit code -1.
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit) {
        p.kill();
        p.waitForFinished();
        return {-1, QString(), QStringLiteral("filmorel did not finish"), QByteArray()};
    }
    const QByteArray out = p.readAllStandardOutput();
    return {p.exitCode(), QString::fromUtf8(out), QString::fromUtf8(p.readAllStandardError()), out};
}
}   // namespace

Outcome Filmorel(const QString &dir, const QStringList &args, int timeoutMs)
{
    return Run(dir, args, timeoutMs, nullptr);
}

Outcome FilmorelReading(const QString &dir, const QStringList &args, const QByteArray &input)
{
    return Run(dir, args, 60000, &input);
}

QString Refused(const Outcome &outcome)
{
    QString lines;
    // Keeps the "ligne " lines, except those reporting an ignored line.
    for (const QString &line : outcome.out.split('\n'))
        if (line.startsWith("ligne ") && !line.contains("ligne ignorée"))
            lines += line + '\n';
    return lines;
}
