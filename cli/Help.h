#pragma once
// The help pages, built from the list of commands when they are asked for.
#include <QString>

class Command;

namespace Help {

// Every command and every option, the exit statuses.
QString General();
// One command: its usage, what it does, its options.
QString Of(const Command &command);

}   // namespace Help
