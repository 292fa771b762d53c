// filmorel prets: the films out now, oldest loan first, or the book's whole
// history; the late ones marked, or alone for a daily script.
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

#include "catalogue/FilmTable.h"
#include "cli/Command.h"
#include "cli/Invocation.h"
#include "cli/Output.h"
#include "dbase/Clock.h"
#include "dbase/TableScan.h"
#include "exchange/ExchangeFile.h"
#include "files/FileReplacement.h"
#include "loans/BookScan.h"
#include "loans/LoanText.h"
#include "error/Exception.h"
#include "settings/Settings.h"

namespace {

// One line of the listing.
struct Line
{
    QString title, borrower;
    // returned is null while the film is out; the listings test both dates with isValid before
    // showing them.
    QDate lent, returned;   // lent is null for a loan the book does not hold yet
    bool lentSeen = false, returnedSeen = false;
    // late stays 0 unless OutNow finds a matching open loan, and 0 is what the --retard filter and
    // the count of late films read as not late.
    int days = 0, late = 0;
};

// A value as a terminal can show it: a control character another program
// stored never reaches the terminal as one.
QString Shown(QString text)
{
    // One character replaces one character, so the text keeps its length and columns that are
    // already padded stay aligned. Tabs and line breaks are replaced too, which keeps a title on
    // its own line.
    for (QChar &c : text)
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0))
            c = QChar(0xFFFD);
    return text;
}

// A CSV value as the exchange file writes it: what a spreadsheet would run
// behind an apostrophe, quoted when it must be.
QByteArray CsvValue(const QString &value)
{
    // Escaped before quoting, so that an added apostrophe ends up inside the quotes, as part of
    // the value.
    QByteArray bytes = ExchangeFile::Escaped(value).toUtf8();
    // Inner quotes are doubled, then the whole is wrapped: Dune, "2" becomes "Dune, ""2""" and
    // stays one cell.
    if (bytes.contains(',') || bytes.contains('"') || bytes.contains('\r') || bytes.contains('\n'))
        bytes = '"' + bytes.replace("\"", "\"\"") + '"';
    return bytes;
}

QByteArray CsvLine(const QStringList &values)
{
    QByteArray line;
    for (const QString &value : values)
        line += (line.isEmpty() ? QByteArray() : QByteArray(",")) + CsvValue(value);
    // Rows end in CR LF, whatever the platform.
    return line + "\r\n";
}

QString ShortDate(const QDate &day)
{
    // The question mark stands for a null or invalid date, so a row never has an empty date cell
    // in the text listing.
    return day.isValid() ? day.toString(QStringLiteral("dd/MM/yyyy")) : QStringLiteral("?");
}

// Columns padded to their longest value, the last one as it is.
QByteArray Columns(const QList<QStringList> &rows)
{
    QVector<qsizetype> widths;
    for (const QStringList &row : rows)
        for (qsizetype c = 0; c < row.size(); ++c) {
            // The list of widths grows as longer rows are met, so rows need not have the same
            // number of cells.
            if (widths.size() <= c)
                widths.append(0);
            widths[c] = qMax(widths[c], row[c].size());
        }
    QByteArray out;
    for (const QStringList &row : rows) {
        QString text;
        // Two spaces are added to the widest cell: with Alien and Heat in a column the width is 5,
        // and both are padded to 7. The last cell gets no padding.
        for (qsizetype c = 0; c < row.size(); ++c)
            text += c + 1 < row.size() ? row[c].leftJustified(widths[c] + 2) : row[c];
        // An empty last cell, as for a film that is not late, would leave the padding of the cell
        // before it at the end of the line; trimmed removes it. Shown comes after the padding and
        // before the line feed, which it would otherwise replace.
        out += Shown(text.trimmed()).toUtf8() + '\n';
    }
    return out;
}

