#include "windows/Main_Ajout.h"

#include <QDir>

TForm2 *Form2 = nullptr;

TForm2::TForm2() : Table1(std::make_unique<Table>())
{
    Form2 = this;
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Ajout d'un DivX"));
    resize(542, 408);
    Table1->SetDatabaseName(QDir::currentPath());
    Table1->SetTableName(QStringLiteral("film.dbf"));
    Table1->SetActive(true);
}
