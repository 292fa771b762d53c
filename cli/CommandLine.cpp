#include "cli/CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <new>

#include "cli/AlbumModule.h"
#include "cli/Command.h"
#include "cli/Help.h"
#include "cli/Invocation.h"
#include "cli/Output.h"
#include "files/SystemError.h"
#include "error/Exception.h"

namespace CommandLine {

namespace {

void Declare(QCommandLineParser &parser, const QList<Option> &options)
{
    // -catalogue as --catalogue; "-hV" is then one unknown word, as it was.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // An option several commands take (--le) is declared once.
    QStringList declared;
    for (const Option &option : options) {
        if (declared.contains(option.names.first()))
            continue;
        declared << option.names.first();
        parser.addOption(option.valueName.isEmpty() ? QCommandLineOption(option.names)
                                                    : QCommandLineOption(option.names, option.help, option.valueName));
    }
}

// The words before "--" that look like options.
QStringList OptionWords(const QStringList &args)
{
    QStringList words;
    for (const QString &arg : args.mid(1)) {
        if (arg == QLatin1String("--"))
            break;
        if (arg.size() > 1 && arg.startsWith(QLatin1Char('-')))
            words << arg;
    }
    return words;
}

// An option word without its dashes and its value: "--csv=x" is "csv".
QString NameOf(const QString &word)
{
    return word.mid(word.startsWith(QLatin1String("--")) ? 2 : 1).section(QLatin1Char('='), 0, 0);
}

// The option the parser could not place, as it was typed ("-vite" or
// "--vite"), for the message.
QString Typed(const QString &name, const QStringList &args)
{
    for (const QString &word : OptionWords(args))
        if (NameOf(word) == name)
            return word.section(QLatin1Char('='), 0, 0);
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

const Option *Find(const QList<Option> &options, const QString &name)
{
    for (const Option &option : options)
        if (option.names.contains(name))
            return &option;
    return nullptr;
}

// The parser refused a value but knew every option: a value missing after
// the last word, or one given to a switch.
UsageError MisplacedValue(const QList<Option> &options, const QStringList &args)
{
    const QStringList words = OptionWords(args);
    if (!words.isEmpty() && words.last() == args.last() && !args.last().contains(QLatin1Char('='))) {
        const Option *option = Find(options, NameOf(args.last()));
        if (option && !option->valueName.isEmpty())
            return {QStringLiteral("L'option %1 attend %2").arg(args.last(), option->expects)};
    }
    for (const QString &word : words) {
        const Option *option = Find(options, NameOf(word));
        if (option && option->valueName.isEmpty() && word.contains(QLatin1Char('=')))
            return {QStringLiteral("L'option %1 ne prend pas de valeur (« %2 »)")
                        .arg(word.section(QLatin1Char('='), 0, 0), word)};
    }
    return {QStringLiteral("Ligne de commande illisible (filmorel --help donne l'usage)")};
}

// Reads `args` with `options` declared; an option none of them is makes
// `unknown` the message.
void Read(QCommandLineParser &parser, const QList<Option> &options, const QStringList &args,
          const std::function<QString(const QString &typed)> &unknown)
{
    Declare(parser, options);
    if (parser.parse(args)) {
        // "--catalogue=" names no folder: a value left out, not a folder
        // that does not exist.
        const QString catalogue = QStringLiteral("catalogue");
        if (const Option *option = Find(options, catalogue))
            if (parser.isSet(catalogue) && parser.values(catalogue).contains(QString()))
                throw UsageError{QStringLiteral("L'option --%1 attend %2").arg(catalogue, option->expects)};
        return;
    }
    if (!parser.unknownOptionNames().isEmpty())
        throw UsageError{unknown(Typed(parser.unknownOptionNames().first(), args))};
    throw MisplacedValue(options, args);
}

void CheckOperands(const Command &command, const QStringList &operands)
{
    // "FICHIER", "[COMMANDE]", "TITRE NOM": each word an operand, one in
    // brackets optional.
    const QStringList syntax = command.Operand().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const qsizetype most = syntax.size();
    qsizetype least = 0;
    for (const QString &word : syntax)
        least += !word.startsWith(QLatin1Char('['));
    if (operands.size() > most) {
        const QString count = most == 0   ? QStringLiteral("ne prend pas d'argument")
                              : most == 1 ? QStringLiteral("attend un seul argument")
                                          : QStringLiteral("attend %1 arguments").arg(most);
        throw UsageError{
            QStringLiteral("La commande %1 %2 (« %3 » en trop)").arg(command.Name(), count, operands[most])};
    }
    if (operands.size() < least)
        throw UsageError{QStringLiteral("La commande %1 attend %2").arg(command.Name(), command.OperandWanted())};
}

int Dispatch(const QStringList &args)
{
    // First with the options of every command, so that an option's value is
    // never taken for the command word and an option that no command has is
    // told apart from one that this command does not take.
    QList<Option> everyOption = CommonOptions();
    for (const Command *command : Commands())
        everyOption += command->Options();
    QCommandLineParser all;
    Read(all, everyOption, args, [](const QString &typed) {
        return QStringLiteral("Option inconnue : %1 (filmorel --help donne la liste)").arg(typed);
    });

    const QStringList words = all.positionalArguments();
    const Command *command = words.isEmpty() ? nullptr : &FindCommand(words.first());
    QCommandLineParser own;
    if (command)
        Read(own, CommonOptions() + command->Options(), args, [command](const QString &typed) {
            return QStringLiteral("La commande %1 ne prend pas l'option %2 (filmorel help %1 donne les siennes)")
                .arg(command->Name(), typed);
        });

    if (all.isSet(QStringLiteral("version"))) {
        Output::Page(QStringLiteral("filmorel " FILMOREL_VERSION "\n"));
        return 0;
    }
    if (all.isSet(QStringLiteral("help"))) {
        Output::Page(command ? Help::Of(*command) : Help::General());
        return 0;
    }
    if (!command)
        throw UsageError{QStringLiteral("Aucune commande donnée (filmorel --help donne la liste)")};
    const Invocation call(own);
    CheckOperands(*command, call.Operands());
    const int status = command->Run(call);
    Output::TellNotices();
    // A report that could not be written is no report: a script that
    // closed the output must not read success.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        Output::Error(
            QStringLiteral("Impossible d'écrire le rapport sur la sortie standard : %1").arg(SystemReason(errno)));
        return 1;
    }
    return status;
}

// The command's words as QCoreApplication gives them, before there is one.
QStringList Words(int argc, char **argv)
{
    QStringList words;
    for (int i = 0; i < argc; ++i)
        words << QString::fromLocal8Bit(argv[i]);
    return words;
}

// The command the words ask for, or null when they ask for none or cannot
// be read (the dispatch says why, once the application is there).
const Command *Asked(const QStringList &args)
{
    QList<Option> everyOption = CommonOptions();
    for (const Command *command : Commands())
        everyOption += command->Options();
    QCommandLineParser parser;
    Declare(parser, everyOption);
    if (!parser.parse(args) || parser.positionalArguments().isEmpty())
        return nullptr;
    for (const Command *command : Commands())
        if (command->Name() == parser.positionalArguments().first())
            return command;
    return nullptr;
}

// Qt Core's application for every command but one that draws pictures,
// whose application comes from the album's module; Qt Gui is loaded only
// then.
std::unique_ptr<QCoreApplication> Application(int &argc, char **argv)
{
    const Command *command = Asked(Words(argc, argv));
    if (command && command->DrawsPictures())
        if (std::unique_ptr<QCoreApplication> drawing = AlbumModule::Application(argc, argv))
            return drawing;
    // Without its module the album says so when it runs.
    return std::make_unique<QCoreApplication>(argc, argv);
}

}   // namespace

