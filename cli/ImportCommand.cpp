// filmorel import: the films of a list added to the catalogue.
#include <QFileInfo>
#include <algorithm>

#include "exchange/SpreadsheetImport.h"
#include "catalogue/Table.h"
#include "cli/Command.h"
#include "loans/Lending.h"
#include "cli/Invocation.h"
#include "cli/Output.h"

namespace {

// Adds a list of films to the catalogue in three stages: the file is read into a sheet, the sheet
// and the open table give a plan, and the plan is written out. The plan drives both the writes and
// the report, so a dry run differs only in skipping the writes and in the wording of the final
// count. A bad --scale is refused before the file or the table is touched. Refused lines do not
// stop the others from being written; they show in the report and in the exit status.
const char kRules[] = "Import d'une liste : CSV ou texte (UTF-8, Windows-1252, UTF-16), classeur .ods ou\n"
                      ".xlsx (première feuille, cellules telles qu'affichées) ; le fichier d'échange\n"
                      "(export --csv) est repris tel quel. Une liste de titres sans colonnes : un titre\n"
                      "par ligne.\n"
                      "  colonnes   Titre/Title/Film/Nom, Qualité/Note/Rating/Étoiles, Son/Image/\n"
                      "             Support/Medium/Format, Catégorie/Genre/Type, Prêté à/Loaned to/\n"
                      "             Emprunteur, Rangement/Emplacement/Location, Description/Résumé/\n"
                      "             Plot/Comments, Affiche/Jaquette/Cover ; casse, accents et signes\n"
                      "             indifférents. Année, Réalisateur, Durée et Titre original en tête\n"
                      "             de la description (« Année : 2001 ») ; une autre colonne à la fin\n"
                      "             (« Nom : valeur ») ; identifiants, adresses, votes et dates de\n"
                      "             saisie laissés de côté (--keep-ids)\n"
                      "  lignes     aucune perdue : même titre, autre année → « titre (année) » ; même\n"
                      "             film encore → réuni au premier (« Autre exemplaire : ... ») ;\n"
                      "             emplacement de plusieurs films → « ? » et « Emplacement : ... »\n"
                      "  qualité    1 à 4. Échelle : --scale N, sinon celle d'un export connu, de\n"
                      "             l'en-tête (« Note /10 », « sur 20 »), sinon la plus haute note\n"
                      "             arrondie à 5, 10, 20 ou 100 ; étoiles (*, ★, ½) comptées telles\n"
                      "             quelles ; vide ou 0 : sans qualité\n"
                      "  catégorie  le genre le plus précis d'une liste (Western, Guerre, Science\n"
                      "             Fiction, Horreur, Dessin animé, Documentaire, Concert, Policier,\n"
                      "             Thrillier, Fantastique, Humour, Comédie, Aventure, Dramatique,\n"
                      "             Action) ; noms anglais et composés (Drama → Dramatique, War →\n"
                      "             Guerre, Cape et épée → Aventure...) ; sinon vide\n"
                      "  son/image  DVD, Blu-ray, 4K, WEB, VHS... → DVD Rip ; CAM, TS, Screener... →\n"
                      "             Screemer ; le support d'origine en « Support : ... »\n"
                      "  prêté à    vide, Dispo, Disponible, oui, non, -, 0 : le film est là\n"
                      "  titres     et emplacements en minuscules (--keep-case), blancs autour ôtés\n"
                      "  affiche    chemin relatif au dossier du fichier, copiée dans affiches/ du\n"
                      "             catalogue ; adresse web ou fichier absent : affiche par défaut\n";

class Import final : public Command
{
public:
    QString Name() const override { return QStringLiteral("import"); }
    // The text starts in lower case and has no final full stop because the general list prints it
    // as it is, while Help::Described raises the first letter and adds the stop for the command's
    // own page.
    QString Summary() const override
    {
        return QStringLiteral("ajoute les films d'une liste : CSV (virgules, points-virgules, ligne sep=X), "
                              "tabulations, export du bouton, classeur .ods ou .xlsx, liste de titres ; UTF-8, "
                              "Windows-1252 ou UTF-16 ; - pour l'entrée standard. Le compte rendu dit ce que devient "
                              "chaque ligne ; chaque ligne refusée est signalée avec ses raisons (code de sortie 1)");
    }
    QString Operand() const override { return QStringLiteral("FICHIER"); }
    QString OperandWanted() const override
    {
        return QStringLiteral("le nom du fichier à lire (- pour l'entrée standard)");
    }
    // Only scale has a value name, which the help prints after it as "--scale N"; the others are
    // plain flags. The names must stay the same as the strings Run passes to IsSet and Value.
    QList<Option> Options() const override
    {
        return {
            {{QStringLiteral("replace")},
             QStringLiteral("remplace les films qui existent déjà au lieu de les ignorer")},
            {{QStringLiteral("dry-run")}, QStringLiteral("montre ce qui serait fait, sans rien écrire")},
            {{QStringLiteral("ignore-unknown")},
             QStringLiteral("laisse les colonnes inconnues au lieu de les ajouter à la description")},
            {{QStringLiteral("keep-case")}, QStringLiteral("garde la casse des titres et emplacements")},
            {{QStringLiteral("keep-ids")},
             QStringLiteral("garde dans la description les identifiants, adresses, votes et dates de saisie")},
            {{QStringLiteral("scale")},
             QStringLiteral("les notes de la liste sont sur N (5, 10, 20, 100...)"),
             QStringLiteral("N"),
             QStringLiteral("un nombre (l'échelle des notes)")},
        };
    }
    // Help::Of appends this text without wrapping it, unlike the summary, so the line breaks and
    // column alignment in kRules are what the user sees. A line added there has to be cut by hand
    // before the 80th column.
    QString Details() const override { return QString::fromUtf8(kRules); }

