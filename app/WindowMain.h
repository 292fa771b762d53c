#pragma once
// Opens the program's windows and runs them until the last one closes;
// returns the process's exit status. `argv` is the program's own.
extern "C" int FilmorelWindowMain(int argc, char **argv);
