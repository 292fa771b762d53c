#include "cli/Help.h"

#include <QStringList>

#include "cli/Command.h"

namespace Help {

namespace {

// The help's lines end before the 80th column; the explanations of the
// commands and options start at these.
constexpr int kWidth = 79, kCommandColumn = 19, kOptionColumn = 23;

const char kUsage[] = "Usage : filmorel [--catalogue DOSSIER] ";

const char kExitStatus[] = "Code de sortie : 0 réussite ; 1 la commande a trouvé des problèmes ou refusé "
                           "des données ; 2 commande ou option inconnue, option que la commande ne prend "
                           "pas, argument manquant ou en trop.";

// Whether a line may end at the blank `at`: not before a French sign that
// a blank keeps apart from its word (» : ; ? !), nor after «.
bool Breakable(QStringView text, qsizetype at)
{
    static constexpr char16_t kSigns[] = u"»:;?!";
    const QChar next = at + 1 < text.size() ? text[at + 1] : QChar(u' ');
    return text[at] == u' ' && !(at > 0 && text[at - 1] == u'«')
           && !(QStringView(kSigns).contains(next) && (at + 2 >= text.size() || text[at + 2] == u' '));
}

// `text` in lines of at most `width` characters, cut at blanks; a word
// longer than a line has one of its own. One pass, without a string per
// word: --help runs it on every line it prints.
QStringList Wrapped(const QString &text, int width)
{
    QStringList lines;
    QStringView rest(text);
    while (rest.size() > width) {
        qsizetype cut = width;
        while (cut > 0 && !Breakable(rest, cut))
            --cut;
        if (cut == 0) {
            cut = width + 1;
            while (cut < rest.size() && !Breakable(rest, cut))
                ++cut;
        }
        lines << rest.left(cut).toString();
        rest = rest.mid(qMin(cut + 1, rest.size()));
    }
    lines << rest.toString();
    return lines;
}

QString Paragraph(const QString &text)
{
    return Wrapped(text, kWidth).join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// A row of a two-column list: a command or an option, then its explanation
// wrapped from `column` on (on the next line when the name reaches it).
QString Row(const QString &left, const QString &text, int column)
{
    QString row = QStringLiteral("  ") + left;
    const QString indent(column, QLatin1Char(' '));
    if (row.size() + 2 > column)
        row += QLatin1Char('\n') + indent;
    else
        row += QString(column - row.size(), QLatin1Char(' '));
    return row + Wrapped(text, kWidth - column).join(QLatin1Char('\n') + indent) + QLatin1Char('\n');
}

// "-h, --help" or "--catalogue DOSSIER".
QString Written(const Option &option)
{
    QStringList names;
    for (const QString &name : option.names)
        names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
    QString written = names.join(QStringLiteral(", "));
    if (!option.valueName.isEmpty())
        written += QLatin1Char(' ') + option.valueName;
    return written;
}

QString Usage(const Command &command)
{
    QString usage = kUsage + command.Name();
    if (!command.Options().isEmpty())
        usage += QStringLiteral(" [OPTIONS]");
    if (!command.Operand().isEmpty())
        usage += QStringLiteral(" [--] ") + command.Operand();
    return usage + QLatin1Char('\n');
}

// The summary as a sentence of its own.
QString Described(const Command &command)
{
    QString text = command.Summary();
    text[0] = text[0].toUpper();
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return Paragraph(text);
}

}   // namespace

QString General()
{
    QString text = QString::fromUtf8(kUsage) + QStringLiteral("COMMANDE [OPTIONS] [--] [ARGUMENTS]\n");
    text += QStringLiteral("        filmorel              (sans argument : ouvre les fenêtres)\n\n");
    text += Paragraph(QStringLiteral("Travaille sans fenêtre sur film.dbf du dossier courant, ou du dossier "
                                     "donné par --catalogue. Peut tourner pendant que le programme est ouvert, "
                                     "sauf pack."));
    text += QStringLiteral("\nCommandes :\n");
    for (const Command *command : Commands())
        text += Row((command->Name() + QLatin1Char(' ') + command->Operand()).trimmed(), command->Summary(),
                    kCommandColumn);
    text += QStringLiteral("\nOptions :\n");
    for (const Option &option : CommonOptions())
        text += Row(Written(option), option.help, kOptionColumn);
    text += Row(QStringLiteral("--"), QStringLiteral("la fin des options : « -x.csv » est un nom de fichier"),
                kOptionColumn);
    for (const Command *command : Commands())
        for (const Option &option : command->Options())
            text += Row(Written(option), command->Name() + QStringLiteral(" : ") + option.help, kOptionColumn);
    text += QLatin1Char('\n');
    text += Paragraph(QStringLiteral("Ce que la commande trouve ou fait (problèmes, lignes refusées, comptes) va "
                                     "sur la sortie standard ; ce qui l'empêche de le faire, sur la sortie "
                                     "d'erreur."));
    text += QLatin1Char('\n') + Paragraph(QString::fromUtf8(kExitStatus));
    text += QLatin1Char('\n')
            + Paragraph(QStringLiteral("filmorel help COMMANDE donne l'aide d'une commande ; filmorel help "
                                       "import, les règles de l'import d'une liste."));
    return text;
}

QString Of(const Command &command)
{
    QString text = Usage(command) + QLatin1Char('\n') + Described(command);
    text += QStringLiteral("\nOptions :\n");
    for (const Option &option : command.Options())
        text += Row(Written(option), option.help, kOptionColumn);
    for (const Option &option : CommonOptions())
        text += Row(Written(option), option.help, kOptionColumn);
    if (!command.Details().isEmpty())
        text += QLatin1Char('\n') + command.Details();
    return text + QLatin1Char('\n') + Paragraph(QString::fromUtf8(kExitStatus));
}

}   // namespace Help
