#include "cli/ProgramModule.h"

#if defined(__linux__)
#include <climits>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ProgramModule {

#if defined(__linux__)
namespace {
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
}   // namespace

void *Entry(const char *fileName, const char *installed, const char *symbol, std::string *why)
{
    const std::string folder = ProgramFolder();
    if (folder.empty()) {
        *why = "dossier du programme inconnu";
        return nullptr;
    }
    *why = std::string(fileName) + " introuvable à côté de " + folder;
    for (const std::string &path : {folder + "/" + fileName, folder + "/" + installed}) {
        struct stat info;
        if (::stat(path.c_str(), &info) != 0)
            continue;
        // The loader would wait for a writer on a FIFO, or read a device
        // without end: only a regular file is handed to it.
        if (!S_ISREG(info.st_mode)) {
            *why = path + (S_ISDIR(info.st_mode) ? " est un dossier" : " n'est pas un fichier ordinaire");
            continue;
        }
        void *module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            // The loader's own reason is in English; what the user needs to
            // know is that the file is not a module this program can load.
            ::dlerror();
            *why = path + " n'est pas un module de Filmorel ou il est endommagé";
            continue;
        }
        if (void *entry = ::dlsym(module, symbol))
            return entry;
        *why = path + " : point d'entrée absent";
    }
    return nullptr;
}
#else
void *Entry(const char *fileName, const char *, const char *, std::string *why)
{
    *why = std::string(fileName) + " : modules non pris en charge sur ce système";
    return nullptr;
}
#endif

}   // namespace ProgramModule
