// filmorel rendre: a lent film back, in film.dbf and in the loan book.
#include <QFileInfo>

#include "catalogue/Table.h"
#include "cli/Command.h"
#include "cli/Invocation.h"
#include "cli/LoanDay.h"
#include "cli/Output.h"
#include "dbase/Clock.h"
#include "loans/Lending.h"
#include "loans/LoanText.h"

Option LoanDayOption();

namespace {

class Return final : public Command
{
public:
    QString Name() const override { return QStringLiteral("rendre"); }
    QString Summary() const override
    {
        return QStringLiteral("note le retour du film TITRE, comme le menu « Rendre », et le jour dans le "
                              "carnet des prêts (pret.dbf)");
    }
    QString Operand() const override { return QStringLiteral("TITRE"); }
    QString OperandWanted() const override { return QStringLiteral("le titre du film rendu"); }
    QList<Option> Options() const override { return {LoanDayOption()}; }

    // Refused (a film at home, an unknown title, a day before its loan, a
    // bad date): nothing is written, exit status 1.
    int Run(const Invocation &call) const override
    {
        const QString title = call.Operand();
        const QDate day = LoanDay::Of(call);
        const QString tablePath = call.TablePath();
        const auto table = OpenTable(tablePath);
        Lending::Return(*table, title, day);
        Output::Report(QStringLiteral("%1 rendu le %2").arg(title, LoanText::LongDate(day)));
        Lending::Reconcile(*table, QFileInfo(tablePath).absolutePath(), Clock::System().Today());
        return 0;
    }
};

}   // namespace

// Listed in CommandList.cpp.
const Command &ReturnCommand()
{
    static const Return command;
    return command;
}
