#include "windows/Pret.h"

#include <QDir>

TForm3 *Form3 = nullptr;

TForm3::TForm3() : Table1(std::make_unique<Table>())
{
    Form3 = this;
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Prêt d'un DivX"));
    resize(240, 144);
    Table1->SetDatabaseName(QDir::currentPath());
    Table1->SetTableName(QStringLiteral("film.dbf"));
    Table1->SetActive(true);
}
