#include "settings/Settings.h"

#include "settings/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {
const QString kSection = QStringLiteral("Parametres");
const QString kKey = QStringLiteral("Plan");
}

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

namespace {
// A folder of the system (a package's /usr/bin): a file written there, by
// root, would outlive the package and become every user's default.
bool SystemFolder(const QString &directory)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    const QString path = QDir::cleanPath(directory);
    return path.startsWith(QLatin1String("/usr/")) || path == QLatin1String("/bin") || path == QLatin1String("/sbin");
#else
    Q_UNUSED(directory);
    return false;
#endif
}
}   // namespace

QString SettingsFilePath(const QString &executablePath, const QString &userConfigDir)
{
    const QFileInfo beside(SettingsFilePath(executablePath));
    // The file is replaced through a temporary file in its directory, so it
    // is the directory that must be writable, not the file alone.
    if (!SystemFolder(beside.absolutePath()) && QFileInfo(beside.absolutePath()).isWritable())
        return beside.filePath();
    return QDir(userConfigDir).filePath(beside.fileName());
}

QString UserConfigDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Filmorel");
}

QString SettingsFilePath()
{
    return SettingsFilePath(QCoreApplication::applicationFilePath(), UserConfigDir());
}

namespace {
// The file that is read: a file the administrator laid beside a system-wide
// executable is the default until the user has saved settings of their own.
QString ReadPath()
{
    const QString path = SettingsFilePath();
    return QFileInfo::exists(path) ? path : SettingsFilePath(QCoreApplication::applicationFilePath());
}
}   // namespace

bool ReadStayOnTop()
{
    return IniFile(ReadPath()).ReadBool(kSection, kKey, true);
}

int LoanDelayFrom(const QString &value)
{
    // Ten years: beyond it the number is a typing slip, not a delay.
    constexpr int kLongest = 3650;
    static const QRegularExpression number(QStringLiteral("^\\+?[0-9]{1,9}$"));
    if (!number.match(value).hasMatch())
        return DefaultLoanDelay;
    const int days = value.toInt();
    return days <= kLongest ? days : DefaultLoanDelay;
}

int ReadLoanDelay()
{
    return LoanDelayFrom(IniFile(ReadPath()).ReadString(QStringLiteral("Prets"), QStringLiteral("Delai"), QString()));
}

Settings &ProgramSettings()
{
    static Settings settings;
    return settings;
}

void WriteStayOnTop(bool stayOnTop)
{
    const QString path = SettingsFilePath();
    // On failure the write below reports the file as unwritable.
    QDir().mkpath(QFileInfo(path).absolutePath());
    IniFile(path).WriteBool(kSection, kKey, stayOnTop);
}