// Run checks the options, has History or OutNow build the lines, and has Text or Csv turn them
// into one block of bytes, which is written last. An exception raised while the files are read
// therefore leaves no half listing on standard output. The helpers are static and share nothing
// but the lines and values passed to them.
class Prets final : public Command
{
public:
    QString Name() const override { return QStringLiteral("prets"); }
    QString Summary() const override
    {
        return QStringLiteral("liste les films prêtés, le plus ancien prêt d'abord : titre, emprunteur, date, "
                              "nombre de jours, les retards signalés (le délai est la clé Delai de la section "
                              "[Prets] du fichier de réglages, 30 jours par défaut)");
    }
    QString Operand() const override { return QStringLiteral("[TITRE]"); }
    QList<Option> Options() const override
    {
        return {
            {{QStringLiteral("historique")},
             QStringLiteral("tout le carnet des prêts : chaque prêt et son retour, ou ceux du seul film TITRE")},
            {{QStringLiteral("retard")},
             QStringLiteral("les seuls films en retard ; code de sortie 1 s'il y en a un (pour un script "
                            "quotidien)")},
            {{QStringLiteral("csv")},
             QStringLiteral("la même liste en CSV, comme export --csv : UTF-8 avec sa marque, virgules, "
                            "guillemets, dates AAAA-MM-JJ")},
        };
    }

    int Run(const Invocation &call) const override
    {
        const bool history = call.IsSet(QStringLiteral("historique"));
        const bool lateOnly = call.IsSet(QStringLiteral("retard"));
        const bool csv = call.IsSet(QStringLiteral("csv"));
        // The usage checks come before the catalogue is looked for, so a wrong combination is
        // reported even where there is no film.dbf.
        if (history && lateOnly)
            throw UsageError{QStringLiteral("--historique et --retard s'excluent : l'historique n'a pas de "
                                            "retard, seuls les films sortis en ont")};
        if (call.Operands().size() > 1)
            throw UsageError{QStringLiteral("Un seul titre à la fois (entre guillemets s'il a des blancs)")};
        // An empty operand counts as no title, here and in History, where it selects the whole
        // book.
        if (!call.Operand().isEmpty() && !history)
            throw UsageError{QStringLiteral("Un titre ne va qu'avec --historique : filmorel prets --historique "
                                            "« %1 »")
                                 .arg(call.Operand())};
        const QString tablePath = call.TablePath();
        // Taken once, so that every line counts its days up to the same date even if midnight
        // passes during the scan.
        const QDate today = Clock::System().Today();
        const int delay = ReadLoanDelay();
        const QString catalogueDir = QFileInfo(tablePath).absolutePath();

        QVector<Line> lines = history ? History(catalogueDir, call.Operand(), tablePath, today)
                                      : OutNow(catalogueDir, tablePath, today, delay);
        // remove_if only moves the kept lines to the front, in their order; erase then drops the
        // rest. A film whose loan date is unknown has late at 0 and is dropped too.
        if (lateOnly)
            lines.erase(std::remove_if(lines.begin(), lines.end(), [](const Line &l) { return l.late == 0; }),
                        lines.end());

        const QByteArray text = csv ? Csv(lines, history) : Text(lines, history, lateOnly, call.Operand());
        // What follows writes to the descriptor and not through stdio, so text still buffered in
        // stdout must go out first to keep its place.
        std::fflush(stdout);
        FileReplacement out(STDOUT_FILENO, QStringLiteral("(sortie standard)"));
        out.Write(text);
        out.Commit();
        // With --retard the list holds late films only, so a list that is not empty is the alarm
        // for a script. The other listings end with 0.
        return lateOnly && !lines.isEmpty() ? 1 : 0;
    }

private:
    // The films whose Dispo names someone, with the book's open entry for
    // that borrower when it has one: film.dbf says who has the film, the
    // book since when. Read only: a loan the book lacks is listed without
    // its date until the program or a loan command records it.
    static QVector<Line> OutNow(const QString &catalogueDir, const QString &tablePath, const QDate &today, int delay)
    {
        // Open loans keyed by exact title. insert replaces an earlier value, so if the book holds
        // two open entries for one title, the later one in the book's order is used.
        QHash<QString, LoanEntry> open;
        for (const LoanEntry &entry : BookScan::Entries(catalogueDir))
            if (entry.Out())
                open.insert(entry.title, entry);
        QVector<Line> lines;
        TableScan table(tablePath, {QStringLiteral("Film"), QStringLiteral("Dispo")});
        int film = -1, dispo = -1;
        table.Scan(false, [&](int, const char *record) {
            const DbfHeader &header = table.Header();
            // The columns are looked up at the first record and kept for the rest, which spares a
            // search by name for each film.
            if (film < 0) {
                film = header.FieldIndex(QLatin1String("Film"));
                dispo = header.FieldIndex(QLatin1String("Dispo"));
            }
            const QByteArrayView who = header.fields[dispo].ValueIn(record);
            // An empty Dispo means the film is at home, so it gets no line.
            if (who.isEmpty())
                return;
            Line line;
            line.borrower = header.codePage.Decode(who.data(), int(who.size()));
            const QByteArrayView title = header.fields[film].ValueIn(record);
            line.title = header.codePage.Decode(title.data(), int(title.size()));
            const auto entry = open.constFind(line.title);
            // The borrower must match as well: if the book still has the film out to Anna while
            // Dispo says Paul, Anna's date would be wrong for Paul, so the line keeps a null date
            // and 0 days.
            if (entry != open.constEnd() && entry->borrower == line.borrower) {
                line.lent = entry->lent;
                line.lentSeen = entry->lentSeen;
                line.days = LoanText::DaysSince(line.lent, today);
                line.late = LoanText::DaysLate(line.lent, today, delay);
            }
            lines.append(line);
        });
        // Oldest first; the loans the book does not hold yet last, as their
        // day is not known.
        std::stable_sort(lines.begin(), lines.end(), [](const Line &a, const Line &b) {
            // Dated lines go before undated ones, and two undated lines compare as equal. Loans of
            // 5 January, unknown and 3 January come out as 3 January, 5 January, unknown. The
            // stable sort leaves equal ones in the table's order.
            if (a.lent.isValid() != b.lent.isValid())
                return a.lent.isValid();
            return a.lent < b.lent;
        });
        return lines;
    }

