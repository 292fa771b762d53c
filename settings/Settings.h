#pragma once
// The program's settings file: beside the executable, named after it.
#include <QString>

// `executablePath` with the extension of its file name replaced by ".ini";
// a file name without a dot gets ".ini" appended.
QString SettingsFilePath(const QString &executablePath);

// The settings file of the running executable. Worked out afresh on each
// call, so a renamed executable uses a file of its own name.
QString SettingsFilePath();

// Whether the main window stays on top: section "Parametres", key "Plan",
// true when the file says nothing. The write throws Exception when the file
// cannot be written.
bool ReadStayOnTop();
void WriteStayOnTop(bool stayOnTop);
