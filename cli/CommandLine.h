#pragma once
// The program without its windows: check, export, import and pack, run from
// a shell or a scheduled task, on the catalogue of the current directory or
// of --catalogue DIR. Messages in French; exit status 0 on success, 1 when
// the command found problems, refused data or failed, 2 for a usage error.
// The commands themselves are in Command.h.
namespace CommandLine {

// True when the arguments ask for a command rather than the windows.
bool Wanted(int argc, char **argv);
// Runs the command (with a QCoreApplication of its own) and returns the
// process's exit status.
int Run(int argc, char **argv);

}   // namespace CommandLine
