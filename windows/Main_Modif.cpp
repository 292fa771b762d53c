#include "windows/Main_Modif.h"

#include <QDir>

TForm4 *Form4 = nullptr;

TForm4::TForm4() : Table1(std::make_unique<Table>())
{
    Form4 = this;
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("Modification d'une fiche d'un Divx"));
    resize(542, 407);
    Table1->SetDatabaseName(QDir::currentPath());
    Table1->SetTableName(QStringLiteral("film.dbf"));
    Table1->SetActive(true);
}
