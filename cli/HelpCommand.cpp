// filmorel help [COMMAND]: the same pages as --help.
#include "cli/Command.h"
#include "cli/Help.h"
#include "cli/Invocation.h"
#include "cli/Output.h"

namespace {

// Prints one help page: the general one when no command is named, otherwise that of the command
// FindCommand returns for the word.
class HelpPage final : public Command
{
public:
    QString Name() const override { return QStringLiteral("help"); }
    QString Summary() const override
    {
        return QStringLiteral("affiche l'aide d'une commande ; sans commande, celle-ci");
    }
    QString Operand() const override { return QStringLiteral("[COMMANDE]"); }

    int Run(const Invocation &call) const override
    {
        // FindCommand throws UsageError on an unknown word, so nothing is printed in that case.
        Output::Page(call.Operand().isEmpty() ? Help::General() : Help::Of(FindCommand(call.Operand())));
        return 0;
    }
};

}   // namespace

// Listed in CommandList.cpp.
const Command &HelpCommand()
{
    static const HelpPage command;
    return command;
}
