// Writes an empty film table (film.dbf and its film.dbt) with the layout the
// program ships. The date is an argument so that the files are reproducible.
#include <QCoreApplication>
#include <QDate>
#include <QTextStream>

#include "catalogue/FilmTable.h"
#include "dbase/NewTable.h"
#include "error/Exception.h"

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream err(stderr);
    if (args.size() != 3) {
        err << "usage: make-film-table PATH/film.dbf YYYY-MM-DD\n";
        return 2;
    }
    const QDate date = QDate::fromString(args[2], Qt::ISODate);
    if (!date.isValid()) {
        err << "date invalide : " << args[2] << "\n";
        return 2;
    }
    try {
        NewTable::Create(args[1], FilmTable::Layout(), date);
    } catch (const Exception &e) {
        err << e.Message() << "\n";
        return 1;
    }
    return 0;
}
