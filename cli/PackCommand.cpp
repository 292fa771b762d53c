// filmorel pack: the table and the memo file rewritten without what was
// deleted.
#include <QFileInfo>

#include "loans/BookTable.h"
#include "upkeep/Pack.h"
#include "cli/Command.h"
#include "cli/Invocation.h"
#include "cli/Output.h"

namespace {

// Packs the catalogue first, then the loan book if there is one. Each pack is reported as soon as
// it is done, so when the book's pack throws, the catalogue's summary has already been printed.
class PackCatalogue final : public Command
{
public:
    QString Name() const override { return QStringLiteral("pack"); }
    QString Summary() const override
    {
        return QStringLiteral("réécrit la table et le fichier mémo sans les fiches effacées ni les blocs "
                              "inutilisés (programme fermé)");
    }

    int Run(const Invocation &call) const override
    {
        // The path goes straight to Pack::Run; the table is not opened here through OpenTable.
        const Pack::Result r = Pack::Run(call.TablePath());
        QString text = QStringLiteral("Catalogue compacté : %1 fiches gardées, %2 fiches effacées retirées")
                           .arg(r.kept)
                           .arg(r.dropped);
        // The memo sizes are added only when there were memo bytes before the pack.
        if (r.memoBefore > 0)
            text += QStringLiteral(", fichier mémo de %1 octets, désormais %2").arg(r.memoBefore).arg(r.memoAfter);
        Output::Report(text);
        // The loan book beside it, packed the same way.
        const QString book = BookPathBeside(call.TablePath());
        // A catalogue without a loan book is normal: the command still ends with status 0.
        if (QFileInfo::exists(book)) {
            const Pack::Result b = Pack::Run(book);
            Output::Report(QStringLiteral("Carnet des prêts compacté : %1 fiches gardées, %2 fiches effacées retirées")
                               .arg(b.kept)
                               .arg(b.dropped));
        }
        return 0;
    }
};

}   // namespace

// Listed in CommandList.cpp.
const Command &PackCommand()
{
    static const PackCatalogue command;
    return command;
}