    // What the import made of the file, its skipped and refused lines and
    // its counts are its report: all on standard output, in that order.
    int Run(const Invocation &call) const override
    {
        const bool dryRun = call.IsSet(QStringLiteral("dry-run"));
        // 0 stands for "no scale given"; it cannot be confused with a user's value, since the
        // check below accepts nothing under 1.
        double scale = 0;
        if (call.IsSet(QStringLiteral("scale"))) {
            bool ok = false;
            scale = call.Value(QStringLiteral("scale")).toDouble(&ok);
            if (!ok || scale < 1 || scale > 1000)
                throw UsageError{QStringLiteral("Échelle inconnue : « %1 » (--scale attend un nombre de 1 à 1000, "
                                                "comme 5, 10 ou 20)")
                                     .arg(call.Value(QStringLiteral("scale")))};
        }
        const QString tablePath = call.TablePath();
        // Read before the table is opened, so a list whose reading throws ends the command without
        // the catalogue being opened.
        SpreadsheetImport::Sheet sheet = SpreadsheetImport::Read(call.Operand());
        std::unique_ptr<Table> table = OpenTable(tablePath);
        SpreadsheetImport::Options options;
        options.replace = call.IsSet(QStringLiteral("replace"));
        options.ignoreUnknown = call.IsSet(QStringLiteral("ignore-unknown"));
        options.keepCase = call.IsSet(QStringLiteral("keep-case"));
        options.keepIds = call.IsSet(QStringLiteral("keep-ids"));
        options.scale = scale;
        const SpreadsheetImport::Plan plan =
            SpreadsheetImport::Prepare(sheet, *table, tablePath, QFileInfo(tablePath).absolutePath(), options);
        // The plan holds what is written: the file's rows go before the
        // table grows by as many records.
        sheet.rows.clear();
        // A plan without records, for instance when each line was skipped or refused, writes
        // nothing but still gets its full report below.
        if (!plan.records.isEmpty() && !dryRun) {
            SpreadsheetImport::CopyPosters(plan);
            PostFilms(*table, plan.records, plan.replaced);
            // The films first: a day in the book is for a film the table holds.
            if (!plan.loans.isEmpty())
                Lending::Record(QFileInfo(tablePath).absolutePath(), plan.loans);
        }

        // Reporting starts only once the writes have returned: an exception from them leaves Run
        // before any line claims that films were imported.
        for (const QString &decision : plan.decisions)
            Output::Report(decision);
        // Skipped, folded and refused lines, and what was left out of a
        // film, in the file's order.
        QVector<QPair<int, QString>> lines = plan.skipped + plan.folded + plan.notes + plan.refused;
        std::stable_sort(lines.begin(), lines.end(), [](const auto &x, const auto &y) { return x.first < y.first; });
        for (const auto &line : lines)
            Output::Report(QStringLiteral("ligne %1 : %2").arg(line.first).arg(line.second));
        // plan.records also holds the replacing films: 12 records of which 3 replace make 9 new
        // ones.
        const int added = int(plan.records.size() - plan.replaced.size());
        // Each arg call fills the lowest-numbered marker left, so the calls follow the numbers and
        // not the places in the sentence: the folded count comes last, for %9, though it is shown
        // right after %6. With 12 records, 3 replaced, 2 skipped and 1 refused, it reads "12 films
        // importés (dont 3 remplacés), 2 ignorés, 1 lignes refusées". The sheet's encoding is
        // still there because only its rows were cleared.
        Output::Report(
            QStringLiteral("%1%2 films %3 (dont %4 remplacés), %5 ignorés, %6 lignes refusées%9 ; fichier lu en %7%8.")
                .arg(dryRun ? QStringLiteral("Essai : ") : QString())
                .arg(plan.records.size())
                .arg(dryRun ? QStringLiteral("seraient importés") : QStringLiteral("importés"))
                .arg(plan.replaced.size())
                .arg(plan.skipped.size())
                .arg(plan.refused.size())
                .arg(sheet.encoding)
                .arg(dryRun ? QStringLiteral(" ; rien n'a été écrit (%1 nouveaux films)").arg(added) : QString())
                .arg(plan.folded.isEmpty()
                         ? QString()
                         : QStringLiteral(", %1 réunies à un film d'une ligne précédente").arg(plan.folded.size())));
        // One refused line is enough for status 1, even when other films were written or in a dry
        // run; skipped and folded lines do not count.
        return plan.refused.isEmpty() ? 0 : 1;
    }
};

}   // namespace

// Listed in CommandList.cpp.
const Command &ImportCommand()
{
    // Built on the first call and kept until the process ends, so the pointer held in the list of
    // commands stays valid.
    static const Import command;
    return command;
}
