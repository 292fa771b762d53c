// filmorel import: the films of a list added to the catalogue.
#include <QFileInfo>
#include <algorithm>

#include "exchange/SpreadsheetImport.h"
#include "catalogue/Table.h"
#include "cli/Command.h"
#include "cli/Invocation.h"
#include "cli/Output.h"

namespace {

const char kRules[] = "Import d'une liste (le fichier d'export --csv est repris tel quel) :\n"
                      "  colonnes   Titre/Title/Film/Nom, Qualité/Note/Rating/Étoiles, Son/Image/\n"
                      "             Support/Medium/Format, Catégorie/Genre/Type, Prêté à/Loaned to/\n"
                      "             Emprunteur, Rangement/Emplacement/Location, Description/Résumé/\n"
                      "             Plot/Comments, Affiche/Jaquette/Cover ; casse, accents et signes\n"
                      "             indifférents ; une autre colonne va dans la description\n"
                      "             (« Nom : valeur »)\n"
                      "  qualité    1 à 4, * à ****, ★ ; N/M et les notes sur 5, 10 ou 100 (échelle\n"
                      "             de la plus haute note) ramenées à 1-4 ; vide ou 0 : sans qualité\n"
                      "  catégorie  Thriller/Suspense → Thrillier, Drame/Drama → Dramatique,\n"
                      "             SF/Sci-Fi → Science Fiction, Animation/Cartoon → Dessin animé,\n"
                      "             Horror/Épouvante → Horreur, Crime/Polar → Policier, War → Guerre,\n"
                      "             Documentary → Documentaire, Fantasy → Fantastique, Adventure →\n"
                      "             Aventure, Comedy → Comédie, Parodie/Spoof → Humour, Music/\n"
                      "             Musical → Concert ; le premier genre connu d'une liste ; sinon vide\n"
                      "  son/image  DVD, Blu-ray, BDRip, 4K, WEB, HDTV, DivX, VHS... → DVD Rip ;\n"
                      "             CAM, TS, Telesync, Screener... → Screemer ; sinon vide\n"
                      "  titres     et emplacements en minuscules (--keep-case), blancs autour ôtés\n"
                      "  affiche    chemin relatif au dossier du fichier ; adresse web ou fichier\n"
                      "             absent : affiche par défaut\n";

class Import final : public Command
{
public:
    QString Name() const override { return QStringLiteral("import"); }
    QString Summary() const override
    {
        return QStringLiteral("ajoute les films d'une liste : CSV (virgules, points-virgules, ligne sep=X), "
                              "tabulations, export du bouton ; UTF-8 ou Windows-1252 ; - pour l'entrée standard. "
                              "Les lignes valables sont écrites, chaque ligne refusée est signalée avec ses raisons "
                              "(code de sortie 1)");
    }
    QString Operand() const override { return QStringLiteral("FICHIER"); }
    QString OperandWanted() const override
    {
        return QStringLiteral("le nom du fichier à lire (- pour l'entrée standard)");
    }
    QList<Option> Options() const override
    {
        return {
            {{QStringLiteral("replace")},
             QStringLiteral("remplace les films qui existent déjà au lieu de les ignorer")},
            {{QStringLiteral("dry-run")}, QStringLiteral("montre ce qui serait fait, sans rien écrire")},
            {{QStringLiteral("ignore-unknown")},
             QStringLiteral("laisse les colonnes inconnues au lieu de les ajouter à la description")},
            {{QStringLiteral("keep-case")}, QStringLiteral("garde la casse des titres et emplacements")},
        };
    }
    QString Details() const override { return QString::fromUtf8(kRules); }

    // What the import made of the file, its skipped and refused lines and
    // its counts are its report: all on standard output, in that order.
    int Run(const Invocation &call) const override
    {
        const bool dryRun = call.IsSet(QStringLiteral("dry-run"));
        const QString tablePath = call.TablePath();
        SpreadsheetImport::Sheet sheet = SpreadsheetImport::Read(call.Operand());
        std::unique_ptr<Table> table = OpenTable(tablePath);
        SpreadsheetImport::Options options;
        options.replace = call.IsSet(QStringLiteral("replace"));
        options.ignoreUnknown = call.IsSet(QStringLiteral("ignore-unknown"));
        options.keepCase = call.IsSet(QStringLiteral("keep-case"));
        const SpreadsheetImport::Plan plan =
            SpreadsheetImport::Prepare(sheet, *table, tablePath, QFileInfo(tablePath).absolutePath(), options);
        // The plan holds what is written: the file's rows go before the
        // table grows by as many records.
        sheet.rows.clear();
        if (!plan.records.isEmpty() && !dryRun)
            PostFilms(*table, plan.records, plan.replaced);

        for (const QString &decision : plan.decisions)
            Output::Report(decision);
        // Skipped and refused lines in the file's order.
        QVector<QPair<int, QString>> lines = plan.skipped + plan.refused;
        std::stable_sort(lines.begin(), lines.end(), [](const auto &x, const auto &y) { return x.first < y.first; });
        for (const auto &line : lines)
            Output::Report(QStringLiteral("ligne %1 : %2").arg(line.first).arg(line.second));
        const int added = int(plan.records.size() - plan.replaced.size());
        Output::Report(
            QStringLiteral("%1%2 films %3 (dont %4 remplacés), %5 ignorés, %6 lignes refusées ; fichier lu en %7%8.")
                .arg(dryRun ? QStringLiteral("Essai : ") : QString())
                .arg(plan.records.size())
                .arg(dryRun ? QStringLiteral("seraient importés") : QStringLiteral("importés"))
                .arg(plan.replaced.size())
                .arg(plan.skipped.size())
                .arg(plan.refused.size())
                .arg(sheet.encoding)
                .arg(dryRun ? QStringLiteral(" ; rien n'a été écrit (%1 nouveaux films)").arg(added) : QString()));
        return plan.refused.isEmpty() ? 0 : 1;
    }
};

}   // namespace

// Listed in CommandList.cpp.
const Command &ImportCommand()
{
    static const Import command;
    return command;
}
