// The program: a command of the companion runs with Qt Core alone; anything
// else opens the windows, whose libraries are loaded only then, from the
// module beside the program or where the package puts it. A command thus
// starts in a third of the time the window libraries would take to load.
#include "cli/CommandLine.h"

#ifdef FILMOREL_WINDOW_MODULE
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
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
// The folder of the running program, from the system rather than from
// argv[0] or the environment, which a caller chooses.
std::string ProgramFolder()
{
    char path[PATH_MAX];
    const ssize_t size = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (size <= 0)
        return std::string();
    const std::string program(path, size_t(size));
    return program.substr(0, program.rfind('/'));
}

int OpenWindows(int argc, char **argv)
{
    const std::string folder = ProgramFolder();
    std::string why = "dossier du programme inconnu";
    // Beside the program in a build, else where the package installs it.
    for (const std::string &path : {folder + "/filmorel-window.so", folder + "/" FILMOREL_WINDOW_MODULE}) {
        struct stat info;
        if (folder.empty() || ::stat(path.c_str(), &info) != 0)
            continue;
        // The loader would wait for a writer on a FIFO, or read a device
        // without end: only a regular file is handed to it.
        if (!S_ISREG(info.st_mode)) {
            why = path + (S_ISDIR(info.st_mode) ? " est un dossier" : " n'est pas un fichier ordinaire");
            continue;
        }
        void *module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            // The loader's own reason is in English; what the user needs to
            // know is that the file is not a module this program can load.
            ::dlerror();
            why = path + " n'est pas un module des fenêtres de Filmorel ou il est endommagé";
            continue;
        }
        using Main = int (*)(int, char **);
        if (const auto start = reinterpret_cast<Main>(::dlsym(module, "FilmorelWindowMain")))
            return start(argc, argv);
        why = path + " : point d'entrée absent";
    }
    if (why == "dossier du programme inconnu" && !folder.empty())
        why = "filmorel-window.so introuvable à côté de " + folder;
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