    // Every entry of the book, or those of one title (in any case, as the
    // search finds it), in the book's order.
    static QVector<Line> History(const QString &catalogueDir, const QString &title, const QString &tablePath,
                                 const QDate &today)
    {
        QVector<Line> lines;
        for (const LoanEntry &entry : BookScan::Entries(catalogueDir)) {
            if (!title.isEmpty() && entry.title.compare(title, Qt::CaseInsensitive) != 0)
                continue;
            Line line{entry.title, entry.borrower, entry.lent, entry.returned, entry.lentSeen, entry.returnedSeen};
            // A loan still out is counted up to today, a finished one up to its return, so the
            // count of a returned film no longer changes.
            line.days = LoanText::DaysSince(entry.lent, entry.Out() ? today : entry.returned);
            lines.append(line);
        }
        // film.dbf is scanned only when a title has no entry at all. A film that is known but was
        // never lent gives an empty list, which Text words as no loan; a title found in neither
        // place is an error.
        if (!title.isEmpty() && lines.isEmpty() && !InCatalogue(tablePath, title))
            throw Exception(
                QStringLiteral("Aucun film « %1 » dans le catalogue ni dans le carnet des prêts").arg(Shown(title)));
        return lines;
    }

    static bool InCatalogue(const QString &tablePath, const QString &title)
    {
        bool found = false;
        TableScan table(tablePath, {QStringLiteral("Film")});
        table.Scan(false, [&](int, const char *record) {
            const DbfHeader &header = table.Header();
            const QByteArrayView bytes = header.fields[header.FieldIndex(QLatin1String("Film"))].ValueIn(record);
            // The callback returns nothing that could stop the scan, so it runs on after a match;
            // the test of found merely spares decoding the titles that follow.
            found = found
                    || header.codePage.Decode(bytes.data(), int(bytes.size())).compare(title, Qt::CaseInsensitive) == 0;
        });
        return found;
    }

