#include "settings/Settings.h"

#include "settings/IniFile.h"

#include <QCoreApplication>

QString SettingsFilePath(const QString &executablePath)
{
    qsizetype nameStart = executablePath.lastIndexOf(u'/') + 1;
#ifdef Q_OS_WIN
    nameStart = qMax(nameStart, executablePath.lastIndexOf(u'\\') + 1);
#endif
    // A dot in a directory name is not an extension.
    const qsizetype dot = executablePath.lastIndexOf(u'.');
    return (dot >= nameStart ? executablePath.left(dot) : executablePath) + QStringLiteral(".ini");
}

QString SettingsFilePath()
{
    return SettingsFilePath(QCoreApplication::applicationFilePath());
}

bool ReadStayOnTop()
{
    return IniFile(SettingsFilePath()).ReadBool(QStringLiteral("Parametres"), QStringLiteral("Plan"), true);
}

void WriteStayOnTop(bool stayOnTop)
{
    IniFile(SettingsFilePath()).WriteBool(QStringLiteral("Parametres"), QStringLiteral("Plan"), stayOnTop);
}
