#pragma once
// What a command is given: its operands, the options it was run with, and
// the catalogue that --catalogue names (the current directory without it).
#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <memory>

class Table;

class Invocation
{
public:
    // `parser` has read the command line with the command's own options.
    explicit Invocation(const QCommandLineParser &parser);

    bool IsSet(const QString &option) const { return m_parser.isSet(option); }
    QString Value(const QString &option) const { return m_parser.value(option); }
    // The words after the command.
    QStringList Operands() const { return m_parser.positionalArguments().mid(1); }
    // The first of them, or nothing.
    QString Operand() const { return Operands().value(0); }

    // The catalogue's table: film.dbf (or FILM.DBF) in the folder, or the
    // table itself named. Throws Exception when there is none.
    QString TablePath() const;

private:
    const QCommandLineParser &m_parser;
};

// The table at `tablePath`, open, after an interrupted pack was finished
// or undone.
std::unique_ptr<Table> OpenTable(const QString &tablePath);
