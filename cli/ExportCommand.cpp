// filmorel export: the button's spreadsheet file, or the exchange file as a
// CSV or a sheet.
#include <clocale>
#include <cstdio>
#include <langinfo.h>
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
        return QStringLiteral("écrit le fichier pour tableur du bouton « Générer fichier Excel » (mêmes octets), "
                              "ou avec --csv ou --ods la sauvegarde de tout le catalogue ; - pour la sortie "
                              "standard");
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
            {{QStringLiteral("ods")},
             QStringLiteral("tout le catalogue en classeur OpenDocument (.ods), chaque cellule en texte : un "
                            "tableur y garde « 007 » et « 3/5 » ; import le restaure à l'identique")},
            {{QStringLiteral("encoding")},
             QStringLiteral("windows-1252 (par défaut dans un fichier ou un tube, ce qu'attend un tableur) ou "
                            "utf-8 ; vers un terminal, celui de la langue du système ; --csv écrit toujours en "
                            "UTF-8"),
             QStringLiteral("ENCODAGE"),
             QStringLiteral("un encodage (utf-8 ou windows-1252)")},
        };
    }

    // The table is read once, straight from its files, with no image of it
    // in memory: an export reads every record once.
    int Run(const Invocation &call) const override
    {
        const bool ods = call.IsSet(QStringLiteral("ods"));
        const bool exchange = call.IsSet(QStringLiteral("csv"));
        if (ods && exchange)
            throw UsageError{QStringLiteral("--csv et --ods s'excluent : un fichier à la fois")};
        const QString file = call.Operand();
        const bool toOutput = file == QLatin1String("-");
        if (ods && call.IsSet(QStringLiteral("encoding")))
            throw UsageError{QStringLiteral("Un classeur .ods (--ods) s'écrit toujours en UTF-8 : --encoding ne "
                                            "s'y applique pas")};
        if (ods && toOutput && ::isatty(STDOUT_FILENO))
            throw UsageError{QStringLiteral("Un classeur .ods est un fichier compressé : donnez un nom de fichier, "
                                            "ou envoyez la sortie standard dans un fichier ou un tube")};
        const SpreadsheetFile::Encoding encoding = ChosenEncoding(call, exchange, toOutput);
        const QString tablePath = call.TablePath();
        // A pack that a crash interrupted is finished (or undone) first, as
        // the windows do.
        Pack::RecoverIfIdle(tablePath, Output::Notices());
        // Through the open standard output, after what it already holds.
        if (toOutput)
            std::fflush(stdout);
        int films = 0;
        if (ods) {
            films = toOutput ? ExchangeFile::ExportOds(tablePath, STDOUT_FILENO, Output::Notices())
                             : ExchangeFile::ExportOds(tablePath, file, Output::Notices());
        } else if (exchange) {
            films = toOutput ? ExchangeFile::Export(tablePath, STDOUT_FILENO, Output::Notices())
                             : ExchangeFile::Export(tablePath, file, Output::Notices());
        } else {
            const auto spreadsheet = toOutput ? std::make_unique<SpreadsheetFile>(STDOUT_FILENO, encoding)
                                              : std::make_unique<SpreadsheetFile>(file, encoding);
            films = SpreadsheetExport::Write(tablePath, *spreadsheet);
        }
        if (!toOutput)
            Output::Report(QStringLiteral("%1 films exportés dans %2.").arg(films).arg(file));
        return 0;
    }

private:
    // --encoding, checked before the catalogue is opened: a mistyped value is
    // the command line's fault. The exchange file has one encoding, UTF-8.
    static SpreadsheetFile::Encoding ChosenEncoding(const Invocation &call, bool exchange, bool toOutput)
    {
        // A terminal shows the locale's encoding; a pipe or a file gets the
        // button's bytes, which a script may compare or a spreadsheet open.
        if (!call.IsSet(QStringLiteral("encoding")))
            return toOutput && ::isatty(STDOUT_FILENO) ? TerminalEncoding() : SpreadsheetFile::Encoding::Windows1252;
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

    // Windows-1252 for a terminal in a Western single-byte locale, whose
    // letters it holds; UTF-8 for any other (a terminal of the C locale
    // nearly always shows UTF-8).
    static SpreadsheetFile::Encoding TerminalEncoding()
    {
        std::setlocale(LC_CTYPE, "");
        const QByteArray codeset = QByteArray(::nl_langinfo(CODESET)).toUpper();
        for (const char *western : {"ISO-8859-1", "ISO-8859-15", "CP1252", "WINDOWS-1252"})
            if (codeset == western)
                return SpreadsheetFile::Encoding::Windows1252;
        return SpreadsheetFile::Encoding::Utf8;
    }
};

}   // namespace

// Listed in CommandList.cpp.
const Command &ExportCommand()
{
    static const Export command;
    return command;
}
