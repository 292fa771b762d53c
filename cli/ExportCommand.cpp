// filmorel export: the button's spreadsheet file, or the exchange file.
#include <cstdio>
#include <memory>
#include <unistd.h>

#include "exchange/ExchangeFile.h"
#include "upkeep/PackRecovery.h"
#include "exchange/SpreadsheetExport.h"
#include "cli/Command.h"
#include "cli/Invocation.h"
#include "cli/Output.h"
#include "dbase/Notices.h"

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
            {{QStringLiteral("encoding")},
             QStringLiteral("windows-1252 (par défaut, ce qu'attend un tableur) ou utf-8 (pour un terminal ou "
                            "un tube) ; --csv écrit toujours en UTF-8"),
             QStringLiteral("ENCODAGE"),
             QStringLiteral("un encodage (utf-8 ou windows-1252)")},
        };
    }

    // The table is read once, straight from its files, with no image of it
    // in memory: an export reads every record once.
    int Run(const Invocation &call) const override
    {
        const bool exchange = call.IsSet(QStringLiteral("csv"));
        const SpreadsheetFile::Encoding encoding = ChosenEncoding(call, exchange);
        const QString file = call.Operand();
        const QString tablePath = call.TablePath();
        // A pack that a crash interrupted is finished (or undone) first, as
        // the windows do.
        CataloguePack::RecoverIfIdle(tablePath, Output::Notices());
        const bool toOutput = file == QLatin1String("-");
        // Through the open standard output, after what it already holds.
        if (toOutput)
            std::fflush(stdout);
        int films = 0;
        if (exchange) {
            films = toOutput ? ExchangeFile::Export(tablePath, STDOUT_FILENO, Output::Notices())
                             : ExchangeFile::Export(tablePath, file, Output::Notices());
        } else {
            const auto spreadsheet = toOutput ? std::make_unique<SpreadsheetFile>(STDOUT_FILENO, encoding)
                                              : std::make_unique<SpreadsheetFile>(file, encoding);
            films = WriteSpreadsheet(tablePath, *spreadsheet);
        }
        if (!toOutput)
            Output::Report(QStringLiteral("%1 films exportés dans %2.").arg(films).arg(file));
        return 0;
    }

private:
    // --encoding, checked before the catalogue is opened: a mistyped value is
    // the command line's fault. The exchange file has one encoding, UTF-8.
    static SpreadsheetFile::Encoding ChosenEncoding(const Invocation &call, bool exchange)
    {
        if (!call.IsSet(QStringLiteral("encoding")))
            return SpreadsheetFile::Encoding::Windows1252;
        const QString value = call.Value(QStringLiteral("encoding"));
        if (value.compare(QLatin1String("utf-8"), Qt::CaseInsensitive) == 0)
            return SpreadsheetFile::Encoding::Utf8;
        if (value.compare(QLatin1String("windows-1252"), Qt::CaseInsensitive) != 0)
            throw UsageError{
                QStringLiteral("Encodage inconnu : « %1 » (--encoding attend utf-8 ou windows-1252)").arg(value)};
        if (exchange)
            throw UsageError{QStringLiteral("Le fichier d'échange (--csv) s'écrit toujours en UTF-8 : "
                                            "--encoding windows-1252 ne s'y applique pas")};
        return SpreadsheetFile::Encoding::Windows1252;
    }
};

}   // namespace

// Listed in CommandList.cpp.
const Command &ExportCommand()
{
    static const Export command;
    return command;
}
