#pragma once
// One command of the command line (check, export, import, pack, help): what
// the help says of it, what the parser accepts for it, and what it does.
// Each lives in its own file; CommandList.cpp is the one list of them.
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

class Invocation;

// An option as the parser reads it and the help shows it.
struct Option
{
    // A switch.
    Option(QStringList optionNames, QString optionHelp) : names(std::move(optionNames)), help(std::move(optionHelp)) {}
    // An option with a value: "DOSSIER", and what a missing one is
    // reported as (« attend un dossier »).
    Option(QStringList optionNames, QString optionHelp, QString value, QString missing)
        : names(std::move(optionNames)), help(std::move(optionHelp)), valueName(std::move(value)),
          expects(std::move(missing))
    {}

    QStringList names;   // "h", "help": a letter for -h, a word for --help
    QString help;        // one paragraph; the help wraps it
    QString valueName;   // empty for a switch
    QString expects;
};

// A command line that asks for something that does not exist: exit status
// 2, as GNU tools have it, apart from a command that failed (1).
struct UsageError
{
    QString message;
};

class Command
{
public:
    virtual ~Command() = default;

    // The word that runs it.
    virtual QString Name() const = 0;
    // What it does, for the list of commands and its own help.
    virtual QString Summary() const = 0;
    // Its operand as the usage line writes it: "FICHIER", "[COMMANDE]" when
    // it may be left out, empty when it takes none.
    virtual QString Operand() const { return {}; }
    // What a missing operand is reported as: « attend le nom du fichier... ».
    virtual QString OperandWanted() const { return {}; }
    // Its own options; --catalogue, --help and --version go with every one.
    virtual QList<Option> Options() const { return {}; }
    // More for its own help, as it is laid out (the import's rules).
    virtual QString Details() const { return {}; }

    // Draws pictures: runs in a Qt Gui application (on no display) rather
    // than the Qt Core one every other command starts with.
    virtual bool DrawsPictures() const { return false; }

    // Returns the exit status; throws UsageError or Exception.
    virtual int Run(const Invocation &call) const = 0;
};

// Every command, in the order the help lists them. Built on first use, so
// that the windows' start pays nothing for them.
const QList<const Command *> &Commands();
// The command of that name; throws UsageError (with the nearest name, when
// one is close) for a word that is none.
const Command &FindCommand(const QString &name);
// The options every command takes.
const QList<Option> &CommonOptions();
