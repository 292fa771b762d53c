// filmorel check: the catalogue looked over, nothing changed.
#include "upkeep/Check.h"
#include "upkeep/LoanBookCheck.h"
#include "cli/Command.h"
#include "cli/Invocation.h"
#include "cli/Output.h"

namespace {

class CheckCatalogue final : public Command
{
public:
    QString Name() const override { return QStringLiteral("check"); }
    QString Summary() const override
    {
        return QStringLiteral("vérifie le catalogue sans rien changer et signale chaque problème sur une ligne ; "
                              "code de sortie 1 s'il en trouve");
    }

    // The findings and their count are what was asked for: standard output.
    int Run(const Invocation &call) const override
    {
        const QString table = call.TablePath();
        // The loan book beside it, if any, after the catalogue.
        const QVector<Check::Finding> findings = Check::Run(table) + LoanBookCheck::Run(table);
        qsizetype problems = 0;
        for (const Check::Finding &f : findings) {
            Output::Report(f.notice ? QStringLiteral("Note : ") + f.text : f.text);
            problems += !f.notice;
        }
        if (problems == 0) {
            Output::Report(QStringLiteral("Aucun problème trouvé."));
            return 0;
        }
        Output::Report(problems == 1 ? QStringLiteral("1 problème trouvé dans le catalogue.")
                                     : QStringLiteral("%1 problèmes trouvés dans le catalogue.").arg(problems));
        return 1;
    }
};

}   // namespace

// Listed in CommandList.cpp.
const Command &CheckCommand()
{
    static const CheckCatalogue command;
    return command;
}
