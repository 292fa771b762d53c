/*
 * Checks the loan book beside a catalogue in two stages and returns the findings, changing
 * nothing. The book's own file damage comes first and ends the check if there is any. Otherwise
 * the film table is read into a map from title to holder, and each live loan record is compared
 * with that map and has its dates tested. Problems that stop the comparison are marked as damage,
 * while disagreements between book and catalogue are only notices.
 */
#include "upkeep/LoanBookCheck.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include "dbase/RawTable.h"
#include "loans/BookTable.h"
#include "error/Exception.h"

namespace LoanBookCheck {

namespace {

const DbfField *Column(const DbfHeader &h, const char *name)
{
    const int i = h.FieldIndex(QLatin1String(name));
    // Points into the header's own field list, so the result is good only while the table that
    // owns the header lives.
    return i < 0 ? nullptr : &h.fields[i];
}

}   // namespace

QVector<Check::Finding> Run(const QString &dbfPath)
{
    QVector<Check::Finding> findings;
    const QString bookPath = BookPathBeside(dbfPath);
    if (!QFileInfo::exists(bookPath))
        return findings;
    // Neither damage nor a problem: the last flag makes it a notice.
    const auto said = [&](const QString &text) {
        findings.append({false, QStringLiteral("carnet des prêts (pret.dbf) : ") + text, true});
    };
    for (Check::Finding f : Check::FileDamage(bookPath)) {
        f.text = QStringLiteral("carnet des prêts (pret.dbf) : ") + f.text;
        findings.append(f);
    }
    // Past this point the title column is known to exist, since FileDamage requires it of the
    // book; that is why it is used below without a null test.
    if (!findings.isEmpty())
        return findings;

    // Who has each film, as the windows read it: the first record of a title.
    QHash<QString, QString> holders;
    try {
        const RawTable films(dbfPath);
        if (!films.HeaderOk())
            return findings;   // the catalogue's own findings say why
        const DbfHeader &fh = films.Header();
        const DbfField *title = Column(fh, "Film");
        const DbfField *dispo = Column(fh, "Dispo");
        if (!title || !dispo)
            return findings;
        films.ForEachLive([&](int, const char *record) {
            const QString t = films.Text(record, *title);
            if (!holders.contains(t))
                holders.insert(t, films.Text(record, *dispo));
        });
    } catch (const Exception &) {
        return findings;
    }

    const RawTable book(bookPath);
    const DbfHeader &h = book.Header();
    const DbfField *title = Column(h, BookColumns::Title);
    const DbfField *lent = Column(h, BookColumns::Lent);
    const DbfField *returned = Column(h, BookColumns::Returned);
    // FileDamage asks only for the title and borrower columns, so these two are tested here.
    if (!lent || !returned) {
        findings.append({true, QStringLiteral("carnet des prêts (pret.dbf) : il manque la colonne %1")
                                   .arg(QLatin1String(lent ? BookColumns::Returned : BookColumns::Lent))});
        return findings;
    }
    QSet<QString> unknown;
    book.ForEachLive([&](int r, const char *record) {
        const QString t = book.Text(record, *title);
        const QString lentText = book.Text(record, *lent), returnedText = book.Text(record, *returned);
        const QDate lentDay = DayFrom(lentText), returnedDay = DayFrom(returnedText);
        const QString at = QStringLiteral("fiche %1 (« %2 ») : ").arg(r + 1).arg(t);
        if (!holders.contains(t)) {
            if (!unknown.contains(t))
                said(at
                     + QStringLiteral("le catalogue n'a pas de film de ce titre (supprimé ou renommé par un "
                                      "autre programme : son historique reste)"));
            // A title with five loans is reported once, at its first record.
            unknown.insert(t);
        } else if (returnedText.isEmpty() && holders.value(t).isEmpty()) {
            said(at
                 + QStringLiteral("le prêt est encore ouvert, mais le film est là : le prochain démarrage note "
                                  "son retour"));
        }
        // An empty return date is an open loan and passes, but an empty loan date counts as
        // unreadable. A return on the day of the loan is accepted.
        if (!lentDay.isValid() || (!returnedText.isEmpty() && !returnedDay.isValid()))
            said(at + QStringLiteral("une date n'est pas lisible (« %1 », « %2 »)").arg(lentText, returnedText));
        else if (returnedDay.isValid() && returnedDay < lentDay)
            said(at
                 + QStringLiteral("rendu le %1, avant d'être prêté le %2")
                       .arg(returnedDay.toString(Qt::ISODate), lentDay.toString(Qt::ISODate)));
    });
    return findings;
}

}   // namespace LoanBookCheck