bool Wanted(int argc, char **argv)
{
    // The windows start with no argument, or with only the options Qt itself
    // takes; any other word is a command, and an unknown one is an error
    // rather than a window opened by surprise.
    static const char *const qtWithValue[] = {"platform",      "platformpluginpath",
                                              "platformtheme", "plugin",
                                              "style",         "stylesheet",
                                              "session",       "display",
                                              "name",          "title",
                                              "geometry",      "qwindowgeometry",
                                              "qwindowtitle",  "qwindowicon",
                                              "screen"};
    static const char *const qtAlone[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (arg[0] != '-' || arg[1] == '\0')
            return true;
        const char *name = arg + (arg[1] == '-' ? 2 : 1);
        const char *equals = std::strchr(name, '=');
        const size_t length = equals ? size_t(equals - name) : std::strlen(name);
        const auto is = [&](const char *option) {
            return std::strlen(option) == length && std::strncmp(name, option, length) == 0;
        };
        bool known = false;
        for (const char *option : qtWithValue)
            if (is(option)) {
                known = true;
                if (!equals)
                    ++i;   // its value
            }
        for (const char *option : qtAlone)
            known = known || (is(option) && !equals);
        if (!known)
            return true;
    }
    return false;
}

int Run(int argc, char **argv)
{
    const std::unique_ptr<QCoreApplication> application = Application(argc, argv);
    try {
        return Dispatch(QCoreApplication::arguments());
    } catch (const UsageError &e) {
        Output::Error(e.message);
        return 2;
    } catch (const Exception &e) {
        Output::TellNotices();
        Output::Error(e.Message());
    } catch (const std::bad_alloc &) {
        Output::Error(QStringLiteral("La mémoire manque pour mener la commande à bien ; rien n'a été changé."));
    } catch (const std::exception &e) {
        Output::Error(QStringLiteral("Erreur interne : %1").arg(QString::fromUtf8(e.what())));
    }
    return 1;
}

}   // namespace CommandLine
