#pragma once
// The program's own modules (the windows, the album): libraries loaded
// only when needed, so that a command starts with Qt Core alone. Found
// beside the program in a build, else where the package installs them.
#include <string>

namespace ProgramModule {

// The entry point `symbol` of the module `fileName` ("filmorel-window.so"),
// looked for beside the program, then at `installed` (relative to the
// program's folder). Null when it cannot be loaded; `why` then says why.
void *Entry(const char *fileName, const char *installed, const char *symbol, std::string *why);

}   // namespace ProgramModule