    static QByteArray Text(const QVector<Line> &lines, bool history, bool lateOnly, const QString &title)
    {
        // An empty list gives a sentence in place of a table with headings alone, worded for the
        // listing that was asked for.
        if (lines.isEmpty()) {
            const QString none =
                history    ? (title.isEmpty() ? QStringLiteral("Le carnet des prêts est vide.")
                                              : QStringLiteral("Aucun prêt de « %1 » dans le carnet.").arg(title))
                : lateOnly ? QStringLiteral("Aucun film en retard.")
                           : QStringLiteral("Aucun film prêté.");
            // The title in this sentence comes from the command line, so it is made printable like
            // a stored value.
            return Shown(none).toUtf8() + '\n';
        }
        QList<QStringList> rows;
        if (history) {
            rows << QStringList{QStringLiteral("Titre"), QStringLiteral("Prêté à"), QStringLiteral("Prêté le"),
                                QStringLiteral("Rendu le"), QStringLiteral("Jours")};
            for (const Line &l : lines)
                rows << QStringList{l.title, l.borrower, Seen(ShortDate(l.lent), l.lentSeen),
                                    l.returned.isValid() ? Seen(ShortDate(l.returned), l.returnedSeen)
                                                         : QStringLiteral("pas rendu"),
                                    QString::number(l.days)};
        } else {
            // The last heading is empty: that column holds the late mark, which explains itself.
            rows << QStringList{QStringLiteral("Titre"), QStringLiteral("Prêté à"), QStringLiteral("Prêté le"),
                                QStringLiteral("Jours"), QString()};
            for (const Line &l : lines)
                rows << QStringList{l.title, l.borrower,
                                    l.lent.isValid() ? Seen(ShortDate(l.lent), l.lentSeen)
                                                     : QStringLiteral("pas dans le carnet"),
                                    l.lent.isValid() ? QString::number(l.days) : QStringLiteral("?"), Late(l)};
        }
        QByteArray out = Columns(rows);
        // Run has already removed the films that are not late, so the size of the list is the
        // number of late ones. The history gets no closing line.
        if (lateOnly)
            out += (lines.size() == 1 ? QStringLiteral("1 film en retard.\n")
                                      : QStringLiteral("%1 films en retard.\n").arg(lines.size()))
                       .toUtf8();
        else if (!history) {
            // Counted over the whole listing: three films out with one late end as "3 films
            // prêtés, 1 en retard."
            const auto late = std::count_if(lines.begin(), lines.end(), [](const Line &l) { return l.late > 0; });
            out += (lines.size() == 1 ? QStringLiteral("1 film prêté")
                                      : QStringLiteral("%1 films prêtés").arg(lines.size()))
                       .toUtf8();
            out += (late == 1 ? QStringLiteral(", 1 en retard.\n") : QStringLiteral(", %1 en retard.\n").arg(late))
                       .toUtf8();
        }
        return out;
    }

    // The flag changes only the wording: 05/01/2026 becomes "vu le 05/01/2026". The CSV keeps the
    // date bare and puts the flag in a column of its own.
    static QString Seen(const QString &date, bool seen) { return seen ? QStringLiteral("vu le ") + date : date; }

    static QString Late(const Line &l) { return l.late > 0 ? LoanText::Late(l.late, l.lentSeen) : QString(); }

    static QByteArray Csv(const QVector<Line> &lines, bool history)
    {
        // The UTF-8 byte order mark, by which spreadsheets recognise the encoding of the accented
        // letters. It is written even when the list is empty, as are the headings.
        QByteArray out("\xEF\xBB\xBF");
        // A missing date is an empty cell here, not the question mark of the text listing, so the
        // column holds only dates.
        const auto iso = [](const QDate &d) { return d.isValid() ? d.toString(Qt::ISODate) : QString(); };
        const auto yes = [](bool b) { return b ? QStringLiteral("oui") : QString(); };
        if (history) {
            out += CsvLine({QStringLiteral("Titre"), QStringLiteral("Prêté à"), QStringLiteral("Prêté le"),
                            QStringLiteral("Prêt vu"), QStringLiteral("Rendu le"), QStringLiteral("Retour vu"),
                            QStringLiteral("Jours")});
            for (const Line &l : lines)
                out += CsvLine({l.title, l.borrower, iso(l.lent), yes(l.lentSeen), iso(l.returned), yes(l.returnedSeen),
                                QString::number(l.days)});
        } else {
            out += CsvLine({QStringLiteral("Titre"), QStringLiteral("Prêté à"), QStringLiteral("Prêté le"),
                            QStringLiteral("Prêt vu"), QStringLiteral("Jours"), QStringLiteral("Retard")});
            // Without a loan date the days are left empty, as 0 would read as lent today. Retard
            // is still written as 0 for such a line.
            for (const Line &l : lines)
                out += CsvLine({l.title, l.borrower, iso(l.lent), yes(l.lentSeen),
                                l.lent.isValid() ? QString::number(l.days) : QString(), QString::number(l.late)});
        }
        return out;
    }
};

}   // namespace

// Listed in CommandList.cpp.
const Command &PretsCommand()
{
    static const Prets command;
    return command;
}
