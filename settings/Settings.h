#pragma once
// The program's settings file, named after the executable: beside it when
// that directory can be written (a per-user install), otherwise in the
// user's configuration directory (a system-wide install, where the
// executable's directory belongs to the administrator).
#include <QString>

// `executablePath` with the extension of its file name replaced by ".ini";
// a file name without a dot gets ".ini" appended.
QString SettingsFilePath(const QString &executablePath);

// Where the settings of `executablePath` are kept: the file beside it when
// its directory can be written and is not a folder of the system (/usr/...),
// else a file of the same name in `userConfigDir`.
QString SettingsFilePath(const QString &executablePath, const QString &userConfigDir);

// The user's directory for Filmorel's settings: $XDG_CONFIG_HOME/Filmorel,
// or ~/.config/Filmorel when that variable is not set.
QString UserConfigDir();

// The settings file of the running executable. Worked out afresh on each
// call, so a renamed executable uses a file of its own name.
QString SettingsFilePath();

// Whether the main window stays on top: section "Parametres", key "Plan",
// true when the file says nothing. While the user has no file of their own
// in the configuration directory, a file beside the executable is read.
// The write creates the configuration directory when needed and throws
// Exception when the file cannot be written.
bool ReadStayOnTop();
void WriteStayOnTop(bool stayOnTop);

// After how many days a lent film is late: section "Prets", key "Delai",
// edited by hand (no window shows it, and the program never writes it).
// A missing, empty, negative or non-numeric value, or one past ten years,
// gives DefaultLoanDelay.
constexpr int DefaultLoanDelay = 30;
int ReadLoanDelay();
// The delay a value of the key stands for, by the rule above.
int LoanDelayFrom(const QString &value);

// The program's settings while it runs: read once at start-up, changed by
// the Options window, written when the program ends.
class Settings
{
public:
    // Whether the main window stays in front of other programs' windows.
    bool StayOnTop = true;
    // Days after which a lent film is late; read only, see ReadLoanDelay.
    int LoanDelay = DefaultLoanDelay;

    // Reads every setting from the settings file.
    void Read()
    {
        StayOnTop = ReadStayOnTop();
        LoanDelay = ReadLoanDelay();
    }
    // Writes the settings a window changes; throws Exception when the file
    // cannot be written. The delay is the user's own line and stays as typed.
    void Write() const { WriteStayOnTop(StayOnTop); }
};

// The one settings object of the program.
Settings &ProgramSettings();
