// filmorel export: the button's spreadsheet file, or the exchange file.
#include <cstdio>
#include <unistd.h>

#include "catalogue/ExchangeFile.h"
#include "catalogue/SpreadsheetExport.h"
#include "catalogue/Table.h"
#include "cli/Command.h"
#include "cli/Invocation.h"
#include "cli/Output.h"

namespace {

class Export final : public Command
{
public:
    QString Name() const override { return QStringLiteral("export"); }
    QString Summary() const override
    {
        return QStringLiteral("écrit le fichier pour tableur du bouton « Générer fichier Excel » (mêmes octets) ; "
                              "- pour la sortie standard");
    }
    QString Operand() const override { return QStringLiteral("FICHIER"); }
    QString OperandWanted() const override
    {
        return QStringLiteral("le nom du fichier à écrire (- pour la sortie standard)");
    }
    QList<Option> Options() const override
    {
        return {
            {{QStringLiteral("csv")},
             QStringLiteral("le fichier d'échange : tout le catalogue (les huit colonnes, UTF-8, virgules, "
                            "guillemets), la sauvegarde que import restaure à l'identique")},
        };
    }

    int Run(const Invocation &call) const override
    {
        const bool exchange = call.IsSet(QStringLiteral("csv"));
        const QString file = call.Operand();
        std::unique_ptr<Table> table = OpenTable(call.TablePath());
        if (file == QLatin1String("-")) {
            // Through the open standard output, after what it already holds.
            std::fflush(stdout);
            if (exchange)
                ExchangeFile::Write(*table, STDOUT_FILENO);
            else
                WriteSpreadsheet(*table, STDOUT_FILENO);
            return 0;
        }
        if (exchange)
            ExchangeFile::Write(*table, file);
        else
            WriteSpreadsheet(*table, file);
        Output::Report(QStringLiteral("%1 films exportés dans %2.").arg(table->RecordCount()).arg(file));
        return 0;
    }
};

}   // namespace

// Listed in CommandList.cpp.
const Command &ExportCommand()
{
    static const Export command;
    return command;
}
