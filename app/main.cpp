// The program: a command of the companion runs with Qt Core alone; anything
// else opens the windows, whose libraries are loaded only then, from the
// module beside the program or where the package puts it. A command thus
// starts in a third of the time the window libraries would take to load.
#include "cli/CommandLine.h"

#ifdef FILMOREL_WINDOW_MODULE
#include <cstdio>
#include <string>

#include "cli/ProgramModule.h"
#else
#include "app/WindowMain.h"
#endif
#if defined(__unix__) || defined(__APPLE__)
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

#ifdef FILMOREL_WINDOW_MODULE
int OpenWindows(int argc, char **argv)
{
    std::string why;
    using Main = int (*)(int, char **);
    if (const auto start = reinterpret_cast<Main>(
            ProgramModule::Entry("filmorel-window.so", FILMOREL_WINDOW_MODULE, "FilmorelWindowMain", &why)))
        return start(argc, argv);
    std::fprintf(stderr, "Les fenêtres de Filmorel ne peuvent pas être ouvertes (%s) : réinstallez Filmorel.\n",
                 why.c_str());
    return 1;
}
#else
int OpenWindows(int argc, char **argv)
{
    return FilmorelWindowMain(argc, argv);
}
#endif

// A caller that closed standard input, output or error (a script's "&-")
// would let the next file opened take its number: the table, which the
// output or an error message would then be written into. Each closed one
// is held by /dev/null, read-only, so that writing to it fails as it
// should, and nothing else ever gets that number.
void HoldClosedStandardFiles()
{
#if defined(__unix__) || defined(__APPLE__)
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF && ::open("/dev/null", O_RDONLY) != fd)
            return;   // nothing more can be done; /dev/null itself is missing
#endif
}

}   // namespace

int main(int argc, char *argv[])
{
    HoldClosedStandardFiles();
    // A command needs no display: it runs before any window is thought of.
    if (CommandLine::Wanted(argc, argv))
        return CommandLine::Run(argc, argv);
    return OpenWindows(argc, argv);
}
