// The one list of commands: a new command is its own file, and one line in
// each of the two lists below.
#include <QVector>

#include "cli/Command.h"

const Command &CheckCommand();
const Command &ExportCommand();
const Command &ImportCommand();
const Command &PackCommand();
const Command &InitCommand();
const Command &AlbumCommand();
const Command &PretsCommand();
const Command &LendCommand();
const Command &ReturnCommand();
const Command &HelpCommand();

const QList<const Command *> &Commands()
{
    static const QList<const Command *> commands = {
        &InitCommand(),  &CheckCommand(), &ExportCommand(), &ImportCommand(), &PackCommand(),
        &AlbumCommand(), &LendCommand(),  &ReturnCommand(), &PretsCommand(),  &HelpCommand()};
    return commands;
}

const QList<Option> &CommonOptions()
{
    static const QList<Option> options = {
        {{QStringLiteral("catalogue")},
         QStringLiteral("le dossier du catalogue (film.dbf)"),
         QStringLiteral("DOSSIER"),
         QStringLiteral("un dossier")},
        {{QStringLiteral("h"), QStringLiteral("help")},
         QStringLiteral("affiche cette aide (aussi : filmorel help COMMANDE)")},
        {{QStringLiteral("V"), QStringLiteral("version")}, QStringLiteral("affiche la version")},
    };
    return options;
}

namespace {
// Edit distance, for the few letters of a command word.
int Distance(const QString &word, const QString &candidate)
{
    QVector<int> row(candidate.size() + 1);
    for (int j = 0; j <= candidate.size(); ++j)
        row[j] = j;
    for (int i = 1; i <= word.size(); ++i) {
        int diagonal = row[0];
        row[0] = i;
        for (int j = 1; j <= candidate.size(); ++j) {
            const int above = row[j];
            row[j] =
                qMin(qMin(row[j] + 1, row[j - 1] + 1), diagonal + (word[i - 1].toLower() == candidate[j - 1] ? 0 : 1));
            diagonal = above;
        }
    }
    return row[candidate.size()];
}

// The command a mistyped word most likely meant, as « (voulez-vous dire
// « check » ?) », or nothing when none is close.
QString Nearest(const QString &word)
{
    QString best;
    int bestDistance = 3;
    for (const Command *command : Commands()) {
        const int distance = Distance(word, command->Name());
        if (distance < bestDistance) {
            bestDistance = distance;
            best = command->Name();
        }
    }
    return best.isEmpty() ? QString() : QStringLiteral(" (voulez-vous dire « %1 » ?)").arg(best);
}
}   // namespace

const Command &FindCommand(const QString &name)
{
    for (const Command *command : Commands())
        if (command->Name() == name)
            return *command;
    throw UsageError{
        QStringLiteral("Commande inconnue : %1%2 (filmorel --help donne la liste)").arg(name, Nearest(name))};
}
