/*
 * Publishes the data module through its global as construction begins.
 */
#include "windows/Unit1.h"

TDataModule1 *DataModule1 = nullptr;

TDataModule1::TDataModule1() : Table1(std::make_unique<Table>())
{
    DataModule1 = this;
    setObjectName(QStringLiteral("DataModule1"));
}
