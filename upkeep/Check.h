#pragma once
// Looks a catalogue over without changing a byte of it, and says in French,
// one line per finding, what another tool, a damaged copy or a crash left
// that the program would refuse, misread or silently work around.
#include <QString>
#include <QVector>

namespace Check {

struct Finding
{
    // The files themselves are damaged (sizes, header, memo): rewriting the
    // table (pack) would lose or invent data, so it refuses. Otherwise the
    // finding is about the films' values and the table is sound.
    bool damage;
    QString text;
    bool notice = false;   // said, but nothing to mend (a poster found beside a moved catalogue)
};

// `dbfPath` is the table (film.dbf); its memo file, journal and leftovers of
// an interrupted pack are found beside it. Poster paths that are not
// absolute are taken from the table's directory.
QVector<Finding> Run(const QString &dbfPath);
// True when a change interrupted by a crash waits in the table's journal.
// Throws Exception (French) when something that is not a regular file has
// the journal's name: the engine refuses the table then.
bool LeftoverJournal(const QString &dbfPath);
// The damage findings of the table and memo files alone (no journal, no
// values), the film columns the engine requires included: what must be
// clear before the table may be rewritten.
QVector<Finding> FileDamage(const QString &dbfPath);

}   // namespace Check
