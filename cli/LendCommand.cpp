// filmorel preter: a film lent, in film.dbf and in the loan book.
#include <QFileInfo>

#include "catalogue/Table.h"
#include "cli/Command.h"
#include "cli/Invocation.h"
#include "cli/LoanDay.h"
#include "cli/Output.h"
#include "dbase/Clock.h"
#include "loans/Lending.h"
#include "loans/LoanText.h"

namespace {

class Lend final : public Command
{
public:
    QString Name() const override { return QStringLiteral("preter"); }
    QString Summary() const override
    {
        return QStringLiteral("prête le film TITRE à NOM, comme la fenêtre « Prêter », et note le jour dans le "
                              "carnet des prêts (pret.dbf)");
    }
    QString Operand() const override { return QStringLiteral("TITRE NOM"); }
    QString OperandWanted() const override
    {
        return QStringLiteral("le titre du film et le nom de la personne à qui il est prêté");
    }
    QList<Option> Options() const override { return {DayOption()}; }

    static Option DayOption()
    {
        return {{QStringLiteral("le")},
                QStringLiteral("le jour du prêt ou du retour, 2026-01-05 ou 05/01/2026 (par défaut aujourd'hui)"),
                QStringLiteral("DATE"),
                QStringLiteral("une date (2026-01-05 ou 05/01/2026)")};
    }

    // Refused (a film already out, an unknown title, a name the column
    // cannot hold, a bad date): nothing is written, exit status 1.
    int Run(const Invocation &call) const override
    {
        const QString title = call.Operands().value(0);
        // As the window takes it: composed, an accent typed after its letter
        // being the accented letter.
        const QString name = call.Operands().value(1).normalized(QString::NormalizationForm_C);
        const QDate day = LoanDay::Of(call);
        const QString tablePath = call.TablePath();
        const auto table = OpenTable(tablePath);
        Lending::Lend(*table, title, name, day);
        Output::Report(QStringLiteral("%1 prêté à %2 le %3").arg(title, name, LoanText::LongDate(day)));
        // The loans and returns made elsewhere, now that this one is in.
        Lending::Reconcile(*table, QFileInfo(tablePath).absolutePath(), Clock::System().Today());
        return 0;
    }
};

}   // namespace

// Listed in CommandList.cpp.
const Command &LendCommand()
{
    static const Lend command;
    return command;
}

Option LoanDayOption()
{
    return Lend::DayOption();
}
